// The game chooser on Qt's offscreen platform: a file of several games
// opens it, the filter narrows its rows, and the game chosen by a double
// click, by Enter or by the Open button opens at its start. (Its main is
// the window tests'.)
#include "pdn/game_document.h"
#include "search/engine.h"
#include "tests/ui/qt_test_main.h"
#include "ui/qt/checkers_window.h"
#include "ui/qt/game_chooser.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QDir>

#include <fstream>
#include <functional>
#include <memory>

using namespace corvane;
using windowtest::waitFor;

namespace {

const char* const ClubFile =
    "[Event \"World Championship\"]\n[Black \"Marion Tinsley\"]\n[White \"Don Lafferty\"]\n[Date \"1951.01.02\"]\n"
    "[Result \"1-0\"]\n1. 11-15 23-19 2. 8-11 22-17 1-0\n\n"
    "[Event \"Club night\"]\n[Black \"Ann\"]\n[White \"Bob\"]\n[Date \"2023.05.01\"]\n1. 9-13 22-18 *\n\n"
    "[Event \"Friendly\"]\n[Black \"Don Lafferty\"]\n[White \"Marion Tinsley\"]\n[Date \"1951.??.??\"]\n"
    "[Result \"0-1\"]\n1. 10-14 24-20 2. 11-15 0-1\n\n"
    "[Event \"Broken\"]\n[Black \"Cy\"]\n1. 9-14 {a comment never closed 22-18\n\n"
    "[Event \"Setup\"]\n[Black \"Di\"]\n[FEN \"W:W21,22:B9,10.\"]\n1... 22-18 9-14 2. 18x9 *\n";

class ChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath("club.pdn");
        std::ofstream(path.toStdString()) << ClubFile;
        window = std::make_unique<CheckersWindow>();
        window->create();
        window->engine().setBook(0);
        window->action(cmd::ComputerOff)->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window->close();
        window.reset();
    }

    // Runs action while the chooser it opens is handed to handle, which
    // must close it.
    void withChooser(const std::function<void()>& action, const std::function<void(GameChooser*)>& handle) {
        bool handled = false;
        QTimer::singleShot(20, [&] {
            GameChooser* chooser = nullptr;
            waitFor([&] { return (chooser = dynamic_cast<GameChooser*>(QApplication::activeModalWidget())); }, 5000);
            if (!chooser) return;
            handled = true;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(chooser));
            handle(chooser);
            if (chooser->isVisible()) {
                ADD_FAILURE() << "the chooser stayed open";
                chooser->reject();
            }
        });
        action();
        EXPECT_TRUE(handled);
    }

    static int shownGame(GameChooser* chooser, int row) { return chooser->model().gameAt(row); }

    QTemporaryDir folder;
    QString path;
    std::unique_ptr<CheckersWindow> window;
};

}  // namespace

