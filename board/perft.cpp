/*
 * Counts leaves by recursion, making each generated move on a copy so that nothing is undone; a
 * side without moves while depth remains adds 0.
 */
#include "board/perft.h"

#include "board/movegen.h"

namespace corvane {

u64 perft(const Position& position, int depth, bool bulkCount) {
    if (depth <= 0) return 1;
    if (bulkCount && depth == 1) return static_cast<u64>(countMoves(position));
    MoveList list;
    generateMoves(list, position);
    u64 nodes = 0;
    for (Move m : list) {
        Position next = position;
        makeMove(next, m);
        nodes += perft(next, depth - 1, bulkCount);
    }
    return nodes;
}

}  // namespace corvane
