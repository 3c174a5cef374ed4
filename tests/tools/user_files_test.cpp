// A user's own files (search_params.txt, database.cvd, the db_dtw folder):
// looked for in the current folder, then in the user's data folder, and
// named in the engine report.
#include "egdb/builtin_db.h"
#include "egdb/select.h"
#include "search/engine.h"
#include "search/startup.h"
#include "tests/tools/tool_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

using namespace corvane;
using tooltest::RunResult;
using tooltest::TempFolder;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable (or unsets it, for nullopt) for the life of
// the object.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~EnvironmentValue() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(UserFiles, TheCurrentFolderFirstThenTheUsersDataFolder) {
    TempFolder root("userfiles");
    const fs::path here = root.path() / "work";
    const fs::path users = root.path() / "data";
    fs::create_directories(here);
    fs::create_directories(users);
    const auto find = [&](const char* name, bool folder) {
        return findUserFile(name, folder, here.string(), users.string());
    };

    EXPECT_EQ(find("search_params.txt", false), "");
    root.write("data/search_params.txt", "lmrDivisor 100\n");
    EXPECT_EQ(fs::path(find("search_params.txt", false)), users / "search_params.txt");
    root.write("work/search_params.txt", "lmrDivisor 90\n");
    EXPECT_EQ(fs::path(find("search_params.txt", false)), here / "search_params.txt");
    // Without a data folder only the current folder counts.
    fs::remove(here / "search_params.txt");
    EXPECT_EQ(findUserFile("search_params.txt", false, here.string(), ""), "");

    // A folder is wanted for db_dtw, a regular file for the others.
    root.write("work/db_dtw", "a file, not the folder");
    fs::create_directories(users / "db_dtw");
    fs::create_directories(here / "database.cvd");
    root.write("data/database.cvd", "container");
    EXPECT_EQ(fs::path(find("db_dtw", true)), users / "db_dtw");
    EXPECT_EQ(fs::path(find("database.cvd", false)), users / "database.cvd");
    EXPECT_EQ(find("db_dtw", false), (here / "db_dtw").string());
    fs::remove(here / "db_dtw");
    fs::create_directories(here / "db_dtw");
    EXPECT_EQ(fs::path(find("db_dtw", true)), here / "db_dtw");
}

