// The rescore tool: argument reading in the test process; whole runs of the
// program over game files made by the test, whose output is checked move by
// move (searched again, evaluation carried over, or none), and over the
// shared real game files.
#include "board/movegen.h"
#include "pdn/pdn_read.h"
#include "pdn/pdn_write.h"
#include "search/evaluate.h"
#include "tests/tools/tool_run.h"
#include "tools/selfplay.h"

#include <gtest/gtest.h>

#include <iterator>

#include <cctype>
#include <filesystem>
#include <memory>
#include <random>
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

// A game made up by the test: its start, its moves and the evaluation noted
// after each move in the input (NoEval for none).
struct MadeGame {
    Position start{};
    std::vector<Move> moves;
    // Runs parallel to moves: makeGame pushes one entry for each move, with NoEval as the filler,
    // so evals[i] belongs to the position after moves[i]. Dropping the filler would shift the
    // later evaluations onto the wrong moves.
    std::vector<int> evals;
    // The exact text put into the input file. For the illegal game this is the one field that is
    // set; its moves and evals stay empty, so that entry can't be handed to checkRescoredGame.
    std::string text;
};

// Plays plies random legal moves (fewer if the game ends) from start and
// writes the game text with the given tags, an evaluation comment after
// every third move and a note after some others.
MadeGame makeGame(const char* fen, unsigned seed, int plies, const std::string& tags, const char* marker) {
    // Builds the record and the text side by side in one loop, so the text can later be checked
    // without parsing it with the code under test. The tags must end in a line break, because the
    // FEN tags or the first move follow them directly.
    MadeGame game;
    parseFen(fen, game.start);
    // The C++ standard fixes the output sequence of mt19937 for a given seed, but not that of its
    // distributions. Taking plain remainders below therefore gives the same game with any standard
    // library.
    std::mt19937 random(seed);
    Position board = game.start;
    game.text = tags;
    // The SetUp and FEN tags are added only when the start differs from the normal one. Comparing
    // the written FEN texts needs no equality operator on Position; the lambda just supplies a
    // normal start for the comparison.
    if (writeFen(game.start) != writeFen([] {
            Position p;
            setStartPosition(p);
            return p;
        }()))
        game.text += "[SetUp \"1\"]\n[FEN \"" + writeFen(game.start) + "\"]\n";
    for (int i = 0; i < plies; ++i) {
        MoveList legal;
        generateMoves(legal, board);
        // Must come before the remainder below: with no legal move the count is 0 and the
        // remainder would divide by zero. The game then simply has fewer than plies moves.
        if (legal.count == 0) break;
        const Move move = legal.moves[random() % static_cast<unsigned>(legal.count)];
        // Only Black's moves get a number, since Black moves first. From a Black start, i = 0 and
        // i = 2 give "1." and "2."; from a White start the first move has no number and i = 1
        // gives "1.". The space after the point matters to tokenizers that split at blanks, as
        // writtenMoves does.
        if (board.sideToMove == Black) game.text += std::to_string(i / 2 + 1) + ". ";
        // The move is formatted before makeMove changes the board, and the same Move value is
        // stored afterwards, so text and record can't drift apart.
        game.text += formatPdnMove(move) + " ";
        makeMove(board, move);
        game.moves.push_back(move);
        // True for i = 1, 4, 7 and so on, so the first move of a game has no evaluation and both
        // sides get some: 1 is odd, 4 is even.
        if (i % 3 == 1) {
            // The remainder lies in 0..400, so the value lies in -200..200. The draw comes from
            // the generator that also picks the moves, so changing how often an evaluation is
            // written changes the rest of the game for the same seed.
            const int eval = static_cast<int>(random() % 401) - 200;
            game.text += "{eval " + std::to_string(eval) + "} ";
            game.evals.push_back(eval);
        } else {
            // A comment that holds no evaluation. It is recorded as NoEval, and the checks expect
            // it to be gone from the output. Of the multiples of 5, those already given an
            // evaluation are passed over: i = 0, 5, 15 and 20 get the note, i = 10 does not.
            if (i % 5 == 0) game.text += "{a note} ";
            game.evals.push_back(NoEval);
        }
        // Breaks the line after moves 8, 16 and so on, so reading also has to cope with a game
        // spread over several lines.
        if (i % 8 == 7) game.text += "\n";
    }
    // The result marker closes the moves, and the blank line separates this game from the next
    // when makeInput joins the texts.
    game.text += std::string(marker) + "\n\n";
    return game;
}

