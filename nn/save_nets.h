// Writing the loaded nets back as a nets file (the layout of
// nn/load_nets.h), for nets trained and loaded as text nets.
#pragma once

#include <optional>
#include <vector>

#include "nn/nets.h"

namespace corvane {

// Whether the nets have the form a nets file can express: all nine
// loaded; in each phase both first layers the expansion of one shared
// table (EarlyMid's the same as Early's); the White-to-move net's layer 1
// the Black-to-move net's with its input halves exchanged, its output
// layer the exact negation, every other layer equal.
bool netsHaveFileForm(const NetList& list);

// The nets file image of the list, or nothing when the nets do not have
// the file's form.
std::optional<std::vector<unsigned char>> writeNetsImage(const NetList& list);

// Writes the nets file to path. False, with nothing written, when the nets
// do not have the file's form; false also when the file cannot be written,
// leaving the file that was at path as it was.
[[nodiscard]] bool saveNets(const NetList& list, const char* path);

}  // namespace corvane
