// Hashing, the start position and FEN text.
#include "board/position.h"

#include <bit>

namespace corvane {

u64 computeHash(const Position& p) {
    u64 hash = p.sideToMove == Black ? sideKey : 0;
    for (u32 occupied = p.black | p.white; occupied; occupied &= occupied - 1) {
        const int bit = std::countr_zero(occupied);
        hash ^= hashKeys[bit][pieceCode(p, bit)];
    }
    return hash;
}

void refreshPosition(Position& p) {
    p.empty = ~(p.black | p.white);
    p.blackCount = static_cast<i8>(std::popcount(p.black));
    p.whiteCount = static_cast<i8>(std::popcount(p.white));
    p.hash = computeHash(p);
}

void setStartPosition(Position& p) {
    p = Position{};
    p.black = 0x00000fffu;
    p.white = 0xfff00000u;
    refreshPosition(p);
}

namespace {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// The side letter and a colon, then any number of items: 'W' or 'B' select
// the colour of the numbers that follow, "K<digits>" names a king, a number
// of one or two digits names a square, '.' or the end of the text stops.
// Everything else is skipped, so the two lists may come in either order.
// A square may be named once, and a side has at most 12 pieces: anything
// else is no position a game can reach, and guessing which mention was
// meant would play a game nobody set up.
bool parseFen(std::string_view text, Position& position, std::string* error) {
    // The reason is only put into words for a caller that asks for it: the
    // PDN reader parses FEN tags without allocating.
    const auto fail = [&](auto&& why) {
        if (error) *error = why();
        return false;
    };
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i + 1 >= text.size() || (text[i] != 'B' && text[i] != 'W') || text[i + 1] != ':')
        return fail([] { return std::string("it does not start with the side to move (B: or W:)"); });

    Position p{};
    p.sideToMove = text[i] == 'W' ? White : Black;
    u32* sets[2] = {&p.black, &p.white};
    int colour = p.sideToMove;
    u32 named = 0;

    while (i < text.size()) {
        const char c = text[i];
        if (c == '.') break;
        if (c == 'W' || c == 'B') {
            colour = c == 'W' ? White : Black;
            ++i;
            continue;
        }
        bool king = false;
        if (c == 'K') {
            if (i + 1 >= text.size() || !isDigit(text[i + 1])) {
                i += 2;  // a K without a number is skipped with the character after it
                continue;
            }
            king = true;
            ++i;
        } else if (!isDigit(c)) {
            ++i;
            continue;
        }
        int square = text[i++] - '0';
        if (i < text.size() && isDigit(text[i])) square = square * 10 + (text[i++] - '0');
        if (square < 1 || square > 32) {
            return fail([&] { return "square " + std::to_string(square) + " is not between 1 and 32"; });
        }

        const u32 bit = squareBit[squareToBit(square)];
        if (named & bit) return fail([&] { return "square " + std::to_string(square) + " is named twice"; });
        named |= bit;
        *sets[colour] |= bit;
        if (king) p.kings |= bit;
    }
    for (int side = Black; side <= White; ++side)
        if (const int count = std::popcount(*sets[side]); count > 12)
            return fail([&] {
                return std::string(side == White ? "White" : "Black") + " has " + std::to_string(count) +
                       " pieces, more than 12";
            });
    // A man on the row where it is crowned cannot arise in a game: it would
    // have become a king on arriving there.
    const u32 whiteMenCrowned = p.white & ~p.kings & WhiteCrowningRow;
    const u32 blackMenCrowned = p.black & ~p.kings & BlackCrowningRow;
    if (whiteMenCrowned | blackMenCrowned) {
        const bool white = whiteMenCrowned != 0;
        const int square = bitToSquare(std::countr_zero(white ? whiteMenCrowned : blackMenCrowned));
        return fail([&] {
            return std::string(white ? "the white" : "the black") + " man on square " + std::to_string(square) +
                   " stands on its own crowning row";
        });
    }
    refreshPosition(p);
    position = p;
    return true;
}

std::string writeFen(const Position& p) {
    std::string fen = p.sideToMove == White ? "W:" : "B:";
    const auto writeList = [&](char letter, u32 pieces) {
        fen += letter;
        for (bool first = true; pieces; pieces &= pieces - 1, first = false) {
            const int bit = std::countr_zero(pieces);
            if (!first) fen += ',';
            if (p.kings & squareBit[bit]) fen += 'K';
            fen += std::to_string(bitToSquare(bit));
        }
    };
    writeList('W', p.white);
    fen += ':';
    writeList('B', p.black);
    fen += '.';
    return fen;
}

}  // namespace corvane
