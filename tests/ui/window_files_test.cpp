// The board window's player files on Qt's offscreen platform: the file
// keys and the save prompt, the title, player mode against Developer mode,
// and the current game kept across a restart (a second window over the
// same kept file, in a temporary folder: never the user's own).
#include "board/movegen.h"
#include "search/engine.h"  // before Qt, whose "slots" would clash with the table's
#include "tests/ui/qt_test_main.h"
#include "ui/qt/checkers_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace corvane;
using windowtest::waitFor;

namespace {

// The title test expects this game's two names and, out of the full date, just the year; the Event
// tag has no place in the expected title.
constexpr const char* Tinsley =
    "[Event \"World Championship\"]\n[Black \"Tinsley\"]\n[White \"Chinook\"]\n[Date \"1992.08.17\"]\n"
    "1. 11-15 23-19 2. 8-11 22-17 3. 9-13 *\n";

// The window is held by pointer so that a test can destroy it and open a second one over the same
// folder, which stands in for a restart of the program.
class WindowFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        CheckersWindow::setPromptsEnabled(true);
        // Both settings are static, so they outlive a window. The path has to be in place before
        // open(), because a new window looks for a kept game as it starts.
        CheckersWindow::setKeptGameFilePath(keptPath().toStdString());
        open();
    }
    void TearDown() override {
        // No question may hold the test at its end.
        CheckersWindow::setPromptsEnabled(false);
        CheckersWindow::setKeptGameFilePath("");
        // Called with no check for null: a test that resets the window has to open() another
        // before it ends.
        window->close();
        window.reset();
    }
    // Also called by tests to start the next run. A failed ASSERT in here leaves only this
    // function, and the calling test goes on.
    void open() {
        window = std::make_unique<CheckersWindow>();
        window->create();
        window->engine().setBook(0);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QString keptPath() const { return folder.filePath("data/corvane/current.pdn"); }

    // Two players' moves (the computer off).
    void play(int moves) {
        // With the computer on, its replies would mix with these moves and the counts the tests
        // expect would not hold. Here play(3) gives a record of exactly three moves, each the
        // first one generated for the side to move.
        window->onCommand(cmd::ComputerOff);
        for (int i = 0; i < moves; ++i) {
            MoveList list;
            generateMoves(list, window->engine().board);
            ASSERT_TRUE(window->control().userMove(list.moves[0]));
        }
        QApplication::processEvents();
    }

    // Runs action while the save question is open and answers it.
    void answering(QMessageBox::StandardButton answer, const std::function<void()>& action,
                   QString* question = nullptr) {
        bool asked = false;
        // The timer is set before action() runs, because the question blocks action() in its own
        // event loop and nothing after that call runs until it is answered. The timer fires inside
        // that loop; if the box is not up after 50 ms, the wait gives it up to 5 seconds more.
        QTimer::singleShot(50, [&] {
            waitFor([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; }, 5000);
            // Looked up again because the wait may have timed out. Then asked stays false and the
            // check after action() fails.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = true;
                // The texts are copied before the click, which closes the box.
                if (question) *question = box->text() + "\n" + box->informativeText();
                EXPECT_NE(box->button(QMessageBox::Save), nullptr);
                EXPECT_NE(box->button(QMessageBox::Discard), nullptr);
                EXPECT_NE(box->button(QMessageBox::Cancel), nullptr);
                // The click ends the box's event loop, and so lets action() return.
                box->button(answer)->click();
            }
        });
        action();
        EXPECT_TRUE(asked) << "the save question was not asked";
    }

    // The title must match in full, with its "&" mnemonic; no match gives nullptr.
    QAction* menuNamed(const QString& title) const {
        for (QAction* menu : window->menuBar()->actions())
            if (menu->text() == title) return menu;
        return nullptr;
    }
    // The length of the whole record, not the position shown: after stepping back to ply 3 of 5 it
    // is still 5.
    int movesInGame() const { return recordLength(window->engine().game); }

    // Declared before the window, so it is destroyed after it and the folder outlasts the window
    // that writes there.
    QTemporaryDir folder;
    std::unique_ptr<CheckersWindow> window;
};

}  // namespace

TEST_F(WindowFiles, PlayerModeHidesTheDeveloperMenuAndSIsRefusedOnceWithoutAFile) {
    const QString before = QDir::currentPath();
    // The book is saved under a relative name, so the test works from the temporary folder and
    // goes back at the end.
    QDir::setCurrent(folder.path());
    ASSERT_NE(menuNamed("&Developer"), nullptr);
    EXPECT_FALSE(menuNamed("&Developer")->isVisible());
    EXPECT_EQ(window->action(cmd::NewGame)->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_EQ(window->action(cmd::SaveGameAs)->shortcut(), QKeySequence("Ctrl+Shift+S"));
    QTest::keyClick(window.get(), Qt::Key_S);
    EXPECT_FALSE(QFile::exists("opening.cvb"));
    EXPECT_EQ(window->hintText(), QString::fromUtf8(DeveloperKeyText));
    // The hint is cleared first, so an empty text afterwards proves that neither key brought it up
    // again.
    window->statusBar()->clearMessage();
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ShiftModifier);
    QTest::keyClick(window.get(), Qt::Key_4);
    EXPECT_EQ(window->hintText(), "") << "said once";
    EXPECT_FALSE(QFile::exists("opening.cvb"));

    // Developer mode: the menu shows and S saves the book as it always did.
    window->action(cmd::DeveloperMode)->trigger();
    EXPECT_TRUE(window->action(cmd::DeveloperMode)->isChecked());
    EXPECT_TRUE(menuNamed("&Developer")->isVisible());
    QTest::keyClick(window.get(), Qt::Key_S);
    EXPECT_TRUE(QFile::exists("opening.cvb"));
    EXPECT_TRUE(window->infoText().endsWith(" Positions Saved")) << window->infoText().toStdString();
    QDir::setCurrent(before);
}

