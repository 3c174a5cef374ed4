// Retrograde analysis over the entries of the three built-in tables.
//
// Every entry is a node of one graph. The forward pass generates each
// node's moves and maps every successor to its entry (through the same
// builtinDbIndex the probe uses, so colour-reversed successors carry a flip
// flag). The edges are then turned around, and wins and losses spread
// backwards from the terminal nodes: a node is won as soon as one successor
// is lost for the opponent, and lost once every successor is won for the
// opponent. Nodes never reached are draws.
#include "egdb/solver.h"

#include "board/movegen.h"
#include "egdb/builtin_index.h"

#include <array>

namespace corvane {
namespace {

constexpr u32 Offset3 = Wld2Entries;
constexpr u32 Offset4 = Wld2Entries + Wld3Entries;
constexpr u32 NodeCount = Wld2Entries + Wld3Entries + Wld4Entries;
constexpr u32 FlipBit = 0x80000000u;

// Piece codes of the 2-piece slots (white, black) and the 3-piece slots
// (white primary, white secondary, black).
constexpr int slot2Codes[4][2] = {
    {WhiteKing, BlackKing}, {WhiteKing, BlackMan}, {WhiteMan, BlackKing}, {WhiteMan, BlackMan}};
constexpr int slot3Codes[6][3] = {{WhiteKing, WhiteKing, BlackKing}, {WhiteKing, WhiteKing, BlackMan},
                                  {WhiteKing, WhiteMan, BlackKing},  {WhiteMan, WhiteMan, BlackKing},
                                  {WhiteKing, WhiteMan, BlackMan},   {WhiteMan, WhiteMan, BlackMan}};

bool validSquare(int code, int square) {
    return !((code == WhiteMan && square < 4) || (code == BlackMan && square >= 28));
}

// Squares of each compact pair number: first and second square.
struct PairSquares {
    std::array<u8, 2 * 868> squares{};
};

// The pair squares in the numbering of buildPairTable (which assigns
// numbers in the same loop order).
PairSquares pairSquares(int a, int b) {
    PairSquares out;
    int counter = 0;
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) {
            if ((a == b && j < i) || i == j || !validSquare(a, i) || !validSquare(b, j)) continue;
            out.squares[2 * counter] = static_cast<u8>(i);
            out.squares[2 * counter + 1] = static_cast<u8>(j);
            ++counter;
        }
    return out;
}

struct Decoder {
    PairSquares white[DbSlotCount];
    PairSquares black[DbSlotCount];

    Decoder() {
        for (int s = 0; s < DbSlotCount; ++s) {
            white[s] = pairSquares(dbSlots[s].whiteCodes[0], dbSlots[s].whiteCodes[1]);
            black[s] = pairSquares(dbSlots[s].blackCodes[0], dbSlots[s].blackCodes[1]);
        }
    }

    bool decode(int table, u32 entry, Position& p) const {
        int codes[4];
        int squares[4];
        int count;
        if (table == 2) {
            if (entry >= u32(Wld2Entries)) return false;
            const u32 slot = entry >> 11;
            p.sideToMove = static_cast<Colour>((entry >> 10) & 1);
            codes[0] = slot2Codes[slot][0];
            codes[1] = slot2Codes[slot][1];
            squares[0] = entry & 31;
            squares[1] = (entry >> 5) & 31;
            count = 2;
        } else if (table == 3) {
            if (entry >= u32(Wld3Entries)) return false;
            const u32 slot = entry >> 16;
            p.sideToMove = static_cast<Colour>((entry >> 15) & 1);
            for (int k = 0; k < 3; ++k) {
                codes[k] = slot3Codes[slot][k];
                squares[k] = (entry >> (5 * k)) & 31;
            }
            count = 3;
        } else {
            if (entry >= u32(Wld4Entries)) return false;
            int s = DbSlotCount - 1;
            while (u32(dbSlots[s].base) > entry) --s;
            const DbSlot& slot = dbSlots[s];
            const u32 r = entry - u32(slot.base);
            p.sideToMove = static_cast<Colour>(r & 1);
            const u32 q = r >> 1;
            const u32 wp = q % u32(slot.count1);
            const u32 bp = q / u32(slot.count1);
            codes[0] = slot.whiteCodes[0];
            codes[1] = slot.whiteCodes[1];
            codes[2] = slot.blackCodes[0];
            codes[3] = slot.blackCodes[1];
            squares[0] = white[s].squares[2 * wp];
            squares[1] = white[s].squares[2 * wp + 1];
            squares[2] = black[s].squares[2 * bp];
            squares[3] = black[s].squares[2 * bp + 1];
            count = 4;
        }
        p.black = p.white = p.kings = 0;
        for (int k = 0; k < count; ++k) {
            const u32 bit = 1u << squares[k];
            if (!validSquare(codes[k], squares[k]) || ((p.black | p.white) & bit)) return false;
            const bool whitePiece = codes[k] == WhiteMan || codes[k] == WhiteKing;
            (whitePiece ? p.white : p.black) |= bit;
            if (codes[k] >= BlackKing) p.kings |= bit;
        }
        p.reversiblePlies = 0;
        refreshPosition(p);
        return true;
    }
};

u32 nodeOf(const BuiltinDbIndex& index) {
    const u32 offset = index.pieces == 2 ? 0 : index.pieces == 3 ? Offset3 : Offset4;
    return (offset + index.entry) | (index.flip ? FlipBit : 0);
}

inline u8 winFor(Colour side) { return side == White ? u8(DbWhiteWins) : u8(DbBlackWins); }

void pack(std::vector<u8>& image, const std::vector<u8>& value, u32 first, u32 count) {
    for (u32 k = 0; k < count; ++k) image[k >> 2] |= static_cast<u8>(value[first + k] << (2 * (k & 3)));
}

}  // namespace

