// selfplay <out.pdn> [options]: the engine plays games against itself from
// randomised openings and writes them, with the search's evaluation after
// every searched move, to a PDN file as material for training the nets.
//
// Each game: an opening (optionally a random one of the 3-ply openings, then
// random book moves), then a few random plies, kept only when the search
// scores it as roughly level; then searched moves (and optionally one random
// move somewhere in the game) until the side to move has no move, the
// endgame database knows the result, a position occurs for the third time,
// 40 moves each pass without a capture or man move, or the game reaches 400
// plies.
#include "tools/selfplay.h"

#include "base/file.h"
#include "board/movegen.h"
#include "book/book.h"
#include "egdb/builtin_index.h"
#include "egdb/driver.h"
#include "pdn/pdn_write.h"
#include "search/driver.h"
#include "search/engine.h"
#include "search/evaluate.h"
#include "search/startup.h"
#include "tools/console.h"
#include "tools/engine_game.h"
#include "tools/match.h"
#include "tools/program_version.h"
#include "tools/tool_engine.h"
#include "tools/tool_files.h"
#include "tools/tools.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace corvane {

namespace {


// A game never has more than 400 entries, so no opening can usefully have
// more random plies; the bound also keeps the engine's game record (2047
// moves) from overflowing.
constexpr int MaxOpeningPlies = 400;
// The most games one run plays.
constexpr int MaxSelfplayGames = 100000000;
// A window of 30000 keeps every searched score.
constexpr int MaxToolEval = 30000;
// Openings in a row that may be discarded before the run gives up: with
// sensible windows a discarded opening is followed by a kept one within a
// few tries.
constexpr int MaxOpeningTries = 100;

}  // namespace

i64 SelfplayRandom::between(i64 a, i64 b) {
    const u64 range = static_cast<u64>(b) - static_cast<u64>(a) + 1;
    if (range == 0) return static_cast<i64>(next());  // the whole 64-bit range
    const u64 threshold = (0 - range) % range;  // 2^64 mod range
    for (;;) {
        const unsigned __int128 product = static_cast<unsigned __int128>(next()) * range;
        if (static_cast<u64>(product) >= threshold)
            return static_cast<i64>(static_cast<u64>(a) + static_cast<u64>(product >> 64));
    }
}

SelfplayArguments parseSelfplayArguments(int argc, const char* const* argv) {
    SelfplayArguments result;
    SelfplayOptions& o = result.options;
    bool haveOutput = false;
    // Every number is read strictly; one that is not refuses the arguments.
    const ToolOption options[] = {
        {"--games", &o.games, nullptr, 1, MaxSelfplayGames},
        depthOption(o.depth),
        timeOption(o.seconds),
        {"--seed", &o.seed},
        {"--three-ply", &o.threePly},
        {"--book-plies", &o.bookPlies, nullptr, 0, MaxOpeningPlies},
        {"--random-plies", &o.openingPliesMin, &o.openingPliesMax, 0, MaxOpeningPlies, 0, 0, true},
        {"--max-eval", &o.maxEval, nullptr, 0, MaxToolEval},
        {"--random-move", &o.randomMoveMin, &o.randomMoveMax, -1, MaxOpeningPlies, 0, 0, true},
        {"--random-move-max-eval", &o.randomMoveMaxEval, nullptr, 0, MaxToolEval},
        hashOption(o.hashMB),
        dbOption(o.dbFolder),
        {"--adjudicate", &o.adjudicateAt, nullptr, 0, 24},
        {"--eval-stats", &o.evalStats},
    };
    const ToolOptionsRead read = readToolOptions(argc, argv, options, [&](std::string_view word) {
        if (haveOutput) return ToolArguments::UnknownOption;
        o.output = word;
        haveOutput = true;
        return ToolArguments::Ok;
    });
    if (takeUnknownOption(read, result)) return result;
    if (read.status != ToolArguments::Ok) refuseWith(result, read.problem);
    refuseDepthWithTime(result, read);
    if ((o.randomMoveMin < 0) != (o.randomMoveMax < 0))
        refuseWith(result, "--random-move takes -1 -1 (no random move) or two plies from 0 to 400, the second at "
                           "least the first, not " +
                               std::to_string(o.randomMoveMin) + " " + std::to_string(o.randomMoveMax));
    refuseLongDbFolder(result, o.dbFolder);
    const bool acceptable = result.status == ToolArguments::Ok && haveOutput;
    if (!acceptable) result.status = ToolArguments::Usage;
    return result;
}

