// The built-in win/loss/draw tables of every position with at most two
// pieces a side, their entry numbering and the probe.
//
// Three flat tables of 2-bit values (entry k in byte k / 4 at bits
// 2 * (k % 4)): table2 (one piece each), table3 (White two, Black one)
// and table4 (two each). Positions where Black has more pieces, and three
// of the nine kind combinations of two against two, are answered from the
// colour-reversed position (board turned by 180 degrees, colours and side to
// move swapped, result swapped).
//
//  2 pieces: slot * 2048 + stm * 1024 + W + 32 * B
//            slot 0 WK-BK, 1 WK-BM, 2 WM-BK, 3 WM-BM
//  3 pieces: slot * 65536 + stm * 32768 + W1 + 32 * W2 + 1024 * B
//            slot 0 KK-K, 1 KK-M, 2 KM-K, 3 MM-K, 4 KM-M, 5 MM-M
//            (both orders of two like white pieces are stored)
//  4 pieces: base + stm + 2 * (blackPair * count1 + whitePair), where a
//            pair's compact number comes from its PairTable (below)
//
// W1/W2 are White's primary and secondary piece: with a king and a man the
// king is primary. The tables are filled by the loader (egdb/builtin_db.h)
// or by the solver (egdb/solver.h) and only read afterwards.
#pragma once

#include "board/position.h"
#include "egdb/db_state.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace corvane {

// Values of the built-in tables, always in absolute colours (egdb/probe.h
// turns them into an answer for the side to move).
enum DbValue : int { DbDraw = 0, DbBlackWins = 1, DbWhiteWins = 2, DbUnknown = 3 };

inline constexpr int WldTable2Bytes = 2048;
inline constexpr int WldTable3Bytes = 98304;
inline constexpr int Wld2Entries = 8192;
inline constexpr int Wld3Entries = 393216;
inline constexpr int Wld4Entries = 4176888;
// The 4-piece image is entries / 4 + 1 bytes (the last byte holds no
// entry); its block has three more bytes of slack.
inline constexpr int WldTable4ImageBytes = Wld4Entries / 4 + 1;
inline constexpr int WldTable4Bytes = Wld4Entries / 4 + 4;

// One set of the three tables. A set is filled once, by the loader or a
// background fill, and then only read: selections share it through a
// pointer to const (egdb/db_state.h).
struct BuiltinTables {
    u8 table2[WldTable2Bytes];
    u8 table3[WldTable3Bytes];
    std::unique_ptr<u8[]> table4;  // WldTable4Bytes bytes

    // The bytes of table 2, 3 or 4.
    const u8* bytes(int table) const { return table == 2 ? table2 : table == 3 ? table3 : table4.get(); }
};

// A set of zeroed tables, or null when there is no memory for it.
std::shared_ptr<BuiltinTables> makeBuiltinTables();

// Filling the tables on a worker thread, so that the program can start
// while they are decoded. fill runs on the worker and says whether the
// tables are complete; probeBuiltinDb waits until it has returned. Waits
// for a fill still running before it starts another one.
void fillBuiltinTablesInBackground(std::function<bool()> fill);
// Waits for a background fill and returns its result; true at once when
// none was started or its result was taken already.
bool waitForBuiltinTables();

// Compact numbering of the placements of one side's two pieces:
// number[second square * 32 + first square].
struct PairTable {
    u32 number[1024];
};

// One combination of a white pair and a black pair in the 4-piece table.
struct DbSlot {
    i32 base;            // first entry of the slot
    i32 count1;          // placements of the white pair
    i32 count2;          // placements of the black pair
    i32 whiteCodes[2];   // piece codes of the white pair, primary first
    i32 blackCodes[2];
    const PairTable* whitePairs;
    const PairTable* blackPairs;
};

inline constexpr int DbSlotCount = 6;
extern DbSlot dbSlots[DbSlotCount];

// Fills the pair tables and the six slot descriptors; returns the number of
// 4-piece entries (4,176,888).
i32 buildPairTables();

// Numbers the placements of two pieces with codes a (first) and b (second)
// into table; returns the number of valid placements. Invalid placements
// (a shared square, a man on its own crowning row) get 0.
i32 buildPairTable(PairTable& table, int a, int b);

struct BuiltinDbIndex {
    u32 entry;   // entry number, or the value itself when pieces is 1
    i32 pieces;  // 2, 3, 4: the table to read; 1: a side has no pieces; 0: not covered
    bool flip;   // the entry describes the colour-reversed position
};

// The table entry of a position. Needs buildPairTables. A side with more
// than two pieces, or a man on its own crowning row, is not covered
// (pieces 0).
BuiltinDbIndex builtinDbIndex(const Position& position);

// The value of a position in tables (DbDraw, DbBlackWins, DbWhiteWins),
// DbUnknown when the tables do not cover it or there are none. Waits while
// a background fill is running.
int probeBuiltinDb(const BuiltinTables* tables, const Position& position);

// Reads entry k of a 2-bit table.
inline int tableValue(const u8* table, u32 k) { return (table[k >> 2] >> (2 * (k & 3))) & 3; }

}  // namespace corvane
