// The evaluation graph of the side pane (ui/eval_graph.h has its
// geometry): the analysed game's score per ply, Red's advantage upwards,
// the marked moves as dots and the ply shown as a line; a click shows that
// ply.
#pragma once

#include "search/analysis.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace corvane {

class EvalGraphWidget : public QWidget {
public:
    explicit EvalGraphWidget(QWidget* parent);

    // Scores per ply (NoEval unknown), marks per move, the ply shown.
    void setGraph(std::vector<int> scores, std::vector<MoveMark> marks, int currentPly);
    bool hasScores() const;
    // The tooltip of each ply's point (ui/eval_graph.h graphTips).
    void setTips(std::vector<std::string> tips);
    // The tooltip at a point of the widget: the nearest ply's.
    QString tipAt(int x) const;
    std::function<void(int ply)> plyChosen;

    // The rectangle the curve is drawn in, in widget pixels.
    struct Area { int left, top, width, height; };
    Area plotArea() const;
    int shownPly() const { return currentPly_; }
    const std::vector<int>& scores() const { return scores_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    QSize sizeHint() const override { return {240, 130}; }
    QSize minimumSizeHint() const override { return {120, 100}; }

private:
    std::vector<int> scores_;
    std::vector<MoveMark> marks_;
    std::vector<std::string> tips_;
    int currentPly_ = 0;
};

}  // namespace corvane