void printEvalStatistics(const Engine& engine) {
    const EvalStatistics evalStats = engine.evalStatistics();
    const int nets = std::min(engine.nets.size(), 32);
    u64 netTotal = 0;
    for (int i = 0; i < nets; ++i)
        for (int j = 0; j < 25; ++j) {
            const u64 count = evalStats.netPieces[i][j];
            if (count == 0) continue;
            printMessage("evalstats net %s pieces %d count %llu\n", engine.nets[i].name.c_str(), j,
                         static_cast<unsigned long long>(count));
            netTotal += count;
        }
    const u64 allKings = evalStats.allKings;
    printMessage("evalstats allkings count %llu\n", static_cast<unsigned long long>(allKings));
    printMessage("evalstats database count %llu\n",
                 static_cast<unsigned long long>(evalStats.evaluations - netTotal - allKings));
    for (int r = 0; r < 6; ++r) {
        printMessage("evalstats root %s", PhaseClassNames[r]);
        for (int c = 0; c < 6; ++c)
            printMessage(" %s %llu", PhaseClassNames[c],
                         static_cast<unsigned long long>(evalStats.phaseCounts[r][c]));
        printMessage(" net %llu\n", static_cast<unsigned long long>(evalStats.netCounts[r]));
    }
}

namespace {

struct Tally {
    int blackWins = 0;
    int draws = 0;
    int blackLosses = 0;
    long long searchedPositions = 0;
    long long recordedPositions = 0;
    int openingsDiscarded = 0;
    int randomMoveGames = 0;
};

// One game from its opening to its end, kept in the engine's game record
// and in the entry list handed to the PDN writer.
class SelfplayGame {
public:
    SelfplayGame(Engine& engine, const SelfplayOptions& options, SelfplayRandom& random, Tally& tally)
        : engine_(engine), o_(options), random_(random), tally_(tally), game_({&engine}, engine.db, options.adjudicateAt) {}

    // Plays the game; false, with the message printed, when no opening was
    // kept or the search gave a move that is not legal (the game is then not
    // written).
    bool play();

    const std::vector<PdnMoveEntry>& entries() const { return game_.entries(); }
    Position recordStart_{};  // where the written part of the game starts
    int startIndex_ = 0;      // and its first entry
    GameEnding ending_{};

private:
    // Plays random openings until one is kept; false, with the reason in
    // error, when none is kept within the tries.
    bool playOpening(std::string& error);
    bool tryRandomMove();
    // Marks the current position as the start of the written game.
    void markRecordStart() {
        recordStart_ = game_.board();
        startIndex_ = game_.entryCount();
    }

