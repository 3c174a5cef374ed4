// What the console tools share in reading their arguments: how a reader
// ends, the message for arguments that were not accepted, and the number
// readers.
#pragma once

#include <cstddef>
#include <string>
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

// Option values: integers read like the C library's atol (clamped to the
// int range), decimals like atof.
int readToolInt(const char* text);
double readToolDecimal(const char* text);
// Whether path names the same file as one of the existing inputs: creating
// an output there would wipe out that input before it is read.
bool isAnInput(const std::string& path, const std::vector<std::string>& inputs);

// The longest folder name --db accepts.
inline constexpr std::size_t MaxToolDbFolderLength = 259;

}  // namespace corvane
