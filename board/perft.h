// Perft: the number of leaf nodes of the legal move tree to a given depth,
// every generated capture path counted as its own move. The move
// generator's correctness check and its speed benchmark.
#pragma once

#include "board/position.h"

namespace corvane {

// With bulk counting the last ply counts the generated moves instead of
// making them.
u64 perft(const Position& position, int depth, bool bulkCount = true);

}  // namespace corvane
