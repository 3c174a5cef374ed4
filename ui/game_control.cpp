#include "ui/game_control.h"

#include "board/movegen.h"
#include "book/book.h"
#include "search/driver.h"
#include "search/evaluate.h"
#include "search/startup.h"
#include "ui/panel.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace corvane {
namespace {

std::atomic<GameControl*> active{nullptr};

thread_local bool onEngineThread = false;

void engineThreadBody() {
    onEngineThread = true;
    if (GameControl* control = active.load())
        control->engineWork();
    else
        engine.thinking = 0;
}

void progressArrow(Move move) {
    if (GameControl* control = active.load()) control->postBestMove(move);
}

long long nowMilliseconds() { return nowMs(); }

}  // namespace

namespace {
// The driver's whole progress text (status line included) replaces the
// panel's info text.
void progressText(const std::string& text) {
    if (GameControl* control = active.load()) control->setStatusText(text);
}

// The opening book's messages (window thread, book keys).
void bookMessage(const std::string& text) {
    if (GameControl* control = active.load()) control->setStatusText(text);
}
}  // namespace

GameControl::GameControl(WindowHooks& hooks) : hooks_(hooks) {
    active.store(this);
    setEngineThreadBody(engineThreadBody);
    ProgressHooks progress;
    progress.text = progressText;
    progress.arrow = progressArrow;
    setProgressHooks(progress);
    setBookMessageSink(bookMessage);
    engine.windowExists = true;
}

GameControl::~GameControl() { shutdown(); }

