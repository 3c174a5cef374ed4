// savenets <out.cvn>: writes the loaded nets back as a nets file, so nets
// trained outside the program and loaded as text nets can be packed into
// the compact file the program reads.
#include "base/file.h"
#include "nn/save_nets.h"
#include "search/engine.h"
#include "tools/console.h"
#include "tools/nettools.h"
#include "tools/tool_args.h"
#include "tools/tool_engine.h"
#include "tools/tools.h"

#include <memory>
#include <string>

namespace corvane {

int runSaveNets(int argc, char** argv) {
    attachConsole();
    // One output file and nothing else: an option ("--help") or a second
    // name would otherwise be taken as, or lose to, the output.
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
        printMessage("usage : savenets <out.cvn>\n");
        return 1;
    }
    const std::string path = argv[1];
    const auto owned = std::make_unique<Engine>();
    Engine& engine = *owned;
    if (!setUpToolEngine(engine, "", 32)) return 1;

    // The files the nets were read from are never written over: a failed
    // write would leave the program without its nets.
    if (isAnInput(path, netsInputFiles(engine.nets))) {
        printMessage("Can't write %s : the nets were loaded from it\n", path.c_str());
        return 1;
    }

    const auto image = writeNetsImage(engine.nets);
    if (!image) {
        printMessage(
            "Can't save the nets to %s : they need to be loaded, and in the form the nets file holds (see "
            "checkersNN)\n",
            path.c_str());
        return 1;
    }
    // Written whole or not at all: the file at path stays as it was on
    // any failure.
    std::string error;
    if (!writeWholeFile(path, *image, &error)) {
        printMessage("%s\n", cannotWriteMessage(path, error).c_str());
        return 1;
    }
    printMessage("saved %d nets to %s\n", engine.nets.size(), path.c_str());
    return 0;
}

}  // namespace corvane
