/*
 * Checks the arithmetic that ties board cells, board bits, client pixels and screen rectangles
 * together, with no window open. Cells run from 0 to 63, row by row from the top left, and the
 * dark ones map both ways to bits. A BoardGeometry, set by hand or by layoutBoard, carries the
 * square size, origin and flip that cellCenter and cellAtPoint work from. The move paths are taken
 * from generated moves, so that test also rests on parseFen and generateMoves.
 */
#include "board/movegen.h"
#include "ui/geometry.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(Geometry, CellsAndSquares) {
    // Rows from the top: bits 28..31 on the odd cells of the top row, the
    // next row's even cells 24..27, down to bits 0..3 on the bottom row.
    int bits = 0;
    for (int cell = 0; cell < 64; ++cell) {
        const int row = cell / 8, column = cell % 8;
        const int bit = cellToBit(cell);
        if ((row + column) % 2 == 0) {
            EXPECT_EQ(bit, LightCell) << cell;
            continue;
        }
        ++bits;
        // A row has four dark cells, so bit / 4 counts rows from the bottom: cell 62 lies in row 7
        // and its bit must give 0.
        EXPECT_EQ(bit / 4, 7 - row) << cell;
        EXPECT_EQ(bitToCell(bit), cell);
    }
    // The round trip above rules out two cells sharing a bit, so 32 dark cells mean 32 different
    // bits.
    EXPECT_EQ(bits, 32);
    const struct {
        int square;
        int cell;
    } cases[] = {{1, 62}, {4, 56}, {5, 55}, {29, 7}, {32, 1}};
    for (const auto& c : cases) EXPECT_EQ(bitToCell(squareToBit(c.square)), c.cell) << c.square;
}

TEST(Geometry, CellCentresAndPointsFlippedAndNot) {
    BoardGeometry g{64, 100, 20, false};
    for (bool flipped : {false, true}) {
        g.flipped = flipped;
        for (int cell = 0; cell < 64; ++cell) {
            const Point p = cellCenter(g, cell);
            EXPECT_EQ(cellAtPoint(g, p.x, p.y), cell);
            // A probe half a pixel inside the square's bottom left corner: for cell 0, not
            // flipped, the centre is 132, 52 and the probe 100.5, 83.5.
            EXPECT_EQ(cellAtPoint(g, p.x - 31.5, p.y + 31.5), cell);
        }
    }
    // The left and top edges belong to the board, the right and bottom edges do not: eight squares
    // of 64 end at x 612 and y 532, so 611.9 hits and 612 misses. Flipping turns cell n at a point
    // into 63 - n, as 9 becomes 54.
    const struct {
        bool flipped;
        double x, y;
        int cell;
    } cases[] = {
        {false, 100, 20, 0},     {true, 100, 20, 63},   {false, 611.9, 20, 7},  {true, 611.9, 531.9, 0},
        {false, 99.9, 40, NoSquare}, {false, 300, 19.99, NoSquare}, {false, 612, 40, NoSquare},
        {false, 300, 532, NoSquare}, {false, 164, 84, 9},   {true, 164, 84, 54},
    };
    for (const auto& c : cases) {
        g.flipped = c.flipped;
        EXPECT_EQ(cellAtPoint(g, c.x, c.y), c.cell) << c.x << "," << c.y << " flipped " << c.flipped;
    }
    g.flipped = true;
    EXPECT_EQ(cellCenter(g, 0).x, 100 + 7 * 64 + 32);
    EXPECT_EQ(cellCenter(g, 0).y, 20 + 7 * 64 + 32);
}

