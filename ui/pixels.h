// Pixel work of the board drawing on plain 32-bit buffers: the resampler of
// the pictures, alpha blending, cell frames, the best-move arrow's coverage
// and the game-over banner's size and fade. No window system is involved;
// the window glue only wraps the finished buffer for the screen.
//
// A pixel is one 32-bit word 0xAARRGGBB with premultiplied colour (each
// colour channel at most alpha), the layout of a top-down 32-bit bitmap.
#pragma once

#include "board/move.h"
#include "ui/geometry.h"

#include <cstdint>
#include <vector>

namespace corvane {

using Pixel = std::uint32_t;

constexpr Pixel argb(unsigned a, unsigned r, unsigned g, unsigned b) { return (a << 24) | (r << 16) | (g << 8) | b; }
constexpr unsigned alphaOf(Pixel p) { return p >> 24; }
constexpr unsigned redOf(Pixel p) { return (p >> 16) & 255; }
constexpr unsigned greenOf(Pixel p) { return (p >> 8) & 255; }
constexpr unsigned blueOf(Pixel p) { return p & 255; }

struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;  // row-major, top row first

    void resize(int w, int h) {
        width = w;
        height = h;
        pixels.assign(std::size_t(w) * std::size_t(h), 0);
    }
    bool empty() const { return width <= 0 || height <= 0; }
    Pixel& at(int x, int y) { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    Pixel at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// A square picture as the resampler reads it: edge x edge pixels of four
// floats (R, G, B, A, each 0..255, colour not premultiplied).
struct PictureSource {
    int edge = 0;
    std::vector<float> rgba;

    bool empty() const { return edge == 0; }
};

// A source from decoded 0xAARRGGBB pixels (straight colour); empty when the
// picture is not square.
PictureSource pictureFromArgb(const std::uint32_t* pixels, int width, int height);

// Resamples a square picture to edge target: n = max(1, ceil(N / target))
// sub-samples per axis, each a bilinear read of the source with clamped
// edges, averaged, rounded and limited to 0..255, colour limited to alpha.
void resamplePicture(const PictureSource& source, int target, PixelImage& out);

// Copies src onto dst with its top-left corner at (x, y), clipped to dst:
// "source over" with src's per-pixel (premultiplied) alpha.
void blendOver(PixelImage& dst, const PixelImage& src, int x, int y);
// Fills the rectangle of dst with an opaque colour blended at constant
// alpha 0..255 (the banner's fade).
void fillBlended(PixelImage& dst, int x, int y, int width, int height, Pixel colour, int alpha);
// Blends a disc of an opaque colour at constant alpha onto dst, centred on
// (cx, cy) with radius r, its edge anti-aliased over one pixel (the dots
// of the landing squares).
void fillDisc(PixelImage& dst, double cx, double cy, double r, Pixel colour, int alpha);
// Copies src (opaque) into dst at (x, y), clipped.
void copyInto(PixelImage& dst, const PixelImage& src, int x, int y);

// Frames a cell: the cell's rectangle (flip-aware, offset by the board's
// client position less (dx, dy)) outlined thickness x max(1, size / 64)
// times, each outline one pixel inside the last. Nothing for NoSquare.
void frameCell(PixelImage& target, const BoardGeometry& geometry, int cell, int size, Pixel colour, int thickness,
               int dx, int dy);

// The best-move arrow: a premultiplied green image and its box in client
// coordinates. Its points are the centres of the move's cells.
struct ArrowImage {
    int left = 0, top = 0, right = 0, bottom = 0;
    PixelImage image;
};
struct PointF {
    float x;
    float y;
};
// Builds the arrow along the points (at least two) for square size L: a
// shaft of half-width 0.05 L and a head 0.34 L long and 0.4 L wide, with
// anti-aliased coverage at three quarters opacity.
ArrowImage buildArrow(const std::vector<PointF>& points, float squareSize);
// The arrow of a move on a board.
ArrowImage buildMoveArrow(const BoardGeometry& geometry, Move move);

// The game-over banner on a board of edge a: 3a/4 wide, a/5 high (24 when
// a/5 is below 25), centred; its text's character height; and its fade:
// full for 2 seconds, then fading out until 2.5 seconds.
struct BannerBox {
    int x, y, width, height;
    int characterHeight;
};
BannerBox bannerBox(int a);
// Opacity 0..1 after the given seconds; 0 or less means not drawn.
double bannerOpacity(double seconds);

}  // namespace corvane