// The moves of a written game with the comment after each (empty when none).
struct WrittenMove {
    std::string move;
    std::string comment;
};

// A small tokenizer of the test's own, kept apart from parsePdnGame so that the raw comment text
// can be compared exactly. It splits at blanks and so relies on a blank between a move number and
// its move: "1. 11-15" gives one move, while "1.11-15" would be taken as one odd token.
std::vector<WrittenMove> writtenMoves(std::string_view game) {
    std::vector<WrittenMove> moves;
    // The last quote, bracket and line break in the text end the last tag line, so reading starts
    // 3 characters further on. Text without tags is read from its beginning.
    std::size_t at = game.rfind("\"]\n");
    at = at == std::string_view::npos ? 0 : at + 3;
    while (at < game.size()) {
        const char c = game[at];
        // isspace is undefined for negative values other than EOF, which a plain char can hold;
        // the cast avoids that.
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++at;
        } else if (c == '{') {
            const std::size_t end = game.find('}', at);
            // The braces are kept in the stored comment. It goes to the move read last: a comment
            // ahead of the first move is dropped, and a second comment after one move replaces the
            // first.
            if (!moves.empty()) moves.back().comment = std::string(game.substr(at, end + 1 - at));
            at = end + 1;
        } else {
            std::size_t end = at;
            while (end < game.size() && !std::isspace(static_cast<unsigned char>(game[end]))) ++end;
            const std::string token(game.substr(at, end - at));
            // A token ending in a point is a move number, and the four result markers end the
            // game; whatever else is left counts as a move. The token can't be empty here, because
            // the character at its start is not a blank, so back() is valid.
            if (token.back() != '.' && token != "1-0" && token != "0-1" && token != "1/2-1/2" && token != "*")
                moves.push_back({token, {}});
            at = end;
        }
    }
    return moves;
}

// Checks one written game against the game it came from: the same moves;
// a new evaluation at the search depth exactly where the position had
// piecesMin..piecesMax pieces and no capture for the side to move, the
// input's evaluation (without a depth) elsewhere, or none. Returns the
// number of positions searched again.
int checkRescoredGame(std::string_view written, const MadeGame& made, int piecesMin, int piecesMax, int depth) {
    // Uses the EXPECT forms throughout because gtest's ASSERT macros return without a value and so
    // don't compile in a function that returns a count.
    const std::vector<WrittenMove> moves = writtenMoves(written);
    EXPECT_EQ(moves.size(), made.moves.size());
    // Without this return the loop below would index made.moves and made.evals by the length of
    // the written game.
    if (moves.size() != made.moves.size()) return 0;
    // The tag is expected even when the input had none: a game from the normal start must be
    // written with its FEN too.
    EXPECT_EQ(tagValue(written, "FEN"), writeFen(made.start));
    Position board = made.start;
    int searched = 0;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        SCOPED_TRACE("move " + std::to_string(i) + " " + moves[i].move);
        EXPECT_EQ(moves[i].move, formatPdnMove(made.moves[i]));
        // Counted before move i is made. The comment after a move thus depends on the position the
        // move was chosen in, not on the one it leads to.
        const int pieces = board.blackCount + board.whiteCount;
        const std::string& comment = moves[i].comment;
        // Both ends of the range count. With 10..20, a position of 20 quiet pieces is searched and
        // one of 21 is not; a pending capture for the side to move rules the position out whatever
        // its count.
        if (pieces >= piecesMin && pieces <= piecesMax && capturers(board, board.sideToMove) == 0) {
            ++searched;
            // The slash closes the number: for depth 2 the text ", depth 2/" can't be found in ",
            // depth 20/".
            const std::string depthText = ", depth " + std::to_string(depth) + "/";
            EXPECT_EQ(comment.rfind("{eval ", 0), 0u) << comment;
            EXPECT_NE(comment.find(depthText), std::string::npos) << comment;
        } else if (made.evals[i] != NoEval) {
            // Compared whole, so a carried evaluation that gained a depth or lost its sign fails.
            EXPECT_EQ(comment, "{eval " + std::to_string(made.evals[i]) + "}");
        } else {
            EXPECT_EQ(comment, "");
        }
        // Replays the move from the record, not the written one, so after a mismatch the later
        // positions are still the right ones.
        makeMove(board, made.moves[i]);
    }
    return searched;
}

