// Entry numbering of the built-in tables and the probe.
#include "egdb/builtin_index.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <thread>

namespace corvane {

namespace {

// The worker that fills a set of tables in the background. It holds the
// set it fills, so the set outlives it.
struct BackgroundFill {
    std::atomic<bool> busy{false};  // set while the worker may write the tables
    std::mutex mutex;               // guards worker and result
    std::thread worker;
    bool result = true;

    // Joins the worker; the caller holds mutex.
    void join() {
        if (worker.joinable()) worker.join();
        busy.store(false, std::memory_order_release);
    }
    ~BackgroundFill() {
        const std::lock_guard<std::mutex> lock(mutex);
        join();
    }
};
BackgroundFill backgroundFill;

}  // namespace

void fillBuiltinTablesInBackground(std::function<bool()> fill) {
    const std::lock_guard<std::mutex> lock(backgroundFill.mutex);
    backgroundFill.join();
    backgroundFill.busy.store(true, std::memory_order_relaxed);
    backgroundFill.worker = std::thread([fill = std::move(fill)] {
        const bool complete = fill();
        backgroundFill.result = complete;  // read only after the join
    });
}

bool waitForBuiltinTables() {
    const std::lock_guard<std::mutex> lock(backgroundFill.mutex);
    backgroundFill.join();
    const bool complete = backgroundFill.result;
    backgroundFill.result = true;
    return complete;
}

namespace {

// White pairs king-king, king-man, man-man; the same for Black.
PairTable whiteKK, whiteKM, whiteMM, blackKK, blackKM, blackMM;

// The probe's copy of the pair numbering, by pair kind (0 king-king, 1
// king-man, 2 man-man): 16-bit numbers in directly indexed arrays, and the
// first entry of each stored combination (white kind >= black kind).
struct ProbePairs {
    u16 white[3][1024];
    u16 black[3][1024];
    u32 count1[3];
    u32 base[3][3];
};
ProbePairs probePairs;

// Whether the 4-piece slot of (white kind, black kind) is stored directly
// (white kind >= black kind, kinds ordered king-king, king-man, man-man) or
// read from the colour-reversed position, and which slot it uses.
constexpr int pairSlot[3][3] = {{0, 1, 3}, {1, 2, 4}, {3, 4, 5}};
// 3-piece slot by the two-piece side's kind and whether the single piece is
// a king.
constexpr int tripleSlot[3][2] = {{1, 0}, {4, 2}, {5, 3}};

// A side's two pieces: primary and secondary square and the kind of the
// pair (0 king-king, 1 king-man, 2 man-man). With a king and a man the king
// is primary; two kings put the higher square first, two men the lower.
// (This is what scanning by ascending square gives when each further king
// takes the primary place and each further man the secondary one.)
struct Pair {
    u32 primary;
    u32 secondary;
    int kind;
};

inline Pair pairOf(u32 pieces, u32 kings) {
    const u32 lo = static_cast<u32>(std::countr_zero(pieces));
    const u32 hi = static_cast<u32>(31 - std::countl_zero(pieces));
    const u32 loKing = (kings >> lo) & 1;
    const u32 hiKing = (kings >> hi) & 1;
    return {hiKing ? hi : lo, hiKing ? lo : hi, int(2 - loKing - hiKing)};
}

inline u32 lowSquare(u32 pieces) { return static_cast<u32>(std::countr_zero(pieces)); }

// 1, 2, or 3 for three pieces or more, without a population count (which
// the baseline x86-64 instruction set lacks: it would be a library call).
inline int countUpTo3(u32 pieces) {
    const u32 rest = pieces & (pieces - 1);
    return rest == 0 ? 1 : (rest & (rest - 1)) == 0 ? 2 : 3;
}

inline BuiltinDbIndex indexOf(const Position& p) {
    const u32 white = p.white, black = p.black, kings = p.kings;
    if (!white) return {1, 1, false};
    if (!black) return {2, 1, false};
    // A man on its own crowning row has no entry (the pair numbering gives
    // such placements the number of another one): not covered.
    if ((white & ~kings & WhiteCrowningRow) | (black & ~kings & BlackCrowningRow)) return {0, 0, false};
    const int wc = countUpTo3(white);
    const int bc = countUpTo3(black);
    const u32 stm = p.sideToMove;
    switch (wc * 4 + bc) {
    case 4 + 1: {
        const u32 slot = 2 * u32(!(kings & white)) + u32(!(kings & black));
        return {slot * 2048 + stm * 1024 + lowSquare(white) + 32 * lowSquare(black), 2, false};
    }
    case 8 + 1: {
        const Pair w = pairOf(white, kings);
        const u32 slot = u32(tripleSlot[w.kind][(kings & black) != 0]);
        return {slot * 65536 + stm * 32768 + w.primary + 32 * w.secondary + 1024 * lowSquare(black), 3, false};
    }
    case 4 + 2: {
        // Black has the two pieces: read the colour-reversed position.
        const Pair b = pairOf(black, kings);
        const u32 slot = u32(tripleSlot[b.kind][(kings & white) != 0]);
        return {slot * 65536 + (1 - stm) * 32768 + (31 - b.primary) + 32 * (31 - b.secondary) +
                    1024 * (31 - lowSquare(white)),
                3, true};
    }
    case 8 + 2: {
        // Stored with the pair of more men as White; otherwise the reversed
        // position is read (both pairs' squares turned, sides exchanged).
        const Pair w = pairOf(white, kings);
        const Pair b = pairOf(black, kings);
        const u32 whiteSquares = w.secondary * 32 + w.primary;
        const u32 blackSquares = b.secondary * 32 + b.primary;
        const bool flip = w.kind < b.kind;
        const int hi = flip ? b.kind : w.kind;
        const int lo = flip ? w.kind : b.kind;
        const u32 wp = probePairs.white[hi][flip ? 1023 - blackSquares : whiteSquares];
        const u32 bp = probePairs.black[lo][flip ? 1023 - whiteSquares : blackSquares];
        return {probePairs.base[hi][lo] + (stm ^ u32(flip)) + 2 * (bp * probePairs.count1[hi] + wp), 4, flip};
    }
    default: return {0, 0, false};
    }
}

// The value seen from the other colour: wins swap, draws and unknowns stay.
constexpr u8 swapped[2][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}};

}  // namespace

