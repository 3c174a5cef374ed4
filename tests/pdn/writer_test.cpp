// The writers: move notation, transcript, saving, and the self-play format.
#include "pdn/pdn_read.h"
#include "pdn/pdn_write.h"
#include "test_util.h"

#include <cstdio>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

// Handed to the writers as the program name. The expected texts below spell it out again, so a
// change here has to be made there too.
constexpr const char* Title = "Corvane Checkers 2.4";

// Compares whole move words, so a move with the right squares but different direction or jump bits
// is not found.
bool generated(const Position& position, Move move) {
    MoveList list;
    generateMoves(list, position);
    for (Move m : list)
        if (m == move) return true;
    return false;
}

// A record of the moves given in notation, played from start.
std::unique_ptr<GameRecord> recordOf(const Position& start, const std::vector<std::string>& moves) {
    auto game = newRecord();
    game->start = start;
    Position board = start;
    int ply = 0;
    for (const std::string& text : moves) {
        // The notation is looked up among the legal moves of the current board, so makeMove has to
        // follow each lookup before the next text is read.
        const Move m = legalMove(board, text);
        game->moves[ply] = m;
        game->evals[ply++] = NoEval;
        makeMove(board, m);
    }
    game->ply = ply;
    // Ends the move list. The transcript writer stops at a zero move as well as at ply, and other
    // tests expect this entry after the last move.
    game->moves[ply] = NoMove;
    return game;
}

// Both kings step out and back, so the position repeats every four plies and the game can be made
// as long as needed. It fits only a start with Black to move, a black king on 1 and a white king
// on 32. Thirteen plies end with 1-6, since 12 % 4 is 0.
std::vector<std::string> kingShuffle(int plies) {
    const char* cycle[] = {"1-6", "32-27", "6-1", "27-32"};
    std::vector<std::string> moves;
    for (int i = 0; i < plies; ++i) moves.push_back(cycle[i % 4]);
    return moves;
}

}  // namespace

TEST(PdnWriter, MoveNotationFromTheMoveWord) {
    // In these words the low five bits hold the start bit and the next five the first landing bit.
    // The number from bit 10 up is 0 for the plain moves, 1 for the single jump and 2 for the
    // double. For 9x18x27 the parts are 11 + 576 + 2048 + 32768 = 35403.
    const struct {
        const char* fen;
        Move move;
        const char* text;
    } cases[] = {
        // bit 11 (square 9) to bit 14 (square 14), direction 1
        {StartFen, 11u | 14u << 5 | 1u << 20, "9-14"},
        // bit 18 (square 18) jumps to bit 11 (square 9)
        {"W:W18:B14.", 18u | 11u << 5 | 1u << 10, "18x9"},
        // square 9 (bit 11) to 18 (bit 18), then direction 1 (+7) to 27 (bit 25)
        {"B:W14,23:B9.", 11u | 18u << 5 | 2u << 10 | 1u << 15, "9x18x27"},
        // a crowning move and a two-digit start square
        {"B:WK1:B27.", 25u | 29u << 5, "27-31"},
    };
    for (const auto& c : cases) {
        // Checks that the hand-built word is one the generator really makes, so the notation is
        // not tested on a word that never occurs in play.
        EXPECT_TRUE(generated(positionFromFen(c.fen), c.move)) << c.text;
        EXPECT_EQ(formatPdnMove(c.move), c.text);
    }
    // Both senses of a king's ring list every landing square.
    MoveList list;
    // Both captures start and end on 11, so only the squares in between tell them apart. The
    // checks below also fix the order in which the generator lists them.
    generateMoves(list, positionFromFen("B:W15,16,23,24:BK11."));
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(formatPdnMove(list.moves[0]), "11x20x27x18x11");
    EXPECT_EQ(formatPdnMove(list.moves[1]), "11x18x27x20x11");
}

