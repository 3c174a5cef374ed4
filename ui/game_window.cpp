#include "ui/game_window.h"

#include "base/file.h"
#include "board/movegen.h"
#include "book/book.h"
#include "pdn/game_document.h"
#include "pdn/paste.h"
#include "pdn/pdn_read.h"
#include "pdn/pdn_write.h"
#include "search/progress.h"
#include "search/startup.h"
#include "ui/board_editor.h"
#include "ui/game_file.h"
#include "ui/move_hints.h"
#include "ui/move_list.h"
#include "ui/panel.h"
#include "ui/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <chrono>
#include <thread>

namespace corvane {

KeyCommand keyCommand(int keyCode, bool ctrl, ComputerSide computerSide, bool searching, bool analyzing, bool shift) {
    (void)computerSide;
    const bool stepFreely = !searching || analyzing;
    switch (keyCode) {
    case key::Z: return ctrl ? KeyCommand::TakeBack : KeyCommand::None;
    case key::N: return ctrl ? KeyCommand::NewGame : KeyCommand::None;
    case key::O: return ctrl ? KeyCommand::LoadGame : KeyCommand::None;
    case key::Q: return ctrl ? KeyCommand::Quit : KeyCommand::None;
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
    // Ctrl+S is the game's save, as everywhere on the desktop; S and
    // Shift+S without Ctrl save the opening book.
    case key::S: return ctrl ? (shift ? KeyCommand::SaveGameAs : KeyCommand::SaveGame) : KeyCommand::BookSave;
    case 'T': return KeyCommand::ShowTableEntry;
    case 'V': return ctrl ? KeyCommand::PasteAny : KeyCommand::PastePosition;
    case '2': return KeyCommand::BookMinus;
    case '3': return KeyCommand::BookEven;
    case '4': return KeyCommand::BookPlus;
    case '6': return KeyCommand::BookRemove;
    default: return KeyCommand::None;
    }
}

bool isDeveloperKey(KeyCommand command) {
    switch (command) {
    case KeyCommand::ClearHash:
    case KeyCommand::BookMinus:
    case KeyCommand::BookEven:
    case KeyCommand::BookPlus:
    case KeyCommand::BookRemove:
    case KeyCommand::BookSave: return true;
    default: return false;
    }
}

std::string tableEntryText(const TranspositionTable& table, const Position& board) {
    if (!table.buckets) return "No TT Entry for board";
    // One load gives a local copy, so the key test and all the printed fields come from the same
    // entry.
    const TTEntry e = table.findSlot(board.hash, 0)->load();
    // findSlot is asked with the full hash, but the entry itself keeps only a 32-bit key.
    // Comparing it with the upper half of the hash tells whether the slot belongs to this board or
    // to another position.
    if (e.key != u32(board.hash >> 32)) return "No TT Entry for board";
    const bool black = board.sideToMove == Black;
    // This stays in place for a bound value that matches none of the three tests below.
    const char* bound = "<=";
    if (e.bound() == BoundExact) bound = "=";
    else if (e.bound() == BoundLower) bound = black ? "<=" : ">=";
    else if (e.bound() == BoundUpper) bound = black ? ">=" : "<=";
    // With Black to move the numbers change sign, and the bounds above turn round with them: a
    // lower bound with score 30 prints as "<= -30", but as ">= 30" with White to move.
    const int sign = black ? -1 : 1;
    return "Depth  " + std::to_string(int(e.depth)) + "\nEval " + bound + " " + std::to_string(sign * e.score) +
           "\nMove  " + moveText(e.move) + "\nBoardEval  " + std::to_string(sign * e.eval);
}

// The control keeps company with the engine it is given here, so engine_ must be declared before
// control_ in the class: members are built in that order and destroyed in reverse, which makes the
// engine outlive the control.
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
    control_.refreshInfoPanel(engine_->report());
    refreshMenus();
}

