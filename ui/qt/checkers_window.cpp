/*
 * Runs the main window on Qt widgets: it lays out and paints the board, panel, side pane and
 * evaluation bar, and turns menu, mouse, wheel and key events into calls on the GameWindow base.
 * Commands and clicks end in syncMenus(), which copies the menu model into the Qt actions and then
 * refreshes the pane and the bar. The hooks may arrive on another thread; there they only store
 * values and post a flag, and a timer on the window thread empties that mailbox and touches the
 * widgets. create() must follow construction, since it reads the settings, builds the menus, shows
 * the window and starts the engine.
 */
#include "ui/qt/checkers_window.h"

#include "pdn/game_result.h"
#include "resources/resources.h"
#include "ui/move_list.h"
#include "ui/panel.h"
#include "ui/qt/analyse_game.h"
#include "ui/qt/board_editor_dialog.h"
#include "ui/qt/eval_bar.h"
#include "ui/qt/game_chooser.h"
#include "ui/qt/side_pane.h"
#include "search/startup.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>
#include <QLineEdit>
#include <QMimeData>
#include <QStyleHints>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QPushButton>
#include <QScreen>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <functional>
#include <cstdlib>
#include <mutex>
#include <span>
#include <thread>

namespace corvane {
namespace {

// A point or size in dialog units, in pixels of a font (x: a quarter of
// its average character width, y: an eighth of its height).
int unitsX(const QFontMetrics& m, int units) {
    // The average character width is measured from the sample text DialogLetters. With an average
    // of 8 pixels, 40 units make 80 pixels.
    return dialogUnitsToPixelsX(units, dialogCharWidth(m.horizontalAdvance(QString::fromLatin1(DialogLetters))));
}
int unitsY(const QFontMetrics& m, int units) { return dialogUnitsToPixelsY(units, m.height()); }

// Gives a dialog its font: the family it has, at the templates' size.
void setDialogFont(QWidget* dialog) {
    // Must run before buildControls and before any measuring, because dialog units are worked out
    // from the font the widget has at that moment.
    QFont font = dialog->font();
    font.setPointSize(DialogFontPoints);
    dialog->setFont(font);
}

// Makes the widgets of a dialog template as children of parent, placed by
// dialog units of the parent's font; returns them by id.
std::map<int, QWidget*> buildControls(QWidget* parent, const DialogControl* begin, const DialogControl* end) {
    std::map<int, QWidget*> made;
    const QFontMetrics m(parent->font());
    for (const DialogControl* c = begin; c != end; ++c) {
        QWidget* w = nullptr;
        // The lines after the switch use w at once, so a new ControlKind needs a case here that
        // makes a widget.
        switch (c->kind) {
        case ControlKind::Text:
        case ControlKind::CentredText: {
            auto* label = new QLabel(QString::fromUtf8(c->caption), parent);
            label->setAlignment((c->kind == ControlKind::Text ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignTop);
            w = label;
            break;
        }
        case ControlKind::Button:
        case ControlKind::DefaultButton: {
            auto* button = new QPushButton(QString::fromUtf8(c->caption), parent);
            button->setDefault(c->kind == ControlKind::DefaultButton);
            w = button;
            break;
        }
        case ControlKind::Edit: w = new QLineEdit(parent); break;
        }
        w->setObjectName(QString::number(c->id));
        w->setGeometry(unitsX(m, c->x), unitsY(m, c->y), unitsX(m, c->width), unitsY(m, c->height));
        // The id is the key, so two controls with one id would both stay on the parent while only
        // the later could be found in the map.
        made[c->id] = w;
    }
    return made;
}

const QColor Background(64, 64, 64);  // dark gray behind the board

// Off until the program turns it on. While it is off, create() does not read the desktop's store
// and keepSettings() writes nothing.
bool settingsEnabled = false;
// While this is off, askSaveChanges() answers Discard without a dialog, and closing the window
// does not count that as the player throwing the game away.
bool promptsEnabled = false;
// Read once, in create(), so setKeptGameFilePath must be called before it.
std::string keptGamePath;

// The desktop's settings file as the window's settings store.
class DesktopSettings : public SettingsStore {
public:
    // QSettings finds its storage by these two names; with either one changed, the settings saved
    // before would no longer be found.
    DesktopSettings() : settings_("Corvane", "Corvane Checkers") {}
    std::optional<std::string> value(const std::string& name) const override {
        const QVariant v = settings_.value(QString::fromStdString(name));
        // A name that was never stored gives nullopt, which the caller can tell from a stored
        // empty text.
        if (!v.isValid()) return std::nullopt;
        return v.toString().toStdString();
    }
    void setValue(const std::string& name, const std::string& value) override {
        settings_.setValue(QString::fromStdString(name), QString::fromStdString(value));
    }

private:
    QSettings settings_;
};

// The panel buttons' tooltips.
const char* buttonTip(int id) {
    switch (id) {
    case panel::Go: return "The computer moves now for the side to move (G)";
    case panel::Retract: return "Take back the last two moves: yours and the computer's reply";
    case panel::First: return "To the start of the game (Home)";
    case panel::Previous: return "One move back (Left arrow)";
    case panel::Next: return "One move forward (Right arrow)";
    case panel::Last: return "To the end of the game (End)";
    default: return "";
    }
}

// Commands that carry a value are checkable by that alone; the switch adds the others.
// buildMenus() asks once, when it makes the action, and a check set later by syncMenus() shows
// only on a checkable action, so a new command with a check mark must be covered here.
bool isCheckable(int id) {
    if (commandValue(id).kind != CommandValue::None) return true;
    switch (id) {
    case cmd::ComputerOff:
    case cmd::PlaysBlack:
    case cmd::PlaysWhite:
    case cmd::Analyze:
    case cmd::AnimationOff:
    case cmd::AnimationQuarter:
    case cmd::AnimationHalf:
    case cmd::DeveloperMode:
    case cmd::KeepCurrentGame: return true;
    default: return false;
    }
}

// The result shares the pixels of the PixelImage, so it is good only while that image lives and
// keeps its buffer. composeBoard() copies it for this reason.
QImage wrap(const PixelImage& image, QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    return QImage(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height, image.width * 4,
                  format);
}

}  // namespace

// The window's client area below the menu bar: the board, drawn centred,
// and the panel along the bottom.
class ClientArea : public QWidget {
public:
    explicit ClientArea(CheckersWindow& window) : window_(window) {}

protected:
    void paintEvent(QPaintEvent*) override {
        {
            // The painter ends with the inner block, so the observer below runs when painting on
            // the widget is over.
            QPainter painter(this);
            window_.paintBoard(painter);
        }
        if (window_.paintObserver_) window_.paintObserver_();
    }
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint p = event->position().toPoint();
        const bool shift = event->modifiers() & Qt::ShiftModifier, alt = event->modifiers() & Qt::AltModifier;
        if (event->button() == Qt::LeftButton) window_.onLeftDown(p.x(), p.y(), shift, alt);
        if (event->button() == Qt::RightButton) window_.onRightDown(p.x(), p.y(), shift, alt);
        window_.syncMenus();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint p = event->position().toPoint();
        window_.onPointerMove(p.x(), p.y(), event->buttons() & Qt::LeftButton);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Only the left button drags, so letting go of another one must not drop the piece.
        if (event->button() != Qt::LeftButton) return;
        const QPoint p = event->position().toPoint();
        window_.onLeftUp(p.x(), p.y());
        window_.syncMenus();
    }
    void resizeEvent(QResizeEvent*) override {
        window_.layoutClient(width(), height());
        update();
    }
    // The wheel over the board steps through the game, a ply a notch.
    void wheelEvent(QWheelEvent* event) override {
        window_.stepByWheel(event->angleDelta().y());
        event->accept();
    }

private:
    CheckersWindow& window_;
};

// hardware_concurrency() may return 0 when the number of threads is not known, so the base must
// accept 0 as well.
CheckersWindow::CheckersWindow() : GameWindow(std::thread::hardware_concurrency()) {
    setWindowTitle("Corvane Checkers 2.4");
    area_ = new ClientArea(*this);
    area_->setAutoFillBackground(false);
    setCentralWidget(area_);

    // Needs area_ as the panel's parent, and sets panelHeight and panelBlockWidth, from which the
    // minimum size is worked out further down.
    buildPanel();
    analyser_ = std::make_unique<GameAnalyser>(*this);
    pane_ = new SidePane(area_);
    pane_->moveChosen = [this](int movePly) {
        showMove(movePly);
        syncMenus();
    };
    pane_->computerChosen = [this](int choice) {
        // In the order of the pane's choices. The clamp turns an index outside 0 to 3 into the
        // nearest one: -1 becomes PlaysBlack and 7 becomes Analyze.
        static constexpr int commands[] = {cmd::PlaysBlack, cmd::PlaysWhite, cmd::ComputerOff, cmd::Analyze};
        onCommand(commands[std::clamp(choice, 0, 3)]);
        syncMenus();
        refreshPane();
        // Choosing in the pane took the focus there; giving it back lets the arrow keys step
        // through the game again.
        setFocus();
    };
    pane_->detailsWanted = [this] { showGameDetails(); };
    bar_ = new EvalBar(area_);
    pane_->wheelTurned = [this](int angle) { stepByWheel(angle); };
    statusBar()->setSizeGripEnabled(true);
    const ClientSize minimum = minimumClientSize(panelHeight, panelBlockWidth);
    area_->setMinimumSize(minimum.width, minimum.height);

    bannerTimer_.setInterval(30);
    QObject::connect(&bannerTimer_, &QTimer::timeout, this, [this] {
        // State 2 ends the timer without a further tick; otherwise bannerTick() moves the banner
        // on and tells when it is done. The update follows in both cases, so the last state is
        // painted too.
        if (control().bannerState.load() == 2 || control().bannerTick()) bannerTimer_.stop();
        area_->update();
    });
    // The thread that constructs the window counts as the window thread, so construction belongs
    // on the thread that runs Qt's event loop.
    windowThread_ = std::this_thread::get_id();
    // While the event loop runs, what another thread posted is picked up within about 10
    // milliseconds.
    mailboxTimer_.setInterval(10);
    QObject::connect(&mailboxTimer_, &QTimer::timeout, this, [this] { emptyMailbox(); });
    mailboxTimer_.start();
    setFocusPolicy(Qt::StrongFocus);
}

CheckersWindow::~CheckersWindow() {
    // A running Analyse Game ends first (its worker uses an engine of its own).
    analyser_.reset();
    // No hook may reach this object once its destruction has begun.
    control().shutdown();
}

// The steps build on each other: the settings come before the menus that show them,
// buildExtraMenus() looks up the Save Game As action that buildMenus() made, and the engine is
// started before start() begins a game. The window is shown before the engine's start, so it is on
// the screen meanwhile.
void CheckersWindow::create() {
    if (settingsEnabled) settings_ = loadSettings(DesktopSettings());
    setDeveloperMode(settings_.developerMode);
    setKeepCurrentGame(settings_.keepCurrentGame);
    setRecentFiles(settings_.recentFiles);
    setKeptGameFile(keptGamePath);
    buildMenus();
    buildExtraMenus();
    loadImages();
    paneWanted_ = settings_.sidePane;
    squareNumbers = settings_.squareNumbers;
    // The client area: the panel, the board of 64-pixel squares and the
    // margin, and the side pane beside the board.
    const int clientHeight = panelHeight + 8 * 64 + 40;
    // The place -1, -1 stands for no saved place. The default is 720 pixels wide, or 1020 with the
    // side pane, and the client height is the panel's plus 552 for the board and margin.
    ScreenRect place{-1, -1, 720 + (paneWanted_ ? 300 : 0),
                     clientHeight + menuBar()->sizeHint().height() + statusBar()->sizeHint().height()};
    if (settings_.windowWidth > 0)
        place = {settings_.windowX, settings_.windowY, settings_.windowWidth, settings_.windowHeight};
    // The saved place may be on a screen that is gone (or edited in the
    // settings file): the window comes onto the screens there are now, the
    // primary first.
    std::vector<ScreenRect> screens;
    QList<QScreen*> all = QGuiApplication::screens();
    // Moves the primary screen to the front and leaves the others in their order.
    std::stable_partition(all.begin(), all.end(), [](QScreen* s) { return s == QGuiApplication::primaryScreen(); });
    for (QScreen* screen : all) {
        const QRect r = screen->availableGeometry();
        // The available geometry leaves out task bars and docks, so the window is not put beneath
        // them.
        screens.push_back({r.x(), r.y(), r.width(), r.height()});
    }
    // Without a saved place the desktop places the window; its size still
    // fits the primary screen.
    const bool placed = place.x != -1 || place.y != -1;
    // The primary screen's corner is borrowed here only so that the size is fitted to that screen.
    // placed was worked out before this, so the window is still not moved.
    if (!placed && !screens.empty()) place.x = screens.front().x, place.y = screens.front().y;
    const ScreenRect onScreen = placeOnScreens(place, screens);
    resize(onScreen.width, onScreen.height);
    if (placed) move(onScreen.x, onScreen.y);
    show();
    startEngineOnce();
    start();
    applySettings();
    // The game the player left, where it was left.
    resumeKeptGame();
    syncMenus();
    refreshPane();
    setFocus();
}

void CheckersWindow::setSettingsEnabled(bool on) { settingsEnabled = on; }
void CheckersWindow::setPromptsEnabled(bool on) { promptsEnabled = on; }
void CheckersWindow::setKeptGameFilePath(const std::string& path) { keptGamePath = path; }

GameWindow::SaveChoice CheckersWindow::askSaveChanges() {
    if (!promptsEnabled) return SaveChoice::Discard;
    noteGameChanged();  // the title names the game as it is now
    QMessageBox box(this);
    box.setWindowTitle("Corvane Checkers");
    box.setIcon(QMessageBox::Warning);
    box.setText("Save changes to this game?");
    QString what = QString::fromStdString(titleText());
    // The title without the program's name: the game and its file.
    const QString program = QString::fromUtf8(" \u2014 ") + ProgramTitle;
    // Brings the title down to the game's name: a star, "club.pdn", the dash and the program's
    // name become "club.pdn". A nameless game is spoken of as "The game" below.
    if (what.endsWith(program)) what.chop(program.size());
    if (what.startsWith('*')) what.remove(0, 1);
    box.setInformativeText((what.isEmpty() || what == "Unsaved game" ? QString("The game") : "\"" + what + "\"") +
                           " has changes that are in no file. Without saving, they are lost.");
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Save);
    // Escape answers Cancel, and the default case of the switch maps to Cancel too, so dismissing
    // the box never throws the game away.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save: return SaveChoice::Save;
    case QMessageBox::Discard: return SaveChoice::Discard;
    default: return SaveChoice::Cancel;
    }
}

