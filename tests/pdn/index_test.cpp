// The index of a file of many games: tags, move counts and faults read by
// one walk, without playing the moves.
#include "pdn/pdn_index.h"
#include "test_util.h"

#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

struct Expected {
    const char* event;
    const char* black;
    const char* white;
    const char* date;
    const char* result;
    int plies;
    bool whiteFirst;
    PdnFault fault;
};

std::string longGame(int plies) {
    // Two kings to and fro: every token a legal move, plies of them.
    std::string text = "[FEN \"B:WK32:BK1.\"] ";
    const char* cycle[4] = {"1-6", "32-27", "6-1", "27-32"};
    for (int ply = 0; ply < plies; ++ply) {
        if (ply % 2 == 0) text += std::to_string(ply / 2 + 1) + ". ";
        text += cycle[ply % 4];
        text += ' ';
    }
    return text + "*";
}

}  // namespace

TEST(PdnIndex, OneGameCases) {
    const std::string tooLong = longGame(MaxGameMoves + 1), longest = longGame(MaxGameMoves);
    const struct {
        std::string text;
        Expected expected;
    } cases[] = {
        {"[Event \"Club\"]\n[Black \"Ann\"]\n[White \"Bob\"]\n[Date \"2024.05.01\"]\n[Result \"1-0\"]\n"
         "1. 11-15 23-19 2. 8-11 22-17 1-0",
         {"Club", "Ann", "Bob", "2024.05.01", "1-0", 4, false, PdnFault::None}},
        // No tags at all; the marker is the result.
        {"1. 11-15 23-19 *", {"", "", "", "", "*", 2, false, PdnFault::None}},
        // Nothing says how it ended.
        {"[Event \"x\"] 1. 11-15", {"x", "", "", "", "", 1, false, PdnFault::None}},
        // Odd tags: spaces inside the brackets, escaped quotes, a name in
        // lower case, a value without quotes, a value over two lines, a
        // repeated tag (the last counts), an empty value.
        {"[ Black  \"Ann \\\"the Red\\\" Smith\" ]\n[white \"Bob\"]\n[Date 1990.01.02]\n"
         "[Event \"Two\nlines\"]\n[Event \"  Final  \"]\n[Result \"\"] 1. 11-15 *",
         {"Final", "Ann \"the Red\" Smith", "Bob", "1990.01.02", "*", 1, false, PdnFault::None}},
        // Tags, markers and moves inside comments and variations count for
        // nothing; numbers and move numbers are not moves.
        {"[Event \"c\"] 1. 11-15 {23-19 is better [Black \"x\"] 1-0} 23-19 (1... 9-13 22-18 {y}) 2. 8-11 *",
         {"c", "", "", "", "*", 3, false, PdnFault::None}},
        // Annotation marks are part of their moves; "12." is no move; a move
        // with other text glued to it is a fault the walk sees.
        {"1. 11-15! 23-19?? 2.8-11!? 22-17 3. *", {"", "", "", "", "*", 4, false, PdnFault::None}},
        {"[Event \"u\"] 1. 11-15 23-19 2. 8-11Red 22-17 *", {"u", "", "", "", "", 2, false, PdnFault::UnreadableMove}},
        // A move number glued to its move; "x" on a simple move.
        {"1.11-15 23-19 2.8-11 22x17 0-1", {"", "", "", "", "0-1", 4, false, PdnFault::None}},
        // A FEN tag: White to move, so one ply is one numbered move.
        {"[FEN \"W:W18:B14.\"] 1... 18x9 0-1", {"", "", "", "", "0-1", 1, true, PdnFault::None}},
        // The Result tag wins over the marker; two-point results on the
        // one-point scale; a tag of another value is shown as written
        // unless a marker says more.
        {"[Result \"0-1\"] 1. 11-15 1-0", {"", "", "", "", "0-1", 1, false, PdnFault::None}},
        {"[Result \"2-0\"] 1. 11-15 2-0", {"", "", "", "", "1-0", 1, false, PdnFault::None}},
        {"1. 11-15 1-1", {"", "", "", "", "1/2-1/2", 1, false, PdnFault::None}},
        {"[Result \"?\"] 1. 11-15 *", {"", "", "", "", "*", 1, false, PdnFault::None}},
        {"[Result \"?\"] 1. 11-15", {"", "", "", "", "?", 1, false, PdnFault::None}},
        // Faults the walk sees; the tags before them are read.
        {"[Event \"a\"] 1. 11-15 {never closed", {"a", "", "", "", "", 1, false, PdnFault::Unclosed}},
        {"[Event \"b\"] 1. 11-15 (22-18 9-13", {"b", "", "", "", "", 1, false, PdnFault::Unclosed}},
        {"[Black \"c\"] [FEN \"B:W99:B1.\"] 1. 1-5 *", {"", "c", "", "", "", 0, false, PdnFault::BadFen}},
        {"[GameType \"20\"] [Black \"d\"] 1. 32-28 19-23 *", {"", "d", "", "", "*", 2, false, PdnFault::OtherGameType}},
        {"[Event \"e\"] 1. c3-d4 f6-e5 *", {"e", "", "", "", "*", 0, false, PdnFault::OtherGameType}},
        {"1.c3-d4 f6-e5 *", {"", "", "", "", "*", 0, false, PdnFault::OtherGameType}},
        {"[GameType \"21\"] [Event \"f\"] 1. 11-15 *", {"f", "", "", "", "*", 1, false, PdnFault::None}},
        {longest, {"", "", "", "", "*", MaxGameMoves, false, PdnFault::None}},
        {tooLong, {"", "", "", "", "*", MaxGameMoves + 1, false, PdnFault::TooLong}},
    };
    for (const auto& c : cases) {
        const std::vector<PdnGameSummary> games = indexPdnGames(c.text);
        ASSERT_EQ(games.size(), 1u) << c.text;
        const PdnGameSummary& g = games.front();
        const Expected& e = c.expected;
        const std::string shown = c.text.substr(0, 80);
        EXPECT_EQ(g.event, e.event) << shown;
        EXPECT_EQ(g.black, e.black) << shown;
        EXPECT_EQ(g.white, e.white) << shown;
        EXPECT_EQ(g.date, e.date) << shown;
        EXPECT_EQ(g.result, e.result) << shown;
        EXPECT_EQ(g.plies, e.plies) << shown;
        EXPECT_EQ(g.whiteFirst, e.whiteFirst) << shown;
        EXPECT_EQ(g.fault, e.fault) << shown;
        EXPECT_EQ(pdnGameText(c.text, g), c.text) << shown;
        // The count is what the reader plays when the moves are legal.
        if (e.fault == PdnFault::None && c.text.find('!') == std::string::npos &&
            c.text.find("Red") == std::string::npos) {
            auto record = newRecord();
            ASSERT_EQ(readPdnGame(*record, c.text), PdnFault::None) << shown;
            EXPECT_EQ(record->ply, g.plies) << shown;
        }
    }
}

