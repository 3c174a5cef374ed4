#include "board/movegen.h"
#include "ui/board_painter.h"
#include "ui/pixels.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvane;

namespace {

PictureSource constantPicture(int edge, Pixel straight) {
    std::vector<std::uint32_t> pixels(std::size_t(edge) * edge, straight);
    return pictureFromArgb(pixels.data(), edge, edge);
}

}  // namespace

TEST(Resampler, ConstantPictureStaysConstantAtEverySize) {
    const Pixel colours[] = {argb(255, 200, 30, 36), argb(128, 100, 60, 20), argb(255, 0, 0, 0), argb(0, 0, 0, 0)};
    for (const Pixel c : colours) {
        const PictureSource source = constantPicture(128, c);
        for (int target : {24, 25, 37, 64, 100, 128, 131, 200}) {
            PixelImage out;
            resamplePicture(source, target, out);
            ASSERT_EQ(out.width, target);
            for (const Pixel p : out.pixels) ASSERT_EQ(p, c) << std::hex << c << std::dec << " at " << target;
        }
    }
}

TEST(Resampler, ColourLimitedToAlphaAndTransparencyKept) {
    // A straight-colour pixel brighter than its alpha is stored with its
    // colour limited to the alpha (the premultiplied form's bound).
    const PictureSource bright = constantPicture(128, argb(100, 250, 90, 200));
    PixelImage out;
    resamplePicture(bright, 128, out);
    EXPECT_EQ(out.at(5, 7), argb(100, 100, 90, 100));

    // At edge 128 every sample falls on its own source pixel.
    std::vector<std::uint32_t> pixels(128 * 128, 0);
    for (int i = 0; i < 128 * 128; ++i)
        pixels[i] = (i % 3 == 0) ? argb(255, i % 251, (i / 7) % 256, 17) : argb(0, 0, 0, 0);
    const PictureSource mixed = pictureFromArgb(pixels.data(), 128, 128);
    resamplePicture(mixed, 128, out);
    for (int i = 0; i < 128 * 128; ++i) ASSERT_EQ(out.pixels[i], pixels[i]) << i;

    // Halving averages 2 x 2 sub-samples, each on one source pixel: an
    // opaque block 63 columns wide leaves target column 31 half covered.
    std::vector<std::uint32_t> block(128 * 128, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 63; ++x) block[y * 128 + x] = argb(255, 255, 255, 255);
    resamplePicture(pictureFromArgb(block.data(), 128, 128), 64, out);
    EXPECT_EQ(out.at(10, 10), argb(255, 255, 255, 255));
    EXPECT_EQ(out.at(50, 50), 0u);
    EXPECT_EQ(out.at(31, 10), argb(128, 128, 128, 128));

    std::vector<std::uint32_t> oblong(4 * 8, 0);
    EXPECT_TRUE(pictureFromArgb(oblong.data(), 4, 8).empty());
}

TEST(Arrow, BoxAndCoverage) {
    // A simple move from (100, 300) to (300, 100), L = 64: w = 12.8.
    const ArrowImage arrow = buildArrow({{100, 300}, {300, 100}}, 64);
    EXPECT_EQ(arrow.left, int(100 - 12.8f - 2));
    EXPECT_EQ(arrow.top, int(100 - 12.8f - 2));
    EXPECT_EQ(arrow.right, int(300 + 12.8f + 2) + 1);
    EXPECT_EQ(arrow.bottom, int(300 + 12.8f + 2) + 1);
    EXPECT_EQ(arrow.image.width, arrow.right - arrow.left);
    auto at = [&](int x, int y) { return arrow.image.at(x - arrow.left, y - arrow.top); };
    // On the shaft: full coverage, premultiplied green at 191.
    EXPECT_EQ(at(150, 250), argb(191, 191 * 40 / 255, 191 * 180 / 255, 191 * 70 / 255));
    // Just inside the tip; far off the line; the corners of the box.
    EXPECT_GT(alphaOf(at(296, 104)), 0u);
    EXPECT_EQ(at(120, 120), 0u);
    EXPECT_EQ(arrow.image.pixels.front(), 0u);
    EXPECT_EQ(arrow.image.pixels.back(), 0u);
    for (const Pixel p : arrow.image.pixels) ASSERT_LE(alphaOf(p), 191u);
}

TEST(Arrow, DoubleJumpBendsAtTheLanding) {
    // 9x18x25 on an unflipped board of 64-pixel squares at the origin.
    const BoardGeometry g{64, 0, 0, false};
    Position p;
    ASSERT_TRUE(parseFen("B:W14,22:B9.", p));
    MoveList moves;
    generateMoves(moves, p);
    ASSERT_EQ(moves.count, 1);
    ASSERT_EQ(jumpCount(moves.moves[0]), 2);
    const ArrowImage arrow = buildMoveArrow(g, moves.moves[0]);
    const Point a = cellCenter(g, bitToCell(squareToBit(9)));
    const Point b = cellCenter(g, bitToCell(squareToBit(18)));
    const Point c = cellCenter(g, bitToCell(squareToBit(25)));
    auto alphaAt = [&](int x, int y) { return alphaOf(arrow.image.at(x - arrow.left, y - arrow.top)); };
    EXPECT_EQ(alphaAt((a.x + b.x) / 2, (a.y + b.y) / 2), 191u);  // first leg
    EXPECT_EQ(alphaAt(b.x, b.y), 191u);                          // the bend
    EXPECT_EQ(alphaAt((b.x + c.x) / 2, (b.y + c.y) / 2), 191u);  // second leg
    // The straight line from start to end misses the bend's far side.
    EXPECT_EQ(alphaAt((a.x + c.x) / 2, (a.y + c.y) / 2), 0u);
}

