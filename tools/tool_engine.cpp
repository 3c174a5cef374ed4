/*
 * Prepares an Engine for a console tool in one fixed sequence: start-up, threads, book, database,
 * hash table, nets. The first step that fails prints its reason and ends the sequence.
 * makeToolEngine owns the engine meanwhile, so a failed set-up destroys it and the caller gets a
 * null pointer.
 */
#include "tools/tool_engine.h"

#include "egdb/select.h"
#include "nn/load_nets.h"
#include "search/engine.h"
#include "search/startup.h"
#include "tools/console.h"

#include <string_view>

namespace corvane {

bool setUpToolEngine(Engine& engine, const std::string& dbFolder, int hashMB, int threads) {
    const EngineStart started = startEngine(engine);
    if (started == EngineStart::NoSearchBuffers) {
        printMessage("%s", SearchBuffersMessage);
        return false;
    }
    // Zero or a negative count hands the engine its own current count, so the buffer check runs
    // either way.
    if (!engine.setThreads(threads > 0 ? threads : engine.threads())) {
        printMessage("%s", SearchBuffersMessage);
        return false;
    }
    engine.setBook(0);
    if (!dbFolder.empty()) {
        const DbFolderResult result = useDbFolder(engine.db, engine.dbSettings, dbFolder);
        if (!result.used) {
            printMessage("Could not open the endgame database in %s (%s)\n", dbFolder.c_str(), result.text.c_str());
            return false;
        }
    }
    if (!engine.setHashSize(hashMB)) {
        printMessage("Could not allocate a %d MB hash table\n", hashMB);
        return false;
    }
    // Missing nets are known since startEngine but reported last, so a bad folder or table size is
    // named first.
    if (started == EngineStart::NetsMissing) {
        printMessage("%s\n", netsNotLoadedMessage(engine.nets).c_str());
        return false;
    }
    return true;
}

std::unique_ptr<Engine> makeToolEngine(const std::string& dbFolder, int hashMB) {
    auto engine = std::make_unique<Engine>();
    if (!setUpToolEngine(*engine, dbFolder, hashMB)) return nullptr;
    return engine;
}

void trackTableWrites(Engine& engine) {
    if (!engine.tt.trackWrites()) engine.tt.clear();
}

}  // namespace corvane
