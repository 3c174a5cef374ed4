// How the console tools open what they read and what they write, with every
// refusal worded once: an output that is one of the inputs, an input that
// cannot be read, an output that cannot be written. Each prints its message
// and returns false when the tool must stop with exit code 1.
#pragma once

#include <string>
#include <vector>

namespace corvane {

class AtomicFile;

// "Can't write OUT : it is one of the input files" when output names one of
// inputs (isAnInput).
bool outputIsNoInput(const std::string& output, const std::vector<std::string>& inputs);

// "Can't read FILE" with the reason for the first input that cannot be read
// (unreadableMessage).
bool inputsReadable(const std::vector<std::string>& inputs);

// Both checks, the output first: the tools that write one file from others
// make them before anything is read or written.
bool outputAndInputsUsable(const std::string& output, const std::vector<std::string>& inputs);

// Opens the atomic file that replaces path only when committed: "Can't write
// OUT (reason)" when it cannot be created.
bool openToolOutput(AtomicFile& out, const std::string& path);

// "Can't write OUT (reason)" for a write that just failed (the reason
// writeFailureReason finds). Returns the tool's exit code, 1.
int refuseFailedWrite(const AtomicFile& out, const std::string& path);

// Commits out; on failure says so as refuseFailedWrite does.
bool commitToolOutput(AtomicFile& out, const std::string& path);

// Reads a PDN input whole (readPdnFile, at most MaxToolInputBytes): "Can't
// read FILE : reason" when it cannot be read.
bool readToolInput(const std::string& path, std::string& text);

}  // namespace corvane