void GameWindow::refreshMenus() {
    updateMenus(menus_, {control_.depthSetting, control_.timeSetting, control_.analyzeMode(),
                         control_.computerSide(), engine_->tt.sizeMB, control_.threadSetting(),
                         control_.animSeconds.load(), developerMode_, keepCurrentGame_});
    corvane::setRecentFiles(menus_, recentFiles_);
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
    if (const int recent = recentFileIndex(id); recent >= 0) {
        openRecentFile(recent);
        return;
    }
    switch (id) {
    case cmd::Exit: quit(); break;
    case cmd::NewGame: {
        if (!confirmDiscard()) break;
        Position startPosition;
        setStartPosition(startPosition);
        c.newGame(startPosition, true);
        forgetFile();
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
    case cmd::ClearHash:
        // The Developer menu's item: the menu is shown only in Developer mode.
        if (developerMode_) c.clearHash();
        break;
    case cmd::ShowEval: c.showEval(); break;
    case cmd::PositionEdit:
        if (c.setupMode) {
            c.endSetup();
        } else if (confirmDiscardGame()) {
            // The position set up becomes a new game: no file holds it.
            c.beginSetup();
            forgetFile();
        }
        break;
    case cmd::DeveloperMode: setDeveloperMode(!developerMode_); break;
    case cmd::KeepCurrentGame: setKeepCurrentGame(!keepCurrentGame_); break;
    case cmd::RecentClear: setRecentFiles({}); break;
    case cmd::SetUpPosition: setUpPosition(); break;
    case cmd::UserLevel: showLevelDialog(); break;
    case cmd::CopyPosition: copyPosition(); break;
    case cmd::CopyTranscript: copyTranscript(); break;
    case cmd::PastePosition: pastePosition(); break;
    case cmd::PasteTranscript: pasteTranscript(); break;
    case cmd::SaveGame: saveCurrentGame(false); break;
    case cmd::SaveGameAs: saveCurrentGame(true); break;
    case cmd::LoadGame: {
        const std::string path = chooseGameFile(false);
        if (!path.empty()) loadGame(path);
        break;
    }
    default: break;
    }
}

bool GameWindow::onKey(int keyCode, bool ctrl, bool shift) {
    GameControl& c = control_;
    const KeyCommand command = keyCommand(keyCode, ctrl, c.computerSide(), c.thinking(), c.analyzeMode(), shift);
    if (isDeveloperKey(command) && !developerMode_) {
        refuseDeveloperKey();
        return true;
    }
    switch (command) {
    case KeyCommand::None: return false;
    // The file keys run their menu items, and only while those are enabled
    // (New Game and Load Game are grayed during the computer's move search).
    case KeyCommand::NewGame: runMenuItem(cmd::NewGame); break;
    case KeyCommand::LoadGame: runMenuItem(cmd::LoadGame); break;
    case KeyCommand::SaveGame: runMenuItem(cmd::SaveGame); break;
    case KeyCommand::SaveGameAs: runMenuItem(cmd::SaveGameAs); break;
    case KeyCommand::Quit: runMenuItem(cmd::Exit); break;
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
    // Every left click outside setup sets a hint, often the same one, so showHint is called only
    // on a change. An empty text clears the hint.
    if (text == hint_) return;
    hint_ = text;
    showHint(text);
}

void GameWindow::takeBack() {
    GameControl& c = control_;
    // The engine must be at rest first, or a move it played could change the ply and the board
    // between the reads below.
    c.stopEngineAndWait();
    const int ply = c.shownPly.load();
    if (ply <= 0) {
        setHint("There is no move to take back.");
        return;
    }
    // Taking back only the computer's reply would leave it to move again.
    const Position start = c.boardSnapshot();
    const ComputerSide computer = c.computerSide();
    // With the computer as White and Black to move at ply 6, White's move was the last one, so the
    // game goes back to ply 4. Stopped at ply 5 with White still to move, it goes back one, also
    // to 4. At ply 1, after a computer's opening move, only one ply exists to take back.
    const bool computerReplied = computer != ComputerSide::None && !c.analyzeMode() &&
                                 !computerPlays(computer, start.sideToMove) && ply >= 2;
    c.gotoPly(ply - (computerReplied ? 2 : 1));
    setHint("");
}

// Moves count from 0 but plies count positions: the position after move 0 is ply 1.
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
    // The click comes first because it sets the selection tested next. Only when the pressed cell
    // ends up selected, as a chosen piece or as the landing of an unfinished jump, can a drag
    // start from it.
    squareClicked(cell, 0, shift, alt);
    if (!c.setupMode && cell == c.selectedSquare) {
        beginDrag(drag_, boardGeometry(), cell, x, y);
        capturePointer();
    }
}

void GameWindow::onRightDown(int x, int y, bool shift, bool alt) {
    const int cell = cellAtPoint(boardGeometry(), x, y);
    // Outside setup mode squareClicked ignores button 1, so a right click matters only while
    // editing a position.
    if (cell != NoSquare) squareClicked(cell, 1, shift, alt);
}

void GameWindow::onPointerMove(int x, int y, bool leftDown) {
    // A drag needs both the button held and a source cell recorded by the press; a plain move of
    // the pointer ends here.
    if (!leftDown || drag_.source == NoSquare) return;
    if (!drag_.dragging) {
        const Point threshold = dragDistance();
        // Travel must exceed the threshold on at least one axis. With the default of 4 by 4, a
        // move of 4 is still a click and a move of 5 starts the drag.
        if (std::abs(x - drag_.press.x) <= threshold.x && std::abs(y - drag_.press.y) <= threshold.y) return;
        drag_.dragging = true;
    }
    drag_.pointer = {x, y};
    MovePaths paths;
    // The paths are worked out again from the current board at each move, so nothing stale is kept
    // if the position changes during the drag.
    movePathsFrom(control_.boardSnapshot(), drag_.source, paths);
    dragMoved(drag_, boardGeometry(), paths);
    redraw();
}

void GameWindow::resetDrag() {
    // The drag is cleared before the pointer is released, so a capture-lost event set off by the
    // release finds no source in onCaptureLost and returns.
    drag_.reset();
    if (holdsPointer()) releasePointer();
}

void GameWindow::onLeftUp(int x, int y) {
    focusBoard();
    if (drag_.source == NoSquare) return;
    // The press already did the click's work through squareClicked, so a release without travel
    // only ends the drag state.
    if (!drag_.dragging) {
        resetDrag();
        redraw();
        return;
    }
    // The release point is run through dragMoved once more, since it may differ from the last
    // pointer move and the target must match where the piece was let go.
    drag_.pointer = {x, y};
    MovePaths paths;
    movePathsFrom(control_.boardSnapshot(), drag_.source, paths);
    dragMoved(drag_, boardGeometry(), paths);
    const int source = drag_.source, target = drag_.hoverTarget;
    resetDrag();
    GameControl& c = control_;
    // The selection or the engine's state may have changed since the press. The drop counts only
    // if the same piece is still selected and no move search is running.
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
    // A question asked by the last click holds for this click only.
    const PendingChoice pending = pending_;
    pending_ = PendingChoice{};
    setHint(clickRefusal(board, cell, c.selectedSquare, c.steps.jumpSteps > 0));
    const int bit = cellToBit(cell);
    if (bit == LightCell) return;
    const u32 own = board.sideToMove == Black ? board.black : board.white;
    if (own & squareBit[bit]) {
        // The selected piece itself: a king's ring ends where it started.
        if (cell == c.selectedSquare && !dropping_) {
            const ClickPlan plan = planClick(board, cell, cell, pending);
            if (plan.kind == ClickPlan::Ask || plan.kind == ClickPlan::WholeMove) {
                playPlan(plan, cell);
                return;
            }
        }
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
    playPlan(planClick(board, c.selectedSquare, cell, pending, dropping_), cell);
}

void GameWindow::ask(const PendingChoice& choice, const Position& board) {
    pending_ = choice;
    setHint(choiceQuestion(board, choice));
}

void GameWindow::playPlan(const ClickPlan& plan, int cell) {
    GameControl& c = control_;
    if (plan.kind == ClickPlan::Refused) return;
    if (plan.kind == ClickPlan::Ask) {
        ask(plan.choice, c.boardSnapshot());
        return;
    }
    // In analyze mode a click that plays stops the analysis first; one
    // that does not play leaves it undisturbed.
    if (c.analyzeMode()) c.stopEngineAndWait();
    if (c.thinking()) return;  // the board is the engine thread's
    if (plan.kind == ClickPlan::WholeMove) {
        playWholeMove(plan.path);
        return;
    }
    const int result = c.enterStep(c.selectedSquare, cell);
    if (result == StepPartial) {
        c.selectedSquare = cell;
        c.refreshInfoPanel();
        redraw();
        // Where the rest of the jump comes back to this square (a ring) the
        // piece's own square is a final square of several captures: say so.
        const Position board = c.boardSnapshot();
        const ClickPlan again = planClick(board, cell, cell, PendingChoice{});
        if (again.kind == ClickPlan::Ask && !dropping_) ask(again.choice, board);
    } else if (result == StepCompleted) {
        userMoveEntered();
    }
}

void GameWindow::playWholeMove(const LandingCells& path) {
    GameControl& c = control_;
    int at = c.selectedSquare;
    animateUserMove(c.boardSnapshot(), at, path);
    int result = StepRefused;
    for (int i = 0; i < path.length; ++i) {
        result = c.enterStep(at, path.cells[i]);
        if (result == StepRefused) break;  // cannot happen: the path is one of the piece's
        at = path.cells[i];
    }
    if (result == StepCompleted) {
        userMoveEntered();
        return;
    }
    c.selectedSquare = at;
    c.refreshInfoPanel();
    redraw();
}

void GameWindow::animationPause() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

void GameWindow::animateUserMove(const Position& board, int fromCell, const LandingCells& path) {
    // The player knows the move: it glides at twice the computer's pace,
    // long enough to show which way the piece went.
    const double seconds = double(control_.animSeconds.load()) / 2;
    if (seconds <= 0) return;
    const Move move = moveAlongPath(board, fromCell, path);
    if (move == NoMove) return;  // cannot happen: the path is one of the piece's
    Position after = board;
    const MoveEffect effect = makeMove(after, move);
    const BoardGeometry g = boardGeometry();
    Position shown = board;
    int at = fromCell;
    for (int i = 0; i < path.length; ++i) {
        const int land = path.cells[i];
        const Point a = cellCenter(g, at), b = cellCenter(g, land);
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double t = std::min(1.0, elapsed / seconds);
            const double eased = (3 - 2 * t) * t * t;
            drawAnimationFrame(shown, at, a.x + int((b.x - a.x) * eased), a.y + int((b.y - a.y) * eased));
            animationPause();
            if (t >= 1) break;
        }
        // The piece moves on; the one it jumped is gone.
        if (i < effect.captureCount) shown = partwayThrough(board, effect, i + 1, cellToBit(land));
        at = land;
    }
    redraw();
}

void GameWindow::userMoveEntered() {
    GameControl& c = control_;
    c.selectedSquare = NoSquare;
    c.refreshInfoPanel();
    redraw();
    c.checkGameOver();
    const Position after = c.boardSnapshot();
    if (!c.analyzeMode() && computerPlays(c.computerSide(), after.sideToMove) && countMoves(after) > 0)
        c.goCommand();
    c.startAnalysis();
}

void GameWindow::drop(int source, int target) {
    (void)source;
    // The drag says which way the piece goes: no question of a click holds.
    pending_ = PendingChoice{};
    if (target == NoSquare) {
        if (drag_.ambiguousSquare != NoSquare)
            control_.setStatusText(
                "More than one jump path ends on that square :\ndrag the piece over each square it lands on.");
        return;
    }
    const int length = drag_.dropLength;
    int cells[MaxPathCells];
    std::copy(drag_.drop, drag_.drop + length, cells);
    dropping_ = true;  // each landing a step, as the drag resolved it
    for (int i = 0; i < length; ++i) {
        squareClicked(cells[i], 0);
        if (control_.selectedSquare != cells[i]) break;
    }
    dropping_ = false;
}

// ---- Board setup ----

void GameWindow::setUpPosition() {
    GameControl& c = control_;
    if (c.thinking() && !c.analyzeMode()) return;  // the board is the engine thread's
    Position start = c.boardSnapshot();
    refreshPosition(start);  // Position Edit leaves the counts and hash to its end
    showBoardEditor(start);
}

GameWindow::SetUpAnswer GameWindow::acceptSetUp(const Position& position, std::string& why) {
    why = editorPositionFault(position);
    if (!why.empty()) return SetUpAnswer::Refused;
    if (!confirmDiscardGame()) return SetUpAnswer::Kept;
    GameControl& c = control_;
    // A new game from the position: the engine is not started and the
    // computer keeps the side it had (GO makes it move).
    const ComputerSide side = c.computerSide();
    c.setupMode = false;
    c.newGame(position, true);
    if (!c.analyzeMode()) c.setComputerSide(side);
    forgetFile();  // the position set up is a new game: no file holds it
    pending_ = PendingChoice{};
    setHint("");
    return SetUpAnswer::Started;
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
        // Go first closes any position setup; if endSetup returns false, no search starts.
        if (c.endSetup()) c.goCommand();
        focusBoard();
        break;
    default: break;
    }
}