    Engine& engine_;
    const SelfplayOptions& o_;
    SelfplayRandom& random_;
    Tally& tally_;
    EngineGame game_;
};

bool SelfplayGame::playOpening(std::string& error) {
    int blockedTries = 0;
    int lastScore = 0;
    for (int tries = 1;; ++tries) {
        Position start;
        setStartPosition(start);
        engine_.tt.clear();
        game_.reset(start);

        if (o_.threePly) {
            static const std::vector<OpeningLine> lines = distinctOpeningLines(3);
            const OpeningLine& line = lines[static_cast<std::size_t>(random_.index(static_cast<int>(lines.size())))];
            for (const Move move : line.moves) game_.playUnsearched(move);
        }
        for (int i = 0; i < o_.bookPlies && engine_.book; ++i) {
            BookMoves found;
            if (findBookMoves(*engine_.book, game_.board(), found) == 0) break;
            game_.playUnsearched(found.moves[random_.index(found.count)]);
        }

        const int plies = static_cast<int>(random_.between(o_.openingPliesMin, o_.openingPliesMax));
        bool blocked = false;
        for (int i = 0; i < plies; ++i) {
            MoveList legal;
            generateMoves(legal, game_.board());
            if (legal.count == 0) {
                blocked = true;
                break;
            }
            game_.playUnsearched(legal.moves[random_.index(legal.count)]);
        }
        if (!blocked) {
            const ToolSearchResult result = searchForTool(engine_, game_.board(), o_.depth, o_.seconds);
            if (std::abs(result.score) <= o_.maxEval) {
                markRecordStart();
                return true;
            }
            lastScore = result.score;
        }
        blockedTries += blocked;
        ++tally_.openingsDiscarded;
        // Without a random choice (no random plies, no 3-ply opening, no
        // book moves) and at a fixed depth, every try is the same opening
        // with the same score: one discard is final.
        const bool sameEveryTime = o_.openingPliesMax == 0 && !o_.threePly && (o_.bookPlies == 0 || !engine_.book) &&
                                   o_.seconds <= 0;
        if (sameEveryTime) {
            error = "The opening is the same every time (--random-plies " + std::to_string(o_.openingPliesMin) + " " +
                    std::to_string(o_.openingPliesMax) + ") and its score " + std::to_string(lastScore) +
                    " is outside --max-eval " + std::to_string(o_.maxEval) + ": no game can start";
            return false;
        }
        if (tries >= MaxOpeningTries) {
            error = "No opening kept in " + std::to_string(tries) + " tries (" + std::to_string(blockedTries) +
                    " ended the game within --random-plies " + std::to_string(o_.openingPliesMin) + " " +
                    std::to_string(o_.openingPliesMax) + ", " + std::to_string(tries - blockedTries) +
                    " scored outside --max-eval " + std::to_string(o_.maxEval) +
                    "): use fewer random plies or a wider window";
            return false;
        }
    }
}

// Up to eight random moves, each kept when the search then scores the
// position within the random-move window. Returns whether one was kept.
bool SelfplayGame::tryRandomMove() {
    const MoveList& legal = game_.legal();
    for (int attempt = 0; attempt < 8; ++attempt) {
        game_.playUnsearched(legal.moves[random_.index(legal.count)]);
        const ToolSearchResult result = searchForTool(engine_, game_.board(), o_.depth, o_.seconds);
        if (std::abs(result.score) <= o_.randomMoveMaxEval) {
            markRecordStart();
            ++tally_.randomMoveGames;
            return true;
        }
        game_.takeBackLast();
    }
    return false;
}

bool SelfplayGame::play() {
    std::string openingError;
    if (!playOpening(openingError)) {
        printMessage("%s\n", openingError.c_str());
        return false;
    }
    int randomMovePly = o_.randomMoveMin >= 0 ? static_cast<int>(random_.between(o_.randomMoveMin, o_.randomMoveMax))
                                              : -1;
    game_.beginCounting();
    for (;;) {
        if (const auto ending = game_.nextTurn()) {
            ending_ = *ending;
            return true;
        }
        if (randomMovePly >= 0 && game_.entryCount() >= randomMovePly && game_.legal().count >= 2) {
            const bool kept = tryRandomMove();
            randomMovePly = -1;
            if (kept) continue;
        }
        std::string error;
        if (!game_.playSearched(engine_, o_.depth, o_.seconds, error)) {
            printMessage("%s\n", error.c_str());
            return false;
        }
    }
}

// The per-move limit as the games' Event names it: "depth 12", "0.5s/move".
std::string selfplayLimit(const SelfplayOptions& o) {
    char text[64];
    if (o.seconds > 0)
        std::snprintf(text, sizeof text, "%gs/move", o.seconds);
    else
        std::snprintf(text, sizeof text, "depth %d", o.depth);
    return text;
}

void printSelfplaySettings(const SelfplayOptions& o, const std::string& limitText) {
    printMessage("%s selfplay : %d games, %s, seed %llu, %d-%d random opening plies, openings within +/- %d, hash %d "
                 "MB, adjudicating at %d pieces\n",
                 ProgramTitle, o.games, limitText.c_str(), static_cast<unsigned long long>(o.seed), o.openingPliesMin,
                 o.openingPliesMax, o.maxEval, o.hashMB, o.adjudicateAt);
    if (o.threePly || o.bookPlies > 0)
        printMessage("openings: %s%s%d book plies, then the random plies\n",
                     o.threePly ? "a random one of the 3-ply openings" : "the start position",
                     ", then up to ", o.bookPlies);
    if (o.randomMoveMin >= 0)
        printMessage("a random move at ply %d-%d, kept if the position is then within +/- %d\n", o.randomMoveMin,
                     o.randomMoveMax, o.randomMoveMaxEval);
}

// Counts a finished game: its result and its positions.
void countGame(Tally& tally, GameResult result, std::span<const PdnMoveEntry> entries, int startIndex) {
    if (result == GameResult::RedWin)
        ++tally.blackWins;
    else if (result == GameResult::WhiteWin)
        ++tally.blackLosses;
    else
        ++tally.draws;
    for (const PdnMoveEntry& entry : entries) tally.searchedPositions += entry.hasEval;
    tally.recordedPositions += static_cast<long long>(entries.size()) - startIndex;
}

void printSelfplayProgress(int games, const Tally& tally, double seconds) {
    printMessage("%d games  (+%d =%d -%d for Black)  %lld searched positions  %.1f games/s  %.0f positions/s  "
                 "%d openings discarded  %lld recorded positions  %d random moves\n",
                 games, tally.blackWins, tally.draws, tally.blackLosses, tally.searchedPositions, games / seconds,
                 static_cast<double>(tally.searchedPositions) / seconds, tally.openingsDiscarded,
                 tally.recordedPositions, tally.randomMoveGames);
    flushMessages();
}

}  // namespace

