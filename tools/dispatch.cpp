// Selection of a console tool by the first word of the command line.
#include "tools/console.h"
#include "tools/tools.h"

#include <cstring>

namespace corvane {
namespace {

struct Tool {
    const char* name;
    ToolEntry run;
    const char* summary;
};

// Checked in this order, each over exactly the length of its name, so any
// word that begins with a tool's name selects it ("benchmark" runs bench).
constexpr Tool tools[] = {
    {"bench", runBench, "bench [depth] [hashMB] [threads]  search the bench positions"},
    {"pdncheck", runPdnCheck, "pdncheck <file.pdn>...          check PDN game files"},
    {"exporttraining", runExportTraining, "exporttraining ...               write net training data"},
    {"selfplay", runSelfplay, "selfplay ...                     play self-play matches"},
    {"rescore", runRescore, "rescore ...                      re-score the positions of PDN games"},
    {"netcheck", runNetCheck, "netcheck ...                     check the nets' incremental updates"},
    {"savenets", runSaveNets, "savenets ...                     write the nets file"},
};

}  // namespace

ToolEntry findTool(const char* word) {
    for (const Tool& tool : tools)
        if (std::strncmp(word, tool.name, std::strlen(tool.name)) == 0) return tool.run;
    return nullptr;
}

int printToolList() {
    attachConsole();
    printMessage("Corvane Checkers 2.4\n\nTools:\n");
    for (const Tool& tool : tools) printMessage("  corvane %s\n", tool.summary);
    return 0;
}

}  // namespace corvane