// The five games of the input file: the third has an illegal move.
struct InputFile {
    std::vector<MadeGame> games;
    std::string text;
};

// The order matters to the tests, which count on it: index 2 is the illegal game, so it is game 3
// of the file, and the usable games have the round numbers 1, 2, 4 and 5. The fixed seeds make
// each call return the same text.
InputFile makeInput() {
    InputFile input;
    input.games.push_back(makeGame(StartFen, 11, 70, "[Event \"first\"]\n[Result \"1-0\"]\n", "1-0"));
    // Has neither a Result tag nor a decided marker, so the runs can check that an unknown result
    // stays "*".
    input.games.push_back(makeGame(StartFen, 12, 60, "[Event \"no result tag\"]\n", "*"));
    MadeGame bad;
    // The third move of this text is the illegal one, so the reader has already accepted two moves
    // when it has to give up on the game.
    bad.text = "[Event \"illegal\"]\n[Result \"0-1\"]\n1. 11-15 23-19 2. 12-13 22-17 0-1\n\n";
    input.games.push_back(bad);
    // The one game with a start of its own: nine pieces a side and White to move. It begins with
    // 18 pieces, inside the 10..20 range from its first move on, while the games from the normal
    // start must lose pieces before they get there.
    input.games.push_back(
        makeGame("W:W18,19,21,23,24,26,29,30,31:B1,2,3,5,7,9,10,14,16.", 13, 50,
                 "[Event \"from a position\"]\n[Result \"0-1\"]\n", "0-1"));
    input.games.push_back(makeGame(StartFen, 14, 80, "[Event \"drawn\"]\n[Result \"1/2-1/2\"]\n", "1/2-1/2"));
    for (const MadeGame& g : input.games) input.text += g.text;
    return input;
}

}  // namespace

