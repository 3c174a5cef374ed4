/*
 * Draws a game's scores as a filled curve and turns mouse positions back into plies. setGraph
 * stores the data and triggers the repaint; painting, tooltips and clicks all take their rectangle
 * from plotArea, so a ply is hit where it is drawn. A left click leaves through the plyChosen
 * callback, and the widget does not move its own current line: that waits for the next setGraph.
 */
#include "ui/qt/eval_graph_widget.h"

#include "ui/eval_graph.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace corvane {

EvalGraphWidget::EvalGraphWidget(QWidget* parent) : QWidget(parent) {
    setObjectName("evalGraph");
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

void EvalGraphWidget::setGraph(std::vector<int> scores, std::vector<MoveMark> marks, int currentPly) {
    if (scores == scores_ && marks == marks_ && currentPly == currentPly_) return;
    scores_ = std::move(scores);
    marks_ = std::move(marks);
    currentPly_ = currentPly;
    update();
}

// No repaint is needed, since paintEvent does not read the tips; tipAt looks them up when a
// tooltip is asked for.
void EvalGraphWidget::setTips(std::vector<std::string> tips) { tips_ = std::move(tips); }

QString EvalGraphWidget::tipAt(int x) const {
    if (scores_.empty()) return {};
    const Area a = plotArea();
    // The scores are indexed by ply from 0, so the last ply is one less than their count: 41
    // scores span plies 0 to 40. The empty case has to return before this, or the last ply would
    // be -1.
    const int ply = graphPlyAt(x, int(scores_.size()) - 1, GraphRect{a.left, a.top, a.width, a.height});
    const QString hint = "\n(Red's advantage up; click to show this position)";
    // A ply without a tip gets the hint alone, and mid(1) drops the line break that would
    // otherwise open it.
    if (ply < 0 || ply >= int(tips_.size())) return hint.mid(1);
    return QString::fromStdString(tips_[std::size_t(ply)]) + hint;
}

bool EvalGraphWidget::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        QToolTip::showText(help->globalPos(), tipAt(help->pos().x()), this);
        return true;
    }
    return QWidget::event(e);
}

bool EvalGraphWidget::hasScores() const {
    for (const int s : scores_)
        if (s != NoEval) return true;
    return false;
}

EvalGraphWidget::Area EvalGraphWidget::plotArea() const {
    // Room for the dots' radius on every side.
    constexpr int margin = 5;
    // The floor of 2 keeps the width and height positive when the widget is smaller than its
    // margins.
    return {margin, margin, std::max(width() - 2 * margin, 2), std::max(height() - 2 * margin, 2)};
}

void EvalGraphWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Area a = plotArea();
    const GraphRect area{a.left, a.top, a.width, a.height};
    p.fillRect(rect(), QColor(250, 248, 240));
    const EvalGraphLayout layout = layoutEvalGraph(scores_, marks_, currentPly_, area);
    // One less each way because the outline is drawn on both edges: a widget 100 wide has a plot
    // area 90 wide from x = 5, and its frame runs from 5 to 94.
    const QRectF plot(a.left, a.top, a.width - 1, a.height - 1);
    p.setPen(QColor(190, 185, 170));
    p.drawRect(plot);
    p.setPen(QPen(QColor(150, 145, 130), 1, Qt::DashLine));
    p.drawLine(QPointF(plot.left(), layout.zeroY), QPointF(plot.right(), layout.zeroY));
    p.setRenderHint(QPainter::Antialiasing);
    if (!layout.points.empty()) {
        // Red's side of the even line filled red, White's grey.
        QPainterPath curve;
        // The path starts and ends on the even line, so closing it encloses the area between that
        // line and the curve. The same path is filled twice, each time clipped to one side of the
        // line; save and restore keep one clip from limiting the next fill.
        curve.moveTo(layout.points.front().x, layout.zeroY);
        for (const GraphPoint& point : layout.points) curve.lineTo(point.x, point.y);
        curve.lineTo(layout.points.back().x, layout.zeroY);
        curve.closeSubpath();
        p.save();
        p.setClipRect(QRectF(plot.left(), plot.top(), plot.width(), layout.zeroY - plot.top()));
        p.fillPath(curve, QColor(200, 35, 35, 110));
        p.restore();
        p.save();
        p.setClipRect(QRectF(plot.left(), layout.zeroY, plot.width(), plot.bottom() - layout.zeroY));
        p.fillPath(curve, QColor(120, 120, 120, 90));
        p.restore();
        QPainterPath line;
        line.moveTo(layout.points.front().x, layout.points.front().y);
        for (const GraphPoint& point : layout.points) line.lineTo(point.x, point.y);
        p.setPen(QPen(QColor(60, 40, 30), 1.5));
        p.drawPath(line);
    }
    for (const GraphMarkDot& dot : layout.dots) {
        p.setPen(QPen(QColor(40, 40, 40), 1));
        p.setBrush(dot.mark == MoveMark::Blunder ? QColor(220, 30, 30) : QColor(240, 160, 20));
        p.drawEllipse(QPointF(dot.x, dot.y), 3.5, 3.5);
    }
    // A negative x means there is no current line to draw.
    if (layout.currentX >= 0) {
        p.setPen(QPen(QColor(30, 90, 200), 2));
        p.drawLine(QPointF(layout.currentX, plot.top()), QPointF(layout.currentX, plot.bottom()));
    }
}

void EvalGraphWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || scores_.empty()) return;
    const Area a = plotArea();
    const int ply = graphPlyAt(int(event->position().x()), int(scores_.size()) - 1, GraphRect{a.left, a.top, a.width, a.height});
    if (plyChosen) plyChosen(ply);
}

}  // namespace corvane
