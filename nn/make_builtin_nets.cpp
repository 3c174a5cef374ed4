// Build-time tool: writes the nets image the program carries until trained
// nets exist: the built-in sizes, the 8-bit layer-1 flag set, every weight
// zero. It is written by saveNets from freshly built nets, so it has
// exactly the layout the loader reads.
//   corvane_make_nets <output file>
#include <cstdio>

#include "nn/save_nets.h"

int main(int argc, char** argv) {
    using namespace corvane;
    if (argc != 2) {
        std::printf("usage: corvane_make_nets <output file>\n");
        return 1;
    }
    NetList list;
    createLateEndNet(list);
    createPerspectiveNets(list, BuiltinNetSizes);
    for (auto& net : list.nets) net->loaded = true;
    list.int8HiddenFlag = true;
    if (!saveNets(list, argv[1])) {
        std::printf("Can't write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