TEST(PdnIndex, MoveCountAsPlayersNumberMoves) {
    PdnGameSummary g;
    const struct {
        int plies;
        bool whiteFirst;
        int moves;
    } cases[] = {{0, false, 0}, {1, false, 1}, {2, false, 1}, {5, false, 3}, {1, true, 1}, {2, true, 2}, {3, true, 2}};
    for (const auto& c : cases) {
        g.plies = c.plies;
        g.whiteFirst = c.whiteFirst;
        EXPECT_EQ(pdnMoveCount(g), c.moves) << c.plies << (c.whiteFirst ? " white first" : "");
    }
}

TEST(PdnIndex, ABrokenGameInTheMiddleLeavesTheOthersWhole) {
    const std::string text =
        "[Event \"one\"]\n[Black \"Ann\"]\n1. 11-15 23-19 1-0\n\n"
        "[Event \"two\"]\n[Black \"Bea\"]\n1. 9-13 {a comment never closed 22-18\n\n"
        "[Event \"three\"]\n[Black \"Cy\"]\n1. 10-14 22-17 2. 9-13 *\n";
    const std::vector<PdnGameSummary> games = indexPdnGames(text);
    ASSERT_EQ(games.size(), 3u);
    EXPECT_EQ(games[0].event, "one");
    EXPECT_EQ(games[0].plies, 2);
    EXPECT_EQ(games[0].fault, PdnFault::None);
    EXPECT_EQ(games[1].event, "two");
    EXPECT_EQ(games[1].black, "Bea");
    // The comment was still open where the next game's first line began.
    EXPECT_EQ(games[1].fault, PdnFault::GameLineInside);
    EXPECT_EQ(games[2].event, "three");
    EXPECT_EQ(games[2].black, "Cy");
    EXPECT_EQ(games[2].plies, 3);
    EXPECT_EQ(games[2].fault, PdnFault::None);
    // Each game's text reads on its own.
    auto record = newRecord();
    EXPECT_EQ(readPdnGame(*record, pdnGameText(text, games[2])), PdnFault::None);
    EXPECT_EQ(record->ply, 3);
    EXPECT_EQ(readPdnGame(*record, pdnGameText(text, games[1])), PdnFault::Unclosed);
    // Read as a game of its file, it has the index's fault.
    EXPECT_EQ(readGameOfFile(*record, pdnGameText(text, games[1]), nullptr, text), PdnFault::GameLineInside);
    EXPECT_EQ(readGameOfFile(*record, pdnGameText(text, games[2]), nullptr, text), PdnFault::None);
}

