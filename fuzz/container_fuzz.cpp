// The database container and its decoder: the input is scanned as a
// container for each table and decoded as one entry's data; the first bytes
// also go through the writing chain and must decode back to themselves.
#include "egdb/builtin_db.h"
#include "egdb/builtin_index.h"
#include "egdb/codec.h"
#include "egdb/container.h"
#include "fuzz_util.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static DbDecodeBuffers buffers;
    static std::vector<u8> table(WldTable4Bytes);

    struct Target {
        const char* name;
        std::size_t bytes;
    };
    for (const Target t : {Target{"2pc.cdb", WldTable2Bytes}, Target{"3pc.cdb", WldTable3Bytes},
                           Target{"4pc.cdb", WldTable4Bytes}}) {
        std::size_t image = 0;
        const int r = extractDbEntry(data, size, t.name, std::span<u8>(table.data(), t.bytes), &buffers, &image);
        fuzz::require(r >= -1 && r <= 1, "scan result");
        fuzz::require(r != 1 || image <= t.bytes, "an image fits its table");
    }

    DbStageSizes sizes;
    if (decodeDbEntry(std::span<const u8>(data, size), table, buffers, &sizes))
        fuzz::require(sizes.table <= table.size(), "a decoded image fits");

    // Round trip of a table image (kept short: the writer sorts rotations).
    const std::size_t n = std::min<std::size_t>(size, 1024);
    const std::vector<u8> encoded = encodeDbEntry(std::span<const u8>(data, n));
    DbStageSizes back;
    fuzz::require(decodeDbEntry(encoded, table, buffers, &back), "an encoded image decodes");
    fuzz::require(back.table == n && std::memcmp(table.data(), data, n) == 0, "encode-decode gives the image back");
    return 0;
}
