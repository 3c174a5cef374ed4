#include "ui/board_painter.h"

#include <algorithm>
#include <cmath>

namespace corvane {

int setupFrameWidth(int squareSize) { return std::max(3, squareSize / 12); }

CaptionBox setupCaptionBox(const BoardGeometry& g) {
    const int side = g.boardPixels();
    if (g.top >= 14) {
        const int height = std::min(g.top, std::max(14, g.squareSize / 3));
        return {g.left, g.top - height, side, height, std::max(9, height * 7 / 10), false};
    }
    const int height = std::max(14, g.squareSize / 3);
    const int inset = setupFrameWidth(g.squareSize);
    return {g.left + inset, g.top + inset, side - 2 * inset, height, std::max(9, height * 7 / 10), true};
}

std::string setupCaption(Colour sideToMove, bool positionEdit) {
    std::string text = std::string("BOARD SETUP   ") + (sideToMove == Black ? "Red" : "White") + " to move";
    if (positionEdit) text += "   (GO or Position Edit ends it)";
    return text;
}

BoardScene atPixelRatio(BoardScene scene, double ratio) {
    if (!(ratio > 1.0) || ratio > 16.0) return scene;
    const auto scaled = [ratio](int value) { return int(std::lround(value * ratio)); };
    BoardGeometry& g = scene.geometry;
    g.squareSize = std::max(1, scaled(g.squareSize));
    g.left = scaled(g.left);
    g.top = scaled(g.top);
    scene.liftX = scaled(scene.liftX);
    scene.liftY = scaled(scene.liftY);
    return scene;
}

int BoardPainter::slot(int code) { return code >= 0 && code <= 8 ? code : 0; }

bool BoardPainter::setPicture(int code, const std::uint32_t* pixels, int width, int height) {
    std::lock_guard<std::mutex> lock(imageLock_);
    PictureSource source = pictureFromArgb(pixels, width, height);
    if (source.empty()) return false;
    sources_[slot(code)] = std::move(source);
    scaledSize_[slot(code)] = 0;
    return true;
}

bool BoardPainter::hasPicture(int code) const { return !sources_[slot(code)].empty(); }

// The picture scaled to size, made on first use and remade when the size
// changes; nullptr for a picture that was never loaded.
const PixelImage* BoardPainter::scaledPicture(int code, int size) {
    const int s = slot(code);
    if (s == 0 || sources_[s].empty()) return nullptr;
    if (scaledSize_[s] != size) {
        resamplePicture(sources_[s], size, scaled_[s]);
        scaledSize_[s] = size;
    }
    return &scaled_[s];
}

void BoardPainter::compose(const BoardScene& scene, PixelImage& out, BannerText& banner) {
    const BoardGeometry& g = scene.geometry;
    const int S = g.squareSize;
    out.resize(8 * S, 8 * S);
    std::lock_guard<std::mutex> lock(imageLock_);

    // Squares, and the pieces on them (none on the lifted cell).
    for (int i = 0; i < 64; ++i) {
        const int f = g.flipped ? 63 - i : i;
        const int x = (f % 8) * S, y = (f / 8) * S;
        if (const PixelImage* square = scaledPicture(isDarkCell(i) ? DarkSquareCode : LightSquareCode, S))
            copyInto(out, *square, x, y);
        if (std::find(scene.tinted.begin(), scene.tinted.end(), i) != scene.tinted.end())
            fillBlended(out, x, y, S, S, LastMoveTint, LastMoveTintAlpha);
        const int bit = cellToBit(i);
        if (i == scene.liftedCell || bit == LightCell) continue;
        if (const int code = pieceCode(scene.position, bit))
            if (const PixelImage* piece = scaledPicture(code, S)) blendOver(out, *piece, x, y);
    }

    // Frames, offset so that they land in the board's own bitmap.
    frameCell(out, g, scene.selected, S, argb(255, 255, 255, 255), 1, g.left, g.top);
    frameCell(out, g, scene.marker, S, argb(255, 255, 0, 0), 2, g.left, g.top);
    frameCell(out, g, scene.hover, S, argb(255, 255, 255, 255), 1, g.left, g.top);

    // Where the selected piece can land.
    for (const int cell : scene.dots) {
        const int f = g.flipped ? 63 - cell : cell;
        fillDisc(out, (f % 8) * S + S / 2.0, (f / 8) * S + S / 2.0, std::max(3.0, S * 0.14), LandingDot, LandingDotAlpha);
    }

    // The analysis arrow, cached for its move, size and flip.
    if (scene.arrow != NoMove && !scene.animating) {
        if (scene.arrow != arrowMove_ || S != arrowSize_ || g.flipped != arrowFlipped_) {
            // Built in the board's own coordinates, so that a move of the
            // board inside the window keeps the cache valid.
            BoardGeometry atOrigin = g;
            atOrigin.left = atOrigin.top = 0;
            arrow_ = buildMoveArrow(atOrigin, scene.arrow);
            arrowMove_ = scene.arrow;
            arrowSize_ = S;
            arrowFlipped_ = g.flipped;
        }
        blendOver(out, arrow_.image, arrow_.left, arrow_.top);
    }

    // The lifted piece, centred on its point.
    if (scene.liftedCell != NoSquare && cellToBit(scene.liftedCell) != LightCell)
        if (const int code = pieceCode(scene.position, cellToBit(scene.liftedCell)))
            if (const PixelImage* piece = scaledPicture(code, S))
                blendOver(out, *piece, scene.liftX - g.left - S / 2, scene.liftY - g.top - S / 2);

    // Board setup: the frame round the whole board.
    if (scene.setup) {
        const int w = setupFrameWidth(S), side = 8 * S;
        fillBlended(out, 0, 0, side, w, SetupFrameColour, 255);
        fillBlended(out, 0, side - w, side, w, SetupFrameColour, 255);
        fillBlended(out, 0, w, w, side - 2 * w, SetupFrameColour, 255);
        fillBlended(out, side - w, w, w, side - 2 * w, SetupFrameColour, 255);
    }

    // The banner's plate; the glue writes its text.
    banner = {};
    if (scene.bannerState != 2) {
        const double o = bannerOpacity(scene.bannerSeconds);
        if (o > 0) {
            banner.visible = true;
            banner.box = bannerBox(8 * S);
            banner.alpha = int(o * 230);
            banner.text = scene.bannerState == 1 ? "White Wins" : "Red Wins";
            fillBlended(out, banner.box.x, banner.box.y, banner.box.width, banner.box.height, argb(255, 25, 25, 25),
                        banner.alpha);
        }
    }
}

}  // namespace corvane
