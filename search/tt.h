// The transposition table: one array of buckets shared by every search
// thread, remembering for positions met in the search a best move, a score
// with its bound, the depth searched, the static evaluation and the search
// generation that wrote it. The engine context owns the one table; the node
// search probes and stores it for every child it searches.
//
// Slot (16 bytes, two 64-bit words), as laid out in memory:
//
//   byte  0      4      8      10     12    13    14    16
//        +------+------+------+------+-----+-----+-----+
//        | key* | move |score | eval |depth|flags| 0 0 |
//        +------+------+------+------+-----+-----+-----+
//        |<-------- word 0 -->|<-------- word 1 -------->|
//
//   key    upper 32 bits of the position hash, 0 for an empty slot
//          (*stored XORed with a 32-bit mix of word 1, see below)
//   move   best move found below the position, or NoMove
//   score  i16, from the side that moved into the position; decisive scores
//          are kept relative to the position (scoreToTable)
//   eval   i16 static evaluation from the same side, NoEval when unknown
//   depth  i8 remaining depth the position was searched with
//   flags  bits 0-5 search generation, bits 6-7 bound (0 exact, 0x40 upper
//          bound, 0x80 lower bound)
//
// Bucket (32 bytes) = slot 0 + slot 1; the array is 64-byte aligned, so a
// bucket never straddles two cache lines. A position's bucket is
// buckets[hash & mask].
//
// Threads probe and store without locks. Each word is accessed atomically
// (relaxed), and the key in word 0 is stored XORed with a mix of word 1: a
// reader that sees word 0 of one store and word 1 of another decodes a key
// that does not match (except with the odds of an ordinary 32-bit key
// collision), so a slot is only trusted as a whole. Readers work on a copy
// (TTEntry); moves taken from the table are checked against the move list
// before use anyway.
#pragma once

#include "board/move.h"
#include "base/zeroed_block.h"
#include "search/score.h"

#include <atomic>
#include <cstddef>
#include <memory>

namespace corvane {

// Bound kinds in bits 6-7 of the flags.
inline constexpr u8 BoundExact = 0x00;
inline constexpr u8 BoundUpper = 0x40;
inline constexpr u8 BoundLower = 0x80;
inline constexpr u8 BoundMask = 0xc0;
inline constexpr u8 GenerationMask = 0x3f;

// Decisive scores (search/score.h) are stored relative to the position.
inline constexpr i16 TableNoEval = NoEval;

// A decoded copy of one slot.
struct TTEntry {
    u32 key;
    Move move;
    i16 score;
    i16 eval;
    i8 depth;
    u8 flags;

    int generation() const { return flags & GenerationMask; }
    u8 bound() const { return flags & BoundMask; }
};

// What a node stores for a position it searched: the score (from the side
// that moved into the position) found by a node at ply with the window
// (alpha, beta), the static evaluation, the depth searched and the best
// move; a search that found no move (NoMove) keeps the move already stored
// for the same position.
struct TTStore {
    int ply;
    Move move;
    int score;
    int eval;
    int depth;
    i16 alpha;
    i16 beta;
};

// What a probe finds: whether the table holds the position and, when it
// does, a copy of its entry.
struct TTProbe {
    bool found;
    TTEntry entry;
};

// Decisive scores: the storing node's ply is added to a win and subtracted
// from a loss, so the stored value counts the distance from the position;
// probing at another ply converts it back to a distance from the root.
constexpr int scoreToTable(int score, int ply) {
    if (score > DecisiveScore) return score + ply;
    if (score < -DecisiveScore) return score - ply;
    return score;
}
constexpr int scoreFromTable(int score, int ply) {
    if (score >= DecisiveScore + 1) return score - ply;
    if (score <= -DecisiveScore - 1) return score + ply;
    return score;
}

// Bound of a score searched with the window (alpha, beta).
constexpr u8 boundOf(int score, i16 alpha, i16 beta) {
    if (score <= alpha) return BoundUpper;
    if (score >= beta) return BoundLower;
    return BoundExact;
}

// How willing a bucket is to give up a slot held by another position; the
// slot with the greater value is overwritten. Deep and exact entries are
// kept, entries of older searches go first.
constexpr int replacementValue(int depth, u8 flags, int generation) {
    const int age = (generation - (flags & GenerationMask)) & GenerationMask;
    const int ageTerm = age == 0 ? 0 : age == 1 ? 4 : 100;
    return ((flags & BoundMask) == BoundExact ? -10 : 0) - depth + ageTerm;
}

// Whether a probed score (already converted with scoreFromTable) may stand
// for a search of the given depth with the window (alpha, beta): it must come
// from a deep enough search, and a bound only counts on its own side.
constexpr bool tableScoreUsable(const TTEntry& entry, int score, int depth, int alpha, int beta) {
    if (entry.depth < depth) return false;
    switch (entry.bound()) {
    case BoundExact: return true;
    case BoundUpper: return score <= alpha;
    case BoundLower: return score >= beta;
    default: return false;
    }
}

// One 16-byte slot; only accessed through load and store.
class TTSlot {
public:
    TTEntry load() const {
        const u64 data = std::atomic_ref<u64>(words_[1]).load(std::memory_order_relaxed);
        const u64 head = std::atomic_ref<u64>(words_[0]).load(std::memory_order_relaxed);
        TTEntry e;
        e.key = static_cast<u32>(head) ^ mix(data);
        e.move = static_cast<Move>(head >> 32);
        e.score = static_cast<i16>(static_cast<u16>(data));
        e.eval = static_cast<i16>(static_cast<u16>(data >> 16));
        e.depth = static_cast<i8>(static_cast<u8>(data >> 32));
        e.flags = static_cast<u8>(data >> 40);
        return e;
    }

