// The net list's fixed shape: net choice, feature numbering, layer layout
// and the colour flip.
#include <gtest/gtest.h>

#include <set>

#include "nn/inference.h"
#include "nn/nets.h"
#include "nn_test_util.h"

namespace corvane {
namespace {

using test::positionFromFen;

// With phases counted from 0, a perspective net's index is 2 * phase + 1 for Black to move and 2 *
// phase + 2 for White; net 0 serves both sides. The cases sit on both sides of the limits, with 17
// and 16 pieces, 9 and 8, and 7 and 6.
TEST(SelectNet, PieceCountKingsAndSideToMove) {
    struct Case {
        const char* fen;
        int net;
    };
    const Case cases[] = {
        {StartFen, 1},
        {"W:W24,23,22,21,28,27,26,25,32,31,30,29:B4,3,2,1,8,7,6,5,12,11,10,9.", 2},
        // 17 pieces without kings: Early; 16: EarlyMid.
        {"B:W21,22,23,24,25,26,27,28,29:B1,2,3,4,5,6,7,8.", 1},
        {"B:W21,22,23,24,25,26,27,28:B1,2,3,4,5,6,7,8.", 3},
        {"W:W21,22,23,24,25,26,27,28:B1,2,3,4,5,6,7,8.", 4},
        // 9 or more with a king: Mid, for either colour's king.
        {"B:W21,22,23,24,25:B1,2,3,K4.", 5},
        {"W:WK21,22,23,24,25:B1,2,3,4.", 6},
        {"B:WK21,22,23,24,25,26,27,28:B1,2,3,4,5,6,7,8.", 5},
        // 7 or 8 pieces, kings or not: End.
        {"B:W21,22,23,24:B1,2,3,4.", 7},
        {"W:WK21,22,23:B1,2,3,K4.", 8},
        {"B:W21,22,23:B1,2,3,4.", 7},
        // Fewer than 7: the late-endgame net for both sides.
        {"B:W21,22,23:B1,2,3.", 0},
        {"W:W21:BK1.", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(selectNet(positionFromFen(c.fen)), c.net) << c.fen;
}

TEST(NetList, NamesIndicesSizesAndShareSources) {
    NetList list;
    createLateEndNet(list);
    createPerspectiveNets(list, BuiltinNetSizes);
    ASSERT_EQ(list.size(), 9);
    const char* names[9] = {"CheckersLateEnd",   "CheckersPEarlyB", "CheckersPEarlyW",
                            "CheckersPEarlyMidB", "CheckersPEarlyMidW", "CheckersPMidB",
                            "CheckersPMidW",     "CheckersPEndB",   "CheckersPEndW"};
    // Nets of one size group name the group's first net: 1 for nets 1 to 4, 5 for 5 and 6, 7 for 7
    // and 8. Net 0 names itself.
    const int share[9] = {0, 1, 1, 1, 1, 5, 5, 7, 7};
    // For the perspective nets this counts both halves, so sizes of 256 and 128 become 512 and
    // 256.
    const int firstHidden[9] = {192, 512, 512, 512, 512, 512, 512, 256, 256};
    for (int i = 0; i < 9; ++i) {
        const Net& net = list[i];
        EXPECT_EQ(net.name, names[i]);
        EXPECT_EQ(net.index, i);
        EXPECT_EQ(net.shareSource, share[i]);
        EXPECT_EQ(net.perspective, i > 0);
        EXPECT_EQ(net.firstHidden, firstHidden[i]);
        EXPECT_EQ(net.secondHidden, i == 0 ? 32 : 16);
        // Net 0 has 120 features and one input for the side to move. A perspective net has two
        // sets of 120 and no such input, since the choice of net already tells the side.
        EXPECT_EQ(net.inputCount, i == 0 ? 121 : 240);
        EXPECT_EQ(net.weightsPath, std::string("NN/") + names[i] + "Weights.txt");
        EXPECT_EQ(net.structPath, std::string("NN/") + names[i] + "Struct.txt");
        // 28 squares for men, who have no feature on their crowning row, and 32 for kings make 60
        // per colour.
        EXPECT_EQ(net.featureCounts[0], 60);
        EXPECT_EQ(net.featureCounts[1], 60);
        EXPECT_FALSE(net.loaded);
    }
    EXPECT_EQ(list.maxFirstHidden(), 512);
}

TEST(NetLayout, LayersAreAlignedAndFitTheBlock) {
    NetList list;
    createLateEndNet(list);
    // Sizes such as 3 and 5 don't fill a multiple of 16 values, so the layout has to leave gaps
    // between layers.
    createPerspectiveNets(list, {{20, 224, 3}, {24, 32, 5}});
    for (const auto& net : list.nets) {
        ASSERT_EQ(net->layerCount, 4);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(net->weights.get()) % 64, 0u);
        std::size_t room = 0;
        u32 previousEnd = 0;
        for (int k = 0; k < 4; ++k) {
            const NetLayer& layer = net->layers[k];
            EXPECT_EQ(layer.inputs, k == 0 ? u32(net->inputCount) : net->layers[k - 1].outputs);
            EXPECT_EQ(layer.isFirst, k == 0);
            EXPECT_EQ(layer.isOutput, k == 3);
            // Offsets count 16-bit values, so a multiple of 16 is a 32-byte boundary, provided the
            // block itself is aligned as checked above.
            EXPECT_EQ(layer.weightOffset % 16, 0u);
            EXPECT_GE(layer.weightOffset, previousEnd);
            // The gap is the smallest that aligns the next layer, at most 15 values. An End net's
            // first layer has 241 * 6 = 1446 values here, so the second starts at 1456.
            EXPECT_LT(layer.weightOffset, previousEnd + 16);
            EXPECT_EQ(layer.biasOffset, layer.weightOffset + layer.inputs * layer.outputs);
            previousEnd = layer.biasOffset + layer.outputs;
            // Capacity allows 31 spare values per layer, which covers the gaps of up to 15.
            room += std::size_t(layer.inputs + 1) * layer.outputs + 31;
        }
        EXPECT_EQ(net->weightCapacity, room);
        EXPECT_LE(previousEnd, room);
        EXPECT_EQ(net->layers[1].outputs, u32(net->secondHidden));
        EXPECT_EQ(net->layers[2].outputs, 32u);
        EXPECT_EQ(net->layers[3].outputs, 1u);
        // The block starts zeroed.
        for (std::size_t j = 0; j < net->weightCapacity; ++j) ASSERT_EQ(net->weights[j], 0);
    }
    // Input-major first layer, output-major others.
    Net& net = list[1];
    // Net 1 has 40 first-layer outputs, so this lands at 3 * 40 + 5 = 125. The second layer has 40
    // inputs, and the same pair lands at 5 * 40 + 3 = 203 there.
    net.weight(0, 3, 5) = 77;
    EXPECT_EQ(net.layerWeights(0)[3 * net.layers[0].outputs + 5], 77);
    net.weight(1, 3, 5) = 78;
    EXPECT_EQ(net.layerWeights(1)[5 * net.layers[1].inputs + 3], 78);
}

// Offsets grow by the size of the part before, rounded up to a multiple of 32. Net 0's 121 inputs
// take 128 cells, then come 192, 32 and 32. A perspective net's 240 inputs take 256, then come
// 512, 32 for its 16 outputs, and 32.
TEST(NetLayout, ActivationOffsets) {
    NetList list;
    createLateEndNet(list);
    createPerspectiveNets(list, BuiltinNetSizes);
    const int late[4] = {128, 320, 352, 384};
    const int perspective[4] = {256, 768, 800, 832};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(list[0].activationOffset(k), late[k]);
        EXPECT_EQ(list[1].activationOffset(k), perspective[k]);
    }
}

TEST(NetFeatures, TablesFollowThePieceAndTheTurnedBoard) {
    NetList list;
    createLateEndNet(list);
    createPerspectiveNets(list, BuiltinNetSizes);
    const Net& net = list[3];
    std::set<int> seen1;
    std::set<int> seen2;
    for (int s = 0; s < 32; ++s) {
        // Table 1 gives White men 0 to 27, White kings 28 to 59, Black men 60 to 87 and Black
        // kings 88 to 119. -1 marks the crowning row, where a man can't stand: bits 0 to 3 for
        // White, 28 to 31 for Black.
        EXPECT_EQ(net.featureTable1[WhiteKing][s], 28 + s);
        EXPECT_EQ(net.featureTable1[BlackKing][s], 88 + s);
        EXPECT_EQ(net.featureTable2[BlackKing][s], 179 - s);
        EXPECT_EQ(net.featureTable2[WhiteKing][s], 239 - s);
        EXPECT_EQ(net.featureTable1[WhiteMan][s], s >= 4 ? s - 4 : -1);
        EXPECT_EQ(net.featureTable1[BlackMan][s], s <= 27 ? 60 + s : -1);
        EXPECT_EQ(net.featureTable2[BlackMan][s], s <= 27 ? 147 - s : -1);
        EXPECT_EQ(net.featureTable2[WhiteMan][s], s >= 4 ? 211 - s : -1);
        for (int code : {BlackMan, WhiteMan, BlackKing, WhiteKing}) {
            if (net.featureTable1[code][s] >= 0) seen1.insert(net.featureTable1[code][s]);
            if (net.featureTable2[code][s] >= 0) seen2.insert(net.featureTable2[code][s]);
            // Table 2 is table 1 of the colour-exchanged piece on the turned square.
            const int mirrored = net.featureTable1[code ^ 3][31 - s];
            // A Black king on bit 30 mirrors to a White king on bit 1, feature 29, and 120 + 29
            // equals 179 - 30.
            EXPECT_EQ(net.featureTable2[code][s], mirrored < 0 ? -1 : 120 + mirrored);
        }
    }
    // Every feature is reached exactly once per table.
    EXPECT_EQ(seen1.size(), 120u);
    EXPECT_EQ(*seen1.begin(), 0);
    EXPECT_EQ(*seen1.rbegin(), 119);
    EXPECT_EQ(seen2.size(), 120u);
    EXPECT_EQ(*seen2.begin(), 120);
    EXPECT_EQ(*seen2.rbegin(), 239);
}

TEST(NetFeatures, InputVectorOfThePosition) {
    NetList list;
    createLateEndNet(list);
    createPerspectiveNets(list, BuiltinNetSizes);
    NetScratch scratch;
    // White man on bit 4 (square 8), White king bit 31 (square 29), Black
    // man bit 0 (square 4), Black king bit 30 (square 30).
    const Position p = positionFromFen("B:W8,K29:B4,K30.");
    list[0].computeFirstLayer(p, scratch);
    std::set<int> ones;
    for (int i = 0; i < 121; ++i)
        if (scratch.cells[i]) ones.insert(i);
    // In table order: 4 - 4 = 0, 28 + 31 = 59, 60 + 0 and 88 + 30 = 118. Input 120 is set because
    // Black is to move.
    EXPECT_EQ(ones, (std::set<int>{0, 59, 60, 118, 120}));

    Position whiteToMove = p;
    whiteToMove.sideToMove = White;
    list[0].computeFirstLayer(whiteToMove, scratch);
    EXPECT_EQ(scratch.cells[120], 0);

    list[1].computeFirstLayer(p, scratch);
    ones.clear();
    for (int i = 0; i < 240; ++i)
        if (scratch.cells[i]) ones.insert(i);
    // The first four are the table 1 features again, the others come from table 2. The side to
    // move adds nothing here.
    EXPECT_EQ(ones, (std::set<int>{0, 59, 60, 118, 147 - 0, 179 - 30, 211 - 4, 239 - 31}));
}

TEST(MatchesPosition, NeedsMenAndTheSelectedNet) {
    NetList list;
    createLateEndNet(list);
    createPerspectiveNets(list, BuiltinNetSizes);
    const Position start = positionFromFen(StartFen);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(list[i].matchesPosition(start), i == 1);
    // Seven pieces would select net 7 by count, but with no man on the board no net may match.
    const Position kingsOnly = positionFromFen("B:WK21,K22,K23:BK1,K2,K3,K4.");
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(list[i].matchesPosition(kingsOnly));
    const Position small = positionFromFen("W:W21:B1,K2.");
    EXPECT_TRUE(list[0].matchesPosition(small));
}

// Bit s moves to 31 - s and changes colour, so the White man on bit 4 becomes a Black man on bit
// 27. Counts, empty squares and hash must follow the new boards, and a second flip must restore
// the position.
TEST(FlipColours, TurnsTheBoardAndExchangesColours) {
    const Position p = positionFromFen("B:W8,K29,18:B4,K30,11.");
    const Position f = flipColours(p);
    for (int s = 0; s < 32; ++s) {
        EXPECT_EQ((p.black >> s) & 1, (f.white >> (31 - s)) & 1);
        EXPECT_EQ((p.white >> s) & 1, (f.black >> (31 - s)) & 1);
        EXPECT_EQ((p.kings >> s) & 1, (f.kings >> (31 - s)) & 1);
    }
    EXPECT_EQ(f.sideToMove, White);
    EXPECT_EQ(f.blackCount, p.whiteCount);
    EXPECT_EQ(f.whiteCount, p.blackCount);
    EXPECT_EQ(f.empty, ~(f.black | f.white));
    EXPECT_EQ(f.hash, computeHash(f));
    EXPECT_EQ(flipColours(f), p);
    // The start position maps onto itself with the other side to move.
    Position start = positionFromFen(StartFen);
    Position flippedStart = flipColours(start);
    EXPECT_EQ(flippedStart.black, start.black);
    EXPECT_EQ(flippedStart.white, start.white);
    EXPECT_EQ(flippedStart.sideToMove, White);
}

TEST(FlipColours, NetZeroInputsOfTheTwinAreTheTableTwoFeatures) {
    // Net 0's input vector of the flipped position equals the perspective
    // net's table-2 inputs of the position (shifted down by 120).
    NetList list;
    createLateEndNet(list);
    createPerspectiveNets(list, BuiltinNetSizes);
    NetScratch a;
    NetScratch b;
    std::mt19937 rng(5);
    for (int n = 0; n < 200; ++n) {
        const Position p = test::randomPosition(rng, 40, 30);
        list[0].computeFirstLayer(flipColours(p), a);
        list[1].computeFirstLayer(p, b);
        // Stops before 120, which is the side to move in net 0 but the first table 2 feature in
        // the perspective net.
        for (int i = 0; i < 120; ++i) ASSERT_EQ(a.cells[i], b.cells[120 + i]) << writeFen(p);
    }
}

}  // namespace
}  // namespace corvane
