// The engine report in the window (offscreen): one report in one place (the
// side pane when it is shown, the panel when it is not), in the player's
// words with a numbered line, Developer mode's full progress text, and the
// evaluation bar beside the board following the reports and the flip.
#include "board/position.h"
#include "search/engine.h"
#include "tests/ui/qt_test_main.h"
#include "ui/qt/checkers_window.h"
#include "ui/qt/eval_bar.h"
#include "ui/qt/eval_graph_widget.h"
#include "ui/qt/side_pane.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

#include <memory>

using namespace corvane;
using windowtest::waitFor;

namespace {

// The text with the numbered line's no-break spaces as plain ones.
QString plain(QString text) { return text.replace(QChar(0xA0), ' '); }

class ReportWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<CheckersWindow>();
        window->create();
        window->engine().setBook(0);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window->close();
        window.reset();
    }

    // How many of the window's text widgets show a text that holds part.
    int placesShowing(const QString& part) const {
        int n = 0;
        for (const QPlainTextEdit* edit : window->findChildren<QPlainTextEdit*>())
            n += edit->isVisible() && edit->toPlainText().contains(part);
        for (const QLabel* label : window->findChildren<QLabel*>()) n += label->isVisible() && label->text().contains(part);
        return n;
    }
    // The player's report, whole: the score in words, the best move with
    // depth and speed, the line numbered from the position's move.
    static void expectPlayersReport(QString text) {
        text.replace(QChar(0xA0), ' ');  // the numbers' no-break spaces
        EXPECT_TRUE(text.contains(QRegularExpression("\n[+-]\\d+\\.\\d\\d  (level|(Red|White) is better by \\d+\\.\\d\\d)\n")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression("\nBest move \\d+[-x]\\d+   depth \\d+   ")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression("\n1\\. \\d+[-x]\\d+ \\d+[-x]\\d+ 2\\. "))) << text.toStdString();
        for (const char* developer : {"Eval:", "Nodes:", "db:", ":-", "Depth:", "KN/s"})
            EXPECT_FALSE(text.contains(developer)) << developer << " in " << text.toStdString();
    }

    std::unique_ptr<CheckersWindow> window;
};

