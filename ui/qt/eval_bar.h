// The evaluation bar beside the board: a vertical bar split between Red
// (from Red's home row, at the bottom unless the board is flipped) and
// White by the favoured side's share of the last engine report's score
// (ui/score_text.h evalBarShare), with the score in words as its tooltip.
// Without a report it is half and half, drawn faint.
#pragma once

#include "ui/score_text.h"

#include <QWidget>

namespace corvane {

class EvalBar : public QWidget {
public:
    explicit EvalBar(QWidget* parent);

    void setScore(const PlayerScore& score);
    // Red's end at the top when the board is drawn flipped.
    void setFlipped(bool flipped);

    const PlayerScore& score() const { return score_; }
    bool flipped() const { return flipped_; }
    // The height of Red's part in pixels, as painted.
    int redPixels() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlayerScore score_;
    bool flipped_ = false;
};

}  // namespace corvane
