// The game chooser over the 22,621 games of the shared master-games file,
// on a real X server (run under xvfb-run with the other screenshots): the
// dialog fits on the screen, the columns show their texts whole, and the
// pictures stay in the build folder for a person to look at.
#include "search/engine.h"
#include "tests/ui/qt_test_main.h"
#include "ui/qt/checkers_window.h"
#include "ui/qt/game_chooser.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>

using namespace corvane;
using windowtest::waitFor;

namespace {

const char* const MasterGames = CORVANE_SHARED_DATA_DIR "/pdn/OCA_2.0.pdn";

// The chooser's frame as the X server shows it, saved under name.
QImage grabChooser(GameChooser* chooser, const char* name) {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
    const QImage shot = chooser->screen()->grabWindow(0).toImage().copy(chooser->frameGeometry());
    shot.save(QString(CORVANE_SCREENSHOT_DIR) + "/" + name);
    return shot;
}

// Every cell shown whose column is not the one that elides (Event) holds
// its text whole.
void expectCellsWhole(GameChooser* chooser) {
    QTableView* table = chooser->table();
    const QFontMetrics m = table->fontMetrics();
    const int first = table->rowAt(0), last = table->rowAt(table->viewport()->height() - 1);
    ASSERT_GE(first, 0);
    for (int row = first; row <= (last < 0 ? chooser->model().rowCount() - 1 : last); ++row)
        for (int column = 0; column < GameColumnCount; ++column) {
            if (column == gamecol::Event) continue;
            const QString text = chooser->model().data(chooser->model().index(row, column), Qt::DisplayRole).toString();
            EXPECT_LE(m.horizontalAdvance(text) + 6, table->columnWidth(column))
                << "row " << row << " column " << column << ": " << text.toStdString();
        }
    // The Event column keeps a readable width.
    EXPECT_GE(table->columnWidth(gamecol::Event), 160);
}

}  // namespace

TEST(ChooserScreenshot, MasterGames) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under xvfb-run";
    if (!std::filesystem::exists(MasterGames)) GTEST_SKIP() << "no shared game files";
    QDir().mkpath(CORVANE_SCREENSHOT_DIR);
    auto window = std::make_unique<CheckersWindow>();
    window->create();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    bool seen = false;
    QTimer::singleShot(20, [&] {
        GameChooser* chooser = nullptr;
        waitFor([&] { return (chooser = dynamic_cast<GameChooser*>(QApplication::activeModalWidget())); }, 10000);
        if (!chooser) return;
        seen = true;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(chooser));
        EXPECT_EQ(chooser->model().rowCount(), 22621);
        // The whole dialog on the screen.
        const QRect screen = chooser->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(chooser->frameGeometry())) << chooser->frameGeometry().width() << "x"
                                                               << chooser->frameGeometry().height();
        const QImage whole = grabChooser(chooser, "chooser_master_games.png");
        EXPECT_FALSE(whole.isNull());
        expectCellsWhole(chooser);
        // The header's titles fit their columns.
        QHeaderView* header = chooser->table()->horizontalHeader();
        for (int column = 0; column < GameColumnCount; ++column)
            EXPECT_LE(header->fontMetrics().horizontalAdvance(gameColumnTitle(column)), header->sectionSize(column))
                << column;
        // Filtered to one player's games, scrolled down a page.
        QTest::keyClicks(chooser->filterBox(), "tinsley 1-0");
        EXPECT_GT(chooser->model().rowCount(), 10);
        EXPECT_LT(chooser->model().rowCount(), 22621);
        QTest::keyClick(chooser->filterBox(), Qt::Key_PageDown);
        grabChooser(chooser, "chooser_filtered.png");
        expectCellsWhole(chooser);
        chooser->reject();
    });
    window->loadGame(MasterGames);
    EXPECT_TRUE(seen);
    window->close();
}
