#include "search/params.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace corvane {

SearchParams searchParams = defaultSearchParams();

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

void buildLmrTable() { buildLmrTable(searchParams); }

namespace {

// Integer parameters are truncated towards zero. Out-of-range values are
// pinned far beyond any useful setting, so that sums such as beta +
// pruneMargin in the search cannot overflow.
int toIntParam(double value) {
    constexpr double Limit = 1000000.0;
    return static_cast<int>(std::clamp(value, -Limit, Limit));
}

float toFloatParam(double value) {
    return static_cast<float>(std::clamp(value, -double{FLT_MAX}, double{FLT_MAX}));
}

// Stores value under name; false when the name is not a parameter.
bool setParam(SearchParams& params, const char* name, double value) {
    struct IntKey {
        const char* name;
        int SearchParams::*field;
    };
    static constexpr IntKey intKeys[] = {
        {"pruneMargin", &SearchParams::pruneMargin},
        {"pruneVerifyReduction", &SearchParams::pruneVerifyReduction},
        {"lmrMoveCount", &SearchParams::lmrMoveCount},
        {"lmrDivisor", &SearchParams::lmrDivisor},
        {"lmpDepth", &SearchParams::lmpDepth},
        {"lmpBase", &SearchParams::lmpBase},
        {"threads", &SearchParams::threads},
    };
    for (const IntKey& key : intKeys)
        if (std::strcmp(name, key.name) == 0) {
            params.*key.field = toIntParam(value);
            return true;
        }
    if (std::strcmp(name, "iterationTime") == 0) {
        params.iterationTime = toFloatParam(value);
        return true;
    }
    return false;
}

}  // namespace

bool readSearchParams(SearchParams& params, const std::string& fileName) {
    std::FILE* file = std::fopen(fileName.c_str(), "r");
    if (!file) return false;

    // Lines are read in pieces of at most 255 characters; a longer line
    // continues as the next piece.
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        if (char* comment = std::strchr(line, '#')) *comment = '\0';
        char name[64];
        double value = 0;
        if (std::sscanf(line, "%63s %lf", name, &value) != 2) continue;
        if (std::isnan(value)) continue;
        if (!setParam(params, name, value)) continue;
        char entry[128];
        std::snprintf(entry, sizeof entry, "%s%s %g", params.summary.empty() ? "" : ", ", name,
                      value);
        params.summary += entry;
    }
    std::fclose(file);
    params.loaded = true;
    buildLmrTable(params);
    return true;
}

bool readSearchParams(const std::string& fileName) { return readSearchParams(searchParams, fileName); }

std::string searchParamsReportLine(const SearchParams& params) {
    if (!params.loaded) return {};
    return "Search params : " + (params.summary.empty() ? std::string("defaults") : params.summary) +
           "\n";
}

std::string searchParamsReportLine() { return searchParamsReportLine(searchParams); }

}  // namespace corvane