TEST(UserFiles, TheDataFolderComesFromTheEnvironment) {
    const struct {
        std::optional<std::string> home, xdg;
        std::string folder;
    } cases[] = {
        {"/home/ann", std::nullopt, "/home/ann/.local/share/corvane"},
        {"/home/ann", "", "/home/ann/.local/share/corvane"},
        {"/home/ann", "relative/data", "/home/ann/.local/share/corvane"},  // not absolute: ignored
        {"/home/ann", "/data/ann", "/data/ann/corvane"},
        {std::nullopt, std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const EnvironmentValue home("HOME", c.home);
        const EnvironmentValue xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(userDataFolder(), c.folder) << c.home.value_or("(unset)") << " " << c.xdg.value_or("(unset)");
    }
}

TEST(UserFiles, TheReportSaysWhereEachCameFrom) {
    TempFolder root("userreport");
    const fs::path home = root.path() / "home";
    const fs::path users = home / ".local" / "share" / "corvane";
    const fs::path work = root.path() / "work";
    fs::create_directories(users);
    fs::create_directories(work);
    const std::string environment = "HOME='" + home.string() + "' XDG_DATA_HOME=";
    const auto bench = [&] {
        const RunResult r = tooltest::runProgram("bench 1 1", work.string(), environment);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return r.output;
    };
    const auto line = [](const std::string& name, const fs::path& path) {
        return "User file : " + name + " from " + path.string() + "\n";
    };

    // Nothing of the user's: the report names no file.
    std::string report = bench();
    EXPECT_EQ(report.find("User file"), std::string::npos) << report;
    EXPECT_NE(report.find("Database : 4-piece Win/Loss/Draw (built in)\n"), std::string::npos) << report;

    // Parameters and a database container in the data folder.
    root.write("home/.local/share/corvane/search_params.txt", "lmrDivisor 100\n");
    fs::copy_file(CORVANE_DATABASE_CONTAINER, users / "database.cvd");
    report = bench();
    EXPECT_NE(report.find("Search params : lmrDivisor 100\n"), std::string::npos) << report;
    EXPECT_NE(report.find(line("search_params.txt", users / "search_params.txt")), std::string::npos) << report;
    EXPECT_NE(report.find("Database : 4-piece Win/Loss/Draw\n"), std::string::npos) << report;
    EXPECT_NE(report.find(line("database.cvd", users / "database.cvd")), std::string::npos) << report;

    // The current folder's parameters come first.
    root.write("work/search_params.txt", "lmrDivisor 90\n");
    report = bench();
    EXPECT_NE(report.find("Search params : lmrDivisor 90\n"), std::string::npos) << report;
    EXPECT_NE(report.find(line("search_params.txt", work / "search_params.txt")), std::string::npos) << report;
    EXPECT_NE(report.find(line("database.cvd", users / "database.cvd")), std::string::npos) << report;

}

// The engine report of a tool names each line of search_params.txt that
// it did not use, and shows the values as stored.
TEST(UserFiles, TheReportNamesTheParameterLinesNotUsed) {
    TempFolder folder("userparams");
    folder.write("search_params.txt",
                 "\xEF\xBB\xBFlmpBase 7\n"   // a byte order mark before the first key
                 "pruneMargin 10.9\n"
                 "pruneMargn 40\n"
                 "lmrDivisor=100\n"
                 "pruneMargin 0x10\n"
                 "threads 100\n");
    const RunResult r = tooltest::runProgram("bench 1 1", folder.path().string(), "XDG_DATA_HOME=/nonexistent");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Search params : lmpBase 7, pruneMargin 10\n"
                            "Search params : line 3: unknown key pruneMargn, ignored\n"
                            "Search params : line 4: \"lmrDivisor=100\" is not a name and a number, ignored\n"
                            "Search params : line 5: pruneMargin 0x10 is not a number, ignored\n"
                            "Search params : line 6: threads 100 ignored (range 0 to 64), 0 kept\n"),
              std::string::npos)
        << r.output;
}

TEST(UserFilesDeathTest, TheStartUpPointsTheDatabaseAtTheUsersFolders) {
    // The start-up runs once per process: a fresh one, with a home that
    // holds a db_dtw folder and a database container, in an empty folder.
    // (A db_dtw set is only used when it is complete, up to 6 pieces: too
    // large to make here, so the folder's choice is checked directly.)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder root("userstart");
    const fs::path users = root.path() / "home" / ".local" / "share" / "corvane";
    fs::create_directories(users / "db_dtw");
    fs::create_directories(root.path() / "work");
    fs::copy_file(CORVANE_DATABASE_CONTAINER, users / "database.cvd");
    EXPECT_EXIT(
        {
            setenv("HOME", (root.path() / "home").c_str(), 1);
            unsetenv("XDG_DATA_HOME");
            fs::current_path(root.path() / "work");
            auto engine = std::make_unique<Engine>();
            bool ok = startEngine(*engine) == EngineStart::Ready;
            ok = ok && fs::path(engine->dbSettings.dbPath) == users / "db_dtw";
            ok = ok && fs::path(engine->dbSettings.containerFile) == users / "database.cvd";
            finishBuiltinDbLoad(engine->db);
            const std::string report = engineReport(*engine);
            ok = ok && report.find("Database : 4-piece Win/Loss/Draw\n") != std::string::npos;
            ok = ok && report.find("User file : database.cvd from " + (users / "database.cvd").string() + "\n") !=
                           std::string::npos;
            ok = ok && report.find("User file : db_dtw") == std::string::npos;  // not a complete set
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
