// The opening book: a hash table of known positions, each with a small
// signed value saying how good the position is for White (positive favours
// White, negative Black; editing adds votes to it). At the start of a search
// the driver asks it for a move: every legal move leading to a book position
// is a candidate, and one with a value favourable to the side to move is
// drawn at random with a bias toward the best value.
//
// Positions are known only by the 64-bit Position hash, so a book file is
// valid only with exactly this program's hash keys. The book is created and
// loaded by the engine start-up, read by the search thread at search start
// and edited from the window only while no search runs; it takes no lock.
//
// Memory is fixed when the book is made: 2^17 bucket heads (the bucket of a
// position is hash bits 0-16) and a pool of 200,000 overflow entries, handed
// out in order and never returned.
//
// Book file ("opening.cvb"): no header, 10-byte little-endian records until
// end of file:
//
//   byte  0         4        6        8        10
//        +---------+--------+--------+--------+
//        |hashHigh |hashMid | value  | bucket |
//        +---------+--------+--------+--------+
//   hashHigh  u32  hash bits 32-63
//   hashMid   u16  hash bits 16-31
//   value     i16
//   bucket    u16  hash bits 0-15 (the bucket number truncated to 16 bits;
//                  bit 16 of the bucket comes back from hashMid on reading)
#pragma once

#include "base/file.h"
#include "board/move.h"

#include <memory>
#include <random>
#include <string>

namespace corvane {

inline constexpr int BookEmpty = -30000;        // value of an empty entry
inline constexpr int BookNoMove = -30000;       // chooseBookMove: no book move
inline constexpr int BookBucketCount = 1 << 17;
inline constexpr int BookPoolSize = 200000;
inline constexpr int BookRecordSize = 10;
// Values are kept within +-29999, so that a sum never wraps round nor turns
// into the empty marker.
inline constexpr int BookMaxValue = 29999;

struct BookEntry {
    BookEntry* next = nullptr;  // next entry of the same bucket
    u32 hashHigh = 0;           // hash bits 32-63
    u16 hashMid = 0;            // hash bits 16-31
    i16 value = BookEmpty;

    bool empty() const { return value == BookEmpty; }
};
static_assert(sizeof(BookEntry) == 16);

struct OpeningBook {
    BookEntry buckets[BookBucketCount];
    BookEntry pool[BookPoolSize];
    i32 poolUsed = 0;       // pool entries handed out
    i32 positionCount = 0;  // positions in the book

    OpeningBook() = default;
    OpeningBook(const OpeningBook&) = delete;  // entries point into the book
    OpeningBook& operator=(const OpeningBook&) = delete;
};

// A new empty book, or null when its memory cannot be had.
std::unique_ptr<OpeningBook> createOpeningBook();

// Where the book's messages go (the window's status text). Without a sink,
// as in the console tools, nothing is shown.
using BookMessageSink = void (*)(const std::string& text);
void setBookMessageSink(BookMessageSink sink);

// The entry of a position, or null.
const BookEntry* findBookEntry(const OpeningBook& book, u64 hash);

// Adds a position: a new one gets value; a known one gets value added (value
// 0 moves its value one step toward 0). Unless silent, says what happened.
// A value of BookEmpty is not a position value and is ignored.
void addBookPosition(OpeningBook& book, u32 hashLow, u32 hashHigh, int value, bool silent);
void addBookPosition(OpeningBook& book, const Position& position, int value, bool silent);

// Takes the position out of the book. Unless silent, says what happened.
void removeBookPosition(OpeningBook& book, const Position& position, bool silent);
void removeBookPosition(OpeningBook& book, u64 hash, bool silent);

// Adds every record of a book file to the book (silently, so a position met
// twice has its values summed) and shows "%d Positions Loaded". Returns 0
// when the file cannot be opened, else 1. A truncated last record is ignored.
int loadBook(OpeningBook& book, const std::string& fileName);

// Writes the book to a file, replacing it whole (AtomicFile: on a failure
// the old file is left as it was). Returns the number of records
// written, 0 when the file cannot be created or written. A bucket head with a
// value above 99 is not written; entries chained behind it are.
[[nodiscard]] int saveBook(const OpeningBook& book, const std::string& fileName);
// Writes the book's records to an open AtomicFile, which the caller
// commits; the number of records written, -1 when a write failed.
[[nodiscard]] int writeBook(const OpeningBook& book, AtomicFile& file);

// The legal moves of a position (in generation order) that lead to book
// positions, with those positions' values.
struct BookMoves {
    int count = 0;
    Move moves[MoveList::Capacity];
    int values[MoveList::Capacity];
};
int findBookMoves(const OpeningBook& book, const Position& position, BookMoves& found);

// Draws a book move for the side to move: returns its value and sets move,
// or returns BookNoMove (-30000) and leaves move alone. The draws come from
// the caller's generator (an engine's own), so that a seed fixes them.
int chooseBookMove(const OpeningBook& book, const Position& position, std::mt19937_64& random, Move& move);

}  // namespace corvane
