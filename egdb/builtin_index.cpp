// Entry numbering of the built-in tables and the probe.
#include "egdb/builtin_index.h"

#include <bit>
#include <cstring>

namespace corvane {

u8 WldTable2[WldTable2Bytes];
u8 WldTable3[WldTable3Bytes];
u8* WldTable4 = nullptr;

namespace {

// White pairs king-king, king-man, man-man; the same for Black.
PairTable whiteKK, whiteKM, whiteMM, blackKK, blackKM, blackMM;

// Whether the 4-piece slot of (white kind, black kind) is stored directly
// (white kind >= black kind, kinds ordered king-king, king-man, man-man) or
// read from the colour-reversed position, and which slot it uses.
constexpr int pairSlot[3][3] = {{0, 1, 3}, {1, 2, 4}, {3, 4, 5}};
// 3-piece slot by the two-piece side's kind and whether the single piece is
// a king.
constexpr int tripleSlot[3][2] = {{1, 0}, {4, 2}, {5, 3}};

// A side's pieces: count, primary and secondary square, and the kind of
// the pair (0 king-king, 1 king-man, 2 man-man). With a king and a man the
// king is primary; two kings put the higher square first, two men the lower.
struct Side {
    int count;
    int primary;
    int secondary;
    int kind;
};

inline Side sideOf(u32 pieces, u32 kings) {
    Side s;
    s.count = std::popcount(pieces);
    const int lo = std::countr_zero(pieces | 0x80000000u);
    const int hi = 31 - std::countl_zero(pieces | 1u);
    const bool loKing = kings & (1u << lo);
    const bool hiKing = kings & (1u << hi);
    if (hiKing) {
        s.primary = hi;
        s.secondary = lo;
    } else {
        s.primary = lo;
        s.secondary = hi;
    }
    s.kind = 2 - int(loKing) - int(hiKing);
    return s;
}

}  // namespace

void resetBuiltinTables() {
    std::memset(WldTable2, 0, sizeof WldTable2);
    std::memset(WldTable3, 0, sizeof WldTable3);
    delete[] WldTable4;
    WldTable4 = new u8[WldTable4Bytes]();
}

void releaseBuiltinTable4() {
    delete[] WldTable4;
    WldTable4 = nullptr;
}

i32 buildPairTable(PairTable& table, int a, int b) {
    auto invalid = [](int code, int square) {
        return (code == WhiteMan && square < 4) || (code == BlackMan && square >= 28);
    };
    u32 counter = 0;
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) {
            u32& slot = table.number[j * 32 + i];
            if (a == b && j < i)
                slot = table.number[i * 32 + j];
            else if (i == j || invalid(a, i) || invalid(b, j))
                slot = 0;
            else
                slot = counter++;
        }
    return static_cast<i32>(counter);
}

i32 buildPairTables() {
    struct Pairs {
        PairTable* table;
        int a, b;
        i32 count;
    };
    Pairs pairs[6] = {{&whiteKK, WhiteKing, WhiteKing, 0}, {&whiteKM, WhiteKing, WhiteMan, 0},
                      {&whiteMM, WhiteMan, WhiteMan, 0},   {&blackKK, BlackKing, BlackKing, 0},
                      {&blackKM, BlackKing, BlackMan, 0},  {&blackMM, BlackMan, BlackMan, 0}};
    for (Pairs& p : pairs) p.count = buildPairTable(*p.table, p.a, p.b);

    // Slots in table order: white pair against black pair.
    constexpr int slotPairs[DbSlotCount][2] = {{0, 3}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {2, 5}};
    i32 base = 0;
    for (int s = 0; s < DbSlotCount; ++s) {
        const Pairs& w = pairs[slotPairs[s][0]];
        const Pairs& b = pairs[slotPairs[s][1]];
        dbSlots[s] = DbSlot{base, w.count, b.count, {w.a, w.b}, {b.a, b.b}, w.table, b.table};
        base += 2 * w.count * b.count;
    }
    return base;
}

DbSlot dbSlots[DbSlotCount];

BuiltinDbIndex builtinDbIndex(const Position& p) {
    if (!p.white) return {1, 1, false};
    if (!p.black) return {2, 1, false};
    const Side w = sideOf(p.white, p.kings);
    const Side b = sideOf(p.black, p.kings);
    if (w.count > 2 || b.count > 2) return {0, 0, false};
    const u32 stm = p.sideToMove;

    if (w.count == 1 && b.count == 1) {
        const bool wMan = !(p.kings & p.white);
        const bool bMan = !(p.kings & p.black);
        const u32 slot = 2 * u32(wMan) + u32(bMan);
        return {slot * 2048 + stm * 1024 + u32(w.primary) + 32 * u32(b.primary), 2, false};
    }
    if (w.count == 2 && b.count == 1) {
        const bool bKing = p.kings & p.black;
        const u32 slot = tripleSlot[w.kind][bKing];
        return {slot * 65536 + stm * 32768 + u32(w.primary) + 32 * u32(w.secondary) +
                    1024 * u32(b.primary),
                3, false};
    }
    if (w.count == 1) {
        // Black has the two pieces: read the colour-reversed position.
        const bool wKing = p.kings & p.white;
        const u32 slot = tripleSlot[b.kind][wKing];
        return {slot * 65536 + (1 - stm) * 32768 + u32(31 - b.primary) +
                    32 * u32(31 - b.secondary) + 1024 * u32(31 - w.primary),
                3, true};
    }
    const DbSlot& slot = dbSlots[pairSlot[w.kind][b.kind]];
    const u32 whiteSquares = u32(w.secondary) * 32 + u32(w.primary);
    const u32 blackSquares = u32(b.secondary) * 32 + u32(b.primary);
    if (w.kind >= b.kind) {
        const u32 wp = slot.whitePairs->number[whiteSquares];
        const u32 bp = slot.blackPairs->number[blackSquares];
        return {u32(slot.base) + stm + 2 * (bp * u32(slot.count1) + wp), 4, false};
    }
    const u32 wp = slot.whitePairs->number[1023 - blackSquares];
    const u32 bp = slot.blackPairs->number[1023 - whiteSquares];
    return {u32(slot.base) + (1 - stm) + 2 * (bp * u32(slot.count1) + wp), 4, true};
}

int probeBuiltinDb(const Position& p) {
    const BuiltinDbIndex index = builtinDbIndex(p);
    int value;
    switch (index.pieces) {
    case 1: return static_cast<int>(index.entry);
    case 2: value = tableValue(WldTable2, index.entry); break;
    case 3: value = tableValue(WldTable3, index.entry); break;
    case 4:
        if (!WldTable4) return DbUnknown;
        value = tableValue(WldTable4, index.entry);
        break;
    default: return DbUnknown;
    }
    // Swapping the two win values keeps draws and unknowns: 1 <-> 2.
    if (index.flip && (value == DbBlackWins || value == DbWhiteWins)) value ^= 3;
    return value;
}

}  // namespace corvane
