// Binary nets images: read from memory into a list holding net 0, as the
// loader does; a complete image is then prepared for use like a loaded one.
#include "fuzz_util.h"
#include "nn/load_nets.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    NetList list;
    createLateEndNet(list);
    NetReader reader(data, size);
    const int loaded = readNetsImage(list, reader);
    fuzz::require(loaded >= 0 && loaded <= 9 && loaded <= list.size(), "loaded count within the list");
    fuzz::require(loaded == 0 || list.size() == 9, "nets 1-8 exist once the sizes were read");
    if (loaded == 9) prepareLoadedNets(list);
    return 0;
}
