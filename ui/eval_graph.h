// The evaluation graph under the move list: one point per ply of the game
// (the score of the position shown at that ply, Red's advantage upwards),
// the current ply marked, the analysis' marked moves as dots, and a click
// turned back into a ply. Plain geometry over a rectangle of pixels; the
// window glue paints it.
#pragma once

#include "board/game.h"
#include "pdn/game_document.h"
#include "search/analysis.h"

#include <span>
#include <string>
#include <vector>

namespace corvane {

// The scores per ply that the analysis comments of a game give: entry p is
// the score of the position at ply p (0 .. the record's length), NoEval
// where the game has no analysis comment for it. Ply p > 0 takes the score
// after move p - 1; ply 0 the value of the engine's move when the first
// move was not it, else the score after the first move (the engine's own
// move keeps the value).
std::vector<int> graphScores(const GameDocument& document, const GameRecord& record);
// The mark of each move (entry i: move i, None without an annotation).
std::vector<MoveMark> graphMarks(const GameDocument& document, const GameRecord& record);

// The tooltip of each ply's point, one per score: "Start: +0.10  Red is
// better by 0.10", "After 12. 22-18: -1.20  White is better by 1.20",
// "After 12... 15x22: not analysed" (the score form of ui/score_text.h).
std::vector<std::string> graphTips(const GameRecord& record, std::span<const int> scores);

// A score's height in the graph: -1 (the bottom edge, White wins) to +1
// (the top edge, Red wins). Decisive scores sit on the edges; the others
// are squeezed into the open interval, s / (|s| + GraphSquash), so a man up
// is a third of the way and no evaluation reaches an edge.
inline constexpr int GraphSquash = 200;
double graphLevel(int score);

struct GraphRect {
    int left = 0, top = 0, width = 0, height = 0;
};

struct GraphPoint {
    int ply;
    double x, y;
};

struct GraphMarkDot {
    int ply;  // the ply after the marked move
    double x, y;
    MoveMark mark;
};

struct EvalGraphLayout {
    std::vector<GraphPoint> points;  // the known scores, by ply
    std::vector<GraphMarkDot> dots;  // the marked moves, at the position they led to
    double zeroY = 0;                // the level line of an even game
    double currentX = -1;            // the current ply's line; -1 when out of range
};

// The x of a ply: plies 0 .. lastPly spread over the width, the ends on the
// rectangle's edges (one ply alone sits at the left edge).
double graphX(int ply, int lastPly, const GraphRect& area);
// The layout of scores (one per ply) and marks (one per move) inside area.
EvalGraphLayout layoutEvalGraph(std::span<const int> scores, std::span<const MoveMark> marks, int currentPly,
                                const GraphRect& area);
// The ply a click at x shows: the nearest ply's column, clamped to the game.
int graphPlyAt(int x, int lastPly, const GraphRect& area);

}  // namespace corvane