int runSelfplay(int argc, char** argv) {
    const auto arguments = acceptedArguments(argc, argv, parseSelfplayArguments, SelfplayUsage);
    if (!arguments) return 1;
    const SelfplayOptions& o = arguments->options;

    const std::unique_ptr<Engine> owned = makeToolEngine(o.dbFolder, o.hashMB);
    if (!owned) return 1;
    Engine& engine = *owned;
    // The games go to a temporary beside the output, which replaces it only
    // when every game is written: a failed or interrupted run never leaves
    // an earlier file half overwritten.
    AtomicFile out;
    if (!openToolOutput(out, o.output)) return 1;

    const std::string limitText = selfplayLimit(o);
    printSelfplaySettings(o, limitText);
    if (o.evalStats) engine.startEvalStatistics();
    printMessage("%s", engine.report().c_str());
    flushMessages();

    SelfplayRandom random(o.seed);
    const i64 startNs = nowNs();
    Tally tally;
    SelfplayGame game(engine, o, random, tally);
    for (int g = 1; g <= o.games; ++g) {
        if (!game.play()) return 1;
        // A failed write is said at once, and the output is left as it was.
        if (!writeSelfplayGame(out.get(), g, limitText, game.entries(), game.recordStart_, game.startIndex_,
                               resultText(game.ending_.result), game.ending_.termination, ProgramTitle))
            return refuseFailedWrite(out, o.output);
        countGame(tally, game.ending_.result, game.entries(), game.startIndex_);
        if (g % 50 == 0 || g == o.games) {
            if (std::fflush(out.get()) != 0) return refuseFailedWrite(out, o.output);
            printSelfplayProgress(g, tally, std::max(static_cast<double>(nowNs() - startNs) / 1e9, 1e-9));
        }
    }
    if (!commitToolOutput(out, o.output)) return 1;
    if (o.evalStats) printEvalStatistics(engine);
    flushMessages();
    return 0;
}

}  // namespace corvane
