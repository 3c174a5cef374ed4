// Reading a game file for the window. The window thread must never wait on
// a file: a named pipe (FIFO) would hold open() until some writer appears,
// and a pipe, a terminal or a device would hold read() for as long as its
// writer likes (/dev/zero never ends). So only a regular file is read. The
// file is opened without waiting (O_NONBLOCK, which makes open() of a FIFO
// return at once), the open descriptor is checked (so a file swapped for a
// FIFO between a check and the open is still caught) and only then read,
// at most limit bytes.
#pragma once

#include "base/file.h"

#include <string>

namespace corvane {

struct GameFile {
    ReadStatus status = ReadStatus::CannotOpen;
    std::string bytes;
    // For NotRegular: what the path is, in words ("a named pipe (FIFO)",
    // "a device", "a folder", "a socket"); for CannotOpen and Failed, the
    // system's reason ("No such file or directory").
    std::string why;
    bool ok() const { return status == ReadStatus::Read; }
};

GameFile readGameFile(const std::string& path, std::size_t limit);

// The panel's message for a file that was not read: "Can't open <path>:
// it is a named pipe (FIFO), not a file on disk." and the like.
std::string gameFileProblem(const std::string& path, const GameFile& file, std::size_t limit);

}  // namespace corvane
