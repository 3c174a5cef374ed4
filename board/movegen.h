// Legal move generation in the program's fixed order, and move application.
#pragma once

#include "board/move_effect.h"

namespace corvane {

// Number of squares in a set. Baseline x86-64 has no population count
// instruction and std::popcount then calls a library routine; the bit-slice
// sum is faster on the hot paths.
constexpr int popCount(u32 x) {
#if defined(__POPCNT__)
    return __builtin_popcount(x);
#else
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0fu;
    return static_cast<int>((x * 0x01010101u) >> 24);
#endif
}

// Row masks used with the whole-set shifts.
inline constexpr u32 EvenRows = 0x0f0f0f0fu;  // rows 0, 2, 4, 6
inline constexpr u32 OddRows = 0xf0f0f0f0u;

// back(d, X): the squares whose neighbour in direction d lies in X.
// On even rows the steps are +4, +3, -5, -4; on odd rows +5, +4, -4, -3.
constexpr u32 backOf(Direction direction, u32 x) {
    switch (direction) {
    case UpRight: return ((x >> 4) & EvenRows) | ((x >> 5) & 0x00707070u);
    case UpLeft: return ((x >> 3) & 0x0e0e0e0eu) | ((x >> 4) & OddRows);
    case DownLeft: return ((x << 5) & 0x0e0e0e00u) | ((x << 4) & OddRows);
    default: return ((x << 4) & EvenRows) | ((x << 3) & 0x70707070u);
    }
}

// The pieces of a side that have a simple move (when no capture exists).
u32 stepMovers(const Position& position, Colour side);
// The pieces of a side that can jump (the set the capture generator takes).
u32 capturers(const Position& position, Colour side);

// Fills list with the legal moves of the side to move: all its captures if
// it has any, else all its simple moves. Empty means the side has lost.
void generateMoves(MoveList& list, const Position& position);
// The number of moves generateMoves would list, counted without listing
// simple moves (perft's bulk counting at the last ply).
int countMoves(const Position& position);
// The capture generator; movers is the set of the side's pieces that have at
// least one capture. Called directly by the capture search.
void generateCaptures(MoveList& list, Colour side, const Position& position, u32 movers);
// Applies a move generated for this position, in place, and writes what it
// did into effect (board/move_effect.h).
void makeMove(Position& position, Move move, MoveEffect& effect);
// The same, with the record handed back as a value for a caller that wants
// it once (or not at all); the search writes it into its frame instead.
inline MoveEffect makeMove(Position& position, Move move) {
    MoveEffect effect{};
    makeMove(position, move, effect);
    return effect;
}

}  // namespace corvane
