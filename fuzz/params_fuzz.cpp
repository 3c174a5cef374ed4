// Search parameter files: whatever the text, every value the search uses
// stays within its range (a verification reduction and a move-count base of
// at least 1, a time fraction in (0, 1], at most 64 threads).
#include "fuzz_util.h"
#include "search/params.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SearchParams params = defaultSearchParams();
    const std::string& path = fuzz::writeScratch("params", data, size);
    fuzz::require(readSearchParams(params, path), "an existing file is read");
    fuzz::require(params.pruneVerifyReduction >= 1, "verification reduction");
    fuzz::require(params.lmpBase >= 1, "late-move pruning base");
    fuzz::require(params.lmrMoveCount >= 1, "first reduced move");
    fuzz::require(params.lmrDivisor >= 0, "reduction divisor");
    fuzz::require(params.iterationTime > 0 && params.iterationTime <= 1, "iteration time fraction");
    fuzz::require(params.threads >= 0 && params.threads <= 64, "threads");
    fuzz::require(params.pruneMargin >= -200 && params.pruneMargin <= 1000, "pruning margin");
    for (int i = 0; i < LmrTableSize; ++i)
        for (int k = 0; k < LmrTableSize; ++k) fuzz::require(params.lmrTable[i][k] >= 1, "reductions of at least 1");
    (void)searchParamsReportLine(params);
    return 0;
}
