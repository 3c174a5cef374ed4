// The engine set-up of the console tools.
#pragma once

#include <memory>
#include <string>

namespace corvane {

class Engine;

// startEngine, then the tools' adjustments: no book moves, the database
// of dbFolder when one is given (useDbFolder: a driver's or the
// distance-to-win set), a hashMB table, and all nets
// loaded. Prints its own messages (SearchBuffersMessage when the search's
// buffers cannot be had); returns false when the tool must not run.
// threads search threads when above 0, else the count the start-up set.
bool setUpToolEngine(Engine& engine, const std::string& dbFolder, int hashMB, int threads = 0);

// A new engine set up so (setUpToolEngine); none when the tool must not run.
std::unique_ptr<Engine> makeToolEngine(const std::string& dbFolder, int hashMB);

// For the tools whose every game starts from an empty table: with the
// table's written buckets tracked, emptying it (clearWritten) costs what
// the game wrote, not the whole table.
void trackTableWrites(Engine& engine);

}  // namespace corvane
