/*
 * Turns the annotations in a game's comments into the points, dots and tips of an evaluation
 * graph, and maps an x coordinate back to a ply. Scores are indexed by position, 0 being the start
 * and i + 1 the position after move i, while marks are indexed by move, so n moves give n + 1
 * scores and n marks. Positions without a score hold NoEval and get no point. graphX and
 * graphPlyAt are inverses and must keep the same scale.
 */
#include "ui/eval_graph.h"

#include "board/movegen.h"
#include "pdn/pdn_write.h"
#include "search/score.h"
#include "ui/score_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace corvane {
namespace {

// The annotation of each move of the record, nothing where it has none.
std::vector<std::optional<MoveAnnotation>> annotations(const GameDocument& document, const GameRecord& record) {
    const int length = recordLength(record);
    std::vector<std::optional<MoveAnnotation>> out(static_cast<std::size_t>(length));
    Position board = record.start;
    for (int i = 0; i < length; ++i) {
        if (const std::optional<std::string> comment = commentAfter(document, record, i))
            out[std::size_t(i)] = parseAnnotation(*comment, board);
        // The move is made last because parseAnnotation needs the board before move i, although
        // the comment stands after it.
        makeMove(board, record.moves[i]);
    }
    return out;
}

}  // namespace

std::vector<int> graphScores(const GameDocument& document, const GameRecord& record) {
    const auto notes = annotations(document, record);
    std::vector<int> scores(notes.size() + 1, NoEval);
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (notes[i]) scores[i + 1] = notes[i]->score;
    // No move leads to the start, so its score is borrowed from the first move's note: that of the
    // best move when one is named, else that of the move played.
    if (!notes.empty() && notes[0]) scores[0] = notes[0]->best != NoMove ? notes[0]->bestScore : notes[0]->score;
    return scores;
}

std::vector<MoveMark> graphMarks(const GameDocument& document, const GameRecord& record) {
    std::vector<MoveMark> marks;
    for (const auto& note : annotations(document, record)) marks.push_back(note ? note->mark : MoveMark::None);
    return marks;
}

std::vector<std::string> graphTips(const GameRecord& record, std::span<const int> scores) {
    std::vector<std::string> tips;
    const int length = recordLength(record);
    for (int p = 0; p < int(scores.size()); ++p) {
        std::string where = "Start";
        if (p > 0 && p <= length) {
            const MoveNumber n = moveNumberAt(p - 1, record.start.sideToMove);
            where = "After " + std::to_string(n.number) + (n.side == Black ? ". " : "... ") +
                    formatPdnMove(record.moves[p - 1]);
        }
        const int score = scores[std::size_t(p)];
        tips.push_back(where + ": " + (score == NoEval ? std::string("not analysed") : scoreLine(evalScore(score))));
    }
    return tips;
}

double graphLevel(int score) {
    if (isDecisive(score)) return score > 0 ? 1.0 : -1.0;
    // The curve flattens as scores grow: a score equal to GraphSquash gives 0.5, three times as
    // much gives 0.75, and the full height is left to decisive scores.
    return double(score) / double(std::abs(score) + GraphSquash);
}

double graphX(int ply, int lastPly, const GraphRect& area) {
    if (lastPly <= 0) return area.left;
    // The last ply falls on the last pixel column, hence width - 1: with left 10, width 101 and
    // lastPly 50, a ply takes 2 pixels and ply 50 lands on 110.
    return area.left + double(ply) * double(area.width - 1) / double(lastPly);
}

EvalGraphLayout layoutEvalGraph(std::span<const int> scores, std::span<const MoveMark> marks, int currentPly,
                                const GraphRect& area) {
    EvalGraphLayout layout;
    // Empty scores make this -1, so both loops are skipped and currentX keeps its initial value.
    const int lastPly = int(scores.size()) - 1;
    const double half = (area.height - 1) / 2.0;
    const double middle = area.top + half;
    // Pixel rows grow downwards, so the level is subtracted: level 1 gives area.top and level -1
    // the bottom row.
    const auto yOf = [&](int score) { return middle - graphLevel(score) * half; };
    layout.zeroY = middle;
    for (int p = 0; p <= lastPly; ++p)
        if (scores[std::size_t(p)] != NoEval)
            layout.points.push_back({p, graphX(p, lastPly, area), yOf(scores[std::size_t(p)])});
    for (int i = 0; i < int(marks.size()) && i + 1 <= lastPly; ++i) {
        const MoveMark mark = marks[std::size_t(i)];
        const int score = scores[std::size_t(i) + 1];
        if (mark == MoveMark::None || score == NoEval) continue;
        layout.dots.push_back({i + 1, graphX(i + 1, lastPly, area), yOf(score), mark});
    }
    if (lastPly >= 0 && currentPly >= 0 && currentPly <= lastPly) layout.currentX = graphX(currentPly, lastPly, area);
    return layout;
}

int graphPlyAt(int x, int lastPly, const GraphRect& area) {
    if (lastPly <= 0 || area.width <= 1) return 0;
    const double step = double(area.width - 1) / double(lastPly);
    // Rounds to the nearest ply: with left 10 and a step of 2, x = 13 gives 1.5 and so ply 2. The
    // clamp brings an x outside the area to the first or last ply.
    const int ply = int(std::lround(double(x - area.left) / step));
    return std::clamp(ply, 0, lastPly);
}

}  // namespace corvane