void GameWindow::applyLevel(const std::string& depthText, const std::string& secondsText) {
    control_.setDepth(levelDepth(depthText));
    // Seconds that give no value leave the time setting as it was, while the depth is set in
    // either case.
    if (const std::optional<float> seconds = levelSeconds(secondsText)) control_.setTimePerMove(*seconds);
    refreshMenus();
}

// ---- Clipboard ----

void GameWindow::putClipboardText(const std::string& text) {
    // The copied text is shown first and the error replaces it if the write fails, so the last
    // message tells the outcome.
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
    // Text over the limit is cut, not refused. This follows the cut at the zero byte, so only real
    // text counts towards the limit.
    if (text.size() > limit) text.resize(limit);
    return true;
}

namespace {
// FEN text of a position that can be played, or why it is not one: the
// reader takes square lists of any length, so a text with more than 12
// pieces a side is refused here.
bool readPlayablePosition(const std::string& text, Position& position, std::string* why = nullptr) {
    // Reading goes into a local, so the caller's position stays untouched on every refusal.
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
    // Testing i + 1 against the size covers both characters read. The match is case-sensitive and
    // needs the colon at once: "W:..." passes, "White" and "b:" do not.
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
    // Closes the reason with a full stop unless it has one; an empty reason stays empty, and
    // back() is not called on it.
    if (!reason.empty() && reason.back() != '.') reason += '.';
    return "Can't paste that position: " + reason + "\n" + excerpt(text);
}

}  // namespace

