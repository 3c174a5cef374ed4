#include "ui/game_window.h"

#include "board/movegen.h"
#include "search/startup.h"

namespace corvane {

KeyCommand keyCommand(int keyCode, bool ctrl, int computerSide, bool searching, bool analyzing) {
    const bool stepFreely = computerSide == 2 && (!searching || analyzing);
    switch (keyCode) {
    case key::Left: return KeyCommand::PreviousPly;
    case key::Right: return KeyCommand::NextPly;
    case key::Home: return stepFreely ? KeyCommand::FirstPly : KeyCommand::None;
    case key::End: return stepFreely ? KeyCommand::LastPly : KeyCommand::None;
    case 'A': return KeyCommand::ToggleAnalyze;
    case 'E': return KeyCommand::ShowEval;
    case 'G': return KeyCommand::Go;
    case 'H': return KeyCommand::ClearHash;
    case 'M': return KeyCommand::MoveNow;
    default: (void)ctrl; return KeyCommand::None;
    }
}

GameWindow::GameWindow(unsigned hardwareThreads) : menus_(buildMenuBar(hardwareThreads)), control_(*this) {}

void GameWindow::start() {
    // A new window starts as the process does: no analysis, full depth.
    engine.analyzeMode = false;
    engine.depthLimit = 64;
    refreshMenuEnables(false);
    control_.depthSetting = engine.depthLimit;
    control_.setTimePerMove(1.0f);
    Position startPosition;
    setStartPosition(startPosition);
    control_.newGame(startPosition, true);
    control_.setMessage(engineReport());
    refreshMenus();
}

void GameWindow::refreshMenus() {
    updateMenus(menus_, {control_.depthSetting, control_.timeSetting, control_.analyzeMode(),
                         int(engine.computerSide), engine.tt.sizeMB, engine.threadCount.load(),
                         control_.animSeconds.load()});
}

void GameWindow::refreshMenuEnables(bool grayed) { setMenuEnables(menus_, grayed); }

void GameWindow::onCommand(int id) {
    GameControl& c = control_;
    const CommandValue value = commandValue(id);
    switch (value.kind) {
    case CommandValue::Depth: c.setDepth(int(value.value)); return;
    case CommandValue::Time: c.setTimePerMove(float(value.value)); return;
    case CommandValue::Hash: c.setHashSize(int(value.value)); return;
    case CommandValue::Threads: c.setThreadCount(int(value.value)); return;
    case CommandValue::None: break;
    }
    switch (id) {
    case cmd::Exit: quit(); break;
    case cmd::NewGame: {
        Position startPosition;
        setStartPosition(startPosition);
        c.newGame(startPosition, true);
        break;
    }
    case cmd::FlipBoard: {
        std::lock_guard<std::mutex> lock(geometryLock_);
        geometry_.flipped = !geometry_.flipped;
    }
        redraw();
        break;
    case cmd::ComputerOff: c.setAnalyzeMode(false), c.setComputerSide(2); break;
    case cmd::PlaysBlack: c.setAnalyzeMode(false), c.setComputerSide(0); break;
    case cmd::PlaysWhite: c.setAnalyzeMode(false), c.setComputerSide(1); break;
    case cmd::Analyze: c.setAnalyzeMode(true); break;
    case cmd::MoveNow: c.moveNow(); break;
    case cmd::AnimationOff:
    case cmd::AnimationQuarter:
    case cmd::AnimationHalf: c.setAnimationSeconds(animationItemValues[id - cmd::AnimationOff]); break;
    case cmd::ClearHash: c.clearHash(); break;
    case cmd::ShowEval: c.showEval(); break;
    default: break;
    }
}

bool GameWindow::onKey(int keyCode, bool ctrl) {
    GameControl& c = control_;
    switch (keyCommand(keyCode, ctrl, engine.computerSide, c.thinking(), c.analyzeMode())) {
    case KeyCommand::None: return false;
    case KeyCommand::PreviousPly: c.stepPly(-1); break;
    case KeyCommand::NextPly: c.stepPly(+1); break;
    case KeyCommand::FirstPly: c.gotoPly(0); break;
    case KeyCommand::LastPly: c.gotoPly(MaxGameMoves + 1); break;
    case KeyCommand::ToggleAnalyze: c.setAnalyzeMode(!c.analyzeMode()); break;
    case KeyCommand::ShowEval: c.showEval(); break;
    case KeyCommand::Go: c.goCommand(); break;
    case KeyCommand::ClearHash: c.clearHash(); break;
    case KeyCommand::MoveNow: c.moveNow(); break;
    }
    return true;
}

void GameWindow::onBoardClick(double x, double y) {
    GameControl& c = control_;
    if (c.thinking() && !c.analyzeMode()) return;  // the computer is moving
    const int cell = cellAtPoint(boardGeometry(), x, y);
    const Position board = c.boardSnapshot();
    const int bit = cell == NoSquare ? LightCell : cellToBit(cell);
    const u32 own = board.sideToMove == Black ? board.black : board.white;
    if (bit != LightCell && (own & squareBit[bit])) {
        // A piece of the side to move: (re)select it when it can move.
        MoveList moves;
        generateMoves(moves, board);
        bool canMove = false;
        for (const Move m : moves) canMove = canMove || moveFrom(m) == bit;
        c.selectedSquare = canMove ? cell : NoSquare;
        redraw();
        return;
    }
    if (c.selectedSquare != NoSquare && cell != NoSquare) {
        const Move move = c.moveBetween(c.selectedSquare, cell);
        if (move != NoMove) {
            c.userMove(move);
            return;
        }
    }
    c.selectedSquare = NoSquare;
    redraw();
}

bool GameWindow::onResize(int width, int height) {
    std::lock_guard<std::mutex> lock(geometryLock_);
    return layoutBoard(geometry_, width, height, panelHeight);
}

BoardGeometry GameWindow::boardGeometry() const {
    std::lock_guard<std::mutex> lock(geometryLock_);
    return geometry_;
}

BoardScene GameWindow::scene() const {
    BoardScene s;
    s.position = control_.boardSnapshot();
    s.geometry = boardGeometry();
    s.selected = control_.selectedSquare;
    s.marker = control_.markerSquare;
    s.arrow = control_.analyzeMode() ? control_.arrowMove.load() : NoMove;
    s.bannerState = control_.bannerState.load();
    s.bannerSeconds = control_.bannerSeconds();
    return s;
}

}  // namespace corvane
