/*
 * Turns the nets' source text into file paths, taking any text it doesn't recognise as a path
 * itself.
 */
#include "tools/nettools.h"

#include "nn/load_nets.h"

namespace corvane {

std::vector<std::string> netsInputFiles(const NetList& nets) {
    std::vector<std::string> files;
    const std::string& source = nets.netsSource;
    // Searching back from position 0 makes this a prefix test, so text may follow.
    if (source.rfind("built in", 0) == 0) return files;
    if (source == "NN text nets") {
        files.emplace_back(TextNetsConfigPath);
        for (const auto& net : nets.nets) files.push_back(net->weightsPath);
        return files;
    }
    files.push_back(source);
    return files;
}

}  // namespace corvane
