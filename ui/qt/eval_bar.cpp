/*
 * Draws a score as one vertical bar in two colours. setScore and setFlipped store their value and
 * ask for a repaint, but return early when it is already the one held. paintEvent builds both
 * parts from the one height redPixels gives, so they meet without a gap.
 */
#include "ui/qt/eval_bar.h"

#include <QPainter>

#include <cmath>

namespace corvane {

EvalBar::EvalBar(QWidget* parent) : QWidget(parent) {
    setObjectName("evalBar");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setScore({});
}

void EvalBar::setScore(const PlayerScore& score) {
    // The constructor passes a default score equal to the stored one; the empty tooltip lets that
    // first call through, so the text for no report gets set.
    if (score == score_ && !toolTip().isEmpty()) return;
    score_ = score;
    setToolTip(score.kind == ScoreKind::None
                   ? QString("The engine's evaluation: Red's share from Red's side, White's from White's")
                   : QString::fromStdString(scoreLine(score)));
    update();
}

void EvalBar::setFlipped(bool flipped) {
    if (flipped == flipped_) return;
    flipped_ = flipped;
    update();
}

// Two pixels go to the frame: at a height of 102, a share of 0.75 gives 75 of 100.
int EvalBar::redPixels() const {
    const int inner = std::max(height() - 2, 0);
    return int(std::lround(evalBarShare(score_) * inner));
}

void EvalBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool known = score_.kind != ScoreKind::None;
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    const int red = redPixels();
    const QColor redColour = known ? QColor(200, 35, 35) : QColor(130, 90, 90);
    const QColor whiteColour = known ? QColor(245, 245, 240) : QColor(150, 150, 145);
    // Covers the whole widget, as WA_OpaquePaintEvent demands; the one-pixel edge left bare
    // becomes the frame.
    p.fillRect(rect(), QColor(30, 30, 30));
    // Red's part from Red's end of the board.
    const QRect redPart = flipped_ ? QRect(inner.left(), inner.top(), inner.width(), red)
                                   : QRect(inner.left(), inner.bottom() + 1 - red, inner.width(), red);
    const QRect whitePart = flipped_ ? QRect(inner.left(), inner.top() + red, inner.width(), inner.height() - red)
                                     : QRect(inner.left(), inner.top(), inner.width(), inner.height() - red);
    p.fillRect(whitePart, whiteColour);
    p.fillRect(redPart, redColour);
    // The level mark at the middle.
    p.setPen(QPen(QColor(90, 90, 90), 1));
    const int middle = inner.top() + inner.height() / 2;
    p.drawLine(inner.left(), middle, inner.right(), middle);
}

}  // namespace corvane
