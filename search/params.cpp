#include "search/params.h"

#include "base/decimal_text.h"
#include "base/file.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane {

SearchParams defaultSearchParams() {
    SearchParams params;
    buildLmrTable(params);
    return params;
}

void buildLmrTable(SearchParams& params) {
    for (int i = 0; i < LmrTableSize; ++i)
        for (int k = 0; k < LmrTableSize; ++k) {
            int value = 1;
            if (params.lmrDivisor > 0) {
                const double product = 100.0 * std::log(std::max(i, 1)) * std::log(std::max(k, 1));
                // Tiny divisors would overflow a byte; such reductions saturate.
                value = std::min(1 + static_cast<int>(product / params.lmrDivisor), 255);
            }
            params.lmrTable[i][k] = static_cast<u8>(value);
        }
}

namespace {

// Each parameter's field and the range of values the search can use; a
// value outside it is ignored (the default or an earlier value stays).
// Integers are truncated towards zero before the range is checked.
struct Key {
    const char* name;
    int SearchParams::*intField;  // null for iterationTime
    double min, max;
};
constexpr Key keys[] = {
    // Forward pruning margin above beta: negative prunes more, large never.
    {"pruneMargin", &SearchParams::pruneMargin, -200, 1000},
    // A verification at the full depth (0) or deeper would never end.
    {"pruneVerifyReduction", &SearchParams::pruneVerifyReduction, 1, 20},
    {"lmrMoveCount", &SearchParams::lmrMoveCount, 1, 128},
    // 0 switches the reductions off.
    {"lmrDivisor", &SearchParams::lmrDivisor, 0, 10000},
    // 0 or less switches late-move pruning off.
    {"lmpDepth", &SearchParams::lmpDepth, -64, 64},
    // Below 1 the first move after the hash move would be the last searched.
    {"lmpBase", &SearchParams::lmpBase, 1, 256},
    {"iterationTime", nullptr, 0.01, 1},
    {"threads", &SearchParams::threads, 0, 64},
};

// The parameter called name, or null.
const Key* findKey(std::string_view name) {
    for (const Key& key : keys)
        if (name == key.name) return &key;
    return nullptr;
}

// The value as stored, when it is within the key's range.
bool inRange(const Key& key, double value, double& stored) {
    stored = key.intField ? std::trunc(value) : value;
    return stored >= key.min && stored <= key.max;
}

// The notes on lines that are not used go to the report; past this many a
// file of junk would fill the window's panel, so the rest are counted.
constexpr int MaxLineNotes = 10;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A piece of the user's line for a report: at most 40 characters, a tab
// shown as a blank and other control characters as '?'.
std::string shown(std::string_view text) {
    std::string out(text.substr(0, 40));
    for (char& c : out)
        if (c == '\t')
            c = ' ';
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text.size() > 40 ? out + "..." : out;
}

// The blank-separated words of a line, up to three (a line of a name and a
// number has two).
std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < line.size() && words.size() < 3;) {
        while (at < line.size() && isBlank(line[at])) ++at;
        const std::size_t start = at;
        while (at < line.size() && !isBlank(line[at])) ++at;
        if (at > start) words.push_back(line.substr(start, at - start));
    }
    return words;
}

}  // namespace

bool readSearchParams(SearchParams& params, const std::string& fileName) {
    const WholeFile file = readRegularFile(fileName, MaxSearchParamsBytes);
    if (file.status == ReadStatus::CannotOpen) return false;
    if (!file.ok()) {
        // Not read at all (a pipe, a device, far too large): said in the
        // report, and the defaults stay.
        params.loaded = true;
        params.ignored += "Search params : " + fileName + " " + readProblemText(file.status, MaxSearchParamsBytes) +
                          ", not read\n";
        buildLmrTable(params);
        return true;
    }

    // Line by line, whatever their length: a "#" ends what a line says, so
    // a comment is a comment however long it is. An editor's byte order
    // mark before the first line is not part of its name.
    std::string_view text = file.bytes;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    int notes = 0;
    int unreported = 0;
    const auto note = [&](int lineNumber, const std::string& what) {
        if (notes++ < MaxLineNotes)
            params.ignored += "Search params : line " + std::to_string(lineNumber) + ": " + what + "\n";
        else
            ++unreported;
    };
    int lineNumber = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        if (const std::size_t comment = line.find('#'); comment != std::string_view::npos) line = line.substr(0, comment);
        const std::vector<std::string_view> words = wordsOf(line);
        if (words.empty()) continue;
        if (words.size() != 2) {
            std::string_view trimmed = line;
            while (isBlank(trimmed.front())) trimmed.remove_prefix(1);
            while (isBlank(trimmed.back())) trimmed.remove_suffix(1);
            std::string what = shown(trimmed);
            what.insert(what.begin(), '"');
            what += "\" is not a name and a number, ignored";
            note(lineNumber, what);
            continue;
        }
        const Key* key = findKey(words[0]);
        if (!key) {
            note(lineNumber, "unknown key " + shown(words[0]) + ", ignored");
            continue;
        }
        const std::string name(key->name);
        // The value is one decimal number: no hexadecimal, nothing after it.
        const std::optional<double> read = readDecimal(words[1]);
        if (!read || std::isnan(*read)) {
            note(lineNumber, name + " " + shown(words[1]) + " is not a number, ignored");
            continue;
        }
        const double value = *read;
        double stored = 0;
        if (!inRange(*key, value, stored)) {
            const double current =
                key->intField ? double(params.*key->intField) : double(params.iterationTime);
            note(lineNumber, name + " " + decimalText(value) + " ignored (range " + decimalText(key->min) + " to " +
                                 decimalText(key->max) + "), " + decimalText(current) + " kept");
            continue;
        }
        // The summary shows the value as stored: an integer key's 10.9 is 10.
        double shownValue = stored;
        if (key->intField) {
            params.*key->intField = static_cast<int>(stored);
        } else {
            params.iterationTime = static_cast<float>(stored);
            shownValue = params.iterationTime;
        }
        params.summary += (params.summary.empty() ? "" : ", ") + name + " " + decimalText(shownValue);
    }
    if (unreported > 0)
        params.ignored += "Search params : " + std::to_string(unreported) + " more lines ignored\n";
    params.loaded = true;
    buildLmrTable(params);
    return true;
}

std::string searchParamsReportLine(const SearchParams& params) {
    if (!params.loaded) return {};
    return "Search params : " + (params.summary.empty() ? std::string("defaults") : params.summary) +
           "\n" + params.ignored;
}

}  // namespace corvane
