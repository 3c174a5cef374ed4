// match <nets-A> <nets-B> [options]: two sets of nets play each other and
// the tool says which is stronger.
//
// Every opening is played twice, A taking Black in the first game of the
// pair and White in the second. A game ends by the rules (no legal move),
// by the endgame tables, or by the draw rules the search uses (threefold
// repetition, 40 moves each without a capture or man move, 400 plies).
//
// The games run on worker threads, each with its own two players, and each
// player is an engine of its own: its nets, transposition table,
// evaluation cache and move-ordering history. Every game starts from
// cleared tables, so a game played to a fixed depth comes out the same
// whichever worker plays it.
//
// With --book-a or --book-b that player also has an opening book: where the
// book has a move for the position it is played without a search (drawn at
// random as the book draws its moves), so such games vary from run to run.
#include "tools/match.h"

#include "base/file.h"
#include "board/movegen.h"
#include "book/book.h"
#include "nn/load_nets.h"
#include "pdn/pdn_read.h"
#include "pdn/pdn_write.h"
#include "search/driver.h"
#include "search/engine.h"
#include "search/helpers.h"
#include "tools/console.h"
#include "tools/engine_game.h"
#include "tools/program_version.h"
#include "tools/tool_engine.h"
#include "tools/tool_files.h"
#include "tools/tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace corvane {

namespace {

constexpr int MaxConcurrency = 256;
// Every game's text is kept until the match ends; a million games is far
// more than a match needs and far less than the memory they would take.
constexpr int MaxMatchGames = 1000000;

}  // namespace

MatchArguments parseMatchArguments(int argc, const char* const* argv) {
    MatchArguments result;
    MatchOptions& o = result.options;
    int named = 0;
    // Every number is read strictly; one that is not refuses the arguments.
    const ToolOption options[] = {
        {"--games", &o.games, nullptr, 0, MaxMatchGames},
        depthOption(o.depth),
        timeOption(o.seconds),
        {"--openings", &o.openingsFile},
        hashOption(o.hashMB),
        {"--concurrency", &o.concurrency, nullptr, 0, MaxConcurrency},
        {"--seed", &o.seed},
        partOption(o.part, o.partCount),
        {"--out", &o.output},
        {"--book-a", &o.bookA},
        {"--book-b", &o.bookB},
        {"--threads-a", &o.threadsA, nullptr, 1, MaxThreads},
        {"--threads-b", &o.threadsB, nullptr, 1, MaxThreads},
        {"--time-a", &o.secondsA, nullptr, 1, 0, 0, MaxToolSeconds},
        {"--time-b", &o.secondsB, nullptr, 1, 0, 0, MaxToolSeconds},
    };
    const ToolOptionsRead read = readToolOptions(argc, argv, options, [&](std::string_view word) {
        if (named == 2) return ToolArguments::UnknownOption;
        (named++ == 0 ? o.netsA : o.netsB) = word;
        return ToolArguments::Ok;
    });
    if (takeUnknownOption(read, result)) return result;
    if (read.status != ToolArguments::Ok) refuseWith(result, read.problem);
    refuseDepthWithTime(result, read);
    refuseBadPart(result, o.part, o.partCount);
    // A player's own time makes the match a timed one: it cannot go with
    // --depth, and the other player then needs a time of its own or --time.
    const bool ownTime = read.wasGiven("--time-a") || read.wasGiven("--time-b");
    if (ownTime && read.wasGiven("--depth")) refuseWith(result, "--time-a and --time-b can't be given with --depth");
    if (ownTime && (playerSeconds(o, true) <= 0 || playerSeconds(o, false) <= 0))
        refuseWith(result, "with --time-a or --time-b, the other player needs its own time or --time");
    if (result.status == ToolArguments::Ok && named != 2) result.status = ToolArguments::Usage;
    return result;
}

std::vector<OpeningLine> distinctOpeningLines(int plies) {
    std::vector<OpeningLine> lines;
    std::unordered_set<u64> seen;
    std::vector<Move> line;
    // Depth-first over the legal moves in generation order.
    const auto walk = [&](auto&& self, const Position& board, int left) -> void {
        if (left == 0) {
            if (seen.insert(board.hash).second) lines.push_back({board, line});
            return;
        }
        MoveList legal;
        generateMoves(legal, board);
        for (const Move move : legal) {
            Position next = board;
            makeMove(next, move);
            line.push_back(move);
            self(self, next, left - 1);
            line.pop_back();
        }
    };
    Position start;
    setStartPosition(start);
    walk(walk, start, plies);
    return lines;
}

