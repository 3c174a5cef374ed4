/*
 * Keeps scored positions in a hash table, stores them as fixed-size little-endian records, and
 * picks a move by looking up the position each legal move leads to. The low hash bits choose a
 * bucket, whose first entry sits in the bucket array itself, while further ones are linked from a
 * pool in the book. Positive values favour White, negative ones Black. Loading passes its records
 * through the same add routine as single votes, so it merges into what the book already holds.
 */
#include "book/book.h"

#include "base/file.h"
#include "board/movegen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace corvane {

namespace {

// Shared by all books; while it is null, messages are dropped before any formatting.
BookMessageSink messageSink = nullptr;

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void show(const char* format, ...) {
    if (!messageSink) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The text lives in this stack frame and is cut at 255 characters, so a sink that keeps it
    // must copy it.
    messageSink(text);
}

// The mask works as a remainder only while BookBucketCount is a power of two.
int bucketOf(u64 hash) { return static_cast<int>(hash & (BookBucketCount - 1)); }
u32 highOf(u64 hash) { return static_cast<u32>(hash >> 32); }
u16 midOf(u64 hash) { return static_cast<u16>(hash >> 16); }

// Compares bits 16 to 63. The low 16 bits are settled by the bucket, so a match means something
// only for entries of the hash's own bucket.
bool matches(const BookEntry& entry, u64 hash) {
    return entry.hashHigh == highOf(hash) && entry.hashMid == midOf(hash);
}

int clampValue(int value) { return std::clamp(value, -BookMaxValue, BookMaxValue); }

// Leaves next alone, so an entry can be filled after it was linked into a chain. The value is
// clamped before it is narrowed to 16 bits.
void setEntry(BookEntry& entry, u64 hash, int value) {
    entry.hashHigh = highOf(hash);
    entry.hashMid = midOf(hash);
    entry.value = static_cast<i16>(clampValue(value));
}

// Little-endian record fields.
void putU16(u8* p, u16 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
void putU32(u8* p, u32 v) {
    putU16(p, static_cast<u16>(v));
    putU16(p + 2, static_cast<u16>(v >> 16));
}
u16 getU16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
u32 getU32(const u8* p) { return getU16(p) | u32{getU16(p + 2)} << 16; }

// The last field holds just the low 16 bits of the bucket. For a low hash word of 0x00012345,
// hashMid is 0x0001 and the last field 0x2345, from which loadBook rebuilds the whole word.
void putRecord(u8* p, const BookEntry& entry, int bucket) {
    putU32(p, entry.hashHigh);
    putU16(p + 4, entry.hashMid);
    putU16(p + 6, static_cast<u16>(entry.value));
    putU16(p + 8, static_cast<u16>(bucket));
}

}  // namespace

// Running out of memory gives a null pointer instead of an exception, so the caller has to test
// for it.
std::unique_ptr<OpeningBook> createOpeningBook() {
    return std::unique_ptr<OpeningBook>(new (std::nothrow) OpeningBook);
}

void setBookMessageSink(BookMessageSink sink) { messageSink = sink; }

const BookEntry* findBookEntry(const OpeningBook& book, u64 hash) {
    for (const BookEntry* e = &book.buckets[bucketOf(hash)]; e && !e->empty(); e = e->next)
        if (matches(*e, hash)) return e;
    return nullptr;
}

void addBookPosition(OpeningBook& book, u32 hashLow, u32 hashHigh, int value, bool silent) {
    const u64 hash = u64{hashHigh} << 32 | hashLow;
    const int bucket = bucketOf(hash);
    BookEntry* e = &book.buckets[bucket];
    while (!e->empty()) {
        if (matches(*e, hash)) {
            // A vote of 0 moves the value one step toward 0.
            const int old = e->value;
            // A vote of 0 turns 3 into 2 and -1 into 0, and leaves 0 as it is. Other votes are
            // added whole: 3 with a vote of -5 becomes -2.
            const int step = value != 0 ? value : old > 0 ? -1 : old < 0 ? 1 : 0;
            e->value = static_cast<i16>(clampValue(old + step));
            if (!silent) show("Position Exists. %d\nValue was %d now %d", bucket, old, e->value);
            return;
        }
        if (!e->next) {
            if (book.poolUsed >= BookPoolSize) {
                // Shown even when silent is set. The new position is dropped and positionCount
                // stays unchanged.
                show("Book Full!");
                return;
            }
            e->next = &book.pool[book.poolUsed++];
            e = e->next;
            break;
        }
        e = e->next;
    }
    setEntry(*e, hash, value);
    ++book.positionCount;
    if (!silent) show("Position Added. %d\nValue %d", bucket, e->value);
}

void addBookPosition(OpeningBook& book, const Position& position, int value, bool silent) {
    addBookPosition(book, static_cast<u32>(position.hash), highOf(position.hash), value, silent);
}

void removeBookPosition(OpeningBook& book, u64 hash, bool silent) {
    const int bucket = bucketOf(hash);
    BookEntry* head = &book.buckets[bucket];
    BookEntry* previous = nullptr;
    // The continue below still runs the loop's last clause, so previous trails e by one and is
    // null only when the head matches.
    for (BookEntry* e = head; e && !e->empty(); previous = e, e = e->next) {
        if (!matches(*e, hash)) continue;
        --book.positionCount;
        if (!silent) show("Position Removed. %d\nValue was %d", bucket, e->value);
        // The head is part of the bucket array and cannot be unlinked, so its successor is copied
        // over it. A pointer got earlier from findBookEntry may then show a different position.
        if (previous) {
            previous->next = e->next;
        } else if (head->next) {
            *head = *head->next;  // the successor moves into the head
        } else {
            *head = BookEntry{};
        }
        return;
    }
    if (!silent) show("Position does not exist. %d\n", bucket);
}

void removeBookPosition(OpeningBook& book, const Position& position, bool silent) {
    removeBookPosition(book, position.hash, silent);
}

// Returns 1 once the file could be opened, even if it holds no record. A record for a position
// already present counts as a vote: a value of 2 loaded twice becomes 4, if the limit allows.
int loadBook(OpeningBook& book, const std::string& fileName) {
    const File file(fileName, "rb");
    if (!file) return 0;

    // Read in blocks of whole records; a partial record left at end of file
    // is ignored.
    constexpr std::size_t BlockRecords = 4096;
    static_assert(BlockRecords * BookRecordSize <= 65536);
    u8 block[BlockRecords * BookRecordSize];
    std::size_t held = 0;
    long long records = 0;
    for (;;) {
        const std::size_t got = std::fread(block + held, 1, sizeof block - held, file.get());
        held += got;
        const std::size_t whole = held / BookRecordSize;
        for (std::size_t r = 0; r < whole; ++r) {
            const u8* p = block + r * BookRecordSize;
            const u32 hashHigh = getU32(p);
            const u16 hashMid = getU16(p + 4);
            const i16 value = static_cast<i16>(getU16(p + 6));
            // Bit 16 of the bucket is not in the last field; it is bit 0 of
            // hashMid.
            const u32 hashLow = u32{hashMid} << 16 | getU16(p + 8);
            addBookPosition(book, hashLow, hashHigh, value, true);
        }
        records += static_cast<long long>(whole);
        const std::size_t rest = held - whole * BookRecordSize;
        // A record cut by the end of the data read moves to the front, where the next fread
        // completes it. Without this the following records would be decoded out of step.
        std::copy(block + whole * BookRecordSize, block + held, block);
        held = rest;
        if (got == 0) break;
    }
    show("%lld Positions Loaded", records);
    return 1;
}

// A result of 0 can mean a failure or that no entry was written; writeBook tells these apart with
// -1. The commit is tried only after writeBook reports success.
int saveBook(const OpeningBook& book, const std::string& fileName) {
    AtomicFile file(fileName);
    const int written = writeBook(book, file);
    return written >= 0 && file.commit() ? written : 0;
}

int writeBook(const OpeningBook& book, AtomicFile& file) {
    if (!file) return -1;

    constexpr int BlockRecords = 4096;
    u8 block[BlockRecords * BookRecordSize];
    int held = 0;
    int written = 0;
    bool failed = false;
    // Counts entries as they enter the block, not as they reach the file, so the total is valid
    // only if failed is still false at the end.
    auto put = [&](const BookEntry& entry, int bucket) {
        putRecord(block + held * BookRecordSize, entry, bucket);
        if (++held == BlockRecords) {
            failed |= std::fwrite(block, BookRecordSize, held, file.get()) != static_cast<std::size_t>(held);
            held = 0;
        }
        ++written;
    };
    for (int bucket = 0; bucket < BookBucketCount; ++bucket) {
        const BookEntry& head = book.buckets[bucket];
        if (head.empty()) continue;
        if (head.value <= 99) put(head, bucket);
        for (const BookEntry* e = head.next; e; e = e->next) put(*e, bucket);
    }
    // Entries added since the last full block are still only in memory here.
    if (held > 0)
        failed |= std::fwrite(block, BookRecordSize, held, file.get()) != static_cast<std::size_t>(held);
    return failed ? -1 : written;
}

// Moves are listed in the generator's order.
int findBookMoves(const OpeningBook& book, const Position& position, BookMoves& found) {
    MoveList list;
    generateMoves(list, position);
    found.count = 0;
    for (const Move move : list) {
        Position child = position;
        makeMove(child, move);
        // The lookup relies on makeMove keeping the hash up to date, including the change of side.
        if (const BookEntry* entry = findBookEntry(book, child.hash)) {
            found.moves[found.count] = move;
            found.values[found.count] = entry->value;
            ++found.count;
        }
    }
    return found.count;
}

// Sets move only when one is chosen. The caller must compare the result with BookNoMove, since 0
// and, for Black, negative values come with a valid move.
int chooseBookMove(const OpeningBook& book, const Position& position, std::mt19937_64& random, Move& move) {
    BookMoves found;
    if (findBookMoves(book, position, found) == 0) return BookNoMove;

    // Keep the moves whose value does not favour the opponent.
    const bool whiteToMove = position.sideToMove == White;
    Move moves[MoveList::Capacity];
    int values[MoveList::Capacity];
    int kept = 0, best = 0;
    for (int i = 0; i < found.count; ++i) {
        const int v = found.values[i];
        // White skips negative values and Black positive ones; 0 passes for both.
        if (whiteToMove ? v < 0 : v > 0) continue;
        moves[kept] = found.moves[i];
        values[kept] = v;
        best = std::max(best, std::abs(v));
        ++kept;
    }
    // With a favourable move at hand, the neutral ones are dropped.
    if (best > 0) {
        int n = 0;
        for (int i = 0; i < kept; ++i)
            if (values[i] != 0) {
                moves[n] = moves[i];
                values[n] = values[i];
                ++n;
            }
        kept = n;
    }
    if (kept == 0) return BookNoMove;

    // Up to three draws, each weaker pick earning another try.
    // The remainder, not a distribution object, so that a seed gives the
    // same moves with every standard library.
    const auto draw = [&random, kept] { return static_cast<int>(random() % static_cast<u64>(kept)); };
    // With values 3, 2 and 1 for White, a first pick of 2 or 1 is drawn again, and if the pick is
    // then 1, once more. The third draw stands, so 1 is still possible, at 2 in 27, against 17 in
    // 27 for the 3. If all values are equal, one draw decides.
    int pick = draw();
    if (std::abs(values[pick]) < best) pick = draw();
    if (std::abs(values[pick]) < best - 1) pick = draw();
    move = moves[pick];
    return values[pick];
}

}  // namespace corvane