void CheckersWindow::titleChanged(const std::string& title) { setWindowTitle(QString::fromStdString(title)); }

void CheckersWindow::applySettings() {
    const WindowSettings& s = settings_;
    GameControl& c = control();
    c.setDepth(s.depth);
    c.setTimePerMove(s.seconds);
    c.setAnimationSeconds(s.animation);
    c.preferredSide = s.computerSide;
    c.setComputerSide(s.computerSide);
    // FlipBoard is a toggle, so it is sent only when the board does not already stand as the
    // settings want it.
    if (s.flipped != boardGeometry().flipped) onCommand(cmd::FlipBoard);
    lastFolder_ = s.lastFolder;
    // The sizes are kept as text, such as "300,200,100". A list with another number of entries
    // than the splitter has parts is ignored, and the splitter keeps its own sizes.
    if (!s.paneSizes.empty()) {
        QList<int> sizes;
        for (const QString& part : QString::fromStdString(s.paneSizes).split(',', Qt::SkipEmptyParts))
            sizes << part.toInt();
        if (sizes.size() == pane_->splitter()->count()) pane_->splitter()->setSizes(sizes);
    }
    // buildExtraMenus() ran before create() took these two values from the settings, so their
    // check marks are set again here. setChecked does not send triggered, so neither command runs.
    if (QAction* a = extraAction("Square Numbers")) a->setChecked(squareNumbers);
    if (QAction* a = extraAction("Side Pane")) a->setChecked(paneWanted_);
    // The level's refreshes replaced the start's message: the engine's
    // report again.
    control().refreshInfoPanel(engine().report());
}

