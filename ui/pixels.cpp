/*
 * Draws into plain 32-bit pixel buffers: it scales pictures, blends and copies images, fills
 * rectangles and discs, outlines cells and builds arrows. Pictures go through pictureFromArgb to
 * floats and then through resamplePicture to a PixelImage, which blendOver or copyInto can place
 * on a larger one. The drawing functions change their target in place, so later calls land on top
 * of earlier ones, and they clip to its bounds. blendOver relies on premultiplied colour, which
 * resamplePicture and buildArrow both produce.
 */
#include "ui/pixels.h"

#include <algorithm>
#include <cmath>

namespace corvane {

PictureSource pictureFromArgb(const std::uint32_t* pixels, int width, int height) {
    PictureSource source;
    // A picture that is not square leaves edge at 0, which resamplePicture answers with a fully
    // transparent image.
    if (width != height || width <= 0) return source;
    source.edge = width;
    source.rgba.resize(std::size_t(width) * std::size_t(width) * 4);
    for (std::size_t i = 0; i < std::size_t(width) * std::size_t(width); ++i) {
        const Pixel p = pixels[i];
        source.rgba[4 * i + 0] = float(redOf(p));
        source.rgba[4 * i + 1] = float(greenOf(p));
        source.rgba[4 * i + 2] = float(blueOf(p));
        source.rgba[4 * i + 3] = float(alphaOf(p));
    }
    return source;
}

void resamplePicture(const PictureSource& source, int target, PixelImage& out) {
    // Sizes and clears the output first, so an empty source still gives an image of the requested
    // size.
    out.resize(target, target);
    const int N = source.edge;
    if (N == 0 || target <= 0) return;
    // Rounds the division up so that shrinking skips no source pixels: N = 100 and target = 40
    // give n = 3, nine samples per output pixel. Enlarging gives n = 1.
    const int n = std::max(1, (N + target - 1) / target);
    const float scale = float(N) / float(target);
    const float* src = source.rgba.data();
    auto clampIndex = [N](int i) { return std::clamp(i, 0, N - 1); };
    for (int y = 0; y < target; ++y) {
        for (int x = 0; x < target; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (int i = 0; i < n; ++i) {
                // Sample positions are measured from pixel centres, hence the final half pixel. At
                // equal sizes sy is exactly y, so the picture is read unscaled. Enlarging 64 to
                // 128 puts the first sample at -0.25, between index -1 and 0, and clampIndex turns
                // both into row 0.
                const float sy = ((float(i) + 0.5f) / float(n) + float(y)) * scale - 0.5f;
                const float fy0 = std::floor(sy);
                const float fy = sy - fy0;
                const int y0 = clampIndex(int(fy0)), y1 = clampIndex(int(fy0) + 1);
                for (int j = 0; j < n; ++j) {
                    const float sx = ((float(j) + 0.5f) / float(n) + float(x)) * scale - 0.5f;
                    const float fx0 = std::floor(sx);
                    const float fx = sx - fx0;
                    const int x0 = clampIndex(int(fx0)), x1 = clampIndex(int(fx0) + 1);
                    const float w00 = (1 - fy) * (1 - fx), w01 = (1 - fy) * fx, w10 = fy * (1 - fx), w11 = fy * fx;
                    const float* p00 = src + 4 * (std::size_t(y0) * N + x0);
                    const float* p01 = src + 4 * (std::size_t(y0) * N + x1);
                    const float* p10 = src + 4 * (std::size_t(y1) * N + x0);
                    const float* p11 = src + 4 * (std::size_t(y1) * N + x1);
                    for (int c = 0; c < 4; ++c) sum[c] += p00[c] * w00 + p01[c] * w01 + p10[c] * w10 + p11[c] * w11;
                }
            }
            unsigned v[4];
            for (int c = 0; c < 4; ++c)
                v[c] = unsigned(std::clamp(sum[c] / float(n * n) + 0.5f, 0.0f, 255.0f));
            const unsigned a = v[3];
            // Caps each colour at alpha instead of multiplying by it, so 200 at alpha 128 becomes
            // 128. This upholds the rule that no channel exceeds alpha.
            out.at(x, y) = argb(a, std::min(v[0], a), std::min(v[1], a), std::min(v[2], a));
        }
    }
}

void blendOver(PixelImage& dst, const PixelImage& src, int x, int y) {
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(dst.width, x + src.width), y1 = std::min(dst.height, y + src.height);
    for (int py = y0; py < y1; ++py) {
        // Clipping on the left or top skips the same number of source pixels, so s and d stay
        // aligned and can advance together.
        const Pixel* s = &src.pixels[std::size_t(py - y) * src.width + (x0 - x)];
        Pixel* d = &dst.pixels[std::size_t(py) * dst.width + x0];
        for (int px = x0; px < x1; ++px, ++s, ++d) {
            const unsigned a = alphaOf(*s);
            // With premultiplied colour, zero alpha means the pixel adds nothing, so dst can be
            // left as it is.
            if (a == 0) continue;
            if (a == 255) {
                *d = *s;
                continue;
            }
            const unsigned keep = 255 - a;
            // Per channel: src + dst * (255 - a) / 255, rounded.
            auto mix = [keep](unsigned sc, unsigned dc) {
                const unsigned t = dc * keep + 128;
                // Divides by 255 with rounding, using shifts only: dc = 200 and keep = 127 give t
                // = 25528, then (25528 + 99) >> 8 = 100, where the exact value is 99.6. The cap at
                // 255 stops a sum from spilling into the neighbouring channel when argb packs it.
                return std::min(255u, sc + ((t + (t >> 8)) >> 8));
            };
            *d = argb(mix(alphaOf(*s), alphaOf(*d)), mix(redOf(*s), redOf(*d)), mix(greenOf(*s), greenOf(*d)),
                      mix(blueOf(*s), blueOf(*d)));
        }
    }
}

void fillBlended(PixelImage& dst, int x, int y, int width, int height, Pixel colour, int alpha) {
    alpha = std::clamp(alpha, 0, 255);
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(dst.width, x + width), y1 = std::min(dst.height, y + height);
    const unsigned a = unsigned(alpha), keep = 255 - a;
    // Here colour is straight, so it is weighted by a; blendOver's sources already carry that
    // weight. Adding 127 rounds to nearest, and alpha 255 gives exactly the colour while alpha 0
    // leaves dst unchanged. The alpha byte of colour itself is not used.
    auto mix = [a, keep](unsigned sc, unsigned dc) { return (sc * a + dc * keep + 127) / 255; };
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) {
            Pixel& d = dst.at(px, py);
            d = argb(mix(255, alphaOf(d)), mix(redOf(colour), redOf(d)), mix(greenOf(colour), greenOf(d)),
                     mix(blueOf(colour), blueOf(d)));
        }
}

