#include "tools/tool_args.h"

#include "tools/console.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace corvane {

bool refuseArguments(ToolArguments status, const std::string& unknownWord, const char* usage) {
    if (status == ToolArguments::UnknownOption) {
        printMessage("unknown option %s\n", unknownWord.c_str());
        return true;
    }
    if (status == ToolArguments::Usage) {
        printMessage("%s\n", usage);
        return true;
    }
    return false;
}

int readToolInt(const char* text) {
    const long long value = std::strtoll(text, nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

bool isAnInput(const std::string& path, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        std::error_code error;
        if (std::filesystem::equivalent(path, input, error)) return true;
    }
    return false;
}

double readToolDecimal(const char* text) { return std::strtod(text, nullptr); }

}  // namespace corvane