std::string withGameExtension(const std::string& path) {
    const std::filesystem::path p(path);
    // "game" becomes "game.pdn" and "game.txt" stays. "match.2" also stays, since ".2" counts as
    // an extension, and a path ending in a separator has no file name to extend.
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
    if (!confirmDiscard()) {
        c.startAnalysis();  // stopped above; the game stays as it was
        return;
    }
    c.setupMode = false;
    c.newGame(pasted, true);
    forgetFile();
    c.refreshInfoPanel(text);
}

void GameWindow::pasteTranscript() {
    std::string text;
    if (getClipboardText(text, ClipboardGameLimit)) pasteGame(text);
}

void GameWindow::pasteGame(const std::string& text) {
    // A refused game asks nothing: the game on the board stays anyway.
    if (const std::optional<std::string> fault = fenTagFault(text)) {
        control_.setStatusText("Can't take that game: " + *fault);
        return;
    }
    if (!confirmDiscard()) return;
    loadGameText(text);
    // A pasted game is in no file: it is unsaved work until it is saved.
    forgetFile();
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
    // The document is read against the parsed record, so the moves must be parsed first.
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
        pasteGame(text);
    else
        control_.setStatusText(verdict.message);
}

// ---- Files ----

namespace {
// A path as the window keeps it (recent files, the kept game's state):
// absolute, so that it still names the file from another folder.
std::string absolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.lexically_normal().string();
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    const std::filesystem::path one = std::filesystem::weakly_canonical(a, error);
    if (error) return a == b;
    const std::filesystem::path other = std::filesystem::weakly_canonical(b, error);
    return error ? a == b : one == other;
}
}  // namespace