std::vector<Position> distinctOpenings(int plies) {
    std::vector<Position> openings;
    for (const OpeningLine& line : distinctOpeningLines(plies)) openings.push_back(line.position);
    return openings;
}

namespace {

// Why a position cannot open a game: a side without a piece, or a side to
// move without a move (the game would be over before it starts, and its
// result would count in the score); empty when it can.
std::string openingProblem(const Position& board) {
    if (board.blackCount == 0 || board.whiteCount == 0)
        return board.blackCount == 0 && board.whiteCount == 0 ? "the board is empty"
               : board.blackCount == 0                         ? "Black has no piece"
                                                               : "White has no piece";
    if (countMoves(board) == 0)
        return std::string(board.sideToMove == Black ? "Black" : "White") + ", to move, has no move";
    return {};
}

// The line of text the offset is on, from 1.
int lineAt(std::string_view text, std::size_t offset) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

}  // namespace

bool readOpenings(std::string_view text, std::vector<Position>& openings, std::string& error) {
    openings.clear();
    // A byte-order mark (an editor's "UTF-8 with BOM") is not text.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // PDN when there is a tag or a line that starts with a move number
    // ("1. 11-15"); FEN lines start with the side to move.
    bool isPdn = text.find('[') != std::string_view::npos;
    for (std::size_t at = 0; !isPdn && at < text.size(); at = text.find('\n', at) + 1) {
        std::size_t i = text.find_first_not_of(" \t\r", at);
        if (i == std::string_view::npos) break;
        const std::size_t digits = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        isPdn = i > digits && i < text.size() && text[i] == '.';
        if (text.find('\n', at) == std::string_view::npos) break;
    }
    if (isPdn) {
        int index = 0;
        for (const std::string_view gameText : splitPdnGames(text)) {
            ++index;
            // The game's first line with text (a game's text may begin with
            // the line break after the one before).
            const std::size_t start = static_cast<std::size_t>(gameText.data() - text.data());
            const std::size_t first = std::min(gameText.find_first_not_of(" \t\r\n"), gameText.size());
            const int line = lineAt(text, start + first);
            const std::string where = "game " + std::to_string(index) + " (line " + std::to_string(line) + ")";
            auto game = std::make_unique<GameRecord>();
            if (const PdnFault fault = readGameOfFile(*game, gameText, nullptr, text); fault != PdnFault::None) {
                error = where + " " + pdnFaultClause(fault);
                return false;
            }
            Position board;
            replayGame(*game, board, game->hashHistory);
            if (const std::string problem = openingProblem(board); !problem.empty()) {
                error = where + " ends where " + problem;
                return false;
            }
            openings.push_back(board);
        }
    } else {
        int line = 0;
        std::size_t at = 0;
        while (at <= text.size()) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            std::string_view fen = text.substr(at, end - at);
            at = end + 1;
            ++line;
            while (!fen.empty() && (fen.back() == '\r' || fen.back() == ' ' || fen.back() == '\t'))
                fen.remove_suffix(1);
            while (!fen.empty() && (fen.front() == ' ' || fen.front() == '\t')) fen.remove_prefix(1);
            if (fen.empty()) continue;
            Position board;
            std::string why;
            if (!parseFen(fen, board, &why)) {
                error = "line " + std::to_string(line) + " is not a FEN position (" + why + ")";
                return false;
            }
            if (const std::string problem = openingProblem(board); !problem.empty()) {
                error = "line " + std::to_string(line) + " can't open a game : " + problem;
                return false;
            }
            openings.push_back(board);
        }
    }
    if (openings.empty()) {
        error = "it holds no opening";
        return false;
    }
    return true;
}

std::vector<int> pairOpenings(int openingCount, int games, u64 seed) {
    std::vector<int> order(static_cast<std::size_t>(openingCount));
    for (int i = 0; i < openingCount; ++i) order[static_cast<std::size_t>(i)] = i;
    if (seed != 0) {
        SelfplayRandom random(seed);
        for (int i = openingCount - 1; i > 0; --i)
            std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(random.between(0, i))]);
    }
    const int pairs = games > 0 ? games / 2 + games % 2 : openingCount;
    std::vector<int> result(static_cast<std::size_t>(pairs));
    for (int k = 0; k < pairs; ++k)
        result[static_cast<std::size_t>(k)] = order[static_cast<std::size_t>(k % openingCount)];
    return result;
}

