// What the console tools share in reading their arguments: how a reader
// ends, the message for arguments that were not accepted, and the number
// readers.
#pragma once

#include "pdn/pdn_read.h"
#include "tools/console.h"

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
    Usage,          // not acceptable: print the usage text (after what is wrong, when known)
    UnknownOption,  // a word that is no option of the tool
    BadValue,       // an option without its values, or a value outside its range
};

// Prints what is wrong with arguments that were not accepted: "unknown
// option X", the problem line of a refused value ("--depth takes a number
// from 1 to 64, not 100000", "--max needs a value"), or the problem line
// (when there is one) and the usage text. Returns true when the tool must
// stop.
bool refuseArguments(ToolArguments status, const std::string& unknownWord, const char* usage,
                     const std::string& problem = "");

// The ranges every tool gives the options they share. The deepest search is
// the one a timed search stops at; a second per move up to an hour; a table
// of 1 MB up to 64 GB (more than any machine here has: the allocation then
// fails with its own message).
inline constexpr int MaxToolDepth = 64;
inline constexpr double MaxToolSeconds = 3600;
inline constexpr int MaxToolHashMB = 65536;
// --part I N: at most this many parts.
inline constexpr int MaxToolParts = 1000000000;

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
// ("--pieces 6 24") when second is set. An option with a range refuses an
// unreadable or out-of-range value at once (ToolArguments::BadValue): an
// integer option (both values of a pair) when low <= high, a decimal one
// when it is above decimalAbove and at most decimalAtMost
// (decimalAbove < decimalAtMost). ordered asks the pair's second value to
// be at least its first. Without a range, an unreadable number or an empty
// word makes the arguments unacceptable once all are read
// (ToolArguments::Usage). An option whose values are missing (the command
// line ends) is refused at once, ranged or not (BadValue, valueGiven
// false: "--max needs a value").
struct ToolOption {
    std::string_view name;
    ToolTarget first;
    ToolTarget second = nullptr;
    int low = 1;
    int high = 0;
    double decimalAbove = 0;
    double decimalAtMost = 0;
    bool ordered = false;
};

// What readToolOptions found.
struct ToolOptionsRead {
    ToolArguments status = ToolArguments::Ok;
    std::string word;                 // the unknown word (UnknownOption) or the option (BadValue)
    std::string value;                // the value BadValue refused (a pair's two, with a space)
    bool valueGiven = false;          // whether BadValue had a value to refuse
    const ToolOption* bad = nullptr;  // the option BadValue refused
    // The line that says what was wrong with a refused or unreadable value
    // (BadValue, or Usage after an unreadable number); empty otherwise.
    std::string problem;
    std::vector<std::string_view> given;  // the options read, in order

    // Whether the option was on the command line.
    bool wasGiven(std::string_view name) const;
};

// "takes a number from 1 to 64", "takes two numbers from 2 to 24, the
// second at least the first", "takes a number above 0 and at most 3600": an
// option's range as the refusal names it (empty for an option without one).
std::string toolOptionRange(const ToolOption& option);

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

// Copies an unknown word or a refused value into a tool's arguments record
// (status, unknownWord and problem); true when there was one, and the
// tool's reader returns. An unreadable number (Usage) keeps its problem
// line for the usage text that follows, and returns false.
template <class Arguments>
bool takeUnknownOption(const ToolOptionsRead& read, Arguments& arguments) {
    arguments.problem = read.problem;
    if (read.status != ToolArguments::UnknownOption && read.status != ToolArguments::BadValue) return false;
    arguments.status = read.status;
    arguments.unknownWord = read.word;
    return true;
}

// The start of a tool's run: finds the console (attachConsole), reads the
// arguments with the tool's parser and says what is wrong with them
// (refuseArguments with the tool's usage). None when the tool must stop.
template <class Parse>
auto acceptedArguments(int argc, char** argv, Parse parse, const char* usage)
    -> std::optional<decltype(parse(argc, argv))> {
    attachConsole();
    auto arguments = parse(argc, argv);
    if (refuseArguments(arguments.status, arguments.unknownWord, usage, arguments.problem)) return std::nullopt;
    return arguments;
}

// Reads the table of a tool whose words are its output, then its inputs
// (arguments.options.output and .inputs): none when an unknown word or a
// refused value ends the reading (the parser returns arguments as they
// are); a number that did not read refuses the arguments with its problem
// line.
template <class Arguments>
std::optional<ToolOptionsRead> readOutputThenInputs(int argc, const char* const* argv,
                                                    std::span<const ToolOption> options, Arguments& arguments,
                                                    bool& haveOutput) {
    auto& o = arguments.options;
    ToolOptionsRead read = readToolOptions(argc, argv, options, outputThenInputs(o.output, o.inputs, haveOutput));
    if (takeUnknownOption(read, arguments)) return std::nullopt;
    if (read.status != ToolArguments::Ok) refuseWith(arguments, read.problem);
    return read;
}