bool GameWindow::saveGame(const std::string& chosen) {
    const std::string path = withGameExtension(chosen);
    // The kept game's file is the window's own: a game saved there would be
    // overwritten by the next move.
    if (!keptGameFile_.empty() && sameFile(path, keptGameFile_)) {
        control_.setStatusText("Couldn't save the game to " + path +
                               ": the window keeps its current game in that file. Choose another name.");
        return false;
    }
    std::string why;
    const std::string text = gameText();
    if (!writeWholeFile(path, text, &why)) {
        control_.setStatusText("Couldn't save the game to " + path + " (" + why +
                               ")\n(the file that was there is unchanged).");
        return false;
    }
    control_.setStatusText("Game saved to " + path);
    auto game = std::make_unique<GameRecord>();
    control_.gameSnapshot(*game);
    cleanText_ = writeGameText(control_.document, *game, ProgramTitle);
    sourceFile_ = saveTarget_ = absolutePath(path);
    setRecentFiles(withRecentFile(recentFiles_, sourceFile_));
    return true;
}

bool GameWindow::saveCurrentGame(bool askName) {
    std::string path = askName ? std::string() : saveTarget_;
    if (path.empty()) path = chooseGameFile(true);
    return !path.empty() && saveGame(path);
}

void GameWindow::loadGame(const std::string& path) {
    // Only a regular file of at most the limit is read: a pipe, a FIFO or
    // a device could keep this thread, and so the window, waiting.
    const GameFile file = readGameFile(path, std::size_t(GameFileLimit));
    if (!file.ok()) {
        control_.setStatusText(gameFileProblem(path, file, std::size_t(GameFileLimit)));
        return;
    }
    // A UTF-8 byte-order mark says nothing to a reader of ASCII text.
    const std::string_view text = std::string_view(file.bytes).starts_with("\xef\xbb\xbf")
                                      ? std::string_view(file.bytes).substr(3)
                                      : std::string_view(file.bytes);
    // A file without a move or a readable tag (empty, UTF-16, or not PDN at
    // all) would replace the game on the board with an empty one, or list
    // empty games: refused, the game stays. Tags alone (a FEN tag without
    // moves) still open.
    if (const std::string problem = pdnTextProblem(text); !problem.empty()) {
        control_.setStatusText("Can't open " + path + ": " +
                               (problem.starts_with("UTF-16") ? problem : std::string("it holds no game")) + ".");
        return;
    }
    // The index reads tags and counts moves without playing them; only the
    // game chosen is read whole.
    const GameList games(indexPdnGames(text));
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
    // The file's game is good enough to open: the current one may go.
    if (!confirmDiscard()) return;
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
    // The file holds the game as it is now; Save Game still asks for a
    // name (the file may hold more than this game, or more than the window
    // writes back).
    cleanText_ = writeGameText(document, *game, ProgramTitle);
    control_.takeGame(*game, message, std::move(document));
    sourceFile_ = absolutePath(path);
    saveTarget_.clear();
    setRecentFiles(withRecentFile(recentFiles_, sourceFile_));
}