TEST_F(WindowFiles, CtrlNAsksBeforeThrowingTheGameAwayAndTheTitleMarksIt) {
    const QString dash = QString::fromUtf8(" \u2014 ");
    EXPECT_EQ(window->windowTitle(), ProgramTitle);
    play(3);
    QApplication::processEvents();
    EXPECT_EQ(window->windowTitle(), "*Unsaved game" + dash + ProgramTitle);
    QString question;
    answering(QMessageBox::Cancel, [&] { QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier); }, &question);
    EXPECT_TRUE(question.startsWith("Save changes to this game?")) << question.toStdString();
    EXPECT_EQ(movesInGame(), 3) << "Cancel leaves everything as it was";
    // Discard has to let the new game go ahead, where Cancel stopped it: the record drops from 3
    // moves to 0 and the title loses its asterisk.
    answering(QMessageBox::Discard, [&] { QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier); });
    EXPECT_EQ(movesInGame(), 0);
    EXPECT_EQ(window->windowTitle(), ProgramTitle);
    // Nothing unsaved: no question.
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // A loaded game names its players, year and file.
    const QString path = folder.filePath("games.pdn");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Tinsley);
    // Closed before the window reads it, so that no bytes are still in the buffer.
    file.close();
    window->openGameFile(path.toStdString());
    QApplication::processEvents();
    EXPECT_EQ(window->windowTitle(), "Tinsley - Chinook, 1992" + dash + "games.pdn" + dash + ProgramTitle);
}

TEST_F(WindowFiles, ClosingWithUnsavedWorkAsksAndCancelKeepsTheWindow) {
    play(2);
    answering(QMessageBox::Cancel, [&] { window->close(); });
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(movesInGame(), 2);
    // The quit key is a second way out and must ask again, even though the first question was
    // cancelled.
    answering(QMessageBox::Cancel, [&] { QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier); });
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowFiles, TheGameComesBackAfterARestartWhereItWasLeft) {
    play(5);
    // Ply 3 of 5 is neither the start nor the end, so a restart that lost the place and went to
    // either would be noticed.
    window->control().gotoPly(3);
    QApplication::processEvents();
    // The game is not necessarily on disk when the moves return, so the test waits for the file
    // before it ends the window.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(keptPath()); }, 5000));
    // The window ends as after a kill: nothing asked, nothing saved.
    CheckersWindow::setPromptsEnabled(false);
    window->close();
    window.reset();
    QFile kept(keptPath());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().contains("[CorvanePly \"3\"]"));

    // On again before the second window, whose closing must ask.
    CheckersWindow::setPromptsEnabled(true);
    open();
    EXPECT_EQ(movesInGame(), 5);
    EXPECT_EQ(window->control().shownPly.load(), 3);
    EXPECT_TRUE(window->infoText().contains("Resumed the game you left on 20")) << window->infoText().toStdString();
    EXPECT_EQ(window->windowTitle(), "*Unsaved game" + QString::fromUtf8(" \u2014 ") + ProgramTitle) << "still unsaved";

    // Discarding it on leaving: the next start is a new game.
    answering(QMessageBox::Discard, [&] { window->close(); });
    window.reset();
    // Unlike the close without a question above, which left the kept file for the next start,
    // Discard removes it.
    EXPECT_FALSE(QFile::exists(keptPath()));
    open();
    EXPECT_EQ(movesInGame(), 0);
}

TEST_F(WindowFiles, ADamagedKeptGameIsMovedAsideAndTheWindowStarts) {
    // The first window goes before the damaged file is written, so it cannot put its own game over
    // it.
    window->close();
    window.reset();
    QDir().mkpath(folder.filePath("data/corvane"));
    QFile kept(keptPath());
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("\x89PNG not a game at all {");
    kept.close();
    open();
    EXPECT_TRUE(window->infoText().contains("The game kept from the last run could not be read"))
        << window->infoText().toStdString();
    // Exactly one file set aside: the damaged game is renamed, not deleted, and the window starts
    // with an empty record.
    EXPECT_EQ(QDir(folder.filePath("data/corvane")).entryList({"current-damaged-*.pdn"}).size(), 1);
    EXPECT_EQ(movesInGame(), 0);
}
