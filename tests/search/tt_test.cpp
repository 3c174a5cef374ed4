#include "search/tt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <thread>

using namespace corvane;

// The failed-allocation test asks for far more memory than exists; the
// sanitizers' allocators must then return null as the C library does.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// A hash with the given key (upper 32 bits) that falls into bucket 'bucket'.
constexpr u64 hashOf(u32 key, u64 bucket) { return (u64{key} << 32) | bucket; }

TTEntry entry(u32 key, int depth, u8 bound, int generation, Move move = 0x1234, int score = 10,
              int eval = 20) {
    TTEntry e{};
    e.key = key;
    e.move = move;
    e.score = static_cast<i16>(score);
    e.eval = static_cast<i16>(eval);
    e.depth = static_cast<i8>(depth);
    e.flags = static_cast<u8>(bound | generation);
    return e;
}

// A store made in the given generation.
void storeAt(TranspositionTable& tt, int generation, u64 hash, const TTStore& record) {
    tt.age = static_cast<u8>(generation);
    tt.store(hash, record);
}

// A probe that copies what it finds into e; whether it found the position.
bool probeInto(const TranspositionTable& tt, u64 hash, int ply, TTEntry& e) {
    const TTProbe found = tt.probe(hash, ply);
    e = found.entry;
    return found.found;
}

class TableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tt.allocate(1)); }
    TTSlot* slotsOf(u64 hash) { return tt.buckets[hash & tt.mask].slots; }
    TranspositionTable tt;
};

}  // namespace

TEST(TranspositionTableAllocation, BucketCountIsTheLargestPowerOfTwoThatFits) {
    struct Case {
        int megabytes;
        u64 buckets;
    };
    const Case cases[] = {{100, u64{1} << 21}, {128, u64{1} << 22}, {1, 32768}, {0, 1},
                          {3, 65536},          {-5, 1}};
    TranspositionTable tt;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.megabytes);
        ASSERT_TRUE(tt.allocate(c.megabytes));
        EXPECT_EQ(tt.sizeMB, c.megabytes);
        EXPECT_EQ(tt.bucketCount(), c.buckets);
        EXPECT_EQ(tt.mask, c.buckets - 1);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(tt.buckets) % 64, 0u);
        // Zero-filled: every slot reads as empty (sampled across the array).
        for (u64 b = 0; b < c.buckets; b += 1 + c.buckets / 4096)
            for (const TTSlot& s : tt.buckets[b].slots) {
                const TTEntry e = s.load();
                ASSERT_EQ(e.key, 0u);
                ASSERT_EQ(e.move, NoMove);
                ASSERT_EQ(e.flags, 0);
            }
    }
}

TEST(TranspositionTableAllocation, FailureLeavesNoTable) {
    TranspositionTable tt;
    ASSERT_TRUE(tt.allocate(1));
    // 2^31 MB of buckets is more than any machine's address space.
    EXPECT_FALSE(tt.allocate(INT_MAX));
    EXPECT_EQ(tt.buckets, nullptr);
    EXPECT_EQ(tt.bucketCount(), 0u);
    EXPECT_EQ(tt.sizeMB, INT_MAX);
    tt.clear();  // harmless without a table
    EXPECT_TRUE(tt.allocate(0));
    EXPECT_EQ(tt.bucketCount(), 1u);
}