TEST(PdnWriter, TranscriptBytes) {
    auto fromStart = recordOf(startPosition(), {"11-15", "23-19", "8-11"});
    EXPECT_EQ(buildPdnTranscript(*fromStart, Title),
              "[Event \"Corvane Checkers 2.4 game\"]\r\n1. 11-15 23-19 2. 8-11 *");

    // Not the standard start: SetUp and FEN; a line break after every 12th move.
    auto kings = recordOf(positionFromFen("B:WK32:BK1."), kingShuffle(13));
    // The break comes after the space that follows the twelfth move, so the first line of moves
    // ends in a space, and the thirteenth ply opens the next line as move 7.
    EXPECT_EQ(buildPdnTranscript(*kings, Title),
              "[Event \"Corvane Checkers 2.4 game\"]\r\n[SetUp \"1\"]\r\n[FEN \"B:WK32:BK1.\"]\r\n"
              "1. 1-6 32-27 2. 6-1 27-32 3. 1-6 32-27 4. 6-1 27-32 5. 1-6 32-27 6. 6-1 27-32 \r\n"
              "7. 1-6 *");

    // White to move first: the numbering is not shifted.
    auto white = recordOf(positionFromFen("W:W18:B14."), {"18x9"});
    EXPECT_EQ(buildPdnTranscript(*white, Title),
              "[Event \"Corvane Checkers 2.4 game\"]\r\n[SetUp \"1\"]\r\n[FEN \"W:W18:B14.\"]\r\n1. 18x9 *");

    // Only the moves up to ply, and never past a zero move.
    fromStart->ply = 2;
    // moves[2] still holds 8-11, so ply alone ends the text here.
    EXPECT_EQ(buildPdnTranscript(*fromStart, Title),
              "[Event \"Corvane Checkers 2.4 game\"]\r\n1. 11-15 23-19 *");
    fromStart->ply = 3;
    fromStart->moves[1] = NoMove;
    // With ply back at 3, the zero in moves[1] ends the text after 11-15, although moves[2] still
    // holds a move.
    EXPECT_EQ(buildPdnTranscript(*fromStart, Title), "[Event \"Corvane Checkers 2.4 game\"]\r\n1. 11-15 *");
    auto empty = recordOf(startPosition(), {});
    EXPECT_EQ(buildPdnTranscript(*empty, Title), "[Event \"Corvane Checkers 2.4 game\"]\r\n*");
}

TEST(PdnWriter, TranscriptReadsBackAsTheSameGame) {
    auto original = recordOf(positionFromFen("W:WK7,13,14,22,25,27,29:B1,5,12,15,20,28."),
                             {"22-18", "15x22", "25x18", "12-16"});
    auto copy = newRecord();
    ASSERT_TRUE(parsePdnGame(*copy, buildPdnTranscript(*original, Title)));
    EXPECT_EQ(copy->start, original->start);
    // Compares the moves as notation, not as move words.
    EXPECT_EQ(recordedMoves(*copy), recordedMoves(*original));
    // Forty plies put line breaks after the 12th, 24th and 36th, so this also checks that the
    // reader passes over them. The record used for the shorter game is filled again.
    auto longGame = recordOf(positionFromFen("B:WK32:BK1."), kingShuffle(40));
    ASSERT_TRUE(parsePdnGame(*copy, buildPdnTranscript(*longGame, Title)));
    EXPECT_EQ(recordedMoves(*copy), recordedMoves(*longGame));
}

TEST(PdnWriter, SaveReplacesTheFileWholeAndLoadsBack) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    auto game = recordOf(positionFromFen("B:WK32:BK1."), kingShuffle(30));
    const std::string path = folder.write("game.pdn", std::string(5000, 'x'));  // longer than the game
    ASSERT_TRUE(savePdnGame(*game, path, Title));
    // Compares every byte, so any of the 5,000 old characters left behind the game would show.
    EXPECT_EQ(readBytes(path), buildPdnTranscript(*game, Title));
    // Nothing but the game is left in the folder.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        ++entries;
        EXPECT_EQ(entry.path().filename(), "game.pdn");
    }
    EXPECT_EQ(entries, 1);

    auto loaded = newRecord();
    ASSERT_TRUE(loadPdnGame(*loaded, path));
    EXPECT_EQ(loaded->start, game->start);
    EXPECT_EQ(recordedMoves(*loaded), recordedMoves(*game));
}

