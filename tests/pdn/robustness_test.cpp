// Malformed and hostile PDN text: no crash, no allocation that grows with
// the input, and every game counted as read or skipped.
#include "alloc_count.h"
#include "pdn/paste.h"
#include "pdn/pdn_read.h"
#include "pdn/training_positions.h"
#include "test_util.h"

#include <random>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

// Every recorded move is legal in turn from the start.
void expectLegalRecord(const GameRecord& game) {
    ASSERT_GE(game.ply, 0);
    ASSERT_LE(game.ply, MaxGameMoves);
    EXPECT_EQ(game.moves[game.ply], NoMove);
    Position board = game.start;
    for (int i = 0; i < game.ply; ++i) {
        MoveList list;
        generateMoves(list, board);
        bool found = false;
        for (Move m : list) found = found || m == game.moves[i];
        ASSERT_TRUE(found) << "move " << i;
        makeMove(board, game.moves[i]);
    }
}

// The split games lie in the text, in order, without overlapping.
void expectOrderedViews(std::string_view text, const std::vector<std::string_view>& games) {
    const char* previousEnd = text.data();
    for (std::string_view game : games) {
        ASSERT_GE(game.data(), previousEnd);
        ASSERT_LE(game.data() + game.size(), text.data() + text.size());
        previousEnd = game.data() + game.size();
    }
}

std::string noise(std::mt19937& random, std::size_t length, std::string_view alphabet) {
    std::string text(length, ' ');
    for (char& c : text)
        c = alphabet.empty() ? static_cast<char>(random() & 0xff) : alphabet[random() % alphabet.size()];
    return text;
}

}  // namespace

TEST(PdnRobustness, RandomTextIsReadAndCounted) {
    std::mt19937 random(20240611);
    const std::string_view alphabets[] = {
        "",                                      // raw bytes, NULs included
        "0123456789-x. \n\r\t[]{}\"*/()!:",      // PDN punctuation soup
        "123-x. 0123456789 \n",                  // mostly move-like tokens
    };
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    auto game = newRecord();
    for (std::string_view alphabet : alphabets) {
        for (int round = 0; round < 4; ++round) {
            const std::string text = noise(random, 1 << 18, alphabet);
            float result = 0.5f;
            parsePdnGame(*game, text, &result);
            expectLegalRecord(*game);
            EXPECT_TRUE(result == 0.0f || result == 0.5f || result == 1.0f);

            const auto games = splitPdnGames(text);
            expectOrderedViews(text, games);
            // What the training reader must make of the games: a fault or
            // no result skips one, one with neither a move nor a tag is no
            // game, and a text without any move or readable tag is no PDN
            // file at all.
            int legal = 0, withResult = 0, faulty = 0;
            for (std::string_view g : games) {
                float gameResult = -1.0f;
                const PdnFault fault = readGameOfFile(*game, g, &gameResult);
                expectLegalRecord(*game);
                if (fault != PdnFault::None) {
                    ++faulty;
                    continue;
                }
                ++legal;
                if (game->ply == 0 && !pdnTextProblem(g).empty()) continue;
                if (gameResult >= 0 || game->ply == 0) ++withResult; else ++faulty;
            }
            const bool pdn = pdnTextProblem(text).empty();
            const std::string file = folder.write("noise.pdn", text);
            std::vector<TrainingPosition> positions;
            int skipped = 0;
            std::vector<UnreadFile> unread;
            const int read =
                readPdnPositions(std::vector<std::string>{file}, positions, &skipped, nullptr, nullptr, nullptr, &unread);
            EXPECT_LE(read, legal);
            EXPECT_EQ(read, pdn ? withResult : 0);
            EXPECT_EQ(skipped, pdn ? faulty : 0);
            EXPECT_EQ(unread.size(), pdn ? 0u : 1u);
            checkPastedGame(*game, text);
        }
    }
}