void GameWindow::openRecentFile(int index) {
    if (index < 0 || index >= int(recentFiles_.size())) return;
    const std::string path = recentFiles_[std::size_t(index)];
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        // A file that went away leaves the list.
        std::vector<std::string> files = recentFiles_;
        std::erase(files, path);
        setRecentFiles(std::move(files));
        control_.setStatusText("The game file " + path + " is not there any more.");
        return;
    }
    loadGame(path);
}

void GameWindow::setRecentFiles(std::vector<std::string> files) {
    if (files.size() > MaxRecentFiles) files.resize(MaxRecentFiles);
    recentFiles_ = std::move(files);
    corvane::setRecentFiles(menus_, recentFiles_);
    menusChanged();
}

// ---- Unsaved work, the title and the kept game ----

void GameWindow::forgetFile() {
    cleanText_.clear();
    sourceFile_.clear();
    saveTarget_.clear();
}

bool GameWindow::hasUnsavedWork() const {
    auto game = std::make_unique<GameRecord>();
    control_.gameSnapshot(*game);
    return corvane::hasUnsavedWork(control_.document, *game, cleanText_, ProgramTitle);
}

bool GameWindow::confirmDiscard() {
    discardedWork_ = false;
    if (!hasUnsavedWork()) return true;
    switch (askSaveChanges()) {
    case SaveChoice::Save: return saveCurrentGame(false);
    case SaveChoice::Discard: discardedWork_ = true; return true;
    case SaveChoice::Cancel: return false;
    }
    return false;
}

void GameWindow::setDeveloperMode(bool on) {
    developerMode_ = on;
    control_.setDeveloperReport(on);  // the engine's own progress text, or the player's words
    refreshMenus();
    menusChanged();
}

void GameWindow::runMenuItem(int id) {
    const MenuItem* item = findMenuItem(menus_, id);
    if (item && item->enabled) onCommand(id);
}

void GameWindow::refuseDeveloperKey() {
    if (developerKeyRefused_) return;
    developerKeyRefused_ = true;
    setHint(DeveloperKeyText);
}

void GameWindow::setKeepCurrentGame(bool keep) {
    if (keep == keepCurrentGame_) return;
    keepCurrentGame_ = keep;
    // Off: nothing is kept, and the game kept so far is not resumed.
    if (!keep && !keptGameFile_.empty()) keptWriter_.remove(keptGameFile_);
    keptKey_.clear();
    refreshMenus();
    menusChanged();
    if (keep) noteGameChanged();
}