TEST(PdnWriter, SaveToAnUnwritablePathFails) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    auto game = recordOf(startPosition(), {"11-15"});
    EXPECT_FALSE(savePdnGame(*game, folder.file("no-such-folder/game.pdn"), Title));
    // A failed save must not create the missing parent folder.
    EXPECT_FALSE(std::filesystem::exists(folder.file("no-such-folder")));
    // A folder in the way is neither replaced nor left with a stray file.
    std::filesystem::create_directory(folder.file("taken.pdn"));
    EXPECT_FALSE(savePdnGame(*game, folder.file("taken.pdn"), Title));
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("taken.pdn")));
    EXPECT_TRUE(std::filesystem::is_empty(folder.file("taken.pdn")));
    // The one entry is taken.pdn itself, so neither failed save has left anything beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
    EXPECT_FALSE(savePdnGame(*game, "", Title));
}

TEST(PdnWriter, SelfplayGameBytes) {
    // Two random opening plies (not written), then the recorded game from
    // the position after them.
    const Position start = startPosition();
    std::vector<PdnMoveEntry> entries;
    Position board = start;
    // Looks the move up on the current board, stores it with its search figures and then plays it,
    // so entries and board stay in step and the calls below must be in game order.
    const auto add = [&](const char* text, u8 hasEval, i32 evaluation, i32 depth, i32 selDepth) {
        const Move m = legalMove(board, text);
        entries.push_back({m, hasEval, evaluation, depth, selDepth});
        makeMove(board, m);
    };
    add("11-15", 0, 0, 0, 0);
    add("23-19", 0, 0, 0, 0);
    // A copy, taken after the two opening plies, because the calls below go on changing board.
    const Position recordedStart = board;
    add("8-11", 1, 12, 10, 14);
    add("22-17", 1, -3, 10, 12);
    add("9-13", 0, 0, 0, 0);        // a random move in the game
    add("17-14", 1, 40, 0, 0);      // an evaluation kept from a file
    add("10x17", 1, 41, 1, 1);
    add("21x14", 1, 0, 9, 15);
    add("6-10", 1, -20, 10, 16);

    // Numbering starts at 1 from the recorded start, not from the opening plies. Depth is written
    // as depth/selDepth: a move without an evaluation gets no comment, and one with depth 0 gets
    // the evaluation alone. The line breaks after the sixth ply, and line ends are a bare newline,
    // unlike the transcript's.
    const std::string expected =
        "[Event \"Corvane Checkers 2.4 selfplay, depth 10\"]\n"
        "[Black \"Corvane Checkers 2.4\"]\n"
        "[White \"Corvane Checkers 2.4\"]\n"
        "[Result \"1-0\"]\n"
        "[Round \"7\"]\n"
        "[Termination \"no legal moves\"]\n"
        "[SetUp \"1\"]\n"
        "[FEN \"B:W19,24,22,21,28,27,26,25,32,31,30,29:B4,3,2,1,8,7,6,5,12,10,9,15.\"]\n"
        "1. 8-11 {eval 12, depth 10/14} 22-17 {eval -3, depth 10/12} 2. 9-13 17-14 {eval 40} "
        "3. 10x17 {eval 41, depth 1/1} 21x14 {eval 0, depth 9/15} \n"
        "4. 6-10 {eval -20, depth 10/16} 1-0\n\n";
    // The 2 is the index of the first entry to write and has to match recordedStart, the position
    // after entries 0 and 1.
    EXPECT_EQ(formatSelfplayGame(7, "depth 10", entries, recordedStart, 2, "1-0", "no legal moves", Title),
              expected);

    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string path = folder.file("selfplay.pdn");
    std::FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(writeSelfplayGame(out, 7, "depth 10", entries, recordedStart, 2, "1-0", "no legal moves", Title));
    // Index 0 goes with the untouched start position, so this game holds all nine entries, as the
    // last check of the test expects.
    EXPECT_TRUE(writeSelfplayGame(out, 8, "depth 10", entries, start, 0, "1/2-1/2", "threefold repetition", Title));
    // Closing flushes the stream, so it has to come before the file is read back.
    ASSERT_EQ(std::fclose(out), 0);
    const std::string written = readBytes(path);
    EXPECT_EQ(written.substr(0, expected.size()), expected);

    // The reader takes both games back, with their evaluations.
    const auto games = splitPdnGames(written);
    ASSERT_EQ(games.size(), 2u);
    auto game = newRecord();
    float result = -1;
    ASSERT_TRUE(parsePdnGame(*game, games[0], &result));
    EXPECT_EQ(result, 1.0f);
    EXPECT_EQ(game->start, recordedStart);
    ASSERT_EQ(game->ply, 7);
    for (int i = 0; i < 7; ++i) {
        // Skips the two opening plies: moves[0] is entries[2], which is 8-11.
        const PdnMoveEntry& e = entries[i + 2];
        EXPECT_EQ(game->moves[i], e.move);
        // No evaluation and an evaluation of 0 must stay distinct: 9-13 reads back as NoEval,
        // 21x14 as 0.
        EXPECT_EQ(game->evals[i], e.hasEval ? e.evaluation : NoEval) << i;
    }
    ASSERT_TRUE(parsePdnGame(*game, games[1], &result));
    EXPECT_EQ(result, 0.5f);
    EXPECT_EQ(game->ply, 9);
}

