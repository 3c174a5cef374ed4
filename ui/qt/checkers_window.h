// The board window on Qt: a QMainWindow whose menu bar mirrors the menu
// model, a client area that paints the composed board and takes clicks, a
// panel with the info text and a GO button, and the hooks through which
// the engine thread reaches the window.
//
// The engine thread never calls Qt and never waits for the window thread:
// its hooks post flags into an atomic mailbox (the animation's frame is
// composed on the engine thread and left under a lock), and a 10 ms timer
// on the window thread empties the mailbox and acts on it.
#pragma once

#include "ui/game_window.h"
#include "ui/settings.h"

#include <QImage>
#include <QMainWindow>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QAction;
class QLabel;
class QPlainTextEdit;
class QMenu;
class QPushButton;

namespace corvane {

class ClientArea;
class EvalBar;
class GameAnalyser;
class SidePane;

class CheckersWindow : public QMainWindow, public GameWindow {
public:
    CheckersWindow();
    ~CheckersWindow() override;

    // Loads the pictures, starts the engine (once per window), shows the
    // window and starts a new game.
    void create();
    // The window's engine's start-up (nets, tables, book, engine thread),
    // run once by create; callable before it to time it apart.
    void startEngineOnce();
    // Opens a game file named on the command line, as Load Game would; the
    // file dialog then starts in its folder.
    void openGameFile(const std::string& path);

    // For the window's tests and benchmarks.
    QAction* action(int id) const;
    // The Computer menu's popup entries' captions, in order.
    std::vector<QString> computerMenuCaptions() const;
    // The info text as shown: in the side pane while it is shown, else in
    // the panel under the board (never in both).
    QString infoText() const;
    // What the panel's info control holds ("" while the side pane shows
    // the info text).
    QString panelInfoText() const;
    // The engine report's form: the player's (the default) or Developer
    // mode's full progress text. The Developer mode setting drives it.
    void setDeveloperReports(bool on);
    bool developerReports();
    EvalBar* evalBar() const { return bar_; }
    QString moveCounterText() const;
    QWidget* clientArea() const;
    QWidget* panelWidget() const { return panel_; }
    // The panel's control with a dialog id (buttons and texts).
    QWidget* panelControl(int id) const;
    // The board as the next paint shows it, composed now, in the screen's
    // pixels (twice the window's on a screen at 200%).
    QImage composeBoard();
    bool picturesLoaded() const { return picturesLoaded_; }
    SidePane* sidePane() const { return pane_; }
    // Game > Analyse Game... (its dialogs and run).
    GameAnalyser* analyser() const { return analyser_.get(); }
    // The actions the window adds around the menu model (View, Help, Game
    // Details), by their captions without '&'.
    QAction* extraAction(const QString& caption) const;
    // Settings kept between runs, in the desktop's settings store: off
    // unless the program turns them on (the tests run without them).
    static void setSettingsEnabled(bool on);
    // "Save changes to this game?" before the game is replaced or the
    // window closes: off unless the program turns it on (the tests run
    // without it, or answer it); off, the game is discarded as before.
    static void setPromptsEnabled(bool on);
    // Where the current game is kept between runs ("" keeps none: the
    // tests' default); the program names current.pdn in the user's data
    // folder.
    static void setKeptGameFilePath(const std::string& path);
    // The status bar's one-line hint.
    QString hintText() const;
    // Called after every paint of the board (the start-up benchmark).
    void setPaintObserver(std::function<void()> observer) { paintObserver_ = std::move(observer); }

    // WindowHooks.
    void menusChanged() override;
    void menuEnablesChanged(bool grayed) override;
    void redraw() override;
    void drawAnimationFrame(const Position& position, int liftedCell, int x, int y) override;
    void bestMoveChanged() override;
    void gameOver(Colour winner) override;
    void infoChanged() override;
    void serviceWhileWaiting() override;

protected:
    void quit() override;
    Point dragDistance() const override;
    void focusBoard() override;
    bool writeClipboard(const std::string& text) override;
    bool readClipboard(std::string& text) override;
    std::string chooseGameFile(bool save) override;
    int chooseGame(const std::string& path, const GameList& games) override;
    void showLevelDialog() override;
    void showHint(const std::string& text) override;
    void showBoardEditor(const Position& start) override;
    void animationPause() override;
    SaveChoice askSaveChanges() override;
    void titleChanged(const std::string& title) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class ClientArea;
    friend class GameAnalyser;
    bool engineStarted_ = false;
    void buildMenus();
    void syncMenus();
    void loadImages();
    bool onWindowThread() const { return std::this_thread::get_id() == windowThread_; }
    // From the engine thread: leave work for the window thread.
    void post(unsigned what) { mailbox_.fetch_or(what); }
    void emptyMailbox();
    // Paints the board (or the engine thread's latest animation frame).
    void paintBoard(class QPainter& painter);
    void buildPanel();
    void layoutPanel(int width, int height);
    void showInfo();
    // Puts the info text in its one place (the pane or the panel).
    void placeInfo();
    // The evaluation bar: the last report's score, the board's flip.
    void refreshBar();
    void layoutBar();
    void refreshPane();
    void buildExtraMenus();
    void layoutClient(int width, int height);
    void setPaneVisible(bool on);
    // A turn of the mouse wheel over the board or the move list: a ply a
    // notch, back for a turn away from the player.
    void stepByWheel(int angle);
    int pendingWheel_ = 0;
    void showGameDetails();
    void showShortcuts();
    void showAbout();
    void applySettings();
    void keepSettings();
    void paintSquareNumbers(class QPainter& painter, const BoardGeometry& g);
    void paintSetupCaption(class QPainter& painter, const BoardGeometry& g);

    BoardPainter painter_;
    ClientArea* area_ = nullptr;
    QWidget* panel_ = nullptr;
    QPlainTextEdit* info_ = nullptr;
    QString shownInfo_;
    QString panelShown_;
    EvalBar* bar_ = nullptr;
    QLabel* counter_ = nullptr;
    SidePane* pane_ = nullptr;
    std::unique_ptr<GameAnalyser> analyser_;
    bool paneWanted_ = true;
    std::map<QString, QAction*> extraActions_;
    WindowSettings settings_;
    std::string lastFolder_;
    std::map<int, QWidget*> panelControls_;
    std::vector<std::pair<QWidget*, QPoint>> panelPlaces_;  // each control and its place in the panel
    int panelBlockWidth_ = 0;
    std::map<int, QAction*> actions_;
    std::vector<QMenu*> modelMenus_;  // the menu model's menus, in its order
    std::vector<std::pair<QMenu*, int>> captionedPopups_;  // popup and an id inside it
    QTimer bannerTimer_;
    QTimer mailboxTimer_;
    std::thread::id windowThread_;
    std::atomic<unsigned> mailbox_{0};
    std::atomic<bool> postedGrayed_{false};
    std::atomic<Colour> postedWinner_{Black};
    bool picturesLoaded_ = false;
    std::function<void()> paintObserver_;

    // The animation's latest frame, composed on the engine thread.
    std::mutex frameLock_;
    PixelImage frame_;
    bool frameValid_ = false;
    PixelImage buffer_;  // the window thread's composition
    // Device pixels per window pixel at the last paint, for the engine
    // thread's animation frames (which must not ask Qt).
    std::atomic<double> pixelRatio_{1.0};
};

}  // namespace corvane