void CheckersWindow::keepSettings() {
    if (!settingsEnabled) return;
    // Filled from the live state, starting from default values: a setting that is added but not
    // copied here would be saved at its default each time.
    WindowSettings s;
    s.depth = control().depthSetting;
    s.seconds = control().timeSetting;
    s.flipped = boardGeometry().flipped;
    s.squareNumbers = squareNumbers;
    s.sidePane = paneWanted_;
    s.computerSide = control().preferredSide;
    s.animation = control().animSeconds.load();
    // x() and y() give the corner of the window's frame, which is what move() takes; width() and
    // height() leave the frame out, as resize() does.
    s.windowX = x();
    s.windowY = y();
    s.windowWidth = width();
    s.windowHeight = height();
    QStringList sizes;
    for (const int size : pane_->splitter()->sizes()) sizes << QString::number(size);
    s.paneSizes = sizes.join(',').toStdString();
    s.lastFolder = lastFolder_;
    s.recentFiles = recentFiles();
    s.developerMode = developerMode();
    s.keepCurrentGame = keepCurrentGame();
    DesktopSettings store;
    saveSettings(s, store);
}

// The order matters: onResize() tells the base the board's share of the area, and layoutBar() then
// reads the resulting board geometry to place the bar. placeInfo() comes last because it asks
// whether the pane is hidden.
void CheckersWindow::layoutClient(int width, int height) {
    layoutPanel(width, height);
    const ClientSplit split = splitClientArea(width, height, panelHeight, paneWanted_, SidePaneMinimum);
    onResize(split.boardWidth, split.boardHeight);
    if (pane_) {
        pane_->setGeometry(split.paneX, split.paneY, split.paneWidth, split.paneHeight);
        // A width of 0 from the split means that no pane is shown.
        pane_->setVisible(split.paneWidth > 0);
    }
    layoutBar();
    // The pane shown or hidden moves the info text to its one place.
    if (info_) placeInfo();
}

void CheckersWindow::stepByWheel(int angle) {
    // pendingWheel_ stays from one wheel event to the next. A turn that does not make a whole step
    // gives 0 and leaves the game and the menus alone.
    const int steps = wheelPlySteps(pendingWheel_, angle);
    if (steps == 0) return;
    control().stepPly(steps);
    syncMenus();
}

// The window keeps its size; the same client area is split again, so the board takes or gives up
// the pane's room.
void CheckersWindow::setPaneVisible(bool on) {
    paneWanted_ = on;
    layoutClient(area_->width(), area_->height());
    area_->update();
}

QAction* CheckersWindow::extraAction(const QString& caption) const {
    const auto found = extraActions_.find(caption);
    return found == extraActions_.end() ? nullptr : found->second;
}

QString CheckersWindow::hintText() const { return statusBar()->currentMessage(); }