bool builtinEntryPosition(int table, u32 entry, Position& position) {
    static const Decoder decoder;
    return decoder.decode(table, entry, position);
}

SolvedTables solveBuiltinTables() {
    buildPairTables();
    const Decoder decoder;

    std::vector<u8> value(NodeCount, DbDraw);  // DbDraw until proven otherwise
    std::vector<u8> remaining(NodeCount, 0);   // moves not yet known to lose
    std::vector<u8> side(NodeCount, 0);
    std::vector<u8> valid(NodeCount, 0);
    std::vector<u32> queue;
    queue.reserve(NodeCount);

    // Forward pass: the successor entries of every node.
    std::vector<u32> firstEdge(NodeCount + 1, 0);
    std::vector<u32> edges;
    edges.reserve(40'000'000);
    for (u32 node = 0; node < NodeCount; ++node) {
        firstEdge[node] = static_cast<u32>(edges.size());
        const int table = node < Offset3 ? 2 : node < Offset4 ? 3 : 4;
        const u32 entry = node - (table == 2 ? 0 : table == 3 ? Offset3 : Offset4);
        Position p;
        if (!decoder.decode(table, entry, p)) continue;
        valid[node] = 1;
        side[node] = p.sideToMove;
        MoveList list;
        generateMoves(list, p);
        if (list.count == 0) {
            value[node] = winFor(opponentOf(p.sideToMove));
            queue.push_back(node);
            continue;
        }
        u32 successors[MoveList::Capacity];
        bool wins = false;
        for (int m = 0; m < list.count; ++m) {
            Position next = p;
            makeMove(next, list.moves[m]);
            const BuiltinDbIndex index = builtinDbIndex(next);
            if (index.pieces == 1) {  // the opponent's last piece was taken
                wins = true;
                break;
            }
            successors[m] = nodeOf(index);
        }
        if (wins) {
            value[node] = winFor(p.sideToMove);
            queue.push_back(node);
            continue;
        }
        edges.insert(edges.end(), successors, successors + list.count);
        remaining[node] = static_cast<u8>(list.count);
    }
    firstEdge[NodeCount] = static_cast<u32>(edges.size());

    // Turn the edges around: for each node, the nodes that move into it.
    std::vector<u32> firstPred(NodeCount + 1, 0);
    for (u32 e : edges) ++firstPred[(e & ~FlipBit) + 1];
    for (u32 n = 0; n < NodeCount; ++n) firstPred[n + 1] += firstPred[n];
    std::vector<u32> preds(edges.size());
    {
        std::vector<u32> fill(firstPred.begin(), firstPred.end() - 1);
        for (u32 node = 0; node < NodeCount; ++node)
            for (u32 e = firstEdge[node]; e < firstEdge[node + 1]; ++e)
                preds[fill[edges[e] & ~FlipBit]++] = node | (edges[e] & FlipBit);
    }
    edges = {};
    firstEdge = {};

    // Backward pass.
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const u32 node = queue[head];
        const u8 v = value[node];
        for (u32 k = firstPred[node]; k < firstPred[node + 1]; ++k) {
            const u32 pred = preds[k] & ~FlipBit;
            if (remaining[pred] == 0) continue;  // already decided
            const u8 seen = (preds[k] & FlipBit) ? u8(v ^ 3) : v;
            if (seen == winFor(static_cast<Colour>(side[pred]))) {
                value[pred] = seen;
                remaining[pred] = 0;
                queue.push_back(pred);
            } else if (--remaining[pred] == 0) {
                value[pred] = seen;
                queue.push_back(pred);
            }
        }
    }

    // Nodes left open are draws; entries of impossible positions hold 0.
    for (u32 n = 0; n < NodeCount; ++n)
        if (!valid[n]) value[n] = DbDraw;

    SolvedTables out;
    out.table2.assign(WldTable2Bytes, 0);
    out.table3.assign(WldTable3Bytes, 0);
    out.table4.assign(WldTable4ImageBytes, 0);
    pack(out.table2, value, 0, Wld2Entries);
    pack(out.table3, value, Offset3, Wld3Entries);
    pack(out.table4, value, Offset4, Wld4Entries);
    return out;
}

}  // namespace corvane