    void store(const TTEntry& e) {
        const u64 data = u64{static_cast<u16>(e.score)} | u64{static_cast<u16>(e.eval)} << 16 |
                         u64{static_cast<u8>(e.depth)} << 32 | u64{e.flags} << 40;
        const u64 head = u64{e.key ^ mix(data)} | u64{e.move} << 32;
        std::atomic_ref<u64>(words_[1]).store(data, std::memory_order_relaxed);
        std::atomic_ref<u64>(words_[0]).store(head, std::memory_order_relaxed);
    }

private:
    // 32-bit digest of word 1; 0 for an all-zero word, so that a zero-filled
    // slot decodes as empty.
    static u32 mix(u64 data) {
        const u64 x = data * 0x9e3779b97f4a7c15ULL;
        return static_cast<u32>(x ^ (x >> 32));
    }

    // Mutable so that a const slot can still be loaded through atomic_ref.
    alignas(16) mutable u64 words_[2];
};

struct alignas(32) TTBucket {
    TTSlot slots[2];
};

static_assert(sizeof(TTEntry) == 16);
static_assert(sizeof(TTSlot) == 16);
static_assert(sizeof(TTBucket) == 32);
static_assert(std::atomic_ref<u64>::is_always_lock_free);
static_assert(std::atomic_ref<u64>::required_alignment <= alignof(u64) * 2);

struct TranspositionTable {
    TTBucket* buckets = nullptr;  // 64-byte aligned, zero-filled; null when absent
    u64 mask = 0;                 // bucket count - 1 (the count is a power of two)
    i32 sizeMB = 128;             // the size asked for
    u8 age = 0;                   // the current search generation, 0..63
    ZeroedBlock memory;           // holds the array

    TranspositionTable() = default;
    TranspositionTable(const TranspositionTable&) = delete;
    TranspositionTable& operator=(const TranspositionTable&) = delete;
    ~TranspositionTable() { release(); }

    // Frees the old array, records sizeMB and allocates the largest power of
    // two of buckets that fits in sizeMB megabytes (one bucket for 0 MB).
    // Returns false, leaving no array, when the memory cannot be had.
    [[nodiscard]] bool allocate(int megabytes);
    // Frees the array.
    void release();
    // Zero-fills the whole array and starts the generations again at 0. Not
    // to be called while a search runs.
    void clear();
    // Keeps, from now on, one bit per bucket that tells whether it was
    // written since the last clear (a bitmap of 1/256 of the array, kept
    // across allocate), so that clearWritten zeroes only those buckets: a
    // short search writes a few thousand of millions. False, with nothing
    // kept, when the bitmap's memory cannot be had (clearWritten then
    // clears the whole array). The bit is set after the slot's store, one
    // relaxed atomic or per newly written bucket; without the bitmap a
    // store costs one more test of a null pointer. Not while a search runs.
    [[nodiscard]] bool trackWrites();
    // Leaves the table exactly as clear() does, in time proportional to the
    // buckets written since the last clear when writes are tracked.
    void clearWritten();
    // The next search generation (they count modulo 64).
    void newSearch() { age = static_cast<u8>((age + 1) & GenerationMask); }
    int generation() const { return age; }