void GameControl::shutdown() {
    {
        std::lock_guard<std::mutex> lock(hooksLock_);
        if (detached_) return;
        detached_ = true;
    }
    if (thinking()) {
        stopping = true;
        engine.stopRequested = 1;
        ++epoch_;
        const auto start = std::chrono::steady_clock::now();
        while (thinking() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            idleEvent().waitFor(std::chrono::milliseconds(10));
        stopping = false;
    }
    // The engine thread's last act on this object is to release this lock
    // after clearing thinking; taking it once orders that before our end.
    { std::lock_guard<std::mutex> lock(limitsLock_); }
    GameControl* self = this;
    active.compare_exchange_strong(self, nullptr);
    setProgressHooks(ProgressHooks{});
    setBookMessageSink(nullptr);
    engine.windowExists = false;
}

// ---- The engine protocol ----

void GameControl::startEngine() {
    idleEvent().waitFor(std::chrono::milliseconds(1000));
    engine.stopRequested = 0;
    searchEpoch_ = epoch_.load();
    searchStartMs_ = nowMilliseconds();
    engine.thinking = 1;
    goEvent().set();
}

void GameControl::moveNow() {
    if (!thinking()) return;
    engine.stopRequested = 1;
    idleEvent().waitFor(std::chrono::milliseconds(500));
}

void GameControl::stopEngineAndWait() {
    if (thinking()) {
        stopping = true;
        engine.stopRequested = 1;
        ++epoch_;
        const auto start = std::chrono::steady_clock::now();
        while (thinking() && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(5000))
            hooks_.serviceWhileWaiting();
        stopping = false;
    }
    arrowMove = NoMove;
}

void GameControl::startAnalysis() {
    if (!analyzeMode() || setupMode || thinking()) return;
    arrowMove = NoMove;
    engine.depthLimit = 64;
    engine.timeLimit = 1e9f;
    startEngine();
}

void GameControl::goCommand() {
    const bool wasAnalyzing = analyzeMode(), wasSetup = setupMode;
    if (!endSetup()) return;  // the edited position cannot be played
    if (wasAnalyzing && wasSetup) return;
    setAnalyzeMode(false);
    if (thinking()) {
        moveNow();
        return;
    }
    hooks_.menuEnablesChanged(true);
    // The computer takes over the side it moves for.
    engine.computerSide = engine.board.sideToMove;
    startEngine();
}

void GameControl::engineWork() {
    const unsigned epoch = searchEpoch_;
    const long long startMs = searchStartMs_;
    if (engine.analyzeMode.load()) {
        // 2. Analysis: the result is never played.
        searchPosition(engine.board, engine.mainThread);
    } else {
        // 3. The computer has taken over the side it moves for (goCommand
        // set it before the release, on the window thread that reads it).
        fromEngine([](WindowHooks& h) { h.menusChanged(); });
        const SearchResult result = searchPosition(engine.board, engine.mainThread);
        applyEngineMove(result.move, epoch, startMs);
    }
    // 4. Menus back, limits changed meanwhile, idle.
    fromEngine([](WindowHooks& h) { h.menuEnablesChanged(false); });
    std::lock_guard<std::mutex> lock(limitsLock_);
    if (limitsPending_) {
        engine.depthLimit = pendingDepth_;
        engine.timeLimit = pendingTime_;
        limitsPending_ = false;
    }
    engine.thinking = 0;
}

void GameControl::applyEngineMove(Move move, unsigned epoch, long long searchStartMs) {
    // 1. A quick reply is never shown instantly.
    if (animSeconds <= 0 && nowMilliseconds() - searchStartMs < 250)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // 2. A stopped search's move is dropped, also after a stop that gave up.
    if (stopping || epoch != epoch_.load()) return;
    markerSquare = NoSquare;
    if (move != NoMove) {
        animateMove(engine.board, move);
        if (stopping || epoch != epoch_.load()) return;
        recordMove(move);
        refreshInfoPanel();
        checkGameOver();
    }
    fromEngine([](WindowHooks& h) { h.redraw(); });
}

void applyJumpStep(Position& p, int fromBit, int toBit) {
    for (int d = 0; d < 4; ++d) {
        if (jumpTarget(d, fromBit) != toBit) continue;
        const u32 over = squareBit[neighbourTable[d][fromBit]];
        const u32 from = squareBit[fromBit], to = squareBit[toBit];
        u32& mine = (p.black & from) ? p.black : p.white;
        u32& theirs = (p.black & from) ? p.white : p.black;
        mine = (mine & ~from) | to;
        if (p.kings & from) p.kings = (p.kings & ~from) | to;
        theirs &= ~over;
        p.kings &= ~over;
        refreshPosition(p);
        return;
    }
}

void GameControl::animateMove(const Position& position, Move move) {
    if (animSeconds <= 0) return;
    Position copy = position;
    const int from = moveFrom(move);
    int to = moveTo(move);
    const int jumps = jumpCount(move);
    if (!animateStep(copy, from, to)) return;
    if (jumps > 0) applyJumpStep(copy, from, to);
    for (int k = 1; k < jumps; ++k) {
        const int next = to + jumpDelta[laterJumpDirection(move, k)];
        if (!animateStep(copy, to, next)) return;
        applyJumpStep(copy, to, next);
        to = next;
    }
}

bool GameControl::animateStep(const Position& position, int fromBit, int toBit) {
    const BoardGeometry g = hooks_.boardGeometry();
    const int fromCell = bitToCell(fromBit);
    const Point a = cellCenter(g, fromCell), b = cellCenter(g, bitToCell(toBit));
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double t = std::min(1.0, elapsed / double(animSeconds.load()));
        const double s = (3 - 2 * t) * t * t;
        const int x = a.x + int((b.x - a.x) * s), y = a.y + int((b.y - a.y) * s);
        fromEngine([&](WindowHooks& h) { h.drawAnimationFrame(position, fromCell, x, y); });
        if (t >= 1) return true;
        if (stopping) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void GameControl::recordMove(Move move) {
    std::lock_guard<std::mutex> lock(boardLock_);
    makeMove(engine.board, move);
    GameRecord& game = engine.game;
    if (game.ply <= MaxGameMoves - 1) {
        game.evals[game.ply] = NoEval;
        game.moves[game.ply] = move;
        game.ply += 1;
        game.moves[game.ply] = NoMove;
    }
}

void GameControl::checkGameOver() {
    MoveList moves;
    generateMoves(moves, engine.board);
    if (moves.count == 0) {
        const int winner = 1 - engine.board.sideToMove;
        fromEngine([winner](WindowHooks& h) { h.gameOver(winner); });
    }
}

void GameControl::postBestMove(Move move) {
    if (arrowMove.exchange(move) != move) fromEngine([](WindowHooks& h) { h.bestMoveChanged(); });
}

// ---- Modes and settings ----

void GameControl::setAnalyzeMode(bool on) {
    if (analyzeMode() == on) return;
    stopEngineAndWait();
    if (on) {
        setComputerSide(2);
        engine.analyzeMode = true;
        startAnalysis();
    } else {
        engine.analyzeMode = false;
        engine.depthLimit = depthSetting;
        engine.timeLimit = timeSetting;
    }
    hooks_.menusChanged();
    refreshInfoPanel();
    hooks_.redraw();
}

void GameControl::setComputerSide(int side) {
    engine.computerSide = u8(side);
    hooks_.menusChanged();
}

void GameControl::setLimits(int depth, float seconds) {
    std::lock_guard<std::mutex> lock(limitsLock_);
    if (thinking()) {
        limitsPending_ = true;
        pendingDepth_ = depth;
        pendingTime_ = seconds;
    } else {
        engine.depthLimit = depth;
        engine.timeLimit = seconds;
    }
}

void GameControl::setDepth(int plies) {
    depthSetting = plies;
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
    if (thinking() && !analyzeMode()) {
        refreshInfoPanel("The hash size can't be changed while the computer is thinking.");
        return;
    }
    stopEngineAndWait();
    int old = engine.tt.sizeMB;
    if (engine.tt.allocate(megabytes)) {
        refreshInfoPanel("Hash table : " + std::to_string(megabytes) + " MB\n");
    } else {
        // The old size fitted before; if even that fails now the table is
        // left empty and the search runs without one.
        if (!engine.tt.allocate(old)) old = 0;
        refreshInfoPanel("Couldn't allocate a " + std::to_string(megabytes) + " MB hash table, so it's still " +
                   std::to_string(old) + " MB.\n");
    }
    hooks_.menusChanged();
    hooks_.redraw();
    startAnalysis();
}

void GameControl::setThreadCount(int count) {
    engine.threadCount = std::clamp(count, 1, MaxThreads);
    if (analyzeMode() && thinking()) {
        stopEngineAndWait();
        startAnalysis();
    }
    hooks_.menusChanged();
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

void GameControl::newGame(const Position& position, bool asNewRecord) {
    stopEngineAndWait();
    if (endBanner()) hooks_.redraw();
    {
        std::lock_guard<std::mutex> lock(boardLock_);
        setGamePosition(position, asNewRecord);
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
    gotoPly(engine.game.ply + delta);
}

void GameControl::gotoPly(int ply) {
    stopEngineAndWait();
    {
        std::lock_guard<std::mutex> lock(boardLock_);
        engine.game.ply = std::max(ply, 0);
        replayGame(engine.game, engine.board, engine.game.hashHistory);
    }
    clearSelection();
    endBanner();
    refreshInfoPanel();
    hooks_.redraw();
    startAnalysis();
}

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
    if (!analyzeMode() && engine.board.sideToMove == engine.computerSide) {
        MoveList replies;
        generateMoves(replies, engine.board);
        if (replies.count > 0) goCommand();  // no search when the user's move ended the game
    } else {
        startAnalysis();
    }
    return true;
}

int GameControl::enterStep(int fromCell, int toCell) {
    std::lock_guard<std::mutex> lock(boardLock_);
    return tryStep(engine.board, engine.game, steps, fromCell, toCell);
}

namespace {
const char* const SetupText =
    "BOARD SETUP MODE.       (Click GO to end) \n(shift+click to erase pieces) \n(alt+click on a piece to set that "
    "color to move)";
}  // namespace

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
    return setupClick(engine.board, cell, button, shift, alt);
}

bool GameControl::endSetup() {
    if (!setupMode) return true;
    Position edited = boardSnapshot();
    refreshPosition(edited);
    if (const char* fault = setupPositionFault(edited)) {
        setStatusText(std::string(fault) + "\n" + SetupText);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(boardLock_);
        setGamePosition(edited, true);
    }
    document = GameDocument{};
    setupMode = false;
    clearSelection();
    refreshInfoPanel("");
    hooks_.redraw();
    startAnalysis();
    return true;
}

void GameControl::takeGame(const GameRecord& game, const std::string& message, GameDocument taken) {
    stopEngineAndWait();
    if (endBanner()) hooks_.redraw();
    {
        std::lock_guard<std::mutex> lock(boardLock_);
        engine.game.start = game.start;
        engine.game.ply = game.ply;
        std::copy(std::begin(game.moves), std::end(game.moves), std::begin(engine.game.moves));
        std::copy(std::begin(game.evals), std::end(game.evals), std::begin(engine.game.evals));
        setGamePosition(game.start, false);
    }
    document = std::move(taken);
    setupMode = false;
    if (!analyzeMode()) setComputerSide(preferredSide);
    clearSelection();
    refreshInfoPanel(message);
    hooks_.redraw();
    startAnalysis();
}

void GameControl::showEval() { setStatusText(showEvalText(boardSnapshot())); }

void GameControl::clearHash() { engine.tt.clear(); }

// ---- The banner ----

void GameControl::startBanner(int winner) {
    bannerStartMs.exchange(nowMilliseconds());
    bannerState.exchange(winner);
}

bool GameControl::bannerTick() {
    if (nowMilliseconds() - bannerStartMs.load() > 2500) return bannerState.exchange(2) != 2;
    return false;
}

bool GameControl::endBanner() { return bannerState.exchange(2) != 2; }

double GameControl::bannerSeconds() const { return double(nowMilliseconds() - bannerStartMs.load()) / 1000.0; }

// ---- Shared state ----

Move GameControl::lastMove() const {
    const int ply = shownPly.load();
    std::lock_guard<std::mutex> lock(boardLock_);
    return ply > 0 && ply <= MaxGameMoves ? engine.game.moves[ply - 1] : NoMove;
}

Position GameControl::boardSnapshot() const {
    std::lock_guard<std::mutex> lock(boardLock_);
    return engine.board;
}

void GameControl::gameSnapshot(GameRecord& game) const {
    std::lock_guard<std::mutex> lock(boardLock_);
    game.start = engine.game.start;
    std::copy(std::begin(engine.game.moves), std::end(engine.game.moves), std::begin(game.moves));
    std::copy(std::begin(engine.game.evals), std::end(engine.game.evals), std::begin(game.evals));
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

void GameControl::refreshInfoPanel() { composeInfo(nullptr); }
void GameControl::refreshInfoPanel(const std::string& message) { composeInfo(&message); }

void GameControl::composeInfo(const std::string* message) {
    const Position board = boardSnapshot();
    std::string head = panelStatusLine(board, analyzeMode(), engine.depthLimit, engine.timeLimit) + resultLine(board);
    std::string text;
    {
        std::lock_guard<std::mutex> lock(engine.infoLock);
        if (message) engine.lastSearchText.clear();
        text = head + (message ? *message : engine.lastSearchText);
    }
    {
        std::lock_guard<std::mutex> lock(textLock_);
        info_ = std::move(text);
    }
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
        counter = moveCounterText(engine.game);
        shownPly = engine.game.ply;
    }
    std::lock_guard<std::mutex> lock(textLock_);
    counter_ = std::move(counter);
}

std::string GameControl::infoText() const {
    std::lock_guard<std::mutex> lock(textLock_);
    return info_;
}

std::string GameControl::moveCounter() const {
    std::lock_guard<std::mutex> lock(textLock_);
    return counter_;
}

}  // namespace corvane
