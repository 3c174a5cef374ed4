/*
 * Brings files into memory under a byte limit and reports the outcome as a status. readRegularFile
 * asks checkRegularFile about the path first and goes on to readWholeFile, which opens it, only
 * when the answer is Read. A result with another status carries no bytes. readProblemText turns a
 * status into words for a message.
 */
#include "board/file.h"

#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace corvane {

template <class Bytes>
WholeFile<Bytes> readWholeFile(const std::string& path, std::size_t maxBytes) {
    WholeFile<Bytes> result;
    File file(path, "rb");
    if (!file) return result;
    // Failed stands until the loop has ended without a stream error, so the handlers below need
    // only drop the bytes.
    result.status = ReadStatus::Failed;
    try {
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) {
            const std::uintmax_t size = std::filesystem::file_size(path, error);
            if (!error && size > maxBytes) {
                result.status = ReadStatus::TooLarge;
                return result;
            }
            if (!error) result.bytes.reserve(static_cast<std::size_t>(size));
        }
        char buffer[1 << 16];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
            // The subtraction cannot wrap, as the bytes held never exceed maxBytes: with a limit
            // of 100 and 70 held, 30 more pass and 31 are refused. This also catches a file that
            // grew after its size was taken.
            if (got > maxBytes - result.bytes.size()) {
                result.status = ReadStatus::TooLarge;
                // Swapping with an empty object gives the memory back; clear() could keep the
                // capacity.
                Bytes().swap(result.bytes);
                return result;
            }
            result.bytes.insert(result.bytes.end(), buffer, buffer + got);
        }
        // fread returns 0 at the end of the file and on an error alike; ferror tells them apart.
        if (std::ferror(file.get())) {
            Bytes().swap(result.bytes);
            return result;
        }
    } catch (const std::bad_alloc&) {
        Bytes().swap(result.bytes);
        return result;
    } catch (const std::length_error&) {
        Bytes().swap(result.bytes);
        return result;
    }
    result.status = ReadStatus::Read;
    return result;
}

ReadStatus checkRegularFile(const std::string& path, std::size_t maxBytes) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) return ReadStatus::CannotOpen;
    if (!std::filesystem::is_regular_file(status)) return ReadStatus::NotRegular;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return ReadStatus::Failed;
    return size > maxBytes ? ReadStatus::TooLarge : ReadStatus::Read;
}

WholeFile<std::string> readRegularFile(const std::string& path, std::size_t maxBytes) {
    const ReadStatus status = checkRegularFile(path, maxBytes);
    if (status != ReadStatus::Read) return {status, {}};
    return readWholeFile(path, maxBytes);
}

std::string readProblemText(ReadStatus status, std::size_t maxBytes) {
    switch (status) {
    case ReadStatus::Read: return "was read";
    case ReadStatus::CannotOpen: return "cannot be opened";
    case ReadStatus::TooLarge: return "is larger than " + std::to_string(maxBytes) + " bytes";
    case ReadStatus::Failed: return "cannot be read";
    case ReadStatus::NotRegular: return "is not a regular file";
    }
    return "cannot be read";
}

// The template's body is in this source file, so another Bytes type needs an instantiation here to
// link.
template WholeFile<std::string> readWholeFile<std::string>(const std::string&, std::size_t);
template WholeFile<std::vector<unsigned char>> readWholeFile<std::vector<unsigned char>>(const std::string&,
                                                                                          std::size_t);

}  // namespace corvane
