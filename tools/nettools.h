// Helpers of the net tools (savenets, netcheck, exporttraining): the files
// the nets were read from, and writing outputs so that a failed write never
// leaves a file that looks complete.
#pragma once

#include "nn/nets.h"

#include <cstdio>
#include <string>
#include <vector>

namespace corvane {

// Whether path names the same existing file as one of the others.
bool isAnyOf(const std::string& path, const std::vector<std::string>& others);

// The files the list's nets were loaded from: the text nets' configuration
// and weights files, or the nets file; none for the built-in image.
std::vector<std::string> netsInputFiles(const NetList& nets);

// Removes an output that could not be written whole, when it is a regular
// file (a device or pipe named as the output is left alone).
void removePartialOutput(const std::string& path);

// Writes bytes as the whole file at path; on failure the partial file is
// removed and the result is false.
[[nodiscard]] bool writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace corvane
