// The built-in tables: entry numbering, the embedded container's stages, and
// the values themselves checked against the rules of the game.
#include "board/movegen.h"
#include "egdb/builtin_db.h"
#include "egdb/builtin_index.h"
#include "egdb/codec.h"
#include "egdb/database_image.h"
#include "egdb/solver.h"
#include "resources/resources.h"
#include "test_util.h"

#include <cstring>

using namespace corvane;
using corvane::testing::colourReversed;
using corvane::test::positionFromFen;

namespace {

// Loads the program's own container once per test process.
const EndgameDbState& embeddedTables() {
    static EndgameDbState state = [] {
        EndgameDbState s;
        loadBuiltinDbFromContainer(s, findResource("BUILTIN_DATABASE"), true);
        return s;
    }();
    return state;
}

struct RawEntry {
    std::string name;
    std::span<const u8> data;
};

// The entries of a well-formed container, read here independently of the
// program's scanner.
std::vector<RawEntry> containerEntries(std::span<const u8> c) {
    std::vector<RawEntry> out;
    std::size_t pos = 0;
    while (pos + 8 <= c.size()) {
        const std::size_t nameLength = c[pos + 2] | c[pos + 3] << 8;
        const std::size_t dataLength = c[pos + 4] | c[pos + 5] << 8 | c[pos + 6] << 16 | std::size_t(c[pos + 7]) << 24;
        const char* name = reinterpret_cast<const char*>(c.data() + pos + 8);
        out.push_back({std::string(name, strnlen(name, nameLength)), c.subspan(pos + 8 + nameLength, dataLength)});
        pos += 8 + nameLength + dataLength;
    }
    EXPECT_EQ(pos, c.size());
    return out;
}

int winFor(Colour side) { return side == White ? DbWhiteWins : DbBlackWins; }

// The value a position must have given the values of its successors: a win
// when one move wins, a loss when there is no move or every move loses.
int bestOverMoves(const Position& p) {
    MoveList list;
    generateMoves(list, p);
    const int win = winFor(p.sideToMove);
    const int loss = winFor(opponentOf(p.sideToMove));
    bool allLose = true;
    for (Move m : list) {
        Position next = p;
        makeMove(next, m);
        const int v = probeBuiltinDb(embeddedTables().builtin.get(), next);
        if (v == win) return win;
        if (v != loss) allLose = false;
    }
    return allLose ? loss : DbDraw;
}

int tableOf(int pieces) { return pieces; }
const u8* tableBytes(int table) { return embeddedTables().builtin->bytes(table); }
u32 entryCount(int table) { return table == 2 ? Wld2Entries : table == 3 ? Wld3Entries : Wld4Entries; }

}  // namespace

