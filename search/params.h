// The tunable constants of the node search and of the driver's time use:
// built-in defaults, optionally overridden by the text file
// "search_params.txt" in the current folder, echoed in the engine report.
// Each engine holds its own record.
// The late-move-reduction table derived from lmrDivisor lives in the same
// record and is rebuilt whenever the values change.
//
// File format: one "name value" pair per line; '#' starts a comment that
// runs to the end of its line however long; a byte order mark before the
// first line is skipped; the last of repeated names wins. The value is one
// decimal number ("0.5", "-3", "1e3"; read the same in every locale, no
// hexadecimal). A line that says something else (an unknown name, a
// "name=value", a value that is not a number or is outside its range) is
// ignored, and the report names it by its line number. Read once by the
// engine start-up, never written back; only a regular file of at most
// MaxSearchParamsBytes is read.
#pragma once

#include "board/position.h"

#include <cstddef>
#include <string>

namespace corvane {

inline constexpr int LmrTableSize = 129;  // indices 0..128: [depth][move number]
// Far above any parameter file (a few dozen short lines with comments).
inline constexpr std::size_t MaxSearchParamsBytes = 1 << 20;

struct SearchParams {
    int pruneMargin = 28;          // margin above beta for forward pruning
    int pruneVerifyReduction = 5;  // depth reduction of its verification search
    int lmrMoveCount = 2;          // first move number (from 1) that may be reduced
    int lmrDivisor = 150;          // divisor of the reduction table formula
    int lmpDepth = 3;              // late-move pruning up to this depth; <= 0 is off
    int lmpBase = 5;               // late-move pruning threshold: lmpBase + depth^2
    float iterationTime = 0.7f;    // fraction of the move time after which no iteration starts
    int threads = 0;               // search threads when positive (capped at 64 by the start-up)

    bool loaded = false;           // a parameter file was read
    std::string summary;           // the values stored, "name value" joined by ", "
    std::string ignored;           // a report line for each line of the file not used
    u8 lmrTable[LmrTableSize][LmrTableSize] = {};
};

// A record with the defaults and its reduction table built.
SearchParams defaultSearchParams();

// lmrTable[i][k] = 1 + trunc(100 ln(max(i,1)) ln(max(k,1)) / lmrDivisor),
// all 1 when the divisor is not positive, at most 255.
void buildLmrTable(SearchParams& params);

// Reads a parameter file into params (see the format above), then sets
// loaded and rebuilds the reduction table. Returns false, changing nothing,
// when there is no such file; a pipe, a device or a file over the size
// limit is not read, and a line in the report says so. Integer values are
// truncated towards zero. Each parameter has its own range (a reduction of
// at least 1, a move-count base of at least 1, a time fraction up to 1,
// ...): a value outside it is not stored. Every line that is not used gets
// a report line ("Search params : line 3: unknown key pruneMargn, ignored"),
// the first ten of them, then a count of the rest.
bool readSearchParams(SearchParams& params, const std::string& fileName);

// The engine report's line for the parameters: "Search params : " and the
// summary ("defaults" when no value was read) with a newline, then one line
// per line of the file not used ("Search params : line 2: lmpBase -1e+06
// ignored (range 1 to 256), 5 kept"), or an empty text when no file was
// read.
std::string searchParamsReportLine(const SearchParams& params);

}  // namespace corvane