// Refuses a tool's arguments after the table was read: status Usage with
// the problem line (the first one given is kept).
template <class Arguments>
void refuseWith(Arguments& arguments, const std::string& problem) {
    if (arguments.status == ToolArguments::Ok) arguments.problem = problem;
    arguments.status = ToolArguments::Usage;
}

// "--part takes I N with 0 <= I < N, not 2 2" when the pair is not a part
// of the parts, else empty.
std::string partProblem(int part, int partCount);

// The search-limit options the tools share, with the ranges (and so the
// refusals) every tool gives them: --depth N, --time S (seconds per move or
// position), --hash MB, --db FOLDER (the endgame database) and --part I N.
inline ToolOption depthOption(int& depth) { return {"--depth", &depth, nullptr, 1, MaxToolDepth}; }
inline ToolOption timeOption(double& seconds) { return {"--time", &seconds, nullptr, 1, 0, 0, MaxToolSeconds}; }
inline ToolOption hashOption(int& hashMB) { return {"--hash", &hashMB, nullptr, 1, MaxToolHashMB}; }
inline ToolOption dbOption(std::string& folder) { return {"--db", &folder}; }
inline ToolOption partOption(int& part, int& partCount) { return {"--part", &part, &partCount}; }

// The refusals of those options once the table is read, each worded here
// once: --depth with --time, a --part pair that is no part, and a --db
// folder name longer than the database settings hold (it would be cut to a
// different folder).
template <class Arguments>
void refuseDepthWithTime(Arguments& arguments, const ToolOptionsRead& read) {
    if (depthAndTimeGiven(read)) refuseWith(arguments, "--depth and --time can't be given together");
}
template <class Arguments>
void refuseBadPart(Arguments& arguments, int part, int partCount) {
    if (const std::string problem = partProblem(part, partCount); !problem.empty()) refuseWith(arguments, problem);
}
// The longest folder name --db accepts.
inline constexpr std::size_t MaxToolDbFolderLength = 259;
template <class Arguments>
void refuseLongDbFolder(Arguments& arguments, const std::string& folder) {
    if (folder.size() > MaxToolDbFolderLength)
        refuseWith(arguments, "--db takes a folder name of at most " + std::to_string(MaxToolDbFolderLength) +
                                  " characters");
}

// Whether path names the same file as one of the existing inputs, by the
// file itself (device and inode), so another name for it, a hard link or a
// symbolic link counts: writing an output there would replace that input.
bool isAnInput(const std::string& path, const std::vector<std::string>& inputs);

// The most a tool reads of one input file (a game collection, an openings
// list): a file larger than this is refused before it is read.
inline constexpr std::size_t MaxToolInputBytes = std::size_t{1} << 30;

// Why a tool cannot read the file, after its name: " (No such file or
// directory)", " : it is a folder", " : it is not a regular file (a FIFO, a
// device or a socket)", " : it is larger than 1073741824 bytes"; empty when
// it is a regular file of at most maxBytes that can be opened. A FIFO or a
// device is never opened (opening a FIFO waits for a writer for ever, and
// /dev/zero never ends).
std::string inputProblem(const std::string& path, std::size_t maxBytes = MaxToolInputBytes);

// The first of files that cannot be read (inputProblem is not empty, or the
// name is empty); none when every one can. Tools check their inputs with it
// before they touch any output.
std::optional<std::string> firstUnreadable(const std::vector<std::string>& files);

// "Can't read FILE" with the reason (inputProblem) for the first of files
// that cannot be read; none when every one can.
std::optional<std::string> unreadableMessage(const std::vector<std::string>& files);

// "Can't write FILE (reason)" for a failed write whose reason is known,
// "Can't write FILE" without one.
std::string cannotWriteMessage(const std::string& path, const std::string& reason);
// The reason of a write that just failed: known when the writer kept one,
// else errno's text (read before anything else can change it).
std::string writeFailureReason(const std::string& known);


// The games of the files as the tools read them (readGameOfFile), and the
// ones that cannot be used, by reason. A file that cannot be read counts no
// game.
struct InputGames {
    long long games = 0;
    PdnSkips skips;
    long long usable() const { return games - skips.total(); }
};
InputGames countInputGames(const std::vector<std::string>& files);

// What a tool says when the inputs give it no game to use, so that it
// leaves its output as it was: "No games in the input files : OUT left as
// it was", or "No game in the input files can be used : all 3 were skipped
// (illegal move) : OUT left as it was" ("the one game was skipped" for one).
std::string noUsableGamesMessage(long long games, const PdnSkips& skips, const std::string& output);

// A file's name as a tool's message shows it: an empty name as "", so that
// the line still says which argument was wrong.
std::string shownFileName(const std::string& path);


}  // namespace corvane
