// Program entry: a first word that begins with a tool's name runs that tool
// and its result is the exit code; anything else starts the window (or,
// built without one, prints the list of tools).
#include "tools/tools.h"

int main(int argc, char** argv) {
    if (argc >= 2)
        if (const corvane::ToolEntry tool = corvane::findTool(argv[1])) return tool(argc - 1, argv + 1);
    return corvane::printToolList();
}
