#include "board/position.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

using namespace corvane;

namespace {

}  // namespace

TEST(HashKeys, TableMatchesTheBookKeys) {
    // A digest over the typed-in keys in table order (bit, then Black man,
    // White man, Black king, White king): any changed digit changes it.
    u64 xorAll = 0, rolling = 0;
    for (int bit = 0; bit < 32; ++bit)
        for (int code : {BlackMan, WhiteMan, BlackKing, WhiteKing}) {
            xorAll ^= hashKeys[bit][code];
            rolling = rolling * 31 + hashKeys[bit][code];
        }
    EXPECT_EQ(xorAll, 0x15979bf21c58fa62ULL);
    EXPECT_EQ(rolling, 0x8c8e69176a5446b6ULL);
    EXPECT_EQ(hashKeys[0][BlackMan], 0x2d4917525fa6b6f1ULL);
    EXPECT_EQ(hashKeys[31][WhiteKing], 0x25e6603668143c9eULL);
    for (int bit = 0; bit < 32; ++bit) EXPECT_EQ(hashKeys[bit][NoPiece], 0u);
}

TEST(Squares, MappingIsXorThree) {
    EXPECT_EQ(squareToBit(1), 3);
    EXPECT_EQ(squareToBit(4), 0);
    EXPECT_EQ(squareToBit(5), 7);
    EXPECT_EQ(squareToBit(32), 28);
    for (int s = 1; s <= 32; ++s) EXPECT_EQ(bitToSquare(squareToBit(s)), s);
    EXPECT_EQ(squareBit[32], 0u);
    EXPECT_EQ(squareBit[33], 0u);
}

TEST(Position, StartPosition) {
    Position p;
    setStartPosition(p);
    EXPECT_EQ(p.black, 0x00000fffu);
    EXPECT_EQ(p.white, 0xfff00000u);
    EXPECT_EQ(p.kings, 0u);
    EXPECT_EQ(p.empty, 0x000ff000u);
    EXPECT_EQ(p.blackCount, 12);
    EXPECT_EQ(p.whiteCount, 12);
    EXPECT_EQ(p.sideToMove, Black);
    EXPECT_EQ(p.hash, computeHash(p));
    EXPECT_EQ(writeFen(p), StartFen);
}

TEST(Position, HashHasSideTermOnlyForBlack) {
    Position p;
    setStartPosition(p);
    Position w = p;
    w.sideToMove = White;
    EXPECT_EQ(computeHash(p) ^ computeHash(w), sideKey);
    Position lone{};
    lone.white = squareBit[squareToBit(7)];
    lone.kings = lone.white;
    lone.sideToMove = White;
    EXPECT_EQ(computeHash(lone), hashKeys[squareToBit(7)][WhiteKing]);
}

TEST(Fen, ReadsAndWritesValidTexts) {
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"B:W21,22,23,24,25,26,27,28,29,30,31,32:B1,2,3,4,5,6,7,8,9,10,11,12.", StartFen},
        {"  \tW:WK7,13,14,22,25,27,29:B1,5,12,15,20,28.", "W:WK7,14,13,22,27,25,29:B1,5,12,15,20,28."},
        // lists in the other order, no final full stop
        {"B:B1,2:W32", "B:W32:B2,1."},
        // kings marked with a lowercase k, as other programs write them
        {"W:Wk7,K14:B1", "W:WK7,K14:B1."},
        // ranges of squares, in either direction, kings when marked
        {"B:W21-32:B1-12", StartFen},
        {"W:WK32-30,5:B12-10.", "W:W5,K32,K31,K30:B12,11,10."},
        // blanks between the parts, a full stop followed only by blanks
        {" B: W 21 , K22 : B 1 . \r\n", "B:WK22,21:B1."},
        // one side without pieces (a game that has ended), its list empty or left out
        {"W:W:B1", "W:W:B1."},
        {"B:W32.", "B:W32:B."},
    };
    for (const auto& c : cases) {
        Position p{};
        ASSERT_TRUE(parseFen(c.text, p)) << c.text;
        EXPECT_EQ(writeFen(p), c.written) << c.text;
        EXPECT_EQ(p.hash, computeHash(p)) << c.text;
        EXPECT_EQ(p.empty, ~(p.black | p.white)) << c.text;
        EXPECT_EQ(p.blackCount, std::popcount(p.black)) << c.text;
        EXPECT_EQ(p.whiteCount, std::popcount(p.white)) << c.text;
    }
    const Position p = test::positionFromFen("W:WK7,13,14,22,25,27,29:B1,5,12,15,20,28.");
    EXPECT_EQ(p.sideToMove, White);
    EXPECT_EQ(pieceCode(p, squareToBit(7)), WhiteKing);
    EXPECT_EQ(pieceCode(p, squareToBit(13)), WhiteMan);
    EXPECT_EQ(pieceCode(p, squareToBit(28)), BlackMan);
}

TEST(Fen, RejectsBadTextsAndKeepsTheTarget) {
    const char* bad[] = {
        "", "   ", "B", "B;W1:B2.", "X:W1:B2.", "b:W1:B2.", " B :W1.", "B:W0:B1.", "B:W33:B1.",
        "B:W1:B99.", "W:W1,2,3:B4,0.", ":B:W1.",
        // a square named twice, in either list or both
        "B:WK5:B5", "B:W5:BK5", "B:WK9,K9,9:B1", "B:W5:B5",
        // thirteen pieces a side
        "B:W20,21,22,23,24,25,26,27,28,29,30,31,32:B1.",
        "W:W32:B1,2,3,4,5,6,7,8,9,10,11,12,13.",
    };
    for (const char* text : bad) {
        Position p;
        setStartPosition(p);
        const Position before = p;
        EXPECT_FALSE(parseFen(text, p)) << text;
        EXPECT_EQ(p, before) << text;
    }
}