// The message is shown without a time limit, so it stays until another one replaces it or an empty
// text clears it.
void CheckersWindow::showHint(const std::string& text) {
    if (text.empty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(QString::fromStdString(text));
}

// These actions are kept in extraActions_, outside the menu model, so syncMenus() does not set
// their text, check mark or enabled state.
void CheckersWindow::buildExtraMenus() {
    const auto add = [this](QMenu* menu, const QString& caption, const QString& shortcut, auto&& run) {
        QAction* action = menu->addAction(caption);
        if (!shortcut.isEmpty()) action->setShortcut(QKeySequence(shortcut));
        // run is copied into the handler, because the helper's own argument is gone by the time
        // the action is triggered.
        QObject::connect(action, &QAction::triggered, this, [this, run] {
            run();
            syncMenus();
        });
        QString plain = caption;
        // The key is the caption without ampersands and dots, so "&Square Numbers" is looked up as
        // "Square Numbers". Changing a caption changes the key that extraAction() needs.
        extraActions_[plain.remove('&').remove("...")] = action;
        return action;
    };
    // Game > Game Details..., after Save Game As.
    const QList<QAction*> bar = menuBar()->actions();
    if (!bar.isEmpty() && bar[0]->menu()) {
        QMenu* game = bar[0]->menu();
        QAction* details = new QAction("Game &Details...", game);
        QAction* before = action(cmd::SaveGameAs);
        const QList<QAction*> items = game->actions();
        const int at = int(items.indexOf(before));
        // insertAction puts the new item before the one given, hence the index after Save Game As.
        // With a null item, when Save Game As is last or not found, it goes to the end of the
        // menu.
        game->insertAction(at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr, details);
        QObject::connect(details, &QAction::triggered, this, [this] { showGameDetails(); });
        extraActions_["Game Details"] = details;
        // Game > Analyse Game..., after it.
        QAction* analyse = new QAction("&Analyse Game...", game);
        // The list is read again because items was taken before Game Details went in, so it does
        // not hold that action.
        const QList<QAction*> now = game->actions();
        const int detailsAt = int(now.indexOf(details));
        game->insertAction(detailsAt + 1 < now.size() ? now[detailsAt + 1] : nullptr, analyse);
        QObject::connect(analyse, &QAction::triggered, this, [this] {
            analyser_->ask();
            syncMenus();
        });
        extraActions_["Analyse Game"] = analyse;
    }
    QMenu* view = new QMenu("&View", this);
    menuBar()->insertMenu(bar.size() > 3 ? bar[4] : nullptr, view);
    QAction* numbers = add(view, "&Square Numbers", "", [this] {
        squareNumbers = !squareNumbers;
        area_->update();
    });
    numbers->setCheckable(true);
    numbers->setChecked(squareNumbers);
    // A trigger flips the action's own check mark while the handler flips paneWanted_. The two
    // stay in step only because both start from the same value.
    QAction* paneAction = add(view, "Side &Pane", "", [this] { setPaneVisible(!paneWanted_); });
    paneAction->setCheckable(true);
    paneAction->setChecked(paneWanted_);
    QMenu* help = menuBar()->addMenu("&Help");
    add(help, "&Keyboard Shortcuts", "F1", [this] { showShortcuts(); });
    add(help, "&About Corvane Checkers", "", [this] { showAbout(); });
}

void CheckersWindow::refreshPane() {
    // Every change of the game passes here: the title and the kept game.
    if (onWindowThread()) noteGameChanged();
    // A hidden pane needs no copy of the game, so the work ends here; the title and the kept game
    // have been seen to above.
    if (!pane_ || pane_->isHidden()) return;
    auto game = std::make_unique<GameRecord>();
    control().gameSnapshot(*game);
    PaneState state;
    state.board = control().boardSnapshot();
    // The state only points to this snapshot, which is destroyed when the method returns, so the
    // pane must not hold on to the pointer after display().
    state.record = game.get();
    state.ply = control().shownPly.load();
    state.document = &control().document;
    state.report = shownInfo_.toStdString();
    state.computerSide = control().computerSide();
    state.analyze = control().analyzeMode();
    pane_->display(state);
}

void CheckersWindow::showGameDetails() {
    QDialog dialog(this);
    dialog.setWindowTitle("Game Details");
    auto* form = new QFormLayout(&dialog);
    GameDocument& document = control().document;
    // One row per PDN tag; edit is filled in by the loop below and read after OK. The tag Black is
    // labelled as the Red player, since the side called Black in the code is shown as Red.
    struct Field {
        const char* tag;
        const char* label;
        QLineEdit* edit;
    } fields[] = {{"Event", "Event:", nullptr}, {"Black", "Red player:", nullptr}, {"White", "White player:", nullptr},
                  {"Date", "Date:", nullptr},   {"Site", "Site:", nullptr},       {"Round", "Round:", nullptr}};
    for (Field& f : fields) {
        f.edit = new QLineEdit(QString::fromStdString(tagValue(document, f.tag)), &dialog);
        f.edit->setObjectName(f.tag);
        f.edit->setMinimumWidth(260);
        form->addRow(f.label, f.edit);
    }
    auto game = std::make_unique<GameRecord>();
    control().gameSnapshot(*game);
    auto* result = new QComboBox(&dialog);
    result->setObjectName("Result");
    for (const GameResult choice :
         {GameResult::Unknown, GameResult::RedWin, GameResult::WhiteWin, GameResult::Draw}) {
        const std::string_view text = resultText(choice);
        result->addItem(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    // Selects the entry with this text. Without a match the box stays on its first entry, Unknown.
    result->setCurrentText(QString::fromStdString(gameResult(document, *game)));
    result->setToolTip("1-0: Red won, 0-1: White won, 1/2-1/2: drawn, *: not finished");
    form->addRow("Result:", result);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Nothing has been written to the document up to here, so Cancel leaves the tags and the
    // result as they were.
    if (dialog.exec() != QDialog::Accepted) return;
    for (const Field& f : fields) setTagValue(document, f.tag, f.edit->text().trimmed().toStdString());
    // The result chosen belongs to the game as it stands now.
    document.loadedMoves.assign(game->moves, game->moves + recordLength(*game));
    const std::string chosen = result->currentText().toStdString();
    // An unfinished game is stored as an empty text and not as the text shown in the box.
    document.loadedResult = chosen == resultText(GameResult::Unknown) ? "" : chosen;
    refreshPane();
}

void CheckersWindow::showShortcuts() {
    QMessageBox box(this);
    box.setWindowTitle("Keyboard Shortcuts");
    box.setTextFormat(Qt::RichText);
    box.setText(
        "<table cellspacing=4>"
        "<tr><td><b>Ctrl+N</b></td><td>new game</td></tr>"
        "<tr><td><b>Ctrl+O</b></td><td>load a game</td></tr>"
        "<tr><td><b>Ctrl+S / Ctrl+Shift+S</b></td><td>save the game / save it under another name</td></tr>"
        "<tr><td><b>Ctrl+Q</b></td><td>quit</td></tr>"
        "<tr><td><b>Left / Right</b></td><td>one move back / forward</td></tr>"
        "<tr><td><b>Page Up / Page Down</b></td><td>ten plies (half-moves) back / forward; the wheel one a notch</td></tr>"
        "<tr><td><b>Home / End</b></td><td>start / end of the game</td></tr>"
        "<tr><td><b>Ctrl+Z</b></td><td>take back your move</td></tr>"
        "<tr><td><b>G</b></td><td>the computer moves for the side to move</td></tr>"
        "<tr><td><b>M</b></td><td>the computer moves now</td></tr>"
        "<tr><td><b>A</b></td><td>analyze on / off</td></tr>"
        "<tr><td><b>C / Ctrl+C</b></td><td>copy the position (FEN) / the game (PDN)</td></tr>"
        "<tr><td><b>V / Ctrl+V</b></td><td>paste a position / a position or a game</td></tr>"
        "<tr><td><b>E</b></td><td>the evaluation of the position</td></tr>"
        "<tr><td><b>T</b></td><td>the hash table's entry for the position</td></tr>"
        "<tr><td><b>F1</b></td><td>this list</td></tr>"
        "<tr><td colspan=2><br><i>Developer mode only (Options &gt; Developer Mode):</i></td></tr>"
        "<tr><td><b>H</b></td><td>clear the hash table</td></tr>"
        "<tr><td><b>2 / 3 / 4, 6</b></td><td>opening book: mark -1 / 0 / +1, remove</td></tr>"
        "<tr><td><b>S, Shift+S</b></td><td>save the opening book to opening.cvb in the current folder</td></tr>"
        "</table>");
    box.exec();
}

void CheckersWindow::showAbout() {
    QMessageBox box(this);
    box.setWindowTitle("About Corvane Checkers");
    box.setTextFormat(Qt::PlainText);
    box.setText("Corvane Checkers 2.4\n8x8 checkers (English draughts) against the computer.");
    box.setInformativeText(QString::fromStdString(engine().report()));
    box.exec();
}

void CheckersWindow::paintSquareNumbers(QPainter& painter, const BoardGeometry& g) {
    // On squares smaller than this the numbers would cover the pieces.
    constexpr int SmallestNumberedSquare = 48;
    if (!squareNumbers || g.squareSize < SmallestNumberedSquare) return;
    const int S = g.squareSize;
    QFont font = painter.font();
    // The text is a seventh of the square but at least 8 pixels high: a square of 64 gives 9, one
    // of 48 gives 8.
    font.setPixelSize(std::max(8, S / 7));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 190));
    for (int cell = 0; cell < 64; ++cell) {
        const int bit = cellToBit(cell);
        if (bit == LightCell) continue;
        // On a flipped board cell 5 is drawn in place 58, which is column 2 of the bottom row. The
        // number is still that of cell 5.
        const int shown = g.flipped ? 63 - cell : cell;
        const QRect corner(g.left + (shown % 8) * S + 2, g.top + (shown / 8) * S, S / 2, S / 3);
        painter.drawText(corner, Qt::AlignLeft | Qt::AlignTop, QString::number(bitToSquare(bit)));
    }
}

void CheckersWindow::paintSetupCaption(QPainter& painter, const BoardGeometry& g) {
    const CaptionBox box = setupCaptionBox(g);
    const QRect rect(box.x, box.y, box.width, box.height);
    // A caption that lies over the squares gets a dark, partly transparent ground, so the amber
    // text stays readable on them.
    if (box.overBoard) painter.fillRect(rect, QColor(25, 25, 25, 200));
    QFont font = painter.font();
    font.setPixelSize(box.characterHeight);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(255, 165, 0));
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine,
                     QString::fromStdString(setupCaption(control().boardSnapshot().sideToMove, true)));
}