TEST_F(TableTest, SlotChoiceFollowsKeysThenReplacementValues) {
    constexpr u32 K = 0xabcdef01;   // the position looked for
    constexpr u32 A = 0x11111111;   // other positions in the bucket
    constexpr u32 B = 0x22222222;
    struct Case {
        const char* what;
        TTEntry slot0, slot1;
        int generation;
        int chosen;
    };
    const Case cases[] = {
        {"both empty", {}, {}, 0, 0},
        {"slot 0 holds the key", entry(K, 1, BoundUpper, 0), entry(B, 1, BoundUpper, 0), 0, 0},
        {"slot 1 empty", entry(A, 30, BoundExact, 0), {}, 0, 1},
        {"slot 1 holds the key", entry(A, 0, BoundUpper, 9), entry(K, 40, BoundExact, 0), 0, 1},
        // Exact depth 5 (-15) is kept, bound depth 3 (-3) goes.
        {"exact kept, slot 1 bound", entry(A, 5, BoundExact, 0), entry(B, 3, BoundLower, 0), 0, 1},
        {"exact kept, slot 0 bound", entry(A, 3, BoundUpper, 0), entry(B, 5, BoundExact, 0), 0, 0},
        {"equal values overwrite slot 0", entry(A, 4, BoundLower, 0), entry(B, 4, BoundUpper, 0),
         0, 0},
        {"exact -10 equals depth 10 bound", entry(A, 10, BoundUpper, 0),
         entry(B, 0, BoundExact, 0), 0, 0},
        // Two or more generations old: +100, beating any depth of this search.
        {"old slot 1 goes first", entry(A, 1, BoundUpper, 7), entry(B, 60, BoundExact, 5), 7, 1},
        {"old slot 0 goes first", entry(A, 60, BoundExact, 3), entry(B, 0, BoundUpper, 7), 7, 0},
        {"generation wraps: 63 is two behind 1", entry(A, 0, BoundUpper, 1),
         entry(B, 50, BoundExact, 63), 1, 1},
        // One generation old: +4.
        {"one behind, shallow", entry(A, 2, BoundUpper, 0), entry(B, 5, BoundUpper, 63), 0, 1},
        {"one behind, deep", entry(A, 2, BoundUpper, 0), entry(B, 7, BoundUpper, 63), 0, 0},
        // Bound code 3 never stored, but counts as not exact.
        {"bound code 3 is not exact", entry(A, 3, BoundExact, 0), entry(B, 3, 0xc0, 0), 0, 1},
    };
    const u64 hash = hashOf(K, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        slotsOf(hash)[0].store(c.slot0);
        slotsOf(hash)[1].store(c.slot1);
        EXPECT_EQ(tt.findSlot(hash, c.generation), &slotsOf(hash)[c.chosen]);
    }
}

TEST(ReplacementValue, MatchesTheDocumentedFormula) {
    EXPECT_EQ(replacementValue(5, BoundExact | 0, 0), -15);
    EXPECT_EQ(replacementValue(3, BoundUpper | 0, 0), -3);
    EXPECT_EQ(replacementValue(3, BoundLower | 10, 11), 1);
    EXPECT_EQ(replacementValue(3, BoundLower | 10, 12), 97);
    EXPECT_EQ(replacementValue(3, BoundLower | 63, 0), 1);
    EXPECT_EQ(replacementValue(3, BoundLower | 11, 10), 97);  // a newer slot is "old" too
}

TEST_F(TableTest, StoreThenProbeGivesEveryField) {
    const u64 hash = hashOf(0x89abcdef, 77);
    storeAt(tt, 9, hash, {4, 0x4321, 150, -35, 7, 100, 200});
    TTEntry e;
    ASSERT_TRUE(probeInto(tt, hash, 4, e));
    EXPECT_EQ(e.key, 0x89abcdefu);
    EXPECT_EQ(e.move, 0x4321u);
    EXPECT_EQ(e.score, 150);
    EXPECT_EQ(e.eval, -35);
    EXPECT_EQ(e.depth, 7);
    EXPECT_EQ(e.generation(), 9);
    EXPECT_EQ(e.bound(), BoundExact);

    // Same bucket, another key: a miss; another bucket, same key: a miss.
    EXPECT_FALSE(probeInto(tt, hashOf(0x89abcdee, 77), 4, e));
    EXPECT_FALSE(probeInto(tt, hashOf(0x89abcdef, 78), 4, e));

    // Negative values and the unknown eval survive the packing.
    storeAt(tt, 63, hash, {1, 0xfffff, -1700, TableNoEval, -1, -1800, 1800});
    ASSERT_TRUE(probeInto(tt, hash, 1, e));
    EXPECT_EQ(e.move, 0xfffffu);
    EXPECT_EQ(e.score, -1700);
    EXPECT_EQ(e.eval, TableNoEval);
    EXPECT_EQ(e.depth, -1);
    EXPECT_EQ(e.generation(), 63);
}

TEST(BoundOfScore, AlphaAndBetaDecide) {
    struct Case {
        int score;
        i16 alpha, beta;
        u8 bound;
    };
    const Case cases[] = {
        {-5, -5, 5, BoundUpper}, {-6, -5, 5, BoundUpper}, {-4, -5, 5, BoundExact},
        {4, -5, 5, BoundExact},  {5, -5, 5, BoundLower},  {900, -5, 5, BoundLower},
        {7, 7, 8, BoundUpper},   {8, 7, 8, BoundLower},
    };
    for (const Case& c : cases) EXPECT_EQ(boundOf(c.score, c.alpha, c.beta), c.bound) << c.score;
}