TEST(RescoreArguments, DefaultsOptionsAndRejections) {
    // The list stands in for argv, with the tool's name as its first word, so its size is the argc
    // to pass.
    const auto plain = words({"rescore", "out.pdn", "a.pdn", "b.pdn"});
    const RescoreArguments d = parseRescoreArguments(static_cast<int>(plain.size()), plain.data());
    ASSERT_EQ(d.status, ToolArguments::Ok);
    // The first word that belongs to no option is the output; the words after it are inputs, in
    // the order given.
    EXPECT_EQ(d.options.output, "out.pdn");
    EXPECT_EQ(d.options.inputs, (std::vector<std::string>{"a.pdn", "b.pdn"}));
    EXPECT_EQ(d.options.depth, 20);
    // Zero seconds stands for no time limit, which leaves the depth as the limit of the search.
    EXPECT_EQ(d.options.seconds, 0.0);
    EXPECT_EQ(d.options.piecesMin, 7);
    EXPECT_EQ(d.options.piecesMax, 8);
    // Part 0 of 1 selects each game: the part is counted from 0, so with N parts the valid values
    // are 0 to N - 1.
    EXPECT_EQ(d.options.part, 0);
    EXPECT_EQ(d.options.partCount, 1);
    EXPECT_EQ(d.options.hashMB, 64);
    EXPECT_EQ(d.options.dbFolder, "");
    EXPECT_FALSE(d.options.evalStats);

    // Options stand before, between and after the file names. Two-value options must take exactly
    // two words: if --pieces took a third, i.pdn would be lost from the inputs.
    const auto all = words({"rescore", "o.pdn", "--time", "1.5", "--pieces", "5", "12", "i.pdn",
                            "--part", "2", "3", "--db", "dbdir", "--hash", "16", "--eval-stats", "j.pdn"});
    const RescoreArguments o = parseRescoreArguments(static_cast<int>(all.size()), all.data());
    ASSERT_EQ(o.status, ToolArguments::Ok);
    EXPECT_EQ(o.options.output, "o.pdn");
    EXPECT_EQ(o.options.inputs, (std::vector<std::string>{"i.pdn", "j.pdn"}));
    // Giving --time leaves the depth field at its default and does not clear it, so the code that
    // starts a search has to look at the seconds first.
    EXPECT_EQ(o.options.depth, 20);
    EXPECT_EQ(o.options.seconds, 1.5);
    EXPECT_EQ(o.options.piecesMin, 5);
    EXPECT_EQ(o.options.piecesMax, 12);
    EXPECT_EQ(o.options.part, 2);
    EXPECT_EQ(o.options.partCount, 3);
    EXPECT_EQ(o.options.dbFolder, "dbdir");
    EXPECT_EQ(o.options.hashMB, 16);
    EXPECT_TRUE(o.options.evalStats);

    // One character longer than the 259 that --db accepts. It must outlive the table below, which
    // stores the pointer from c_str().
    const std::string longFolder(260, 'd');
    struct Case {
        std::vector<const char*> argv;
        ToolArguments status;
        const char* unknownWord;
        const char* problem = "";
    };
    // Three kinds of refusal are told apart. BadValue and UnknownOption name the offending word;
    // Usage covers wrong combinations, such as a part not below its count, or both limits at once.
    // A row without a problem text checks the status and, where it applies, the word, but not the
    // message.
    const Case cases[] = {
        {words({"rescore"}), ToolArguments::Usage, ""},
        {words({"rescore", "out.pdn"}), ToolArguments::Usage, ""},
        {words({"rescore", "o", "i", "--depth", "0"}), ToolArguments::BadValue, "--depth"},
        {words({"rescore", "o", "i", "--depth", "100000"}), ToolArguments::BadValue, "--depth",
         "--depth takes a number from 1 to 64, not 100000"},
        {words({"rescore", "o", "i", "--part", "2", "2"}), ToolArguments::Usage, "",
         "--part takes I N with 0 <= I < N and N at most 1000000000, not 2 2"},
        {words({"rescore", "o", "i", "--part", "-1", "2"}), ToolArguments::Usage, ""},
        {words({"rescore", "o", "i", "--part", "0", "0"}), ToolArguments::Usage, ""},
        {words({"rescore", "o", "i", "--db", longFolder.c_str()}), ToolArguments::Usage, ""},
        {words({"rescore", "o", "i", "--depth"}), ToolArguments::BadValue, "--depth",
         "--depth needs a value (it takes a number from 1 to 64)"},
        {words({"rescore", "o", "i", "--pieces", "3"}), ToolArguments::BadValue, "--pieces"},
        {words({"rescore", "o", "i", "--pieces", "30", "2"}), ToolArguments::BadValue, "--pieces",
         "--pieces takes two numbers from 0 to 24, the second at least the first, not 30 2"},
        {words({"rescore", "o", "i", "--pieces", "8", "7"}), ToolArguments::BadValue, "--pieces"},
        {words({"rescore", "o", "i", "-v"}), ToolArguments::UnknownOption, "-v"},
        {words({"rescore", "o", "--games", "3", "i"}), ToolArguments::UnknownOption, "--games"},
        {words({"rescore", "o", "i", "--part", "1", "2", "--time", "-1"}), ToolArguments::BadValue, "--time",
         "--time takes a number above 0 and at most 3600, not -1"},
        {words({"rescore", "o", "i", "--time", "0"}), ToolArguments::BadValue, "--time"},
        {words({"rescore", "o", "i", "--hash", "0"}), ToolArguments::BadValue, "--hash"},
        {words({"rescore", "o", "i", "--hash", "-1"}), ToolArguments::BadValue, "--hash"},
        {words({"rescore", "o", "i", "--depth", "abc"}), ToolArguments::BadValue, "--depth"},
        // Both limits: refused rather than one silently winning.
        {words({"rescore", "o", "i", "--depth", "6", "--time", "1.5"}), ToolArguments::Usage, "",
         "--depth and --time can't be given together"},
        {words({"rescore", "--time", "0.5", "o", "i", "--depth", "6"}), ToolArguments::Usage, ""},
        {words({"rescore", "o", "i", "--time", "1,5"}), ToolArguments::BadValue, "--time"},
        {words({"rescore", "o", "i", "--pieces", "5", "1.5"}), ToolArguments::BadValue, "--pieces"},
        {words({"rescore", "o", "i", "--hash", "99999999999"}), ToolArguments::BadValue, "--hash"},
        {words({"rescore", "o", "i", "--part", "1", "2", "--time", "0.5", "--pieces", "0", "24"}), ToolArguments::Ok,
         ""},
    };
    for (const Case& c : cases) {
        const RescoreArguments r = parseRescoreArguments(static_cast<int>(c.argv.size()), c.argv.data());
        std::string line;
        // Cut to 20 characters per word so the 260-character folder name doesn't flood a failure
        // message.
        for (const char* w : c.argv) line += std::string(w).substr(0, 20) + " ";
        EXPECT_EQ(r.status, c.status) << line;
        // The word is compared just for the two statuses that set it; the empty string in the
        // other rows is a filler and is not checked.
        if (c.status == ToolArguments::UnknownOption || c.status == ToolArguments::BadValue) {
            EXPECT_EQ(r.unknownWord, c.unknownWord) << line;
        }
        if (*c.problem) {
            EXPECT_EQ(r.problem, c.problem) << line;
        }
    }
}