TEST(Geometry, LayoutFitsTheBoardAboveThePanel) {
    // The smaller of (width - 40) / 8 and (height - panel - 40) / 8 sets the square, rounded down:
    // 85 and 64 give 64 at the start size. The board is then centred, with left (720 - 512) / 2 =
    // 104. In the 100 x 100 case left goes negative, but top stops at 0.
    const struct {
        int width, height, panel;
        int size, left, top;
    } cases[] = {
        {720, 662, 110, 64, 104, 20},     // the start size
        {300, 800, 110, 32, 22, 217},     // narrower than the board area: (W - 40) / 8
        {100, 100, 50, 24, -46, 0},       // never below 24 pixels
        {1600, 1200, 110, 131, 276, 21},
        {232, 342, 110, 24, 20, 20},      // the minimum client size
    };
    for (const auto& c : cases) {
        BoardGeometry g;
        ASSERT_TRUE(layoutBoard(g, c.width, c.height, c.panel));
        EXPECT_EQ(g.squareSize, c.size) << c.width << "x" << c.height;
        EXPECT_EQ(g.left, c.left) << c.width << "x" << c.height;
        EXPECT_EQ(g.top, c.top) << c.width << "x" << c.height;
    }
    BoardGeometry g;
    EXPECT_FALSE(layoutBoard(g, 0, 500, 110));
    EXPECT_FALSE(layoutBoard(g, 500, 500, 0));
    // The second argument is a least width: 100 gives way to the board's 24 * 8 + 40 = 232, while
    // 650 below wins.
    const ClientSize minimum = minimumClientSize(110, 100);
    EXPECT_EQ(minimum.width, 232);
    EXPECT_EQ(minimum.height, 342);
    EXPECT_EQ(minimumClientSize(110, 650).width, 650);
}

TEST(Geometry, MovePathsFollowTheJumps) {
    Position p;
    MoveList moves;
    // A double jump: Black man on 9 jumps 14 and 23 (W14 and W23 empty beyond).
    ASSERT_TRUE(parseFen("B:W14,23:B9.", p));
    generateMoves(moves, p);
    ASSERT_EQ(moves.count, 1);
    const std::vector<int> path = movePathCells(moves.moves[0]);
    const std::vector<int> expected = {bitToCell(squareToBit(9)), bitToCell(squareToBit(18)),
                                       bitToCell(squareToBit(27))};
    EXPECT_EQ(path, expected);
    // A simple move: its start and its destination.
    ASSERT_TRUE(parseFen("B:W32:B11.", p));
    // The list is reused, so generateMoves has to restart its count; adding to the earlier move
    // would give 3.
    generateMoves(moves, p);
    ASSERT_EQ(moves.count, 2);
    EXPECT_EQ(movePathCells(moves.moves[0]).size(), 2u);
}

TEST(Geometry, ASavedWindowPlaceIsBroughtOntoTheScreensThereAre) {
    const std::vector<ScreenRect> two = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const std::vector<ScreenRect> leftOfPrimary = {{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}};
    // The screen sharing the larger part of the saved place wins: 1500 to 2520 has 420 pixels on
    // the first and 600 on the second, so the left edge moves to 1920. The size shrinks only when
    // it exceeds the screen.
    const struct {
        const char* what;
        const std::vector<ScreenRect>& screens;
        ScreenRect saved;
        ScreenRect placed;
    } cases[] = {
        {"wholly on the first screen", two, {100, 100, 1020, 700}, {100, 100, 1020, 700}},
        {"wholly on the second", two, {2000, 50, 1000, 700}, {2000, 50, 1000, 700}},
        {"far off every screen", two, {99999, -99999, 1020, 700}, {2180, 0, 1020, 700}},
        {"far off to the left", leftOfPrimary, {-99999, 500, 800, 600}, {-1280, 424, 800, 600}},
        {"across both, more on the second", two, {1500, 100, 1020, 700}, {1920, 100, 1020, 700}},
        {"larger than its screen", two, {-50, -50, 3000, 2000}, {0, 0, 1920, 1080}},
        {"hanging over the bottom", two, {100, 900, 1020, 700}, {100, 380, 1020, 700}},
    };
    for (const auto& c : cases) EXPECT_EQ(placeOnScreens(c.saved, c.screens), c.placed) << c.what;
    // Without screens to go by, the place stays as saved.
    EXPECT_EQ(placeOnScreens({99999, -99999, 10, 10}, {}), (ScreenRect{99999, -99999, 10, 10}));
}
