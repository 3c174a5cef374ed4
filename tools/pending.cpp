// Tools that are not built yet: each says so and fails.
#include "tools/console.h"
#include "tools/tools.h"

namespace corvane {
namespace {

int notBuilt(const char* name) {
    attachConsole();
    printMessage("%s is not built yet.\n", name);
    return 1;
}

}  // namespace

int runExportTraining(int, char**) { return notBuilt("exporttraining"); }
int runNetCheck(int, char**) { return notBuilt("netcheck"); }
int runSaveNets(int, char**) { return notBuilt("savenets"); }

}  // namespace corvane