TEST(Banner, SizeAndFade) {
    const struct {
        int a, x, y, width, height, characterHeight;
    } sizes[] = {{100, 12, 38, 75, 24, 13}, {512, 64, 205, 384, 102, 56}, {192, 24, 77, 144, 38, 20}};
    for (const auto& s : sizes) {
        const BannerBox b = bannerBox(s.a);
        EXPECT_EQ(b.x, s.x) << s.a;
        EXPECT_EQ(b.y, s.y) << s.a;
        EXPECT_EQ(b.width, s.width) << s.a;
        EXPECT_EQ(b.height, s.height) << s.a;
        EXPECT_EQ(b.characterHeight, s.characterHeight) << s.a;
    }
    const struct {
        double seconds, opacity;
    } fades[] = {{0, 1}, {2.0, 1}, {2.25, 0.5}, {2.5, 0}, {3, -1}};
    for (const auto& f : fades) EXPECT_DOUBLE_EQ(bannerOpacity(f.seconds), f.opacity) << f.seconds;
}

TEST(Composition, SquaresPiecesFramesAndBanner) {
    BoardPainter painter;
    const Pixel dark = argb(255, 58, 112, 70), light = argb(255, 236, 214, 170);
    const Pixel red = argb(255, 200, 30, 36), white = argb(255, 232, 228, 214);
    auto install = [&](int code, Pixel c) {
        std::vector<std::uint32_t> pixels(128 * 128, c);
        ASSERT_TRUE(painter.setPicture(code, pixels.data(), 128, 128));
    };
    install(LightSquareCode, light);
    install(DarkSquareCode, dark);
    install(BlackMan, red);
    install(WhiteMan, white);
    // Kings left without pictures: nothing is drawn for them.

    BoardScene scene;
    ASSERT_TRUE(parseFen("B:W32,K31:B1,K2.", scene.position));
    scene.geometry = {32, 10, 10, false};
    PixelImage out;
    BannerText banner;
    for (bool flipped : {false, true}) {
        scene.geometry.flipped = flipped;
        painter.compose(scene, out, banner);
        ASSERT_EQ(out.width, 256);
        EXPECT_FALSE(banner.visible);
        auto pixelOfCell = [&](int cell, int dx, int dy) {
            const int f = flipped ? 63 - cell : cell;
            return out.at((f % 8) * 32 + dx, (f / 8) * 32 + dy);
        };
        for (int cell = 0; cell < 64; ++cell) {
            const int bit = cellToBit(cell);
            Pixel expected = bit == LightCell ? light : dark;
            if (bit == squareToBit(1)) expected = red;
            if (bit == squareToBit(32)) expected = white;
            EXPECT_EQ(pixelOfCell(cell, 16, 16), expected) << cell << (flipped ? " flipped" : "");
        }
    }

    // A frame on the selected cell, red marker twice as thick, a lifted piece.
    scene.geometry.flipped = false;
    scene.selected = bitToCell(squareToBit(1));
    scene.marker = bitToCell(squareToBit(5));
    scene.liftedCell = bitToCell(squareToBit(32));
    scene.liftX = 10 + 100;
    scene.liftY = 10 + 120;
    painter.compose(scene, out, banner);
    const int s1 = scene.selected, s5 = scene.marker;
    EXPECT_EQ(out.at((s1 % 8) * 32, (s1 / 8) * 32 + 5), argb(255, 255, 255, 255));
    EXPECT_EQ(out.at((s1 % 8) * 32 + 1, (s1 / 8) * 32 + 5), red);
    EXPECT_EQ(out.at((s5 % 8) * 32 + 1, (s5 / 8) * 32 + 5), argb(255, 255, 0, 0));
    EXPECT_EQ(out.at((s5 % 8) * 32 + 2, (s5 / 8) * 32 + 5), dark);
    EXPECT_EQ(out.at(32 + 16, 16), dark);  // the lifted piece's own cell is empty
    EXPECT_EQ(out.at(100, 120), white);    // and the piece is where it is carried

    // The banner's plate at full strength, then half faded.
    scene = BoardScene{};
    scene.geometry = {32, 0, 0, false};
    scene.bannerState = 1;
    scene.bannerSeconds = 1.0;
    painter.compose(scene, out, banner);
    ASSERT_TRUE(banner.visible);
    EXPECT_STREQ(banner.text, "White Wins");
    EXPECT_EQ(banner.alpha, 230);
    // The board's centre pixel lies on a light cell: 230/255 of the plate's
    // grey over it.
    EXPECT_EQ(out.at(128, 128), argb(255, (25 * 230 + 236 * 25 + 127) / 255, (25 * 230 + 214 * 25 + 127) / 255,
                                     (25 * 230 + 170 * 25 + 127) / 255));
    scene.bannerState = 0;
    scene.bannerSeconds = 2.25;
    painter.compose(scene, out, banner);
    EXPECT_STREQ(banner.text, "Red Wins");
    EXPECT_EQ(banner.alpha, 115);
    EXPECT_EQ(redOf(out.at(128, 128)), (25u * 115 + 236 * 140 + 127) / 255);
    scene.bannerSeconds = 2.5;
    painter.compose(scene, out, banner);
    EXPECT_FALSE(banner.visible);
}