TEST(PdnRobustness, HugeSingleLinesNeedNoMemory) {
    constexpr std::size_t Size = 10 << 20;
    const std::string opening = "[Event \"x\"] 1. 11-15 23-19 ";
    // Each text is prefix + pattern repeated to about 10 MB + suffix, built
    // one at a time.
    const struct {
        std::string prefix;
        std::string pattern;
        std::string suffix;
        bool ok;
        int ply;
        i16 lastEval;
    } cases[] = {
        {opening, "9", "", true, 2, NoEval},                   // one endless number
        {opening, "-", "9", true, 2, NoEval},                  // separators only
        {opening + "8", "x", "11", true, 3, NoEval},           // 8-11 with a long separator
        {opening, "1-", "", false, 2, NoEval},                 // millions of squares
        {opening, "[", "", false, 2, NoEval},                  // unterminated tags
        {opening + "{", "|", "", false, 2, NoEval},            // unterminated comment
        {opening + "{eval ", "7", "}", true, 2, 32000},
        {opening + "{eval -", "7", "}", true, 2, -32000},
        {"[FEN \"", "1", "\"] 1. 11-15", false, 0, NoEval},   // far too long a FEN
        {"[Result \"", "1", "\"] 1. 11-15", true, 1, NoEval},
        {opening, " ", "8-11 *", true, 3, NoEval},
        {opening, "q", " 8-11 *", true, 3, NoEval},           // text glued on
    };
    auto game = newRecord();
    for (const auto& c : cases) {
        std::string text = c.prefix;
        text.reserve(Size + 64);
        while (text.size() < Size) text += c.pattern;
        text += c.suffix;
        const std::string name = c.prefix + c.pattern;
        bool ok = false;
        const std::size_t bytes = bytesAllocatedBy([&] { ok = parsePdnGame(*game, text); });
        EXPECT_EQ(bytes, 0u) << name;
        EXPECT_EQ(ok, c.ok) << name;
        EXPECT_EQ(game->ply, c.ply) << name;
        if (game->ply > 0) {
            EXPECT_EQ(game->evals[game->ply - 1], c.lastEval) << name;
        }
        expectLegalRecord(*game);

        std::vector<std::string_view> games;
        const std::size_t splitBytes = bytesAllocatedBy([&] { games = splitPdnGames(text); });
        EXPECT_LE(games.size(), 2u) << name;
        EXPECT_LE(splitBytes, 256u) << name;
        EXPECT_EQ(bytesAllocatedBy([&] { isOtherGameType(text); }), 0u) << name;
    }
}

TEST(PdnRobustness, AbsurdNumbersAndForeignGames) {
    const struct {
        const char* text;
        bool ok;
        int ply;
    } cases[] = {
        {"[FEN \"B:W99999999999999999999999:B1.\"] 1. 11-15", false, 0},  // FEN refused: no game
        {"[FEN \"B:W21:B1.\"] 1. 99999999999999999999999-5", false, 0},
        {"1. 11-15 23-19 2. 4294967307-15", false, 2},                   // 2^32 + 11 is not 11
        {"1. 11-15 {eval 18446744073709551616} 23-19", true, 2},
        {"[Round \"-99999999999999999999\"] [Date \"0000.00.00\"] 1. 11-15", true, 1},
        // 10x10 and Russian games, as the reader sees them on its own.
        {"[GameType \"20\"] 1. 33-28 18-23 2. 39-33 12-18 1-0", false, 0},
        {"1. 32-28 19-23 *", false, 0},
        {"[GameType \"25\"] 1. c3-d4 f6-g5 2. g3-h4 1-0", true, 0},
        // Text glued onto a move drops it; the next move then does not fit.
        {"1. 11-15 23-19Whiteresigns. 2. 8-11 *", false, 1},
        {"1. 11-15 23-19Whiteresigns.", true, 1},
    };
    auto game = newRecord();
    for (const auto& c : cases) {
        EXPECT_EQ(parsePdnGame(*game, c.text), c.ok) << c.text;
        EXPECT_EQ(game->ply, c.ply) << c.text;
    }
    EXPECT_EQ(pdnGameType("[GameType \"99999999999999999999\"]"), 999999999);
    EXPECT_EQ(pdnGameType("[GameType \"-7\"]"), -7);
    EXPECT_EQ(pdnGameType("[GameType \"20,W,10,10,N2,0\"]"), 20);
    EXPECT_EQ(pdnGameType("[Event \"no type\"]"), 21);
    EXPECT_EQ(pdnGameType("[GameType \""), 0);
}