TEST_F(TableTest, StoredBoundComesFromTheWindow) {
    const u64 hash = hashOf(0x55555555, 3);
    TTEntry e;
    storeAt(tt, 0, hash, {2, 0x11, -20, 0, 3, -20, 40});
    ASSERT_TRUE(probeInto(tt, hash, 2, e));
    EXPECT_EQ(e.bound(), BoundUpper);
    storeAt(tt, 0, hash, {2, 0x11, 40, 0, 3, -20, 40});
    ASSERT_TRUE(probeInto(tt, hash, 2, e));
    EXPECT_EQ(e.bound(), BoundLower);
    storeAt(tt, 0, hash, {2, 0x11, 39, 0, 3, -20, 40});
    ASSERT_TRUE(probeInto(tt, hash, 2, e));
    EXPECT_EQ(e.bound(), BoundExact);
}

TEST(MateScores, ConversionIsRelativeToThePosition) {
    struct Case {
        int score, ply, stored;
    };
    const Case toTable[] = {
        {1800, 5, 1800},   {1801, 5, 1806},   {1995, 3, 1998}, {-1800, 5, -1800},
        {-1801, 5, -1806}, {-1990, 7, -1997}, {0, 9, 0},       {-37, 9, -37},
    };
    for (const Case& c : toTable) EXPECT_EQ(scoreToTable(c.score, c.ply), c.stored) << c.score;
    const Case fromTable[] = {
        {1806, 5, 1801}, {1801, 1, 1800}, {1800, 5, 1800}, {-1806, 5, -1801},
        {-1801, 1, -1800}, {-1800, 5, -1800}, {25, 12, 25},
    };
    for (const Case& c : fromTable) EXPECT_EQ(scoreFromTable(c.score, c.ply), c.stored) << c.score;
}

TEST_F(TableTest, MateDistanceIsCountedFromTheProbingNode) {
    // A win 6 plies below the storing node at ply 3 (winIn(9) from the
    // root), probed by a node at ply 7: still 6 plies below it, so winIn(13).
    const u64 hash = hashOf(0xdeadbeef, 1);
    storeAt(tt, 0, hash, {3, 0x42, winIn(9), TableNoEval, 8, -4000, 4000});
    TTEntry e;
    ASSERT_TRUE(probeInto(tt, hash, 7, e));
    EXPECT_EQ(e.score, winIn(13));
    ASSERT_TRUE(probeInto(tt, hash, 3, e));
    EXPECT_EQ(e.score, winIn(9));

    // A loss found at ply 10 in 4 plies (lossIn(14)), probed at ply 2.
    storeAt(tt, 0, hash, {10, 0x42, lossIn(14), TableNoEval, 8, -4000, 4000});
    ASSERT_TRUE(probeInto(tt, hash, 2, e));
    EXPECT_EQ(e.score, lossIn(6));

    // Ordinary scores are not touched.
    storeAt(tt, 0, hash, {10, 0x42, 1750, TableNoEval, 8, -4000, 4000});
    ASSERT_TRUE(probeInto(tt, hash, 2, e));
    EXPECT_EQ(e.score, 1750);
}

TEST_F(TableTest, MoveIsKeptOnlyForTheSamePosition) {
    const u64 hash = hashOf(0x01020304, 9);
    TTEntry e;
    storeAt(tt, 0, hash, {1, 0x777, 10, 0, 4, -50, 50});
    storeAt(tt, 0, hash, {1, NoMove, -60, 5, 6, -50, 50});
    ASSERT_TRUE(probeInto(tt, hash, 1, e));
    EXPECT_EQ(e.move, 0x777u);  // kept
    EXPECT_EQ(e.score, -60);    // everything else replaced
    EXPECT_EQ(e.depth, 6);
    EXPECT_EQ(e.bound(), BoundUpper);

    storeAt(tt, 0, hash, {1, 0x888, 10, 0, 4, -50, 50});
    ASSERT_TRUE(probeInto(tt, hash, 1, e));
    EXPECT_EQ(e.move, 0x888u);  // a new move replaces

    // A position that takes over a slot of another position does not
    // inherit its move: fill both slots, then store a third without a move.
    storeAt(tt, 0, hashOf(0x0a0a0a0a, 9), {1, 0x999, 0, 0, 2, -50, 50});  // slot 1
    storeAt(tt, 0, hashOf(0x0b0b0b0b, 9), {1, NoMove, 0, 0, 1, -50, 50});
    ASSERT_TRUE(probeInto(tt, hashOf(0x0b0b0b0b, 9), 1, e));
    EXPECT_EQ(e.move, NoMove);
}

