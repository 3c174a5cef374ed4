// The engine library's board reader: any 8x8 array of cell codes and any
// side is read or refused with a reason; a board that is read writes back
// to the same cells, and every legal move of it fills a move record whose
// cells are on the board and whose path ends where the move ends.
#include "board/movegen.h"
#include "fuzz_util.h"
#include "library/board_codes.h"

#include <cstring>

using namespace corvane;

namespace {

bool onBoard(const coor& c) { return c.x >= 0 && c.x < 8 && c.y >= 0 && c.y < 8 && ((c.x + c.y) & 1) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 65) return 0;
    // One byte a cell; codes 0-15 cover every piece code and many that mean
    // nothing, and the high bit makes a few huge or negative ones.
    int board[8][8];
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) {
            const std::uint8_t b = data[8 * x + y];
            board[x][y] = (b & 0x80) ? static_cast<int>(static_cast<std::int8_t>(b)) * 1000 : (b & 15);
        }
    const Colour side = static_cast<Colour>(data[64] & 1);
    Position p{};
    const BoardProblem problem = readBoard(board, side, p);
    if (problem != BoardProblem::None) {
        fuzz::require(std::strlen(boardProblemText(problem)) > 0, "a refusal says why");
        return 0;
    }
    fuzz::require(p.hash == computeHash(p), "the hash of a read board");
    int written[8][8];
    writeBoard(p, written);
    fuzz::require(std::memcmp(written, board, sizeof board) == 0, "a read board writes back to the same cells");

    MoveList list;
    generateMoves(list, p);
    for (int i = 0; i < list.count; ++i) {
        CBmove record{};
        fillMoveRecord(p, list.moves[i], record);
        fuzz::require(onBoard(record.from) && onBoard(record.to), "the move's cells are on the board");
        fuzz::require(record.jumps >= 0 && record.jumps <= 12, "at most twelve pieces taken");
        const int landings = record.jumps > 0 ? record.jumps : 1;
        fuzz::require(record.path[landings].x == record.to.x && record.path[landings].y == record.to.y,
                      "the path ends where the move ends");
        for (int j = 0; j < record.jumps; ++j) fuzz::require(onBoard(record.del[j]), "taken pieces are on the board");
    }
    return 0;
}
