// Retrograde solver of the built-in tables: computes the game-theoretic
// value of every position with at most two pieces a side under the move
// rules of board/movegen.h (captures compulsory; a side with no piece or no
// move has lost; play that never ends is a draw), in the entry numbering of
// egdb/builtin_index.h. Entries that stand for no possible position (two
// pieces on one square, a man on its own crowning row) hold 0.
#pragma once

#include "board/position.h"

#include <vector>

namespace corvane {

struct SolvedTables {
    std::vector<u8> table2;  // 2,048 bytes
    std::vector<u8> table3;  // 98,304 bytes
    std::vector<u8> table4;  // 1,044,223 bytes (the last byte holds no entry)
};

// Solves all three tables at once (they form one game graph: captures lead
// from the 4-piece table into the smaller ones). Calls buildPairTables.
SolvedTables solveBuiltinTables();

// The position an entry stands for: table is 2, 3 or 4. Returns false for
// entries that stand for no possible position. Needs buildPairTables.
bool builtinEntryPosition(int table, u32 entry, Position& position);

}  // namespace corvane
