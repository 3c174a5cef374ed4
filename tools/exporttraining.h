// The phase groups of the training data written by exporttraining.
#pragma once

#include "board/position.h"

namespace corvane {

inline constexpr int TrainingGroupCount = 5;
inline constexpr const char* TrainingGroupNames[TrainingGroupCount] = {
    "CheckersEarly", "CheckersMid", "CheckersEnd", "CheckersLateEnd", "CheckersEarlyMid"};

// The group of a position's training data: 3 below 7 pieces, 2 with 7 or
// 8, 1 with 9 or more and a king, 4 with 9 to 16 and no king, 0 with 17 or
// more and no king (selectNet's phases without the side to move); -1 when
// the position has no men.
int TrainingGroup(const Position& board);

}  // namespace corvane