TEST(TableScoreUse, DepthAndBoundDecide) {
    const TTEntry exact = entry(1, 6, BoundExact, 0);
    const TTEntry upper = entry(1, 6, BoundUpper, 0);
    const TTEntry lower = entry(1, 6, BoundLower, 0);
    EXPECT_TRUE(tableScoreUsable(exact, 500, 6, -10, 10));
    EXPECT_FALSE(tableScoreUsable(exact, 500, 7, -10, 10));  // too shallow
    EXPECT_TRUE(tableScoreUsable(upper, -10, 5, -10, 10));
    EXPECT_FALSE(tableScoreUsable(upper, -9, 5, -10, 10));
    EXPECT_TRUE(tableScoreUsable(lower, 10, 5, -10, 10));
    EXPECT_FALSE(tableScoreUsable(lower, 9, 5, -10, 10));
}

TEST_F(TableTest, EvalCanBeWrittenIntoAnExistingEntry) {
    const u64 hash = hashOf(0x31415926, 11);
    storeAt(tt, 2, hash, {1, 0x66, 33, TableNoEval, 5, 0, 100});
    tt.storeEval(hash, -123);
    TTEntry e;
    ASSERT_TRUE(probeInto(tt, hash, 1, e));
    EXPECT_EQ(e.eval, -123);
    EXPECT_EQ(e.score, 33);
    EXPECT_EQ(e.move, 0x66u);
    EXPECT_EQ(e.depth, 5);
    // A position not in the table is not written.
    tt.storeEval(hashOf(0x27182818, 11), 77);
    EXPECT_FALSE(probeInto(tt, hashOf(0x27182818, 11), 1, e));
    EXPECT_EQ(tt.buckets[11].slots[1].load().key, 0u);
}

TEST_F(TableTest, AfterClearEveryProbeMisses) {
    const u64 buckets = tt.bucketCount();
    for (u64 i = 0; i < 3 * buckets; ++i) {
        const u64 hash = (i * 0x9e3779b97f4a7c15ULL) | (u64{1} << 40);
        storeAt(tt, 1, hash, {1, 0x10 + static_cast<Move>(i), 5, 5, 3, -10, 10});
    }
    u64 hits = 0;
    TTEntry e;
    for (u64 i = 0; i < 3 * buckets; ++i)
        hits += probeInto(tt, (i * 0x9e3779b97f4a7c15ULL) | (u64{1} << 40), 1, e);
    EXPECT_GT(hits, buckets);  // the table held them before

    tt.clear();
    for (u64 i = 0; i < 3 * buckets; ++i)
        ASSERT_FALSE(probeInto(tt, (i * 0x9e3779b97f4a7c15ULL) | (u64{1} << 40), 1, e));
    for (u64 b = 0; b < buckets; ++b)
        for (const TTSlot& s : tt.buckets[b].slots) ASSERT_EQ(s.load().key, 0u);
}

// Two threads store and probe two positions in one bucket as fast as
// they can. Every store writes fields derived from its key and a variant
// number (kept in the depth); a probe that returns a slot whose fields do not
// all belong to one store of that key means a torn slot was trusted.
TEST_F(TableTest, GenerationsCountModulo64AndAClearStartsThemAgain) {
    EXPECT_EQ(tt.generation(), 0);
    for (int i = 1; i <= 64; ++i) tt.newSearch();
    EXPECT_EQ(tt.generation(), 0);
    tt.newSearch();
    tt.newSearch();
    const u64 hash = hashOf(0x31415926, 3);
    tt.store(hash, {1, 0x55, 7, 7, 4, -50, 50});
    TTEntry e;
    ASSERT_TRUE(probeInto(tt, hash, 1, e));
    EXPECT_EQ(e.generation(), 2);
    tt.clear();
    EXPECT_EQ(tt.generation(), 0);
    EXPECT_FALSE(probeInto(tt, hash, 1, e));
}