void CheckersWindow::showBoardEditor(const Position& start) {
    // The callback runs while the dialog is still open: acceptSetUp() tries the position, and its
    // answer and reason go back to the dialog, which closes or stays.
    BoardEditorDialog dialog(start, boardGeometry().flipped, squareNumbers,
                             [this](const Position& position, std::string& why) { return acceptSetUp(position, why); },
                             this);
    // exec() returns when the dialog has closed. The menus and the board are brought up to date
    // after Cancel as well, which does no harm.
    dialog.exec();
    syncMenus();
    area_->update();
}

void CheckersWindow::animationPause() {
    // The frame drawn now, the window kept alive; clicks wait until the
    // move is made.
    area_->repaint();
    // Timers still run in here, so the mailbox and the banner are served during an animation; only
    // the user's input is held back.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void CheckersWindow::startEngineOnce() {
    if (engineStarted_) return;
    engineStarted_ = true;
    // Without its search buffers the engine cannot run at all.
    // Without all its nets it still starts; its report says what is missing.
    if (startEngine(engine()) == EngineStart::NoSearchBuffers) {
        QMessageBox::critical(nullptr, "Error", QString::fromUtf8(SearchBuffersMessage).trimmed());
        std::exit(1);
    }
}

// ---- Menus ----

void CheckersWindow::buildMenus() {
    // Brings the menu model up to date first, since the loop below makes its widgets from what
    // menus() returns.
    refreshMenus();
    // Held in a std::function so that the lambda can call itself by name for the submenus.
    std::function<void(QMenu*, const std::vector<MenuItem>&)> add = [&](QMenu* menu,
                                                                       const std::vector<MenuItem>& items) {
        for (const MenuItem& item : items) {
            if (item.separator) {
                menu->addSeparator();
            } else if (!item.popup.empty()) {
                QMenu* sub = menu->addMenu(QString::fromStdString(item.caption));
                // A submenu is remembered by the id of its first item. syncMenus() looks up the
                // popup that holds this id to renew the title, so the first item must stay in that
                // popup. The branch is taken only for a popup with items, so front() is valid.
                captionedPopups_.push_back({sub, item.popup.front().id});
                add(sub, item.popup);
            } else {
                QAction* action = menu->addAction(QString::fromStdString(item.caption));
                action->setCheckable(isCheckable(item.id));
                if (!item.shortcut.empty()) action->setShortcut(QKeySequence(QString::fromStdString(item.shortcut)));
                // The handler keeps the plain id and not a reference to the item, because the
                // model's items may be replaced while the action lives on.
                const int id = item.id;
                QObject::connect(action, &QAction::triggered, this, [this, id] {
                    onCommand(id);
                    syncMenus();
                });
                actions_[id] = action;
            }
        }
    };
    for (const Menu& menu : menus()) {
        QMenu* made = menuBar()->addMenu(QString::fromStdString(menu.caption));
        // Same order as menus(); syncMenus() pairs the two by index to show or hide whole menus.
        modelMenus_.push_back(made);
        add(made, menu.items);
    }
    syncMenus();
}

// Copies the model into the widgets, never the other way round. Since it ends in refreshPane(), it
// also brings the window's title and the kept game up to date.
void CheckersWindow::syncMenus() {
    for (const auto& [id, action] : actions_) {
        // The result is used without a test, so each id that buildMenus() made an action for must
        // stay in the model; an item that is to disappear is marked as not visible instead.
        const MenuItem* item = findMenuItem(menus(), id);
        action->setText(QString::fromStdString(item->caption));
        // setChecked does not send triggered, so this cannot run the command again.
        action->setChecked(item->checked);
        action->setEnabled(item->enabled);
        action->setVisible(item->visible);
    }
    for (std::size_t i = 0; i < modelMenus_.size() && i < menus().size(); ++i)
        modelMenus_[i]->menuAction()->setVisible(menus()[i].visible);
    for (const auto& [menu, id] : captionedPopups_)
        if (const MenuItem* holder = popupHolding(menus(), id)) menu->setTitle(QString::fromStdString(holder->caption));
    refreshPane();
    refreshBar();
}

