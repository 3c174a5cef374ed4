#include "ui/move_list.h"

#include "board/movegen.h"
#include "pdn/pdn_write.h"
#include "search/progress.h"
#include "ui/geometry.h"

namespace corvane {

std::string sideToMoveText(const Position& board) { return board.sideToMove == White ? "White to move" : "Red to move"; }

std::string boardResultText(const Position& board) {
    if (countMoves(board) > 0) return "";
    return board.sideToMove == White ? "Red wins" : "White wins";
}

std::string resultWords(const std::string& result) {
    if (result == "1-0") return "Red won (1-0)";
    if (result == "0-1") return "White won (0-1)";
    if (result == "1/2-1/2") return "Drawn (1/2-1/2)";
    return "";
}

std::vector<MoveListRow> moveListRows(const GameRecord& record, const GameDocument& document) {
    std::vector<MoveListRow> rows;
    const int length = recordLength(record);
    const int whiteFirst = record.start.sideToMove == White ? 1 : 0;
    Position board = record.start;
    for (int i = 0; i < length; ++i) {
        const int half = (i + whiteFirst) % 2;
        const int number = (i + whiteFirst) / 2 + 1;
        if (rows.empty() || half == 0) rows.push_back({number, {}, {}});
        MoveListEntry& entry = half == 0 ? rows.back().red : rows.back().white;
        entry.ply = i;
        entry.notation = formatPdnMove(record.moves[i]);
        entry.comment = commentAfter(document, record, i).value_or("");
        if (!entry.comment.empty()) {
            entry.analysis = parseAnnotation(entry.comment, board);
            if (entry.analysis) {
                entry.note = entry.comment.substr(0, annotationOffset(entry.comment, board));
                while (!entry.note.empty() && entry.note.back() == ' ') entry.note.pop_back();
            }
        }
        makeMove(board, record.moves[i]);
    }
    return rows;
}

std::string markedNotation(const MoveListEntry& entry) {
    return entry.analysis ? entry.notation + markText(entry.analysis->mark) : entry.notation;
}

std::string analysisLine(const MoveAnnotation& a) {
    std::string line = analysisScoreText(a.score);
    if (a.best != NoMove) line.append("  best ").append(moveText(a.best));
    return line;
}

MoveListCell currentMoveCell(const Position& start, int ply) {
    if (ply <= 0) return {};
    const int whiteFirst = start.sideToMove == White ? 1 : 0;
    const int index = ply - 1 + whiteFirst;
    return {index / 2, index % 2};
}

std::vector<int> lastMoveCells(const GameRecord& record, int ply) {
    if (ply <= 0 || ply > recordLength(record)) return {};
    return moveCells(record.moves[ply - 1]);
}

std::vector<int> moveCells(Move move) {
    std::vector<int> cells;
    if (move == NoMove) return cells;
    int at = moveFrom(move);
    cells.push_back(bitToCell(at));
    const int jumps = jumpCount(move);
    const auto jumpOver = [&](int from, int to) {
        for (int d = 0; d < 4; ++d)
            if (jumpTarget(d, from) == to) cells.push_back(bitToCell(neighbourTable[d][from]));
    };
    int to = moveTo(move);
    if (jumps > 0) jumpOver(at, to);
    cells.push_back(bitToCell(to));
    for (int k = 1; k < jumps && k < 9; ++k) {
        const int next = to + jumpDelta[laterJumpDirection(move, k)];
        if (next < 0 || next > 31) break;
        jumpOver(to, next);
        cells.push_back(bitToCell(next));
        to = next;
    }
    return cells;
}

}  // namespace corvane
