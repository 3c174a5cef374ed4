// Trice numbering: a placement built from the input's bytes is either
// refused (-1) or numbered inside its file; a position's placement, when it
// has one, is numbered inside the file of its material.
#include "egdb/trice.h"
#include "fuzz_util.h"

#include <cstring>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 + 4 + 12) return 0;
    const int file = data[0] % TriceFileCount;
    TricePlacement placement{};
    for (int g = 0; g < 4; ++g) placement.count[g] = data[1 + g] % 5;  // 0..4: one more than a group holds
    for (int g = 0; g < 4; ++g)
        for (int k = 0; k < 3; ++k) placement.squares[g][k] = static_cast<int>(static_cast<int8_t>(data[5 + 3 * g + k]));
    const i64 entry = triceEntry(file, placement);
    const TriceLayout& layout = triceLayout(file);
    fuzz::require(entry == -1 || (entry >= 0 && static_cast<u64>(entry) < layout.size), "entry inside its file");

    if (size >= 17 + 12) {
        Position p{};
        u32 sets[3];
        std::memcpy(sets, data + 17, sizeof sets);
        p.black = sets[0];
        p.white = sets[1] & ~sets[0];
        p.kings = sets[2] & (p.black | p.white);
        p.sideToMove = static_cast<Colour>(data[0] & 1);
        refreshPosition(p);
        TricePlacement of{};
        if (tricePlacementOf(p, of)) {
            const int f = triceFileOf(of.count[GroupSK], of.count[GroupSM], of.count[GroupOK], of.count[GroupOM]);
            if (f >= 0) {
                const i64 e = triceEntry(f, of);
                fuzz::require(e >= -1 && e < static_cast<i64>(triceLayout(f).size), "a position's entry");
            }
        }
    }
    return 0;
}
