// Move generation in the fixed order and move application.
#include "board/movegen.h"

#include <bit>
#include <cstring>

#include "board/move_path.h"

namespace corvane {
namespace {

// jumpLand[d][b]: where a jump from b in direction d lands, 33 off board.
struct JumpLand {
    u8 v[4][32] = {};
    constexpr JumpLand() {
        // Worked out at compile time. From bit 0, UpRight passes over 4 and lands on 9, so
        // v[UpRight][0] is 9; UpLeft leaves the board at once and gives 33.
        for (const Direction d : AllDirections)
            for (int b = 0; b < 32; ++b) v[d][b] = jumpTarget(d, b);
    }
};
constexpr JumpLand jumpLand;

// The whole-set shifts must agree with the neighbour table square by square.
constexpr bool backOfMatchesNeighbours() {
    for (const Direction d : AllDirections)
        for (int x = 0; x < 32; ++x) {
            // backOf(d, x) has to be the squares whose neighbour in direction d lies in x. For x =
            // 9 and UpRight that is bit 4 alone.
            u32 expected = 0;
            for (int b = 0; b < 32; ++b)
                if (neighbourTable[d][b] == x) expected |= 1u << b;
            if (backOf(d, 1u << x) != expected) return false;
        }
    return true;
}
static_assert(backOfMatchesNeighbours());

// Direction orders, by side: men use the first two, kings all four.
constexpr Direction stepDirections[2][4] = {{UpLeft, UpRight, DownLeft, DownRight},
                                            {DownLeft, DownRight, UpLeft, UpRight}};
// The order within a row fixes the order of the generated moves, and the later jumps use a
// different one, so the two tables cannot be merged without reordering the list. Each row starts
// with the side's two forward directions, because a man's loop stops after two entries.
constexpr Direction firstJumpDirections[2][4] = {{UpLeft, UpRight, DownRight, DownLeft},
                                                 {DownLeft, DownRight, UpRight, UpLeft}};
constexpr Direction laterJumpDirections[2][4] = {{UpRight, UpLeft, DownRight, DownLeft},
                                                 {DownRight, DownLeft, UpRight, UpLeft}};

// Pieces that can step (or jump, when target is the set of squares that
// have an opponent with an empty square beyond) in a side's directions.
inline u32 forwardOf(Colour side, u32 x) {
    return side == Black ? backOf(UpRight, x) | backOf(UpLeft, x) : backOf(DownLeft, x) | backOf(DownRight, x);
}

// Works backwards from the landing squares: the squares with an empty neighbour in direction d,
// cut down to those holding an opponent, then one more step back to where the jumper stands. With
// 9 empty and an opponent on 4, UpRight yields bit 0.
inline u32 jumpersIn(Direction d, u32 opponents, u32 empty) { return backOf(d, opponents & backOf(d, empty)); }

// Continues a capture path from square; k counts the jumps made after the
// first. opponents no longer holds the pieces captured so far, so they can
// be neither jumped again nor landed on.
void extendJump(MoveList& list, const Direction* directions, int directionCount, u32 opponents,
                u32 empty, int square, int k) {
    // A path is stored only where no further jump exists, so a capture that could go on is not
    // listed in its shorter form.
    bool extended = false;
    for (int i = 0; i < directionCount; ++i) {
        const Direction d = directions[i];
        const int over = neighbourTable[d][square];
        const int land = jumpLand.v[d][square];
        // Off the board both squares are 33, so this test relies on squareBit[33] having no bit in
        // common with the sets.
        if ((opponents & squareBit[over]) && (empty & squareBit[land])) {
            extended = true;
            const int shift = 15 + 2 * k;
            // The mask drops the directions a previous branch left at this depth and beyond. For k
            // = 1 the shift is 17, and bits 0 to 16 stay.
            const u64 keep = (u64{1} << shift) - 1;
            list.scratch = static_cast<u32>((list.scratch & keep) | (u64(d) << shift));
            extendJump(list, directions, directionCount, opponents & ~squareBit[over], empty, land,
                       k + 1);
        }
    }
    // k later jumps and the first one make k + 1. The count field is still zero in scratch, so it
    // can be or-ed in. A man going from 0 over 4 to 9 and then UpLeft over 12 to 16 gives 0 | 9 <<
    // 5 | 1 << 15 | 2 << 10 = 35104.
    if (!extended && list.count < MoveList::Capacity)
        list.moves[list.count++] = list.scratch | static_cast<u32>(k + 1) << 10;
}

// Black's pieces are taken from the highest bit down, White's from the lowest up: of bits 3 and 8,
// Black gets 8 first and White 3. pieces must not be zero, or the result is no square.
inline int nextPiece(Colour side, u32 pieces) {
    return side == Black ? 31 - std::countl_zero(pieces) : std::countr_zero(pieces);
}

}  // namespace

u32 stepMovers(const Position& p, Colour side) {
    const u32 own = side == Black ? p.black : p.white;
    const u32 movers = forwardOf(side, p.empty) & own;
    const u32 ownKings = own & p.kings;
    // The opponent's forward directions are this side's backward ones, which are open to kings
    // alone.
    return ownKings ? movers | (forwardOf(opponentOf(side), p.empty) & ownKings) : movers;
}

namespace {

// Jumpers of one side; the backward directions only matter when it has kings.
template <Colour Side>
inline u32 capturersOf(const Position& p) {
    constexpr Direction forward = Side == Black ? UpRight : DownLeft;
    constexpr Direction forward2 = Side == Black ? UpLeft : DownRight;
    constexpr Direction backward = Side == Black ? DownLeft : UpRight;
    constexpr Direction backward2 = Side == Black ? DownRight : UpLeft;
    const u32 own = Side == Black ? p.black : p.white;
    const u32 opp = Side == Black ? p.white : p.black;
    // p.empty is enough here, although the generator also counts the start square as empty: a
    // first jump cannot land where it began.
    u32 movers = own & (jumpersIn(forward, opp, p.empty) | jumpersIn(forward2, opp, p.empty));
    if (const u32 ownKings = own & p.kings)
        movers |= ownKings & (jumpersIn(backward, opp, p.empty) | jumpersIn(backward2, opp, p.empty));
    return movers;
}

}  // namespace

u32 capturers(const Position& p, Colour side) {
    return side == Black ? capturersOf<Black>(p) : capturersOf<White>(p);
}

// Overwrites whatever the list held. movers must be pieces of side; one that has no jump adds
// nothing, since each first jump is tested again below.
void generateCaptures(MoveList& list, Colour side, const Position& p, u32 movers) {
    list.count = 0;
    list.captureCount = 0;
    const u32 opponents = side == Black ? p.white : p.black;
    while (movers) {
        const int from = nextPiece(side, movers);
        movers &= ~squareBit[from];
        const bool king = p.kings & squareBit[from];
        // Settled once for the whole capture: a man keeps its two forward directions to the end of
        // the path, and crowning is left to makeMove.
        const int directionCount = king ? 4 : 2;
        // The piece's own square counts as empty: a king may pass over or
        // end on the square it started from.
        const u32 empty = p.empty | squareBit[from];
        for (int i = 0; i < directionCount; ++i) {
            const Direction d = firstJumpDirections[side][i];
            const int over = neighbourTable[d][from];
            const int land = jumpLand.v[d][from];
            if ((opponents & squareBit[over]) && (empty & squareBit[land])) {
                // This assignment also clears the jump directions and count left from the path
                // before.
                list.scratch = static_cast<u32>(from | land << 5);
                extendJump(list, laterJumpDirections[side], directionCount,
                           opponents & ~squareBit[over], empty, land, 0);
            }
        }
    }
    list.captureCount = list.count;
}

void generateMoves(MoveList& list, const Position& p) {
    const Colour side = p.sideToMove;
    // Capturing is compulsory: a single piece that can jump rules out all simple moves.
    if (const u32 jumpers = capturers(p, side)) {
        generateCaptures(list, side, p, jumpers);
        return;
    }
    list.count = 0;
    list.captureCount = 0;
    for (u32 movers = stepMovers(p, side); movers;) {
        const int from = nextPiece(side, movers);
        movers &= ~squareBit[from];
        const int directionCount = (p.kings & squareBit[from]) ? 4 : 2;
        for (int i = 0; i < directionCount; ++i) {
            const Direction d = stepDirections[side][i];
            const int to = neighbourTable[d][from];
            // The jump count bits stay 0, which marks a simple move. The word cannot equal NoMove,
            // because from and to differ and so are not both 0.
            if ((p.empty & squareBit[to]) && list.count < MoveList::Capacity)
                list.moves[list.count++] = static_cast<Move>(from | to << 5 | d << 20);
        }
    }
}

namespace {

// The number of complete capture paths from square, counted the way
// extendJump lists them.
int countJumpPaths(const Direction* directions, int directionCount, u32 opponents, u32 empty, int square) {
    int paths = 0;
    for (int i = 0; i < directionCount; ++i) {
        const Direction d = directions[i];
        const int over = neighbourTable[d][square];
        const int land = jumpLand.v[d][square];
        if ((opponents & squareBit[over]) && (empty & squareBit[land]))
            paths += countJumpPaths(directions, directionCount, opponents & ~squareBit[over], empty, land);
    }
    // Reached after at least one jump, so a square with no way on is the end of one complete path.
    // The jump test above must stay the same as extendJump's, or countMoves and generateMoves
    // would disagree.
    return paths ? paths : 1;
}

template <Colour Side>
int countMovesOf(const Position& p) {
    constexpr Direction forward = Side == Black ? UpRight : DownLeft;
    constexpr Direction forward2 = Side == Black ? UpLeft : DownRight;
    constexpr Direction backward = Side == Black ? DownLeft : UpRight;
    constexpr Direction backward2 = Side == Black ? DownRight : UpLeft;
    const u32 own = Side == Black ? p.black : p.white;
    const u32 ownKings = own & p.kings;
    if (u32 movers = capturersOf<Side>(p)) {
        const u32 opponents = Side == Black ? p.white : p.black;
        int paths = 0;
        // The order of the pieces does not matter for a count, so the lowest bit is simply cleared
        // each time.
        for (; movers; movers &= movers - 1) {
            const int from = std::countr_zero(movers);
            const int directionCount = (ownKings & squareBit[from]) ? 4 : 2;
            const u32 empty = p.empty | squareBit[from];
            for (int i = 0; i < directionCount; ++i) {
                const Direction d = firstJumpDirections[Side][i];
                const int over = neighbourTable[d][from];
                const int land = jumpLand.v[d][from];
                if ((opponents & squareBit[over]) && (empty & squareBit[land]))
                    paths += countJumpPaths(laterJumpDirections[Side], directionCount,
                                            opponents & ~squareBit[over], empty, land);
            }
        }
        // generateCaptures drops paths beyond the list's capacity, and the count is capped to
        // match it.
        return paths < MoveList::Capacity ? paths : MoveList::Capacity;
    }
    // Each direction is counted by itself, so a piece that can step two ways counts twice; joining
    // the sets first would count it once. No cap is needed: the board has 49 pairs of diagonal
    // neighbours and each allows at most one step, well below 128.
    int count = popCount(backOf(forward, p.empty) & own) +
                popCount(backOf(forward2, p.empty) & own);
    if (ownKings)
        count += popCount(backOf(backward, p.empty) & ownKings) +
                 popCount(backOf(backward2, p.empty) & ownKings);
    return count;
}

}  // namespace

int countMoves(const Position& p) {
    return p.sideToMove == Black ? countMovesOf<Black>(p) : countMovesOf<White>(p);
}

namespace {

constexpr int manCode(Colour side) { return side == Black ? BlackMan : WhiteMan; }

// The crowning of a man that ended its move on row 0 or row 7; returns the
// code of the piece that stands there now.
inline int crownIfOnLastRow(Position& p, int square, int code) {
    // One mask serves both sides, since a man moves forward only and cannot arrive on its own home
    // row. The caller has already put the man's key for this square into the hash; here it is
    // exchanged for the king's, whose code is 4 higher.
    if (squareBit[square] & CrowningRows) {
        p.hash ^= hashKeys[square][code] ^ hashKeys[square][code + 4];
        p.kings |= squareBit[square];
        return code + 4;
    }
    return code;
}

// Kept out of line so that the common simple move stays small.
[[gnu::noinline]] void makeCapture(Position& p, Move move, Colour side, MoveEffect& effect) {
    // makeMove has already passed the turn and changed the hash for it, so the mover comes in as
    // side. The king bit has to be read before the loop moves it.
    const int from = moveFrom(move);
    const bool king = p.kings & squareBit[from];
    const int code = manCode(side) + (king ? 4 : 0);
    const int opponentMan = manCode(opponentOf(side));
    u32& own = side == Black ? p.black : p.white;
    u32& opp = side == Black ? p.white : p.black;
    i8& opponentCount = side == Black ? p.whiteCount : p.blackCount;

    // The record is written once at the end: its bytes may alias the
    // position, and stores into it inside the loop would make the compiler
    // load the position's fields again after each of them.
    u8 capturedSquares[MaxJumps];
    u8 capturedPieces[MaxJumps];
    int current = from;
    int taken = 0;
    forEachJump(move, [&](int over, int land) {
        const u32 overBit = squareBit[over];
        const u32 change = squareBit[current] | squareBit[land];
        // Read before the captured piece's king bit is cleared below; afterwards a king would be
        // recorded and hashed as a man.
        const int capturedCode = opponentMan + ((p.kings & overBit) ? 4 : 0);
        capturedSquares[taken] = static_cast<u8>(over);
        capturedPieces[taken] = static_cast<u8>(capturedCode);
        ++taken;
        --opponentCount;
        p.hash ^= hashKeys[current][code] ^ hashKeys[land][code] ^ hashKeys[over][capturedCode];
        // Each jump moves the piece one landing on, so squares in between cancel out: 0 to 9 to 16
        // flips bits 0 and 9, then 9 and 16, leaving 0 and 16 changed. A king that ends on its
        // start square comes out right too.
        own ^= change;
        opp &= ~overBit;
        p.kings &= ~overBit;
        if (king) p.kings ^= change;
        p.empty = (p.empty ^ change) | overBit;
        current = land;
    });
    p.reversiblePlies = 0;
    // Crowning waits for the last landing, so the loop can use one piece code throughout.
    const int arrived = king ? code : crownIfOnLastRow(p, current, code);
    effect.from = static_cast<u8>(from);
    effect.to = static_cast<u8>(current);
    effect.moved = static_cast<u8>(code);
    effect.arrived = static_cast<u8>(arrived);
    effect.captureCount = static_cast<u8>(taken);
    effect.irreversible = true;
    // The whole arrays are copied, but only the first captureCount entries have a meaning.
    std::memcpy(effect.capturedSquares, capturedSquares, sizeof capturedSquares);
    std::memcpy(effect.capturedPieces, capturedPieces, sizeof capturedPieces);
}

}  // namespace

// Applies the move without checking it. It must be a legal move of p: the exclusive-ors below
// assume that from is occupied and to is empty, and would corrupt the sets and the hash otherwise.
void makeMove(Position& p, Move move, MoveEffect& effect) {
    const Colour side = p.sideToMove;
    p.sideToMove = opponentOf(side);
    p.hash ^= sideKey;
    if (isCapture(move)) return makeCapture(p, move, side, effect);

    const int from = moveFrom(move);
    const int to = moveTo(move);
    const u32 change = squareBit[from] | squareBit[to];
    const bool king = p.kings & squareBit[from];
    const int code = manCode(side) + (king ? 4 : 0);
    if (side == Black)
        p.black ^= change;
    else
        p.white ^= change;
    p.empty ^= change;
    p.hash ^= hashKeys[from][code] ^ hashKeys[to][code];
    int arrived = code;
    if (king) {
        p.kings ^= change;
        ++p.reversiblePlies;
    } else {
        p.reversiblePlies = 0;
        arrived = crownIfOnLastRow(p, to, code);
    }
    // Written after the position, as in makeCapture.
    effect.from = static_cast<u8>(from);
    effect.to = static_cast<u8>(to);
    effect.moved = static_cast<u8>(code);
    effect.arrived = static_cast<u8>(arrived);
    effect.captureCount = 0;
    effect.irreversible = !king;
}

Position partwayThrough(const Position& before, const MoveEffect& effect, int jumps, int landing) {
    assert(jumps >= 1 && jumps <= effect.captureCount);
    Position p = before;
    const bool black = colourOf(effect.moved) == Black;
    u32& own = black ? p.black : p.white;
    u32& opp = black ? p.white : p.black;
    // Cleared and then set, not flipped: a king's capture can bring it back to its start square,
    // where a flip would remove it.
    own = (own & ~squareBit[effect.from]) | squareBit[landing];
    p.kings &= ~squareBit[effect.from];
    // Goes by moved, not arrived, so a man standing on the last row is still shown as a man.
    if (effect.moved >= BlackKing) p.kings |= squareBit[landing];
    for (int j = 0; j < jumps; ++j) {
        opp &= ~squareBit[effect.capturedSquares[j]];
        p.kings &= ~squareBit[effect.capturedSquares[j]];
    }
    // Only the piece sets were edited above; the empty squares, counts and hash in p are still
    // those of before until this call.
    refreshPosition(p);
    return p;
}

}  // namespace corvane
