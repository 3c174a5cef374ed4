#include "ui/game_window.h"

#include "board/movegen.h"
#include "book/book.h"
#include "pdn/paste.h"
#include "pdn/pdn_read.h"
#include "pdn/pdn_write.h"
#include "board/file.h"
#include "ui/game_document.h"
#include "ui/game_file.h"
#include "ui/move_hints.h"
#include "ui/move_list.h"
#include "search/progress.h"
#include "search/startup.h"
#include "ui/panel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

namespace corvane {

KeyCommand keyCommand(int keyCode, bool ctrl, ComputerSide computerSide, bool searching, bool analyzing) {
    (void)computerSide;
    const bool stepFreely = !searching || analyzing;
    switch (keyCode) {
    case key::Z: return ctrl ? KeyCommand::TakeBack : KeyCommand::None;
    case key::Left: return KeyCommand::PreviousPly;
    case key::Right: return KeyCommand::NextPly;
    case key::PageUp: return KeyCommand::PageBack;
    case key::PageDown: return KeyCommand::PageForward;
    case key::Home: return stepFreely ? KeyCommand::FirstPly : KeyCommand::None;
    case key::End: return stepFreely ? KeyCommand::LastPly : KeyCommand::None;
    case 'A': return KeyCommand::ToggleAnalyze;
    case 'C': return ctrl ? KeyCommand::CopyTranscript : KeyCommand::CopyPosition;
    case 'E': return KeyCommand::ShowEval;
    case 'G': return KeyCommand::Go;
    case 'H': return KeyCommand::ClearHash;
    case 'M': return KeyCommand::MoveNow;
    case 'S': return KeyCommand::BookSave;
    case 'T': return KeyCommand::ShowTableEntry;
    case 'V': return ctrl ? KeyCommand::PasteAny : KeyCommand::PastePosition;
    case '2': return KeyCommand::BookMinus;
    case '3': return KeyCommand::BookEven;
    case '4': return KeyCommand::BookPlus;
    case '6': return KeyCommand::BookRemove;
    default: return KeyCommand::None;
    }
}

std::string tableEntryText(const TranspositionTable& table, const Position& board) {
    if (!table.buckets) return "No TT Entry for board";
    const TTEntry e = table.findSlot(board.hash, 0)->load();
    if (e.key != u32(board.hash >> 32)) return "No TT Entry for board";
    const bool black = board.sideToMove == Black;
    const char* bound = "<=";
    if (e.bound() == BoundExact) bound = "=";
    else if (e.bound() == BoundLower) bound = black ? "<=" : ">=";
    else if (e.bound() == BoundUpper) bound = black ? ">=" : "<=";
    const int sign = black ? -1 : 1;
    return "Depth  " + std::to_string(int(e.depth)) + "\nEval " + bound + " " + std::to_string(sign * e.score) +
           "\nMove  " + moveText(e.move) + "\nBoardEval  " + std::to_string(sign * e.eval);
}

GameWindow::GameWindow(unsigned hardwareThreads)
    : menus_(buildMenuBar(hardwareThreads)), engine_(std::make_unique<Engine>()), control_(*this, *engine_) {}

void GameWindow::start() {
    // A new window starts with no analysis, at full depth.
    engine_->depthLimit = 64;
    refreshMenuEnables(false);
    control_.depthSetting = engine_->depthLimit;
    control_.setTimePerMove(1.0f);
    Position startPosition;
    setStartPosition(startPosition);
    control_.newGame(startPosition, true);
    control_.refreshInfoPanel(engineReport(*engine_));
    refreshMenus();
}

void GameWindow::refreshMenus() {
    updateMenus(menus_, {control_.depthSetting, control_.timeSetting, control_.analyzeMode(),
                         control_.computerSide(), engine_->tt.sizeMB, engine_->threadCount.load(),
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
    case cmd::ComputerOff: c.setAnalyzeMode(false), c.setComputerSide(c.preferredSide = ComputerSide::None); break;
    case cmd::PlaysBlack: c.setAnalyzeMode(false), c.setComputerSide(c.preferredSide = ComputerSide::Black); break;
    case cmd::PlaysWhite: c.setAnalyzeMode(false), c.setComputerSide(c.preferredSide = ComputerSide::White); break;
    case cmd::Analyze: c.setAnalyzeMode(true); break;
    case cmd::MoveNow: c.moveNow(); break;
    case cmd::AnimationOff:
    case cmd::AnimationQuarter:
    case cmd::AnimationHalf: c.setAnimationSeconds(animationItemValues[id - cmd::AnimationOff]); break;
    case cmd::ClearHash: c.clearHash(); break;
    case cmd::ShowEval: c.showEval(); break;
    case cmd::PositionEdit:
        if (c.setupMode) c.endSetup();
        else c.beginSetup();
        break;
    case cmd::UserLevel: showLevelDialog(); break;
    case cmd::CopyPosition: copyPosition(); break;
    case cmd::CopyTranscript: copyTranscript(); break;
    case cmd::PastePosition: pastePosition(); break;
    case cmd::PasteTranscript: pasteTranscript(); break;
    case cmd::SaveGame: {
        const std::string path = chooseGameFile(true);
        if (!path.empty()) saveGame(path);
        break;
    }
    case cmd::LoadGame: {
        const std::string path = chooseGameFile(false);
        if (!path.empty()) loadGame(path);
        break;
    }
    default: break;
    }
}

bool GameWindow::onKey(int keyCode, bool ctrl) {
    GameControl& c = control_;
    const KeyCommand command = keyCommand(keyCode, ctrl, c.computerSide(), c.thinking(), c.analyzeMode());
    switch (command) {
    case KeyCommand::None: return false;
    case KeyCommand::PreviousPly: c.stepPly(-1); break;
    case KeyCommand::NextPly: c.stepPly(+1); break;
    case KeyCommand::PageBack: c.stepPly(-PliesPerPage); break;
    case KeyCommand::PageForward: c.stepPly(+PliesPerPage); break;
    case KeyCommand::FirstPly: c.gotoPly(0); break;
    case KeyCommand::LastPly: c.gotoPly(MaxGameMoves + 1); break;
    case KeyCommand::ToggleAnalyze: c.setAnalyzeMode(!c.analyzeMode()); break;
    case KeyCommand::ShowEval: c.showEval(); break;
    case KeyCommand::Go: c.goCommand(); break;
    case KeyCommand::ClearHash:
        c.clearHash();
        c.setStatusText("Hash Cleared");
        break;
    case KeyCommand::MoveNow: c.moveNow(); break;
    case KeyCommand::CopyPosition: copyPosition(); break;
    case KeyCommand::CopyTranscript: copyTranscript(); break;
    case KeyCommand::PastePosition: pastePosition(); break;
    case KeyCommand::PasteAny: pasteAny(); break;
    case KeyCommand::ShowTableEntry: c.setStatusText(tableEntryText(engine_->tt, c.boardSnapshot())); break;
    case KeyCommand::BookMinus:
    case KeyCommand::BookEven:
    case KeyCommand::BookPlus:
    case KeyCommand::BookRemove:
    case KeyCommand::BookSave: bookKey(command); break;
    case KeyCommand::TakeBack: takeBack(); break;
    }
    return true;
}

// ---- Mouse ----

void GameWindow::setHint(const std::string& text) {
    if (text == hint_) return;
    hint_ = text;
    showHint(text);
}

void GameWindow::takeBack() {
    GameControl& c = control_;
    c.stopEngineAndWait();
    const int ply = c.shownPly.load();
    if (ply <= 0) {
        setHint("There is no move to take back.");
        return;
    }
    // Taking back only the computer's reply would leave it to move again.
    const Position start = c.boardSnapshot();
    const ComputerSide computer = c.computerSide();
    const bool computerReplied = computer != ComputerSide::None && !c.analyzeMode() &&
                                 !computerPlays(computer, start.sideToMove) && ply >= 2;
    c.gotoPly(ply - (computerReplied ? 2 : 1));
    setHint("");
}

void GameWindow::showMove(int movePly) { control_.gotoPly(movePly + 1); }

void GameWindow::onLeftDown(int x, int y, bool shift, bool alt) {
    focusBoard();
    GameControl& c = control_;
    if (c.thinking() && !c.analyzeMode()) {
        // The computer is moving.
        if (cellAtPoint(boardGeometry(), x, y) != NoSquare)
            setHint("The computer is thinking: wait for its move, or press M to make it move now.");
        return;
    }
    const int cell = cellAtPoint(boardGeometry(), x, y);
    if (cell == NoSquare) return;
    squareClicked(cell, 0, shift, alt);
    if (!c.setupMode && cell == c.selectedSquare) {
        beginDrag(drag_, boardGeometry(), cell, x, y);
        capturePointer();
    }
}

void GameWindow::onRightDown(int x, int y, bool shift, bool alt) {
    const int cell = cellAtPoint(boardGeometry(), x, y);
    if (cell != NoSquare) squareClicked(cell, 1, shift, alt);
}

void GameWindow::onPointerMove(int x, int y, bool leftDown) {
    if (!leftDown || drag_.source == NoSquare) return;
    if (!drag_.dragging) {
        const Point threshold = dragDistance();
        if (std::abs(x - drag_.press.x) <= threshold.x && std::abs(y - drag_.press.y) <= threshold.y) return;
        drag_.dragging = true;
    }
    drag_.pointer = {x, y};
    MovePaths paths;
    movePathsFrom(control_.boardSnapshot(), drag_.source, paths);
    dragMoved(drag_, boardGeometry(), paths);
    redraw();
}

void GameWindow::resetDrag() {
    drag_.reset();
    if (holdsPointer()) releasePointer();
}

void GameWindow::onLeftUp(int x, int y) {
    focusBoard();
    if (drag_.source == NoSquare) return;
    if (!drag_.dragging) {
        resetDrag();
        redraw();
        return;
    }
    drag_.pointer = {x, y};
    MovePaths paths;
    movePathsFrom(control_.boardSnapshot(), drag_.source, paths);
    dragMoved(drag_, boardGeometry(), paths);
    const int source = drag_.source, target = drag_.hoverTarget;
    resetDrag();
    GameControl& c = control_;
    if (source == c.selectedSquare && (!c.thinking() || c.analyzeMode())) drop(source, target);
    if (c.selectedSquare == source) redraw();  // the piece goes back to its cell
}

void GameWindow::onCaptureLost() {
    if (drag_.source == NoSquare) return;
    resetDrag();
    redraw();
}

void GameWindow::squareClicked(int cell, int button, bool shift, bool alt) {
    GameControl& c = control_;
    if (c.setupMode) {
        if ((button == 0 || button == 1) && c.setupEdit(cell, button, shift, alt)) redraw();
        return;
    }
    if (button != 0) return;
    if (c.markerSquare.exchange(NoSquare) != NoSquare) redraw();
    const Position board = c.boardSnapshot();
    setHint(clickRefusal(board, cell, c.selectedSquare, c.steps.jumpSteps > 0));
    const int bit = cellToBit(cell);
    if (bit == LightCell) return;
    const u32 own = board.sideToMove == Black ? board.black : board.white;
    if (own & squareBit[bit]) {
        if (c.steps.jumpSteps > 0) {
            // Half a multi-jump is entered: no other piece may be chosen.
            if (cell != c.selectedSquare) {
                c.markerSquare = cell;
                redraw();
            }
            return;
        }
        MovePaths paths;
        movePathsFrom(board, cell, paths);
        if (paths.count == 0) {
            c.selectedSquare = NoSquare;
            c.markerSquare = cell;
        } else {
            c.selectedSquare = cell;
        }
        redraw();
        return;
    }
    if (((board.black | board.white) & squareBit[bit]) || c.selectedSquare == NoSquare) return;
    if (c.analyzeMode()) {
        MovePaths paths;
        movePathsFrom(board, c.selectedSquare, paths);
        bool reachable = false;
        for (int p = 0; p < paths.count; ++p) reachable = reachable || paths.paths[p].cells[0] == cell;
        if (!reachable) return;  // the analysis goes on undisturbed
        c.stopEngineAndWait();
    }
    if (c.thinking()) return;  // the board is the engine thread's
    const int result = c.enterStep(c.selectedSquare, cell);
    if (result == StepPartial) {
        c.selectedSquare = cell;
        c.refreshInfoPanel();
        redraw();
    } else if (result == StepCompleted) {
        c.selectedSquare = NoSquare;
        c.refreshInfoPanel();
        redraw();
        c.checkGameOver();
        const Position after = c.boardSnapshot();
        if (!c.analyzeMode() && computerPlays(c.computerSide(), after.sideToMove) && countMoves(after) > 0)
            c.goCommand();
        c.startAnalysis();
    }
}

void GameWindow::drop(int source, int target) {
    (void)source;
    if (target == NoSquare) {
        if (drag_.ambiguousSquare != NoSquare)
            control_.setStatusText(
                "More than one jump path ends on that square :\ndrag the piece over each square it lands on.");
        return;
    }
    const int length = drag_.dropLength;
    int cells[MaxPathCells];
    std::copy(drag_.drop, drag_.drop + length, cells);
    for (int i = 0; i < length; ++i) {
        squareClicked(cells[i], 0);
        if (control_.selectedSquare != cells[i]) break;
    }
}

// ---- Panel and level dialog ----

void GameWindow::onPanelCommand(int id) {
    GameControl& c = control_;
    switch (id) {
    case panel::First: c.gotoPly(0); break;
    case panel::Last: c.gotoPly(MaxGameMoves + 1); break;
    case panel::Previous: c.stepPly(-1); break;
    case panel::Next: c.stepPly(+1); break;
    case panel::Retract: c.stepPly(-2); break;
    case panel::Go:
        if (c.endSetup()) c.goCommand();
        focusBoard();
        break;
    default: break;
    }
}

void GameWindow::applyLevel(const std::string& depthText, const std::string& secondsText) {
    control_.setDepth(levelDepth(depthText));
    if (const std::optional<float> seconds = levelSeconds(secondsText)) control_.setTimePerMove(*seconds);
    refreshMenus();
}

// ---- Clipboard ----

void GameWindow::putClipboardText(const std::string& text) {
    control_.setStatusText(text);
    if (!writeClipboard(text)) control_.setStatusText("Cannot Open Clipboard");
}

bool GameWindow::getClipboardText(std::string& text, std::size_t limit) {
    text.clear();
    if (!readClipboard(text)) {
        control_.setStatusText("No Clipboard Data");
        return false;
    }
    // Text ends at its first zero byte, as the clipboard's text format does.
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    if (text.size() > limit) text.resize(limit);
    return true;
}

namespace {
// FEN text of a position that can be played, or why it is not one: the
// reader takes square lists of any length, so a text with more than 12
// pieces a side is refused here.
bool readPlayablePosition(const std::string& text, Position& position, std::string* why = nullptr) {
    Position read;
    if (!parseFen(text, read, why)) return false;
    if (const char* fault = setupPositionFault(read)) {
        if (why) *why = fault;
        return false;
    }
    position = read;
    return true;
}

// Text that means to be a FEN position: its first word is the side to move
// and a colon ("B:", "W:"), as the clipboard's FEN texts begin.
bool looksLikeFen(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    return i + 1 < text.size() && (text[i] == 'B' || text[i] == 'W') && text[i + 1] == ':';
}

// At most a few lines of pasted text, to show after a refusal.
std::string excerpt(const std::string& text) {
    std::string shown = text.substr(0, 200);
    if (shown.size() < text.size()) shown += "...";
    return shown;
}

std::string positionRefusal(const std::string& why, const std::string& text) {
    std::string reason = why;
    if (!reason.empty() && reason.back() != '.') reason += '.';
    return "Can't paste that position: " + reason + "\n" + excerpt(text);
}

}  // namespace

std::string withGameExtension(const std::string& path) {
    const std::filesystem::path p(path);
    if (p.has_filename() && !p.has_extension()) return path + ".pdn";
    return path;
}

void GameWindow::copyPosition() { putClipboardText(writeFen(control_.boardSnapshot())); }

std::string GameWindow::gameText() const {
    auto game = std::make_unique<GameRecord>();
    control_.gameSnapshot(*game);
    return writeGameText(control_.document, *game, ProgramTitle);
}

void GameWindow::copyTranscript() { putClipboardText(gameText()); }

void GameWindow::pastePosition() {
    std::string text;
    if (!getClipboardText(text, ClipboardPositionLimit)) return;
    GameControl& c = control_;
    c.stopEngineAndWait();
    Position pasted;
    std::string why;
    if (!readPlayablePosition(text, pasted, &why)) {
        c.setStatusText(positionRefusal(why, text));
        return;
    }
    c.setupMode = false;
    c.newGame(pasted, true);
    c.refreshInfoPanel(text);
}

void GameWindow::pasteTranscript() {
    std::string text;
    if (getClipboardText(text, ClipboardGameLimit)) loadGameText(text);
}

void GameWindow::loadGameText(const std::string& text) {
    // A game whose start cannot be read would silently become a game from
    // the standard start: refused instead, with the reason.
    if (const std::optional<std::string> fault = fenTagFault(text)) {
        control_.setStatusText("Can't take that game: " + *fault);
        return;
    }
    auto game = std::make_unique<GameRecord>();
    (void)parsePdnGame(*game, text);  // a game with an illegal move keeps the moves before it
    GameDocument document = readGameDocument(text, *game);
    control_.takeGame(*game, text, std::move(document));
}

void GameWindow::pasteAny() {
    std::string text;
    if (!getClipboardText(text, ClipboardGameLimit)) return;
    Position scratch;
    std::string why;
    if (readPlayablePosition(text, scratch, &why)) {
        pastePosition();
        return;
    }
    if (looksLikeFen(text)) {
        control_.setStatusText(positionRefusal(why, text));
        return;
    }
    if (const std::optional<std::string> fault = fenTagFault(text)) {
        control_.setStatusText("Can't paste that game: " + *fault);
        return;
    }
    auto game = std::make_unique<GameRecord>();
    const PasteVerdict verdict = checkPastedGame(*game, text);
    if (verdict.accepted)
        loadGameText(text);
    else
        control_.setStatusText(verdict.message);
}

// ---- Files ----

void GameWindow::saveGame(const std::string& chosen) {
    const std::string path = withGameExtension(chosen);
    std::string why;
    if (!writeWholeFile(path, gameText(), &why))
        control_.setStatusText("Couldn't save the game to " + path + " (" + why +
                               ")\n(the file that was there is unchanged).");
    else
        control_.setStatusText("Game saved to " + path);
}

void GameWindow::loadGame(const std::string& path) {
    // Only a regular file of at most the limit is read: a pipe, a FIFO or
    // a device could keep this thread, and so the window, waiting.
    const GameFile file = readGameFile(path, std::size_t(GameFileLimit));
    if (!file.ok()) {
        control_.setStatusText(gameFileProblem(path, file, std::size_t(GameFileLimit)));
        return;
    }
    const std::string& text = file.bytes;
    // The index reads tags and counts moves without playing them; only the
    // game chosen is read whole.
    const GameList games(indexPdnGames(text));
    // A file without a game or a tag (empty, or not PDN at all) would
    // replace the game on the board with an empty one: refused, the game
    // stays. Tags alone (a FEN tag without moves) still open.
    if (games.size() == 0 && text.find('[') == std::string::npos) {
        control_.setStatusText("Can't open " + path + ": it holds no game.");
        return;
    }
    if (games.size() <= 1) {
        loadGameFromFile(path, games.size() == 1 ? pdnGameText(text, games.game(0)) : std::string_view(text));
        return;
    }
    const int chosen = chooseGame(path, games);
    if (chosen < 0 || chosen >= games.size()) return;
    loadGameFromFile(path, pdnGameText(text, games.game(chosen)), chosen + 1);
}

void GameWindow::loadGameFromFile(const std::string& path, std::string_view gameText, int number) {
    const std::string which = number > 0 ? gameLabel(number - 1, std::filesystem::path(path).filename().string())
                                         : "the game in " + path;
    if (const std::optional<std::string> fault = fenTagFault(gameText)) {
        control_.setStatusText("Can't open " + which + ": " + *fault);
        return;
    }
    if (isOtherGameType(gameText)) {
        control_.setStatusText("Can't open " + which + ": it is not an 8x8 checkers game.");
        return;
    }
    control_.stopEngineAndWait();
    auto game = std::make_unique<GameRecord>();
    const PdnFault fault = readPdnGame(*game, gameText);
    GameDocument document = readGameDocument(gameText, *game);
    // A loaded game opens at its start, its moves ready to step through.
    game->ply = 0;
    std::string message;
    if (fault != PdnFault::None) {
        message = which + " " + pdnFaultClause(fault) + ": the moves before the fault are kept.";
        message[0] = char(std::toupper(static_cast<unsigned char>(message[0])));
    }
    control_.takeGame(*game, message, std::move(document));
}

// ---- Opening book keys ----

void GameWindow::bookKey(KeyCommand command) {
    GameControl& c = control_;
    if (!engine_->book) return;
    // The search reads the book when it starts: an analysis is stopped and
    // restarted around the edit, a move search is left alone.
    if (c.thinking() && !c.analyzeMode()) {
        c.setStatusText("The book can't be changed while the computer is thinking.");
        return;
    }
    c.stopEngineAndWait();
    const Position board = c.boardSnapshot();
    switch (command) {
    case KeyCommand::BookMinus: addBookPosition(*engine_->book, board, -1, false); break;
    case KeyCommand::BookEven: addBookPosition(*engine_->book, board, 0, false); break;
    case KeyCommand::BookPlus: addBookPosition(*engine_->book, board, +1, false); break;
    case KeyCommand::BookRemove: removeBookPosition(*engine_->book, board, false); break;
    case KeyCommand::BookSave: {
        // saveBook replaces the file whole or leaves the old one.
        const int saved = saveBook(*engine_->book, "opening.cvb");
        c.setStatusText(std::to_string(saved) + " Positions Saved");
        break;
    }
    default: break;
    }
    c.startAnalysis();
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
    if (drag_.source != NoSquare && drag_.dragging) {
        s.liftedCell = drag_.source;
        s.liftX = drag_.pointer.x - drag_.grab.x;
        s.liftY = drag_.pointer.y - drag_.grab.y;
        s.hover = drag_.hoverTarget;
    }
    s.marker = control_.markerSquare;
    if (!control_.setupMode) {
        s.tinted = moveCells(control_.lastMove());
        if (control_.selectedSquare != NoSquare) s.dots = landingCells(s.position, control_.selectedSquare);
    }
    s.arrow = control_.analyzeMode() ? control_.arrowMove.load() : NoMove;
    s.bannerState = control_.bannerState.load();
    s.bannerSeconds = control_.bannerSeconds();
    return s;
}

}  // namespace corvane
