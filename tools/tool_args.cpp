/*
 * Turns a tool's command line into filled-in option fields, or into one line saying why it was
 * refused. The reader walks the words once, looks each up in the caller's table and writes
 * straight through the pointers held there, so fields not named keep their defaults. An option's
 * range decides the path: ranged values are checked first and stored after, and a failure ends the
 * reading, while unranged ones are stored as they are read and a failure is only remembered. The
 * remaining functions check input files before use, count their games and word the messages about
 * files.
 */
#include "tools/tool_args.h"

#include "base/file.h"
#include "pdn/pdn_read.h"
#include "tools/console.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>
#include <type_traits>

namespace corvane {

// The status alone picks what is printed: an unknown option ignores the problem text, and a bad
// value prints it without the usage. Only Usage prints both, the problem first.
bool refuseArguments(ToolArguments status, const std::string& unknownWord, const char* usage,
                     const std::string& problem) {
    if (status == ToolArguments::UnknownOption) {
        printMessage("unknown option %s\n", unknownWord.c_str());
        return true;
    }
    if (status == ToolArguments::BadValue) {
        printMessage("%s\n", problem.c_str());
        return true;
    }
    if (status == ToolArguments::Usage) {
        if (!problem.empty()) printMessage("%s\n", problem.c_str());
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
    // std::from_chars does not accept a leading plus, so one is dropped here. A second sign keeps
    // the plus in place, so "+-3" and "++3" fail instead of being read as -3 and 3, and a lone "+"
    // fails too.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    T read{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, read, format...);
    // The stop test refuses trailing characters: "12x" parses as 12 but stops before the x.
    // Overflow comes back as an error code, and value is written only after these tests, so a
    // failed read leaves it alone.
    if (text.empty() || error != std::errc() || stop != end) return false;
    value = read;
    return true;
}

}  // namespace

bool readToolInt(std::string_view text, int& value) { return readWhole(text, value, 10); }

bool readToolDecimal(std::string_view text, double& value) {
    double read = 0;
    // The general format also accepts "inf" and "nan", which the finite test turns away.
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
    // The pointer type held in the target selects the reader at compile time. An unset target and
    // a flag have no value to read, so both give false.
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
// An empty interval means no range. The defaults, low 1 with high 0 and both decimal bounds 0,
// therefore leave an option unranged unless its table entry sets them.
bool hasIntRange(const ToolOption& option) { return option.low <= option.high; }
bool hasDecimalRange(const ToolOption& option) { return option.decimalAbove < option.decimalAtMost; }
bool isPair(const ToolOption& option) { return !std::holds_alternative<std::nullptr_t>(option.second); }

// A number as a message shows it: 3600, 0.5.
std::string shownNumber(double value) {
    char text[32];
    // %g drops trailing zeros, so 3600.0 is shown as "3600", where std::to_string would give
    // "3600.000000".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// What a value of the target is, for "--seed takes a whole number".
const char* kindOf(const ToolTarget& target) {
    if (std::holds_alternative<int*>(target)) return "a whole number";
    if (std::holds_alternative<std::uint64_t*>(target)) return "a whole number of 0 or more";
    if (std::holds_alternative<double*>(target)) return "a number";
    return "a name that is not empty";
}

// Reads one value of a ranged option into a local copy; false when it is
// not a number of the option's kind within its range.
bool readRanged(const char* text, const ToolOption& option, const ToolTarget& target, double& read) {
    // Both tests must hold, so the range has to match the target's kind. An option whose range
    // does not fit its target falls through to the final false, and its values are refused.
    if (int* const* field = std::get_if<int*>(&target); field && hasIntRange(option)) {
        int value = 0;
        if (!readToolInt(text, value) || value < option.low || value > option.high) return false;
        // A double holds a 32-bit int exactly, so one type can carry both kinds until storeRanged
        // casts back.
        read = value;
        return true;
    }
    if (double* const* field = std::get_if<double*>(&target); field && hasDecimalRange(option)) {
        double value = 0;
        // The lower bound is exclusive and the upper inclusive: with the bounds 0 and 3600 of
        // --time, 0 is refused and 3600 accepted.
        if (!readToolDecimal(text, value) || !(value > option.decimalAbove) || value > option.decimalAtMost)
            return false;
        read = value;
        return true;
    }
    return false;
}

void storeRanged(const ToolTarget& target, double value) {
    if (int* const* field = std::get_if<int*>(&target))
        **field = static_cast<int>(value);
    else if (double* const* decimal = std::get_if<double*>(&target))
        **decimal = value;
}

}  // namespace

// The text is worded to follow either the option's name or "it". An empty result also tells
// readToolOptions that the option has no range, so a new kind of range must give some text here to
// be enforced.
std::string toolOptionRange(const ToolOption& option) {
    if (hasIntRange(option)) {
        std::string text = isPair(option) ? "takes two numbers from " : "takes a number from ";
        text += std::to_string(option.low) + " to " + std::to_string(option.high);
        if (isPair(option) && option.ordered) text += ", the second at least the first";
        return text;
    }
    if (hasDecimalRange(option))
        return "takes a number above " + shownNumber(option.decimalAbove) + " and at most " +
               shownNumber(option.decimalAtMost);
    return {};
}

ToolOptionsRead readToolOptions(int argc, const char* const* argv, std::span<const ToolOption> options,
                                const ToolPositional& positional) {
    ToolOptionsRead result;
    // Builds the BadValue result in place of what was gathered so far, which also drops a problem
    // remembered from an earlier unranged value. The list of given options is carried over so
    // wasGiven still works. The bad pointer refers to the caller's table, which must outlive the
    // result.
    const auto refuse = [&](const ToolOption& option, std::string value, bool given, std::string problem) {
        std::vector<std::string_view> given_ = std::move(result.given);
        result = {ToolArguments::BadValue, std::string(option.name), std::move(value), given, &option,
                  std::move(problem), std::move(given_)};
        return result;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        const int left = argc - 1 - i;  // words after this one
        const ToolOption* option = nullptr;
        for (const ToolOption& candidate : options)
            if (candidate.name == word) option = &candidate;
        if (!option) {
            // An empty word counts as positional, and a lone "-" as an unknown option.
            const bool positionalWord = word.empty() || word[0] != '-';
            const ToolArguments taken = positionalWord ? positional(word) : ToolArguments::UnknownOption;
            if (taken != ToolArguments::Ok) {
                result.status = taken;
                result.word = word;
                return result;
            }
            continue;
        }
        // Recorded before the values are read, so wasGiven is true even when the value turns out
        // to be unreadable. An option that is repeated is listed again, and its later value
        // overwrites the earlier one.
        result.given.push_back(option->name);
        if (isFlag(*option)) {
            *std::get<bool*>(option->first) = true;
            continue;
        }
        const int values = isPair(*option) ? 2 : 1;
        const std::string range = toolOptionRange(*option);
        // For "--pieces 6" at the end of the line, left is 1 and values is 2, so the option is
        // refused before argv is read past its last word.
        if (left < values) {
            std::string problem = std::string(option->name) + (values == 2 ? " needs two values" : " needs a value");
            if (!range.empty()) problem += " (it " + range + ")";
            return refuse(*option, "", false, problem);
        }
        const char* texts[2] = {argv[i + 1], values == 2 ? argv[i + 2] : ""};
        // The values are skipped whatever they look like, so "-3" after an integer option is read
        // as its value and not as an unknown option.
        i += values;
        const std::string shown = values == 2 ? std::string(texts[0]) + " " + texts[1] : std::string(texts[0]);
        if (!range.empty()) {
            double read[2] = {0, 0};
            const bool ok = readRanged(texts[0], *option, option->first, read[0]) &&
                            (values == 1 || readRanged(texts[1], *option, option->second, read[1])) &&
                            (values == 1 || !option->ordered || read[1] >= read[0]);
            if (!ok)
                return refuse(*option, shown, true, std::string(option->name) + " " + range + ", not " +
                                                        (shown.empty() ? std::string("an empty word") : shown));
            // Nothing is stored until both values and their order have passed, so a refused pair
            // leaves both fields as they were.
            storeRanged(option->first, read[0]);
            if (values == 2) storeRanged(option->second, read[1]);
            continue;
        }
        const ToolTarget* targets[2] = {&option->first, &option->second};
        for (int v = 0; v < values; ++v) {
            if (readToolValue(texts[v], *targets[v])) continue;
            // Only the first unreadable value is kept for the message, and reading goes on. A pair
            // without a range is stored value by value, so its good half is written even when the
            // other fails.
            if (result.problem.empty())
                result.problem = std::string(option->name) + " takes " + kindOf(*targets[v]) + ", not " +
                                 (*texts[v] ? texts[v] : "an empty word");
        }
    }
    // Set only after the loop, so a later unknown word or refused value is reported ahead of an
    // unreadable unranged one.
    if (!result.problem.empty()) result.status = ToolArguments::Usage;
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
        // The flag is tested, not whether output is empty, because an empty first word still takes
        // the output's place and the next word must become an input.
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
        // The overload with an error code gives false instead of throwing, so an output that does
        // not exist yet matches no input.
        if (std::filesystem::equivalent(path, input, error)) return true;
    }
    return false;
}

InputGames countInputGames(const std::vector<std::string>& files) {
    InputGames result;
    const auto game = std::make_unique<GameRecord>();
    std::string text;
    for (const std::string& file : files) {
        if (!inputProblem(file).empty() || !readTextFile(file, text, nullptr, MaxToolInputBytes)) continue;
        // The pieces are views into text, which must stay unchanged until the inner loop ends.
        for (const std::string_view gameText : splitPdnGames(text)) {
            // Counted before the game is read, so games includes the skipped ones and usable() can
            // subtract them.
            ++result.games;
            if (const PdnFault fault = readGameOfFile(*game, gameText, nullptr, text); fault != PdnFault::None)
                result.skips.add(fault);
        }
    }
    return result;
}

std::string partProblem(int part, int partCount) {
    if (partCount >= 1 && partCount <= MaxToolParts && part >= 0 && part < partCount) return {};
    return "--part takes I N with 0 <= I < N and N at most " + std::to_string(MaxToolParts) + ", not " +
           std::to_string(part) + " " + std::to_string(partCount);
}

std::string inputProblem(const std::string& path, std::size_t maxBytes) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) {
        // A missing file may be reported by its status alone, without an error code; ENOENT then
        // supplies the reason.
        const int code = error ? error.value() : ENOENT;
        return std::string(" (") + std::strerror(code) + ")";
    }
    if (fs::is_directory(status)) return " : it is a folder";
    if (!fs::is_regular_file(status)) return " : it is not a regular file (a FIFO, a device or a socket)";
    const std::uintmax_t size = fs::file_size(path, error);
    // The limit is inclusive. When the size can't be found the check is passed over and opening
    // the file decides.
    if (!error && size > maxBytes) return " : it is larger than " + std::to_string(maxBytes) + " bytes";
    // A regular file opens at once; this finds one that is not ours to read.
    errno = 0;
    // errno is cleared beforehand so that an older error is not reported as the reason; if opening
    // fails without setting it, EACCES is used.
    if (!File(path, "rb")) return std::string(" (") + std::strerror(errno ? errno : EACCES) + ")";
    return {};
}