TEST(RescoreRuns, PartTakesEveryNthGameAndRescoresTheChosenPositions) {
    TempFolder folder("rescore");
    const InputFile input = makeInput();
    // The tests pass plain file names on the command line, since the program is given this folder
    // to run in.
    folder.write("in.pdn", input.text);
    const RunResult run =
        tooltest::runProgram("rescore out.pdn in.pdn --part 1 2 --depth 2 --pieces 10 20 --hash 4", folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.rfind("Corvane Checkers 2.4 rescore : rescored 10-20 pieces at depth 2, part 1 of 2, "
                               "corvane's own database\n",
                               0),
              0u)
        << run.output;

    const std::string text = folder.read("out.pdn");
    // The entries are views into text, so text must stay alive and unchanged while they are used.
    // Splitting a temporary string would leave them dangling.
    const std::vector<std::string_view> games = splitPdnGames(text);
    ASSERT_EQ(games.size(), 2u) << text;
    // Games 1 and 3 (0-based) of the file, numbered 2 and 4.
    EXPECT_EQ(tagValue(games[0], "Round"), "2");
    EXPECT_EQ(tagValue(games[1], "Round"), "4");
    EXPECT_EQ(tagValue(games[0], "Result"), "*");  // the input had no result: unknown, not a draw
    EXPECT_EQ(tagValue(games[1], "Result"), "0-1");
    for (const std::string_view g : games) {
        EXPECT_EQ(tagValue(g, "Event"), "Corvane Checkers 2.4 selfplay, rescored 10-20 pieces at depth 2");
        EXPECT_EQ(tagValue(g, "Termination"), "rescored");
    }
    // Part 1 of 2 takes the indexes 1 and 3 of the input. The illegal game at index 2 belongs to
    // the other part, which is why the run below reports 0 skipped.
    int searched = checkRescoredGame(games[0], input.games[1], 10, 20, 2);
    searched += checkRescoredGame(games[1], input.games[3], 10, 20, 2);
    // Guards the test against checking nothing: if no position fell into the range, the counts
    // would agree at zero and the new evaluations would never have been looked at.
    EXPECT_GT(searched, 0);
    const std::string done = lineStartingWith(run.output, "done : ");
    // The program's own count must equal the one found by replaying the games, so a position
    // searched but not written, or the reverse, shows up here.
    EXPECT_EQ(done.rfind("done : 2 games  0 skipped  " + std::to_string(searched) +
                             " positions rescored  ",
                         0),
              0u)
        << run.output;
    EXPECT_EQ(run.output.find("evalstats"), std::string::npos);
}