std::shared_ptr<BuiltinTables> makeBuiltinTables() {
    std::shared_ptr<BuiltinTables> tables(new (std::nothrow) BuiltinTables);
    if (!tables) return nullptr;
    std::memset(tables->table2, 0, sizeof tables->table2);
    std::memset(tables->table3, 0, sizeof tables->table3);
    tables->table4.reset(new (std::nothrow) u8[WldTable4Bytes]());
    if (!tables->table4) return nullptr;
    return tables;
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
    for (int kind = 0; kind < 3; ++kind) {
        for (int k = 0; k < 1024; ++k) {
            probePairs.white[kind][k] = static_cast<u16>(pairs[kind].table->number[k]);
            probePairs.black[kind][k] = static_cast<u16>(pairs[3 + kind].table->number[k]);
        }
        probePairs.count1[kind] = static_cast<u32>(pairs[kind].count);
        for (int lo = 0; lo <= kind; ++lo) probePairs.base[kind][lo] = static_cast<u32>(dbSlots[pairSlot[kind][lo]].base);
    }
    return base;
}

DbSlot dbSlots[DbSlotCount];

BuiltinDbIndex builtinDbIndex(const Position& p) { return indexOf(p); }

int probeBuiltinDb(const BuiltinTables* tables, const Position& p) {
    // Acquire: once the fill is seen finished, everything it wrote is seen.
    if (backgroundFill.busy.load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> lock(backgroundFill.mutex);
        backgroundFill.join();
    }
    const BuiltinDbIndex index = indexOf(p);
    const u8* table;
    switch (index.pieces) {
    case 1: return static_cast<int>(index.entry);
    case 2: table = tables ? tables->table2 : nullptr; break;
    case 3: table = tables ? tables->table3 : nullptr; break;
    case 4: table = tables ? tables->table4.get() : nullptr; break;
    default: return DbUnknown;
    }
    if (!table) return DbUnknown;
    return swapped[index.flip][tableValue(table, index.entry)];
}

}  // namespace corvane
