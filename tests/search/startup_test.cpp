// Where the start-up finds the opening book.
#include "search/startup.h"

#include "search/engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// An installed layout: <root>/bin (the executable's folder),
// <root>/share/corvane, and a separate current folder.
class BookLayout {
public:
    BookLayout() {
        root_ = fs::path(::testing::TempDir()) / ("corvane_startup_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(bin());
        fs::create_directories(share());
        fs::create_directories(current());
    }
    ~BookLayout() { fs::remove_all(root_); }
    BookLayout(const BookLayout&) = delete;
    BookLayout& operator=(const BookLayout&) = delete;

    fs::path bin() const { return root_ / "bin"; }
    fs::path share() const { return root_ / "share" / "corvane"; }
    fs::path current() const { return root_ / "work"; }
    static void put(const fs::path& folder) { std::ofstream(folder / BookFileName, std::ios::binary) << "0123456789"; }
    std::string find() const { return findOpeningBookFile(current().string(), bin().string()); }
    void remove() const { fs::remove_all(root_); }

private:
    fs::path root_;
};

}  // namespace

TEST(BookFile, CurrentFolderFirstThenInstalledThenBesideTheExecutable) {
    BookLayout layout;
    EXPECT_EQ(layout.find(), "");

    BookLayout::put(layout.bin());
    EXPECT_EQ(fs::path(layout.find()), layout.bin() / BookFileName);
    BookLayout::put(layout.share());
    EXPECT_EQ(fs::path(layout.find()), layout.share() / BookFileName);
    BookLayout::put(layout.current());
    EXPECT_EQ(fs::path(layout.find()), layout.current() / BookFileName);

    // A folder of that name is not a book.
    fs::remove(layout.current() / BookFileName);
    fs::create_directory(layout.current() / BookFileName);
    EXPECT_EQ(fs::path(layout.find()), layout.share() / BookFileName);

    // Without the executable's folder only the current folder counts.
    EXPECT_EQ(findOpeningBookFile(layout.current().string(), ""), "");
}

TEST(BookReportDeathTest, ThePlayersReportNamesTheBookFileTheToolsDoNot) {
    // The start-up runs once per process: a fresh one, started in a folder
    // that holds a one-record book.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    BookLayout layout;
    BookLayout::put(layout.current());
    EXPECT_EXIT(
        {
            fs::current_path(layout.current());
            const std::string named =
                "Opening Book : 1 positions from " + (fs::current_path() / BookFileName).string() + "\n";
            const auto engine = std::make_unique<Engine>();
            bool ok = initEngine(*engine) && engine->bookFile == BookFileName;
            engine->bookSetting = 3;  // a player's engine
            ok = ok && engineReport(*engine).find(named) != std::string::npos;
            engine->bookSetting = 0;  // as the tools set it
            ok = ok && engineReport(*engine).find("Opening Book : 1 positions\n") != std::string::npos;
            layout.remove();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
