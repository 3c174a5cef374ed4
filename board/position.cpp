// Hashing, the start position and FEN text.
#include "board/position.h"

#include <algorithm>
#include <bit>
#include <cstdio>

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

// The character at text[i] as a message shows it: printable ASCII as it
// is, a UTF-8 sequence whole (a full-width digit is still recognisable),
// anything else as a hex code.
std::string shownCharacter(std::string_view text, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) return std::string(1, static_cast<char>(c));
    if (c >= 0xc2 && c <= 0xf4) {
        const std::size_t length = c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        bool whole = i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
        if (whole) return std::string(text.substr(i, length));
    }
    char code[8];
    std::snprintf(code, sizeof code, "\\x%02x", c);
    return code;
}

// Reads the text of one FEN position (grammar at parseFen). Fails with the
// reason at the first thing it does not understand.
class FenReader {
public:
    FenReader(std::string_view text, std::string* error) : text_(text), error_(error) {}

    bool read(Position& out) {
        skipBlanks();
        if (i_ + 1 >= text_.size() || (text_[i_] != 'B' && text_[i_] != 'W') || text_[i_ + 1] != ':')
            return fail([] { return std::string("it does not start with the side to move (B: or W:)"); });
        p_.sideToMove = text_[i_] == 'W' ? White : Black;
        i_ += 2;
        bool listed[2] = {false, false};
        for (bool more = true; more;) {
            skipBlanks();
            if (atEnd() || peek() == '.') break;
            if (peek() != 'W' && peek() != 'B') return unexpected("a list of squares (W or B)");
            const int colour = peek() == 'W' ? White : Black;
            if (listed[colour])
                return fail([&] { return std::string("it has two lists for ") + (colour == White ? "White" : "Black"); });
            listed[colour] = true;
            ++i_;
            if (!readList(colour)) return false;
            skipBlanks();
            more = !atEnd() && peek() == ':';
            if (more) ++i_;
        }
        skipBlanks();
        if (!atEnd() && peek() == '.') {
            ++i_;
            skipBlanks();
            if (!atEnd())
                return fail([&] { return "it goes on after the final full stop (character " + where() + ")"; });
        }
        if (!atEnd()) return unexpected("a colon, a full stop or the end");
        return finish(out);
    }

private:
    bool atEnd() const { return i_ >= text_.size(); }
    char peek() const { return text_[i_]; }
    void skipBlanks() {
        while (!atEnd() && isBlank(peek())) ++i_;
    }
    std::string where() const { return std::to_string(i_ + 1); }

    template <class Why>
    bool fail(Why&& why) {
        // The reason is only put into words for a caller that asks for it:
        // the PDN reader parses FEN tags without allocating.
        if (error_) *error_ = why();
        return false;
    }
    bool unexpected(const char* expected) {
        return fail([&] {
            if (atEnd()) return std::string("it ends where ") + expected + " should follow";
            return "it has \"" + shownCharacter(text_, i_) + "\" at character " + where() + " where " + expected +
                   " should be";
        });
    }

    // Squares separated by commas, possibly none: "21,K22,25-28".
    bool readList(int colour) {
        skipBlanks();
        if (atEnd() || peek() == ':' || peek() == '.') return true;  // a side without pieces
        for (;;) {
            if (!readItem(colour)) return false;
            skipBlanks();
            if (atEnd() || peek() != ',') return true;
            ++i_;
            skipBlanks();
        }
    }

    // "21", "K21" (or "k21"), "21-24" or "K21-24": a square or a range of
    // squares, kings when marked.
    bool readItem(int colour) {
        const bool king = !atEnd() && (peek() == 'K' || peek() == 'k');
        if (king) ++i_;
        int first = 0;
        if (!readSquare(first, king ? "a square number after K" : "a square number")) return false;
        int last = first;
        if (!atEnd() && peek() == '-') {
            ++i_;
            if (!readSquare(last, "the last square of the range")) return false;
        }
        const int step = first <= last ? 1 : -1;
        for (int s = first;; s += step) {
            if (!putPiece(colour, s, king)) return false;
            if (s == last) break;
        }
        return true;
    }

    bool readSquare(int& square, const char* expected) {
        if (atEnd() || !isDigit(peek())) return unexpected(expected);
        const std::size_t start = i_;
        long value = 0;
        for (; !atEnd() && isDigit(peek()); ++i_)
            if (value < 1000) value = value * 10 + (peek() - '0');
        if (value < 1 || value > 32) {
            const std::string_view written = text_.substr(start, std::min<std::size_t>(i_ - start, 12));
            return fail([&] { return "square " + std::string(written) + " is not between 1 and 32"; });
        }
        square = static_cast<int>(value);
        return true;
    }

    // A square may be named once, and a side has at most 12 pieces:
    // anything else is no position a game can reach, and guessing which
    // mention was meant would play a game nobody set up.
    bool putPiece(int colour, int square, bool king) {
        const u32 bit = squareBit[squareToBit(square)];
        if (named_ & bit) return fail([&] { return "square " + std::to_string(square) + " is named twice"; });
        named_ |= bit;
        (colour == White ? p_.white : p_.black) |= bit;
        if (king) p_.kings |= bit;
        return true;
    }

    bool finish(Position& out) {
        if ((p_.black | p_.white) == 0) return fail([] { return std::string("the board is empty"); });
        for (int side = Black; side <= White; ++side)
            if (const int count = std::popcount(side == White ? p_.white : p_.black); count > 12)
                return fail([&] {
                    return std::string(side == White ? "White" : "Black") + " has " + std::to_string(count) +
                           " pieces, more than 12";
                });
        // A man on the row where it is crowned cannot arise in a game: it
        // would have become a king on arriving there.
        const u32 whiteMenCrowned = p_.white & ~p_.kings & WhiteCrowningRow;
        const u32 blackMenCrowned = p_.black & ~p_.kings & BlackCrowningRow;
        if (whiteMenCrowned | blackMenCrowned) {
            const bool white = whiteMenCrowned != 0;
            const int square = bitToSquare(std::countr_zero(white ? whiteMenCrowned : blackMenCrowned));
            return fail([&] {
                return std::string(white ? "the white" : "the black") + " man on square " + std::to_string(square) +
                       " stands on its own crowning row";
            });
        }
        refreshPosition(p_);
        out = p_;
        return true;
    }

    std::string_view text_;
    std::string* error_;
    std::size_t i_ = 0;
    Position p_{};
    u32 named_ = 0;
};

}  // namespace

// The form read, blanks allowed between any two parts:
//   side ":" list [":" list] ["."]
// where side is B or W (the side to move), and a list is W or B followed by
// items separated by commas, possibly none (that side has no pieces). An
// item is a square 1..32, optionally marked as a king with K or k, or a
// range "21-24" of squares. Each colour has at most one list, in either
// order; a side without a list has no pieces. Anything else (a letter or a
// digit that is not part of this, text after the final full stop, a
// square of three digits) is refused with the reason, as is a board
// without any piece: reading such a text as something would set up a
// position nobody wrote.
bool parseFen(std::string_view text, Position& position, std::string* error) {
    return FenReader(text, error).read(position);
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

const char* setupPositionFault(const Position& board) {
    if (std::popcount(board.black) > 12 || std::popcount(board.white) > 12)
        return "This position can't be played: a side has more than 12 pieces.";
    // Men on their crowning row (a pasted position can hold them).
    const u32 men = ~board.kings;
    if ((board.black & men & BlackCrowningRow) || (board.white & men & WhiteCrowningRow))
        return "This position can't be played: a man stands on the row where it is crowned.";
    return nullptr;
}

}  // namespace corvane
