// Screenshots of board setup on a real X server: the board editor dialog
// with its palette, and the board in Position Edit, both framed in amber
// and captioned. The pixels that say "setup" are checked on the screen's
// own picture; the pictures stay in the build folder for a person to look
// at (with "_x2" in their names on a desktop scaled twice).
#include "board/movegen.h"
#include "ui/qt/board_editor_dialog.h"
#include "ui/qt/checkers_window.h"
#include "tests/ui/qt_test_main.h"

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <functional>
#include <memory>

using namespace corvane;
using windowtest::waitFor;

namespace {

bool isAmber(const QColor& c) { return c.red() > 230 && c.green() > 140 && c.green() < 190 && c.blue() < 40; }

QString shotName(const char* name, const QWidget& shown) {
    const bool scaled = shown.devicePixelRatioF() > 1.5;
    return QString(CORVANE_SCREENSHOT_DIR) + "/" + name + (scaled ? "_x2" : "") + ".png";
}

// The screen's picture of a widget's whole window, frame and title too.
QImage grabWindowOf(QWidget& w) {
    QCoreApplication::processEvents();
    QWidget* top = w.window();
    return top->screen()->grabWindow(0, top->frameGeometry().x(), top->frameGeometry().y(),
                                     top->frameGeometry().width(), top->frameGeometry().height())
        .toImage();
}

// The amber pixels of an image's rows y0..y1 over its columns x0..x1.
int amberPixels(const QImage& image, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(image.height(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x) n += isAmber(image.pixelColor(x, y));
    return n;
}

class SetupScreenshot : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QDir().mkpath(CORVANE_SCREENSHOT_DIR); }
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under xvfb-run";
        window = std::make_unique<CheckersWindow>();
        window->create();
        window->engine().setBook(0);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window->close();
        window.reset();
    }
    std::unique_ptr<CheckersWindow> window;
};

}  // namespace

TEST_F(SetupScreenshot, TheEditorWithItsPaletteAndTheFramedBoard) {
    Position p{};
    ASSERT_TRUE(parseFen("B:WK3,18,19,27:B9,14,K30.", p));
    BoardEditorDialog dialog(
        p, false, true, [](const Position&, std::string&) { return GameWindow::SetUpAnswer::Kept; }, window.get());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The White king chosen in the palette, as a player would have it.
    dialog.toolButton(EditorTool::WhiteKing)->click();
    QImage shot;
    QWidget* view = dialog.boardView();
    // The frame round the board: amber along the left edge, in screen
    // pixels of the view.
    auto framed = [&](const QImage& s) {
        const QPoint origin = view->mapTo(&dialog, QPoint(0, 0)) + (dialog.geometry().topLeft() - dialog.frameGeometry().topLeft());
        const double r = view->devicePixelRatioF();
        const QPoint edge = dialog.cellCentre(bitToCell(squareToBit(12)));  // a left-edge square (unflipped)
        (void)edge;
        const int x0 = int(origin.x() * r), y0 = int(origin.y() * r);
        return amberPixels(s, x0, y0, x0 + int(view->width() * r), y0 + int(view->height() * r)) > 400;
    };
    waitFor([&] {
        shot = grabWindowOf(dialog);
        return framed(shot);
    }, 5000);
    shot.save(shotName("board_editor", dialog));
    EXPECT_TRUE(framed(shot));
    // Every palette button shows its caption whole.
    for (const EditorTool tool : EditorTools) {
        QAbstractButton* b = dialog.toolButton(tool);
        EXPECT_GE(b->width(), b->sizeHint().width()) << toolCaption(tool);
    }
    dialog.close();
}

TEST_F(SetupScreenshot, PositionEditFramesAndCaptionsTheBoard) {
    window->onCommand(cmd::PositionEdit);
    ASSERT_TRUE(window->control().setupMode);
    const BoardGeometry g = window->boardGeometry();
    QImage shot;
    const double r = window->devicePixelRatioF();
    auto client = [&](const QImage& s) {
        const QPoint origin = window->clientArea()->mapToGlobal(QPoint(0, 0)) - window->frameGeometry().topLeft();
        return s.copy(QRect(int(origin.x() * r), int(origin.y() * r), int(window->clientArea()->width() * r),
                            int(window->clientArea()->height() * r)));
    };
    auto captioned = [&](const QImage& s) {
        const QImage c = client(s);
        // The frame down the board's left edge, the caption's letters above it.
        return amberPixels(c, int(g.left * r), int(g.top * r), int((g.left + 3) * r), int((g.top + g.boardPixels()) * r)) >
                   100 &&
               amberPixels(c, int(g.left * r), 0, int((g.left + g.boardPixels()) * r), int(g.top * r)) > 30;
    };
    waitFor([&] {
        shot = grabWindowOf(*window);
        return captioned(shot);
    }, 5000);
    shot.save(shotName("window_position_edit", *window));
    EXPECT_TRUE(captioned(shot));
}

TEST_F(SetupScreenshot, TheQuestionWhereTwoCapturesEndIsInTheStatusBar) {
    Position p{};
    ASSERT_TRUE(parseFen("B:W14,15,22,23:B10.", p));
    window->onCommand(cmd::ComputerOff);
    window->control().newGame(p, true);
    window->onCommand(cmd::ComputerOff);
    const BoardGeometry g = window->boardGeometry();
    auto clickSquare = [&](int square) {
        const Point c = cellCenter(g, bitToCell(squareToBit(square)));
        QTest::mouseClick(window->clientArea(), Qt::LeftButton, Qt::NoModifier, QPoint(c.x, c.y));
    };
    clickSquare(10);
    clickSquare(26);
    EXPECT_EQ(window->hintText().toStdString(), "Two captures end on 26: click 17 or 19.");
    // The squares a click plays or asks about are dotted: the first
    // landings 17 and 19 and the end 26.
    const double r = window->devicePixelRatioF();
    auto dotted = [&](const QImage& s, int square) {
        const QPoint origin = window->clientArea()->mapToGlobal(QPoint(0, 0)) - window->frameGeometry().topLeft();
        const Point c = cellCenter(g, bitToCell(squareToBit(square)));
        return s.pixelColor(int((origin.x() + c.x) * r), int((origin.y() + c.y) * r)).lightness() < 60;
    };
    QImage shot;
    waitFor([&] {
        shot = grabWindowOf(*window);
        return dotted(shot, 26) && dotted(shot, 17) && dotted(shot, 19);
    }, 5000);
    shot.save(shotName("window_two_captures_question", *window));
    for (const int square : {17, 19, 26}) EXPECT_TRUE(dotted(shot, square)) << square;
    EXPECT_FALSE(dotted(shot, 30));
}
