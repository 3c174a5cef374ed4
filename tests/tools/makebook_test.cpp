// The makebook tool: counting the games' opening positions into a book
// file, the engine check, and what it refuses.
#include "tools/makebook.h"

#include "board/movegen.h"
#include "book/book.h"
#include "pdn/pdn_read.h"
#include "pdn/pdn_write.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <iterator>

#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <unordered_set>

using namespace corvane;
using tooltest::TempFolder;
using tooltest::words;

namespace {

// One game text: the moves ("11-15 23-19 ...", numbered here) and a result.
std::string gameText(const std::string& moves, const std::string& result, const std::string& extraTags = "") {
    // Move numbers are rebuilt from the ply index, two plies to a number: "11-15 23-19 8-11"
    // becomes "1. 11-15 23-19 2. 8-11 ". An empty move list skips the loop and leaves only the
    // tags and the result.
    std::string numbered;
    std::size_t at = 0;
    for (int ply = 0; at < moves.size(); ++ply) {
        std::size_t end = moves.find(' ', at);
        // The last move has no space after it, so it ends with the text; at then becomes size + 1,
        // which stops the loop.
        if (end == std::string::npos) end = moves.size();
        if (ply % 2 == 0) numbered += std::to_string(ply / 2 + 1) + ". ";
        numbered += moves.substr(at, end - at) + " ";
        at = end + 1;
    }
    // The result stands in its tag and again after the moves, where PDN ends a game. extraTags
    // goes in unchanged, so a tag passed there must bring its own line break.
    return "[Event \"test\"]\n" + extraTags + "[Result \"" + result + "\"]\n" + numbered + result + "\n\n";
}

// Lets a test set a position's game count and its balance of results by number alone. The copies
// are identical texts, and the counting tests depend on each one being counted as a game of its
// own.
std::string repeated(int count, const std::string& moves, const std::string& result) {
    std::string text;
    for (int i = 0; i < count; ++i) text += gameText(moves, result);
    return text;
}

// The position after the moves from the start.
Position after(const std::string& moves) {
    // The moves go through the PDN reader, with * as an open result, so the tests name positions
    // in the same notation as the games they feed to makebook. A failed parse is recorded as a
    // test failure, but the replay still runs on whatever the record holds.
    const auto game = std::make_unique<GameRecord>();
    EXPECT_TRUE(parsePdnGame(*game, "1. " + moves + " *")) << moves;
    Position board = game->start;
    for (int i = 0; i < game->ply; ++i) makeMove(board, game->moves[i]);
    return board;
}

// A load that fails is recorded against the path and the book is returned all the same, so the
// checks that follow still run and report too.
std::unique_ptr<OpeningBook> loaded(const std::string& path) {
    auto book = createOpeningBook();
    EXPECT_EQ(loadBook(*book, path), 1) << path;
    return book;
}

// The lookup goes by position hash. BookEmpty is the answer for a position the book does not hold,
// which is how the tests show that one was left out.
int valueAfter(const OpeningBook& book, const std::string& moves) {
    const BookEntry* e = findBookEntry(book, after(moves).hash);
    return e ? e->value : BookEmpty;
}

// The moves chooseBookMove picks over many draws, as PDN text.
std::set<std::string> chosenMoves(const OpeningBook& book, const Position& position) {
    std::set<std::string> chosen;
    std::mt19937_64 random(1);
    for (int i = 0; i < 200; ++i) {
        Move move = NoMove;
        if (chooseBookMove(book, position, random, move) != BookNoMove) chosen.insert(formatPdnMove(move));
    }
    return chosen;
}

// The shared openings of the counting tests: White wins twice and draws
// once after 11-15 23-19 8-11 22-17; Black wins twice after 11-15 24-20
// 8-11 28-24; one game breaks off with an illegal move and one starts from
// another position (both would change the counts if they were taken).
std::string countingGames() {
    // Seven games, five of them counted. Here 0-1 is a White win and 1-0 a win for Black, who
    // moves first. 11-15 is reached in all five with a balance of 2 - 2 = 0, the 23-19 line in
    // three at +2 and the 24-20 line in two at -2. 15-10 is illegal because a Black man moves
    // towards higher squares.
    return repeated(2, "11-15 23-19 8-11 22-17", "0-1") + gameText("11-15 23-19 8-11 22-17", "1/2-1/2") +
           repeated(2, "11-15 24-20 8-11 28-24", "1-0") + gameText("11-15 23-19 15-10", "0-1") +
           gameText("11-15 23-19", "0-1", "[FEN \"B:W21,22,23,24:B9,10,11,12.\"]\n");
}

}  // namespace

