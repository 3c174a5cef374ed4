// The compression stages: known cases, round trips on data with
// long runs, and broken input that must fail cleanly.
#include "egdb/codec.h"
#include "egdb/solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

using namespace corvane;

namespace {

using Bytes = std::vector<u8>;

Bytes rleDecode(const Bytes& in, bool* ok = nullptr, std::size_t cap = 4096) {
    Bytes out(cap);
    std::size_t n = 0;
    const bool good = runLengthDecode(in, out, n);
    if (ok) *ok = good;
    out.resize(good ? n : 0);
    return out;
}

// Data with the character of the tables: long runs, a few short patterns.
Bytes tableLike(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) {
        const u8 value = static_cast<u8>(rng() % 3 == 0 ? 0 : rng() % 256);
        const std::size_t run = rng() % 4 == 0 ? rng() % 2000 : 1 + rng() % 5;
        out.insert(out.end(), std::min(run, size - out.size()), value);
    }
    return out;
}

Bytes randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (u8& b : out) b = static_cast<u8>(rng());
    return out;
}

}  // namespace

TEST(DbRunLength, KnownCases) {
    EXPECT_EQ(rleDecode({0, 0, 3}), Bytes(5, 0));  // a count after two leading zeros
    EXPECT_EQ(rleDecode({7, 7, 7, 0}), Bytes(3, 7));
    EXPECT_EQ(rleDecode({7, 7, 7}), Bytes(3, 7));  // the last byte is never followed by a count
    EXPECT_EQ(rleDecode({7, 7, 7, 255, 1}), Bytes(259, 7));
    // The history is not reset after a run: another literal 7 takes a count.
    EXPECT_EQ(rleDecode({7, 7, 7, 1, 7, 2}), Bytes(7, 7));
    EXPECT_EQ(runLengthEncode(Bytes(5, 0)), (Bytes{0, 0, 3}));
    EXPECT_EQ(runLengthEncode(Bytes(259, 7)), (Bytes{7, 7, 7, 255, 1}));
    EXPECT_EQ(runLengthEncode(Bytes(3, 7)), (Bytes{7, 7, 7}));
    EXPECT_EQ(runLengthEncode(Bytes(4, 7)), (Bytes{7, 7, 7, 1}));
}

TEST(DbRunLength, BrokenInputFails) {
    bool ok = true;
    rleDecode({7, 7, 7, 255}, &ok);  // a 255 promises another count byte
    EXPECT_FALSE(ok);
    rleDecode({7, 7, 7, 200}, &ok, 100);  // more than the output holds
    EXPECT_FALSE(ok);
    rleDecode(Bytes(101, 1), &ok, 100);
    EXPECT_FALSE(ok);
}

TEST(DbMoveToFront, KnownCaseAndRoundTrip) {
    Bytes out(3);
    ASSERT_TRUE(inverseMoveToFront(Bytes{1, 1, 0}, out));
    EXPECT_EQ(out, (Bytes{1, 0, 0}));
    const Bytes data = tableLike(5000, 1);
    const Bytes ranks = moveToFrontEncode(data);
    Bytes back(data.size());
    ASSERT_TRUE(inverseMoveToFront(ranks, back));
    EXPECT_EQ(back, data);
    Bytes small(2);
    EXPECT_FALSE(inverseMoveToFront(ranks, small));
}

TEST(DbBwt, SortRotationsMatchesPlainSort) {
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        const std::size_t n = 1 + rng() % 200;
        std::vector<u16> s(n);
        const int alphabet = round % 2 ? 2 : 5;  // few symbols: many long repeats
        for (u16& c : s) c = static_cast<u16>(rng() % alphabet);
        s.push_back(static_cast<u16>(alphabet));  // a unique marker, as in the coder
        const std::vector<u32> sa = sortRotations(s, alphabet + 1);
        std::vector<u32> expected(s.size());
        std::iota(expected.begin(), expected.end(), 0u);
        std::sort(expected.begin(), expected.end(), [&](u32 a, u32 b) {
            for (std::size_t k = 0; k < s.size(); ++k) {
                const u16 x = s[(a + k) % s.size()], y = s[(b + k) % s.size()];
                if (x != y) return x < y;
            }
            return false;
        });
        ASSERT_EQ(sa, expected) << "round " << round;
    }
}

TEST(DbBwt, BlockLayoutAndRoundTrip) {
    // "aab": rotations with the marker $ last: aab$ ab$a b$aa $aab.
    const Bytes text{'a', 'a', 'b'};
    const Bytes block = bwtEncode(text);
    const Bytes expected{0, 0, 0, 3, 63, 'a', 'a', 'b', 0, 0, 0, 1, 0, 0, 0, 0};
    // L = $ (marker, stored 63), a, a, b; start is the row of "ab$a" (1);
    // the marker sits in row 0.
    EXPECT_EQ(block, expected);
    std::vector<u32> work(16);
    Bytes out(16);
    std::size_t n = 0;
    ASSERT_TRUE(inverseBwt(block, out, n, work));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), text);

    for (unsigned seed = 1; seed <= 3; ++seed) {
        const Bytes data = tableLike(20000 * seed, seed);
        const Bytes b = bwtEncode(data);
        ASSERT_EQ(b.size(), data.size() + 13);
        std::vector<u32> w(data.size() + 1);
        Bytes o(data.size());
        ASSERT_TRUE(inverseBwt(b, o, n, w));
        ASSERT_EQ(n, data.size());
        EXPECT_EQ(o, data);
    }
}

