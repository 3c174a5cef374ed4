// A board window without a window system, for the window's logic tests:
// the hooks count what they are asked, the banner runs as in the real
// window, and the clipboard and the file dialog are plain fields.
#pragma once

#include "board/movegen.h"
#include "search/engine.h"
#include "search/startup.h"
#include "ui/game_window.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// A window without a window system: the hooks count what they are asked
// and do what the real window does with the banner.
class FakeWindow : public GameWindow {
public:
    FakeWindow() : GameWindow(8) {
        panelHeight = 110;
        onResize(720, 662);
    }
    ~FakeWindow() override { control().shutdown(); }

    void menusChanged() override { ++menuUpdates; }
    void menuEnablesChanged(bool grayed) override { lastGrayed = grayed; }
    void redraw() override { ++redraws; }
    void drawAnimationFrame(const Position& position, int liftedCell, int, int) override {
        ++frames;
        std::lock_guard<std::mutex> lock(shownLock_);
        if (shown_.empty() || shown_.back().board != position || shown_.back().liftedCell != liftedCell)
            shown_.push_back({position, liftedCell});
    }
    void bestMoveChanged() override { ++arrows; }
    void gameOver(Colour w) override {
        winner = w;
        control().startBanner(w);
    }
    void infoChanged() override {}
    void serviceWhileWaiting() override { control().waitForIdle(std::chrono::milliseconds(10)); }
    void quit() override { quitRequested = true; }
    bool writeClipboard(const std::string& text) override {
        if (!clipboardWritable) return false;
        clipboard = text;
        return true;
    }
    bool readClipboard(std::string& text) override {
        if (!clipboard || clipboard->empty()) return false;
        text = *clipboard;
        return true;
    }
    std::string chooseGameFile(bool save) override {
        lastDialogWasSave = save;
        return chosenFile;
    }
    int chooseGame(const std::string& path, const GameList& games) override {
        ++chooserShown;
        chooserPath = path;
        chooserGames = games.size();
        return gameChoice;
    }
    void showLevelDialog() override { ++levelDialogs; }
    SaveChoice askSaveChanges() override {
        ++savePrompts;
        return saveAnswer;
    }
    void showHint(const std::string& text) override { hints.push_back(text); }
    void titleChanged(const std::string& text) override { title = text; }

    std::atomic<int> menuUpdates{0}, redraws{0}, frames{0}, arrows{0}, winner{-1};
    std::atomic<bool> lastGrayed{false};
    bool quitRequested = false;
    std::optional<std::string> clipboard;  // none: nothing on the clipboard
    bool clipboardWritable = true;
    std::string chosenFile;  // what the file dialogs answer; empty: cancelled
    bool lastDialogWasSave = false;
    int levelDialogs = 0;
    int gameChoice = 0;  // what the game chooser answers; -1: cancelled
    int chooserShown = 0;
    std::string chooserPath;
    int chooserGames = 0;
    // "Save changes to this game?": how often it was asked and the answer
    // (Discard, as the window did before it asked).
    int savePrompts = 0;
    SaveChoice saveAnswer = SaveChoice::Discard;
    std::vector<std::string> hints;  // the status bar's hints, in order
    std::string title;

    // The boards the animations drew, each with the cell of the piece in
    // flight, in order and without repeats in a row (the engine thread
    // draws the computer's moves).
    struct ShownBoard {
        Position board;
        int liftedCell;
    };
    std::vector<ShownBoard> shownBoards() const {
        std::lock_guard<std::mutex> lock(shownLock_);
        return shown_;
    }

private:
    mutable std::mutex shownLock_;
    std::vector<ShownBoard> shown_;
};

// A fresh window, with its own engine, per test.
class GameControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<FakeWindow>();
        ASSERT_EQ(startEngine(engine()), EngineStart::Ready);
        engine().setBook(0);  // the book's random choice would make the engine's replies vary
        window->start();
        window->control().setAnimationSeconds(0);
    }
    void TearDown() override { window.reset(); }

    // Waits for the engine thread to go idle (at most 30 seconds).
    bool waitIdle() {
        for (int i = 0; i < 3000 && control().thinking(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !control().thinking();
    }

    static Move firstMove(const Position& p) {
        MoveList moves;
        generateMoves(moves, p);
        return moves.count ? moves.moves[0] : NoMove;
    }

    GameControl& control() { return window->control(); }
    Engine& engine() { return window->engine(); }
    std::unique_ptr<FakeWindow> window;
};

}  // namespace corvane