TEST_F(ReportWindow, OneReportInOnePlaceWithTheSidePaneOnAndOff) {
    SidePane* pane = window->sidePane();
    ASSERT_TRUE(pane->isVisible());
    window->action(cmd::Analyze)->trigger();
    ASSERT_TRUE(waitFor([&] { return plain(pane->reportText()).contains(QRegularExpression("\n1\\. .* 2\\. ")); }));
    // In the pane, whole; the panel under the board leaves it to the pane.
    EXPECT_EQ(window->panelInfoText(), "");
    EXPECT_EQ(plain(pane->reportText()), plain(window->infoText()));
    EXPECT_EQ(placesShowing("Best move"), 1);
    EXPECT_EQ(placesShowing("Red: 12   White: 12"), 1);
    expectPlayersReport(pane->reportText());

    // The pane hidden: the panel shows it, once.
    window->extraAction("Side Pane")->trigger();
    EXPECT_FALSE(pane->isVisible());
    ASSERT_TRUE(waitFor([&] { return window->panelInfoText().contains("Best move"); }));
    EXPECT_EQ(placesShowing("Best move"), 1);
    EXPECT_EQ(plain(window->panelInfoText()), plain(window->infoText()));
    // The panel's text scrolls: a line too long for it wraps, none is cut.
    auto* info = window->findChild<QPlainTextEdit*>("150");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(info->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // And back.
    window->extraAction("Side Pane")->trigger();
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(window->panelInfoText(), "");
    EXPECT_EQ(placesShowing("Best move"), 1);
}

TEST_F(ReportWindow, DeveloperModeShowsTheFullProgressTextAndPlayersTheirs) {
    window->extraAction("Side Pane")->trigger();  // in the panel, as the progress text was made for
    window->action(cmd::Analyze)->trigger();
    ASSERT_TRUE(waitFor([&] { return plain(window->panelInfoText()).contains(QRegularExpression("\n1\\. .* 2\\. ")); }));
    // Stopped, the last report stays and no new one comes.
    window->action(cmd::ComputerOff)->trigger();
    ASSERT_FALSE(window->control().thinking());
    const QString players = window->panelInfoText();
    expectPlayersReport(players);
    EXPECT_FALSE(window->developerReports());

    window->action(cmd::DeveloperMode)->trigger();  // the Options menu's toggle switches the report
    EXPECT_TRUE(window->developerReports());
    const QString developer = window->panelInfoText();
    const QRegularExpression progress(
        "^Red: 12   White: 12 {27}Limits: \\d+-ply   [\\d.e+]+s  \n"
        "(:-[D)]  )?Eval: -?\\d+  Depth: \\d+/\\d+ \\(\\d+/\\d+\\)  (\\((Red|White) wins in \\d+\\))?\n"
        "Move: \\d+[-x]\\d+   Time: \\d+\\.\\d\\ds   Speed \\d+ KN/s   Nodes: \\d+(\\.\\d\\d)? (n|kn|Mn) "
        "\\(db: \\d+(\\.\\d\\d)? (n|kn|Mn)\\) \n"
        "(\\d+[-x]\\d+  )+$");
    EXPECT_TRUE(progress.match(developer).hasMatch()) << developer.toStdString();
    // The same report: its best move and depth in both forms.
    const QString best = QRegularExpression("Best move (\\S+)").match(players).captured(1);
    EXPECT_TRUE(developer.contains("Move: " + best + " ")) << best.toStdString() << "\n" << developer.toStdString();
    const QString depth = QRegularExpression("depth (\\d+)").match(players).captured(1);
    EXPECT_TRUE(developer.contains("Depth: " + depth + "/")) << depth.toStdString();

    window->action(cmd::DeveloperMode)->trigger();
    EXPECT_FALSE(window->developerReports());
    EXPECT_EQ(window->panelInfoText(), players);
}

TEST_F(ReportWindow, TheEndgameTableIsNamedInTheLiveReport) {
    Position p;
    ASSERT_TRUE(parseFen("W:WK32:BK1", p));
    window->action(cmd::Analyze)->trigger();
    window->control().newGame(p, true);
    ASSERT_TRUE(waitFor([&] { return window->sidePane()->reportText().contains("Best move"); }));
    EXPECT_TRUE(window->sidePane()->reportText().contains("\n0.00  draw (endgame table)\n"))
        << window->sidePane()->reportText().toStdString();
    // The line starts with White's move, numbered as the game's first.
    EXPECT_TRUE(plain(window->sidePane()->reportText()).contains("\n1... 32-")) << window->sidePane()->reportText().toStdString();
}

TEST_F(ReportWindow, TheEvalBarStandsBesideTheBoardAndFollowsTheReportAndTheFlip) {
    EvalBar* bar = window->evalBar();
    ASSERT_NE(bar, nullptr);
    const BoardGeometry g = window->boardGeometry();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_LE(bar->x() + bar->width(), g.left) << "left of the board, not over it";
    EXPECT_GE(bar->x(), 0);
    EXPECT_EQ(bar->y(), g.top);
    EXPECT_EQ(bar->height(), g.boardPixels());
    EXPECT_EQ(bar->score().kind, ScoreKind::None);
    EXPECT_EQ(bar->redPixels(), (bar->height() - 2) / 2 + ((bar->height() - 2) % 2 ? 1 : 0));

    // Red two men up: the report favours Red, and Red's part is larger.
    Position p;
    ASSERT_TRUE(parseFen("B:W29,30:B5,6,7,8", p));
    window->action(cmd::Analyze)->trigger();
    window->control().newGame(p, true);
    // (Deep enough, the search may prove the win.)
    ASSERT_TRUE(waitFor([&] { return evalBarShare(bar->score()) > 0.5; }));
    EXPECT_GT(bar->redPixels(), (bar->height() - 2) / 2);
    EXPECT_TRUE(bar->toolTip().contains(QRegularExpression("Red is better by|Red wins"))) << bar->toolTip().toStdString();
    EXPECT_FALSE(bar->flipped());
    window->action(cmd::FlipBoard)->trigger();
    EXPECT_TRUE(bar->flipped());
    window->action(cmd::FlipBoard)->trigger();
    EXPECT_FALSE(bar->flipped());
    // A new game's message replaces the report: the bar is even again.
    window->action(cmd::ComputerOff)->trigger();
    window->action(cmd::NewGame)->trigger();
    EXPECT_EQ(bar->score().kind, ScoreKind::None);
}

// A game saved with an analysis: the move list and the graph say its scores
// in the same words as the report.
TEST_F(ReportWindow, AnAnalysedGamesMovesAndGraphSayTheirScoresInWords) {
    window->action(cmd::ComputerOff)->trigger();
    window->loadGameText("[Black \"Ann\"]\n[White \"Bob\"]\n[Result \"*\"]\n"
                         "1. 11-15 {+0.05} 23-19 {-0.10} 2. 8-11 {?? -2.87 best 9-14 +0.02} 22-17 {+#12} *\n");
    SidePane* pane = window->sidePane();
    QTableWidget* moves = pane->moveTable();
    ASSERT_EQ(moves->rowCount(), 2);
    EXPECT_EQ(moves->item(1, 1)->text(), "8-11??\n-2.87  best 9-14");
    EXPECT_EQ(moves->item(1, 1)->toolTip(), "-2.87  White is better by 2.87\nBetter was 9-14: +0.02  level");
    EXPECT_EQ(moves->item(1, 2)->text(), "22-17\nRed wins in 6 moves");
    EvalGraphWidget* graph = pane->graph();
    ASSERT_TRUE(graph->isVisible());
    const EvalGraphWidget::Area a = graph->plotArea();
    EXPECT_TRUE(graph->tipAt(a.left + (a.width - 1) * 3 / 4).startsWith("After 2. 8-11: -2.87  White is better by 2.87"))
        << graph->tipAt(a.left + (a.width - 1) * 3 / 4).toStdString();
    EXPECT_TRUE(graph->tipAt(a.left).startsWith("Start: +0.05  level"));
}

}  // namespace
