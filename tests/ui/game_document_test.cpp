// What the window keeps of a game besides its record (tags, comments,
// result) and how it writes them back; the save's file name; the level
// dialog's accepted values.
#include "pdn/game_document.h"
#include "pdn/pdn_read.h"
#include "tests/support/test_support.h"
#include "ui/game_window.h"
#include "ui/panel.h"

#include <gtest/gtest.h>

#include <memory>

using namespace corvane;

namespace {

// Checks what goes with a checkers game besides its moves: PDN text is parsed into a GameRecord,
// the same text is read again into a GameDocument against that record, and the pair is queried and
// written back. The queries take both halves, because a comment or a loaded result stops counting
// once the moves it belonged to have changed. The other tests need no game: they feed tables of
// input to the FEN tag check, the save-name rule and the level dialog's check and compare the
// exact text that comes back.
struct ReadGame {
    std::unique_ptr<GameRecord> record = std::make_unique<GameRecord>();
    GameDocument document;
};

// The record must be filled before the document is read, since readGameDocument takes it as input.
// The parser's verdict is dropped, so a text it refuses shows up in the caller's expectations, not
// here.
ReadGame readGame(std::string_view text) {
    ReadGame game;
    (void)parsePdnGame(*game.record, text);
    game.document = readGameDocument(text, *game.record);
    return game;
}

const char* const TaggedGame =
    "[Event \"Club \\\"open\\\"\"]\n[Black \"Ann\"]\n[White \"Bob\"]\n[Date \"2024.05.01\"]\n[Result \"1-0\"]\n"
    "1. 11-15 {a quiet start} 23-19 2. 8-11 {eval 35} 22-17 1-0\n";

}  // namespace

TEST(GameDocument, KeepsTagsCommentsAndResultThroughTheWrittenText) {
    const ReadGame game = readGame(TaggedGame);
    // Two numbered moves are four plies, and the parser leaves the game at its end. Comment
    // indexes count plies from 0: 11-15 is 0, 23-19 is 1 and 8-11 is 2, so the comments sit at 0
    // and 2.
    ASSERT_EQ(game.record->ply, 4);
    EXPECT_EQ(tagValue(game.document, "Event"), "Club \"open\"");
    EXPECT_EQ(tagValue(game.document, "Black"), "Ann");
    EXPECT_EQ(tagValue(game.document, "Date"), "2024.05.01");
    EXPECT_EQ(tagValue(game.document, "Result"), "") << "the result is kept apart from the tags";
    EXPECT_EQ(gameResult(game.document, *game.record), "1-0");
    EXPECT_EQ(commentAfter(game.document, *game.record, 0).value_or(""), "a quiet start");
    EXPECT_EQ(commentAfter(game.document, *game.record, 2).value_or(""), "eval 35");
    EXPECT_FALSE(commentAfter(game.document, *game.record, 1));

    const std::string text = writeGameText(game.document, *game.record, "Corvane Checkers 2.4");
    // The lines end in CRLF though the input had bare line feeds, the quotes in Event are escaped
    // again, and nothing follows the closing result.
    EXPECT_EQ(text,
              "[Event \"Club \\\"open\\\"\"]\r\n[Black \"Ann\"]\r\n[White \"Bob\"]\r\n[Date \"2024.05.01\"]\r\n"
              "[Result \"1-0\"]\r\n1. 11-15 {a quiet start} 23-19 2. 8-11 {eval 35} 22-17 1-0");
    // Read back, the written text is the same game with the same document.
    const ReadGame again = readGame(text);
    EXPECT_EQ(writeGameText(again.document, *again.record, "Corvane Checkers 2.4"), text);
}

