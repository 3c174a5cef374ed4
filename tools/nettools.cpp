#include "tools/nettools.h"

#include "board/file.h"
#include "nn/load_nets.h"

#include <filesystem>
#include <system_error>

namespace corvane {

bool isAnyOf(const std::string& path, const std::vector<std::string>& others) {
    for (const std::string& other : others) {
        std::error_code error;
        if (std::filesystem::equivalent(path, other, error)) return true;
    }
    return false;
}

std::vector<std::string> netsInputFiles(const NetList& nets) {
    std::vector<std::string> files;
    const std::string& source = nets.netsSource;
    if (source.rfind("built in", 0) == 0) return files;
    if (source == "NN text nets") {
        files.emplace_back(TextNetsConfigPath);
        for (const auto& net : nets.nets) files.push_back(net->weightsPath);
        return files;
    }
    files.push_back(source);
    return files;
}

void removePartialOutput(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) std::filesystem::remove(path, error);
}

bool writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    File file(path, "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    if (file.close() && written) return true;
    removePartialOutput(path);
    return false;
}

}  // namespace corvane