QAction* CheckersWindow::action(int id) const {
    const auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

std::vector<QString> CheckersWindow::computerMenuCaptions() const {
    std::vector<QString> captions;
    const QList<QAction*> menus = menuBar()->actions();
    // The menu is found by its position, third in the bar, so another menu put before it would
    // change the answer. Without a third menu the list is empty.
    if (menus.size() < 3 || !menus[2]->menu()) return captions;
    for (QAction* entry : menus[2]->menu()->actions())
        captions.push_back(entry->isSeparator() ? QString("-") : entry->menu() ? entry->menu()->title() : entry->text());
    return captions;
}

// ---- Pictures ----

void CheckersWindow::loadImages() {
    const bool ok = loadBoardPictures(painter_);
    picturesLoaded_ = ok;
    const std::span<const unsigned char> icon = findResource("CHICON_PNG");
    QPixmap iconPicture;
    if (!icon.empty() && iconPicture.loadFromData(icon.data(), int(icon.size()), "PNG")) setWindowIcon(QIcon(iconPicture));
    // After the warning the window carries on without the missing pictures. A missing icon is
    // passed over without a message.
    if (!ok) QMessageBox::warning(this, "Error", "Couldn't read the board's images.");
}

// ---- Drawing ----

QImage CheckersWindow::composeBoard() {
    BannerText banner;
    painter_.compose(atPixelRatio(scene(), std::max(1.0, area_->devicePixelRatioF())), buffer_, banner);
    // buffer_ is also what paintBoard() composes into, so the caller gets a copy that the next
    // paint cannot change.
    return wrap(buffer_).copy();
}

void CheckersWindow::paintBoard(QPainter& painter) {
    painter.fillRect(area_->rect(), Background);
    const BoardGeometry g = boardGeometry();
    // The board is composed in the screen's own pixels (twice the window's
    // on a HiDPI screen at 200%) and put 1:1 onto them, so pieces, frames
    // and the arrow are as sharp as the screen.
    const double ratio = std::max(1.0, area_->devicePixelRatioF());
    // Kept for drawAnimationFrame(), which may run on another thread and takes the ratio from here
    // instead of asking the widget.
    pixelRatio_.store(ratio);
    const auto put = [&](PixelImage& image) {
        // The composed board is opaque (its squares are), so it is painted
        // as RGB: a plain copy instead of a blend per pixel. Wrapped
        // writable (a read-only wrap would be copied to take the ratio) and
        // drawn at its ratio, Qt puts it 1:1 onto the screen's pixels.
        QImage board(reinterpret_cast<uchar*>(image.pixels.data()), image.width, image.height, image.width * 4,
                     QImage::Format_RGB32);
        board.setDevicePixelRatio(ratio);
        painter.drawImage(QPointF(g.left, g.top), board);
    };
    {
        // Held while the frame is painted, because put() draws straight from frame_'s pixels and
        // drawAnimationFrame() may replace them from another thread.
        std::lock_guard<std::mutex> lock(frameLock_);
        BoardScene sized;
        sized.geometry = g;
        // A frame made for another board size or screen ratio is passed over, and the scene is
        // composed instead. With squares of 60 at a ratio of 2, only a frame 960 pixels wide fits.
        // When the frame is used, no setup caption or banner is painted.
        if (frameValid_ && frame_.width == atPixelRatio(sized, ratio).geometry.boardPixels()) {
            put(frame_);
            paintSquareNumbers(painter, g);
            return;
        }
    }
    BannerText banner;
    painter_.compose(atPixelRatio(scene(), ratio), buffer_, banner);
    put(buffer_);
    paintSquareNumbers(painter, g);
    if (control().setupMode) paintSetupCaption(painter, g);
    if (banner.visible) {
        // The desktop's font, bold; the box is in the composed board's
        // pixels.
        QFont font = QApplication::font();
        font.setBold(true);
        // The banner was laid out in screen pixels while the painter works in window units, so its
        // measures are divided by the ratio: a character height of 96 at a ratio of 2 becomes 48.
        font.setPixelSize(std::max(1, int(banner.box.characterHeight / ratio)));
        painter.setFont(font);
        // Alpha runs from 0 to 255 and opacity from 0 to 1, so 51 gives 0.2. The opacity is put
        // back to 1 after the text.
        painter.setOpacity(banner.alpha / 255.0);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(g.left + banner.box.x / ratio, g.top + banner.box.y / ratio, banner.box.width / ratio,
                                banner.box.height / ratio),
                         Qt::AlignCenter | Qt::TextSingleLine, banner.text);
        painter.setOpacity(1.0);
    }
}

// ---- Hooks ----

namespace {
// The mailbox's flags.
enum : unsigned { MenusPosted = 1, EnablesPosted = 2, RedrawPosted = 4, InfoPosted = 8, GameOverPosted = 16 };
}  // namespace

// The exchange takes all flags and clears them in one step, so a flag posted during the work stays
// for the next round. Several posts of one kind before a round are handled once, with the value
// stored last.
void CheckersWindow::emptyMailbox() {
    const unsigned what = mailbox_.exchange(0);
    if (what == 0) return;
    if (what & MenusPosted) refreshMenus();
    if (what & EnablesPosted) refreshMenuEnables(postedGrayed_.load());
    // One sync serves both flags, after the model has taken both changes.
    if (what & (MenusPosted | EnablesPosted)) syncMenus();
    if (what & InfoPosted) showInfo();
    if (what & GameOverPosted) {
        control().startBanner(postedWinner_.load());
        bannerTimer_.start();
    }
    if (what & (RedrawPosted | GameOverPosted)) area_->update();
}

void CheckersWindow::menusChanged() {
    // Widgets may be touched only on the window's thread, so from another one the hook leaves a
    // flag and returns at once. The other hooks follow the same pattern.
    if (!onWindowThread()) return post(MenusPosted);
    refreshMenus();
    syncMenus();
}

void CheckersWindow::menuEnablesChanged(bool grayed) {
    if (!onWindowThread()) {
        // Stored before the flag is posted; the other way round, emptyMailbox() could see the flag
        // and still read the old value.
        postedGrayed_ = grayed;
        return post(EnablesPosted);
    }
    refreshMenuEnables(grayed);
    syncMenus();
}

void CheckersWindow::redraw() {
    {
        std::lock_guard<std::mutex> lock(frameLock_);
        // paintBoard() prefers a valid animation frame to the scene, so without this it would go
        // on showing the last frame of a move that is over.
        frameValid_ = false;
    }
    if (!onWindowThread()) return post(RedrawPosted);
    area_->update();
}

void CheckersWindow::drawAnimationFrame(const Position& position, int liftedCell, int x, int y) {
    BoardScene s;
    s.position = position;
    s.geometry = boardGeometry();
    s.liftedCell = liftedCell;
    s.liftX = x;
    s.liftY = y;
    s.animating = true;
    // Composed into a local image without the lock, then moved in under it, so that a paint on the
    // window thread waits only for the move and not for the composing.
    PixelImage image;
    BannerText banner;
    // In the screen's pixels, as the last paint found them.
    painter_.compose(atPixelRatio(s, pixelRatio_.load()), image, banner);
    {
        std::lock_guard<std::mutex> lock(frameLock_);
        frame_ = std::move(image);
        frameValid_ = true;
    }
    if (!onWindowThread()) return post(RedrawPosted);
    // A plain update and not redraw(), which would throw away the frame just stored. The
    // RedrawPosted flag leads to the same plain update.
    area_->update();
}

void CheckersWindow::bestMoveChanged() { redraw(); }

void CheckersWindow::gameOver(Colour winner) {
    if (!onWindowThread()) {
        postedWinner_ = winner;
        return post(GameOverPosted);
    }
    // The same steps that emptyMailbox() takes for GameOverPosted; a change to one belongs in the
    // other too.
    control().startBanner(winner);
    bannerTimer_.start();
    area_->update();
}

void CheckersWindow::infoChanged() {
    if (!onWindowThread()) return post(InfoPosted);
    showInfo();
}

void CheckersWindow::showInfo() {
    // The pane and the panel both take the report from shownInfo_, so it is set before placeInfo()
    // hands it to one of them.
    shownInfo_ = QString::fromStdString(control().infoText());
    counter_->setText(QString::fromStdString(control().moveCounter()));
    placeInfo();
    refreshBar();
}

