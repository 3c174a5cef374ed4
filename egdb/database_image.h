// The built-in database container made from scratch: solve the three
// tables, compress each and put them in a container in the order
// "2pc.cdb", "3pc.cdb", "4pc.cdb".
#pragma once

#include "egdb/codec.h"
#include "egdb/solver.h"

#include <vector>

namespace corvane {

inline constexpr const char* DbEntryNames[3] = {"2pc.cdb", "3pc.cdb", "4pc.cdb"};

struct DbImageEntryReport {
    const char* name;
    DbStageSizes sizes;
};

struct DbImageReport {
    DbImageEntryReport entries[3];
    double solveSeconds = 0;
    double encodeSeconds = 0;
};

std::vector<u8> buildDatabaseContainer(DbImageReport* report = nullptr);
// The same from tables already solved.
std::vector<u8> buildDatabaseContainer(const SolvedTables& tables, DbImageReport* report = nullptr);

}  // namespace corvane