EloEstimate estimateElo(int wins, int draws, int losses) {
    const double n = static_cast<double>(wins) + draws + losses;
    EloEstimate e{0.5, 0, 0, 0.5};
    if (n <= 0) return e;
    const double mu = (wins + 0.5 * draws) / n;
    e.score = mu;
    const auto elo = [](double score) -> double {
        if (score <= 0) return -INFINITY;
        if (score >= 1) return INFINITY;
        return -400.0 * std::log10(1.0 / score - 1.0);
    };
    e.elo = elo(mu);
    const double variance =
        (wins * (1 - mu) * (1 - mu) + draws * (0.5 - mu) * (0.5 - mu) + losses * mu * mu) / n;
    const double deviation = std::sqrt(variance / n);
    const double low = elo(mu - 1.959964 * deviation);
    const double high = elo(mu + 1.959964 * deviation);
    e.margin = std::isfinite(low) && std::isfinite(high) ? (high - low) / 2 : INFINITY;
    if (wins + losses > 0)
        e.los = 0.5 * (1 + std::erf((wins - losses) / std::sqrt(2.0 * (wins + losses))));
    return e;
}

std::string matchSummary(int wins, int draws, int losses) {
    const EloEstimate e = estimateElo(wins, draws, losses);
    char text[160];
    std::snprintf(text, sizeof text, "A: +%d =%d -%d  score %.1f%%  Elo %+.1f +- %.1f  LOS %.1f%%", wins, draws,
                  losses, 100 * e.score, e.elo, e.margin, 100 * e.los);
    return text;
}

namespace {

// ---------------------------------------------------------------------------
// The players

// One side of the games a worker plays: an engine of its own (its nets,
// transposition table, evaluation cache and move-ordering history), its
// book and its name. Every game starts from a cleared table and history, so
// a game played to a fixed depth comes out the same whichever worker plays
// it.
struct Player {
    std::unique_ptr<Engine> engine;
    std::unique_ptr<OpeningBook> book;  // the player's book moves; null: none
    std::string name;
    double seconds = 0;                 // time a move; 0: the match's depth
};

// Loads an opening book file; false when it cannot be read.
bool loadPlayerBook(std::unique_ptr<OpeningBook>& book, const std::string& path) {
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code)) return false;
    book = createOpeningBook();
    return book && loadBook(*book, path) != 0;
}

// Starts a player's engine as the tools start theirs, then gives it the
// player's nets and search threads.
bool preparePlayer(Player& player, const std::string& netsArgument, int hashMB, int threads, std::string& error) {
    player.engine = std::make_unique<Engine>();
    Engine& engine = *player.engine;
    if (!setUpToolEngine(engine, "", hashMB)) {
        error = "The engine could not start";
        return false;
    }
    const bool builtin = netsArgument == BuiltinNetsWord;
    NetList nets;
    const int loaded = loadNetsImageOnly(nets, builtin ? std::string() : netsArgument);
    if (loaded < NetListSize) {
        error = "Only " + std::to_string(loaded) + " of 9 nets loaded from " + netsArgument;
        return false;
    }
    if (!engine.setNets(nets)) {
        error = "Out of memory for the search";
        return false;
    }
    if (!engine.setThreads(threads)) {
        error = "Out of memory for the search threads";
        return false;
    }
    player.name = netsArgument;
    return true;
}

// Checks a nets argument before any game starts: the word builtin, or a
// regular file that holds all nine nets.
bool checkNetsArgument(const std::string& argument, std::string& error) {
    if (argument == BuiltinNetsWord) return true;
    std::error_code code;
    const std::filesystem::file_status status = std::filesystem::status(argument, code);
    if (std::filesystem::is_directory(status)) {
        error = argument + " is a folder, not a nets file";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = "Can't read " + argument + inputProblem(argument);
        return false;
    }
    NetList list;
    const int loaded = loadNetsImageOnly(list, argument);
    if (loaded < NetListSize) {
        error = argument + " isn't a nets file this program reads (" + std::to_string(loaded) + " of " +
                std::to_string(NetListSize) + " nets load from it)";
        return false;
    }
    return true;
}

struct GameOutcome {
    GameResult result = GameResult::Unknown;
    std::string pdn;
};

