/*
 * Runs a draughts game between the window and an engine: moves, setup edits and settings come in
 * on the window thread, while searches run on one engine thread that the constructor starts and
 * shutdown joins. startEngine releases that thread, engineWork searches engine_.board, and the
 * move found is animated, recorded and checked for the end of the game. Methods that replace the
 * position call stopEngineAndWait first and startAnalysis last, which resumes the search in
 * analysis mode. A stop raises epoch_, so a late result no longer matches and is dropped. Board
 * and record are guarded by boardLock_, and the panel's texts by searchTextLock_ and textLock_.
 */
#include "ui/game_control.h"

#include "board/game_end.h"
#include "board/move_path.h"
#include "board/movegen.h"
#include "book/book.h"
#include "search/analysis.h"
#include "search/driver.h"
#include "search/evaluate.h"
#include "ui/panel.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace corvane {
namespace {

// True on the engine thread alone, which sets its own copy in engineThreadMain; every other thread
// reads false. updateMoveNumber uses it to decide who may read the record during a search.
thread_local bool onEngineThread = false;

void progressArrow(void* context, Move move) { static_cast<GameControl*>(context)->postBestMove(move); }

// The driver's progress reports, shown in the panel.
void progressReport(void* context, const ProgressReport& report) {
    static_cast<GameControl*>(context)->showSearchReport(report);
}

// The opening book's messages (window thread, book keys). The sink is the
// book's, one per process; the newest game control takes it.
std::atomic<GameControl*> bookMessageTarget{nullptr};
void bookMessage(const std::string& text) {
    // The target is null once the control that held it has shut down, so a late book message is
    // dropped.
    if (GameControl* control = bookMessageTarget.load()) control->setStatusText(text);
}

long long nowMilliseconds() { return nowMs(); }

}  // namespace

// The thread is started last, when the progress hooks and the book's sink already point at this
// object.
GameControl::GameControl(WindowHooks& hooks, Engine& engine) : hooks_(hooks), engine_(engine) {
    ProgressHooks progress;
    progress.report = progressReport;
    progress.arrow = progressArrow;
    progress.context = this;
    setProgressHooks(engine_, progress);
    bookMessageTarget.store(this);
    setBookMessageSink(bookMessage);
    engineThread_ = std::thread([this] { engineThreadMain(); });
}

void GameControl::engineThreadMain() {
    onEngineThread = true;
    for (;;) {
        // Set before each wait, so idle_ also covers the time before the first search, and
        // startEngine can wait on it without a special case.
        idle_.set();
        go_.wait();
        idle_.reset();
        // Shutdown uses the same wake-up as a search, so quit_ has to be looked at before any work
        // is begun.
        if (quit_.load()) return;
        engineWork();
    }
}

bool GameControl::waitForIdle(std::chrono::milliseconds timeout) { return idle_.waitFor(timeout); }

GameControl::~GameControl() { shutdown(); }

