// The position record every part of the program passes around, the square
// numbering and bit order, the hash keys, the start position and FEN text.
//
// Squares and bits: a square set is a 32-bit word, one bit per playable
// square. PDN square s (1..32) is bit (s - 1) ^ 3, so inside a row the bit
// index runs opposite to the square number:
//
//        White's home row (row 7)
//     | 28 | 29 | 30 | 31 |   bits     squares 32 31 30 29
//     ...
//     |  4 |  5 |  6 |  7 |   row 1    squares  8  7  6  5
//     |  0 |  1 |  2 |  3 |   row 0    squares  4  3  2  1
//        Black's home row (row 0)
//
// Colour 0 is Black (moves first, "Red" in the window), colour 1 White.
// Every signature that takes a side takes a Colour.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

using u8 = std::uint8_t;
using i8 = std::int8_t;
using u16 = std::uint16_t;
using i16 = std::int16_t;
using u32 = std::uint32_t;
using i32 = std::int32_t;
using u64 = std::uint64_t;
using i64 = std::int64_t;

// One byte, as Position stores it.
enum Colour : u8 { Black = 0, White = 1 };
constexpr Colour opponentOf(Colour side) { return static_cast<Colour>(side ^ 1); }

// Which side the computer plays in the window, or none (two players, or
// analysis). The numbers are Colour's and 2 for none, as the stored settings
// keep them.
enum class ComputerSide : int { Black = 0, White = 1, None = 2 };
constexpr ComputerSide computerPlaying(Colour side) { return static_cast<ComputerSide>(side); }
constexpr bool computerPlays(ComputerSide computer, Colour side) { return computer == computerPlaying(side); }

// Piece codes index the hash keys and other per-piece tables; a king's code
// is its man's code plus 4.
enum PieceCode : int { NoPiece = 0, BlackMan = 1, WhiteMan = 2, BlackKing = 5, WhiteKing = 6 };

// A plain value, copied whole at every ply of the search.
struct Position {
    u32 black;            // squares holding a Black man or king
    u32 white;            // squares holding a White man or king
    u32 kings;            // squares holding a king of either colour
    u32 empty;            // ~(black | white)
    u64 hash;             // computeHash of the position, kept incrementally
    Colour sideToMove;
    u8 reversiblePlies;   // consecutive king moves without capture
    i8 blackCount;        // number of Black pieces
    i8 whiteCount;        // number of White pieces

    friend bool operator==(const Position&, const Position&) = default;
};
static_assert(sizeof(Position) == 32);

// Single-bit values of the 32 squares; entries 32 and 33 are the empty set so
// that the off-board marker 33 of the neighbour tables indexes nothing.
inline constexpr u32 squareBit[34] = {
    1u << 0,  1u << 1,  1u << 2,  1u << 3,  1u << 4,  1u << 5,  1u << 6,  1u << 7,
    1u << 8,  1u << 9,  1u << 10, 1u << 11, 1u << 12, 1u << 13, 1u << 14, 1u << 15,
    1u << 16, 1u << 17, 1u << 18, 1u << 19, 1u << 20, 1u << 21, 1u << 22, 1u << 23,
    1u << 24, 1u << 25, 1u << 26, 1u << 27, 1u << 28, 1u << 29, 1u << 30, 1u << 31,
    0, 0};

// The rows where men are crowned: White's men on row 0, Black's on row 7.
// A man moves only towards its own crowning row, so a man that ends its
// move on either row is crowned.
inline constexpr u32 WhiteCrowningRow = 0x0000000fu;
inline constexpr u32 BlackCrowningRow = 0xf0000000u;
inline constexpr u32 CrowningRows = WhiteCrowningRow | BlackCrowningRow;

constexpr int squareToBit(int square) { return (square - 1) ^ 3; }
constexpr int bitToSquare(int bit) { return (bit ^ 3) + 1; }

// The hash key of a piece code on a bit index, and the key XORed in when
// Black is to move. A book file identifies positions by these values.
extern const u64 (&hashKeys)[32][8];
inline constexpr u64 sideKey = 0x00713bbe67cf1e6cULL;

// Piece code on a bit index (NoPiece for an empty square).
constexpr int pieceCode(const Position& p, int bit) {
    const u32 b = squareBit[bit];
    const int king = (p.kings & b) ? 4 : 0;
    if (p.black & b) return BlackMan + king;
    if (p.white & b) return WhiteMan + king;
    return NoPiece;
}

u64 computeHash(const Position& position);
// Recomputes empty, both counts and the hash from the three piece sets.
void refreshPosition(Position& position);
void setStartPosition(Position& position);

// Reads FEN text such as "B:W21,22:B1,K2." into position. Returns true and
// overwrites the whole position on success; on failure returns false and
// leaves position untouched, and error (when given) says why. Kings may be
// marked K or k and squares given as ranges ("B:W21-32:B1-12"); anything
// else the reader does not understand is refused, never skipped. A man on
// its own crowning row, a square named twice, more than 12 pieces a side
// and a board without any piece are refused too: no game can reach such a
// position (one side without pieces is fine: a game that has ended).
bool parseFen(std::string_view text, Position& position, std::string* error = nullptr);
std::string writeFen(const Position& position);

// Why a position set up by hand or read from a game cannot be played (a
// side with more than 12 pieces, a man on its crowning row), or nullptr
// when it can.
const char* setupPositionFault(const Position& board);

inline constexpr const char* StartFen =
    "B:W24,23,22,21,28,27,26,25,32,31,30,29:B4,3,2,1,8,7,6,5,12,11,10,9.";

}  // namespace corvane