TEST(PdnWriter, SelfplayEdgeCases) {
    const Position start = startPosition();
    // No moves (start index at or past the end): tags and the result only.
    std::vector<PdnMoveEntry> none;
    const std::string empty = formatSelfplayGame(1, "0.5s/move", none, start, 0, "0-1", "x", "T");
    // SetUp and FEN are written even for the standard start, where the transcript leaves them out.
    EXPECT_EQ(empty,
              "[Event \"T selfplay, 0.5s/move\"]\n[Black \"T\"]\n[White \"T\"]\n[Result \"0-1\"]\n"
              "[Round \"1\"]\n[Termination \"x\"]\n[SetUp \"1\"]\n[FEN \"" +
                  std::string(StartFen) + "\"]\n0-1\n\n");
    std::vector<PdnMoveEntry> one = {{legalMove(start, "11-15"), 0, 0, 0, 0}};
    // Index 5 is past the single entry, so the text is the same as for no entries at all.
    EXPECT_EQ(formatSelfplayGame(1, "0.5s/move", one, start, 5, "0-1", "x", "T"), empty);
    // A negative index counts as 0, so 11-15 is written in both texts.
    EXPECT_EQ(formatSelfplayGame(1, "0.5s/move", one, start, -3, "0-1", "x", "T"),
              formatSelfplayGame(1, "0.5s/move", one, start, 0, "0-1", "x", "T"));

    // An output that cannot take the text is a failure.
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string path = folder.write("readonly.pdn", "existing");
    // A stream opened for reading refuses writes, which gives a failing output without needing a
    // full disk.
    std::FILE* readOnly = std::fopen(path.c_str(), "r");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(writeSelfplayGame(readOnly, 1, "d", one, start, 0, "1-0", "t", "T"));
    std::fclose(readOnly);
    EXPECT_EQ(readBytes(path), "existing");
    // A null stream is reported as a failure too, not dereferenced.
    EXPECT_FALSE(writeSelfplayGame(nullptr, 1, "d", one, start, 0, "1-0", "t", "T"));
}