TEST(MakeBookArguments, ReadsTheOptionsAndRefusesBadCounts) {
    auto argv = words({"makebook", "out.cvb", "a.pdn", "b.pdn", "--plies", "10", "--min-games", "3",
                       "--check-depth", "0"});
    MakeBookArguments parsed = parseMakeBookArguments(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(parsed.status, ToolArguments::Ok);
    EXPECT_EQ(parsed.options.output, "out.cvb");
    EXPECT_EQ(parsed.options.inputs, (std::vector<std::string>{"a.pdn", "b.pdn"}));
    EXPECT_EQ(parsed.options.plies, 10);
    EXPECT_EQ(parsed.options.minGames, 3);
    EXPECT_EQ(parsed.options.checkDepth, 0);
    auto defaults = words({"makebook", "out.cvb", "a.pdn"});
    parsed = parseMakeBookArguments(static_cast<int>(defaults.size()), defaults.data());
    EXPECT_EQ(parsed.options.plies, 16);
    EXPECT_EQ(parsed.options.minGames, 5);
    EXPECT_EQ(parsed.options.checkDepth, 12);

    const std::vector<std::vector<const char*>> usage = {
        words({"makebook", "out.cvb"}),  // no games file
        words({"makebook", "o", "a", "--plies", "0"}),
        words({"makebook", "o", "a", "--plies", "-4"}),
        words({"makebook", "o", "a", "--plies", "99999999999"}),
        words({"makebook", "o", "a", "--plies", "201"}),
        words({"makebook", "o", "a", "--min-games", "0"}),
        words({"makebook", "o", "a", "--min-games", "-1"}),
        words({"makebook", "o", "a", "--min-games", "5000000000"}),
        words({"makebook", "o", "a", "--check-depth", "-2"}),
        words({"makebook", "o", "a", "--check-depth", "121"}),
        words({"makebook", "o", "a", "--check-depth", "65"}),  // the tools' one depth range
    };
    // A missing file name prints the usage; a value outside its range names
    // the option and its range.
    EXPECT_EQ(parseMakeBookArguments(static_cast<int>(usage[0].size()), usage[0].data()).status,
              ToolArguments::Usage);
    for (std::size_t i = 1; i < usage.size(); ++i) {
        const MakeBookArguments refused =
            parseMakeBookArguments(static_cast<int>(usage[i].size()), usage[i].data());
        EXPECT_EQ(refused.status, ToolArguments::BadValue) << usage[i][usage[i].size() - 1];
        EXPECT_EQ(refused.problem.rfind(std::string(usage[i][3]) + " takes a number from ", 0), 0u) << refused.problem;
    }
    const auto unknown = words({"makebook", "o", "a", "--depth", "3"});
    parsed = parseMakeBookArguments(static_cast<int>(unknown.size()), unknown.data());
    EXPECT_EQ(parsed.status, ToolArguments::UnknownOption);
    EXPECT_EQ(parsed.unknownWord, "--depth");
}

TEST(MakeBookRun, CountsGamesThroughPositionsAndKeepsThoseOfKGames) {
    TempFolder folder("makebook");
    folder.write("games.pdn", countingGames());
    // Depth 0 switches the engine check off, so the kept positions and their values follow from
    // the game counts alone.
    const tooltest::RunResult run =
        tooltest::runProgram("makebook book.cvb games.pdn --plies 4 --min-games 3 --check-depth 0", folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("games : 7 read, 2 skipped (1 illegal move, 1 non-standard start"), std::string::npos)
        << run.output;
    // Positions after a move: 11-15, two after 23-19, two after 24-20, one
    // more of each 4-ply line (the skipped games add none).
    EXPECT_NE(run.output.find("positions : 7 counted, 4 reached in 3 or more games"), std::string::npos)
        << run.output;
    // Four records in 40 bytes make 10 bytes a record, with no room for a header. The start-up
    // test below cuts its damaged file by the same record size.
    EXPECT_NE(run.output.find("book : 4 positions kept, 40 bytes written to book.cvb"), std::string::npos)
        << run.output;
    // The two entries are games.pdn and book.cvb.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);  // no temporary left

    const auto book = loaded(folder.file("book.cvb"));
    EXPECT_EQ(book->positionCount, 4);
    EXPECT_EQ(valueAfter(*book, "11-15"), 0);  // +2 White wins, -2 Black wins
    EXPECT_EQ(valueAfter(*book, "11-15 23-19"), 2);
    EXPECT_EQ(valueAfter(*book, "11-15 23-19 8-11"), 2);
    EXPECT_EQ(valueAfter(*book, "11-15 23-19 8-11 22-17"), 2);
    EXPECT_EQ(valueAfter(*book, "11-15 24-20"), BookEmpty);  // two games only

    // The book plays its moves: Black's only book move is the neutral
    // 11-15; White then plays 23-19 (favourable); Black has no move there
    // that does not favour White.
    Position start;
    setStartPosition(start);
    EXPECT_EQ(chosenMoves(*book, start), std::set<std::string>{"11-15"});
    EXPECT_EQ(chosenMoves(*book, after("11-15")), std::set<std::string>{"23-19"});
    EXPECT_TRUE(chosenMoves(*book, after("11-15 23-19")).empty());

    // With K = 2 the Black-won line enters with its negative value, and
    // Black's book move there is chosen; White's choice is unchanged.
    const tooltest::RunResult two =
        tooltest::runProgram("makebook two.cvb games.pdn --plies 4 --min-games 2 --check-depth 0", folder.path());
    ASSERT_EQ(two.exitCode, 0) << two.output;
    const auto twoBook = loaded(folder.file("two.cvb"));
    EXPECT_EQ(twoBook->positionCount, 7);
    EXPECT_EQ(valueAfter(*twoBook, "11-15 24-20 8-11"), -2);
    // With two games enough, White now has two book replies to 11-15: 23-19 at +2 and 24-20 at -2.
    // Values count in White's favour, so only 23-19 may be drawn.
    EXPECT_EQ(chosenMoves(*twoBook, after("11-15")), std::set<std::string>{"23-19"});
    EXPECT_EQ(chosenMoves(*twoBook, after("11-15 24-20")), std::set<std::string>{"8-11"});

    // Saving the loaded book writes the same records back.
    ASSERT_EQ(saveBook(*twoBook, folder.file("again.cvb")), 7);
    EXPECT_EQ(folder.read("again.cvb"), folder.read("two.cvb"));
}

// The limit of 100 games is tested from both sides: 11-15 has 60 + 40 = 100 games and stays at 60
// - 40 = 20, while 12-16 has 99 and is left out. The balances +120 and -105 pass the limit and
// become 99 and -99, the two clamped values in the message.
TEST(MakeBookRun, ClampsValuesToPlusMinus99) {
    TempFolder folder("makebook_clamp");
    folder.write("games.pdn", repeated(120, "9-13", "0-1") + repeated(105, "10-14", "1-0") +
                                  repeated(99, "12-16", "0-1") + repeated(60, "11-15", "0-1") +
                                  repeated(40, "11-15", "1-0"));
    const tooltest::RunResult run =
        tooltest::runProgram("makebook book.cvb games.pdn --plies 1 --min-games 100 --check-depth 0", folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("3 reached in 100 or more games (2 values clamped to +-99)"), std::string::npos)
        << run.output;
    const auto book = loaded(folder.file("book.cvb"));
    EXPECT_EQ(book->positionCount, 3);
    EXPECT_EQ(valueAfter(*book, "9-13"), 99);
    EXPECT_EQ(valueAfter(*book, "10-14"), -99);
    EXPECT_EQ(valueAfter(*book, "11-15"), 20);
    EXPECT_EQ(valueAfter(*book, "12-16"), BookEmpty);  // 99 games, below K
}

// Three Black wins give 15-18 a balance of -3, better for Black than the 0 of 8-11, so the counts
// alone would keep it and prefer it. Only the search at depth 6 can take it out, which leaves
// three of the four positions.
TEST(MakeBookRun, TheEngineCheckDropsAMoveThatLosesAPiece) {
    TempFolder folder("makebook_check");
    // From the same position Black plays BLUNDER_PLACEHOLDER.
    folder.write("games.pdn", repeated(3, "11-15 23-19 8-11", "1/2-1/2") + repeated(3, "11-15 23-19 15-18", "1-0"));
    const tooltest::RunResult run =
        tooltest::runProgram("makebook book.cvb games.pdn --plies 3 --min-games 3 --check-depth 6", folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("engine check : 1 positions dropped"), std::string::npos) << run.output;
    const auto book = loaded(folder.file("book.cvb"));
    EXPECT_EQ(book->positionCount, 3);
    EXPECT_EQ(valueAfter(*book, "11-15 23-19 8-11"), 0);
    EXPECT_EQ(valueAfter(*book, "11-15 23-19 15-18"), BookEmpty);
}

TEST(MakeBookRun, BadInputGetsAMessageAndLeavesTheOutputAlone) {
    TempFolder folder("makebook_bad");
    folder.write("games.pdn", countingGames());
    folder.write("old.cvb", "the user's old book");
    std::filesystem::create_directories(folder.file("a_folder"));
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"old.cvb missing.pdn", "Can't read missing.pdn (No such file or directory)"},
        {"old.cvb a_folder", "Can't read a_folder : it is a folder"},
        {"old.cvb games.pdn missing.pdn", "Can't read missing.pdn"},
        {"old.cvb games.pdn --min-games 50", "No position was reached in 50 or more games; nothing written"},
        {"games.pdn games.pdn", "Can't write games.pdn : it is one of the input files"},
        {"a_folder games.pdn", "Can't write a_folder : it is a folder"},
        {"no_such_folder/book.cvb games.pdn", "Can't write no_such_folder/book.cvb (No such file or directory)"},
        {"old.cvb games.pdn --plies 0", "--plies takes a number from 1 to 200, not 0"},
        {"old.cvb games.pdn --min-games -3", "--min-games takes a number from 1 to 1000000, not -3"},
    };
    for (const Case& c : cases) {
        const tooltest::RunResult run =
            tooltest::runProgram(std::string("makebook ") + c.arguments + " --check-depth 0", folder.path());
        EXPECT_EQ(run.exitCode, 1) << c.arguments;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
        EXPECT_EQ(folder.read("old.cvb"), "the user's old book") << c.arguments;
        EXPECT_EQ(folder.read("games.pdn"), countingGames()) << c.arguments;
        // No temporary left: the folder holds what it held.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3) << c.arguments;
    }
    // A missing last name is found before the first file is read.
    const tooltest::RunResult run =
        tooltest::runProgram("makebook old.cvb games.pdn missing.pdn --check-depth 0", folder.path());
    EXPECT_EQ(run.output.find("games.pdn :"), std::string::npos) << run.output;
}

