// The engine as a shared library for checkers board programs: getmove
// searches the board it is handed and plays its move there, enginecommand
// answers the board program's text commands. One engine per loaded library,
// used by one call at a time: a getmove waits for the call before it to
// end, and an enginecommand sent while getmove searches is refused (only
// *playnow may change from another thread while getmove runs).
#include "library/corvane_engine.h"

#include "board/game_end.h"
#include "board/movegen.h"
#include "egdb/probe.h"
#include "egdb/select.h"
#include "library/board_codes.h"
#include "library/program_version.h"
#include "nn/load_nets.h"
#include "pdn/pdn_write.h"
#include "search/driver.h"
#include "search/engine.h"
#include "search/evaluate.h"
#include "search/helpers.h"
#include "search/startup.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace corvane {
namespace {

constexpr std::size_t TextSize = 1024;     // str and reply
constexpr std::size_t CommandSize = 256;   // command
constexpr double MaxMoveSeconds = 1e6;     // longer times are cut to this
constexpr int MaxHashMB = 16384;
constexpr auto PlaynowPoll = std::chrono::milliseconds(1);
constexpr u32 PlaynowCheckInterval = 2000;  // nodes between the main thread's stop checks

void writeText(char* dest, std::string_view text) {
    if (!dest) return;
    const std::size_t n = std::min(text.size(), TextSize - 1);
    std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
}

// Held by the call that uses the engine: a command that changed the table
// or the threads under a running search would pull them from under it.
std::mutex engineInUse;

// ---------------------------------------------------------------- start-up

// The library's one engine, built on first use.
Engine& libraryEngine() {
    static Engine instance;
    return instance;
}

// Where the progress lines of the running getmove go (null between calls),
// and whether one was written during it.
char* progressLine = nullptr;
bool progressShown = false;

void showProgress(void*, const ProgressReport& report) {
    if (!progressLine) return;
    progressShown = true;
    std::string text = progressText(report);
    std::replace(text.begin(), text.end(), '\n', ' ');
    writeText(progressLine, text);
}

// Loads the nets, tables and book the way the program does, once, on the
// first call of either function. Empty when the engine is ready; otherwise
// why every call refuses: no search buffers, or nets the tools would refuse
// too (a nets file cut short, an empty text-nets configuration...).
const std::string& engineRefusal() {
    static const std::string refusal = []() -> std::string {
        Engine& engine = libraryEngine();
        const EngineStart started = startEngine(engine);
        if (started == EngineStart::NoSearchBuffers) return "the engine could not get its search buffers";
        if (started == EngineStart::NetsMissing) return netsNotLoadedMessage(engine.nets);
        // The host's playnow must stop a search at once: the main thread
        // looks at the stop flag every 2000 nodes (about 2 ms), as the
        // helpers do, instead of every 20000.
        engine.mainThread.nodeCheckInterval = PlaynowCheckInterval;
        ProgressHooks hooks;
        hooks.report = showProgress;
        setProgressHooks(engine, hooks);
        if (!engine.setThreads(engine.threads())) static_cast<void>(engine.setThreads(1));
        return {};
    }();
    return refusal;
}

// ------------------------------------------------------------ game record

// The position after the engine's last move, when the record holds one:
// the next board is linked to it by the host's move so that the search
// sees repetitions across calls.
bool gameKnown = false;
Position gameCurrent{};

bool samePlacement(const Position& a, const Position& b) {
    return a.black == b.black && a.white == b.white && a.kings == b.kings && a.sideToMove == b.sideToMove;
}

void startRecord(const Position& position) {
    Engine& engine = libraryEngine();
    engine.setPosition(position, true);
    gameCurrent = position;
    gameKnown = true;
}

void appendToRecord(Move m) {
    Engine& engine = libraryEngine();
    GameRecord& game = engine.game;
    makeMove(gameCurrent, m);
    // A full record starts again from the current position: the search
    // then misses repetitions of positions before it, which a game of
    // thousands of moves is past caring about.
    if (!game.append(m)) {
        startRecord(gameCurrent);
        return;
    }
    engine.board = gameCurrent;
}

// The search root for the host's board: the record's position when the
// board is that position or one host move after it, else the board as the
// start of a new record.
Position linkToRecord(const Position& given, bool newGame) {
    if (!newGame && gameKnown) {
        if (samePlacement(gameCurrent, given)) return gameCurrent;
        MoveList list;
        generateMoves(list, gameCurrent);
        for (const Move m : list) {
            Position next = gameCurrent;
            makeMove(next, m);
            if (samePlacement(next, given)) {
                appendToRecord(m);
                return gameCurrent;
            }
        }
    }
    startRecord(given);
    return gameCurrent;
}

// ---------------------------------------------------------------- results

// What the active endgame database knows of a position, for its side to
// move.
int databaseResult(const Position& p) {
    const EndgameDbState& db = libraryEngine().db;
    if (!databaseCovers(db, p)) return CB_UNKNOWN;
    switch (probe(db, p).outcome) {
    case Outcome::Draw: return CB_DRAW;
    case Outcome::Win: return CB_WIN;
    case Outcome::Loss: return CB_LOSS;
    case Outcome::Unknown: break;
    }
    return CB_UNKNOWN;
}

int flipped(int result) { return result == CB_WIN ? CB_LOSS : result == CB_LOSS ? CB_WIN : result; }

// getmove's answer for the side that played m from root: a win when the
// opponent is left without a move, a decisive search score (0 when there
// is none: an only move is not searched), else the database's word on the
// root or on the position after.
int moveResult(const Position& root, const Position& after, int score) {
    if (winnerWithoutMoves(after)) return CB_WIN;
    if (score > DecisiveScore) return CB_WIN;
    if (score < -DecisiveScore) return CB_LOSS;
    const int before = databaseResult(root);
    if (before != CB_UNKNOWN) return before;
    return flipped(databaseResult(after));
}

// ---------------------------------------------------------------- playnow

// Watches *playnow while a search runs and asks the search to stop once it
// is non-zero. It sets the stop again at every look, so a stop cannot be
// lost to the driver clearing the flag when the search starts.
class PlaynowWatcher {
public:
    explicit PlaynowWatcher(int* playnow) {
        if (playnow) thread_ = std::thread([this, playnow] { watch(playnow); });
    }
    ~PlaynowWatcher() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    PlaynowWatcher(const PlaynowWatcher&) = delete;
    PlaynowWatcher& operator=(const PlaynowWatcher&) = delete;

private:
    void watch(int* playnow) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_) {
            if (std::atomic_ref<int>(*playnow).load(std::memory_order_relaxed) != 0) libraryEngine().stop();
            wake_.wait_for(lock, PlaynowPoll);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// ---------------------------------------------------------------- getmove

int refuse(char* str, const std::string& why) {
    writeText(str, why);
    return CB_UNKNOWN;
}

int getMove(int (&board)[8][8], int color, double maxtime, char* str, int* playnow, int info, CBmove& move) {
    Engine& engine = libraryEngine();
    std::memset(&move, 0, sizeof move);
    const std::lock_guard<std::mutex> inUse(engineInUse);
    if (color != CB_BLACK && color != CB_WHITE)
        return refuse(str, "Refused: the colour to move must be 1 (White) or 2 (Black)");
    if (!(maxtime > 0)) return refuse(str, "Refused: the time must be a positive number of seconds");
    const double seconds = std::min(maxtime, MaxMoveSeconds);

    Position given{};
    const BoardProblem problem = readBoard(board, color == CB_WHITE ? White : Black, given);
    if (problem != BoardProblem::None) return refuse(str, std::string("Refused: ") + boardProblemText(problem));
    if (const std::string& refusal = engineRefusal(); !refusal.empty()) return refuse(str, "Refused: " + refusal);

    const Position root = linkToRecord(given, (info & 1) != 0);
    MoveList legal;
    generateMoves(legal, root);
    if (winnerWithoutMoves(root, legal.count)) {
        writeText(str, "No legal move: the side to move has lost");
        return CB_LOSS;
    }

    Move best = legal.moves[0];
    int score = 0;
    if (legal.count > 1) {
        progressLine = str;
        progressShown = false;
        {
            const PlaynowWatcher watcher(playnow);
            const ToolSearchResult r = searchForTool(engine, root, 64, seconds);
            if (r.move != NoMove) best = r.move;
            // A book move (no depth searched) carries the book's value, and
            // a search stopped before its first iteration no score at all:
            // neither says anything about the game's result.
            const int mover = root.sideToMove == Black ? r.score : -r.score;
            if (r.depth > 0 && isValidScore(mover)) score = mover;
        }
        // A search stopped by playnow before its first report leaves no
        // line; say at least which move it plays.
        if (!progressShown) writeText(str, "Move: " + moveText(best) + " (stopped)");
        engine.clearStop();
        progressLine = nullptr;
    } else {
        writeText(str, "Only move: " + moveText(best));
    }

    fillMoveRecord(root, best, move);
    appendToRecord(best);
    writeBoard(gameCurrent, board);
    return moveResult(root, gameCurrent, score);
}

// ---------------------------------------------------------- enginecommand

// Reads a whole decimal number within [low, high].
bool readNumber(std::string_view text, long low, long high, long& value) {
    const std::string s(text);
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    value = v;
    return true;
}

std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The first word of s, which is left holding the rest.
std::string_view nextWord(std::string_view& s) {
    s = trim(s);
    const std::size_t end = std::min(s.find_first_of(" \t"), s.size());
    const std::string_view word = s.substr(0, end);
    s = trim(s.substr(end));
    return word;
}

struct Answer {
    int understood;
    std::string text;
};

std::string databaseText() {
    Engine& engine = libraryEngine();
    const EndgameDbState& db = engine.db;
    if (!db.loaded) return "no endgame database";
    const char* kind = db.kind == DbKind::Trice ? "Trice" : db.kind == DbKind::Driver ? "driver" : "built-in";
    return std::to_string(db.maxPieces) + "-piece " + kind + " endgame database";
}

Answer getValue(std::string_view key) {
    Engine& engine = libraryEngine();
    if (key == "protocolversion") return {1, "2"};
    if (key == "gametype") return {1, "21"};
    if (key == "hashsize") return {1, std::to_string(engine.tt.sizeMB)};
    if (key == "book") return {1, std::to_string(engine.bookUse())};
    if (key == "dbpath") return {1, engine.dbSettings.dbPath};
    if (key == "threads") return {1, std::to_string(engine.threads())};
    return {0, "unknown setting: " + std::string(key)};
}

Answer setValue(std::string_view key, std::string_view value) {
    Engine& engine = libraryEngine();
    long n = 0;
    if (key == "hashsize") {
        if (!readNumber(value, 1, MaxHashMB, n))
            return {0, "hashsize takes a number of megabytes from 1 to " + std::to_string(MaxHashMB)};
        if (!engine.setHashSize(static_cast<int>(n)))
            return {0, "could not allocate " + std::to_string(n) + " MB; the table has " +
                           std::to_string(engine.hashSizeMB()) + " MB"};
        return {1, std::to_string(engine.hashSizeMB())};
    }
    if (key == "book") {
        if (!readNumber(value, INT_MIN, INT_MAX, n)) return {0, "book takes a number: 0 off, else on"};
        engine.setBook(n == 0 ? 0 : (n >= 1 && n <= 3 ? static_cast<int>(n) : 3));
        return {1, std::to_string(engine.bookUse())};
    }
    if (key == "threads") {
        if (!readNumber(value, 1, MaxThreads, n))
            return {0, "threads takes a number from 1 to " + std::to_string(MaxThreads)};
        if (!engine.setThreads(static_cast<int>(n)))
            return {0, "could not allocate the buffers of " + std::to_string(n) + " threads"};
        return {1, std::to_string(n)};
    }
    if (key == "dbpath") {
        if (value.empty()) return {0, "dbpath takes a folder"};
        // The same selection as the tools' --db: a folder that cannot be
        // used is refused with the reason, and the database in use stays.
        const DbFolderResult result = useDbFolder(engine.db, engine.dbSettings, value);
        if (!result.used)
            return {0, "Could not open the endgame database in " + std::string(value) + " (" + result.text +
                           "). Still using the " + databaseText() + "."};
        return {1, "Using the " + databaseText() + "."};
    }
    return {0, "unknown setting: " + std::string(key)};
}

Answer runCommand(std::string_view text) {
    std::string_view rest = text;
    const std::string_view word = nextWord(rest);
    if (word == "name") return {1, ProgramTitle};
    if (word == "about")
        return {1, std::string(ProgramTitle) +
                       ": an alpha-beta engine with small neural nets and endgame tables for 8x8 checkers.\n" +
                       libraryEngine().report()};
    if (word == "help")
        return {1, "Commands: name, about, help, get protocolversion, get gametype, get/set hashsize N (MB), "
                   "get/set book N (0 off, else on), get/set dbpath FOLDER, get/set threads N (1-64)."};
    if (word == "get") {
        const std::string_view key = nextWord(rest);
        if (key.empty())
            return {0, "get takes a setting: protocolversion, gametype, hashsize, book, dbpath or threads"};
        if (!rest.empty()) return {0, "get takes one setting"};
        return getValue(key);
    }
    if (word == "set") {
        const std::string_view key = nextWord(rest);
        if (key.empty()) return {0, "set takes a setting and its value: hashsize, book, dbpath or threads"};
        return setValue(key, rest);
    }
    return {0, "unknown command"};
}

int engineCommand(const char* command, char* reply) {
    if (!reply) return 0;
    if (!command) {
        writeText(reply, "no command");
        return 0;
    }
    const std::size_t length = strnlen(command, CommandSize);
    if (length == CommandSize) {
        writeText(reply, "command too long");
        return 0;
    }
    const std::unique_lock<std::mutex> inUse(engineInUse, std::try_to_lock);
    if (!inUse.owns_lock()) {
        writeText(reply, "busy: the engine is in another call (a getmove ends when playnow is set); send the "
                         "command again when it has returned");
        return 0;
    }
    if (const std::string& refusal = engineRefusal(); !refusal.empty()) {
        writeText(reply, refusal);
        return 0;
    }
    const Answer answer = runCommand(trim(std::string_view(command, length)));
    writeText(reply, answer.text);
    return answer.understood;
}

}  // namespace
}  // namespace corvane

extern "C" {

int getmove(int board[8][8], int color, double maxtime, char str[1024], int* playnow, int info, int moreinfo,
            struct CBmove* move) {
    static_cast<void>(moreinfo);
    if (!board || !move) {
        if (move) std::memset(move, 0, sizeof *move);
        corvane::writeText(str, "Refused: no board or no move record");
        return CB_UNKNOWN;
    }
    return corvane::getMove(*reinterpret_cast<int(*)[8][8]>(board), color, maxtime, str, playnow, info, *move);
}

int enginecommand(char command[256], char reply[1024]) { return corvane::engineCommand(command, reply); }

}  // extern "C"
