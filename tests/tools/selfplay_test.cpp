// The selfplay tool: its random generator, argument reading, the order of
// the game endings and the database adjudication in the test process; and
// whole runs of the program whose games are replayed move by move to check
// that every game ended exactly when and how the rules say.
#include "board/movegen.h"
#include "book/book.h"
#include "egdb/builtin_db.h"
#include "egdb/builtin_index.h"
#include "egdb/driver.h"
#include "pdn/pdn_read.h"
#include "search/evaluate.h"
#include "tests/tools/tool_run.h"
#include "tools/match.h"
#include "tools/selfplay.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace corvane;
using tooltest::countOf;
using tooltest::lineStartingWith;
using tooltest::RunResult;
using tooltest::TempFolder;
using tooltest::tagValue;
using tooltest::words;

namespace {

}  // namespace

// ---------------------------------------------------------------------------
// The random generator. Expected values come from the published MT19937-64
// algorithm: with the default seed 5489 its outputs begin 14514284786278117030,
// 4620546740167642908, 13109570281517897720; with seed 1 they begin
// 2469588189546311528, 2516265689700432462, 8323445853463659930.

TEST(SelfplayRandom, IsTheStandard64BitMersenneTwister) {
    // Seed 5489 is the default of the standard generator, so a library's own mt19937_64 can serve
    // as a cross-check. A change in this sequence would change the games that a given --seed
    // produces.
    SelfplayRandom standard(5489);
    EXPECT_EQ(standard.next(), 14514284786278117030ull);
    EXPECT_EQ(standard.next(), 4620546740167642908ull);
    SelfplayRandom seedOne(1);
    EXPECT_EQ(seedOne.next(), 2469588189546311528ull);
    EXPECT_EQ(seedOne.next(), 2516265689700432462ull);
    EXPECT_EQ(seedOne.next(), 8323445853463659930ull);
}

// The three expected values use the first three outputs in turn, so the test also pins that index
// takes one output per call and doesn't redraw.
TEST(SelfplayRandom, MoveIndexIsTheOutputModuloTheCount) {
    SelfplayRandom random(5489);
    EXPECT_EQ(random.index(7), static_cast<int>(14514284786278117030ull % 7));   // 1
    EXPECT_EQ(random.index(9), static_cast<int>(4620546740167642908ull % 9));    // 0
    EXPECT_EQ(random.index(13), static_cast<int>(13109570281517897720ull % 13));  // 0
    EXPECT_EQ(random.index(1), 0);
}

// The draw is a + floor(x * r / 2^64), with x the next output and r = b - a + 1. For 10..15, r is
// 6 and the first output gives 4, hence 14. Unlike a remainder, this rests on the high bits of x.
TEST(SelfplayRandom, BoundedDrawTakesTheHighHalfOfTheProduct) {
    struct Case {
        u64 seed;
        i64 a, b;
        std::vector<i64> expected;
    };
    // floor(x * 6 / 2^64) for the first three outputs of seed 5489: 4, 1, 4;
    // for seed 1 and the range 4..6 (x * 3 / 2^64): 0, 0, 1, 0, 1.
    const Case cases[] = {
        {5489, 0, 5, {4, 1, 4}},
        {5489, 10, 15, {14, 11, 14}},
        {1, 4, 6, {4, 4, 5, 4, 5}},
        {5489, -3, -3, {-3, -3}},
    };
    for (const Case& c : cases) {
        SelfplayRandom random(c.seed);
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(random.between(c.a, c.b), c.expected[i]) << c.seed << " draw " << i;
    }
    // A one-value range still takes one output per draw.
    SelfplayRandom one(5489);
    // The value is known beforehand, but the first output is still used up, so the next call
    // returns the second one. Skipping the draw for such ranges would shift the later random
    // choices of a run.
    one.between(7, 7);
    EXPECT_EQ(one.next(), 4620546740167642908ull);
}

TEST(SelfplayRandom, BoundedDrawRedrawsBelowTheThreshold) {
    // Range size r = 2^63 + 3: 2^64 mod r = 2^63 - 3. The first output x is
    // even, so x * r mod 2^64 = 3x mod 2^64 = 6649366211415247858, below the
    // threshold: drawn again. The second output gives the high half
    // 4620546740167642908 * r / 2^64 = 2310273370083821454.
    const i64 a = -(i64{1} << 62);
    // A range this wide makes redraws frequent: the threshold is nearly half of 2^64, whereas for
    // small ranges such as 0..5 it is tiny and a test would hardly ever meet it. The redraw is
    // what makes the values of the range equally likely.
    const i64 b = (i64{1} << 62) + 2;  // b - a + 1 = 2^63 + 3
    SelfplayRandom random(5489);
    // The second output passes the threshold: its low half is 3 * 4620546740167642908 =
    // 13861640220502928724, above 2^63 - 3 = 9223372036854775805. Its high half is then added to
    // a.
    EXPECT_EQ(random.between(a, b), a + 2310273370083821454ll);
    EXPECT_EQ(random.next(), 13109570281517897720ull);  // exactly two outputs were used

    // The whole 64-bit range has no bound to apply.
    SelfplayRandom whole(5489);
    // Here b - a + 1 is 2^64, which wraps to 0 in 64 bits and can't serve as a range size. The
    // output is taken as it is, reread as signed: 14514284786278117030 - 2^64 =
    // -3932459287431434586.
    EXPECT_EQ(whole.between(LLONG_MIN, LLONG_MAX), static_cast<i64>(14514284786278117030ull));
}

// ---------------------------------------------------------------------------
// Arguments.

