// Screenshots of the engine report while the engine thinks (run under
// xvfb-run, with a window manager for a player's frame): the report in the
// side pane, then in the panel, then in Developer mode, with the numbered
// line wrapping in its area and the evaluation bar beside the board. Run it
// again with QT_SCALE_FACTOR=2 for a HiDPI screen; the pictures get "_x2".
#include "search/engine.h"
#include "tests/ui/qt_test_main.h"
#include "ui/qt/checkers_window.h"
#include "ui/qt/eval_bar.h"
#include "ui/qt/side_pane.h"

#include <QAction>
#include <QDir>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace corvane;
using windowtest::waitFor;

namespace {

// The whole window as the X server shows it, in device pixels.
QImage grabWhole(QWidget* window, const QString& name) {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
    const QPixmap screen = window->screen()->grabWindow(0);
    const qreal ratio = screen.devicePixelRatio();
    const QRect frame(window->mapToGlobal(QPoint(0, 0)) * ratio, window->size() * ratio);
    const QImage shot = screen.toImage().copy(frame);
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR");
    const QString suffix = scale.isEmpty() || scale == "1" ? QString() : "_x" + scale;
    shot.save(QString(CORVANE_SCREENSHOT_DIR) + "/" + name + suffix + ".png");
    return shot;
}

// A text area shows its text whole: wrapped at its width (no sideways
// scrolling), inside the window.
void expectWhole(QWidget* window, QPlainTextEdit* text) {
    ASSERT_TRUE(text->isVisible());
    EXPECT_FALSE(text->horizontalScrollBar()->isVisible());
    EXPECT_LE(text->document()->size().width(), text->viewport()->width() + 1);
    const QRect box(text->mapTo(window, QPoint(0, 0)), text->size());
    EXPECT_TRUE(QRect(QPoint(0, 0), window->size()).contains(box)) << box.x() << "," << box.y();
}

// Red's pixels along the bar's middle column.
int redInBar(const QImage& shot, QWidget* window, EvalBar* bar) {
    const qreal ratio = shot.width() / qreal(window->width());
    const QPoint top = bar->mapTo(window, QPoint(bar->width() / 2, 0));
    int red = 0;
    for (int y = 0; y < bar->height(); ++y) {
        const QColor c = shot.pixelColor(int(top.x() * ratio), int((top.y() + y) * ratio));
        red += c.red() > 150 && c.green() < 90;
    }
    return red;
}

}  // namespace

TEST(ReportScreenshot, TheEngineThinkingInThePaneThePanelAndDeveloperMode) {
    QDir().mkpath(CORVANE_SCREENSHOT_DIR);
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under xvfb-run";
    auto window = std::make_unique<CheckersWindow>();
    window->create();
    window->engine().setBook(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->action(cmd::ComputerOff)->trigger();
    // A game in progress, Red to move at move 5.
    window->loadGameText(
        "[Event \"Club night\"]\n[Black \"Ann\"]\n[White \"Bob\"]\n"
        "1. 11-15 23-19 2. 8-11 22-17 3. 9-14 25-22 4. 15-18 22x15 *");
    window->action(cmd::Analyze)->trigger();
    SidePane* pane = window->sidePane();
    // Deep enough that the line fills more than one line of the pane.
    ASSERT_TRUE(waitFor([&] { return pane->reportText().replace(QChar(0xA0), ' ').contains(QRegularExpression("\n5\\. .* 13\\. ")); }, 60000))
        << pane->reportText().toStdString();
    auto* report = pane->findChild<QPlainTextEdit*>("engineReport");
    ASSERT_NE(report, nullptr);
    const QImage inPane = grabWhole(window.get(), "report_pane");
    expectWhole(window.get(), report);
    EXPECT_EQ(window->panelInfoText(), "");
    EvalBar* bar = window->evalBar();
    ASSERT_TRUE(bar->isVisible());
    // The screen shows the bar's share of the report.
    EXPECT_NEAR(redInBar(inPane, window.get(), bar), bar->redPixels(), 3);

    window->extraAction("Side Pane")->trigger();
    auto* info = window->findChild<QPlainTextEdit*>("150");
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(waitFor([&] { return info->toPlainText().contains("Best move"); }));
    grabWhole(window.get(), "report_panel");
    expectWhole(window.get(), info);

    window->setDeveloperReports(true);
    ASSERT_TRUE(waitFor([&] { return info->toPlainText().contains("Nodes:"); }));
    grabWhole(window.get(), "report_developer");
    expectWhole(window.get(), info);
    window->setDeveloperReports(false);
    window->extraAction("Side Pane")->trigger();
    window->action(cmd::ComputerOff)->trigger();
    window->close();
}