void fillDisc(PixelImage& dst, double cx, double cy, double r, Pixel colour, int alpha) {
    alpha = std::clamp(alpha, 0, 255);
    // The box reaches one pixel beyond the radius to include the soft rim, which ends at r + 0.5.
    const int x0 = std::max(0, int(std::floor(cx - r - 1))), y0 = std::max(0, int(std::floor(cy - r - 1)));
    const int x1 = std::min(dst.width, int(std::ceil(cx + r + 1))), y1 = std::min(dst.height, int(std::ceil(cy + r + 1)));
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) {
            const double d = std::hypot(px + 0.5 - cx, py + 0.5 - cy);
            // Coverage falls from 1 to 0 across the pixel-wide rim. For r = 5, a pixel centre at
            // distance 4.5 is fully covered, one at 5 is half covered and one at 5.5 is untouched.
            // Coverage then scales alpha, so 128 at half coverage blends as 64.
            const double coverage = std::clamp(r + 0.5 - d, 0.0, 1.0);
            if (coverage <= 0) continue;
            const unsigned a = unsigned(alpha * coverage + 0.5), keep = 255 - a;
            const auto mix = [a, keep](unsigned sc, unsigned dc) { return (sc * a + dc * keep + 127) / 255; };
            Pixel& p = dst.at(px, py);
            p = argb(mix(255, alphaOf(p)), mix(redOf(colour), redOf(p)), mix(greenOf(colour), greenOf(p)),
                     mix(blueOf(colour), blueOf(p)));
        }
}

void copyInto(PixelImage& dst, const PixelImage& src, int x, int y) {
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(dst.width, x + src.width), y1 = std::min(dst.height, y + src.height);
    // Leaves before any row address is formed when the images do not overlap horizontally. Without
    // vertical overlap the loop simply does not run.
    if (x1 <= x0) return;
    for (int py = y0; py < y1; ++py)
        std::copy_n(&src.pixels[std::size_t(py - y) * src.width + (x0 - x)], x1 - x0,
                    &dst.pixels[std::size_t(py) * dst.width + x0]);
}

void frameCell(PixelImage& target, const BoardGeometry& g, int cell, int size, Pixel colour, int thickness, int dx,
               int dy) {
    if (cell == NoSquare || cell < 0 || cell > 63) return;
    int column = cell % 8, row = cell / 8;
    // A flipped board is turned by half a circle, so both axes are mirrored: cell 0 moves from the
    // top left to the bottom right.
    if (g.flipped) {
        column = 7 - column;
        row = 7 - row;
    }
    int left = column * size + g.left - dx, top = row * size + g.top - dy;
    int right = left + size, bottom = top + size;
    // Frames thicken with the cells in whole steps: thickness 2 gives two outlines up to size 127
    // and four from 128.
    const int outlines = thickness * std::max(1, size / 64);
    auto put = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < target.width && y < target.height) target.at(x, y) = colour;
    };
    // right and bottom are exclusive, and each pass moves all four sides inwards. The loop stops
    // early if a small cell has no room left for another outline.
    for (int k = 0; k < outlines && left < right && top < bottom; ++k) {
        for (int x = left; x < right; ++x) {
            put(x, top);
            put(x, bottom - 1);
        }
        for (int y = top; y < bottom; ++y) {
            put(left, y);
            put(right - 1, y);
        }
        ++left, ++top, --right, --bottom;
    }
}

