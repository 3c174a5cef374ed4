// Writing and scanning the database container.
#include "egdb/container.h"

#include "egdb/codec.h"

#include <cstring>
#include <memory>
#include <strings.h>

namespace corvane {
namespace {

// Reads up to 8 header bytes; missing bytes read as 0.
DbEntryHeader readHeader(const u8* container, std::size_t size, std::size_t pos) {
    u8 raw[8] = {};
    // The test on pos comes first because size - pos is unsigned and would wrap to a huge count
    // once pos lies past the end.
    if (pos < size) std::memcpy(raw, container + pos, std::min<std::size_t>(8, size - pos));
    DbEntryHeader h;
    h.kind = raw[0];
    h.padding = raw[1];
    h.nameLength = static_cast<u16>(raw[2] | raw[3] << 8);
    // The bytes are widened to u32 before shifting so that a top byte of 0x80 or more does not
    // overflow an int. Such a length comes out negative, and the callers' range checks refuse it.
    h.dataLength = static_cast<i32>(u32(raw[4]) | u32(raw[5]) << 8 | u32(raw[6]) << 16 | u32(raw[7]) << 24);
    return h;
}

}  // namespace

void appendDbEntry(std::vector<u8>& container, std::string_view name, std::span<const u8> data) {
    // The extra one counts the zero byte pushed after the name, so "2pc.cdb" is stored with length
    // 8.
    const u16 nameLength = static_cast<u16>(name.size() + 1);
    const u32 dataLength = static_cast<u32>(data.size());
    const u8 header[8] = {1, 0, static_cast<u8>(nameLength), static_cast<u8>(nameLength >> 8),
                          static_cast<u8>(dataLength), static_cast<u8>(dataLength >> 8),
                          static_cast<u8>(dataLength >> 16), static_cast<u8>(dataLength >> 24)};
    container.insert(container.end(), header, header + 8);
    container.insert(container.end(), name.begin(), name.end());
    container.push_back(0);
    container.insert(container.end(), data.begin(), data.end());
}

int extractDbEntry(const u8* container, std::size_t size, const char* wanted, std::span<u8> destination,
                   DbDecodeBuffers* shared, std::size_t* imageBytes) {
    if (!container || size < 8) return -1;
    DbEntryHeader h = readHeader(container, size, 0);
    // Only the first header can give -1. A bad later header ends the scan with 0, and its kind is
    // not looked at.
    if (h.nameLength > DbMaxNameLength || h.kind == 0 || h.kind > 4 || h.dataLength < 0 ||
        h.dataLength > DbMaxDataLength)
        return -1;

    std::unique_ptr<DbDecodeBuffers> own;
    if (!shared) {
        own = std::make_unique<DbDecodeBuffers>();
        shared = own.get();
    }
    // The spare byte leaves room for the terminator when nameCopy is 512. Each header's nameLength
    // is checked before the loop uses it.
    char name[DbMaxNameLength + 1];
    std::size_t pos = 0;
    for (;;) {
        // The current entry's name and data, cut short at the container's end.
        const std::size_t nameStart = pos + 8;
        const std::size_t nameEnd = nameStart + h.nameLength;
        const std::size_t dataLength = static_cast<u32>(h.dataLength);
        const std::size_t dataEnd = nameEnd + dataLength;
        const std::size_t nameCopy = nameStart < size ? std::min<std::size_t>(h.nameLength, size - nameStart) : 0;
        if (nameCopy) std::memcpy(name, container + nameStart, nameCopy);
        name[nameCopy] = 0;
        const std::size_t dataCopy = nameEnd < size ? std::min(dataLength, size - nameEnd) : 0;

        // An entry without data is passed over even if its name fits. The first match with data
        // decides the result: if it fails to decode, later entries of the same name are not tried.
        if (dataLength != 0 && strcasecmp(name, wanted) == 0) {
            const std::span<const u8> data =
                dataCopy ? std::span<const u8>(container + nameEnd, dataCopy) : std::span<const u8>();
            DbStageSizes sizes;
            if (!decodeDbEntry(data, destination, *shared, &sizes)) return 0;
            if (imageBytes) *imageBytes = sizes.table;
            return 1;
        }

        const DbEntryHeader next = readHeader(container, size, dataEnd);
        // As unsigned, a length of -1 becomes 4294967295, so one comparison refuses negative and
        // oversized lengths. After the last entry dataEnd equals size, so dataEnd + 8 > size is
        // also how an ordinary search without a match ends.
        if (next.nameLength > DbMaxNameLength || static_cast<u32>(next.dataLength) > u32(DbMaxDataLength) ||
            dataEnd + 8 > size || dataEnd > size || nameEnd > size)
            return 0;
        // dataEnd is at least pos + 8, so the scan moves forward even over empty entries and must
        // end.
        pos = dataEnd;
        h = next;
    }
}

}  // namespace corvane
