#include "search/params.h"

#include "board/file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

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
const Key* findKey(const char* name) {
    for (const Key& key : keys)
        if (std::strcmp(name, key.name) == 0) return &key;
    return nullptr;
}

// The value as stored, when it is within the key's range.
bool inRange(const Key& key, double value, double& stored) {
    stored = key.intField ? std::trunc(value) : value;
    return stored >= key.min && stored <= key.max;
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
    // a comment is a comment however long it is.
    const std::string& text = file.bytes;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (const std::size_t comment = line.find('#'); comment != std::string::npos) line.resize(comment);
        char name[64];
        double value = 0;
        if (std::sscanf(line.c_str(), "%63s %lf", name, &value) != 2) continue;
        if (std::isnan(value)) continue;
        const Key* key = findKey(name);
        if (!key) continue;
        double stored = 0;
        if (!inRange(*key, value, stored)) {
            const double current =
                key->intField ? double(params.*key->intField) : double(params.iterationTime);
            char report[192];
            std::snprintf(report, sizeof report, "Search params : %s %g ignored (range %g to %g), %g kept\n", name,
                          value, key->min, key->max, current);
            params.ignored += report;
            continue;
        }
        if (key->intField)
            params.*key->intField = static_cast<int>(stored);
        else
            params.iterationTime = static_cast<float>(stored);
        char entry[128];
        std::snprintf(entry, sizeof entry, "%s%s %g", params.summary.empty() ? "" : ", ", name,
                      value);
        params.summary += entry;
    }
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
