// What the console tools share in reading their arguments: how a reader
// ends, the message for arguments that were not accepted, and the number
// readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// How the tools' argument readers end.
enum class ToolArguments {
    Ok,
    Usage,          // not acceptable: print the usage text
    UnknownOption,  // an unknown word or an option without its arguments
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
// Whether path names the same file as one of the existing inputs: creating
// an output there would wipe out that input before it is read.
bool isAnInput(const std::string& path, const std::vector<std::string>& inputs);

// The longest folder name --db accepts.
inline constexpr std::size_t MaxToolDbFolderLength = 259;

}  // namespace corvane
