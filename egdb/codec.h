// The compression chain of the built-in database container entries.
//
// Writing a table image:  run-length -> Burrows-Wheeler -> move-to-front ->
//                         run-length -> adaptive arithmetic coder
// Reading it back, in the opposite order:
//   arithmeticDecode -> runLengthDecode -> inverseMoveToFront ->
//   inverseBwt -> runLengthDecode
//
// Run-length: a literal equal to the two literals before it (the history
// starts as 1, 0) is followed by a count of further copies, written as one
// 255 per full 255 and then the remainder 0..254; the last input byte is
// never followed by a count.
//
// Burrows-Wheeler block (big-endian fields), n + 13 bytes:
//
//   +-------+-------------------+-------+-----------+
//   | n (4) | L (n + 1 bytes)   | start | markerPos |
//   +-------+-------------------+-------+-----------+
//
// L is the last column of the sorted rotations of the n bytes plus an end
// marker that sorts after every byte; L[markerPos] stands for the marker
// (its stored byte is not used; we write 63), start is the row of the
// rotation that begins at the second symbol.
//
// Arithmetic coder: the adaptive order-0 coder of Witten, Neal and Cleary
// (1987) with 16-bit code values, symbols 1..256 for the bytes (kept in
// frequency order by a permutation) and 257 for the end of the stream;
// bits are packed least significant first. The writer appends one extra
// byte before the end symbol, and the reader drops the last byte it decodes.
// The writer ends with the coder's usual termination: one more decided bit
// with its pending opposite bits, then the last (possibly empty) byte.
//
// The decoders check every limit: no output past its buffer, no count byte
// past the input, start and markerPos within the block. A broken input makes
// them return false; they never read or write outside the given spans.
#pragma once

#include "board/position.h"

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace corvane {

// Every stage's output of a container entry is limited to this many bytes.
inline constexpr std::size_t DbStageLimit = 1'300'000;

bool arithmeticDecode(std::span<const u8> in, std::span<u8> out, std::size_t& outLength);
bool runLengthDecode(std::span<const u8> in, std::span<u8> out, std::size_t& outLength);
// out must hold in.size() bytes.
bool inverseMoveToFront(std::span<const u8> in, std::span<u8> out);
// work must hold n + 1 entries; with 2 (n + 1) the text is produced from
// both ends at once (faster, same output).
bool inverseBwt(std::span<const u8> in, std::span<u8> out, std::size_t& outLength,
                std::span<u32> work);

std::vector<u8> runLengthEncode(std::span<const u8> in);
std::vector<u8> bwtEncode(std::span<const u8> in);
std::vector<u8> moveToFrontEncode(std::span<const u8> in);
// The byte appended before the end symbol (dropped by the reader).
inline constexpr u8 ArithmeticExtraByte = 63;
std::vector<u8> arithmeticEncode(std::span<const u8> in, u8 extraByte = ArithmeticExtraByte);

// The sorted rotation order of a symbol string (cyclic suffix array) by
// prefix doubling with counting sorts: O(n log n) whatever the runs.
std::vector<u32> sortRotations(std::span<const u16> symbols, int alphabet);

// Sizes after each decoding stage of one entry.
struct DbStageSizes {
    std::size_t compressed = 0;
    std::size_t afterArithmetic = 0;
    std::size_t afterRunLength = 0;  // the Burrows-Wheeler block, n + 13
    std::size_t bwtLength = 0;       // n
    std::size_t table = 0;           // final image
};

// The buffers of one decoding (about 13 MB), allocated once per load.
struct DbDecodeBuffers {
    std::unique_ptr<u8[]> a{new u8[DbStageLimit]};
    std::unique_ptr<u8[]> b{new u8[DbStageLimit]};
    std::unique_ptr<u32[]> next{new u32[2 * DbStageLimit]};
};

// Runs the whole chain on an entry's data. On success the image is in
// out[0..sizes.table) and true is returned; an image larger than out fails.
[[nodiscard]] bool decodeDbEntry(std::span<const u8> data, std::span<u8> out, DbDecodeBuffers& buffers,
                   DbStageSizes* sizes = nullptr);
// The whole writing chain; sizes (optional) gets the sizes the reader will see.
std::vector<u8> encodeDbEntry(std::span<const u8> table, DbStageSizes* sizes = nullptr);

}  // namespace corvane
