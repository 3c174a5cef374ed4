/*
 * Turns a game record and its document into the rows, cells and short texts of the side pane.
 * moveListRows replays the record on its own copy of the board, because a comment's analysis is
 * read against the position its move was played from. currentMoveCell repeats the same row
 * arithmetic for a single ply, so the two must change together.
 */
#include "ui/move_list.h"

#include "board/move_path.h"
#include "board/movegen.h"
#include "pdn/game_result.h"
#include "pdn/pdn_write.h"
#include "search/progress.h"
#include "ui/geometry.h"

#include <algorithm>

namespace corvane {

std::string sideToMoveText(const Position& board) { return board.sideToMove == White ? "White to move" : "Red to move"; }

std::string boardResultText(const Position& board) {
    if (countMoves(board) > 0) return "";
    return board.sideToMove == White ? "Red wins" : "White wins";
}

std::string resultWords(const std::string& result) {
    const std::optional<GameResult> read = readResult(result);
    // Only the results as this program writes them have words.
    if (!read || resultText(*read) != result) return "";
    switch (*read) {
    case GameResult::RedWin: return "Red won (1-0)";
    case GameResult::WhiteWin: return "White won (0-1)";
    case GameResult::Draw: return "Drawn (1/2-1/2)";
    case GameResult::Unknown: break;
    }
    return "";
}

std::vector<MoveListRow> moveListRows(const GameRecord& record, const GameDocument& document) {
    std::vector<MoveListRow> rows;
    const int length = recordLength(record);
    // Shifts the count by one half when White starts: move 0 then has half 1 and number 1, and
    // move 1 has half 0 and number 2.
    const int whiteFirst = record.start.sideToMove == White ? 1 : 0;
    Position board = record.start;
    for (int i = 0; i < length; ++i) {
        const int half = (i + whiteFirst) % 2;
        const int number = (i + whiteFirst) / 2 + 1;
        // A White start opens the first row with its Red half untouched, so that half keeps ply
        // -1.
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
        // Comes last in the loop: the parsing above needs the board as it stood before this move.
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

int wheelPlySteps(int& pending, int angleDelta) {
    if ((pending > 0 && angleDelta < 0) || (pending < 0 && angleDelta > 0)) pending = 0;
    // Bounded, so that no run of turns can overflow.
    pending = std::clamp(pending + std::clamp(angleDelta, -12000, 12000), -12000, 12000);
    // Division truncates towards zero, so what is left keeps its sign. With 100 pending, a turn of
    // 50 makes 150: one notch, 30 left, and -1 returned.
    const int notches = pending / 120;
    pending -= notches * 120;
    return -notches;
}

MoveListCell currentMoveCell(const Position& start, int ply) {
    if (ply <= 0) return {};
    const int whiteFirst = start.sideToMove == White ? 1 : 0;
    // At ply 1, White first gives index 1, so row 0 and half 1; Red first gives index 0, so row 0
    // and half 0.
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
    const MovePath path = pathOf(move);
    cells.push_back(bitToCell(path.from));
    for (int i = 0; i < path.landingCount(); ++i) {
        // The jumped piece goes in before the landing behind it, so a double jump yields five
        // cells: start, piece, landing, piece, landing.
        if (path.jumps) cells.push_back(bitToCell(path.captured[i]));
        cells.push_back(bitToCell(path.landings[i]));
    }
    return cells;
}

}  // namespace corvane
