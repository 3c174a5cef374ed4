// Selection of a console tool by the first word of the command line.
#include "tools/console.h"
#include "tools/program_version.h"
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
    {"bench", runBench, "bench [depth] [hashMB] [threads]       search the 19 bench positions"},
    {"pdncheck", runPdnCheck, "pdncheck <file.pdn> [more files]       check PDN game files"},
    {"exporttraining", runExportTraining, "exporttraining <file.pdn> [more] ...   write net training data under NN/"},
    {"selfplay", runSelfplay, "selfplay <out.pdn> [--games N] ...     play self-play matches"},
    {"rescore", runRescore, "rescore <out.pdn> <in.pdn> [more] ...  re-search the positions of PDN games"},
    {"netcheck", runNetCheck, "netcheck <out.txt> <in.pdn> [more] ... check the nets' incremental updates"},
    {"savenets", runSaveNets, "savenets <out.cvn>                     write the loaded nets as a nets file"},
    {"match", runMatch, "match <nets-A> <nets-B> [--games N] ... play two sets of nets against each other"},
    {"makebook", runMakeBook, "makebook <out.cvb> <games.pdn> [more] ... build an opening book from games"},
    {"makedtw", runMakeDtw, "makedtw <folder> [--pieces N] ...      make the distance-to-win files"},
    {"checkdtw", runCheckDtw, "checkdtw <folder> [--pieces N] ...     check the distance-to-win files"},
};

}  // namespace

ToolEntry findTool(const char* word) {
    for (const Tool& tool : tools)
        if (std::strncmp(word, tool.name, std::strlen(tool.name)) == 0) return tool.run;
    return nullptr;
}

int printToolList() {
    attachConsole();
    printMessage("%s\n\nTools:\n", ProgramTitle);
    for (const Tool& tool : tools) printMessage("  corvane %s\n", tool.summary);
    return 0;
}

}  // namespace corvane