std::optional<std::string> firstUnreadable(const std::vector<std::string>& files) {
    // The empty name is tested first, so it counts as unreadable without touching the file system.
    for (const std::string& file : files)
        if (file.empty() || !inputProblem(file).empty()) return file;
    return std::nullopt;
}

std::optional<std::string> unreadableMessage(const std::vector<std::string>& files) {
    const std::optional<std::string> file = firstUnreadable(files);
    if (!file) return std::nullopt;
    return "Can't read " + shownFileName(*file) + (file->empty() ? std::string() : inputProblem(*file));
}

std::string cannotWriteMessage(const std::string& path, const std::string& reason) {
    return "Can't write " + shownFileName(path) + (reason.empty() ? std::string() : " (" + reason + ")");
}

std::string writeFailureReason(const std::string& known) {
    // Saved before anything else because later calls may change errno; callers must likewise call
    // this straight after the failed write.
    const int code = errno;
    if (!known.empty()) return known;
    return code != 0 ? std::strerror(code) : "write error";
}

// Meant for when no game is usable: the wording takes the skipped games to be as many as games,
// and skips is not looked at when games is 0.
std::string noUsableGamesMessage(long long games, const PdnSkips& skips, const std::string& output) {
    if (games == 0) return "No games in the input files : " + shownFileName(output) + " left as it was";
    const std::string which = games == 1 ? "the one game was" : "all " + std::to_string(games) + " were";
    return "No game in the input files can be used : " + which + " skipped (" + skipReasons(skips) + ") : " +
           shownFileName(output) + " left as it was";
}

std::string shownFileName(const std::string& path) { return path.empty() ? "\"\"" : path; }

}  // namespace corvane
