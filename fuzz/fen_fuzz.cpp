// FEN reading: any text parses or is refused without reading past its end;
// a position that parses writes back to a text that parses to the same
// position and writes the same text again, and has at most 12 pieces a
// side.
#include "board/position.h"
#include "fuzz_util.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Position p{};
    std::string why;
    if (!parseFen(fuzz::text(data, size), p, &why)) {
        fuzz::require(!why.empty(), "a refusal says why");
        return 0;
    }
    fuzz::require(p.hash == computeHash(p), "the hash of a parsed position");
    fuzz::require((p.black & p.white) == 0 && (p.kings & ~(p.black | p.white)) == 0, "piece sets agree");
    fuzz::require(p.blackCount <= 12 && p.whiteCount <= 12, "at most 12 pieces a side");
    const std::string written = writeFen(p);
    Position again{};
    fuzz::require(parseFen(written, again), "a written FEN parses");
    fuzz::require(again == p, "parse-write-parse gives the same position");
    fuzz::require(writeFen(again) == written, "writing is stable");
    return 0;
}