void CheckersWindow::placeInfo() {
    // One place: the pane's report area while the pane is shown, else the
    // panel's info text.
    const bool inPane = pane_ && !pane_->isHidden();
    const QString panelText = inPane ? QString() : shownInfo_;
    // The text is set only when it differs, since setPlainText throws away the reader's place.
    // Most calls come from layout or refreshes that leave the report as it was.
    if (panelText != panelShown_) {
        // A new report keeps the place the player scrolled to.
        panelShown_ = panelText;
        QScrollBar* bar = info_->verticalScrollBar();
        const int at = bar->value();
        info_->setPlainText(panelText);
        // The scroll bar limits the value to its new range, so after a shorter report the view
        // stands at its end.
        bar->setValue(at);
    }
    refreshPane();
}

void CheckersWindow::refreshBar() {
    if (!bar_) return;
    bar_->setScore(control().reportScore());
    bar_->setFlipped(boardGeometry().flipped);
}

void CheckersWindow::layoutBar() {
    if (!bar_) return;
    // In the margin left of the board, as tall as the board.
    const BoardGeometry g = boardGeometry();
    // With squares of 64 pixels the bar is 12 wide and the gap 5, so it is shown when the margin
    // left of the board is at least 12 + 5 + 2 = 19 pixels; otherwise it is hidden.
    const int width = std::clamp(g.squareSize / 5, 8, 16);
    const int gap = std::clamp(g.squareSize / 12, 3, 8);
    const bool room = g.left >= width + gap + 2;
    bar_->setVisible(room);
    if (room) bar_->setGeometry(g.left - gap - width, g.top, width, g.boardPixels());
    refreshBar();
}

void CheckersWindow::setDeveloperReports(bool on) {
    control().setDeveloperReport(on);
    showInfo();
}

bool CheckersWindow::developerReports() { return control().developerReport(); }

void CheckersWindow::serviceWhileWaiting() {
    // The engine thread never waits for this thread, so nothing must be
    // answered; what it posts meanwhile is shown, and the window repaints.
    emptyMailbox();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Waits at most 10 milliseconds, and less if the engine falls idle, so a caller that repeats
    // this neither spins nor lets the window freeze.
    control().waitForIdle(std::chrono::milliseconds(10));
}

// Gives the report wherever it is shown, while panelInfoText() is empty as long as the pane shows
// it.
QString CheckersWindow::infoText() const { return shownInfo_; }
QString CheckersWindow::panelInfoText() const { return info_->toPlainText(); }
QString CheckersWindow::moveCounterText() const { return counter_->text(); }
QWidget* CheckersWindow::panelControl(int id) const {
    const auto found = panelControls_.find(id);
    return found == panelControls_.end() ? nullptr : found->second;
}
QWidget* CheckersWindow::clientArea() const { return area_; }

// ---- Window events ----

void CheckersWindow::quit() { close(); }

void CheckersWindow::closeEvent(QCloseEvent* event) {
    // Unsaved work is saved, thrown away on purpose, or the window stays.
    if (!confirmDiscard()) {
        // Ignoring the event keeps the window open, and nothing has been saved or stopped yet.
        event->ignore();
        return;
    }
    keepSettings();
    // The engine is stopped before the mailbox is emptied, so that what it posted at the end of
    // its work is still handled before the game is noted and kept.
    control().stopEngineAndWait();
    bannerTimer_.stop();
    emptyMailbox();
    // The game as it is now is kept for the next start, unless the player
    // threw it away.
    noteGameChanged();
    // With the prompts off, discarding is an automatic answer and not the player's choice, so it
    // does not keep the game from being kept.
    finishKeptGame(promptsEnabled && discardedWork());
    event->accept();
}

void CheckersWindow::keyPressEvent(QKeyEvent* event) {
    int code = 0;
    switch (event->key()) {
    case Qt::Key_Left: code = key::Left; break;
    case Qt::Key_Right: code = key::Right; break;
    case Qt::Key_Home: code = key::Home; break;
    case Qt::Key_End: code = key::End; break;
    case Qt::Key_PageUp: code = key::PageUp; break;
    case Qt::Key_PageDown: code = key::PageDown; break;
    default:
        // Qt's codes for the letters and digits are their ASCII capitals and figures, so they can
        // be passed on unchanged; a letter has the same code with and without Shift.
        if ((event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z) ||
            (event->key() >= Qt::Key_0 && event->key() <= Qt::Key_9))
            code = event->key();
    }
    // A key without a code, or one that onKey() does not take, goes on to Qt's own handling, and
    // the menus are left as they are.
    if (code == 0 ||
        !onKey(code, event->modifiers() & Qt::ControlModifier, event->modifiers() & Qt::ShiftModifier)) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    syncMenus();
}


// ---- Panel ----

void CheckersWindow::buildPanel() {
    panel_ = new QWidget(area_);
    setDialogFont(panel_);
    panelControls_ = buildControls(panel_, std::begin(panel::Controls), std::end(panel::Controls));
    const QFontMetrics m(panel_->font());
    panelHeight = unitsY(m, panel::Height);
    // Starts at the panel's full width so that any control inside it lowers the value.
    int smallestLeft = unitsX(m, panel::Width), largestRight = 0;
    for (const auto& [id, control] : panelControls_) {
        // The places are noted once, before any shift. layoutPanel() adds its shift to these and
        // not to the current position, so repeated resizes do not add up.
        panelPlaces_.push_back({control, control->pos()});
        smallestLeft = std::min(smallestLeft, control->x());
        largestRight = std::max(largestRight, control->x() + control->width());
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            button->setToolTip(QString::fromUtf8(buttonTip(id)));
            button->setFocusPolicy(Qt::NoFocus);  // the arrow keys stay the board's
            const int buttonId = id;
            QObject::connect(button, &QPushButton::clicked, this, [this, buttonId] {
                onPanelCommand(buttonId);
                syncMenus();
            });
        }
    }
    // The block counts the left margin twice, to have the same one on the right: controls from 10
    // to 500 make a block 510 wide.
    panelBlockWidth = panelBlockWidth_ = smallestLeft + largestRight;
    // The info text wraps at its width and scrolls (a long line of the
    // engine's is never cut at an edge); plain text, so pasted text is shown
    // as it is, never as markup.
    QWidget* label = panelControls_.at(panel::Info);
    info_ = new QPlainTextEdit(panel_);
    info_->setObjectName(label->objectName());
    info_->setReadOnly(true);
    info_->setFrameShape(QFrame::NoFrame);
    info_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    info_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    info_->setFocusPolicy(Qt::NoFocus);  // the arrow keys stay the board's
    info_->document()->setDocumentMargin(0);
    info_->setStyleSheet("QPlainTextEdit { color: rgb(235, 235, 235); background: transparent; }");
    info_->viewport()->setAutoFillBackground(false);
    // Whole lines only, so that no line shows half at the bottom edge.
    info_->setPlainText("A");
    const QRectF oneLine = info_->document()->documentLayout()->blockBoundingRect(info_->document()->begin());
    const int lineHeight = std::max(int(std::ceil(oneLine.height())), 1);
    info_->clear();
    const QRect box = label->geometry();
    // The height is cut to whole lines: a box of 50 with lines of 16 holds 3 and becomes 48. At
    // least one line is kept, even if the box is lower than that.
    info_->setGeometry(box.x(), box.y(), box.width(), std::max(box.height() / lineHeight, 1) * lineHeight);
    // Both the list of places and the map must let go of the label before it is deleted; otherwise
    // the next layoutPanel() would move a widget that is gone.
    for (auto& place : panelPlaces_)
        if (place.first == label) place.first = info_;
    panelControls_[panel::Info] = info_;
    delete label;
    counter_ = static_cast<QLabel*>(panelControls_.at(panel::Counter));
    counter_->setStyleSheet("color: rgb(235, 235, 235);");
}