// The seed of one player's random draws in one game: the match's seed, the
// round and the colour mixed (the SplitMix64 finaliser).
u64 gameSeed(u64 seed, int round, int colour) {
    u64 z = seed + 0x9E3779B97F4A7C15ull * static_cast<u64>(2 * round + colour + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Plays one game from opening; black and white are the players.
bool playGame(const Position& opening, Player& black, Player& white, const MatchOptions& o, int round,
              const std::string& limitText, GameOutcome& outcome, std::string& error) {
    black.engine->tt.clear();
    white.engine->tt.clear();
    // Each game draws its book moves from the match's seed and its round
    // alone, so a seed gives the same games with any number of workers.
    black.engine->randomGenerator().seed(gameSeed(o.seed, round, 0));
    white.engine->randomGenerator().seed(gameSeed(o.seed, round, 1));
    // Both records follow the whole game, for each search's repetition tests.
    const EndgameDbState& db = black.engine->db;
    EngineGame game({black.engine.get(), white.engine.get()}, db, db.loaded ? db.maxPieces : 0);
    game.reset(opening);
    std::optional<GameEnding> ending;
    while (!(ending = game.nextTurn())) {
        Player& mover = game.board().sideToMove == Black ? black : white;
        Move bookMove = NoMove;
        if (mover.book && chooseBookMove(*mover.book, game.board(), mover.engine->randomGenerator(), bookMove) != BookNoMove) {
            // A book move is played as it is, without a score.
            game.playUnsearched(bookMove);
            continue;
        }
        if (!game.playSearched(*mover.engine, o.depth, mover.seconds, error)) return false;
    }
    const std::string event = std::string(ProgramTitle) + " match, " + limitText;
    outcome.result = ending->result;
    outcome.pdn = formatEngineGame({event, black.name, white.name, resultText(ending->result), round, ending->termination},
                                   game.entries(), opening, 0);
    return true;
}

// ---------------------------------------------------------------------------
// Workers
//
// Each worker is a thread with two players of its own; worker w plays the
// selected pairs w, w + workers, ... and hands each finished pair to the
// collection, which prints it as it comes in.

struct PairResult {
    bool done = false;
    GameResult asBlack = GameResult::Unknown, asWhite = GameResult::Unknown;  // A's results
    std::string pdn;
};

// Wins, draws and losses of A from a game's result and A's colour.
void tally(GameResult result, bool aIsBlack, int& wins, int& draws, int& losses) {
    if (result == GameResult::RedWin)
        ++(aIsBlack ? wins : losses);
    else if (result == GameResult::WhiteWin)
        ++(aIsBlack ? losses : wins);
    else
        ++draws;
}

// The match's totals while the workers' results come in, under its lock.
class Collection {
public:
    Collection(std::vector<PairResult>& results, int selectedPairs) : results_(results), selectedPairs_(selectedPairs) {}

    // Records and prints pair k's two games.
    void take(int k, GameOutcome& first, GameOutcome& second) {
        std::lock_guard<std::mutex> hold(lock_);
        PairResult& pair = results_[static_cast<std::size_t>(k)];
        pair = {true, first.result, second.result, first.pdn + second.pdn};
        tally(pair.asBlack, true, wins_, draws_, losses_);
        tally(pair.asWhite, false, wins_, draws_, losses_);
        ++finished_;
        const std::string_view asBlack = resultText(pair.asBlack), asWhite = resultText(pair.asWhite);
        printMessage("pair %d/%d (#%d)  A black %.*s  A white %.*s   A: +%d =%d -%d\n", finished_, selectedPairs_,
                     k + 1, static_cast<int>(asBlack.size()), asBlack.data(), static_cast<int>(asWhite.size()),
                     asWhite.data(), wins_, draws_, losses_);
        flushMessages();
    }
    // Fails the match; the first failure's text is kept.
    void fail(const std::string& message) {
        std::lock_guard<std::mutex> hold(lock_);
        if (ok_) error_ = message;
        ok_ = false;
    }
    bool ok() {
        std::lock_guard<std::mutex> hold(lock_);
        return ok_;
    }
    const std::string& error() const { return error_; }

private:
    std::mutex lock_;
    std::vector<PairResult>& results_;
    int selectedPairs_;
    int finished_ = 0;
    int wins_ = 0, draws_ = 0, losses_ = 0;
    bool ok_ = true;
    std::string error_;
};

struct Worker {
    Player a, b;
};

// Starts a worker's two players, on the main thread before any game.
bool prepareWorker(Worker& worker, const MatchOptions& o, std::string& error) {
    Player& a = worker.a;
    Player& b = worker.b;
    if (!preparePlayer(a, o.netsA, o.hashMB, o.threadsA, error) ||
        !preparePlayer(b, o.netsB, o.hashMB, o.threadsB, error))
        return false;
    a.name = "A: " + a.name;
    b.name = "B: " + b.name;
    a.seconds = playerSeconds(o, true);
    b.seconds = playerSeconds(o, false);
    for (auto [player, threads] : {std::pair{&a, o.threadsA}, std::pair{&b, o.threadsB}})
        if (threads > 1) player->name += " (" + std::to_string(threads) + " threads)";
    for (auto [player, file] : {std::pair{&a, &o.bookA}, std::pair{&b, &o.bookB}}) {
        if (file->empty()) continue;
        if (!loadPlayerBook(player->book, *file)) {
            error = "Can't read " + *file;
            return false;
        }
        player->name += " + book";
    }
    return true;
}

void runWorker(Worker& worker, const MatchOptions& o, const std::vector<Position>& openings,
               const std::vector<int>& pairs, const std::vector<int>& mine, const std::string& limitText,
               Collection& c) {
    std::string error;
    for (const int k : mine) {
        if (!c.ok()) return;
        const Position& opening = openings[static_cast<std::size_t>(pairs[static_cast<std::size_t>(k)])];
        GameOutcome first, second;
        if (!playGame(opening, worker.a, worker.b, o, 2 * k + 1, limitText, first, error) ||
            !playGame(opening, worker.b, worker.a, o, 2 * k + 2, limitText, second, error)) {
            c.fail(error);
            return;
        }
        c.take(k, first, second);
    }
}

// The output must not be one of the files the match reads: it is refused
// before anything is read. Then each --nets word must name nets.
bool matchFilesUsable(const MatchOptions& o) {
    if (!o.output.empty()) {
        std::vector<std::string> inputs{o.openingsFile, o.bookA, o.bookB};
        for (const std::string& nets : {o.netsA, o.netsB})
            if (nets != BuiltinNetsWord) inputs.push_back(nets);
        if (!outputIsNoInput(o.output, inputs)) return false;
    }
    std::string error;
    for (const std::string& nets : {o.netsA, o.netsB})
        if (!checkNetsArgument(nets, error)) {
            printMessage("%s\n", error.c_str());
            return false;
        }
    return true;
}

// Opens the players' books, for the lines that name them; false (said)
// when one cannot be read.
bool readMatchBooks(const MatchOptions& o, std::vector<std::string>& bookLines) {
    for (const auto& [player, file] : {std::pair{"A", &o.bookA}, std::pair{"B", &o.bookB}}) {
        if (file->empty()) continue;
        std::unique_ptr<OpeningBook> book;
        if (!loadPlayerBook(book, *file)) {
            const std::string problem = inputProblem(*file);
            printMessage("Can't read %s%s\n", file->c_str(),
                         problem.empty() ? " : it is not an opening book this program reads" : problem.c_str());
            return false;
        }
        bookLines.push_back(std::string(player) + " plays book moves from " + *file + " (" +
                            std::to_string(book->positionCount) + " positions)\n");
    }
    return true;
}

// The openings of --openings, or the distinct 3-ply ones; false (said)
// when the file gives none.
bool readMatchOpenings(const MatchOptions& o, std::vector<Position>& openings) {
    if (o.openingsFile.empty()) {
        openings = distinctOpenings(3);
        return true;
    }
    // Checked before it is opened: a FIFO or a device is never read.
    std::string text, error;
    if (const std::string problem = inputProblem(o.openingsFile); !problem.empty()) {
        printMessage("Can't read %s%s\n", o.openingsFile.c_str(), problem.c_str());
        return false;
    }
    if (std::string why; !readTextFile(o.openingsFile, text, &why, MaxToolInputBytes)) {
        printMessage("Can't read %s : %s\n", o.openingsFile.c_str(), why.c_str());
        return false;
    }
    if (!readOpenings(text, openings, error)) {
        printMessage("No openings from %s : %s\n", o.openingsFile.c_str(), error.c_str());
        return false;
    }
    return true;
}

// The limit as the games and the first line name it.
std::string matchLimit(const MatchOptions& o) {
    char text[64];
    if (playerSeconds(o, true) != playerSeconds(o, false))
        std::snprintf(text, sizeof text, "A %gs/move, B %gs/move", playerSeconds(o, true), playerSeconds(o, false));
    else if (playerSeconds(o, true) > 0)
        std::snprintf(text, sizeof text, "%gs/move", playerSeconds(o, true));
    else
        std::snprintf(text, sizeof text, "depth %d", o.depth);
    return text;
}

// Plays the selected pairs on workers threads into results; false (said)
// when a player cannot start or a game fails. The players are all started
// before any game, so that no engine's start-up runs beside another's
// search.
bool playPairs(const MatchOptions& o, const std::vector<Position>& openings, const std::vector<int>& pairs,
               const std::vector<int>& selected, int workers, const std::string& limitText,
               std::vector<PairResult>& results) {
    std::string error;
    std::vector<std::unique_ptr<Worker>> pool;
    for (int w = 0; w < workers; ++w) {
        pool.push_back(std::make_unique<Worker>());
        if (!prepareWorker(*pool.back(), o, error)) {
            printMessage("%s\n", error.c_str());
            return false;
        }
    }
    Collection c(results, static_cast<int>(selected.size()));
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        std::vector<int> mine;
        for (std::size_t i = static_cast<std::size_t>(w); i < selected.size(); i += static_cast<std::size_t>(workers))
            mine.push_back(selected[i]);
        threads.emplace_back(runWorker, std::ref(*pool[static_cast<std::size_t>(w)]), std::cref(o),
                             std::cref(openings), std::cref(pairs), std::move(mine), limitText, std::ref(c));
    }
    for (std::thread& thread : threads) thread.join();
    if (c.ok()) return true;
    printMessage("%s\n", c.error().c_str());
    return false;
}

}  // namespace

