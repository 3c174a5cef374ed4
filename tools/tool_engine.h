// The engine set-up of the console tools other than bench.
#pragma once

#include <string>

namespace corvane {

class Engine;

// startEngine, then the tools' adjustments: no book moves, the database
// of dbFolder when one is given (useDbFolder: a driver's or the
// distance-to-win set), a hashMB table, and all nets
// loaded. Prints its own messages (SearchBuffersMessage when the search's
// buffers cannot be had); returns false when the tool must not run.
bool setUpToolEngine(Engine& engine, const std::string& dbFolder, int hashMB);

}  // namespace corvane