TEST(RescoreRuns, IllegalGamesAreSkippedAndEvaluationsOutsideTheRangeCarriedOver) {
    TempFolder folder("rescore");
    const InputFile input = makeInput();
    folder.write("in.pdn", input.text);
    const RunResult run =
        tooltest::runProgram("rescore out.pdn in.pdn --depth 1 --pieces 0 0 --hash 4 --eval-stats", folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // A range of 0..0 can't match, because the side about to move has at least one piece. Nothing
    // is searched, and the 4 games are copied with their old evaluations.
    EXPECT_NE(run.output.find("\ndone : 4 games  1 skipped (illegal move)  0 positions rescored  "), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\nevalstats allkings count 0\n"), std::string::npos) << run.output;
    // The six root lines are printed even when nothing was evaluated, so a reader of the
    // statistics can count on them.
    EXPECT_EQ(countOf(run.output, "evalstats root "), 6);

    const std::string text = folder.read("out.pdn");
    const std::vector<std::string_view> games = splitPdnGames(text);
    ASSERT_EQ(games.size(), 4u);
    // Rounds follow the place in the input and not the count of written games: the skipped third
    // game leaves a gap, and the round less 1 is the index in input.games.
    const int rounds[] = {1, 2, 4, 5};
    const char* results[] = {"1-0", "*", "0-1", "1/2-1/2"};  // round 2 has no result: unknown, not a draw
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("round " + std::to_string(rounds[k]));
        EXPECT_EQ(tagValue(games[k], "Round"), std::to_string(rounds[k]));
        EXPECT_EQ(tagValue(games[k], "Result"), results[k]);
        EXPECT_EQ(checkRescoredGame(games[k], input.games[rounds[k] - 1], 0, 0, 1), 0);
    }
    // The output reads back with the same evaluations.
    const auto record = std::make_unique<GameRecord>();
    ASSERT_TRUE(parsePdnGame(*record, games[0]));
    // Has to be fatal, because the loop below indexes the made game's evaluations by the length
    // that was read back.
    ASSERT_EQ(record->ply, static_cast<int>(input.games[0].moves.size()));
    for (int i = 0; i < record->ply; ++i) EXPECT_EQ(record->evals[i], input.games[0].evals[i]) << i;
}

// Every input is opened before the output is touched: a missing one is
// an error and the earlier output stays byte for byte.
TEST(RescoreRuns, AMissingInputIsAnErrorAndTheOutputStays) {
    TempFolder folder("rescore");
    folder.write("in.pdn", makeInput().text);
    folder.write("p.pdn", "OLD\n");
    // The second line puts a readable input ahead of the missing one. A tool that opened its
    // inputs one at a time while writing would already have touched p.pdn.
    for (const char* arguments : {"rescore p.pdn missing.pdn --depth 2", "rescore p.pdn in.pdn missing.pdn --depth 1"}) {
        const RunResult run = tooltest::runProgram(arguments, folder.path());
        EXPECT_EQ(run.exitCode, 1) << arguments;
        // The whole output is compared, so not even the heading line may appear before the inputs
        // have been opened.
        EXPECT_EQ(run.output, "Can't read missing.pdn (No such file or directory)\n") << arguments;
        EXPECT_EQ(folder.read("p.pdn"), "OLD\n") << arguments;
    }
}

// The games replace the output only when the run is complete: past a file
// size limit the earlier output stays byte for byte and no temporary is
// left.
TEST(RescoreRuns, AFullDiskLeavesTheEarlierOutput) {
    TempFolder folder("rescore");
    folder.write("in.pdn", makeInput().text);
    folder.write("p.pdn", "OLD\n");
    const RunResult run =
        tooltest::runProgramWithFileLimit("rescore p.pdn in.pdn --depth 1 --pieces 0 0 --hash 4", folder.path(), 1);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("\nCan't write p.pdn (File too large)\n"), std::string::npos) << run.output;
    EXPECT_EQ(folder.read("p.pdn"), "OLD\n");
    // Two entries are the input and the old output; a temporary left behind would be a third.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

TEST(RescoreRuns, TheOutputIsNeverOneOfTheInputs) {
    TempFolder folder("rescore");
    const InputFile input = makeInput();
    folder.write("in.pdn", input.text);
    // The two names differ as text but mean the same file, so comparing the words of the command
    // line would not catch it.
    const RunResult run = tooltest::runProgram("rescore ./in.pdn in.pdn --depth 1 --hash 4", folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "Can't write ./in.pdn : it is one of the input files\n");
    EXPECT_EQ(folder.read("in.pdn"), input.text);
}

TEST(RescoreRuns, UsageAndFailures) {
    TempFolder folder("rescore");
    folder.write("in.pdn", "1. 11-15 23-19 *\n");
    const std::string usage =
        "usage : rescore <out.pdn> <in.pdn> [more] [--depth D | --time T] [--pieces A B] [--part I N] [--db DIR] "
        "[--hash MB] [--eval-stats]\n";
    // Output is compared whole. A wrong value or unknown option prints its one line, whereas a
    // Usage refusal adds the usage text after its reason, as the --part row shows.
    struct Case {
        const char* arguments;
        std::string output;
    };
    const Case cases[] = {
        {"rescore o.pdn", usage},
        {"rescore", usage},
        {"rescore o.pdn in.pdn --part 2 2", "--part takes I N with 0 <= I < N and N at most 1000000000, not 2 2\n" + usage},
        {"rescore o.pdn in.pdn --depth", "--depth needs a value (it takes a number from 1 to 64)\n"},
        {"rescore o.pdn in.pdn -v", "unknown option -v\n"},
        {"rescore o.pdn in.pdn --depth 100000", "--depth takes a number from 1 to 64, not 100000\n"},
        {"rescore o.pdn in.pdn --hash -1", "--hash takes a number from 1 to 65536, not -1\n"},
        {"rescore o.pdn in.pdn --pieces 30 2",
         "--pieces takes two numbers from 0 to 24, the second at least the first, not 30 2\n"},
        {"rescore o.pdn in.pdn --time 0", "--time takes a number above 0 and at most 3600, not 0\n"},
        {"rescore nowhere/o.pdn in.pdn --hash 1", "Can't write nowhere/o.pdn (No such file or directory)\n"},
        {"rescore o.pdn .", "Can't read . : it is a folder\n"},
    };
    for (const Case& c : cases) {
        const RunResult run = tooltest::runProgram(c.arguments, folder.path());
        EXPECT_EQ(run.exitCode, 1) << c.arguments;
        EXPECT_EQ(run.output, c.output) << c.arguments;
        // The folder is shared by the rows, so a file made by one of them would show up here and
        // in the rows after it.
        EXPECT_FALSE(std::filesystem::exists(folder.file("o.pdn"))) << c.arguments;
    }
}

TEST(RescoreRuns, AFailedWriteIsReported) {
    // On Linux, writes to this device fail with "No space left on device", which gives a real
    // write error without filling a disk. Systems without it skip the test.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempFolder folder("rescore");
    folder.write("in.pdn", makeInput().text);
    const RunResult run = tooltest::runProgram("rescore /dev/full in.pdn --depth 1 --hash 1", folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("\nCan't write /dev/full (No space left on device)\n"), std::string::npos) << run.output;
    // The closing line must wait for the result of the write, or the run would claim success and
    // then fail.
    EXPECT_EQ(run.output.find("done :"), std::string::npos) << run.output;
}

TEST(RescoreRuns, RealGameFiles) {
    const std::string data = CORVANE_SHARED_DATA_DIR;
    const std::string oca = data + "/pdn/OCA_2.0.pdn";
    const std::string variants = data + "/pdn/other-variants/ussr1947.pdn";
    if (!std::filesystem::exists(oca) || !std::filesystem::exists(variants)) GTEST_SKIP() << "no shared game files";
    TempFolder folder("rescore");
    // Every 4000th game of the archive's 22,621: six games.
    const RunResult run = tooltest::runProgram(
        "rescore out.pdn '" + oca + "' --part 0 4000 --depth 2 --pieces 6 24 --hash 4", folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\ndone : 6 games  0 skipped  "), std::string::npos) << run.output;
    std::string archive;
    ASSERT_TRUE(readTextFile(oca, archive));
    const std::vector<std::string_view> originals = splitPdnGames(archive);
    const std::string text = folder.read("out.pdn");
    const std::vector<std::string_view> games = splitPdnGames(text);
    ASSERT_EQ(games.size(), 6u);
    const auto original = std::make_unique<GameRecord>();
    const auto rescored = std::make_unique<GameRecord>();
    for (int k = 0; k < 6; ++k) {
        // The chosen indexes are 0, 4000, up to 20000, so the rounds run 1, 4001, up to 20001,
        // each one more than the index used in originals.
        EXPECT_EQ(tagValue(games[k], "Round"), std::to_string(4000 * k + 1));
        ASSERT_TRUE(parsePdnGame(*original, originals[static_cast<std::size_t>(4000 * k)]));
        ASSERT_TRUE(parsePdnGame(*rescored, games[k]));
        // Checked before the moves, because both records are reused for the six games and the loop
        // runs to the original's length.
        ASSERT_EQ(rescored->ply, original->ply);
        for (int i = 0; i < original->ply; ++i) EXPECT_EQ(rescored->moves[i], original->moves[i]);
    }

    // Games of other draughts variants are set aside, not written as empty
    // checkers games; a file of nothing else leaves no output at all.
    const RunResult other =
        tooltest::runProgram("rescore v.pdn '" + variants + "' --depth 1 --hash 4", folder.path());
    // Unlike a file with a few bad games, which still succeeds, an input with no usable game at
    // all is a failure.
    EXPECT_EQ(other.exitCode, 1) << other.output;
    EXPECT_NE(other.output.find("\nNo game in the input files can be used : all 153 were skipped (not 8x8 checkers) : "
                                "v.pdn left as it was\n"),
              std::string::npos)
        << other.output;
    EXPECT_FALSE(std::filesystem::exists(folder.file("v.pdn")));
}