// May be called more than once: the first caller sets detached_ under the lock and later ones, the
// destructor's included, return at once.
void GameControl::shutdown() {
    {
        std::lock_guard<std::mutex> lock(hooksLock_);
        if (detached_) return;
        detached_ = true;
    }
    if (thinking()) {
        stopping = true;
        engine_.stop();
        // The raised epoch makes applyEngineMove drop the move of the search being stopped, even
        // when the wait below gives up after five seconds and stopping is false again.
        ++epoch_;
        const auto start = std::chrono::steady_clock::now();
        while (thinking() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            idle_.waitFor(std::chrono::milliseconds(10));
        stopping = false;
    }
    // The engine thread ends with the work it has (the stop is set, so a
    // search returns soon) and is joined before anything here goes away.
    quit_ = true;
    // quit_ must be set before this release, or the thread could wake, miss it and start
    // engineWork.
    go_.set();
    if (engineThread_.joinable()) engineThread_.join();
    // Taken out after the join, when the engine thread can no longer be inside a callback that
    // uses this object as its context.
    setProgressHooks(engine_, ProgressHooks{});
    GameControl* self = this;
    // The exchange succeeds only while the target is still this control. If a newer control has
    // taken the sink over, both the target and the sink stay as they are.
    if (bookMessageTarget.compare_exchange_strong(self, nullptr)) setBookMessageSink(nullptr);
}

// ---- The engine protocol ----

void GameControl::startEngine() {
    // Lets the engine thread get from the end of its last work back to its wait, for at most a
    // second. thinking_ drops to 0 slightly before idle_ is set, so thinking() alone does not show
    // that the thread is back.
    idle_.waitFor(std::chrono::milliseconds(1000));
    engine_.clearStop();
    // The epoch and start time are stored before go_ is set, because engineWork reads them as soon
    // as it wakes. thinking_ is set here rather than on the engine thread, so that thinking() is
    // already true when this method returns.
    searchEpoch_ = epoch_.load();
    searchStartMs_ = nowMilliseconds();
    thinking_ = 1;
    go_.set();
}

// Stops the search but keeps its result: epoch_ and stopping are left alone, so applyEngineMove
// still plays the best move found. stopEngineAndWait is the variant that throws the move away.
void GameControl::moveNow() {
    if (!thinking()) return;
    engine_.stop();
    idle_.waitFor(std::chrono::milliseconds(500));
}

// Ends a search and discards its move. The wait keeps servicing the window and gives up after five
// seconds; a search that outlives it is still caught by the changed epoch.
void GameControl::stopEngineAndWait() {
    if (thinking()) {
        stopping = true;
        engine_.stop();
        ++epoch_;
        const auto start = std::chrono::steady_clock::now();
        while (thinking() && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(5000))
            hooks_.serviceWhileWaiting();
        stopping = false;
    }
    // Cleared even when no search was running, since the arrow may be left from one that ended by
    // itself.
    arrowMove = NoMove;
}

void GameControl::startAnalysis() {
    // The conditions are tested here so that callers can end with startAnalysis() whatever the
    // mode; outside analysis it does nothing.
    if (!analyzeMode() || setupMode || thinking()) return;
    arrowMove = NoMove;
    // Limits so wide that the search in effect runs until it is stopped. The user's own limits
    // stay in depthSetting and timeSetting, and setAnalyzeMode(false) puts them back.
    engine_.setLimits(64, 1e9f);
    startEngine();
}

// Go has three uses: it ends setup, it makes a thinking computer move now, or it starts a search
// for the side to move.
void GameControl::goCommand() {
    const bool wasAnalyzing = analyzeMode(), wasSetup = setupMode;
    if (!endSetup()) return;  // the edited position cannot be played
    // endSetup has already restarted the analysis on the edited position, so Go ends there and the
    // analysis mode stays on.
    if (wasAnalyzing && wasSetup) return;
    setAnalyzeMode(false);
    // An analysis was stopped by the line above, so a search still running here is normally one
    // for a move, and Go hurries it.
    if (thinking()) {
        moveNow();
        return;
    }
    hooks_.menuEnablesChanged(true);
    // The computer takes over the side it moves for.
    computerSide_ = computerPlaying(engine_.board.sideToMove);
    startEngine();
}

void GameControl::engineWork() {
    // Copied at the start, so that the move is later judged by the epoch its own search began
    // with.
    const unsigned epoch = searchEpoch_;
    const long long startMs = searchStartMs_;
    if (analyzeMode()) {
        // 2. Analysis: the result is never played.
        searchPosition(engine_, engine_.board);
    } else {
        // 3. The computer has taken over the side it moves for (goCommand
        // set it before the release, on the window thread that reads it).
        fromEngine([](WindowHooks& h) { h.menusChanged(); });
        const SearchResult result = searchPosition(engine_, engine_.board);
        applyEngineMove(result.move, epoch, startMs);
    }
    // 4. Menus back, limits changed meanwhile, idle.
    fromEngine([](WindowHooks& h) { h.menuEnablesChanged(false); });
    // Held until thinking_ is 0. setLimits and setThreadCount test thinking() under the same lock,
    // so a change is either parked before this point and applied here, or finds the engine idle
    // and is applied directly. Clearing thinking_ outside the lock could leave a change parked
    // with no search to pick it up.
    std::lock_guard<std::mutex> lock(limitsLock_);
    if (limitsPending_) {
        engine_.setLimits(pendingDepth_, pendingTime_);
        limitsPending_ = false;
    }
    if (pendingThreads_ > 0) static_cast<void>(engine_.setThreads(pendingThreads_));
    pendingThreads_ = 0;
    thinking_ = 0;
}

// Runs on the engine thread. With animation off, a search that took 40 ms is held back another
// 200, so its move appears after about 240 ms; one that took 250 ms or more is not delayed.
void GameControl::applyEngineMove(Move move, unsigned epoch, long long searchStartMs) {
    // 1. A quick reply is never shown instantly.
    if (animSeconds <= 0 && nowMilliseconds() - searchStartMs < 250)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // 2. A stopped search's move is dropped, also after a stop that gave up.
    if (stopping || epoch != epoch_.load()) return;
    markerSquare = NoSquare;
    if (move != NoMove) {
        animateMove(engine_.board, move);
        // Tested again because the animation takes time, in which the user may have started a new
        // game or stepped through the record. Without it the move would be recorded on another
        // position.
        if (stopping || epoch != epoch_.load()) return;
        recordMove(move);
        refreshInfoPanel();
        checkGameOver();
    }
    fromEngine([](WindowHooks& h) { h.redraw(); });
}

// Draws from copies, so engine_.board keeps the old position until recordMove. A double jump is
// two steps: the first shows the starting position, the second the position with the first
// captured piece gone and the mover on its first landing square.
void GameControl::animateMove(const Position& position, Move move) {
    if (animSeconds <= 0) return;
    Position after = position;
    const MoveEffect effect = makeMove(after, move);
    const MovePath path = pathOf(move);
    Position shown = position;
    int at = path.from;
    for (int i = 0; i < path.landingCount(); ++i) {
        const int land = path.landings[i];
        if (!animateStep(shown, at, land)) return;
        // The piece moves on; the one it jumped is gone.
        if (i < effect.captureCount) shown = partwayThrough(position, effect, i + 1, land);
        at = land;
    }
}

bool GameControl::animateStep(const Position& position, int fromBit, int toBit) {
    const BoardGeometry g = hooks_.boardGeometry();
    const int fromCell = bitToCell(fromBit);
    const Point a = cellCenter(g, fromCell), b = cellCenter(g, bitToCell(toBit));
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Clamped to 1 so that the last frame lies exactly on the target cell. animSeconds is read
        // anew for each frame and applies to one step, so a double jump takes twice as long as a
        // plain move.
        const double t = std::min(1.0, elapsed / double(animSeconds.load()));
        // Eases the piece in and out: a quarter of the time covers about 0.16 of the way, half the
        // time 0.5 and three quarters about 0.84.
        const double s = (3 - 2 * t) * t * t;
        const int x = a.x + int((b.x - a.x) * s), y = a.y + int((b.y - a.y) * s);
        fromEngine([&](WindowHooks& h) { h.drawAnimationFrame(position, fromCell, x, y); });
        // Tested after drawing, so the frame at the target is shown before the step ends.
        if (t >= 1) return true;
        if (stopping) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The board and the record change under one lock, so a reader that takes boardLock_ cannot find a
// move in one and not in the other. The engine thread comes here with its own move, the window
// thread with the user's.
void GameControl::recordMove(Move move) {
    std::lock_guard<std::mutex> lock(boardLock_);
    makeMove(engine_.board, move);
    engine_.game.append(move);
}

void GameControl::checkGameOver() {
    if (const std::optional<Colour> winner = winnerWithoutMoves(engine_.board))
        fromEngine([side = *winner](WindowHooks& h) { h.gameOver(side); });
}

void GameControl::postBestMove(Move move) {
    // A search may report the same best move many times; the window is told only when it differs
    // from the last one.
    if (arrowMove.exchange(move) != move) fromEngine([](WindowHooks& h) { h.bestMoveChanged(); });
}

// ---- Modes and settings ----

void GameControl::setAnalyzeMode(bool on) {
    if (analyzeMode() == on) return;
    stopEngineAndWait();
    if (on) {
        // With no computer side, userMove does not call for a reply while analysing. Leaving the
        // mode does not restore the side; goCommand or newGame sets it again.
        setComputerSide(ComputerSide::None);
        // The mode must be on before startAnalysis, which otherwise returns without searching.
        analyzeMode_ = true;
        engine_.setAnalyze(true);
        startAnalysis();
    } else {
        analyzeMode_ = false;
        engine_.setAnalyze(false);
        engine_.setLimits(depthSetting, timeSetting);
    }
    hooks_.menusChanged();
    refreshInfoPanel();
    hooks_.redraw();
}

void GameControl::setComputerSide(ComputerSide side) {
    computerSide_ = side;
    hooks_.menusChanged();
}

void GameControl::setLimits(int depth, float seconds) {
    std::lock_guard<std::mutex> lock(limitsLock_);
    if (thinking()) {
        // Parked for engineWork to apply when the search ends. A second change during the same
        // search overwrites the first, so the latest values win.
        limitsPending_ = true;
        pendingDepth_ = depth;
        pendingTime_ = seconds;
    } else {
        engine_.setLimits(depth, seconds);
    }
}

void GameControl::setDepth(int plies) {
    depthSetting = plies;
    // During analysis the new depth is just remembered, as the analysis runs on limits of its own;
    // setAnalyzeMode(false) applies it.
    if (!analyzeMode()) setLimits(plies, timeSetting);
    hooks_.menusChanged();
    refreshInfoPanel();
}

void GameControl::setTimePerMove(float seconds) {
    timeSetting = seconds;
    if (!analyzeMode()) setLimits(depthSetting, seconds);
    hooks_.menusChanged();
    refreshInfoPanel();
}

void GameControl::setHashSize(int megabytes) {
    // Resizing needs the search stopped, which would throw away the move the computer is working
    // on, so it is refused then. An analysis can be stopped and begun again without loss to the
    // game.
    if (thinking() && !analyzeMode()) {
        refreshInfoPanel("The hash size can't be changed while the computer is thinking.");
        return;
    }
    stopEngineAndWait();
    if (engine_.setHashSize(megabytes))
        refreshInfoPanel("Hash table : " + std::to_string(megabytes) + " MB\n");
    else
        refreshInfoPanel("Couldn't allocate a " + std::to_string(megabytes) + " MB hash table, so it's still " +
                         std::to_string(engine_.hashSizeMB()) + " MB.\n");
    hooks_.menusChanged();
    hooks_.redraw();
    startAnalysis();
}

void GameControl::setThreadCount(int count) {
    // The helper contexts change only while no search runs: an analysis is
    // stopped and started again, a move search takes the count at its end.
    const bool restart = analyzeMode() && thinking();
    if (restart) stopEngineAndWait();
    {
        std::lock_guard<std::mutex> lock(limitsLock_);
        if (thinking()) {
            // The clamp keeps a parked count at 1 or more, because 0 in pendingThreads_ means that
            // no change is waiting.
            pendingThreads_ = std::clamp(count, 1, MaxThreads);
        } else {
            pendingThreads_ = 0;
            static_cast<void>(engine_.setThreads(count));
        }
    }
    if (restart) startAnalysis();
    hooks_.menusChanged();
}

int GameControl::threadSetting() {
    std::lock_guard<std::mutex> lock(limitsLock_);
    // A parked count comes first, so the setting shown is the one the user chose even before the
    // engine has taken it.
    return pendingThreads_ > 0 ? pendingThreads_ : engine_.threads();
}

void GameControl::setAnimationSeconds(float seconds) {
    animSeconds = seconds;
    hooks_.menusChanged();
}

// ---- The game ----

void GameControl::clearSelection() {
    selectedSquare = NoSquare;
    markerSquare = NoSquare;
    steps = StepState{};
}

// The search is stopped before the position is replaced, and analysis restarts after everything is
// in place. Without asNewRecord the document is kept.
void GameControl::newGame(const Position& position, bool asNewRecord) {
    stopEngineAndWait();
    if (endBanner()) hooks_.redraw();
    {
        std::lock_guard<std::mutex> lock(boardLock_);
        engine_.setPosition(position, asNewRecord);
    }
    if (asNewRecord) document = GameDocument{};
    if (!analyzeMode()) setComputerSide(preferredSide);
    clearSelection();
    refreshInfoPanel("");
    hooks_.redraw();
    startAnalysis();
}

void GameControl::stepPly(int delta) {
    stopEngineAndWait();  // the driver rewrites the record's ply while it searches
    gotoPly(engine_.game.ply + delta);
}

void GameControl::gotoPly(int ply) {
    stopEngineAndWait();
    {
        std::lock_guard<std::mutex> lock(boardLock_);
        // Stepping back from the start asks for ply -1, which becomes 0. The moves stay in the
        // record, so the user can step forward again.
        engine_.game.ply = std::max(ply, 0);
        replayGame(engine_.game, engine_.board, engine_.game.hashHistory);
    }
    clearSelection();
    endBanner();
    refreshInfoPanel();
    hooks_.redraw();
    startAnalysis();
}

// Finds the legal move by its two ends, so a multiple jump can be given as start and final cell.
// When several captures share both ends, the first one generated is returned; a cell off the
// playing squares gives NoMove.
Move GameControl::moveBetween(int fromCell, int toCell) const {
    const int fromBit = cellToBit(fromCell), toBit = cellToBit(toCell);
    if (fromBit == LightCell || toBit == LightCell) return NoMove;
    const Position board = boardSnapshot();
    MoveList moves;
    generateMoves(moves, board);
    for (const Move m : moves) {
        if (moveFrom(m) != fromBit) continue;
        const std::vector<int> path = movePathCells(m);
        if (path.back() == toCell) return m;
    }
    return NoMove;
}

// Returns false, with nothing changed, for an illegal move or while the computer is choosing its
// own. Legality is tested before the stop, so a wrong move does not interrupt a running analysis.
bool GameControl::userMove(Move move) {
    if (thinking() && !analyzeMode()) return false;
    MoveList moves;
    generateMoves(moves, boardSnapshot());
    bool legal = false;
    for (const Move m : moves) legal = legal || m == move;
    if (!legal) return false;
    stopEngineAndWait();
    recordMove(move);
    clearSelection();
    refreshInfoPanel();
    checkGameOver();
    hooks_.redraw();
    if (!analyzeMode() && computerPlays(computerSide_, engine_.board.sideToMove)) {
        MoveList replies;
        generateMoves(replies, engine_.board);
        if (replies.count > 0) goCommand();  // no search when the user's move ended the game
    } else {
        startAnalysis();
    }
    return true;
}

int GameControl::enterStep(int fromCell, int toCell) {
    std::lock_guard<std::mutex> lock(boardLock_);
    return tryStep(engine_.board, engine_.game, steps, fromCell, toCell);
}

namespace {
const char* const SetupText =
    "BOARD SETUP MODE.       (Click GO to end) \n(shift+click to erase pieces) \n(alt+click on a piece to set that "
    "color to move)";
}  // namespace

// The search has to end first because setupEdit changes engine_.board in place. While setupMode is
// on, startAnalysis refuses to run.
void GameControl::beginSetup() {
    stopEngineAndWait();
    if (endBanner()) hooks_.redraw();
    setupMode = true;
    clearSelection();
    setStatusText(SetupText);
    hooks_.redraw();
}

bool GameControl::setupEdit(int cell, int button, bool shift, bool alt) {
    std::lock_guard<std::mutex> lock(boardLock_);
    return setupClick(engine_.board, cell, button, shift, alt);
}

bool GameControl::endSetup() {
    if (!setupMode) return true;
    // The checks work on a copy. With a fault the method returns false, the board stays as edited
    // and setup goes on, with the instructions repeated below the fault.
    Position edited = boardSnapshot();
    refreshPosition(edited);
    if (const char* fault = setupPositionFault(edited)) {
        setStatusText(std::string(fault) + "\n" + SetupText);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(boardLock_);
        engine_.setPosition(edited, true);
    }
    document = GameDocument{};
    // Has to be cleared before startAnalysis below, which does nothing in setup mode.
    setupMode = false;
    clearSelection();
    refreshInfoPanel("");
    hooks_.redraw();
    startAnalysis();
    return true;
}

// Copies the other game's start, ply, moves and evaluations into the engine's record, then sets
// the position with false, not as a new record, since the record has just been filled.
void GameControl::takeGame(const GameRecord& game, const std::string& message, GameDocument taken) {
    stopEngineAndWait();
    if (endBanner()) hooks_.redraw();
    {
        std::lock_guard<std::mutex> lock(boardLock_);
        engine_.game.start = game.start;
        engine_.game.ply = game.ply;
        std::copy(std::begin(game.moves), std::end(game.moves), std::begin(engine_.game.moves));
        std::copy(std::begin(game.evals), std::end(game.evals), std::begin(engine_.game.evals));
        engine_.setPosition(game.start, false);
    }
    document = std::move(taken);
    setupMode = false;
    if (!analyzeMode()) setComputerSide(preferredSide);
    clearSelection();
    refreshInfoPanel(message);
    hooks_.redraw();
    startAnalysis();
}

// Replaces the panel's text but not the stored search text, so the next refreshInfoPanel() without
// a message brings the last report back.
void GameControl::showEval() { setStatusText(showEvalText(engine_, boardSnapshot())); }

void GameControl::clearHash() { engine_.tt.clear(); }

// ---- The banner ----

void GameControl::startBanner(Colour winner) {
    bannerStartMs.exchange(nowMilliseconds());
    bannerState.exchange(winner);
}

// The state 2 stands for no banner. Once more than 2500 ms have passed, the call that takes the
// banner down returns true and the following ones false, so the caller can redraw once.
bool GameControl::bannerTick() {
    if (nowMilliseconds() - bannerStartMs.load() > 2500) return bannerState.exchange(2) != 2;
    return false;
}

bool GameControl::endBanner() { return bannerState.exchange(2) != 2; }

double GameControl::bannerSeconds() const { return double(nowMilliseconds() - bannerStartMs.load()) / 1000.0; }

// ---- Shared state ----

Move GameControl::lastMove() const {
    // Uses the ply last published by updateMoveNumber, because the driver rewrites the record's
    // own ply while it searches. Ply 3 gives moves[2]; ply 0 has no move before it.
    const int ply = shownPly.load();
    std::lock_guard<std::mutex> lock(boardLock_);
    return ply > 0 && ply <= MaxGameMoves ? engine_.game.moves[ply - 1] : NoMove;
}

// Returns a copy, with the lock released again. boardLock_ is not recursive, so a caller must not
// already hold it.
Position GameControl::boardSnapshot() const {
    std::lock_guard<std::mutex> lock(boardLock_);
    return engine_.board;
}

// Fills the start, moves, evaluations and ply, and leaves the other fields of game alone. After
// stepping back to ply 4 of a 30-move game, the copy's ply is 30.
void GameControl::gameSnapshot(GameRecord& game) const {
    std::lock_guard<std::mutex> lock(boardLock_);
    game.start = engine_.game.start;
    std::copy(std::begin(engine_.game.moves), std::end(engine_.game.moves), std::begin(game.moves));
    std::copy(std::begin(engine_.game.evals), std::end(engine_.game.evals), std::begin(game.evals));
    // The whole record, moves after the current one included.
    game.ply = 0;
    while (game.ply < MaxGameMoves && game.moves[game.ply] != NoMove) ++game.ply;
}

void GameControl::setStatusText(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(textLock_);
        info_ = text;
    }
    fromEngine([](WindowHooks& h) { h.infoChanged(); });
}

void GameControl::showSearchReport(const ProgressReport& report) {
    ProgressReport shown = report;
    shown.computerSide = computerSide_.load();
    // On the engine thread, which owns the position searched: its move
    // number for the numbered line, and the endgame table's verdict on it
    // (the tables are read-only during the search).
    ReportRoot root;
    // Takes shownPly rather than the record's ply, which moves with the search.
    root.number = moveNumberAt(shownPly.load(), engine_.game.start.sideToMove);
    root.number.side = engine_.board.sideToMove;
    root.table = databaseOutcome(engine_, engine_.board);
    std::string whole;
    {
        std::lock_guard<std::mutex> lock(searchTextLock_);
        // The raw report and its root are kept besides the text, so that setDeveloperReport can
        // format them again without a new search.
        lastReport_ = shown;
        lastRoot_ = root;
        hasReport_ = true;
        lastSearchText_ = engineReportText(shown, root, developerReport_.load());
        whole = progressStatusLine(shown) + lastSearchText_;
    }
    setStatusText(whole);
}

void GameControl::setDeveloperReport(bool on) {
    if (developerReport_.exchange(on) == on) return;
    bool shown = false;
    {
        std::lock_guard<std::mutex> lock(searchTextLock_);
        if (hasReport_) lastSearchText_ = engineReportText(lastReport_, lastRoot_, on);
        // Noted under the lock and used after it, because composeInfo takes searchTextLock_ itself
        // and would deadlock if called inside.
        shown = hasReport_;
    }
    if (shown) composeInfo(nullptr);
}

PlayerScore GameControl::reportScore() const {
    std::lock_guard<std::mutex> lock(searchTextLock_);
    // The qualifier is needed: inside the class the plain name would find this method, not the
    // free function.
    return hasReport_ ? corvane::reportScore(lastReport_, lastRoot_) : PlayerScore{};
}

void GameControl::refreshInfoPanel() { composeInfo(nullptr); }
void GameControl::refreshInfoPanel(const std::string& message) { composeInfo(&message); }

// A null message keeps the last search text below the status line. Any message, even an empty one,
// replaces it and drops the stored report, after which reportScore returns an empty score.
void GameControl::composeInfo(const std::string* message) {
    const Position board = boardSnapshot();
    std::string head = panelStatusLine(board, analyzeMode(), engine_.depthLimit, engine_.timeLimit) + resultLine(board);
    std::string text;
    {
        std::lock_guard<std::mutex> lock(searchTextLock_);
        if (message) {
            lastSearchText_.clear();
            hasReport_ = false;
        }
        text = head + (message ? *message : lastSearchText_);
    }
    {
        std::lock_guard<std::mutex> lock(textLock_);
        info_ = std::move(text);
    }
    // The counter is brought up to date before the hook, so a window that reads both texts on
    // infoChanged gets the matching pair.
    updateMoveNumber();
    fromEngine([](WindowHooks& h) { h.infoChanged(); });
}

void GameControl::updateMoveNumber() {
    // While a search runs on the window's behalf the driver rewrites the
    // record; the engine thread itself may read it.
    if (thinking() && !onEngineThread) return;
    std::string counter;
    {
        std::lock_guard<std::mutex> lock(boardLock_);
        counter = moveCounterText(engine_.game);
        // Published together with the counter for lastMove and showSearchReport, which must not
        // depend on the record's ply during a search.
        shownPly = engine_.game.ply;
    }
    std::lock_guard<std::mutex> lock(textLock_);
    counter_ = std::move(counter);
}

// Returned by value, since the engine thread may replace the string as soon as the lock is
// released.
std::string GameControl::infoText() const {
    std::lock_guard<std::mutex> lock(textLock_);
    return info_;
}

std::string GameControl::moveCounter() const {
    std::lock_guard<std::mutex> lock(textLock_);
    return counter_;
}

}  // namespace corvane