TEST(BuiltinIndex, PairTablesAndSlots) {
    EXPECT_EQ(buildPairTables(), 4'176'888);
    struct Row {
        int white[2], black[2], count1, count2, base;
    };
    const Row rows[DbSlotCount] = {{{6, 6}, {5, 5}, 496, 496, 0},         {{6, 2}, {5, 5}, 868, 496, 492'032},
                                   {{6, 2}, {5, 1}, 868, 868, 1'353'088}, {{2, 2}, {5, 5}, 378, 496, 2'859'936},
                                   {{2, 2}, {5, 1}, 378, 868, 3'234'912}, {{2, 2}, {1, 1}, 378, 378, 3'891'120}};
    for (int s = 0; s < DbSlotCount; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(dbSlots[s].whiteCodes[0], rows[s].white[0]);
        EXPECT_EQ(dbSlots[s].whiteCodes[1], rows[s].white[1]);
        EXPECT_EQ(dbSlots[s].blackCodes[0], rows[s].black[0]);
        EXPECT_EQ(dbSlots[s].blackCodes[1], rows[s].black[1]);
        EXPECT_EQ(dbSlots[s].count1, rows[s].count1);
        EXPECT_EQ(dbSlots[s].count2, rows[s].count2);
        EXPECT_EQ(dbSlots[s].base, rows[s].base);
    }
    // Two like pieces get one number whatever their order.
    PairTable t;
    EXPECT_EQ(buildPairTable(t, WhiteMan, WhiteMan), 378);
    EXPECT_EQ(t.number[10 * 32 + 20], t.number[20 * 32 + 10]);
    EXPECT_NE(t.number[10 * 32 + 20], t.number[10 * 32 + 21]);
}

TEST(BuiltinIndex, EntriesOfKnownPositions) {
    buildPairTables();
    // White king on 1 (bit 3), Black king on 6 (bit 6), White to move.
    BuiltinDbIndex i = builtinDbIndex(positionFromFen("W:WK1:BK6."));
    EXPECT_EQ(i.pieces, 2);
    EXPECT_EQ(i.entry, 1219u);
    EXPECT_FALSE(i.flip);
    // Two white men against a black king: slot 3; the lower square is primary.
    i = builtinDbIndex(positionFromFen("B:W21,30:BK5."));
    EXPECT_EQ(i.pieces, 3);
    EXPECT_EQ(i.entry, 3u * 65536 + squareToBit(21) + 32u * squareToBit(30) + 1024u * squareToBit(5));
    // Black has the two pieces: read reversed, side to move turned.
    i = builtinDbIndex(positionFromFen("B:WK5:B21,K30."));
    EXPECT_EQ(i.pieces, 3);
    EXPECT_TRUE(i.flip);
    EXPECT_EQ(i.entry, 2u * 65536 + 32768 + (31u - squareToBit(30)) + 32u * (31 - squareToBit(21)) +
                           1024u * (31 - squareToBit(5)));
    // King-king against king-man is read from the reversed slot 1.
    i = builtinDbIndex(positionFromFen("W:WK1,K2:BK10,20."));
    EXPECT_EQ(i.pieces, 4);
    EXPECT_TRUE(i.flip);
    EXPECT_GE(i.entry, u32(dbSlots[1].base));
    EXPECT_LT(i.entry, u32(dbSlots[2].base));
    // Not covered: three pieces on a side.
    EXPECT_EQ(builtinDbIndex(positionFromFen("W:W21,22,23:B1.")).pieces, 0);
}

// Placements the tables do not number (a man on its own crowning row, which
// FEN reading refuses, so the positions are built directly) answer
// "unknown" instead of sharing another position's entry.
TEST(BuiltinIndex, UnnumberedPlacementsAreUnknown) {
    embeddedTables();
    auto place = [](u32 whiteMen, u32 whiteKings, u32 blackMen, u32 blackKings) {
        Position p{};
        p.white = whiteMen | whiteKings;
        p.black = blackMen | blackKings;
        p.kings = whiteKings | blackKings;
        p.sideToMove = White;
        refreshPosition(p);
        return p;
    };
    auto sq = [](int square) { return squareBit[squareToBit(square)]; };
    const Position cases[] = {
        place(sq(1) | sq(6), 0, 0, sq(20) | sq(24)),   // W:W1,6:BK20,K24
        place(sq(2) | sq(10), 0, 0, sq(20) | sq(24)),  // W:W2,10:BK20,K24
        place(sq(3) | sq(28), 0, 0, sq(20) | sq(24)),  // W:W3,28:BK20,K24
        place(sq(4), 0, 0, sq(20)),                    // one against one
        place(sq(4), sq(9), 0, sq(20)),                // two against one
        place(0, sq(9), sq(30), sq(12)),               // a black man on 30
        place(0, sq(9), sq(30) | sq(15), 0),
    };
    for (const Position& p : cases) {
        EXPECT_EQ(builtinDbIndex(p).pieces, 0) << writeFen(p);
        EXPECT_EQ(probeBuiltinDb(embeddedTables().builtin.get(), p), DbUnknown) << writeFen(p);
    }
    // The same pieces one row away are numbered.
    EXPECT_EQ(builtinDbIndex(place(sq(5) | sq(6), 0, 0, sq(20) | sq(24))).pieces, 4);
}

TEST(BuiltinIndex, SidesWithoutPieces) {
    embeddedTables();
    Position p{};
    refreshPosition(p);
    EXPECT_EQ(probeBuiltinDb(embeddedTables().builtin.get(), p), DbBlackWins);  // the empty board
    EXPECT_EQ(probeBuiltinDb(embeddedTables().builtin.get(), positionFromFen("B:WK5,K9:B.")), DbWhiteWins);
    EXPECT_EQ(probeBuiltinDb(embeddedTables().builtin.get(), positionFromFen("W:W:B1.")), DbBlackWins);
    EXPECT_EQ(probeBuiltinDb(embeddedTables().builtin.get(), positionFromFen("W:W21,22,23:B1.")), DbUnknown);
    EXPECT_EQ(probeBuiltinDb(embeddedTables().builtin.get(), positionFromFen("W:W21:B1,2,3.")), DbUnknown);
}

TEST(BuiltinTables, KnownValues) {
    ASSERT_TRUE(embeddedTables().loaded);
    struct Case {
        const char* fen;
        int value;
    };
    const Case cases[] = {
        {"W:WK1:BK6.", DbWhiteWins},       // the white king captures
        {"W:WK1:BK32.", DbDraw},           // one king each, far apart
        {"W:WK1,K2:BK32.", DbWhiteWins},   // two kings beat one
        {"B:WK1,K2:BK32.", DbWhiteWins},
        {"B:WK5:BK1,K2.", DbBlackWins},
        {"W:WK14,K15:BK27,K28.", DbDraw},  // two kings each
    };
    for (const Case& c : cases) EXPECT_EQ(probeBuiltinDb(embeddedTables().builtin.get(), positionFromFen(c.fen)), c.value) << c.fen;
}

TEST(BuiltinTables, EmbeddedStageSizes) {
    const std::vector<RawEntry> entries = containerEntries(findResource("BUILTIN_DATABASE"));
    ASSERT_EQ(entries.size(), 3u);
    struct Expected {
        const char* name;
        std::size_t compressed, afterArithmetic, afterRunLength, bwt, table;
    };
    const Expected expected[3] = {{"2pc.cdb", 753, 1'555, 1'882, 1'869, 2'048},
                                  {"3pc.cdb", 15'224, 39'320, 80'956, 80'943, 98'304},
                                  {"4pc.cdb", 323'741, 723'787, 901'873, 901'860, 1'044'223}};
    DbDecodeBuffers buffers;
    std::vector<u8> out(WldTable4Bytes);
    std::size_t total = 0;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(expected[k].name);
        EXPECT_EQ(entries[k].name, expected[k].name);
        DbStageSizes s;
        ASSERT_TRUE(decodeDbEntry(entries[k].data, out, buffers, &s));
        EXPECT_EQ(s.afterArithmetic, expected[k].afterArithmetic);
        EXPECT_EQ(s.afterRunLength, expected[k].afterRunLength);
        EXPECT_EQ(s.bwtLength, expected[k].bwt);
        EXPECT_EQ(s.table, expected[k].table);
        // The coder's last bytes depend on the value of the extra byte.
        EXPECT_NEAR(double(s.compressed), double(expected[k].compressed), 2.0);
        total += 8 + entries[k].name.size() + 1 + s.compressed;
    }
    EXPECT_NEAR(double(total), 339'766.0, 4.0);
    EXPECT_EQ(total, findResource("BUILTIN_DATABASE").size());
}

// The embedded tables are exactly what the solver computes now, and
// compressing that solution again gives the embedded container byte for byte.
TEST(BuiltinTables, EmbeddedTablesEqualFreshSolve) {
    ASSERT_TRUE(embeddedTables().loaded);
    const SolvedTables solved = solveBuiltinTables();
    ASSERT_EQ(solved.table2.size(), std::size_t(WldTable2Bytes));
    ASSERT_EQ(solved.table3.size(), std::size_t(WldTable3Bytes));
    ASSERT_EQ(solved.table4.size(), std::size_t(WldTable4ImageBytes));
    EXPECT_EQ(std::memcmp(solved.table2.data(), tableBytes(2), WldTable2Bytes), 0);
    EXPECT_EQ(std::memcmp(solved.table3.data(), tableBytes(3), WldTable3Bytes), 0);
    EXPECT_EQ(std::memcmp(solved.table4.data(), tableBytes(4), WldTable4ImageBytes), 0);
    EXPECT_EQ(solved.table4.back(), 0);  // the byte past the last entry

    const std::vector<u8> container = buildDatabaseContainer(solved);
    const std::span<const u8> embedded = findResource("BUILTIN_DATABASE");
    ASSERT_EQ(container.size(), embedded.size());
    EXPECT_TRUE(std::equal(container.begin(), container.end(), embedded.begin()));
}

TEST(BuiltinTables, EveryTwoPiecePositionHasItsGameValue) {
    ASSERT_TRUE(embeddedTables().loaded);
    int legal = 0;
    const int codes[2][2] = {{WhiteKing, WhiteMan}, {BlackKing, BlackMan}};
    for (int stm = 0; stm < 2; ++stm)
        for (int wc : codes[0])
            for (int bc : codes[1])
                for (int w = 0; w < 32; ++w)
                    for (int b = 0; b < 32; ++b) {
                        if (w == b || (wc == WhiteMan && w < 4) || (bc == BlackMan && b >= 28)) continue;
                        Position p{};
                        p.white = 1u << w;
                        p.black = 1u << b;
                        p.kings = (wc == WhiteKing ? p.white : 0) | (bc == BlackKing ? p.black : 0);
                        p.sideToMove = static_cast<Colour>(stm);
                        refreshPosition(p);
                        ++legal;
                        ASSERT_EQ(probeBuiltinDb(embeddedTables().builtin.get(), p), bestOverMoves(p)) << writeFen(p);
                    }
    EXPECT_EQ(legal, 6'976);
}

// Every entry of the three tables: an impossible position holds 0; a
// possible one holds the best result over its moves, and its colour-reversed
// twin probes to the swapped value.
TEST(BuiltinTables, EveryEntryIsConsistentWithItsMoves) {
    ASSERT_TRUE(embeddedTables().loaded);
    for (int table = 2; table <= 4; ++table) {
        const u8* bytes = tableBytes(table);
        long possible = 0;
        for (u32 entry = 0; entry < entryCount(table); ++entry) {
            Position p;
            const int stored = tableValue(bytes, entry);
            if (!builtinEntryPosition(tableOf(table), entry, p)) {
                ASSERT_EQ(stored, DbDraw) << "table " << table << " entry " << entry;
                continue;
            }
            ++possible;
            ASSERT_NE(stored, DbUnknown);
            ASSERT_EQ(stored, bestOverMoves(p)) << writeFen(p);
            ASSERT_EQ(probeBuiltinDb(embeddedTables().builtin.get(), p), stored) << writeFen(p);
            const int twin = probeBuiltinDb(embeddedTables().builtin.get(), colourReversed(p));
            ASSERT_EQ(twin, stored == DbDraw ? DbDraw : stored ^ 3) << writeFen(p);
        }
        SCOPED_TRACE(table);
        EXPECT_GT(possible, 0);
    }
}

TEST(BuiltinTables, LikePiecesAgreeInBothOrders) {
    ASSERT_TRUE(embeddedTables().loaded);
    for (int slot : {0, 1, 3, 5})  // two white kings or two white men
        for (u32 stm = 0; stm < 2; ++stm)
            for (u32 b = 0; b < 32; ++b)
                for (u32 w1 = 0; w1 < 32; ++w1)
                    for (u32 w2 = 0; w2 < w1; ++w2) {
                        const u32 base = u32(slot) * 65536 + stm * 32768 + 1024 * b;
                        ASSERT_EQ(tableValue(tableBytes(3), base + w1 + 32 * w2), tableValue(tableBytes(3), base + w2 + 32 * w1))
                            << slot << " " << w1 << " " << w2 << " " << b;
                    }
}

// The start-up decodes the program's own tables on a worker thread. A probe
// made at once must wait for it and answer exactly as after a plain load;
// a decoding failure must leave the database marked not loaded once the
// search collects the worker.
TEST(BuiltinTables, BackgroundDecodeAnswersAsAForegroundLoad) {
    ASSERT_TRUE(embeddedTables().loaded);
    // Two white kings against a black king and a black man, both sides to
    // move: every probe reads the 4-piece table, decoded last.
    std::vector<Position> positions;
    for (int a = 1; a <= 32; a += 3)
        for (int b = a + 1; b <= 32; b += 5)
            for (int c = 1; c <= 32; c += 2)
                for (int d = 1; d <= 28; d += 3) {
                    if (c == a || c == b || d == a || d == b || d == c) continue;
                    for (const char* side : {"W", "B"})
                        positions.push_back(positionFromFen(std::string(side) + ":WK" + std::to_string(a) + ",K" +
                                                        std::to_string(b) + ":BK" + std::to_string(c) + "," +
                                                        std::to_string(d) + "."));
                }
    std::vector<int> expected;
    for (const Position& p : positions) expected.push_back(probeBuiltinDb(embeddedTables().builtin.get(), p));

    EndgameDbState state;
    startBuiltinDbLoad(state, "no such container file");
    EXPECT_TRUE(state.loaded);
    EXPECT_TRUE(state.fromResource);
    EXPECT_EQ(state.maxPieces, 4);
    for (std::size_t k = 0; k < positions.size(); ++k)
        ASSERT_EQ(probeBuiltinDb(state.builtin.get(), positions[k]), expected[k]) << writeFen(positions[k]);
    finishBuiltinDbLoad(state);
    EXPECT_TRUE(state.loaded);

    // A worker that reports incomplete tables: the state is dropped.
    fillBuiltinTablesInBackground([] { return false; });
    finishBuiltinDbLoad(state);
    EXPECT_FALSE(state.loaded);
    // Its result is taken once; a later wait has nothing to report.
    EXPECT_TRUE(waitForBuiltinTables());
}