TEST(SelfplayArguments, DefaultsAndOptions) {
    // The shortest valid line: the tool's name and the output file. The values below are what a
    // run uses for the options not given.
    const auto plain = words({"selfplay", "out.pdn"});
    const SelfplayArguments d = parseSelfplayArguments(static_cast<int>(plain.size()), plain.data());
    ASSERT_EQ(d.status, ToolArguments::Ok);
    EXPECT_EQ(d.options.output, "out.pdn");
    EXPECT_EQ(d.options.games, 1000);
    EXPECT_EQ(d.options.depth, 10);
    // Zero means that no time limit was given, so the depth governs the search.
    EXPECT_EQ(d.options.seconds, 0.0);
    EXPECT_EQ(d.options.seed, 1u);
    EXPECT_EQ(d.options.openingPliesMin, 4);
    EXPECT_EQ(d.options.openingPliesMax, 6);
    EXPECT_EQ(d.options.maxEval, 100);
    // The pair -1 -1 stands for no random move. Zero can't serve for that, since ply 0 is a valid
    // place for one.
    EXPECT_EQ(d.options.randomMoveMin, -1);
    EXPECT_EQ(d.options.randomMoveMax, -1);
    EXPECT_EQ(d.options.randomMoveMaxEval, 300);
    EXPECT_EQ(d.options.hashMB, 32);
    EXPECT_EQ(d.options.dbFolder, "");
    // Matches the 4 that checkGames passes to engineGameEnding when it replays a run; changing
    // this default means changing that number too.
    EXPECT_EQ(d.options.adjudicateAt, 4);
    EXPECT_FALSE(d.options.evalStats);
    EXPECT_FALSE(d.options.threePly);
    EXPECT_EQ(d.options.bookPlies, 0);

    // Covers forms that are easy to break: a plus sign before a number, the largest 64-bit seed, a
    // 0 0 pair, and the output name standing between options.
    const auto all = words({"selfplay", "--games", "+12", "--time", "0.5", "--seed",
                            "18446744073709551615", "--random-plies", "0", "0", "g.pdn", "--max-eval", "40",
                            "--random-move", "10", "20", "--random-move-max-eval", "5", "--hash", "8", "--db",
                            "egdb", "--adjudicate", "0", "--eval-stats", "--three-ply", "--book-plies", "6"});
    const SelfplayArguments o = parseSelfplayArguments(static_cast<int>(all.size()), all.data());
    ASSERT_EQ(o.status, ToolArguments::Ok);
    EXPECT_EQ(o.options.output, "g.pdn");
    EXPECT_EQ(o.options.games, 12);
    // With --time the depth keeps its default instead of being cleared, so a set time has to take
    // precedence wherever the limits are used.
    EXPECT_EQ(o.options.depth, d.options.depth);
    EXPECT_EQ(o.options.seconds, 0.5);
    // The largest seed, 2^64 - 1. Reading it through a signed 64-bit type would refuse it or
    // change it.
    EXPECT_EQ(o.options.seed, 18446744073709551615ull);
    EXPECT_EQ(o.options.openingPliesMin, 0);
    EXPECT_EQ(o.options.openingPliesMax, 0);
    EXPECT_EQ(o.options.maxEval, 40);
    EXPECT_EQ(o.options.randomMoveMin, 10);
    EXPECT_EQ(o.options.randomMoveMax, 20);
    EXPECT_EQ(o.options.randomMoveMaxEval, 5);
    EXPECT_EQ(o.options.hashMB, 8);
    EXPECT_EQ(o.options.dbFolder, "egdb");
    EXPECT_EQ(o.options.adjudicateAt, 0);
    EXPECT_TRUE(o.options.evalStats);
    EXPECT_TRUE(o.options.threePly);
    EXPECT_EQ(o.options.bookPlies, 6);
}

TEST(SelfplayArguments, RejectedArguments) {
    // One character over the 259 that --db takes. The table keeps a pointer into this string, so
    // it is declared first and outlives the table.
    const std::string longFolder(260, 'd');
    struct Case {
        std::vector<const char*> argv;
        ToolArguments status;
        const char* unknownWord;
        const char* problem = "";  // the line that names the option, its range and the value
    };
    // Some rows are here for one reason each. 4294967297 is 2^32 + 1 and would pass as 1 if cut to
    // 32 bits; 18446744073709551616 is 2^64 and would wrap to seed 0. A second file name is an
    // unknown option, because this tool has one output and no inputs. Option names are matched by
    // case, so --Games is unknown.
    const Case cases[] = {
        {words({"selfplay"}), ToolArguments::Usage, ""},
        {words({"selfplay", "--games", "10"}), ToolArguments::Usage, ""},
        {words({"selfplay", "a.pdn", "b.pdn"}), ToolArguments::UnknownOption, "b.pdn"},
        {words({"selfplay", "--Games", "3"}), ToolArguments::UnknownOption, "--Games"},
        {words({"selfplay", "a.pdn", "-g"}), ToolArguments::UnknownOption, "-g"},
        // An option whose values are missing says so.
        {words({"selfplay", "a.pdn", "--games"}), ToolArguments::BadValue, "--games",
         "--games needs a value (it takes a number from 1 to 100000000)"},
        {words({"selfplay", "a.pdn", "--random-plies", "3"}), ToolArguments::BadValue, "--random-plies",
         "--random-plies needs two values (it takes two numbers from 0 to 400, the second at least the first)"},
        {words({"selfplay", "a.pdn", "--db"}), ToolArguments::BadValue, "--db", "--db needs a value"},
        // A value outside its range is refused with the option's name and range.
        {words({"selfplay", "a.pdn", "--games", "0"}), ToolArguments::BadValue, "--games",
         "--games takes a number from 1 to 100000000, not 0"},
        {words({"selfplay", "a.pdn", "--depth", "0"}), ToolArguments::BadValue, "--depth",
         "--depth takes a number from 1 to 64, not 0"},
        {words({"selfplay", "a.pdn", "--depth", "100000"}), ToolArguments::BadValue, "--depth",
         "--depth takes a number from 1 to 64, not 100000"},
        {words({"selfplay", "a.pdn", "--hash", "0"}), ToolArguments::BadValue, "--hash",
         "--hash takes a number from 1 to 65536, not 0"},
        {words({"selfplay", "a.pdn", "--hash", "-1"}), ToolArguments::BadValue, "--hash"},
        {words({"selfplay", "a.pdn", "--time", "0"}), ToolArguments::BadValue, "--time",
         "--time takes a number above 0 and at most 3600, not 0"},
        {words({"selfplay", "a.pdn", "--time", "-3"}), ToolArguments::BadValue, "--time"},
        {words({"selfplay", "a.pdn", "--adjudicate", "-5"}), ToolArguments::BadValue, "--adjudicate",
         "--adjudicate takes a number from 0 to 24, not -5"},
        {words({"selfplay", "a.pdn", "--adjudicate", "100"}), ToolArguments::BadValue, "--adjudicate"},
        {words({"selfplay", "a.pdn", "--random-plies", "-1", "2"}), ToolArguments::BadValue, "--random-plies"},
        {words({"selfplay", "a.pdn", "--random-plies", "3", "2"}), ToolArguments::BadValue, "--random-plies",
         "--random-plies takes two numbers from 0 to 400, the second at least the first, not 3 2"},
        {words({"selfplay", "a.pdn", "--random-plies", "0", "401"}), ToolArguments::BadValue, "--random-plies"},
        {words({"selfplay", "a.pdn", "--random-move", "5", "4"}), ToolArguments::BadValue, "--random-move"},
        {words({"selfplay", "a.pdn", "--random-move", "-7", "-7"}), ToolArguments::BadValue, "--random-move"},
        {words({"selfplay", "a.pdn", "--random-move", "-1", "5"}), ToolArguments::Usage, "",
         "--random-move takes -1 -1 (no random move) or two plies from 0 to 400, the second at least the first, not "
         "-1 5"},
        {words({"selfplay", "a.pdn", "--max-eval", "-1"}), ToolArguments::BadValue, "--max-eval"},
        {words({"selfplay", "a.pdn", "--random-move-max-eval", "-5"}), ToolArguments::BadValue, "--random-move-max-eval"},
        {words({"selfplay", "a.pdn", "--book-plies", "-1"}), ToolArguments::BadValue, "--book-plies"},
        {words({"selfplay", "a.pdn", "--book-plies", "401"}), ToolArguments::BadValue, "--book-plies"},
        {words({"selfplay", "a.pdn", "--db", longFolder.c_str()}), ToolArguments::Usage, "",
         "--db takes a folder name of at most 259 characters"},
        {words({"selfplay", "a.pdn", "--depth", "4", "--time", "1"}), ToolArguments::Usage, "",
         "--depth and --time can't be given together"},
        // Numbers are read whole and within their type.
        {words({"selfplay", "a.pdn", "--games", "12abc"}), ToolArguments::BadValue, "--games"},
        {words({"selfplay", "a.pdn", "--games", "4294967297"}), ToolArguments::BadValue, "--games"},
        {words({"selfplay", "a.pdn", "--depth", "1e3"}), ToolArguments::BadValue, "--depth"},
        {words({"selfplay", "a.pdn", "--depth", ""}), ToolArguments::BadValue, "--depth",
         "--depth takes a number from 1 to 64, not an empty word"},
        {words({"selfplay", "a.pdn", "--seed", "-1"}), ToolArguments::Usage, "",
         "--seed takes a whole number of 0 or more, not -1"},
        {words({"selfplay", "a.pdn", "--seed", "18446744073709551616"}), ToolArguments::Usage, ""},
        {words({"selfplay", "a.pdn", "--time", "0.5s"}), ToolArguments::BadValue, "--time"},
        {words({"selfplay", "a.pdn", "--time", "nan"}), ToolArguments::BadValue, "--time"},
        {words({"selfplay", "a.pdn", "--random-move", "x", "4"}), ToolArguments::BadValue, "--random-move"},
        // Accepted edge values.
        {words({"selfplay", "a.pdn", "--random-plies", "0", "400", "--max-eval", "0"}), ToolArguments::Ok, ""},
        {words({"selfplay", "a.pdn", "--random-move", "-1", "-1"}), ToolArguments::Ok, ""},
        {words({"selfplay", "a.pdn", "--depth", "64", "--hash", "1", "--adjudicate", "24"}), ToolArguments::Ok, ""},
        {words({"selfplay", "a.pdn", "--time", "3600"}), ToolArguments::Ok, ""},
    };
    for (const Case& c : cases) {
        const SelfplayArguments r = parseSelfplayArguments(static_cast<int>(c.argv.size()), c.argv.data());
        std::string line;
        // Each word is cut to 20 characters, which keeps the overlong folder name out of failure
        // messages.
        for (const char* w : c.argv) line += std::string(w).substr(0, 20) + " ";
        EXPECT_EQ(r.status, c.status) << line;
        // Other statuses leave the word open, so the empty string in their rows is not compared.
        if (c.status == ToolArguments::UnknownOption || c.status == ToolArguments::BadValue) {
            EXPECT_EQ(r.unknownWord, c.unknownWord) << line;
        }
        if (*c.problem) {
            EXPECT_EQ(r.problem, c.problem) << line;
        }
        // Holds for the rows without an expected text as well: whatever value is refused, there
        // must be some line to show the user.
        if (c.status == ToolArguments::BadValue) {
            EXPECT_FALSE(r.problem.empty()) << line;
        }
    }
}