TEST(TranspositionTableThreads, ProbesNeverSeeATornSlot) {
    TranspositionTable tt;
    ASSERT_TRUE(tt.allocate(0));  // a single bucket: every access collides
    constexpr int Keys = 2;
    constexpr int Operations = 1000000;
    std::atomic<int> ready{0};
    std::atomic<u64> badSlots{0}, hits{0};

    auto expectedMove = [](u32 key, int variant) { return (key * 2654435761u) ^ (u32(variant) << 25); };
    auto expectedScore = [](u32 key, int variant) { return int(key % 1000) - 500 + variant; };
    auto expectedEval = [](u32 key, int variant) { return int(key % 777) * (variant + 1) % 1700; };

    auto worker = [&](u64 seed) {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        u64 state = seed;
        u64 localBad = 0, localHits = 0;
        for (int i = 0; i < Operations; ++i) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            const u32 key = 0x1000 + static_cast<u32>(state % Keys) * 0x01010101u;
            const u64 hash = u64{key} << 32;
            const int variant = static_cast<int>((state >> 20) % 64);
            tt.prefetch(hash);
            if ((state >> 40) & 1) {
                tt.store(hash, {0, expectedMove(key, variant), expectedScore(key, variant), expectedEval(key, variant),
                                variant, -2000, 2000});
            } else {
                TTEntry e;
                if (!probeInto(tt, hash, 0, e)) continue;
                ++localHits;
                const int v = e.depth;
                const bool whole = e.key == key && v >= 0 && v < 64 &&
                                   e.move == expectedMove(key, v) &&
                                   e.score == expectedScore(key, v) &&
                                   e.eval == expectedEval(key, v) && e.flags == BoundExact;
                if (!whole) ++localBad;
            }
        }
        badSlots.fetch_add(localBad);
        hits.fetch_add(localHits);
    };
    std::thread first(worker, 0x1234567887654321ULL);
    std::thread second(worker, 0x0fedcba987654321ULL);
    first.join();
    second.join();
    EXPECT_EQ(badSlots.load(), 0u);
    EXPECT_GT(hits.load(), 1000u);
}

// With writes tracked, clearWritten leaves the table byte for byte as
// clear() does: random stores into a table, whole and across a new
// allocation, then a clear of the written buckets only.
TEST(TranspositionTableClear, ClearingTheWrittenBucketsEqualsAWholeClear) {
    TranspositionTable tt;
    ASSERT_TRUE(tt.allocate(1));
    ASSERT_TRUE(tt.trackWrites());
    const auto isZero = [&] {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(tt.buckets);
        for (u64 i = 0; i < (tt.mask + 1) * sizeof(TTBucket); ++i)
            if (bytes[i] != 0) return false;
        return true;
    };
    u64 state = 12345;
    const auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state;
    };
    for (const int megabytes : {1, 2}) {
        ASSERT_TRUE(tt.allocate(megabytes));  // tracking carries over to the new array
        for (int round = 0; round < 3; ++round) {
            tt.age = static_cast<u8>(round + 5);
            const int stores = round == 0 ? 10 : round == 1 ? 3000 : 100000;
            for (int i = 0; i < stores; ++i) {
                const u64 hash = next() | (u64{1} << 40);  // a key that is never 0
                tt.store(hash, {i % 30, static_cast<Move>(i + 1), i % 400 - 200, 5, i % 20, -50, 50});
                if (i % 7 == 0) tt.storeEval(hash, 33);
            }
            EXPECT_FALSE(isZero());
            tt.clearWritten();
            EXPECT_TRUE(isZero()) << megabytes << " MB, round " << round;
            EXPECT_EQ(tt.generation(), 0);
        }
    }
    // Helper threads store at once: every bucket either writes is still
    // marked (the bit is set with an atomic or).
    std::thread helpers[2];
    for (int t = 0; t < 2; ++t)
        helpers[t] = std::thread([&tt, t] {
            u64 local = 777 + static_cast<u64>(t);
            for (int i = 0; i < 20000; ++i) {
                local = local * 6364136223846793005ULL + 1442695040888963407ULL;
                tt.store(local | (u64{1} << 40), {0, static_cast<Move>(i + 1), 1, 2, 3, -5, 5});
            }
        });
    for (std::thread& helper : helpers) helper.join();
    EXPECT_FALSE(isZero());
    tt.clearWritten();
    EXPECT_TRUE(isZero());

    // Without tracking it is a whole clear.
    TranspositionTable plain;
    ASSERT_TRUE(plain.allocate(1));
    plain.store(hashOf(7, 3), {0, 1, 2, 3, 4, -5, 5});
    plain.clearWritten();
    TTEntry e;
    EXPECT_FALSE(probeInto(plain, hashOf(7, 3), 0, e));
    EXPECT_EQ(plain.written, nullptr);
}
