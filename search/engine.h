// The one engine context of the process. It owns everything a search needs
// that outlives one search: the current position and game record, the
// limits, the transposition table, the opening book, the endgame database
// state, the nets and the search thread contexts. It is built with its
// start values before main runs and filled by initEngine.
#pragma once

#include "board/game.h"
#include "book/book.h"
#include "egdb/db_state.h"
#include "nn/nets.h"
#include "search/thread.h"
#include "search/tt.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane {

inline constexpr int MaxThreads = 64;

struct EngineContext {
    u8 computerSide = 1;                  // the window's computer: 0 Black, 1 White, 2 none
    std::atomic<u8> thinking{0};          // a search runs on the engine thread
    std::atomic<u8> stopRequested{0};     // asks every search thread to stop
    u8 ttAge = 0;                         // transposition table generation, 0..63
    TranspositionTable tt;
    float timeLimit = 2.0f;               // seconds for the next move search
    float timeFactor = 1.0f;              // time extension of the current iteration
    i32 depthLimit = 64;                  // plies for the next search
    std::unique_ptr<OpeningBook> book;    // absent until initEngine
    EndgameDbState db;
    NetList nets;
    Position board{};                     // the current position
    GameRecord game{};
    SearchThread mainThread;
    std::atomic<i32> threadCount{1};      // search threads, 1..64
    std::vector<std::unique_ptr<SearchThread>> helperThreads;
    i32 accumulatorSize = 0;              // the largest first-layer width of the nets

    // Window state the driver reads.
    std::atomic<bool> analyzeMode{false};
    bool windowExists = false;

    // The engine's last-search text (the progress lines without the status
    // line), shared with the window under its lock.
    std::mutex infoLock;
    std::string lastSearchText;

    EngineContext();
};

extern EngineContext engine;

// The opening book setting: 0, the driver never asks the book; 1 to 3, it
// does (the number is kept as set, for the engine library to report back).
// 3 at start; the tools set 0.
extern int bookSetting;

// Sets a new current position: clears the history tables of every thread
// context; as a new record, makes it the record's start with no moves,
// otherwise replays the record into the board and the hash history.
void setGamePosition(const Position& position, bool asNewRecord);
// Clears the history tables of the main thread and every helper context.
void clearAllHistory();

}  // namespace corvane