TEST(PdnIndex, EmptyTextAndTagsAloneGiveNoGames) {
    EXPECT_TRUE(indexPdnGames("").empty());
    EXPECT_TRUE(indexPdnGames("[Event \"a\"]\n[Black \"b\"]\n").empty());
}

// Every game of the shared files: the index agrees with the splitter and,
// for every game the reader reads, with the reader's move count.
TEST(PdnIndex, AgreesWithTheReaderOnRealFiles) {
    if (!haveSharedData()) GTEST_SKIP() << "no shared game files";
    int otherKind = 0;
    for (const char* name : {"OCA_2.0.pdn", "checkerboard_tinsley.pdn", "checkerboard_11_man_english.pdn",
                             "other-variants/DUTCH96H.pdn", "other-variants/mrcd2006.pdn",
                             "other-variants/ussr1947.pdn"}) {
        std::string text;
        ASSERT_TRUE(readTextFile(sharedPdn(name), text)) << name;
        const std::vector<PdnGameSummary> games = indexPdnGames(text);
        ASSERT_EQ(games.size(), splitPdnGames(text).size()) << name;
        auto record = newRecord();
        int read = 0;
        for (const PdnGameSummary& g : games) {
            // Games of other kinds are named as the tools name them.
            if (g.fault == PdnFault::None || g.fault == PdnFault::OtherGameType) {
                ASSERT_EQ(g.fault == PdnFault::OtherGameType, isOtherGameType(pdnGameText(text, g)))
                    << name << " game at " << g.offset;
            }
            otherKind += g.fault == PdnFault::OtherGameType;
            if (g.fault == PdnFault::OtherGameType) continue;
            if (readPdnGame(*record, pdnGameText(text, g)) != PdnFault::None) continue;
            ++read;
            ASSERT_EQ(record->ply, g.plies) << name << " game at " << g.offset;
            ASSERT_EQ(record->start.sideToMove == White, g.whiteFirst) << name << " game at " << g.offset;
        }
        if (!std::string_view(name).starts_with("other-")) {
            EXPECT_GT(read, 0) << name;
        }
    }
    EXPECT_GE(otherKind, 210);  // every game of the other-variants files
    // The archive's tags: every game has an event, a date and a result, and
    // the results count as its notes say; one game (US National 1958) has
    // empty Black and White tags.
    std::string text;
    ASSERT_TRUE(readTextFile(sharedPdn("OCA_2.0.pdn"), text));
    const std::vector<PdnGameSummary> games = indexPdnGames(text);
    ASSERT_EQ(games.size(), 22621u);
    int draws = 0, whiteWins = 0, blackWins = 0, named = 0, faults = 0;
    for (const PdnGameSummary& g : games) {
        draws += g.result == "1/2-1/2";
        whiteWins += g.result == "0-1";
        blackWins += g.result == "1-0";
        named += !g.black.empty() && !g.white.empty() && !g.event.empty() && !g.date.empty();
        faults += g.fault != PdnFault::None;
    }
    EXPECT_EQ(draws, 14192);
    EXPECT_EQ(whiteWins, 4803);
    EXPECT_EQ(blackWins, 3626);
    EXPECT_EQ(named, 22620);
    EXPECT_EQ(faults, 0);
}
