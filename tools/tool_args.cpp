#include "tools/tool_args.h"

#include "board/file.h"
#include "pdn/pdn_read.h"
#include "tools/console.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <type_traits>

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

namespace {

// Reads one value into target; false when it is not a value of that kind.
bool readToolValue(const char* text, const ToolTarget& target) {
    return std::visit(
        [text](auto field) {
            using Field = std::remove_pointer_t<decltype(field)>;
            if constexpr (std::is_same_v<decltype(field), std::nullptr_t>)
                return false;
            else if constexpr (std::is_same_v<Field, int>)
                return readToolInt(text, *field);
            else if constexpr (std::is_same_v<Field, double>)
                return readToolDecimal(text, *field);
            else if constexpr (std::is_same_v<Field, std::uint64_t>)
                return readToolUnsigned(text, *field);
            else if constexpr (std::is_same_v<Field, std::string>) {
                // The tools take an empty name for the option not given
                // (no --out file, the default openings), so an empty value
                // is refused rather than silently ignored.
                if (*text == '\0') return false;
                *field = text;
                return true;
            } else
                return false;
        },
        target);
}

bool isFlag(const ToolOption& option) { return std::holds_alternative<bool*>(option.first); }
bool hasRange(const ToolOption& option) { return option.low <= option.high; }

// A ranged integer value: read whole and within the range.
bool readRangedValue(const char* text, const ToolOption& option, int& value) {
    int read = 0;
    if (!readToolInt(text, read) || read < option.low || read > option.high) return false;
    value = read;
    return true;
}

}  // namespace

ToolOptionsRead readToolOptions(int argc, const char* const* argv, std::span<const ToolOption> options,
                                const ToolPositional& positional) {
    ToolOptionsRead result;
    bool numbersRead = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        const int left = argc - 1 - i;  // words after this one
        const ToolOption* option = nullptr;
        for (const ToolOption& candidate : options)
            if (candidate.name == word) option = &candidate;
        if (option) result.given.push_back(option->name);
        if (option && hasRange(*option)) {
            int* field = std::get_if<int*>(&option->first) ? *std::get_if<int*>(&option->first) : nullptr;
            if (left < 1 || !field || !readRangedValue(argv[i + 1], *option, *field)) {
                result = {ToolArguments::BadValue, std::string(word), left < 1 ? "" : argv[i + 1], left >= 1, option, {}};
                return result;
            }
            ++i;
            continue;
        }
        const bool twoValues = option && !std::holds_alternative<std::nullptr_t>(option->second);
        const int values = !option || isFlag(*option) ? 0 : twoValues ? 2 : 1;
        if (option && left >= values) {
            if (isFlag(*option)) *std::get<bool*>(option->first) = true;
            if (values >= 1) numbersRead = readToolValue(argv[++i], option->first) && numbersRead;
            if (values == 2) numbersRead = readToolValue(argv[++i], option->second) && numbersRead;
            continue;
        }
        const bool positionalWord = word.empty() || word[0] != '-';
        const ToolArguments taken = positionalWord ? positional(word) : ToolArguments::UnknownOption;
        if (taken != ToolArguments::Ok) {
            result.status = taken;
            result.word = word;
            return result;
        }
    }
    if (!numbersRead) result.status = ToolArguments::Usage;
    return result;
}

bool ToolOptionsRead::wasGiven(std::string_view name) const {
    for (const std::string_view option : given)
        if (option == name) return true;
    return false;
}

bool depthAndTimeGiven(const ToolOptionsRead& read) { return read.wasGiven("--depth") && read.wasGiven("--time"); }

ToolPositional outputThenInputs(std::string& output, std::vector<std::string>& inputs, bool& haveOutput) {
    return [&output, &inputs, &haveOutput](std::string_view word) {
        if (haveOutput)
            inputs.emplace_back(word);
        else
            output = word;
        haveOutput = true;
        return ToolArguments::Ok;
    };
}

bool isAnInput(const std::string& path, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        std::error_code error;
        if (std::filesystem::equivalent(path, input, error)) return true;
    }
    return false;
}

std::optional<std::string> firstUnreadable(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        // Checked without waiting: opening a FIFO with fopen would block
        // until a writer comes.
        if (!textFileProblem(file).empty()) return file;
    }
    return std::nullopt;
}

std::string shownFileName(const std::string& path) { return path.empty() ? "\"\"" : path; }

}  // namespace corvane
