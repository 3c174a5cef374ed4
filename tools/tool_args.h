// What the console tools share in reading their arguments: how a reader
// ends, the message for arguments that were not accepted, and the number
// readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane {

// How the tools' argument readers end.
enum class ToolArguments {
    Ok,
    Usage,          // not acceptable: print the usage text
    UnknownOption,  // an unknown word or an option without its arguments
    BadValue,       // an option with a range was given no value or one outside it
};

// Prints what is wrong with arguments that were not accepted ("unknown
// option" or the usage text); returns true when the tool must stop.
bool refuseArguments(ToolArguments status, const std::string& unknownWord, const char* usage);

// Option values, read strictly: the whole text must be the number, within
// the type's range; anything else returns false and leaves value alone, and
// the tool then refuses its arguments. Integers are an optional sign and
// decimal digits ("12", "+12", "-3"); decimals any finite number ("0.5",
// "2", "1e-3", "-.25"); unsigned values digits only.
bool readToolInt(std::string_view text, int& value);
bool readToolDecimal(std::string_view text, double& value);
bool readToolUnsigned(std::string_view text, std::uint64_t& value);
// Where an option's value goes; its type is the kind of value read: a
// flag (no value, set true), an integer, a decimal, an unsigned integer or
// the word itself (not empty: the tools take an empty word for the option
// not given).
using ToolTarget = std::variant<std::nullptr_t, bool*, int*, double*, std::uint64_t*, std::string*>;

// One option of a tool's table: "--name" followed by one value, or two
// ("--pieces 6 24") when second is set. An integer option with a range
// (low <= high) refuses a missing, unreadable or out-of-range value at
// once (ToolArguments::BadValue); without one, an unreadable number or an
// empty word makes the arguments unacceptable once all are read
// (ToolArguments::Usage) and an option without its values is an unknown
// word.
struct ToolOption {
    std::string_view name;
    ToolTarget first;
    ToolTarget second = nullptr;
    int low = 1;
    int high = 0;
};

// What readToolOptions found.
struct ToolOptionsRead {
    ToolArguments status = ToolArguments::Ok;
    std::string word;                 // the unknown word (UnknownOption) or the option (BadValue)
    std::string value;                // the value BadValue refused
    bool valueGiven = false;          // whether BadValue had a value to refuse
    const ToolOption* bad = nullptr;  // the option BadValue refused
    std::vector<std::string_view> given;  // the options read, in order

    // Whether the option was on the command line.
    bool wasGiven(std::string_view name) const;
};

// Whether both --depth and --time were given: the tools that take both
// refuse the pair rather than let one silently win.
bool depthAndTimeGiven(const ToolOptionsRead& read);

// Takes a word that is not an option (the empty word or one not starting
// with '-'): Ok when taken; UnknownOption or Usage stop the reading.
using ToolPositional = std::function<ToolArguments(std::string_view word)>;

// Reads argv[1..argc) against the table: options by name, other words
// starting with '-' are unknown, the rest go to positional. Stops at the
// first unknown word or refused value.
ToolOptionsRead readToolOptions(int argc, const char* const* argv, std::span<const ToolOption> options,
                                const ToolPositional& positional);

// The positional words of the tools that write one file from others: the
// first is the output, the rest are inputs; haveOutput says whether the
// first has come. The referenced variables must outlive the reader.
ToolPositional outputThenInputs(std::string& output, std::vector<std::string>& inputs, bool& haveOutput);

// Copies an unknown word into a tool's arguments record (status and
// unknownWord); true when there was one, and the tool's reader returns.
template <class Arguments>
bool takeUnknownOption(const ToolOptionsRead& read, Arguments& arguments) {
    if (read.status != ToolArguments::UnknownOption) return false;
    arguments.status = read.status;
    arguments.unknownWord = read.word;
    return true;
}

// Whether path names the same file as one of the existing inputs, by the
// file itself (device and inode), so another name for it, a hard link or a
// symbolic link counts: writing an output there would replace that input.
bool isAnInput(const std::string& path, const std::vector<std::string>& inputs);

// The first of files that cannot be opened for reading (missing, not ours
// to read, a folder, or an empty name); none when every one can. Tools
// check their inputs with it before they touch any output.
std::optional<std::string> firstUnreadable(const std::vector<std::string>& files);

// A file's name as a tool's message shows it: an empty name as "", so that
// the line still says which argument was wrong.
std::string shownFileName(const std::string& path);

// The longest folder name --db accepts.
inline constexpr std::size_t MaxToolDbFolderLength = 259;

}  // namespace corvane
