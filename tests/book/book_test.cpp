#include "book/book.h"

#include "board/movegen.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace corvane;

namespace {

std::vector<std::string> messages;
void captureMessage(const std::string& text) { messages.push_back(text); }

// A hash from its parts: the 17-bit bucket, the other mid bits and the high
// word.
constexpr u64 makeHash(u32 high, u32 bucket, u32 midRest = 0) {
    return u64{high} << 32 | (midRest << 17) | bucket;
}

void add(OpeningBook& book, u64 hash, int value, bool silent = true) {
    addBookPosition(book, static_cast<u32>(hash), static_cast<u32>(hash >> 32), value, silent);
}

int valueOf(const OpeningBook& book, u64 hash) {
    const BookEntry* e = findBookEntry(book, hash);
    return e ? e->value : BookEmpty;
}

std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "corvane_book_" + std::to_string(::getpid()) + "_" + name;
}

std::vector<u8> readFile(const std::string& path) { return readWholeFile<std::vector<u8>>(path).bytes; }

void writeFile(const std::string& path, const std::vector<u8>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void appendRecord(std::vector<u8>& bytes, u64 hash, int value) {
    const u32 high = static_cast<u32>(hash >> 32);
    const u16 mid = static_cast<u16>(hash >> 16), low = static_cast<u16>(hash);
    const u16 v = static_cast<u16>(value);
    const u8 record[10] = {u8(high), u8(high >> 8), u8(high >> 16), u8(high >> 24), u8(mid),
                           u8(mid >> 8), u8(v), u8(v >> 8), u8(low), u8(low >> 8)};
    bytes.insert(bytes.end(), record, record + 10);
}

class BookTest : public ::testing::Test {
protected:
    void SetUp() override {
        book = createOpeningBook();
        ASSERT_NE(book, nullptr);
        messages.clear();
        setBookMessageSink(captureMessage);
    }
    void TearDown() override {
        setBookMessageSink(nullptr);
        for (const std::string& path : files) std::remove(path.c_str());
    }
    std::string file(const std::string& name) {
        files.push_back(tempPath(name));
        return files.back();
    }
    std::unique_ptr<OpeningBook> book;
    std::vector<std::string> files;
};

// The start position with White to move.
constexpr const char* WhiteToMoveFen =
    "W:W21,22,23,24,25,26,27,28,29,30,31,32:B1,2,3,4,5,6,7,8,9,10,11,12.";

}  // namespace

TEST_F(BookTest, NewBookIsEmpty) {
    EXPECT_EQ(book->positionCount, 0);
    EXPECT_EQ(book->poolUsed, 0);
    EXPECT_TRUE(book->buckets[0].empty());
    EXPECT_TRUE(book->buckets[BookBucketCount - 1].empty());
    EXPECT_TRUE(book->pool[BookPoolSize - 1].empty());
    EXPECT_EQ(findBookEntry(*book, makeHash(1, 2, 3)), nullptr);
    Position start{};
    setStartPosition(start);
    Move move = 0x5a5a;
    std::mt19937_64 random(1);
    EXPECT_EQ(chooseBookMove(*book, start, random, move), BookNoMove);
    EXPECT_EQ(move, 0x5a5au);
}

