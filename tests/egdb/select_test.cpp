// Choosing the active database: the built-in tables, the Trice files and
// the outside driver (a fake driver library built with the tests), with the
// status texts and pauses of each outcome.
#include "egdb/builtin_index.h"
#include "egdb/driver.h"
#include "egdb/select.h"
#include "egdb/trice.h"
#include "test_util.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

using namespace corvane;
using corvane::testing::TempFolder;
using corvane::test::positionFromFen;

namespace {

// What the fake driver records (its own layout, see fake_egdb_driver.cpp).
struct FakeRecord {
    // The record is read straight out of the library's memory through an unchecked cast, so the
    // order, types and sizes of these fields must match the library's own struct exactly. A field
    // added on one side alone would shift the ones after it.
    EgdbPosition lastPosition;
    int lastColour;
    int lastFlag;
    int lookups;
    int opens;
    int closes;
    int lastOptions;
    int lastPieces;
    int lastCache;
    // Room for the longest folder name setDbPath accepts, 259 characters, and its terminating
    // zero.
    char lastFolder[300];
};

// Finds the record in the library copy that is already loaded: RTLD_NOLOAD never loads one itself,
// so the result is null until some call has made the program load the driver. Tests therefore call
// this after a selection and check for null. The pointer stays usable only while the program keeps
// the library loaded.
FakeRecord* fakeRecord() {
    void* lib = dlopen(FAKE_EGDB_DRIVER, RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return nullptr;
    auto* record = static_cast<FakeRecord*>(dlsym(lib, "fake_egdb_record"));
    dlclose(lib);  // drops only the reference taken here
    return record;
}

// Plain globals, because recordPause is handed over as a function and has no fixture to write to.
// SetUp resets both before each test.
int pauses = 0;
int pausedSeconds = 0;
// Takes the place of a real wait: the requested seconds are added up and the test goes on at once.
void recordPause(int seconds) {
    ++pauses;
    pausedSeconds += seconds;
}

void writeDriverSettings(const TempFolder& folder, int kind, int pieces, int openOk) {
    // The stream is a temporary, so the file is written out and closed by the end of this
    // statement, before a selection can read it. Opening it truncates, so each call replaces the
    // settings of the one before.
    std::ofstream(folder.file("fake_egdb.txt")) << kind << ' ' << pieces << ' ' << openOk << '\n';
}

// Every test gets its own new folder, settings and state. The folder starts without database
// files, so a plain select() ends at the built-in tables unless the test writes driver settings
// first.
class DbSelection : public ::testing::Test {
protected:
    void SetUp() override {
        setEgdbLibraryPath(FAKE_EGDB_DRIVER);
        settings.dbPath = folder.path().string();
        // This value comes back in the tests as "64 mb cache" in the status text and as lastCache
        // in the driver's record.
        settings.dbMegabytes = 64;  // as the console tools set it
        pauses = 0;
        pausedSeconds = 0;
    }
    void TearDown() override {
        // The database is closed while the fake library is still the configured one; only then is
        // the path reset for the next test.
        closeEndgameDb(state);
        setEgdbLibraryPath(nullptr);
    }
    void select(int ttMb = 128) {
        // A selection clears dbReselect and later calls then do nothing, so the flag has to be
        // raised before each one. Without it the second select() in a test would leave the old
        // database in place.
        settings.dbReselect = true;
        selectEndgameDb(state, settings, ttMb, status, recordPause);
    }

    TempFolder folder;
    DbSettings settings;
    EndgameDbState state;
    std::string status;
};

void expectBuiltin(const EndgameDbState& s) {
    EXPECT_TRUE(s.loaded);
    EXPECT_EQ(s.kind, DbKind::Builtin);
    EXPECT_EQ(s.maxPieces, 4);
    EXPECT_EQ(s.maxWhitePieces, 2);
    EXPECT_EQ(s.maxBlackPieces, 2);
    // A null driver also shows that no handle is left over from a driver database chosen earlier
    // in the same test.
    EXPECT_EQ(s.driver, nullptr);
}

}  // namespace

TEST_F(DbSelection, StartUpWithoutDatabaseFolderUsesBuiltinTables) {
    DbSettings defaults;
    EXPECT_EQ(defaults.dbPath, "db_dtw");
    EXPECT_EQ(defaults.enableWld, 1);
    EXPECT_EQ(defaults.dbMegabytes, 2048);
    EXPECT_EQ(defaults.maxDbPieces, 10);
    defaults.dbPath = folder.file("db_dtw");  // no such folder
    openDefaultDb(state, defaults);
    expectBuiltin(state);
    EXPECT_TRUE(state.fromResource);
    EXPECT_EQ(probeBuiltinDb(state.builtin.get(), positionFromFen("W:WK1,K2:BK32.")), DbWhiteWins);
    // Already loaded: nothing changes.
    state.maxPieces = 99;
    openDefaultDb(state, defaults);
    // A load would set maxPieces to 4, so the surviving 99 proves that the second call returned
    // without loading.
    EXPECT_EQ(state.maxPieces, 99);
}

TEST_F(DbSelection, DisabledDatabasesLoadNothing) {
    settings.enableWld = 0;
    openDefaultDb(state, settings);
    EXPECT_FALSE(state.loaded);
    // A preset text shows whether the selection wrote to status at all. select() raises
    // dbReselect, so only enableWld can be what stops it here.
    status = "before";
    select();
    EXPECT_FALSE(state.loaded);
    EXPECT_EQ(status, "before");
    EXPECT_EQ(pauses, 0);
}

TEST_F(DbSelection, FolderWithoutDatabaseFallsBackToBuiltin) {
    select();
    // This text stays from the Trice step, the last one to report. Falling back to the built-in
    // tables adds no message and no pause of its own.
    EXPECT_EQ(status, "Initializing Trice db...");
    expectBuiltin(state);
    EXPECT_EQ(pauses, 0);
    // An empty folder name goes straight to the built-in tables.
    settings.dbPath.clear();
    status.clear();
    select();
    EXPECT_EQ(status, "");
    expectBuiltin(state);
}

TEST_F(DbSelection, RunsOnceUnlessReselected) {
    // Called directly, without dbReselect, to show that the first selection runs because nothing
    // has been initialized yet.
    selectEndgameDb(state, settings, 128, status, recordPause);
    EXPECT_TRUE(settings.dbInitialized);
    EXPECT_FALSE(settings.dbReselect);
    expectBuiltin(state);
    // From here on the folder holds a database the driver would open. The next call must still
    // keep the built-in tables, and only the forced one may switch.
    writeDriverSettings(folder, EgdbKingsrow, 8, 1);
    status = "unchanged";
    selectEndgameDb(state, settings, 128, status, recordPause);
    EXPECT_EQ(status, "unchanged");
    EXPECT_EQ(state.kind, DbKind::Builtin);
    select();
    EXPECT_EQ(state.kind, DbKind::Driver);
}

TEST_F(DbSelection, DriverDatabaseOpens) {
    struct Case {
        int kind, driverPieces, maxDbPieces;
        const char* text;
        int pieces, perSide;
    };
    // The expected piece count is the smaller of driverPieces and maxDbPieces: the third case has
    // 8 and 6 and gives 6. The limit per side follows the kind instead, 5 for kinds 4 and 9 and 4
    // for kinds 3 and 2, even where the total is cut to 6.
    const Case cases[] = {
        {4, 8, 10, "Wait for db init; Kingsrow db, 8 pieces, 64 mb cache, 128 mb hashtable ...", 8, 5},
        {9, 10, 10, "Wait for db init; Kingsrow db, 10 pieces, 64 mb cache, 128 mb hashtable ...", 10, 5},
        {3, 8, 6, "Wait for db init; Chinook db, 6 pieces, 64 mb cache, 128 mb hashtable ...", 6, 4},
        {2, 8, 10, "Wait for db init; Cake db, 8 pieces, 64 mb cache, 128 mb hashtable ...", 8, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        writeDriverSettings(folder, c.kind, c.driverPieces, 1);
        settings.maxDbPieces = c.maxDbPieces;
        select();
        EXPECT_EQ(status, c.text);
        EXPECT_TRUE(state.loaded);
        EXPECT_EQ(state.kind, DbKind::Driver);
        EXPECT_EQ(state.maxPieces, c.pieces);
        EXPECT_EQ(state.maxWhitePieces, c.perSide);
        EXPECT_EQ(state.maxBlackPieces, c.perSide);
        ASSERT_NE(state.driver, nullptr);
        EXPECT_EQ(pauses, 0);
        const FakeRecord* record = fakeRecord();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->lastOptions, 1);
        // The driver is opened with the limited count, not with the one it reported: 6 rather than
        // 8 in the third case.
        EXPECT_EQ(record->lastPieces, c.pieces);
        EXPECT_EQ(record->lastCache, 64);
        EXPECT_EQ(std::string(record->lastFolder), settings.dbPath);
    }
}

TEST_F(DbSelection, DriverLookupAndClose) {
    writeDriverSettings(folder, EgdbKingsrow, 6, 1);
    select();
    ASSERT_EQ(state.kind, DbKind::Driver);
    const FakeRecord* record = fakeRecord();
    ASSERT_NE(record, nullptr);

    const Position p = positionFromFen("W:W21,K30:B5,K9,10.");
    EXPECT_EQ(egdbLookup(state.driver.get(), p, 1), EgdbLoss);  // White to move, fewer pieces
    // The driver's position keeps men and kings in separate masks for each colour, so the king on
    // 9 must not show up among the black men on 5 and 10.
    EXPECT_EQ(record->lastPosition.blackMen, squareBit[squareToBit(5)] | squareBit[squareToBit(10)]);
    EXPECT_EQ(record->lastPosition.blackKings, squareBit[squareToBit(9)]);
    EXPECT_EQ(record->lastPosition.whiteMen, squareBit[squareToBit(21)]);
    EXPECT_EQ(record->lastPosition.whiteKings, squareBit[squareToBit(30)]);
    // The side to move reaches the driver as 1 for White and 0 for Black, as the lookup with Black
    // to move shows below.
    EXPECT_EQ(record->lastColour, 1);
    EXPECT_EQ(record->lastFlag, 1);
    EXPECT_EQ(egdbLookup(state.driver.get(), positionFromFen("B:W21,K30:B5,K9,10."), 0), EgdbWin);
    EXPECT_EQ(record->lastColour, 0);
    EXPECT_EQ(egdbLookup(state.driver.get(), p, 100), EgdbDraw);
    EXPECT_EQ(egdbLookup(state.driver.get(), positionFromFen("W:W21,22,23,24:B5,6,7."), 0), 0);  // beyond 6 pieces

    // Choosing another database closes the handle once.
    const int closes = record->closes;
    // Without its settings file the fake driver no longer recognises the folder, so the next
    // selection has to drop the driver.
    std::filesystem::remove(folder.file("fake_egdb.txt"));
    select();
    // The record's counters run on through the whole process, so only the difference from the
    // value taken before counts.
    EXPECT_EQ(record->closes, closes + 1);
    EXPECT_EQ(state.driver, nullptr);
    expectBuiltin(state);
}

// The driver recognises the folder but fails to open it. This is the outcome that pauses, once for
// 5 seconds, and its message replaces the waiting text.
TEST_F(DbSelection, DriverThatCannotOpen) {
    writeDriverSettings(folder, EgdbKingsrow, 8, 0);
    select();
    EXPECT_EQ(status, "Cannot open endgame db driver. Using the 4-piece database.");
    expectBuiltin(state);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(pausedSeconds, 5);
}

// A recognised database of an unsupported kind ends the selection: neither the Trice files nor the
// built-in tables are tried, unlike the case where the folder holds nothing.
TEST_F(DbSelection, DriverOfAnotherKindLoadsNothing) {
    writeDriverSettings(folder, 7, 8, 1);
    status = "as before";
    select();
    EXPECT_EQ(status, "as before");
    EXPECT_FALSE(state.loaded);
    EXPECT_EQ(pauses, 0);
}

TEST_F(DbSelection, LibraryWithoutOpenOrNoLibrary) {
    for (const char* library : {FAKE_EGDB_NOSYM, "/nonexistent/libegdb64.so"}) {
        SCOPED_TRACE(library);
        setEgdbLibraryPath(library);
        EXPECT_FALSE(egdbLibraryAvailable());
        int kind = -1, pieces = -1;
        // The first library does have a working egdb_identify, so a failure here shows that a
        // library lacking egdb_open is refused as a whole.
        EXPECT_NE(egdbIdentify(folder.path().c_str(), kind, pieces), 0);
        EXPECT_EQ(egdbOpen(8, 64, folder.path().c_str()), nullptr);
        // With the complete fake driver these settings would open a database. Here they must have
        // no effect.
        writeDriverSettings(folder, EgdbKingsrow, 8, 1);
        select();
        EXPECT_EQ(status, "Initializing Trice db...");
        expectBuiltin(state);
    }
}

// The folder has no database and the override file in the working folder
// is broken: the broken file is not used, the program's own tables are.
TEST_F(DbSelection, BrokenOverrideFileGivesTheProgramTables) {
    const std::filesystem::path before = std::filesystem::current_path();
    TempFolder work;
    std::filesystem::current_path(work.path());
    std::ofstream("database.cvd", std::ios::binary) << "not a database";
    select();
    // The working folder belongs to the whole process, so it is put back before any check and
    // before work is destroyed.
    std::filesystem::current_path(before);
    EXPECT_EQ(status, "Initializing Trice db...");
    expectBuiltin(state);
    EXPECT_TRUE(state.fromResource);
    EXPECT_EQ(pauses, 0);
}

TEST_F(DbSelection, ClosingReleasesTables) {
    select();
    ASSERT_EQ(state.kind, DbKind::Builtin);
    ASSERT_EQ(probeBuiltinDb(state.builtin.get(), positionFromFen("W:WK1,K2:BK31,K32.")), DbDraw);
    closeEndgameDb(state);
    EXPECT_FALSE(state.loaded);
    EXPECT_EQ(state.builtin, nullptr);
    // After the close the pointer is null, and probing with it gives DbUnknown instead of the draw
    // found above.
    EXPECT_EQ(probeBuiltinDb(state.builtin.get(), positionFromFen("W:WK1,K2:BK31,K32.")), DbUnknown);
}

TEST(DbSettings, PathLimit) {
    DbSettings s;
    EXPECT_TRUE(setDbPath(s, std::string(259, 'x')));
    EXPECT_EQ(s.dbPath.size(), 259u);
    // One character too many refuses the whole name. It is not cut to fit, and the earlier path
    // stays.
    EXPECT_FALSE(setDbPath(s, std::string(260, 'y')));
    EXPECT_EQ(s.dbPath, std::string(259, 'x'));
}

// The folder selection of the tools' --db and the library's dbpath: a
// driver's database or the distance-to-win set is used; anything else is
// refused with the reason and changes nothing (the database in use, its
// tables, dbPath).
TEST_F(DbSelection, UseDbFolderTakesADriverDatabaseOrRefusesWithTheReason) {
    // Starting with tables in use and a dbPath that differs from the test folder makes any change
    // by a refused call visible.
    loadBuiltinDb(state);
    ASSERT_TRUE(state.loaded);
    settings.dbPath = "db_dtw";
    // A driver database that does not open: refused, the tables stay.
    writeDriverSettings(folder, EgdbKingsrow, 8, 0);
    DbFolderResult result = useDbFolder(state, settings, folder.path().string());
    FakeRecord* record = fakeRecord();  // the driver is loaded on first use
    ASSERT_NE(record, nullptr);
    const int opensBefore = record->opens;
    EXPECT_GE(opensBefore, 1);
    EXPECT_FALSE(result.used);
    EXPECT_EQ(result.text, "the outside driver recognises a Kingsrow database there but cannot open it");
    expectBuiltin(state);
    EXPECT_EQ(settings.dbPath, "db_dtw");
    // A kind this program does not read.
    writeDriverSettings(folder, 7, 8, 1);
    result = useDbFolder(state, settings, folder.path().string());
    EXPECT_FALSE(result.used);
    EXPECT_EQ(result.text, "the outside driver finds a database of a kind this program does not read (kind 7)");
    expectBuiltin(state);

    // One that opens: in use, with its limits; dbPath names it.
    writeDriverSettings(folder, EgdbCake, 8, 1);
    result = useDbFolder(state, settings, folder.path().string());
    EXPECT_TRUE(result.used) << result.text;
    EXPECT_EQ(result.text, "the driver's 8-piece database");
    EXPECT_EQ(state.kind, DbKind::Driver);
    EXPECT_EQ(state.maxPieces, 8);
    EXPECT_EQ(state.maxWhitePieces, 4);
    EXPECT_EQ(settings.dbPath, folder.path().string());
    // Exactly one open since the first refusal, so the kind 7 database was turned down without an
    // attempt to open it.
    EXPECT_EQ(record->opens, opensBefore + 1);

    // Folders that hold nothing to use leave the driver's database open.
    TempFolder empty;
    result = useDbFolder(state, settings, empty.path().string());
    EXPECT_FALSE(result.used);
    // Comparing rfind at position 0 with 0 tests only how the text begins; the rest of the message
    // is left open.
    EXPECT_EQ(result.text.rfind("no endgame database there: neither the 81 distance-to-win files", 0), 0u)
        << result.text;
    result = useDbFolder(state, settings, empty.file("absent"));
    EXPECT_EQ(result.text, "no such folder");
    std::ofstream(empty.file("a_file")) << "x";
    result = useDbFolder(state, settings, empty.file("a_file"));
    EXPECT_EQ(result.text, "it is not a folder");
    // No such folder exists either, so the answer shows that the length is checked before the
    // folder is looked up.
    result = useDbFolder(state, settings, std::string(MaxDbPathLength + 1, 'a'));
    EXPECT_EQ(result.text, "the folder name is longer than 259 characters");
    std::ofstream(empty.file(triceLayout(0).fileName)) << "x";
    result = useDbFolder(state, settings, empty.path().string());
    EXPECT_FALSE(result.used);
    EXPECT_EQ(result.text, "distance-to-win files not used : " + empty.file(triceLayout(0).fileName) +
                               " is 1 bytes, not 760")
        << result.text;
    // After five refusals in a row the driver's database and dbPath are still those of the last
    // accepted folder.
    EXPECT_TRUE(state.loaded);
    EXPECT_EQ(state.kind, DbKind::Driver);
    EXPECT_EQ(settings.dbPath, folder.path().string());
}

// The window runs two engines at once: one closing its database, or
// choosing another, leaves the other's built-in tables answering.
TEST_F(DbSelection, ClosingOneSelectionLeavesTheOtherAnswering) {
    EndgameDbState other;
    DbSettings otherSettings;
    openDefaultDb(other, otherSettings);
    select();
    ASSERT_EQ(state.kind, DbKind::Builtin);
    ASSERT_TRUE(other.loaded);
    const Position draw = positionFromFen("W:WK1,K2:BK31,K32.");
    const Position win = positionFromFen("B:WK1,K2:BK32.");
    EXPECT_EQ(probeBuiltinDb(other.builtin.get(), draw), DbDraw);
    closeEndgameDb(state);
    EXPECT_EQ(probeBuiltinDb(other.builtin.get(), draw), DbDraw);
    EXPECT_EQ(probeBuiltinDb(other.builtin.get(), win), DbWhiteWins);
    // A load under a name that does not exist, followed by a close, must not reach the tables held
    // by the other state either.
    loadBuiltinDb(state, "no such container");
    closeEndgameDb(state);
    EXPECT_EQ(probeBuiltinDb(other.builtin.get(), draw), DbDraw);
    // TearDown closes only the fixture's state, so this one is closed by hand.
    closeEndgameDb(other);
}
