// Build tool: solves the built-in tables and writes the database container
// that the program embeds as BUILTIN_DATABASE.
//
//   corvane_make_database <output file> [--sizes]
//
// --sizes prints each entry's size after every stage of the reader's chain.
#include "base/file.h"
#include "egdb/database_image.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output file> [--sizes]\n", argv[0]);
        return 1;
    }
    const bool showSizes = argc > 2 && std::strcmp(argv[2], "--sizes") == 0;
    corvane::DbImageReport report;
    const std::vector<corvane::u8> container = corvane::buildDatabaseContainer(&report);
    if (showSizes) {
        for (const corvane::DbImageEntryReport& e : report.entries)
            std::printf("%s: %zu -> %zu -> %zu (n = %zu) -> %zu\n", e.name, e.sizes.compressed,
                        e.sizes.afterArithmetic, e.sizes.afterRunLength, e.sizes.bwtLength, e.sizes.table);
        std::printf("solve %.3f s, encode %.3f s, container %zu bytes\n", report.solveSeconds,
                    report.encodeSeconds, container.size());
    }
    std::string error;
    if (!corvane::writeWholeFile(argv[1], container, &error)) {
        std::fprintf(stderr, "cannot write %s (%s)\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