TEST_F(BookTest, AddingShowsWhatHappened) {
    const u64 hash = makeHash(0xcafebabe, 0x1f00d, 0x5);
    add(*book, hash, 3, false);
    EXPECT_EQ(valueOf(*book, hash), 3);
    EXPECT_EQ(book->positionCount, 1);
    add(*book, hash, -1, false);
    EXPECT_EQ(valueOf(*book, hash), 2);
    EXPECT_EQ(book->positionCount, 1);
    const std::vector<std::string> expected = {"Position Added. 126989\nValue 3",
                                               "Position Exists. 126989\nValue was 3 now 2"};
    EXPECT_EQ(messages, expected);
    // Silent adds say nothing.
    add(*book, hash, 1);
    add(*book, makeHash(1, 1), 1);
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(BookTest, ZeroVoteMovesTheValueOneStepTowardZero) {
    struct Case {
        int stored, vote, result;
    };
    const Case cases[] = {{5, 0, 4}, {-2, 0, -1}, {0, 0, 0}, {-1, 1, 0}, {4, -7, -3}, {1, 0, 0}};
    u32 high = 100;
    for (const Case& c : cases) {
        const u64 hash = makeHash(++high, 77);
        add(*book, hash, c.stored);
        add(*book, hash, c.vote);
        EXPECT_EQ(valueOf(*book, hash), c.result) << c.stored << " + vote " << c.vote;
    }
}

TEST_F(BookTest, ValuesStayWithinTheirRange) {
    // Sums saturate instead of wrapping round, and never become the empty
    // marker.
    const u64 a = makeHash(1, 5), b = makeHash(2, 5), c = makeHash(3, 5);
    add(*book, a, 20000);
    add(*book, a, 20000);
    EXPECT_EQ(valueOf(*book, a), BookMaxValue);
    add(*book, b, -29998);
    add(*book, b, -2);
    EXPECT_EQ(valueOf(*book, b), -BookMaxValue);
    add(*book, c, BookEmpty);  // chained behind a and b
    EXPECT_EQ(valueOf(*book, c), -BookMaxValue);
    EXPECT_EQ(book->positionCount, 3);
    // All three stay reachable in their chain.
    EXPECT_NE(findBookEntry(*book, a), nullptr);
    EXPECT_NE(findBookEntry(*book, b), nullptr);
}

TEST_F(BookTest, PositionsOfOneBucketAreChained) {
    // Same bucket; keys differing in the high word only, in the mid bits only.
    const u64 head = makeHash(10, 0x12345, 0);
    const u64 sameHigh = makeHash(10, 0x12345, 1);
    const u64 sameMid = makeHash(11, 0x12345, 0);
    add(*book, head, 1);
    add(*book, sameHigh, 2);
    add(*book, sameMid, 3);
    EXPECT_EQ(book->positionCount, 3);
    EXPECT_EQ(book->poolUsed, 2);
    EXPECT_EQ(valueOf(*book, head), 1);
    EXPECT_EQ(valueOf(*book, sameHigh), 2);
    EXPECT_EQ(valueOf(*book, sameMid), 3);
    EXPECT_EQ(findBookEntry(*book, makeHash(12, 0x12345, 0)), nullptr);
    EXPECT_EQ(findBookEntry(*book, makeHash(10, 0x12344, 0)), nullptr);
    EXPECT_EQ(book->buckets[0x12345].next, &book->pool[0]);
    EXPECT_EQ(book->pool[0].next, &book->pool[1]);
}

TEST_F(BookTest, RemovingKeepsTheRestOfTheChainFindable) {
    const u64 a = makeHash(1, 999), b = makeHash(2, 999), c = makeHash(3, 999);
    add(*book, a, 4);
    add(*book, b, 5);
    add(*book, c, 6);

    // The head goes: its successor moves into the head.
    removeBookPosition(*book, a, false);
    EXPECT_EQ(findBookEntry(*book, a), nullptr);
    EXPECT_EQ(findBookEntry(*book, b), &book->buckets[999]);
    EXPECT_EQ(valueOf(*book, c), 6);
    EXPECT_EQ(book->positionCount, 2);

    // The last of the chain goes.
    removeBookPosition(*book, c, true);
    EXPECT_EQ(findBookEntry(*book, c), nullptr);
    EXPECT_EQ(valueOf(*book, b), 5);
    EXPECT_EQ(book->buckets[999].next, nullptr);

    // The only one goes: the head is empty again.
    removeBookPosition(*book, b, true);
    EXPECT_TRUE(book->buckets[999].empty());
    EXPECT_EQ(book->positionCount, 0);

    removeBookPosition(*book, b, false);
    EXPECT_EQ(book->positionCount, 0);
    const std::vector<std::string> expected = {"Position Removed. 999\nValue was 4",
                                               "Position does not exist. 999\n"};
    EXPECT_EQ(messages, expected);

    // Pool entries are not given back.
    EXPECT_EQ(book->poolUsed, 2);
    add(*book, a, 1);
    add(*book, b, 1);
    EXPECT_EQ(book->poolUsed, 3);
}

TEST_F(BookTest, RemovingFromTheMiddleOfAChain) {
    const u64 a = makeHash(1, 3), b = makeHash(2, 3), c = makeHash(3, 3);
    add(*book, a, 1);
    add(*book, b, 2);
    add(*book, c, 3);
    removeBookPosition(*book, b, true);
    EXPECT_EQ(valueOf(*book, a), 1);
    EXPECT_EQ(findBookEntry(*book, b), nullptr);
    EXPECT_EQ(valueOf(*book, c), 3);
    add(*book, b, 9);  // comes back at the end of the chain
    EXPECT_EQ(valueOf(*book, b), 9);
    EXPECT_EQ(book->positionCount, 3);
}

TEST_F(BookTest, FullPoolRefusesNewChainedPositions) {
    // Every head and every pool entry, spread so that chains stay short.
    const int capacity = BookBucketCount + BookPoolSize;
    for (int i = 0; i < capacity; ++i) add(*book, makeHash(1000 + i, i % BookBucketCount), 1);
    EXPECT_EQ(book->positionCount, capacity);
    EXPECT_EQ(book->poolUsed, BookPoolSize);
    EXPECT_TRUE(messages.empty());

    const u64 extra = makeHash(7, 5);
    add(*book, extra, 1);  // silent, yet the full book is reported
    EXPECT_EQ(messages, std::vector<std::string>{"Book Full!"});
    EXPECT_EQ(findBookEntry(*book, extra), nullptr);
    EXPECT_EQ(book->positionCount, capacity);

    // Known positions still take votes.
    add(*book, makeHash(1000 + 5, 5), 2);
    EXPECT_EQ(valueOf(*book, makeHash(1000 + 5, 5)), 3);
    // A freed head is used again: the last bucket holds two positions.
    const int last = BookBucketCount - 1;
    removeBookPosition(*book, makeHash(1000 + last, last), true);
    removeBookPosition(*book, makeHash(1000 + last + BookBucketCount, last), true);
    EXPECT_TRUE(book->buckets[last].empty());
    add(*book, makeHash(8, last), 4);
    EXPECT_EQ(valueOf(*book, makeHash(8, last)), 4);
    EXPECT_EQ(book->positionCount, capacity - 1);
}

TEST_F(BookTest, SaveAndLoadRoundTrip) {
    struct Pos {
        u64 hash;
        int value;
    };
    const std::vector<Pos> positions = {
        {makeHash(0x01020304, 0x1abcd, 0x7fff), -3},  // bucket above 65,535
        {makeHash(0x11111111, 0x1abcd, 0x0001), 7},   // chained behind it
        {makeHash(0x22222222, 0x1ffff, 0x4000), 99},  // last bucket, head of 99 is kept
        {makeHash(0x33333333, 0x00000, 0x0000), 0},
        {makeHash(0xffffffff, 0x10000, 0x7fff), -29999},
        {makeHash(0x44444444, 0x0ffff, 0x1234), 12},
    };
    for (const Pos& p : positions) add(*book, p.hash, p.value);
    const std::string path = file("roundtrip.cvb");
    EXPECT_EQ(saveBook(*book, path), static_cast<int>(positions.size()));
    EXPECT_EQ(readFile(path).size(), positions.size() * BookRecordSize);

    auto loaded = createOpeningBook();
    ASSERT_NE(loaded, nullptr);
    messages.clear();
    EXPECT_EQ(loadBook(*loaded, path), 1);
    EXPECT_EQ(messages, std::vector<std::string>{"6 Positions Loaded"});
    EXPECT_EQ(loaded->positionCount, static_cast<int>(positions.size()));
    for (const Pos& p : positions) EXPECT_EQ(valueOf(*loaded, p.hash), p.value) << std::hex << p.hash;
    // Loading again adds the values once more.
    EXPECT_EQ(loadBook(*loaded, path), 1);
    EXPECT_EQ(valueOf(*loaded, positions[1].hash), 14);
    EXPECT_EQ(valueOf(*loaded, positions[0].hash), -6);
    EXPECT_EQ(valueOf(*loaded, positions[3].hash), 0);
    EXPECT_EQ(loaded->positionCount, static_cast<int>(positions.size()));
}

TEST_F(BookTest, RecordLayoutIsLittleEndianWithTheBucketLast) {
    add(*book, 0x8877665544332211ULL, -2);
    const std::string path = file("layout.cvb");
    ASSERT_EQ(saveBook(*book, path), 1);
    // Bucket 0x12211 truncated to 16 bits is 0x2211.
    const std::vector<u8> expected = {0x55, 0x66, 0x77, 0x88, 0x33, 0x44, 0xfe, 0xff, 0x11, 0x22};
    EXPECT_EQ(readFile(path), expected);
}

TEST_F(BookTest, SaveSkipsHeadsAbove99ButNotTheirChains) {
    const u64 head = makeHash(1, 40), chained = makeHash(2, 40), alone = makeHash(3, 41);
    add(*book, head, 100);
    add(*book, chained, 150);
    add(*book, alone, 120);
    const std::string path = file("skip.cvb");
    EXPECT_EQ(saveBook(*book, path), 1);
    auto loaded = createOpeningBook();
    ASSERT_EQ(loadBook(*loaded, path), 1);
    EXPECT_EQ(loaded->positionCount, 1);
    EXPECT_EQ(valueOf(*loaded, chained), 150);
    EXPECT_EQ(findBookEntry(*loaded, head), nullptr);
    EXPECT_EQ(findBookEntry(*loaded, alone), nullptr);
}

TEST_F(BookTest, TruncatedLastRecordIsIgnored) {
    std::vector<u8> bytes;
    appendRecord(bytes, makeHash(1, 0x10001, 3), 4);
    appendRecord(bytes, makeHash(2, 0x00002, 0), -5);
    appendRecord(bytes, makeHash(3, 0x1fffe, 9), 6);
    const u64 partial = makeHash(4, 4);
    appendRecord(bytes, partial, 7);
    bytes.erase(bytes.end() - 3, bytes.end());
    const std::string path = file("truncated.cvb");
    writeFile(path, bytes);
    EXPECT_EQ(loadBook(*book, path), 1);
    EXPECT_EQ(messages, std::vector<std::string>{"3 Positions Loaded"});
    EXPECT_EQ(book->positionCount, 3);
    EXPECT_EQ(valueOf(*book, makeHash(1, 0x10001, 3)), 4);
    EXPECT_EQ(valueOf(*book, makeHash(2, 0x00002, 0)), -5);
    EXPECT_EQ(valueOf(*book, makeHash(3, 0x1fffe, 9)), 6);
    EXPECT_EQ(findBookEntry(*book, partial), nullptr);
}

TEST_F(BookTest, MissingFileLeavesTheBookAlone) {
    add(*book, makeHash(1, 1), 1);
    messages.clear();
    EXPECT_EQ(loadBook(*book, tempPath("does_not_exist.cvb")), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(book->positionCount, 1);
    // An empty file is a book of no positions.
    const std::string path = file("empty.cvb");
    writeFile(path, {});
    EXPECT_EQ(loadBook(*book, path), 1);
    EXPECT_EQ(messages, std::vector<std::string>{"0 Positions Loaded"});
}

TEST_F(BookTest, RandomBytesLoadAsRecords) {
    std::mt19937 random(20240611);
    std::vector<u8> bytes(100000);
    for (u8& b : bytes) b = static_cast<u8>(random());
    // Make sure the extreme values occur, then end in a partial record.
    appendRecord(bytes, makeHash(0xabcdef, 7), BookEmpty);
    appendRecord(bytes, makeHash(0xabcdef, 7), BookEmpty);
    appendRecord(bytes, makeHash(0xfedcba, 8), 32767);
    appendRecord(bytes, makeHash(0xfedcba, 8), 32767);
    for (int i = 0; i < 7; ++i) bytes.push_back(static_cast<u8>(random()));
    const std::string path = file("random.cvb");
    writeFile(path, bytes);
    EXPECT_EQ(loadBook(*book, path), 1);
    const int records = 10000 + 4;
    EXPECT_EQ(messages, std::vector<std::string>{std::to_string(records) + " Positions Loaded"});
    EXPECT_EQ(valueOf(*book, makeHash(0xabcdef, 7)), -BookMaxValue);
    EXPECT_EQ(valueOf(*book, makeHash(0xfedcba, 8)), BookMaxValue);
    EXPECT_LE(book->positionCount, records);
    EXPECT_GE(book->positionCount, records - 10);  // a few duplicate keys at most

    // Every stored position is reachable and within range; the counts agree.
    int reachable = 0;
    for (const BookEntry& head : book->buckets)
        for (const BookEntry* e = &head; e && !e->empty(); e = e->next) {
            ++reachable;
            EXPECT_GE(e->value, -BookMaxValue);
            EXPECT_LE(e->value, BookMaxValue);
        }
    EXPECT_EQ(reachable, book->positionCount);
    EXPECT_EQ(book->poolUsed, book->positionCount - [&] {
        int heads = 0;
        for (const BookEntry& head : book->buckets) heads += !head.empty();
        return heads;
    }());

    // And the book saves and loads back the same.
    const std::string again = file("random_again.cvb");
    const int saved = saveBook(*book, again);
    auto loaded = createOpeningBook();
    ASSERT_EQ(loadBook(*loaded, again), 1);
    EXPECT_EQ(loaded->positionCount, saved);
}

TEST_F(BookTest, HugeFileFillsTheBookAndReportsItFull) {
    // 400,000 distinct positions, spread over every bucket: the heads and the
    // pool take 331,072 of them, the rest are refused one by one.
    constexpr int Records = 400000;
    std::vector<u8> bytes;
    bytes.reserve(Records * BookRecordSize);
    for (int i = 0; i < Records; ++i)
        appendRecord(bytes, makeHash(0x10000 + i, i % BookBucketCount, i & 0x7fff), 1 + i % 5);
    const std::string path = file("huge.cvb");
    writeFile(path, bytes);
    EXPECT_EQ(loadBook(*book, path), 1);
    const int capacity = BookBucketCount + BookPoolSize;
    EXPECT_EQ(book->positionCount, capacity);
    EXPECT_EQ(book->poolUsed, BookPoolSize);
    ASSERT_EQ(static_cast<int>(messages.size()), Records - capacity + 1);
    EXPECT_EQ(messages.front(), "Book Full!");
    EXPECT_EQ(messages.back(), "400000 Positions Loaded");
    EXPECT_EQ(valueOf(*book, makeHash(0x10000 + capacity - 1, (capacity - 1) % BookBucketCount,
                                      (capacity - 1) & 0x7fff)),
              1 + (capacity - 1) % 5);
    EXPECT_EQ(findBookEntry(*book, makeHash(0x10000 + capacity, capacity % BookBucketCount,
                                            capacity & 0x7fff)),
              nullptr);
}

TEST_F(BookTest, SaveToAPlaceThatCannotBeWrittenFailsCleanly) {
    add(*book, makeHash(1, 1), 1);
    const std::string missingFolder = tempPath("no_such_folder") + "/opening.cvb";
    EXPECT_EQ(saveBook(*book, missingFolder), 0);
    EXPECT_FALSE(std::filesystem::exists(missingFolder));
    // A folder is not a file.
    EXPECT_EQ(saveBook(*book, ::testing::TempDir()), 0);
    // A device that takes no data: the failed write is noticed.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(saveBook(*book, "/dev/full"), 0);
    }
    // An empty book writes an empty file.
    auto empty = createOpeningBook();
    const std::string path = file("nothing.cvb");
    EXPECT_EQ(saveBook(*empty, path), 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(BookTest, BookMovesFollowGenerationOrder) {
    const Position root = test::positionFromFen(WhiteToMoveFen);
    MoveList list;
    generateMoves(list, root);
    ASSERT_EQ(list.count, 7);
    // Book the positions after moves 5, 1 and 3 (values 8, -4, 0).
    const int booked[] = {5, 1, 3};
    const int values[] = {8, -4, 0};
    for (int i = 0; i < 3; ++i) {
        Position child = root;
        makeMove(child, list.moves[booked[i]]);
        addBookPosition(*book, child, values[i], true);
    }
    BookMoves found;
    ASSERT_EQ(findBookMoves(*book, root, found), 3);
    EXPECT_EQ(found.moves[0], list.moves[1]);
    EXPECT_EQ(found.values[0], -4);
    EXPECT_EQ(found.moves[1], list.moves[3]);
    EXPECT_EQ(found.values[1], 0);
    EXPECT_EQ(found.moves[2], list.moves[5]);
    EXPECT_EQ(found.values[2], 8);
}

namespace {

// Books the children of root reached by the first moves with the given
// values; returns those moves.
std::vector<Move> bookChildren(OpeningBook& book, const Position& root,
                               const std::vector<int>& values) {
    MoveList list;
    generateMoves(list, root);
    EXPECT_GE(list.count, static_cast<int>(values.size()));
    std::vector<Move> moves;
    for (std::size_t i = 0; i < values.size(); ++i) {
        Position child = root;
        makeMove(child, list.moves[i]);
        addBookPosition(book, child, values[i], true);
        moves.push_back(list.moves[i]);
    }
    return moves;
}

// How often each candidate is chosen in n draws.
std::vector<int> tally(const OpeningBook& book, const Position& root,
                       const std::vector<Move>& moves, int n, std::mt19937_64& random) {
    std::vector<int> counts(moves.size() + 1, 0);
    for (int i = 0; i < n; ++i) {
        Move move = NoMove;
        const int value = chooseBookMove(book, root, random, move);
        std::size_t k = 0;
        while (k < moves.size() && moves[k] != move) ++k;
        ++counts[k];  // counts[moves.size()] is "no move"
        if (value == BookNoMove) {
            EXPECT_EQ(move, NoMove);
        }
    }
    return counts;
}

}  // namespace

TEST_F(BookTest, ChoiceKeepsOnlyMovesGoodForTheSideToMove) {
    std::mt19937_64 random(1);
    struct Case {
        const char* fen;
        std::vector<int> values;
        std::vector<int> counts;  // per candidate, then "no move", in 200 draws
        int returned;             // the value returned (the same every draw)
    };
    const Case cases[] = {
        // White: 2, 0 and -3: only the move valued 2.
        {WhiteToMoveFen, {2, 0, -3}, {200, 0, 0, 0}, 2},
        // White: 0 and -1: the neutral move.
        {WhiteToMoveFen, {0, -1}, {200, 0, 0}, 0},
        // White: only moves good for Black: no book move.
        {WhiteToMoveFen, {-1, -5}, {0, 0, 200}, BookNoMove},
        // Black: -2, 0 and 3: only the move valued -2.
        {StartFen, {-2, 0, 3}, {200, 0, 0, 0}, -2},
        // Black: 4 and 1: no book move.
        {StartFen, {4, 1}, {0, 0, 200}, BookNoMove},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        auto fresh = createOpeningBook();
        const Position root = test::positionFromFen(c.fen);
        const std::vector<Move> moves = bookChildren(*fresh, root, c.values);
        EXPECT_EQ(tally(*fresh, root, moves, 200, random), c.counts);
        Move move = NoMove;
        EXPECT_EQ(chooseBookMove(*fresh, root, random, move), c.returned);
    }
}

TEST_F(BookTest, ChoiceDrawsAgainForWeakerMoves) {
    // Two candidates, the best valued 3. A weaker move valued 1 is kept only
    // if it is drawn three times (1/8); one valued 2 is below best but not
    // below best - 1, so it needs two draws (1/4). The seed fixes the draws.
    const Position root = test::positionFromFen(WhiteToMoveFen);
    struct Case {
        int weak;
        double low, high;
    };
    const Case cases[] = {{1, 0.09, 0.16}, {2, 0.21, 0.29}, {3, 0.45, 0.55}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weak);
        std::mt19937_64 random(12345);
        auto fresh = createOpeningBook();
        const std::vector<Move> moves = bookChildren(*fresh, root, {c.weak, 3});
        const int n = 8000;
        const std::vector<int> counts = tally(*fresh, root, moves, n, random);
        EXPECT_EQ(counts[0] + counts[1], n);
        const double weakShare = counts[0] / double(n);
        EXPECT_GT(weakShare, c.low);
        EXPECT_LT(weakShare, c.high);
    }
}
