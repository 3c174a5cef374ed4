// An engine: everything a search needs that outlives one search. It owns
// the current position and game record, the limits, the transposition
// table with its generation, the opening book, the endgame database
// selection, the nets, the search parameters, the progress hooks and the
// search thread contexts; its search threads reach only the part they
// share (SearchShared, its base). Its caller owns it (a console tool, the
// window, the engine library, a test), and two engines search
// independently of each other.
// It is built with its start values and filled by startEngine.
#pragma once

#include "board/game.h"
#include "book/book.h"
#include "egdb/db_state.h"
#include "egdb/select.h"
#include "nn/nets.h"
#include "search/params.h"
#include "search/progress.h"
#include "search/search_shared.h"
#include "search/thread.h"
#include "search/tt.h"

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace corvane {

inline constexpr int MaxThreads = 64;

struct HelperPool;
struct SearchResult;
enum class EngineStart;

class Engine : public SearchShared {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    std::unique_ptr<OpeningBook> book;    // absent until startEngine
    DbSettings dbSettings;
    Position board{};                     // the current position
    GameRecord game{};
    SearchThread mainThread;

    // Clears every thread's statistics and keeps them from now on.
    void startEvalStatistics();
    // The statistics of the main thread and every helper, summed; asked
    // while no search runs.
    EvalStatistics evalStatistics() const;

    // The table's size: megabytes when they can be had, else the size the
    // table had, else 64 MB, else no table (the search runs without one).
    // Returns whether the size asked for was had.
    [[nodiscard]] bool setHashSize(int megabytes);
    // The table's size in megabytes; 0 while there is none.
    int hashSizeMB() const { return tt.buckets ? tt.sizeMB : 0; }
    // The number of search threads, clamped to 1..MaxThreads, with the
    // helper contexts they search with made now (new ones clean, with their
    // buffers). When the memory for them cannot be had the count stays as it
    // was and false is returned. Not while a search runs.
    [[nodiscard]] bool setThreads(int count);
    int threads() const { return threadCount.load(); }
    // The helper contexts made so far (kept when the count drops).
    int helperContextCount() const { return static_cast<int>(helperThreads.size()); }
    const SearchThread& helperContext(int i) const { return *helperThreads[static_cast<std::size_t>(i)]; }
    // Puts nets in place of the engine's (the old ones are left in nets),
    // growing every thread's accumulators when the new nets are wider;
    // false when the memory for them could not be had.
    [[nodiscard]] bool setNets(NetList& nets);

    // Whether the driver asks the book: 0 never, 1 to 3 it does (the number
    // kept as set, for the engine library to report back).
    void setBook(int setting) { bookSetting = setting; }
    int bookUse() const { return bookSetting; }
    // This engine's own random draws (the book's choice among its moves):
    // the start-up seeds it from the clock, a tool from its --seed.
    std::mt19937_64& randomGenerator() { return random; }
    // Analysis: the search goes on to the depth limit even with a single
    // legal move, and the status line says so. Either thread.
    void setAnalyze(bool on) { analyze = on; }
    bool analyzing() const { return analyze.load(); }
    // Asks the running search (all its threads) to stop; clearStop lets
    // the next one run. Either thread.
    void stop() { stopRequested = 1; }
    void clearStop() { stopRequested = 0; }
    // The limits of the next search: plies and seconds.
    void setLimits(int depth, float seconds) {
        depthLimit = depth;
        timeLimit = seconds;
    }
    // Where the progress reports go (none in the console tools).
    const ProgressHooks& hooks() const { return progressHooks; }
    // What was loaded, one line each (engineReport in search/startup.h).
    std::string report() const;
    // The book file the start-up loaded; empty: none.
    const std::string& bookFileName() const { return bookFile; }
    // The user's own files the start-up found (empty: none), for the report.
    struct UserFiles {
        std::string searchParams;
        std::string container;
        std::string triceFolder;
    };

    // Sets a new current position: clears the history tables of every thread
    // context; as a new record, makes it the record's start with no moves,
    // otherwise replays the record into the board and the hash history.
    void setPosition(const Position& position, bool asNewRecord);
    // Clears the history tables of the main thread and every helper context.
    void clearAllHistory();

private:
    // The start-up, the driver, the helpers and the progress report are
    // the engine's own workings.
    friend EngineStart startEngine(Engine& engine);
    friend std::string engineReport(const Engine& engine);
    friend SearchResult searchPosition(Engine& engine, Position root);
    friend int ensureHelperContexts(Engine& engine);
    friend void startHelpers(HelperPool& pool, const Position& root, Engine& engine);
    friend u64 helperNodes(const Engine& engine);
    friend void reportProgress(Engine& engine, const SearchStats& stats, Move move, bool searching,
                               const SearchThread& thread);
    friend void setProgressHooks(Engine& engine, const ProgressHooks& hooks);

    // The opening book setting: 0, the driver never asks the book; 1 to 3,
    // it does. 3 at start; the tools set 0.
    int bookSetting = 3;
    std::atomic<bool> analyze{false};
    std::string bookFile;
    std::mt19937_64 random;
    std::atomic<i32> threadCount{1};      // search threads, 1..64
    std::vector<std::unique_ptr<SearchThread>> helperThreads;
    i32 accumulatorSize = 0;              // the largest first-layer width of the nets
    UserFiles userFiles;
    // Where the progress reports go, and what the progress text showed
    // last, for reports without a move or score.
    ProgressHooks progressHooks;
    Move lastShownMove = NoMove;
    int lastShownScore = 0;
};

}  // namespace corvane
