// Helpers of the net tools (savenets, netcheck, exporttraining): the files
// the nets were read from, which an output must never be.
#pragma once

#include "nn/nets.h"

#include <string>
#include <vector>

namespace corvane {

// The files the list's nets were loaded from: the text nets' configuration
// and weights files, or the nets file; none for the built-in image.
std::vector<std::string> netsInputFiles(const NetList& nets);

}  // namespace corvane