bool GameWindow::noteGameChanged() {
    GameControl& c = control_;
    auto game = std::make_unique<GameRecord>();
    c.gameSnapshot(*game);
    const std::string text = writeGameText(c.document, *game, ProgramTitle);
    const bool unsaved = hasWork(c.document, *game) && text != cleanText_;
    const std::string fileName = std::filesystem::path(sourceFile_).filename().string();
    std::string title = windowTitleText(c.document, fileName, unsaved, ProgramTitle);
    if (title != title_) {
        title_ = std::move(title);
        titleChanged(title_);
    }
    // A failing write (a full disk, a folder that refuses it) is said once
    // until it changes.
    if (const std::string failure = keptWriter_.takeFailure(); !failure.empty() && failure != keptFailure_) {
        keptFailure_ = failure;
        setHint(failure);
    }
    if (keptGameFile_.empty() || !keepCurrentGame_ || !keptGameRead_) return false;
    KeptGameState state;
    state.ply = std::min(c.shownPly.load(), recordLength(*game));
    state.sourceFile = sourceFile_;
    state.saveTarget = saveTarget_;
    state.unsaved = unsaved;
    if (c.setupMode) state.setup = c.boardSnapshot();
    // What the kept file holds but for the time it was written.
    std::string key = text;
    key.append("\n").append(std::to_string(state.ply)).append(unsaved ? "\n1\n" : "\n0\n");
    key.append(sourceFile_).append("\n").append(saveTarget_).append("\n");
    if (state.setup) key.append(writeFen(*state.setup));
    if (key == keptKey_) return false;
    keptKey_ = std::move(key);
    state.leftAt = localMinuteText();
    keptWriter_.write(keptGameFile_, keptGameText(c.document, *game, state, ProgramTitle));
    return true;
}

void GameWindow::finishKeptGame(bool removal) {
    if (removal && !keptGameFile_.empty() && keepCurrentGame_) keptWriter_.remove(keptGameFile_);
    keptWriter_.flush();
}

bool GameWindow::resumeKeptGame() {
    keptGameRead_ = true;
    if (keptGameFile_.empty() || !keepCurrentGame_) return false;
    KeptGame kept = readKeptGame(keptGameFile_, ProgramTitle);
    GameControl& c = control_;
    if (kept.status == KeptGame::Absent) return false;
    if (kept.status == KeptGame::Damaged) {
        std::string why;
        const std::string aside = moveKeptGameAside(keptGameFile_, localMinuteText(), &why);
        if (!aside.empty()) {
            c.setStatusText("The game kept from the last run could not be read (" + kept.why + "); it was moved to " +
                            aside + ".");
        } else {
            // Left where it is, and not written over: this run keeps nothing.
            c.setStatusText("The game kept from the last run in " + keptGameFile_ + " could not be read (" +
                            kept.why + ") nor moved aside (" + why + "), so this run does not keep its game.");
            keptGameFile_.clear();
        }
        return false;
    }
    const std::string left = kept.state.leftAt.empty() ? "" : " on " + kept.state.leftAt;
    // A new game left untouched is nothing to resume: the window starts as
    // it always does.
    Position standard;
    setStartPosition(standard);
    if (!kept.state.setup && !hasWork(kept.document, *kept.record) && kept.record->start == standard) return false;
    if (kept.state.setup) {
        c.newGame(*kept.state.setup, true);
        c.beginSetup();
        forgetFile();
        setHint("Resumed the position you were setting up" + left + ".");
        return true;
    }
    cleanText_ = kept.state.unsaved ? std::string() : writeGameText(kept.document, *kept.record, ProgramTitle);
    c.takeGame(*kept.record, "Resumed the game you left" + left + ".", std::move(kept.document));
    sourceFile_ = kept.state.sourceFile;
    saveTarget_ = kept.state.saveTarget;
    return true;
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
    // A move search was refused above, so only an analysis can be stopped here. The book is then
    // edited with the engine at rest.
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
    // The caller gets a copy and can use it after the lock is gone. This must not be called with
    // geometryLock_ held.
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
        if (control_.selectedSquare != NoSquare) s.dots = clickTargets(s.position, control_.selectedSquare);
    }
    s.setup = control_.setupMode;
    s.arrow = control_.analyzeMode() ? control_.arrowMove.load() : NoMove;
    s.bannerState = control_.bannerState.load();
    s.bannerSeconds = control_.bannerSeconds();
    return s;
}

}  // namespace corvane