TEST_F(ChooserTest, FilterNarrowsTheRowsAndADoubleClickOpensTheGameAtItsStart) {
    withChooser([&] { window->loadGame(path.toStdString()); }, [&](GameChooser* chooser) {
        EXPECT_TRUE(chooser->windowTitle().contains("club.pdn"));
        EXPECT_TRUE(chooser->countText().startsWith("5 games in club.pdn")) << chooser->countText().toStdString();
        EXPECT_EQ(chooser->model().rowCount(), 5);
        // The comment is still open where game 5's first line begins.
        EXPECT_EQ(chooser->faultText(), "Game 4 has a line starting with [Event inside a comment or variation.");
        EXPECT_EQ(chooser->model().data(chooser->model().index(1, gamecol::Black), Qt::DisplayRole).toString(), "Ann");
        EXPECT_EQ(chooser->model().data(chooser->model().index(0, gamecol::Moves), Qt::DisplayRole).toString(), "2");
        EXPECT_EQ(chooser->currentGame(), 0);
        // Typing narrows the rows to the games that hold every word.
        QTest::keyClicks(chooser->filterBox(), "TINSLEY");
        EXPECT_EQ(chooser->model().rowCount(), 2);
        EXPECT_EQ(shownGame(chooser, 0), 0);
        EXPECT_EQ(shownGame(chooser, 1), 2);
        EXPECT_EQ(chooser->countText(), "2 of 5 games match.");
        QTest::keyClicks(chooser->filterBox(), " 0-1");
        EXPECT_EQ(chooser->model().rowCount(), 1);
        EXPECT_EQ(chooser->currentGame(), 2);
        // Nothing matches: nothing to open.
        QTest::keyClicks(chooser->filterBox(), "x");
        EXPECT_EQ(chooser->model().rowCount(), 0);
        EXPECT_FALSE(chooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
        chooser->filterBox()->setText("lafferty");
        EXPECT_EQ(chooser->model().rowCount(), 2);
        // The arrow keys in the filter box move through the table.
        chooser->table()->selectRow(0);
        QTest::keyClick(chooser->filterBox(), Qt::Key_Down);
        EXPECT_EQ(chooser->currentGame(), 2);
        const QModelIndex row = chooser->model().index(chooser->model().rowOf(2), gamecol::Event);
        const QPoint centre = chooser->table()->visualRect(row).center();
        // A double click as the window system delivers it: press, release,
        // double click, release.
        QTest::mouseClick(chooser->table()->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseDClick(chooser->table()->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseRelease(chooser->table()->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        EXPECT_EQ(chooser->chosenGame(), 2);
    });
    // The third game, at its start, its moves ready to step through.
    Position start;
    setStartPosition(start);
    EXPECT_EQ(window->engine().board, start);
    EXPECT_EQ(window->engine().game.ply, 0);
    EXPECT_EQ(recordLength(window->engine().game), 3);
    EXPECT_EQ(tagValue(window->control().document, "Event"), "Friendly");
    QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_EQ(window->engine().game.ply, 1);
}

TEST_F(ChooserTest, EnterOrOpenChoosesAndCancelChangesNothing) {
    // Enter in the filter box opens the selected game: the last, from its FEN.
    withChooser([&] { window->loadGame(path.toStdString()); }, [&](GameChooser* chooser) {
        QTest::keyClicks(chooser->filterBox(), "di");
        ASSERT_EQ(chooser->model().rowCount(), 1);
        QTest::keyClick(chooser->filterBox(), Qt::Key_Return);
        EXPECT_EQ(chooser->chosenGame(), 4);
    });
    Position fen;
    ASSERT_TRUE(parseFen("W:W21,22:B9,10.", fen));
    EXPECT_EQ(window->engine().board, fen);
    EXPECT_EQ(recordLength(window->engine().game), 3);
    // The broken game by the Open button: its move before the fault, and
    // the reason in the panel.
    withChooser([&] { window->loadGame(path.toStdString()); }, [&](GameChooser* chooser) {
        chooser->table()->selectRow(3);
        QTest::mouseClick(chooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(tagValue(window->control().document, "Black"), "Cy");
    EXPECT_EQ(recordLength(window->engine().game), 1);
    EXPECT_TRUE(window->infoText().contains("Game 4 of club.pdn has a comment or variation never closed"))
        << window->infoText().toStdString();
    // Cancel: the game stays.
    withChooser([&] { window->loadGame(path.toStdString()); }, [&](GameChooser* chooser) {
        chooser->table()->selectRow(0);
        chooser->reject();
    });
    EXPECT_EQ(tagValue(window->control().document, "Black"), "Cy");
}

TEST_F(ChooserTest, LoadGameOpensTheChooserAndItsFolderNextTime) {
    // Load Game: the file dialog, then the chooser for its file.
    bool chooserSeen = false;
    QTimer poll;  // watches for the chooser without holding the file dialog's loop
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* chooser = dynamic_cast<GameChooser*>(QApplication::activeModalWidget());
        if (!chooser) return;
        poll.stop();
        chooserSeen = true;
        chooser->table()->selectRow(1);
        chooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    const auto chooseFile = [&](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
        poll.start(10);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    };
    const auto runDialog = [&](const std::function<void(QFileDialog*)>& handle) {
        bool handled = false;
        QTimer::singleShot(20, [&] {
            QFileDialog* dialog = nullptr;
            waitFor([&] { return (dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())); }, 5000);
            if (!dialog) return;
            handled = true;
            handle(dialog);
        });
        window->action(cmd::LoadGame)->trigger();
        EXPECT_TRUE(handled);
    };
    runDialog(chooseFile);
    EXPECT_TRUE(chooserSeen);
    EXPECT_EQ(tagValue(window->control().document, "Black"), "Ann");
    EXPECT_EQ(window->engine().game.ply, 0);
    // The next Load Game starts in the folder of the last.
    runDialog([&](QFileDialog* dialog) {
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
        dialog->reject();
    });
}

TEST_F(ChooserTest, AFileNamedOnTheCommandLineOpensAsLoadGameWouldOrSaysWhyNot) {
    withChooser([&] { window->openGameFile(path.toStdString()); }, [&](GameChooser* chooser) {
        chooser->table()->selectRow(2);
        chooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(tagValue(window->control().document, "Event"), "Friendly");
    EXPECT_EQ(window->engine().game.ply, 0);
    const QString missing = folder.filePath("missing.pdn");
    window->openGameFile(missing.toStdString());
    EXPECT_TRUE(window->infoText().contains("Couldn't read the game file " + missing))
        << window->infoText().toStdString();
    EXPECT_EQ(tagValue(window->control().document, "Event"), "Friendly");
}