    u64 bucketCount() const { return buckets ? mask + 1 : 0; }

    // The slot of the hash's bucket to read or to overwrite: slot 0 if it is
    // empty or holds the position, else slot 1 if it is, else the slot with
    // the greater replacement value (slot 0 on a tie). generation is the
    // current search generation (0..63). The table must be allocated.
    TTSlot* findSlot(u64 hash, int generation) const {
        const u32 key = static_cast<u32>(hash >> 32);
        TTSlot* slots = buckets[hash & mask].slots;
        const TTEntry first = slots[0].load();
        if (first.key == 0 || first.key == key) return &slots[0];
        const TTEntry second = slots[1].load();
        if (second.key == 0 || second.key == key) return &slots[1];
        const int value0 = replacementValue(first.depth, first.flags, generation);
        const int value1 = replacementValue(second.depth, second.flags, generation);
        return value1 > value0 ? &slots[1] : &slots[0];
    }

    // The position's entry, when the table holds it, with its score
    // converted back for a node at ply.
    TTProbe probe(u64 hash, int ply) const {
        const u32 key = static_cast<u32>(hash >> 32);
        const TTSlot* slots = buckets[hash & mask].slots;
        TTProbe result{false, slots[0].load()};
        TTEntry& entry = result.entry;
        if (entry.key != key) {
            if (entry.key == 0) return result;
            entry = slots[1].load();
            if (entry.key != key) return result;
        }
        entry.score = static_cast<i16>(scoreFromTable(entry.score, ply));
        result.found = true;
        return result;
    }

    // Writes the position's slot whole, in the current generation; the slot
    // is chosen now (findSlot), not when the position was probed.
    void store(u64 hash, const TTStore& r) {
        const u32 key = static_cast<u32>(hash >> 32);
        TTSlot* slot = findSlot(hash, age);
        Move move = r.move;
        if (move == NoMove) {
            const TTEntry old = slot->load();
            if (old.key == key) move = old.move;
        }
        TTEntry e;
        e.key = key;
        e.move = move;
        e.score = static_cast<i16>(scoreToTable(r.score, r.ply));
        e.eval = static_cast<i16>(r.eval);
        e.depth = static_cast<i8>(r.depth);
        e.flags = static_cast<u8>((age & GenerationMask) | boundOf(r.score, r.alpha, r.beta));
        slot->store(e);
        if (written) markWritten(hash & mask);
    }

    // Replaces the static evaluation of the position's entry, when the table
    // holds it.
    void storeEval(u64 hash, int eval) {
        const u32 key = static_cast<u32>(hash >> 32);
        TTSlot* slots = buckets[hash & mask].slots;
        for (int i = 0; i < 2; ++i) {
            TTEntry e = slots[i].load();
            if (e.key == key) {
                e.eval = static_cast<i16>(eval);
                slots[i].store(e);
                return;
            }
            if (e.key == 0) return;
        }
    }

    // Asks the processor to start fetching the hash's bucket.
    void prefetch(u64 hash) const { __builtin_prefetch(&buckets[hash & mask]); }

    // One bit per bucket written since the last clear, when tracked (null
    // otherwise); storeEval only changes slots a store wrote.
    std::unique_ptr<u64[]> written;

private:
    void markWritten(u64 bucket) {
        const std::atomic_ref<u64> word(written[bucket >> 6]);
        const u64 bit = u64{1} << (bucket & 63);
        if ((word.load(std::memory_order_relaxed) & bit) == 0) word.fetch_or(bit, std::memory_order_relaxed);
    }
    bool allocateWritten();
    bool tracking = false;  // trackWrites was called (and its bitmap could be had)
};

}  // namespace corvane