// A man on its own crowning row cannot arise in a game: refused, with the
// reason; a king there, or a man on the far row, is fine.
TEST(Fen, RefusesAManOnItsOwnCrowningRow) {
    struct Case {
        const char* text;
        const char* why;
    };
    const Case refused[] = {
        {"W:W1,6:BK20,K24", "the white man on square 1 stands on its own crowning row"},
        {"W:W2,10:BK20,K24", "the white man on square 2 stands on its own crowning row"},
        {"W:W3,28:BK20,K24", "the white man on square 3 stands on its own crowning row"},
        {"B:WK5:B9,32.", "the black man on square 32 stands on its own crowning row"},
    };
    for (const Case& c : refused) {
        Position p;
        setStartPosition(p);
        const Position before = p;
        std::string why;
        EXPECT_FALSE(parseFen(c.text, p, &why)) << c.text;
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(p, before) << c.text;
    }
    for (const char* fine : {"W:WK1,6:BK20,K24", "B:W29,30:B1,2.", "B:WK5:B9,K32."}) {
        Position p;
        std::string why;
        EXPECT_TRUE(parseFen(fine, p, &why)) << fine << ": " << why;
    }
    std::string why;
    Position p;
    EXPECT_FALSE(parseFen("B:W33:B1.", p, &why));
    EXPECT_EQ(why, "square 33 is not between 1 and 32");
}

TEST(Fen, ArbitraryBytesNeverReadPastTheEnd) {
    // Cut a valid text at every length and flip every byte: each prefix
    // parses or fails without reading beyond its end (ASan checks that).
    const std::string text = "W:WK7,13,14,22,25,27,29:BK1,5,12,15,20,28.";
    for (std::size_t n = 0; n <= text.size(); ++n) {
        const std::string cut = text.substr(0, n);
        Position p{};
        parseFen(std::string_view(cut.data(), cut.size()), p);
        for (std::size_t i = 0; i < n; ++i)
            for (int b = 0; b < 8; ++b) {
                std::string changed = cut;
                changed[i] = static_cast<char>(changed[i] ^ (1 << b));
                Position q{};
                if (parseFen(changed, q)) {
                    EXPECT_EQ(q.hash, computeHash(q));
                }
            }
    }
}

// What the reader does not understand is refused with the reason, never
// skipped: a text read as some other position would set up a game nobody
// wrote.
TEST(Fen, RefusesWhatItDoesNotUnderstandWithTheReason) {
    const struct {
        const char* text;
        const char* why;
    } refused[] = {
        {"B:W21.:B1.", "it goes on after the final full stop (character 7)"},
        {"B:W9:B1.:W10", "it goes on after the final full stop (character 9)"},
        {"B:W\xef\xbc\x92\xef\xbc\x91:B1", "it has \"\xef\xbc\x92\" at character 4 where a square number should be"},
        {"B:W:B", "the board is empty"},
        {"W:", "the board is empty"},
        {"B:WKK21:B1", "it has \"K\" at character 5 where a square number after K should be"},
        {"B:W1232:B1", "square 1232 is not between 1 and 32"},
        {"B:W21;22:B1", "it has \";\" at character 6 where a colon, a full stop or the end should be"},
        {"B:W21:B1:W22", "it has two lists for White"},
        {"B:W21-:B1", "it has \":\" at character 7 where the last square of the range should be"},
        {"B:W21-40:B1", "square 40 is not between 1 and 32"},
        {"B:W21,:B1", "it has \":\" at character 7 where a square number should be"},
        {"B:X21:B1", "it has \"X\" at character 3 where a list of squares (W or B) should be"},
        {"B:W21:B1,", "it ends where a square number should follow"},
        {"B:W21\x01:B1", "it has \"\\x01\" at character 6 where a colon, a full stop or the end should be"},
        {"B:W21-24:B22", "square 22 is named twice"},
    };
    for (const auto& c : refused) {
        Position p;
        setStartPosition(p);
        const Position before = p;
        std::string why;
        EXPECT_FALSE(parseFen(c.text, p, &why)) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
        EXPECT_EQ(p, before) << c.text;
    }
}

TEST(Fen, SideWithoutPiecesWritesAnEmptyList) {
    EXPECT_EQ(writeFen(test::positionFromFen("B:W:B1,K2.")), "B:W:BK2,1.");
    EXPECT_EQ(writeFen(test::positionFromFen("W:W32:B.")), "W:W32:B.");
}

// A square named twice, or more than 12 pieces a side, is no position a game
// can reach: refused with the reason, the target untouched.
TEST(Fen, RefusesASquareNamedTwiceAndThirteenPiecesASide) {
    const struct {
        const char* text;
        const char* why;
    } refused[] = {
        {"B:W5:B5", "square 5 is named twice"},
        {"B:W5,K5:B1", "square 5 is named twice"},
        {"B:W20,21,22,23,24,25,26,27,28,29,30,31,32:B1.", "White has 13 pieces, more than 12"},
        {"W:W32:B1,2,3,4,5,6,7,8,9,10,11,12,13.", "Black has 13 pieces, more than 12"},
    };
    for (const auto& c : refused) {
        Position p;
        setStartPosition(p);
        const Position before = p;
        std::string why;
        EXPECT_FALSE(parseFen(c.text, p, &why)) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
        EXPECT_EQ(p, before) << c.text;
    }
    Position p;
    EXPECT_TRUE(parseFen("B:W21,22,23,24,25,26,27,28,29,30,31,32:B1,2,3,4,5,6,7,8,9,10,11,12.", p));
}