int runMatch(int argc, char** argv) {
    const auto arguments = acceptedArguments(argc, argv, parseMatchArguments, MatchUsage);
    if (!arguments) return 1;
    const MatchOptions& o = arguments->options;
    std::vector<std::string> bookLines;
    std::vector<Position> openings;
    if (!matchFilesUsable(o) || !readMatchBooks(o, bookLines) || !readMatchOpenings(o, openings)) return 1;
    const std::vector<int> pairs = pairOpenings(static_cast<int>(openings.size()), o.games, o.seed);
    std::vector<int> selected;
    for (int k = 0; k < static_cast<int>(pairs.size()); ++k)
        if (k % o.partCount == o.part) selected.push_back(k);
    // The games replace the output only when the match is complete, so an
    // interrupted match never replaces a good file.
    AtomicFile out;
    if (!o.output.empty() && !openToolOutput(out, o.output)) return 1;

    int workers = o.concurrency > 0 ? o.concurrency : static_cast<int>(std::thread::hardware_concurrency());
    workers = std::clamp(workers, 1, std::max(1, static_cast<int>(selected.size())));
    const std::string limitText = matchLimit(o);
    printMessage("%s match : A %s, B %s, %d games (%llu openings), %s, hash %d MB, %d at once\n", ProgramTitle,
                 o.netsA.c_str(), o.netsB.c_str(), 2 * static_cast<int>(selected.size()),
                 static_cast<unsigned long long>(openings.size()), limitText.c_str(), o.hashMB, workers);
    for (const std::string& line : bookLines) printMessage("%s", line.c_str());
    for (const auto& [player, threads] : {std::pair{"A", o.threadsA}, std::pair{"B", o.threadsB}})
        if (threads > 1) printMessage("%s searches with %d threads\n", player, threads);
    flushMessages();

    std::vector<PairResult> results(pairs.size());
    if (!playPairs(o, openings, pairs, selected, workers, limitText, results)) return 1;
    int wins = 0, draws = 0, losses = 0;
    for (const int k : selected) {
        const PairResult& pair = results[static_cast<std::size_t>(k)];
        tally(pair.asBlack, true, wins, draws, losses);
        tally(pair.asWhite, false, wins, draws, losses);
        if (!o.output.empty()) out.write(pair.pdn);
    }
    if (!o.output.empty() && !commitToolOutput(out, o.output)) return 1;
    printMessage("%s\n", matchSummary(wins, draws, losses).c_str());
    flushMessages();
    return 0;
}

}  // namespace corvane
