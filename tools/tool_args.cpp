#include "tools/tool_args.h"

#include "tools/console.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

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

double readToolDecimal(const char* text) { return std::strtod(text, nullptr); }

}  // namespace corvane
