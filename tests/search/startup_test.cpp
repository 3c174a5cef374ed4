// Where the start-up finds the opening book.
#include "search/startup.h"

#include "search/engine.h"
#include "nn/load_nets.h"
#include "nn/save_nets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <unistd.h>

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// An installed layout: <root>/bin (the executable's folder),
// <root>/share/corvane, and a separate current folder.
class BookLayout {
public:
    BookLayout() {
        // The process id keeps test processes running side by side out of each other's folders. It
        // also gives the child of a threadsafe death test, which runs the test body again, a tree
        // of its own.
        root_ = fs::path(::testing::TempDir()) / ("corvane_startup_" + std::to_string(::getpid()));
        // A killed run can leave a tree behind, and process ids are reused, so a book from back
        // then could otherwise be found here.
        fs::remove_all(root_);
        fs::create_directories(bin());
        fs::create_directories(share());
        fs::create_directories(current());
    }
    ~BookLayout() { fs::remove_all(root_); }
    // A copy's destructor would delete the tree while the other object still uses it.
    BookLayout(const BookLayout&) = delete;
    BookLayout& operator=(const BookLayout&) = delete;

    fs::path bin() const { return root_ / "bin"; }
    fs::path share() const { return root_ / "share" / "corvane"; }
    fs::path current() const { return root_ / "work"; }
    // These ten bytes make up one record: the report test below expects them to count as 1
    // position.
    static void put(const fs::path& folder) { std::ofstream(folder / BookFileName, std::ios::binary) << "0123456789"; }
    // The share folder is not passed in, so a book found there was located from the executable's
    // folder.
    std::string find() const { return findOpeningBookFile(current().string(), bin().string()); }
    // For the death-test children, which leave through std::_Exit and so never run the destructor.
    void remove() const { fs::remove_all(root_); }

private:
    fs::path root_;
};

}  // namespace

TEST(BookFile, CurrentFolderFirstThenInstalledThenBesideTheExecutable) {
    BookLayout layout;
    EXPECT_EQ(layout.find(), "");

    // Books are added from the lowest priority to the highest and none is taken away in between,
    // so each new one has to win over those already there.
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
    // The block runs in the child process, so its change of current folder does not touch the
    // parent. Failed checks are gathered in ok and reach the parent only as the exit code: 0
    // passes, 1 fails.
    EXPECT_EXIT(
        {
            fs::current_path(layout.current());
            const std::string named =
                "Opening Book : 1 positions from " + (fs::current_path() / BookFileName).string() + "\n";
            const auto engine = std::make_unique<Engine>();
            bool ok = startEngine(*engine) == EngineStart::Ready && engine->bookFileName() == BookFileName;
            engine->setBook(3);  // a player's engine
            ok = ok && engineReport(*engine).find(named) != std::string::npos;
            engine->setBook(0);  // as the tools set it
            ok = ok && engineReport(*engine).find("Opening Book : 1 positions\n") != std::string::npos;
            layout.remove();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {

// Writes the built-in nets into path cut short by 100 bytes: seven of the
// nine nets load from it.
void writeCutNetsFile(const fs::path& path) {
    // The asserts need a function returning void, and a failing one leaves only this function, not
    // the test that called it.
    NetList builtin;
    ASSERT_EQ(loadNetsImageOnly(builtin, ""), NetListSize);
    std::optional<std::vector<unsigned char>> image = writeNetsImage(builtin);
    ASSERT_TRUE(image.has_value());
    image->resize(image->size() - 100);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image->data()), static_cast<std::streamsize>(image->size()));
    ASSERT_TRUE(out.good());
}

}  // namespace

TEST(StartEngine, TellsWhenNotEveryNetLoaded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    BookLayout layout;
    // The file has to be in place before the engine starts, as the start-up looks in the current
    // folder, which the child sets first.
    writeCutNetsFile(layout.current() / "Nets24.cvn");
    // One child starts two engines in turn: the first meets the cut file and reports missing nets
    // with 7 loaded. Once the file is deleted, the second must be Ready, so the failed load does
    // not carry over.
    EXPECT_EXIT(
        {
            fs::current_path(layout.current());
            const auto cut = std::make_unique<Engine>();
            bool ok = startEngine(*cut) == EngineStart::NetsMissing;
            ok = ok && cut->nets.loadedCount() == 7;
            fs::remove("Nets24.cvn");
            const auto whole = std::make_unique<Engine>();
            ok = ok && startEngine(*whole) == EngineStart::Ready;
            layout.remove();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(EngineSettings, TheTableFallsBackToItsOldSizeThenTo64MB) {
    // A size no machine has: 2^50 bytes.
    constexpr int Impossible = 1 << 30;
    // The engine is not started, so it has no table yet and the first case meets the 64 MB
    // fallback.
    const auto engine = std::make_unique<Engine>();
    EXPECT_EQ(engine->hashSizeMB(), 0);
    struct Case {
        int asked;
        bool had;
        int size;  // afterwards
    };
    // The rows build on each other and must stay in order: the third gets 8 MB only because the
    // second had set it.
    const Case cases[] = {
        {Impossible, false, 64},  // no table before: 64 MB
        {8, true, 8},
        {Impossible, false, 8},   // the size it had
        {1, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        // The result tells whether the asked size was obtained; after false there is still a
        // table, of the fallback size.
        EXPECT_EQ(engine->setHashSize(c.asked), c.had);
        EXPECT_EQ(engine->hashSizeMB(), c.size);
    }
}

TEST(EngineSettings, ThreadsComeWithTheirHelperContexts) {
    const auto engine = std::make_unique<Engine>();
    ASSERT_EQ(startEngine(*engine), EngineStart::Ready);
    struct Case {
        int asked, threads;
        int helpers;  // contexts are kept when the count drops
    };
    // Also run in order on one engine: 4 threads make 3 helpers, asking for 0 gives 1 thread but
    // leaves those 3, and 6 raises them to 5. A request above MaxThreads is cut down to it.
    const Case cases[] = {{4, 4, 3}, {0, 1, 3}, {6, 6, 5}, {MaxThreads + 36, MaxThreads, MaxThreads - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_TRUE(engine->setThreads(c.asked));
        EXPECT_EQ(engine->threads(), c.threads);
        EXPECT_EQ(engine->helperContextCount(), c.helpers);
        // Goes by the context count, not the thread count, so contexts kept from a larger setting
        // must still have their buffers.
        for (int i = 0; i < engine->helperContextCount(); ++i) EXPECT_TRUE(engine->helperContext(i).hasBuffers());
    }
}
