// The database container: named, compressed entries back to back, with no
// global header. Each entry (little-endian fields):
//
//   offset  size  field
//   0       1     kind        1 in every entry we write; the reader rejects
//                             a first entry of kind 0 or above 4 (the byte
//                             is unsigned: 0x80-0xFF are above 4)
//   1       1     padding     written 0, ignored
//   2       2     nameLength  at most 512; our names include their zero byte
//   4       4     dataLength  signed, 0 to 1,200,001
//   8       ...   name        nameLength bytes
//   ...     ...   data        dataLength bytes, the input of decodeDbEntry
//
// The built-in container holds "2pc.cdb", "3pc.cdb" and "4pc.cdb".
#pragma once

#include "board/position.h"

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace corvane {

struct DbEntryHeader {
    u8 kind;
    u8 padding;
    u16 nameLength;
    i32 dataLength;
};
static_assert(sizeof(DbEntryHeader) == 8);

inline constexpr int DbMaxNameLength = 512;
inline constexpr i32 DbMaxDataLength = 1'200'001;
// The largest container the loader reads: its three entries at their
// largest.
inline constexpr std::size_t DbMaxContainerBytes = 3 * (8 + DbMaxNameLength + std::size_t{DbMaxDataLength});

// Appends one entry (kind 1, the name with its terminating zero).
void appendDbEntry(std::vector<u8>& container, std::string_view name, std::span<const u8> data);

// Finds the entry called name (letter case ignored) and decodes it into
// destination. Returns 1 when found and decoded; 0 when the scan ends
// without a match or the matching entry does not decode within the limits
// (destination is then untouched); -1 when the container is rejected at its
// first header (shorter than a header, kind 0 or above 4, name longer than
// 512, data length negative or above 1,200,001).
// buffers (optional) lets several calls share one set of work buffers;
// imageBytes (optional) gets the length of the decoded image on success.
struct DbDecodeBuffers;
int extractDbEntry(const u8* container, std::size_t size, const char* name, std::span<u8> destination,
                   DbDecodeBuffers* buffers = nullptr, std::size_t* imageBytes = nullptr);

}  // namespace corvane