TEST(GameDocument, TheResultIsTheOneTheGameHasNow) {
    ReadGame game = readGame(TaggedGame);
    GameRecord& record = *game.record;
    // A move taken back and another played: the loaded result no longer
    // applies, nor does the comment on the changed move.
    const Move replaced = record.moves[2];
    MoveList moves;
    Position board;
    // Set before the replay so that the board stands before 8-11; the loop then puts the first
    // legal move other than 8-11 at index 2.
    record.ply = 2;
    replayGame(record, board, record.hashHistory);
    generateMoves(moves, board);
    for (const Move m : moves)
        if (m != replaced) {
            record.moves[2] = m;
            break;
        }
    record.moves[3] = NoMove;
    EXPECT_EQ(gameResult(game.document, record), "*");
    EXPECT_EQ(commentAfter(game.document, record, 0).value_or(""), "a quiet start");
    EXPECT_FALSE(commentAfter(game.document, record, 2));
    EXPECT_NE(writeGameText(game.document, record, "T").find("[Result \"*\"]"), std::string::npos);

    // A game decided on the board has that result, whatever its tag said:
    // here White has no move after Red's jump.
    const ReadGame decided = readGame("[FEN \"B:W18:B14\"]\n[Result \"0-1\"]\n1. 14x23 0-1");
    // 14x23 takes the man on 18, White's last, so the result is 1-0 against both the tag and the
    // closing 0-1.
    EXPECT_EQ(gameResult(decided.document, *decided.record), "1-0");
    const std::string text = writeGameText(decided.document, *decided.record, "T");
    EXPECT_NE(text.find("[Result \"1-0\"]"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("1. 14x23 1-0")) << text;
    // A fresh game: the Event of the program, no Result tag, "*".
    auto fresh = std::make_unique<GameRecord>();
    setStartPosition(fresh->start);
    fresh->ply = 0;
    fresh->moves[0] = NoMove;
    EXPECT_EQ(writeGameText(GameDocument{}, *fresh, "Corvane Checkers 2.4"),
              "[Event \"Corvane Checkers 2.4 game\"]\r\n*");
    // White to move first: the first move is numbered "1...".
    const ReadGame whiteFirst = readGame("[FEN \"W:W18:B5,14\"]\n1... 18x9 *");
    // After 18x9 the man on 5 can still take the one on 9, so the game is open and keeps its "*".
    EXPECT_NE(writeGameText(whiteFirst.document, *whiteFirst.record, "T").find("1... 18x9 *"), std::string::npos);
}

TEST(GameDocument, FenTagFaults) {
    const struct {
        const char* text;
        const char* fault;  // nullptr: none
    } cases[] = {
        {"1. 11-15 *", nullptr},
        {"[FEN \"B:W18:B14\"] 1. 14x23 *", nullptr},
        {"[FEN \"B:W1,22:B9\"] 1. 9-14 *", "its FEN tag isn't a position: the white man on square 1 stands on its own crowning row."},
        {"[Event \"x\"][FEN \"W:W18,K27:B5,K99\"]", "its FEN tag isn't a position: square 99 is not between 1 and 32."},
        {"[FEN \"hello\"]", "its FEN tag isn't a position: it does not start with the side to move (B: or W:)."},
    };
    // The last two rows have no moves at all, so the fault is found from the tag alone.
    for (const auto& c : cases) {
        const std::optional<std::string> fault = fenTagFault(c.text);
        if (c.fault)
            EXPECT_EQ(fault.value_or("(none)"), c.fault) << c.text;
        else
            EXPECT_FALSE(fault) << c.text;
    }
}

TEST(GameDocument, TagsEditedAndRemoved) {
    GameDocument document;
    setTagValue(document, "Black", "Ann");
    setTagValue(document, "White", "Bob");
    setTagValue(document, "Black", "Cy");
    setTagValue(document, "White", "");
    // tagValue gives an empty string for a missing tag too, so the count is what proves that the
    // empty value removed White and that the second Black replaced the first.
    ASSERT_EQ(document.tags.size(), 1u);
    EXPECT_EQ(tagValue(document, "Black"), "Cy");
    EXPECT_EQ(tagValue(document, "White"), "");
}

TEST(SaveName, AddsPdnWhenTheNameHasNoExtension) {
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"saved", "saved.pdn"},
        {"/home/a/saved", "/home/a/saved.pdn"},
        {"/home/a.b/saved", "/home/a.b/saved.pdn"},
        {"/home/a/saved.pdn", "/home/a/saved.pdn"},
        {"/home/a/game.txt", "/home/a/game.txt"},
    };
    // A dot in a folder name, as in /home/a.b, is no extension, and a different extension such as
    // .txt is left alone.
    for (const auto& c : cases) EXPECT_EQ(withGameExtension(c.chosen), c.written) << c.chosen;
}

TEST(LevelDialog, SaysWhatItAccepts) {
    const std::string depthRule = LevelDepthRule, secondsRule = LevelSecondsRule;
    const struct {
        const char* depth;
        const char* seconds;
        std::string problem;
    } cases[] = {
        {"12", "2.5", ""},
        {" 64 ", "0.01", ""},
        {"2", "100000", ""},
        {"2", "0.001", ""},
        {"1", "1", depthRule},
        {"65", "1", depthRule},
        {"abc", "1", depthRule},
        {"", "1", depthRule},
        {"8", "abc", secondsRule},
        {"8", "0", secondsRule},
        {"8", "-1", secondsRule},
        {"8", "1e400", secondsRule},
        {"8", "nan", secondsRule},
        {"8", "2 s", secondsRule},
        {"1", "abc", depthRule + "\n" + secondsRule},
    };
    // Depth 64 passes with blanks round it, while 1 and 65 are refused. 0.001 seconds passes but 0
    // doesn't; 1e400 is beyond the range of a double, and "2 s" has text after its number. With
    // both fields wrong the depth rule comes first, then a line break and the seconds rule.
    for (const auto& c : cases) EXPECT_EQ(levelInputProblem(c.depth, c.seconds), c.problem) << c.depth << " " << c.seconds;
}
