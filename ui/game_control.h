// Game control of the board window: the game record with undo and redo,
// new games, stepping through the record, who plays which side, analyze
// mode, the engine thread's work and the protocol by which the window
// thread starts, stops and waits for it, the computer's move with its
// animation, and the end of the game with its banner.
//
// Two threads use it. The window thread calls every command; the engine
// thread runs engineWork (one search per release) and the operations it
// calls. The engine thread never waits for the window thread: everything it
// tells the window goes through WindowHooks, which the window glue turns
// into queued calls.
#pragma once

#include "board/move.h"
#include "pdn/game_document.h"
#include "search/engine.h"
#include "search/event.h"
#include "ui/geometry.h"
#include "ui/move_entry.h"
#include "ui/score_text.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace corvane {

// What game control asks of the window. Calls marked "either thread" may
// come from the engine thread and must not wait for the window thread.
class WindowHooks {
public:
    virtual ~WindowHooks() = default;
    // The menus' captions, checks and enabled states (either thread).
    virtual void menusChanged() = 0;
    virtual void menuEnablesChanged(bool grayed) = 0;
    // Draw the board again from the current state (either thread).
    virtual void redraw() = 0;
    // One frame of a computer move's animation: position with liftedCell
    // empty and its piece centred on the client point (engine thread).
    virtual void drawAnimationFrame(const Position& position, int liftedCell, int x, int y) = 0;
    // The analysis' best move changed (engine thread).
    virtual void bestMoveChanged() = 0;
    // The side that won: the window starts the banner (either thread).
    virtual void gameOver(Colour winner) = 0;
    // The panel's texts changed (either thread).
    virtual void infoChanged() = 0;
    // Waits up to 10 ms for the engine thread, keeping the window alive
    // (window thread, inside stopEngineAndWait).
    virtual void serviceWhileWaiting() = 0;
    // The board's geometry, for the animation's cell centres.
    virtual BoardGeometry boardGeometry() const = 0;
};

class GameControl {
public:
    // Starts this object's engine thread, which waits for work, and binds
    // the engine's progress reports to this object. Several may exist at
    // once, each with its own engine and thread; the engine must have been
    // started (startEngine) before the first search.
    GameControl(WindowHooks& hooks, Engine& engine);
    ~GameControl();
    // Stops a running search (dropping its move), waits for it up to 5
    // seconds, ends and joins the engine thread and unbinds the progress
    // reports. Calls no hook, so the window may already be half destroyed;
    // after it no hook is called. Runs once; the destructor calls it too.
    void shutdown();
    // Waits up to the time-out for the engine thread to wait for work;
    // returns whether it does.
    bool waitForIdle(std::chrono::milliseconds timeout);
    GameControl(const GameControl&) = delete;
    GameControl& operator=(const GameControl&) = delete;

    // The engine protocol.
    void startEngine();
    void moveNow();
    void stopEngineAndWait();
    void startAnalysis();
    void goCommand();

    // Modes and settings.
    void setAnalyzeMode(bool on);
    void setComputerSide(ComputerSide side);
    void setDepth(int plies);
    void setTimePerMove(float seconds);
    void setHashSize(int megabytes);
    void setThreadCount(int count);
    // The search threads set: the engine's, or the count a running move
    // search takes at its end.
    int threadSetting();
    void setAnimationSeconds(float seconds);

    // The game.
    void newGame(const Position& position, bool asNewRecord);
    void gotoPly(int ply);
    // gotoPly relative to the record's ply once the engine has stopped.
    void stepPly(int delta);
    // A user's move, already known legal in the current position: played,
    // recorded (discarding the redo part), then the computer's turn or the
    // analysis. Ignored during a move search.
    bool userMove(Move move);
    // The legal move from one cell to another (start and final landing
    // square), NoMove when there is none; the first in generation order
    // when several capture paths end there.
    Move moveBetween(int fromCell, int toCell) const;
    void showEval();
    void clearHash();

    // Move entry: one landing of the selected piece (tryStep on the current
    // position and record). Window thread, no search running.
    int enterStep(int fromCell, int toCell);
    // Announces the end of the game when the side to move has no move.
    void checkGameOver();

    // Board setup mode: begin (stops the engine), one click's edit, end.
    // endSetup refuses a position that cannot be played (the setup stays
    // on, the reason shown) and returns false; outside setup it returns true.
    void beginSetup();
    bool setupEdit(int cell, int button, bool shift, bool alt);
    bool endSetup();

    // Replaces the current game by a record (pasted or loaded): the engine
    // is stopped, the record copied in and replayed to its ply.
    void takeGame(const GameRecord& game, const std::string& message, GameDocument document = {});

    // The banner: started on the window thread when the game is over;
    // tick returns whether it ended (the window stops its timer then);
    // end returns whether one was showing.
    void startBanner(Colour winner);
    bool bannerTick();
    bool endBanner();
    double bannerSeconds() const;

