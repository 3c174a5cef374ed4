// The driver library is found beside the executable when the system's
// search does not find it (this test program is built next to the fake
// libegdb64.so).
#include "egdb/driver.h"
#include "test_util.h"

#include <fstream>

using namespace corvane;

TEST(EgdbDriverLibrary, FoundBesideTheExecutable) {
    setEgdbLibraryPath(nullptr);
    ASSERT_TRUE(egdbLibraryAvailable());
    corvane::testing::TempFolder folder;
    std::ofstream(folder.file("fake_egdb.txt")) << "9 7 1\n";
    int kind = 0, pieces = 0;
    EXPECT_EQ(egdbIdentify(folder.path().c_str(), kind, pieces), 0);
    EXPECT_EQ(kind, 9);
    EXPECT_EQ(pieces, 7);
    EgdbDriver* handle = egdbOpen(7, 16, folder.path().c_str());
    ASSERT_NE(handle, nullptr);
    egdbClose(handle);
}