TEST(DbBwt, ShortTextsAndBothWalks) {
    std::mt19937 rng(21);
    for (std::size_t n = 1; n <= 40; ++n) {
        Bytes data(n);
        for (u8& b : data) b = static_cast<u8>(rng() % 3);
        Bytes block = bwtEncode(data);
        std::vector<u32> both(2 * (n + 1)), one(n + 1);
        Bytes a(n), b(n);
        std::size_t na = 0, nb = 0;
        ASSERT_TRUE(inverseBwt(block, a, na, both));
        ASSERT_TRUE(inverseBwt(block, b, nb, one));
        EXPECT_EQ(a, data) << n;
        EXPECT_EQ(b, data) << n;
        // A start row that does not fit the rest: whatever comes out, both
        // ways give the same bytes.
        block[block.size() - 5] = static_cast<u8>((block[block.size() - 5] + 1) % (n + 1));
        ASSERT_TRUE(inverseBwt(block, a, na, both));
        ASSERT_TRUE(inverseBwt(block, b, nb, one));
        EXPECT_EQ(a, b) << n;
    }
}

TEST(DbBwt, BrokenBlocksFail) {
    const Bytes good = bwtEncode(tableLike(300, 9));
    std::vector<u32> work(400);
    Bytes out(400);
    std::size_t n = 0;
    ASSERT_TRUE(inverseBwt(good, out, n, work));

    auto withWord = [&](std::size_t at, u32 v) {
        Bytes b = good;
        b[at] = static_cast<u8>(v >> 24);
        b[at + 1] = static_cast<u8>(v >> 16);
        b[at + 2] = static_cast<u8>(v >> 8);
        b[at + 3] = static_cast<u8>(v);
        return b;
    };
    const std::size_t startAt = good.size() - 8, markerAt = good.size() - 4;
    EXPECT_FALSE(inverseBwt(withWord(startAt, 301), out, n, work));     // start past the last row
    EXPECT_FALSE(inverseBwt(withWord(markerAt, 0xffffffffu), out, n, work));
    EXPECT_FALSE(inverseBwt(withWord(0, 299), out, n, work));           // n disagrees with the length
    EXPECT_FALSE(inverseBwt(withWord(0, 0x7ffffff0u), out, n, work));
    EXPECT_FALSE(inverseBwt(Bytes(good.begin(), good.end() - 1), out, n, work));
    Bytes tooSmall(299);
    EXPECT_FALSE(inverseBwt(good, tooSmall, n, work));
    std::vector<u32> shortWork(300);
    EXPECT_FALSE(inverseBwt(good, out, n, shortWork));
    EXPECT_FALSE(inverseBwt(Bytes{0, 0}, out, n, work));
    // n = 0 and a negative n are empty blocks.
    EXPECT_TRUE(inverseBwt(withWord(0, 0), out, n, work));
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(inverseBwt(withWord(0, 0x80000000u), out, n, work));
    EXPECT_EQ(n, 0u);
}

TEST(DbArithmeticCoder, RoundTripsAndDropsTheExtraByte) {
    for (const Bytes& data : {Bytes{}, Bytes{42}, tableLike(50000, 3), randomBytes(30000, 4)}) {
        const Bytes packed = arithmeticEncode(data, 200);
        Bytes out(data.size() + 10);
        std::size_t n = 0;
        ASSERT_TRUE(arithmeticDecode(packed, out, n));
        ASSERT_EQ(n, data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
        // Without room for the whole stream the decoder stops and fails.
        if (!data.empty()) {
            Bytes small(data.size() - 1);
            EXPECT_FALSE(arithmeticDecode(packed, small, n));
        }
    }
    // Long runs shrink a lot (the model adapts and rescales).
    EXPECT_LT(arithmeticEncode(Bytes(100000, 5)).size(), 2000u);
}

TEST(DbArithmeticCoder, ArbitraryInputNeverOverruns) {
    Bytes out(5000);
    for (unsigned seed = 0; seed < 200; ++seed) {
        const Bytes junk = randomBytes(seed % 50, seed);
        std::size_t n = 0;
        if (arithmeticDecode(junk, out, n)) {
            EXPECT_LE(n, out.size());
        }
    }
}

TEST(DbEntryChain, RoundTripAndLimits) {
    const Bytes table = tableLike(60000, 11);
    DbStageSizes written;
    const Bytes data = encodeDbEntry(table, &written);
    DbDecodeBuffers buffers;
    Bytes out(60000, 0xEE);
    DbStageSizes read;
    ASSERT_TRUE(decodeDbEntry(data, out, buffers, &read));
    EXPECT_EQ(out, table);
    EXPECT_EQ(read.compressed, written.compressed);
    EXPECT_EQ(read.afterArithmetic, written.afterArithmetic);
    EXPECT_EQ(read.afterRunLength, written.afterRunLength);
    EXPECT_EQ(read.bwtLength, written.bwtLength);
    EXPECT_EQ(read.table, table.size());
    EXPECT_EQ(read.afterRunLength, read.bwtLength + 13);

    // A destination one byte too small fails and stays untouched.
    Bytes small(table.size() - 1, 0xEE);
    EXPECT_FALSE(decodeDbEntry(data, small, buffers));
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](u8 b) { return b == 0xEE; }));

    // Damaged data: every outcome is a clean success or failure.
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        Bytes bad = data;
        const int flips = 1 + int(rng() % 4);
        for (int f = 0; f < flips; ++f) bad[rng() % bad.size()] ^= static_cast<u8>(1 + rng() % 255);
        if (round % 3 == 0) bad.resize(rng() % bad.size());
        if (decodeDbEntry(bad, out, buffers, &read)) {
            EXPECT_LE(read.table, out.size());
        }
    }
}