void CheckersWindow::layoutPanel(int width, int height) {
    if (!panel_ || width <= 0 || height <= 0) return;
    panel_->setGeometry(0, std::max(height - panelHeight, 0), width, panelHeight);
    // Centres the block: a window 720 wide and a block of 510 give a shift of 105. In a narrower
    // window the shift stays 0, so the left side remains in view.
    const int shift = std::max((width - panelBlockWidth_) / 2, 0);
    for (const auto& [control, place] : panelPlaces_) control->move(shift + place.x(), place.y());
}

void CheckersWindow::showLevelDialog() {
    QDialog dialog(this);
    dialog.setWindowTitle(QString::fromUtf8(level::Caption));
    // Comes before buildControls() and the measuring below, which both depend on the dialog's
    // font.
    setDialogFont(&dialog);
    const std::map<int, QWidget*> controls = buildControls(&dialog, std::begin(level::Controls), std::end(level::Controls));
    const QFontMetrics m(dialog.font());
    const int width = unitsX(m, level::Width), height = unitsY(m, level::Height);
    dialog.setFixedSize(width, height);
    // The casts rely on the template giving these two ids the kind Edit.
    auto* depth = static_cast<QLineEdit*>(controls.at(level::Depth));
    auto* seconds = static_cast<QLineEdit*>(controls.at(level::Seconds));
    depth->setText(QString::number(control().depthSetting));
    seconds->setText(QString::fromStdString(levelSecondsText(control().timeSetting)));
    seconds->setMaxLength(32);
    depth->setToolTip(QString::fromUtf8(LevelDepthRule));
    seconds->setToolTip(QString::fromUtf8(LevelSecondsRule));
    // A value the dialog does not accept keeps it open and says, under the
    // buttons, what it accepts.
    auto* problem = new QLabel(&dialog);
    problem->setObjectName("levelProblem");
    problem->setWordWrap(true);
    problem->setStyleSheet("color: rgb(170, 0, 0);");
    const int margin = unitsX(m, 7);
    problem->hide();
    // The handler captures the locals by reference. That holds because exec() below does not
    // return before the dialog has closed, so they live as long as the button can be clicked.
    QObject::connect(static_cast<QPushButton*>(controls.at(level::Ok)), &QPushButton::clicked, &dialog, [&] {
        const std::string why = levelInputProblem(depth->text().toStdString(), seconds->text().toStdString());
        if (!why.empty()) {
            problem->setText(QString::fromStdString(why));
            const int textHeight = problem->heightForWidth(width - 2 * margin);
            problem->setGeometry(margin, height, width - 2 * margin, textHeight);
            // The size is worked out from the template's height and not from the dialog's present
            // one, so a second refusal replaces the extra room instead of adding to it.
            dialog.setFixedSize(width, height + textHeight + unitsY(m, 4));
            problem->show();
            (why.starts_with("Max Depth") ? depth : seconds)->setFocus();
            return;
        }
        // Reached only with texts that levelInputProblem() has accepted, so applyLevel() does not
        // see the refused ones.
        applyLevel(depth->text().toStdString(), seconds->text().toStdString());
        dialog.accept();
    });
    QObject::connect(static_cast<QPushButton*>(controls.at(level::Cancel)), &QPushButton::clicked, &dialog,
                     &QDialog::reject);
    depth->setFocus();
    dialog.exec();
    syncMenus();
}

// ---- Window-system services ----

Point CheckersWindow::dragDistance() const {
    const int d = QApplication::startDragDistance();
    return {d, d};
}

void CheckersWindow::focusBoard() { setFocus(); }

bool CheckersWindow::writeClipboard(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->setText(QString::fromStdString(text));
    return true;
}

bool CheckersWindow::readClipboard(std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    // A clipboard without text or with an empty one counts as nothing to read, and the caller's
    // string is left as it was.
    if (!mime || !mime->hasText() || mime->text().isEmpty()) return false;
    text = mime->text().toStdString();
    return true;
}

// An empty result means that there is no file to use: the dialog was cancelled, or the path is too
// long. The caller cannot tell the two apart.
std::string CheckersWindow::chooseGameFile(bool save) {
    QFileDialog dialog(this, save ? "Save Game" : "Load Game");
    dialog.setNameFilters({"Checkers Game (*.pdn)", "All Files (*.*)"});
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The save adds ".pdn" to a name without an extension: the dialog adds
    // it first, so that its question before replacing a file names the
    // file that is written.
    if (save) dialog.setDefaultSuffix("pdn");
    if (!lastFolder_.empty()) dialog.setDirectory(QString::fromStdString(lastFolder_));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
    // Remembered for the next dialog of either kind, and written by keepSettings() at closing.
    lastFolder_ = QFileInfo(dialog.selectedFiles().front()).absolutePath().toStdString();
    const QByteArray path = QFile::encodeName(dialog.selectedFiles().front());
    // The limit counts bytes of the encoded name and not characters: 1000 characters of three
    // bytes each make 3000 and are refused.
    return path.size() > 2048 ? std::string() : path.toStdString();
}

void CheckersWindow::openGameFile(const std::string& path) {
    const QFileInfo file(QFile::decodeName(path.c_str()));
    // Only an existing file changes the remembered folder. loadGame() gets the path either way, so
    // a missing file is left to it.
    if (file.isFile()) lastFolder_ = file.absolutePath().toStdString();
    loadGame(path);
}

// A cancelled dialog gives -1, which the caller must tell apart from the index of a game.
int CheckersWindow::chooseGame(const std::string& path, const GameList& games) {
    GameChooser chooser(games, QFileInfo(QFile::decodeName(path.c_str())).fileName(), this);
    if (chooser.exec() != QDialog::Accepted) return -1;
    return chooser.chosenGame();
}

// Activation changes come both when the window gains and when it loses the focus; isActiveWindow()
// picks out the loss. The event goes on to QMainWindow in every case.
void CheckersWindow::changeEvent(QEvent* event) {
    // The window losing the pointer (deactivated in the middle of a drag)
    // puts the dragged piece back.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) onCaptureLost();
    QMainWindow::changeEvent(event);
}

}  // namespace corvane