namespace {

// Projects p onto the line through a and b and clamps t to the segment, so points past an end are
// measured to that end. This gives the shaft round ends and joints. A segment of zero length uses
// t = 0, the distance to a.
float segmentDistance(PointF p, PointF a, PointF b) {
    const float vx = b.x - a.x, vy = b.y - a.y;
    const float length2 = vx * vx + vy * vy;
    float t = length2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / length2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = a.x + t * vx - p.x, ey = a.y + t * vy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

}  // namespace

ArrowImage buildArrow(const std::vector<PointF>& points, float L) {
    ArrowImage arrow;
    if (points.size() < 2) return arrow;
    const float h = 0.05f * L, g = 0.34f * L, w = 0.2f * L;
    const PointF P = points.back(), Q = points[points.size() - 2];
    // The minimum of 1 prevents a division by zero when the last two points coincide.
    const float length = std::max(1.0f, std::hypot(P.x - Q.x, P.y - Q.y));
    const PointF u{(P.x - Q.x) / length, (P.y - Q.y) / length};
    const PointF B{P.x - g * u.x, P.y - g * u.y};
    std::vector<PointF> shaft = points;
    // Ends the shaft at the middle of the head's base, so its round end does not show beside the
    // tip. For L = 100 the base lies 34 behind the tip and its corners are 20 to each side.
    shaft.back() = B;
    const PointF head[3] = {P, {B.x + w * -u.y, B.y + w * u.x}, {B.x - w * -u.y, B.y - w * u.x}};

    float minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (const PointF& p : points) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // The padding of w + 2 leaves room for the head's corners and the soft edge around the
    // outermost points.
    arrow.left = int(minX - w - 2);
    arrow.top = int(minY - w - 2);
    arrow.right = int(maxX + w + 2) + 1;
    arrow.bottom = int(maxY + w + 2) + 1;
    arrow.image.resize(arrow.right - arrow.left, arrow.bottom - arrow.top);

    // The head's edges, oriented so that the inside is negative.
    const float area = (head[1].x - head[0].x) * (head[2].y - head[0].y) - (head[1].y - head[0].y) * (head[2].x - head[0].x);
    // The sign of the area tells which way round the corners run, so the edge distances below come
    // out negative inside the head for either order.
    const float orientation = area > 0 ? 1.0f : -1.0f;
    for (int row = 0; row < arrow.image.height; ++row) {
        for (int column = 0; column < arrow.image.width; ++column) {
            const PointF p{float(arrow.left + column) + 0.5f, float(arrow.top + row) + 0.5f};
            float triangle = -1e9f;
            for (int e = 0; e < 3; ++e) {
                const PointF a = head[e], b = head[(e + 1) % 3];
                const float edge = std::max(0.001f, std::hypot(b.x - a.x, b.y - a.y));
                // Positive on the outside of a counter-clockwise (in screen
                // terms, area > 0) triangle's edge.
                const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
                // The largest of the three signed distances is negative only when the pixel centre
                // is inside all three edges.
                triangle = std::max(triangle, -orientation * cross / edge);
            }
            float shaftDistance = 1e9f;
            for (std::size_t s = 0; s + 1 < shaft.size(); ++s)
                shaftDistance = std::min(shaftDistance, segmentDistance(p, shaft[s], shaft[s + 1]));
            shaftDistance -= h;
            // The smaller distance joins head and shaft into one shape before coverage is
            // computed. Blending them separately would make the translucent overlap darker.
            const float d = std::min(triangle, shaftDistance);
            const float coverage = std::min(1.0f, std::max(0.0f, 0.5f - d));
            // Full coverage gives 191, three quarters of 255. The colour is scaled by this alpha
            // to stay premultiplied, so an inner pixel has green 191 * 180 / 255 = 134.
            const unsigned a = std::min(191u, unsigned(coverage * 0.75f * 255.0f + 0.5f));
            arrow.image.at(column, row) = argb(a, a * 40 / 255, a * 180 / 255, a * 70 / 255);
        }
    }
    return arrow;
}

// A path of fewer than two cells gives an empty arrow, since buildArrow returns before it sizes
// the image.
ArrowImage buildMoveArrow(const BoardGeometry& g, Move move) {
    std::vector<PointF> points;
    for (int cell : movePathCells(move)) {
        const Point c = cellCenter(g, cell);
        points.push_back({float(c.x), float(c.y)});
    }
    return buildArrow(points, float(g.squareSize));
}

BannerBox bannerBox(int a) {
    const int width = 3 * a / 4;
    // For a = 400 the box is 300 by 80 at (50, 160) with characters 44 high. For a = 100 the fifth
    // would be 20, so the height becomes 24.
    const int height = a / 5 < 25 ? 24 : a / 5;
    return {(a - width) / 2, (a - height) / 2, width, height, (height * 11) / 20};
}

// Gives 0.5 at 2.25 seconds and 0 at 2.5. It is not clamped and turns negative afterwards, so
// callers must test for 0 or less.
double bannerOpacity(double seconds) { return seconds <= 2.0 ? 1.0 : 1.0 - 2.0 * (seconds - 2.0); }

}  // namespace corvane
