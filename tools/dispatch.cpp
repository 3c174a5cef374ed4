// Selection of a console tool by the first word of the command line, and
// the words every command-line program answers: help, version, a tool's
// --help, and a word that names no tool.
#include "tools/analyse.h"
#include "tools/console.h"
#include "tools/makebook.h"
#include "tools/match.h"
#include "tools/program_version.h"
#include "tools/selfplay.h"
#include "tools/tools.h"

#include "nn/simd.h"

#include <cstring>
#include <filesystem>
#include <string_view>

namespace corvane {
namespace {

struct Tool {
    const char* name;
    ToolEntry run;
    const char* summary;
    const char* usage;  // the line the tool prints when its arguments are wrong
};

// Checked in this order, each over exactly the length of its name, so any
// word that begins with a tool's name selects it ("benchmark" runs bench).
constexpr Tool tools[] = {
    {"bench", runBench, "bench [depth] [hashMB] [threads]       search the 19 bench positions",
     "usage : bench [depth [hashMB [threads]]]"},
    {"pdncheck", runPdnCheck, "pdncheck <file.pdn> [more files]       check PDN game files",
     "usage : pdncheck <file.pdn> [more files]"},
    {"exporttraining", runExportTraining, "exporttraining <file.pdn> [more] ...   write net training data under NN/",
     "usage : exporttraining [--result-weight 0..1] [--eval-scale S] <file.pdn> [more files]  (writes to NN\\ in "
     "the current folder)"},
    {"selfplay", runSelfplay, "selfplay <out.pdn> [--games N] ...     play self-play matches", SelfplayUsage},
    {"rescore", runRescore, "rescore <out.pdn> <in.pdn> [more] ...  re-search the positions of PDN games",
     RescoreUsage},
    {"analyse", runAnalyse, "analyse <out.pdn> <in.pdn> [more] ...  annotate games: every position searched",
     AnalyseUsage},
    {"netcheck", runNetCheck, "netcheck <out.txt> <in.pdn> [more] ... check the nets' incremental updates",
     "usage : netcheck <out.txt> <in.pdn> [more] [--max N]"},
    {"savenets", runSaveNets, "savenets <out.cvn>                     write the loaded nets as a nets file",
     "usage : savenets <out.cvn>"},
    {"match", runMatch, "match <nets-A> <nets-B> [--games N] ... play two sets of nets against each other",
     MatchUsage},
    {"makebook", runMakeBook, "makebook <out.cvb> <games.pdn> [more] ... build an opening book from games",
     MakeBookUsage},
    {"makedtw", runMakeDtw, "makedtw <folder> [--pieces N] ...      make the distance-to-win files",
     "usage : makedtw <folder> [--pieces N] [--threads T]"},
    {"checkdtw", runCheckDtw, "checkdtw <folder> [--pieces N] ...     check the distance-to-win files",
     "usage : checkdtw <folder> [--pieces N] [--threads T]"},
};

// A game file named first, as a file manager passes it, is the window's to
// open: a name that ends in ".pdn" even when it begins with a tool's name
// ("match_games.pdn" must not start a match), and any other file that
// exists when no tool claims the word.
bool endsWithPdn(std::string_view word) {
    if (word.size() < 4) return false;
    const std::string_view end = word.substr(word.size() - 4);
    return end[0] == '.' && (end[1] | 0x20) == 'p' && (end[2] | 0x20) == 'd' && (end[3] | 0x20) == 'n';
}

bool isExistingFile(const char* word) {
    std::error_code error;
    return std::filesystem::is_regular_file(word, error);
}

const Tool* toolFor(const char* word) {
    for (const Tool& tool : tools)
        if (std::strncmp(word, tool.name, std::strlen(tool.name)) == 0) return &tool;
    return nullptr;
}

bool isHelpWord(std::string_view word) { return word == "--help" || word == "-h" || word == "help"; }

void printTools() {
    printMessage("Tools:\n");
    for (const Tool& tool : tools) printMessage("  corvane %s\n", tool.summary);
}

int printToolHelp(const Tool& tool) {
    attachConsole();
    printMessage("corvane %s\n%s\n", tool.summary, tool.usage);
    return 0;
}

// The instruction set the compiler was allowed to use everywhere, and the
// kernels the nets run with on this processor (chosen at start-up).
const char* buildVectorLevel() {
#if defined(__AVX512F__)
    return "avx512";
#elif defined(__AVX2__)
    return "avx2";
#elif defined(__SSE4_2__)
    return "sse4.2";
#elif defined(__SSE2__)
    return "sse2";
#else
    return "scalar";
#endif
}

int unknownTool(const char* word) {
    attachConsole();
    printMessage("unknown tool \"%s\"\n\n", word);
    printTools();
    printMessage("\ncorvane --help tells more.\n");
    return UnknownToolExit;
}

}  // namespace

ToolEntry findTool(const char* word) {
    const Tool* tool = toolFor(word);
    return tool ? tool->run : nullptr;
}

int printToolList() {
    attachConsole();
    printMessage("%s\n\n", ProgramTitle);
    printTools();
    return 0;
}

int printHelp() {
    attachConsole();
    printMessage("%s\n\n"
                 "usage : corvane                      open the board window\n"
                 "        corvane <games.pdn>          open a game file in the board window\n"
                 "        corvane <tool> [arguments]   run a console tool (any word that begins with its name)\n"
                 "        corvane <tool> --help        that tool's usage\n"
                 "        corvane --help | -h | help   this text\n"
                 "        corvane --version            version, nets and vector code\n\n",
                 ProgramTitle);
    printTools();
    printMessage("\nExit codes: 0 success, 1 a tool failed or its arguments were wrong, 2 no such tool.\n");
    return 0;
}

int printVersion() {
    attachConsole();
    printMessage("%s\n", ProgramTitle);
    printMessage("Nets : %s (built in)\n", BuiltinNetsName);
    printMessage("Vector level : built for %s, running %s kernels\n", buildVectorLevel(),
                 simdLevelName(activeSimdLevel()));
    return 0;
}

std::optional<int> runCommandLine(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    rememberCommandWords(argc, argv);
    const std::string_view word = argv[1];
    if (isHelpWord(word)) {
        // "corvane help bench" is "corvane bench --help"; help about a tool
        // that does not exist is refused as running it would be.
        if (word == "help" && argc >= 3) {
            if (const Tool* tool = toolFor(argv[2])) return printToolHelp(*tool);
            return unknownTool(argv[2]);
        }
        return printHelp();
    }
    if (word == "--version") return printVersion();
    if (endsWithPdn(word)) return std::nullopt;
    if (const Tool* tool = toolFor(argv[1])) {
        if (argc >= 3 && (std::string_view(argv[2]) == "--help" || std::string_view(argv[2]) == "-h"))
            return printToolHelp(*tool);
        return tool->run(argc - 1, argv + 1);
    }
    // Other options are the window's (Qt's own, such as -platform).
    if (word.starts_with('-') || isExistingFile(argv[1])) return std::nullopt;
    return unknownTool(argv[1]);
}

}  // namespace corvane
