// Text nets: the input is read both as the configuration text and as a
// net's weights file.
#include "fuzz_util.h"
#include "nn/text_nets.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TextNetsConfig config = parseTextNetsConfig(fuzz::text(data, size));
    (void)validPerspectiveSizes(config.sizes);

    static NetList list = [] {
        NetList l;
        createLateEndNet(l);
        return l;
    }();
    const std::string& path = fuzz::writeScratch("text_nets", data, size);
    (void)loadTextNetWeights(list[0], path.c_str());
    return 0;
}