// Every position counts with a minimum of one game, so the number of distinct positions alone
// decides whether the book overflows. The old book must survive, although the overflow shows only
// after the games have been read.
TEST(MakeBookRun, MorePositionsThanTheBookHoldsAreRefused) {
    // Random games, long enough that their positions overflow the book's
    // 2^17 bucket heads and 200,000 pool entries.
    std::mt19937_64 random(7);
    std::string text;
    std::unordered_set<u64> distinct;
    for (int g = 0; g < 6000; ++g) {
        Position board;
        setStartPosition(board);
        std::string moves;
        for (int ply = 0; ply < MaxBookPlies; ++ply) {
            MoveList legal;
            generateMoves(legal, board);
            if (legal.count == 0) break;
            // The sequence of mt19937_64 is fixed by the C++ standard and a plain remainder adds
            // nothing that depends on the library, so seed 7 gives the same games everywhere.
            const Move move = legal.moves[random() % static_cast<u64>(legal.count)];
            if (!moves.empty()) moves += ' ';
            moves += formatPdnMove(move);
            makeMove(board, move);
            distinct.insert(board.hash);
        }
        text += gameText(moves, "1/2-1/2");
    }
    // Checks the test's own premise: more than 131,072 + 200,000 = 331,072 distinct hashes. With
    // fewer, the book might have room and the refusal below would prove nothing.
    ASSERT_GT(distinct.size(), static_cast<std::size_t>(BookBucketCount + BookPoolSize));
    TempFolder folder("makebook_full");
    folder.write("games.pdn", text);
    folder.write("old.cvb", "the user's old book");
    const tooltest::RunResult run = tooltest::runProgram(
        "makebook old.cvb games.pdn --plies 200 --min-games 1 --check-depth 0", folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("Book Full!"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("nothing written"), std::string::npos) << run.output;
    EXPECT_EQ(folder.read("old.cvb"), "the user's old book");
}

TEST(BookAtStartUp, TheCurrentFoldersBookComesFirstAndADamagedOneIsReadAsFarAsItGoes) {
    TempFolder folder("startup_book");
    // Two whole records of foreign bytes and a cut-off third.
    folder.write("opening.cvb", std::string("\x01\x02\x03\x04\x05\x06\x07\x00\x09\x0a"
                                            "\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7\xf6"
                                            "\x11\x12\x13",
                                            23));
    // The file's 23 bytes are two records of 10 and 3 bytes left over. Its length is passed
    // explicitly because a zero byte inside would otherwise end the string early. The program must
    // count the two whole records and start normally.
    const tooltest::RunResult run = tooltest::runProgram("bench 1 1", folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Opening Book : 2 positions\n"), std::string::npos) << run.output;

    // A book makebook wrote there is what the start-up reads.
    folder.write("games.pdn", countingGames());
    std::filesystem::remove(folder.file("opening.cvb"));
    ASSERT_EQ(tooltest::runProgram("makebook opening.cvb games.pdn --plies 4 --min-games 3 --check-depth 0",
                                   folder.path())
                  .exitCode,
              0);
    const tooltest::RunResult again = tooltest::runProgram("bench 1 1", folder.path());
    EXPECT_NE(again.output.find("Opening Book : 4 positions\n"), std::string::npos) << again.output;
}
