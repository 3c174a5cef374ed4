#include "tools/tool_args.h"

#include "tools/console.h"

#include <charconv>
#include <cmath>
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

namespace {

// from_chars over the whole text, a leading '+' allowed as the C library
// allows it.
template <typename T, typename... Format>
bool readWhole(std::string_view text, T& value, Format... format) {
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    T read{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, read, format...);
    if (text.empty() || error != std::errc() || stop != end) return false;
    value = read;
    return true;
}

}  // namespace

bool readToolInt(std::string_view text, int& value) { return readWhole(text, value, 10); }

bool readToolDecimal(std::string_view text, double& value) {
    double read = 0;
    if (!readWhole(text, read, std::chars_format::general) || !std::isfinite(read)) return false;
    value = read;
    return true;
}

bool readToolUnsigned(std::string_view text, std::uint64_t& value) {
    if (!text.empty() && text[0] == '-') return false;
    return readWhole(text, value, 10);
}

bool isAnInput(const std::string& path, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        std::error_code error;
        if (std::filesystem::equivalent(path, input, error)) return true;
    }
    return false;
}

}  // namespace corvane