// ---------------------------------------------------------------------------
// Endings and adjudication.

class SelfplayEndings : public ::testing::Test {
protected:
    // gtest calls this once before the first test of a suite, so the tables are loaded once and
    // shared. SelfplayRuns inherits it and so loads its own set when its turn comes.
    static void SetUpTestSuite() {
        builtin_ = new EndgameDbState;
        // The name given is one that doesn't exist, so the tests use what loads without a
        // container file, whatever is installed on the machine. The first test asserts that this
        // did load.
        loadBuiltinDb(*builtin_, "no such container file");
    }
    static void TearDownTestSuite() {
        delete builtin_;
        // Cleared because the pointer is static and is shared with the derived suite, which
        // allocates again in its own setup.
        builtin_ = nullptr;
    }
    static inline EndgameDbState* builtin_ = nullptr;
};

TEST_F(SelfplayEndings, BuiltinDatabaseAdjudicatesSmallEndings) {
    // Fatal on purpose: with no database loaded, the rows that expect no adjudication would pass
    // for the wrong reason.
    ASSERT_TRUE(builtin_->loaded);
    struct Case {
        const char* fen;
        int adjudicateAt;
        const char* result;  // nullptr: no adjudication
        const char* termination;
    };
    // Results are written with Black's score first, so "0-1" is a win for White. The first row has
    // Black to move with one king against two and must come out as White's win; its twin swaps
    // colours and squares, which catches a result read from the wrong side. Rows with nullptr
    // expect an empty optional.
    const Case cases[] = {
        // Two kings beat one king; the colour-reversed twin.
        {"B:WK1,K3:BK30.", 4, "0-1", "endgame database win"},
        {"W:WK30:BK32,K3.", 4, "1-0", "endgame database win"},
        // King against king, far apart.
        {"B:WK1:BK32.", 4, "1/2-1/2", "endgame database draw"},
        {"W:WK1:BK32.", 2, "1/2-1/2", "endgame database draw"},
        // More pieces than the adjudication count, or none allowed.
        {"B:WK1,K3:BK30.", 2, nullptr, nullptr},
        {"B:WK1:BK32.", 0, nullptr, nullptr},
        // Three pieces on one side are beyond the built-in tables.
        {"B:WK1,K3,K5:BK30.", 4, nullptr, nullptr},
        {"B:WK1,K3,K5:BK30.", 10, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto ending = databaseAdjudication(test::positionFromFen(c.fen), *builtin_, c.adjudicateAt);
        // The termination is also null in these rows, so they must stop here, before the text
        // comparisons.
        if (!c.result) {
            EXPECT_FALSE(ending.has_value()) << c.fen;
            continue;
        }
        // Stops the test before the empty optional would be dereferenced below.
        ASSERT_TRUE(ending.has_value()) << c.fen;
        EXPECT_EQ(resultText(ending->result), c.result) << c.fen;
        EXPECT_STREQ(ending->termination, c.termination) << c.fen;
    }
}

TEST_F(SelfplayEndings, NoAdjudicationWithACapturePendingOrWithoutAnAnsweringDatabase) {
    // White's king on 14 can jump Black's king on 10 (landing on 6); Black's
    // king can jump back the other way.
    const Position capture = test::positionFromFen("B:WK14:BK10.");
    // Checks the premise first. Were the position quiet by mistake, the next line would be testing
    // something other than a pending capture.
    ASSERT_NE(capturers(capture, Black) | capturers(capture, White), 0u);
    EXPECT_FALSE(databaseAdjudication(capture, *builtin_, 4).has_value());
    // The same position is adjudicated a draw in the test before this one, so what changes the
    // answer below is the altered database state and not the board.
    const Position quiet = test::positionFromFen("B:WK1:BK32.");
    // Works on a copy, because builtin_ is shared by the suite and must stay as it was loaded.
    EndgameDbState notLoaded = *builtin_;
    notLoaded.loaded = false;
    EXPECT_FALSE(databaseAdjudication(quiet, notLoaded, 4).has_value());
    // The limits are set wide enough for two pieces, so the refusal comes from the kind of
    // database and not from a piece count.
    EndgameDbState trice = *builtin_;
    trice.kind = DbKind::Trice;
    trice.maxPieces = 6;
    trice.maxWhitePieces = trice.maxBlackPieces = 3;
    EXPECT_FALSE(databaseAdjudication(quiet, trice, 4).has_value());
}

namespace {

// An outside driver handle that answers every question with one value and
// remembers what it was asked.
struct FakeDriver {
    // The struct given to the code under test; the fields after it steer the fake and record its
    // calls.
    EgdbDriver handle{};
    int answer = 0;
    int calls = 0;
    // Starts at -1, which is neither colour code, so a lookup that never happened can't pass for a
    // call with Black's 0.
    int lastColour = -1;
    int lastFlag = -1;
    EgdbPosition lastPosition{};
};
// The lookup member takes a plain function, which can't carry state of its own, so the fake is
// reached through this pointer. It must be set before the first lookup and cleared when the object
// goes away.
FakeDriver* fakeDriver = nullptr;

int fakeLookup(EgdbDriver*, EgdbPosition* position, int colour, int flag) {
    ++fakeDriver->calls;
    fakeDriver->lastColour = colour;
    fakeDriver->lastFlag = flag;
    // Copies what the pointer refers to, since the caller's position may be gone by the time the
    // test looks at it.
    fakeDriver->lastPosition = *position;
    return fakeDriver->answer;
}

}  // namespace

TEST(SelfplayDriverAdjudication, ReadsTheAnswerFromTheSideToMove) {
    FakeDriver driver;
    driver.handle.lookup = fakeLookup;
    // From here on fakeLookup writes to this local object; the end of the test sets the pointer
    // back to null.
    fakeDriver = &driver;
    EndgameDbState db;
    db.kind = DbKind::Driver;
    db.loaded = true;
    db.maxPieces = 6;
    // The rows have two pieces a side and four in all, well inside these limits, so the lookup is
    // reached each time.
    db.maxWhitePieces = db.maxBlackPieces = 4;
    // The handle lies inside a local variable, so the shared pointer gets a deleter that does
    // nothing; the usual one would try to delete stack memory.
    db.driver = std::shared_ptr<EgdbDriver>(&driver.handle, [](EgdbDriver*) {});  // the test owns it

    struct Case {
        const char* fen;
        int answer;
        const char* result;
    };
    // The answers are seen from the side to move: 1 is a win, 2 a loss and 3 a draw. The same
    // answer thus gives opposite results for the two colours: 2 is "1-0" with White to move and
    // "0-1" with Black. 0 and 4 give no result, and the game would go on.
    const Case cases[] = {
        {"W:W21,K30:B5,K12.", 3, "1/2-1/2"},
        {"W:W21,K30:B5,K12.", 2, "1-0"},  // White to move loses
        {"B:W21,K30:B5,K12.", 2, "0-1"},  // Black to move loses
        {"W:W21,K30:B5,K12.", 1, "0-1"},  // White to move wins
        {"B:W21,K30:B5,K12.", 1, "1-0"},  // Black to move wins
        {"B:W21,K30:B5,K12.", 0, nullptr},
        {"B:W21,K30:B5,K12.", 4, nullptr},
    };
    for (const Case& c : cases) {
        driver.answer = c.answer;
        driver.calls = 0;
        const Position board = test::positionFromFen(c.fen);
        const auto ending = databaseAdjudication(board, db, 5);
        // One question per adjudication. The counter is set back for each row, so a second lookup
        // for the same position would show as 2.
        EXPECT_EQ(driver.calls, 1) << c.fen;
        EXPECT_EQ(driver.lastFlag, 0);
        // The driver's colour codes: 1 for White and 0 for Black. Swapping them would turn wins
        // into losses without any error.
        EXPECT_EQ(driver.lastColour, board.sideToMove == White ? 1 : 0);
        // The driver wants men and kings apart, while Position keeps a colour's pieces in one mask
        // and the kings of both colours in another. Men are therefore the colour mask without the
        // kings, and kings are the two masks combined.
        EXPECT_EQ(driver.lastPosition.blackMen, board.black & ~board.kings);
        EXPECT_EQ(driver.lastPosition.whiteKings, board.white & board.kings);
        if (!c.result) {
            EXPECT_FALSE(ending.has_value()) << c.fen << " " << c.answer;
            continue;
        }
        ASSERT_TRUE(ending.has_value()) << c.fen << " " << c.answer;
        EXPECT_EQ(resultText(ending->result), c.result) << c.fen << " " << c.answer;
        EXPECT_STREQ(ending->termination, c.answer == 3 ? "endgame database draw" : "endgame database win");
    }

    // Not asked beyond its total, beyond the adjudication count, or with a
    // capture pending.
    driver.answer = 3;
    // Counting starts afresh, so the check after the three calls proves that the driver wasn't
    // asked at all, not merely that its answer was ignored.
    driver.calls = 0;
    // Below the four pieces on the board, so the database's own limit refuses, although the
    // adjudication count of 5 would allow it.
    db.maxPieces = 3;
    EXPECT_FALSE(databaseAdjudication(test::positionFromFen("B:W21,K30:B5,K12."), db, 5).has_value());
    // Put back so that the next two refusals come from the adjudication count and from the pending
    // capture instead.
    db.maxPieces = 6;
    EXPECT_FALSE(databaseAdjudication(test::positionFromFen("B:W21,K30:B5,K12."), db, 3).has_value());
    EXPECT_FALSE(databaseAdjudication(test::positionFromFen("B:WK14,30:BK10,5."), db, 5).has_value());
    EXPECT_EQ(driver.calls, 0);
    // The driver object ends with this test; leaving the pointer would let a later lookup write
    // into dead memory.
    fakeDriver = nullptr;
}

TEST_F(SelfplayEndings, EndingsAreCheckedInTheirOrder) {
    // Three pieces, so it can be adjudicated at a count of 4. Passing 0 for the count turns the
    // database off for the same board.
    const Position adjudicable = test::positionFromFen("B:WK1,K3:BK30.");  // White wins by the database
    const Position open = test::positionFromFen(StartFen);
    struct Case {
        const Position* board;
        // The values handed straight to engineGameEnding, with no game behind them. That way a row
        // can combine conditions that a real game would seldom bring together.
        int legalMoves, adjudicateAt, occurrences, kingPlies, entries;
        const char* result;
        const char* termination;
    };
    // Most rows let several endings apply at once, and the expected one shows which is checked
    // first: no moves, database, repetition, the 40-move rule, then the ply limit. The last three
    // rows pin the edges: 80 quiet plies are 40 moves each and end the game while 79 don't, and
    // 400 entries reach the limit while 399 don't.
    const Case cases[] = {
        {&open, 0, 4, 3, 90, 500, "0-1", "no legal moves"},  // Black to move has none
        {&adjudicable, 5, 4, 3, 90, 500, "0-1", "endgame database win"},
        {&adjudicable, 5, 0, 3, 90, 500, "1/2-1/2", "threefold repetition"},
        {&open, 7, 4, 2, 80, 500, "1/2-1/2", "40 moves each without a capture or man move"},
        {&open, 7, 4, 2, 79, 400, "1/2-1/2", "reached the 400 ply limit"},
        {&open, 7, 4, 2, 79, 399, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto ending = engineGameEnding(*c.board, c.legalMoves, *builtin_, c.adjudicateAt, c.occurrences,
                                           c.kingPlies, c.entries);
        if (!c.result) {
            EXPECT_FALSE(ending.has_value());
            continue;
        }
        ASSERT_TRUE(ending.has_value()) << c.termination;
        EXPECT_EQ(resultText(ending->result), c.result);
        EXPECT_STREQ(ending->termination, c.termination);
    }
    Position whiteToMove = open;
    // The side without a move loses. The table's first row gives "0-1" for Black to move, so
    // turning just the side to move must turn the result to "1-0".
    whiteToMove.sideToMove = White;
    EXPECT_EQ(resultText(engineGameEnding(whiteToMove, 0, *builtin_, 4, 1, 0, 10)->result), "1-0");
}

// ---------------------------------------------------------------------------
// Whole runs of the program.

namespace {

// Replays every written game and checks that it ended at the first position
// where an ending applied, with that ending's result and termination, and
// that every written move was searched. openingPlies is the fixed number of
// random opening plies of the run. Collects the games' results.
void checkGames(const std::string& text, int openingPlies, const EndgameDbState& db,
                std::vector<std::string>& results, std::map<std::string, int>& terminations) {
    // One record is reused for all the games, since parsePdnGame fills it anew. The ASSERT checks
    // in this function leave only this function, so a caller has to check for itself that the
    // results are complete.
    const auto game = std::make_unique<GameRecord>();
    int round = 0;
    for (const std::string_view gameText : splitPdnGames(text)) {
        ++round;
        SCOPED_TRACE("game " + std::to_string(round));
        EXPECT_EQ(tagValue(gameText, "Round"), std::to_string(round));
        const std::string result = tagValue(gameText, "Result");
        const std::string termination = tagValue(gameText, "Termination");
        results.push_back(result);
        ++terminations[termination];
        ASSERT_TRUE(parsePdnGame(*game, gameText));
        // The position read from the text, written out again, must give the same FEN, so the
        // replay below begins where the program says the game did.
        EXPECT_EQ(writeFen(game->start), tagValue(gameText, "FEN"));

        Position board = game->start;
        // Counting starts with the written start position, not with the random opening plies
        // before it. Those plies enter only through openingPlies in the ply limit.
        std::map<u64, int> occurrences;
        int kingPlies = 0;
        // Has no condition of its own: it ends at the break for the last position, or by a failed
        // ASSERT. It runs one step past the last move, because the final position also needs its
        // ending checked.
        for (int i = 0;; ++i) {
            MoveList legal;
            generateMoves(legal, board);
            // Incremented before use, so the position on the board counts itself: 1 at its first
            // appearance and 3 when the repetition is complete.
            const int seen = ++occurrences[board.hash];
            // The 4 is the default adjudication count, so this helper suits only runs without
            // --adjudicate. The last argument counts plies from the beginning of the game: with 5
            // opening plies, the 400 limit falls at i = 395.
            const auto ending = engineGameEnding(board, legal.count, db, 4, seen, kingPlies, openingPlies + i);
            if (i == game->ply) {
                // The position after the last written move must have an ending, or the program
                // stopped too early.
                ASSERT_TRUE(ending.has_value()) << "the game stopped where no ending applies";
                EXPECT_EQ(result, resultText(ending->result));
                EXPECT_EQ(termination, ending->termination);
                break;
            }
            // The opposite error: an ending that applies before a move was played means the
            // program went on too long.
            ASSERT_FALSE(ending.has_value()) << "missed ending " << ending->termination << " before move " << i;
            EXPECT_NE(game->evals[i], NoEval) << "move " << i << " carries no evaluation";
            // An irreversible move sets the count back to 0, and any other adds one ply. Both
            // sides share the count, which is why 80 means 40 moves each.
            kingPlies = makeMove(board, game->moves[i]).irreversible ? 0 : kingPlies + 1;
        }
    }
}

struct Summary {
    // Starting at -1 keeps a field that sscanf didn't reach from looking like a true count of 0.
    int games = -1, wins = -1, draws = -1, losses = -1, discarded = -1, randomMoves = -1;
    long long searched = -1, recorded = -1;
};

Summary readSummary(const std::string& line) {
    Summary s;
    // The two rates depend on the machine, so they are read just to get past them and are then
    // dropped.
    double gamesPerSecond = 0, positionsPerSecond = 0;
    const int n = std::sscanf(line.c_str(),
                              "%d games  (+%d =%d -%d for Black)  %lld searched positions  %lf games/s  %lf "
                              "positions/s  %d openings discarded  %lld recorded positions  %d random moves",
                              &s.games, &s.wins, &s.draws, &s.losses, &s.searched, &gamesPerSecond,
                              &positionsPerSecond, &s.discarded, &s.recorded, &s.randomMoves);
    // sscanf returns how many fields it filled. Fewer than ten means the summary line has changed
    // its form, and the line itself is shown to help find where.
    EXPECT_EQ(n, 10) << line;
    return s;
}

// A suite of its own that inherits the database setup, so the replays judge games with the same
// built-in tables the program uses by default.
class SelfplayRuns : public SelfplayEndings {};

}  // namespace

TEST_F(SelfplayRuns, GamesEndExactlyWhereTheRulesSay) {
    TempFolder folder("selfplay");
    // Gives the run something to replace, so leftovers of the earlier text can be looked for in
    // the new file.
    folder.write("games.pdn", "an earlier file that the run replaces\n");
    // The 5 5 range fixes the number of opening plies, which checkGames must know to work out the
    // ply limit. A range such as 4 6 would leave it unknown, since the opening plies are not in
    // the file.
    const RunResult run =
        tooltest::runProgram("selfplay games.pdn --games 12 --depth 2 --seed 7 --random-plies 5 5 --hash 8", folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.rfind("Corvane Checkers 2.4 selfplay : 12 games, depth 2, seed 7, 5-5 random opening plies, "
                               "openings within +/- 100, hash 8 MB, adjudicating at 4 pieces\n"
                               "Database : 4-piece Win/Loss/Draw (built in)\n",
                               0),
              0u)
        << run.output;
    EXPECT_EQ(run.output.find("a random move at ply"), std::string::npos);
    // The summary must come exactly once, not once per game.
    EXPECT_EQ(countOf(run.output, " games  (+"), 1) << run.output;

    const std::string text = folder.read("games.pdn");
    EXPECT_EQ(text.find("earlier file"), std::string::npos);
    EXPECT_EQ(countOf(text, "[Event \"Corvane Checkers 2.4 selfplay, depth 2\"]\n"), 12);
    EXPECT_EQ(countOf(text, "[Black \"Corvane Checkers 2.4\"]\n[White \"Corvane Checkers 2.4\"]\n"), 12);
    std::map<std::string, int> terminations;
    std::vector<std::string> results;
    checkGames(text, 5, *builtin_, results, terminations);
    // Needed because a fatal failure inside checkGames returns here and does not end this test.
    // The counts below would then compare an incomplete list.
    ASSERT_EQ(results.size(), 12u);

    const Summary s = readSummary(lineStartingWith(run.output, "12 games"));
    EXPECT_EQ(s.games, 12);
    // "1-0" is a win for Black, and the summary's counts are given for Black, so it goes with wins
    // and "0-1" with losses.
    EXPECT_EQ(s.wins, static_cast<int>(std::count(results.begin(), results.end(), "1-0")));
    EXPECT_EQ(s.losses, static_cast<int>(std::count(results.begin(), results.end(), "0-1")));
    EXPECT_EQ(s.draws, 12 - s.wins - s.losses);
    // Every written move was searched, and nothing else was.
    const auto game = std::make_unique<GameRecord>();
    long long moves = 0;
    for (const std::string_view g : splitPdnGames(text)) {
        parsePdnGame(*game, g);
        moves += game->ply;
    }
    EXPECT_EQ(s.recorded, moves);
    // Holds only because this run makes no random move. A kept random move throws away the
    // searched part before it, and searched then exceeds recorded.
    EXPECT_EQ(s.searched, moves);
    EXPECT_EQ(s.randomMoves, 0);
    EXPECT_GE(s.discarded, 0);
    // Prints how often each termination occurred. It checks nothing, but shows which endings the
    // chosen seed exercises.
    for (const auto& [termination, count] : terminations) std::printf("  %3d %s\n", count, termination.c_str());
}

TEST_F(SelfplayRuns, RandomMoveMovesTheWrittenStartAndStaysOutOfTheFile) {
    TempFolder folder("selfplay");
    const RunResult run = tooltest::runProgram(
        "selfplay rm.pdn --games 3 --depth 2 --random-plies 4 4 --random-move 6 12 --seed 3 --hash 8", folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\na random move at ply 6-12, kept if the position is then within +/- 300\n"),
              std::string::npos)
        << run.output;
    const Summary s = readSummary(lineStartingWith(run.output, "3 games"));
    // At most one random move is kept per game, so three games give three at most. At least one
    // must be kept, or the checks below would say nothing about random moves.
    EXPECT_GE(s.randomMoves, 1);
    EXPECT_LE(s.randomMoves, 3);
    // Searched entries cut off with the part before a kept random move still
    // count as searched, and the random move itself is never written.
    EXPECT_GE(s.searched, s.recorded);
    const std::string text = folder.read("rm.pdn");
    const auto game = std::make_unique<GameRecord>();
    long long moves = 0;
    int games = 0;
    for (const std::string_view g : splitPdnGames(text)) {
        ++games;
        ASSERT_TRUE(parsePdnGame(*game, g));
        // A random move has no search behind it and so no evaluation; one that slipped into the
        // file would show up as NoEval.
        for (int i = 0; i < game->ply; ++i) EXPECT_NE(game->evals[i], NoEval) << "game " << games << " move " << i;
        moves += game->ply;
    }
    EXPECT_EQ(games, 3);
    // The summary's recorded count is checked against the moves in the file, so positions that
    // were cut off must not be included in it.
    EXPECT_EQ(s.recorded, moves);
}

TEST(SelfplayRunsMore, WithoutRandomPliesEveryGameIsTheSame) {
    TempFolder folder("selfplay");
    // Without random plies both games begin at the normal start, and at a fixed depth nothing
    // depends on time. Equal games then also show that nothing left over from the first game
    // changes the second.
    const RunResult run =
        tooltest::runProgram("selfplay same.pdn --random-plies 0 0 --games 2 --depth 3 --hash 4", folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string text = folder.read("same.pdn");
    const std::vector<std::string_view> games = splitPdnGames(text);
    ASSERT_EQ(games.size(), 2u);
    for (const std::string_view g : games) EXPECT_EQ(tagValue(g, "FEN"), writeFen(test::positionFromFen(StartFen)));
    // The texts differ only in their Round tags (the second one begins with
    // the blank line that ends the first).
    std::string first(games[0]), second(games[1]);
    second.erase(0, second.find('['));
    // The length 11 covers the whole tag, brackets included. Both tags become the same text, so
    // the comparison after them is exact for the rest of the game.
    first.replace(first.find("[Round \"1\"]"), 11, "[Round \"x\"]");
    second.replace(second.find("[Round \"2\"]"), 11, "[Round \"x\"]");
    EXPECT_EQ(first, second);
    EXPECT_NE(run.output.find("2 games  (+"), std::string::npos);
}

TEST(SelfplayRunsMore, TimeLimitReplacesTheDepth) {
    TempFolder folder("selfplay");
    // Both limits at once are refused rather than one silently winning.
    const RunResult both =
        tooltest::runProgram("selfplay t.pdn --games 1 --depth 30 --time 0.002 --hash 4", folder.path());
    EXPECT_EQ(both.exitCode, 1);
    // Compared whole: the refusal comes before the heading line, and the usage text follows the
    // reason.
    EXPECT_EQ(both.output, "--depth and --time can't be given together\n" + std::string(SelfplayUsage) + "\n");
    EXPECT_FALSE(std::filesystem::exists(folder.file("t.pdn")));
    // The same line without --depth. The limit is kept tiny so that a whole game takes little
    // time; the moves may differ from run to run, so the test looks at the texts and not at the
    // game.
    const RunResult run = tooltest::runProgram("selfplay t.pdn --games 1 --time 0.002 --hash 4", folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("selfplay : 1 games, 0.002s/move, seed 1,"), std::string::npos) << run.output;
    const std::string text = folder.read("t.pdn");
    // The Event tag must name the limit that was used; a depth here would mislabel games played by
    // time.
    EXPECT_EQ(countOf(text, "[Event \"Corvane Checkers 2.4 selfplay, 0.002s/move\"]\n"), 1) << text.substr(0, 300);
    EXPECT_NE(run.output.find("\n1 games  (+"), std::string::npos);
}

TEST(SelfplayRunsMore, EvaluationStatisticsAddUp) {
    TempFolder folder("selfplay");
    const RunResult run =
        tooltest::runProgram("selfplay s.pdn --games 1 --depth 3 --random-plies 4 4 --eval-stats --hash 4", folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The evaluations are added up in two ways: by where they were computed (nets, all-kings
    // formula, database) and by class in the root lines. The test compares the two totals at the
    // end.
    unsigned long long netTotal = 0, allKings = 0, database = 0, classTotal = 0, netPathTotal = 0;
    int rootLines = 0;
    std::istringstream in(run.output);
    // The order is part of the check. The root lines must come in this order, and each one lists
    // its counts in the same order again.
    const char* classNames[6] = {"Early", "EarlyMid", "Mid", "End", "LateEnd", "AllKings"};
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("evalstats", 0) != 0) continue;
        // Holds the 63 characters that %63s allows, plus the closing zero.
        char name[64];
        int pieces = 0;
        unsigned long long count = 0;
        // The line forms are told apart by how many fields match: 3 means a complete net line. A
        // line that fits none of the three formats must be a root line, or the assertion in the
        // last branch fails.
        if (std::sscanf(line.c_str(), "evalstats net %63s pieces %d count %llu", name, &pieces, &count) == 3) {
            EXPECT_GE(pieces, 0);
            EXPECT_LE(pieces, 24);
            // Nets that were never used must be left out of the list, not printed with a zero.
            EXPECT_GT(count, 0u) << line;
            netTotal += count;
        } else if (std::sscanf(line.c_str(), "evalstats allkings count %llu", &count) == 1) {
            allKings = count;
        } else if (std::sscanf(line.c_str(), "evalstats database count %llu", &count) == 1) {
            database = count;
        } else {
            ASSERT_EQ(line.rfind(std::string("evalstats root ") + classNames[rootLines] + " ", 0), 0u) << line;
            // "evalstats root " is 15 characters long. Skipping those and the class name leaves
            // pairs of a word and a number for the stream to read.
            std::istringstream fields(line.substr(15 + std::strlen(classNames[rootLines])));
            for (const char* c : classNames) {
                std::string word;
                fields >> word >> count;
                EXPECT_EQ(word, c) << line;
                classTotal += count;
            }
            // After the six classes comes one more pair, the evaluations of this root class that
            // went through a net. It is summed on its own, because those evaluations are already
            // part of the class counts.
            std::string word;
            fields >> word >> count;
            EXPECT_EQ(word, "net");
            netPathTotal += count;
            ++rootLines;
        }
    }
    EXPECT_EQ(rootLines, 6) << run.output;
    EXPECT_GT(netTotal, 0u);
    // Every evaluation went to a net, the all-kings formula or the database.
    EXPECT_EQ(classTotal, netTotal + allKings + database);
    // Ties the root lines to the net lines by net use alone, so an error that moved counts between
    // the nets and the other two sources could not cancel out.
    EXPECT_EQ(netPathTotal, netTotal);
}

// The book this test puts in the run's folder holds, for each 3-ply
// opening, the position after its first legal move, so one book ply from
// any 3-ply opening has exactly one choice.
TEST(SelfplayRunsMore, OpeningsStartAtAThreePlyPositionThenFollowTheBook) {
    const std::vector<Position> openings = distinctOpenings(3);
    // Fatal, since the sets and the book below are built from this list, and the later checks mean
    // little if it is wrong.
    ASSERT_EQ(openings.size(), 216u);
    // Positions are compared by hash. Two openings can lead to the same child, and the set then
    // simply holds it once.
    std::set<u64> openingHashes, bookChildren;
    auto book = createOpeningBook();
    ASSERT_TRUE(book);
    for (const Position& opening : openings) {
        openingHashes.insert(opening.hash);
        MoveList legal;
        generateMoves(legal, opening);
        // The move is made on a copy, so the opening in the list keeps its own position and hash.
        Position child = opening;
        makeMove(child, legal.moves[0]);
        bookChildren.insert(child.hash);
        addBookPosition(*book, child, 1, true);
    }
    TempFolder folder("selfplay");
    // The book goes into the run's folder under this name, where the program picks it up by
    // itself: no option on the command lines below names it. It must be saved before the first
    // run.
    ASSERT_GT(saveBook(*book, folder.file("opening.cvb")), 0);

    // The written game starts where the openings end (its FEN); without
    // random plies that is a 3-ply position, or with one book ply its child.
    const auto starts = [&](const char* arguments) {
        // Both runs write o.pdn, so the second replaces the first. Just the hashes are returned,
        // as the parsed record is reused for each game.
        const RunResult run = tooltest::runProgram(arguments, folder.path());
        // EXPECT rather than ASSERT, because gtest's fatal checks can't be used in a lambda that
        // returns a value.
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::vector<u64> hashes;
        const auto game = std::make_unique<GameRecord>();
        const std::string text = folder.read("o.pdn");
        for (const std::string_view g : splitPdnGames(text)) {
            EXPECT_TRUE(parsePdnGame(*game, g));
            hashes.push_back(game->start.hash);
        }
        EXPECT_EQ(hashes.size(), 10u);
        return hashes;
    };
    // The evaluation window is far wider than the default of 100, so openings are not turned away
    // for a lopsided score, and depth 1 keeps the ten games short.
    const std::vector<u64> plain =
        starts("selfplay o.pdn --games 10 --depth 1 --hash 1 --three-ply --random-plies 0 0 --max-eval 30000 --seed 4");
    for (const u64 h : plain) EXPECT_EQ(openingHashes.count(h), 1u);
    // Ten draws from 216 openings may repeat now and then, so the test asks for more than 5
    // different ones and not for ten.
    EXPECT_GT(std::set<u64>(plain.begin(), plain.end()).size(), 5u);  // drawn at random
    const std::vector<u64> booked = starts(
        "selfplay o.pdn --games 10 --depth 1 --hash 1 --three-ply --book-plies 3 --random-plies 0 0 --max-eval 30000 "
        "--seed 4");
    // The book's positions have no book moves of their own: one book ply each.
    for (const u64 h : booked) EXPECT_EQ(bookChildren.count(h), 1u);
}

TEST(SelfplayRunsMore, FailuresStopBeforeAnyGame) {
    TempFolder folder("selfplay");
    // Written out in full here instead of using SelfplayUsage, so that a change to the text shown
    // to users has to be made on purpose in both places.
    const std::string usage =
        "usage : selfplay <out.pdn> [--games N] [--depth D] [--seed S] [--three-ply] [--book-plies N] "
        "[--random-plies A B] [--max-eval E] "
        "[--random-move A B] [--random-move-max-eval E] [--hash MB] [--db DIR] [--adjudicate N] [--time T] "
        "[--eval-stats]  (--depth or --time, not both)\n";
    struct Case {
        const char* arguments;
        std::string output;  // the whole output, or its beginning when partial
        // Set where the message ends in a reason this test doesn't pin down, as with the database
        // that can't be opened.
        bool partial;
    };
    const Case cases[] = {
        {"selfplay --games 10", usage, false},
        {"selfplay", usage, false},
        {"selfplay a.pdn --random-plies 3 2",
         "--random-plies takes two numbers from 0 to 400, the second at least the first, not 3 2\n", false},
        {"selfplay a.pdn b.pdn", "unknown option b.pdn\n", false},
        {"selfplay a.pdn --depth", "--depth needs a value (it takes a number from 1 to 64)\n", false},
        {"selfplay a.pdn --bogus 3", "unknown option --bogus\n", false},
        // Values that would never finish or mean nothing.
        {"selfplay a.pdn --depth 100000", "--depth takes a number from 1 to 64, not 100000\n", false},
        {"selfplay a.pdn --hash 0", "--hash takes a number from 1 to 65536, not 0\n", false},
        {"selfplay a.pdn --time -3", "--time takes a number above 0 and at most 3600, not -3\n", false},
        {"selfplay a.pdn --adjudicate 100", "--adjudicate takes a number from 0 to 24, not 100\n", false},
        {"selfplay nowhere/a.pdn --games 1 --depth 1 --hash 1",
         "Can't write nowhere/a.pdn (No such file or directory)\n", false},
        {"selfplay a.pdn --games 1 --depth 1 --hash 1 --db nodb", "Could not open the endgame database in nodb (",
         true},
    };
    // The folder is shared by the rows, and a.pdn must never appear in it: arguments, output path
    // and database are all settled before the file is created.
    for (const Case& c : cases) {
        const RunResult run = tooltest::runProgram(c.arguments, folder.path());
        EXPECT_EQ(run.exitCode, 1) << c.arguments;
        if (c.partial) {
            EXPECT_EQ(run.output.rfind(c.output, 0), 0u) << c.arguments << "\n" << run.output;
        } else {
            EXPECT_EQ(run.output, c.output) << c.arguments;
        }
        EXPECT_FALSE(std::filesystem::exists(folder.file("a.pdn"))) << c.arguments;
    }
}

// Openings that can never be kept stop the run with the reason instead of
// trying for ever; the output is not created.
TEST(SelfplayRunsMore, OpeningsThatCanNeverBeKeptStopTheRun) {
    TempFolder folder("selfplay");
    // Two ways to fail. With 0 0 each try would give the same opening, so one score settles it: 10
    // lies outside a window of 0. With random plies another try might succeed, so the program
    // gives up after 100 and says how many failed for which reason.
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        // One fixed opening whose score is outside the window.
        {"--random-plies 0 0 --max-eval 0 --depth 10",
         "The opening is the same every time (--random-plies 0 0) and its score 10 is outside --max-eval 0: no "
         "game can start\n"},
        // 400 random plies end every game before it starts.
        {"--random-plies 400 400 --depth 2",
         "No opening kept in 100 tries (100 ended the game within --random-plies 400 400, 0 scored outside "
         "--max-eval 100): use fewer random plies or a wider window\n"},
    };
    for (const auto& c : cases) {
        const RunResult run =
            tooltest::runProgram(std::string("selfplay a.pdn --games 2 --hash 1 ") + c.arguments, folder.path());
        EXPECT_EQ(run.exitCode, 1) << c.arguments << "\n" << run.output;
        // Must hold before the next line: with a shorter output the subtraction would wrap round
        // and substr would throw.
        ASSERT_GE(run.output.size(), std::strlen(c.message)) << run.output;
        // Only the end is compared, as the heading lines come before the message in these runs.
        EXPECT_EQ(run.output.substr(run.output.size() - std::strlen(c.message)), c.message) << run.output;
        // An empty folder rules out a temporary file as well as the output itself.
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << c.arguments;
    }
}

TEST(SelfplayRunsMore, AFailedWriteIsReported) {
    // Writes to this Linux device fail as if the disk were full. Where it doesn't exist, the test
    // is skipped.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempFolder folder("selfplay");
    const RunResult run = tooltest::runProgram("selfplay /dev/full --games 2 --depth 1 --hash 1", folder.path());
    EXPECT_EQ(run.exitCode, 1);
    const std::string tail = "Can't write /dev/full (No space left on device)\n";
    ASSERT_GE(run.output.size(), tail.size()) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - tail.size()), tail) << run.output;
    // The summary must not follow a failed write, or a script reading the output could take the
    // run for a good one.
    EXPECT_EQ(run.output.find(" games  (+"), std::string::npos) << run.output;
}

TEST(SelfplayRunsMore, AnEarlierFileSurvivesAFailedRun) {
    // A full disk part way through the games: the run fails, and the file
    // the output named before is left byte for byte, with no temporary.
    TempFolder folder("selfplay");
    const std::string earlier = "[Event \"kept\"]\n1. 11-15 *\n";
    // The old file is small, and its exact bytes are the reference for the comparison after the
    // run.
    folder.write("keep.pdn", earlier);
    // Forty games are more text than the limit allows, so the error comes from the program's own
    // writing and not from its arguments or from opening the file.
    const RunResult run =
        tooltest::runProgramWithFileLimit("selfplay keep.pdn --games 40 --depth 2 --hash 1", folder.path(), 4);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Can't write keep.pdn (File too large)\n"), std::string::npos) << run.output;
    EXPECT_EQ(folder.read("keep.pdn"), earlier);
    // The one entry is keep.pdn; a temporary left by the failed run would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}
