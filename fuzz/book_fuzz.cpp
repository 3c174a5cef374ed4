// Opening book files: any bytes load (a cut last record ignored), and the
// book then answers for the start position with legal moves only.
#include "board/movegen.h"
#include "book/book.h"
#include "fuzz_util.h"

#include <memory>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One book for every run, emptied in place (a fresh 5 MB block per run
    // would cost more than the reading).
    static const std::unique_ptr<OpeningBook> book = createOpeningBook();
    if (!book) return 0;
    std::destroy_at(book.get());
    std::construct_at(book.get());
    const std::string& path = fuzz::writeScratch("book", data, size);
    fuzz::require(loadBook(*book, path) == 1, "an existing file loads");
    Position start;
    setStartPosition(start);
    BookMoves found;
    const int count = findBookMoves(*book, start, found);
    fuzz::require(count >= 0 && count <= MoveList::Capacity, "book moves within a move list");
    Move move = NoMove;
    std::mt19937_64 random(1);
    if (chooseBookMove(*book, start, random, move) != BookNoMove) {
        MoveList list;
        generateMoves(list, start);
        bool legal = false;
        for (const Move m : list) legal = legal || m == move;
        fuzz::require(legal, "a chosen book move is legal");
    }
    return 0;
}
