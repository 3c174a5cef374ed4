// Solving and compressing the built-in tables into a container.
#include "egdb/database_image.h"

#include "egdb/container.h"

#include <chrono>

namespace corvane {
namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::vector<u8> buildDatabaseContainer(const SolvedTables& tables, DbImageReport* report) {
    const auto start = std::chrono::steady_clock::now();
    // The order must match DbEntryNames, since k picks both the image and its name. Pointers avoid
    // copying the tables.
    const std::vector<u8>* images[3] = {&tables.table2, &tables.table3, &tables.table4};
    std::vector<u8> container;
    for (int k = 0; k < 3; ++k) {
        DbStageSizes sizes;
        const std::vector<u8> data = encodeDbEntry(*images[k], &sizes);
        appendDbEntry(container, DbEntryNames[k], data);
        // The report keeps only a pointer to the name, which stays valid because the names are
        // string literals.
        if (report) report->entries[k] = {DbEntryNames[k], sizes};
    }
    if (report) report->encodeSeconds = secondsSince(start);
    return container;
}

std::vector<u8> buildDatabaseContainer(DbImageReport* report) {
    const auto start = std::chrono::steady_clock::now();
    const SolvedTables tables = solveBuiltinTables();
    // Taken before encoding starts, so the two times do not overlap; the call below starts its own
    // clock for encodeSeconds.
    const double solveSeconds = secondsSince(start);
    std::vector<u8> container = buildDatabaseContainer(tables, report);
    // Only this overload sets solveSeconds; the one taking solved tables leaves it as it was.
    if (report) report->solveSeconds = solveSeconds;
    return container;
}

}  // namespace corvane
