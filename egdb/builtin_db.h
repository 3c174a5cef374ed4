// Loading the built-in win/loss/draw tables (egdb/builtin_index.h) from a
// database container: the file "database.cvd" in the working folder when it
// exists and is not empty, otherwise the container compiled into the
// program (resource BUILTIN_DATABASE).
#pragma once

#include "egdb/db_state.h"

#include <span>
#include <string>

namespace corvane {

inline constexpr const char* DbOverrideFile = "database.cvd";

// Fills a fresh set of the three tables, held by the state, and the state:
// limits 4/2/2, kind Builtin,
// fromResource when the program's own container was used, loaded when all
// three entries decoded to their full sizes. containerFile names the
// override file; it is used only when it is a regular file of at most
// DbMaxContainerBytes whose three entries all decode, otherwise the
// program's own container is loaded as if the file were missing.
void loadBuiltinDb(EndgameDbState& state, const char* containerFile = DbOverrideFile);

// Why the last loadBuiltinDb or startBuiltinDbLoad did not use the
// container file it was given ("it is empty", "it is a folder"); empty
// when it was used or there is no such file.
const std::string& builtinDbProblem();

// The same, except that the program's own container is decoded on a worker
// thread: the state is set at once as for a complete load, and probes wait
// for the worker. Once decoded whole, the program's own tables are shared by
// every later start-up instead of being decoded again. A "database.cvd" is
// decoded before this returns, as by loadBuiltinDb.
void startBuiltinDbLoad(EndgameDbState& state, const char* containerFile = DbOverrideFile);
// Waits for a load begun by startBuiltinDbLoad; when its tables did not
// decode completely, the built-in database is marked not loaded. Returns
// at once when no load is pending.
void finishBuiltinDbLoad(EndgameDbState& state);

// The same with the container given as bytes (an empty span loads nothing).
// Entries that decoded stay in their tables even when another one failed.
void loadBuiltinDbFromContainer(EndgameDbState& state, std::span<const u8> container, bool fromResource);

}  // namespace corvane