    // The engine thread's work for one release.
    void engineWork();
    // The analysis' best move from the driver's progress report.
    void postBestMove(Move move);
    // A progress report of the engine: its text, with the computer's mood,
    // becomes the stored search report and the whole info text.
    void showSearchReport(const ProgressReport& report);
    // The engine report's form: the player's words (the default) or, in
    // Developer mode, the search's own progress text exactly. A report on
    // show is shown again in the new form.
    void setDeveloperReport(bool on);
    bool developerReport() const { return developerReport_.load(); }
    // The stored search report's score (the evaluation bar's): None before
    // any search and once a message has replaced the report.
    PlayerScore reportScore() const;

    // The move that led to the position shown (NoMove at the start).
    Move lastMove() const;
    // The computer's side after a new game, paste or load: White unless the
    // user chose another from the menu (kept between runs).
    ComputerSide preferredSide = ComputerSide::White;
    // A copy of the current position, safe from either thread.
    Position boardSnapshot() const;
    // The record's start, moves and scores, with ply at the record's end
    // (the record's own ply is the driver's while it searches).
    void gameSnapshot(GameRecord& game) const;
    // The panel's info text and move counter as last composed.
    std::string infoText() const;
    std::string moveCounter() const;
    // Replaces the whole info text (the stored search report stays).
    void setStatusText(const std::string& text);
    // Composes the info text from the status line, the result line and
    // either the message (which empties the stored search report) or, with
    // none, the stored report; then the move counter (either thread).
    void refreshInfoPanel();
    void refreshInfoPanel(const std::string& message);
    // The move counter from the record (not while the engine thread owns it).
    void updateMoveNumber();

    // A search runs on the engine thread.
    bool thinking() const { return thinking_.load() != 0; }
    bool analyzeMode() const { return analyzeMode_.load(); }
    // The side the computer plays: 0 Black, 1 White, 2 none.
    ComputerSide computerSide() const { return computerSide_.load(); }

    // The game's tags, comments and loaded result (window thread): emptied
    // by every new record (new game, pasted position, end of setup).
    GameDocument document;
    // The record's ply as last shown (the move counter's), readable while
    // the driver owns the record.
    std::atomic<int> shownPly{0};

    // Window fields used here.
    int depthSetting = 64;
    float timeSetting = 1.0f;
    std::atomic<float> animSeconds{0.25f};  // read by the engine thread
    bool setupMode = false;
    int selectedSquare = NoSquare;
    StepState steps;  // a multi-jump being entered landing by landing
    std::atomic<int> markerSquare{NoSquare};  // the engine thread clears it
    std::atomic<bool> stopping{false};
    std::atomic<Move> arrowMove{NoMove};
    std::atomic<int> bannerState{2};
    std::atomic<long long> bannerStartMs{0};

private:
    void applyEngineMove(Move move, unsigned epoch, long long searchStartMs);
    void animateMove(const Position& position, Move move);
    bool animateStep(const Position& position, int fromBit, int toBit);
    void recordMove(Move move);
    void clearSelection();
    // Writes the limits now, or, while a search runs, when it ends.
    void setLimits(int depth, float seconds);

    // Calls a hook from the engine thread unless the window has gone.
    // The engine thread: waits for a release, does engineWork, tells it is
    // idle again; ends when shutdown releases it with quit_ set.
    void engineThreadMain();

    template <typename F>
    void fromEngine(F&& call) {
        std::lock_guard<std::mutex> lock(hooksLock_);
        if (!detached_) call(hooks_);
    }

    WindowHooks& hooks_;
    Engine& engine_;
    std::atomic<u8> thinking_{0};
    std::atomic<bool> analyzeMode_{false};
    std::atomic<ComputerSide> computerSide_{ComputerSide::White};
    // The last search's progress text (without the status line), and the
    // report it was made from, to show it again in the other form.
    mutable std::mutex searchTextLock_;
    std::string lastSearchText_;
    ProgressReport lastReport_{};
    ReportRoot lastRoot_{};
    bool hasReport_ = false;  // lastSearchText_ is a search's report
    std::atomic<bool> developerReport_{false};
    std::mutex hooksLock_;
    bool detached_ = false;
    mutable std::mutex boardLock_;  // the engine thread's writes of board and record against readers
    std::mutex limitsLock_;
    bool limitsPending_ = false;
    int pendingDepth_ = 0;
    float pendingTime_ = 0;
    int pendingThreads_ = 0;  // 0: none
    // Counts the stops; a move search plays its move only when no stop came
    // since it started, even one that gave up waiting.
    std::atomic<unsigned> epoch_{0};
    unsigned searchEpoch_ = 0;
    long long searchStartMs_ = 0;
    void composeInfo(const std::string* message);
    mutable std::mutex textLock_;
    std::string info_;
    std::string counter_;
    // The engine thread and its events: go_ releases it for one piece of
    // work, idle_ tells that it waits. Declared last, so that the thread
    // starts after every other member is built.
    Event go_{false};
    Event idle_{true};
    std::atomic<bool> quit_{false};
    std::thread engineThread_;
};

}  // namespace corvane
