// Move generator speed: perft from the start position, with bulk counting
// at the last ply (leaves per second) and without it (moves made per
// second).   perft_bench [depth=11]
#include "board/movegen.h"
#include "board/perft.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace corvane;

namespace {

// Never reset, so it is a total over all calls; main makes just one top-level call.
u64 movesMade = 0;

// Counts the leaves by making every move, the last ply's included. If a position has 7 moves with
// 7 replies each, depth 2 returns 49 and adds 7 + 49 = 56 to movesMade. A position without moves
// above depth 0 adds no leaf. Start with depth 0 or more, as the test is for exactly 0.
u64 perftCountingMakes(const Position& position, int depth) {
    if (depth == 0) return 1;
    MoveList list;
    generateMoves(list, position);
    u64 nodes = 0;
    for (Move m : list) {
        // Each move is made on a fresh copy, so nothing has to be undone before the next one.
        Position next = position;
        makeMove(next, m);
        ++movesMade;
        nodes += perftCountingMakes(next, depth - 1);
    }
    return nodes;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int depth = argc > 1 ? std::atoi(argv[1]) : 11;
    Position start;
    setStartPosition(start);

    auto t0 = std::chrono::steady_clock::now();
    const u64 bulkLeaves = perft(start, depth, true);
    const double bulkSeconds = secondsSince(t0);
    std::printf("perft %d bulk   : %llu leaves in %.3f s, %.1f M leaves/s\n", depth,
                static_cast<unsigned long long>(bulkLeaves), bulkSeconds, bulkLeaves / bulkSeconds / 1e6);

    t0 = std::chrono::steady_clock::now();
    const u64 leaves = perftCountingMakes(start, depth);
    const double seconds = secondsSince(t0);
    std::printf("perft %d no bulk: %llu leaves, %llu moves made in %.3f s, %.1f M leaves/s, %.1f M moves/s\n",
                depth, static_cast<unsigned long long>(leaves), static_cast<unsigned long long>(movesMade),
                seconds, leaves / seconds / 1e6, movesMade / seconds / 1e6);
    // Both counts start from the same position and depth, so a difference means the generator's
    // two ways of counting disagree, and the exit status reports it.
    return bulkLeaves == leaves ? 0 : 1;
}
