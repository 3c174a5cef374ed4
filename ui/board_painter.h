// The board's composition: the six pictures, their scaled copies for the
// current square size, the arrow cache, and the drawing of a whole board
// (squares, pieces, frames, a lifted piece, the arrow, the banner's plate)
// into one pixel buffer. The window thread and the engine thread both
// draw; every use of the pictures and caches is under the image lock.
#pragma once

#include "board/position.h"
#include "ui/geometry.h"
#include "ui/pixels.h"

#include <array>
#include <mutex>
#include <string>
#include <vector>

namespace corvane {

// Picture slots by piece code: 1 Black man, 2 White man, 5 Black king,
// 6 White king, 7 light square, 8 dark square.
inline constexpr int LightSquareCode = 7;
inline constexpr int DarkSquareCode = 8;
inline constexpr int PictureCodes[6] = {BlackMan, WhiteMan, BlackKing, WhiteKing, LightSquareCode, DarkSquareCode};
// The resource names of the pictures, in the order of PictureCodes.
// The last move's tint and the landing dots.
inline constexpr Pixel LastMoveTint = argb(255, 250, 215, 70);
inline constexpr int LastMoveTintAlpha = 95;
inline constexpr Pixel LandingDot = argb(255, 20, 20, 20);
inline constexpr int LandingDotAlpha = 150;
inline constexpr const char* PictureResources[6] = {"RCHECK_PNG", "WCHECK_PNG", "RKING_PNG",
                                                     "WKING_PNG",  "WSQUARE_PNG", "BSQUARE_PNG"};

// Everything one drawing of the board shows.
struct BoardScene {
    Position position{};
    BoardGeometry geometry;
    int liftedCell = NoSquare;  // drawn empty; its piece drawn centred on (liftX, liftY)
    int liftX = 0, liftY = 0;   // client coordinates
    bool animating = false;     // a lifted piece of a computer move: no arrow
    int selected = NoSquare;    // framed white
    int marker = NoSquare;      // framed red, twice as thick
    int hover = NoSquare;       // framed white
    std::vector<int> tinted;    // the last move's cells, tinted under their pieces
    std::vector<int> dots;      // landing cells of the selected piece, dotted
    Move arrow = NoMove;        // the analysis' best move, NoMove for none
    int bannerState = 2;        // 0 Red won, 1 White won, 2 none
    double bannerSeconds = 0;   // since the banner started
    bool setup = false;         // board setup: the board is framed (setupCaptionBox for the caption)
};

// Board setup shows on the board itself: a thick amber frame round it and a
// caption ("BOARD SETUP   Red to move") that the glue writes.
inline constexpr Pixel SetupFrameColour = argb(255, 255, 165, 0);
int setupFrameWidth(int squareSize);
// Where the caption goes, in client coordinates: the margin above the board
// when it is at least 14 pixels high, else a plate over the board's top
// edge (overBoard: the glue darkens it first).
struct CaptionBox {
    int x, y, width, height;
    int characterHeight;
    bool overBoard;
};
CaptionBox setupCaptionBox(const BoardGeometry& geometry);
// The caption's words: the side to move, and how setup ends (Position
// Edit: "GO ends it"; the editor has its own buttons).
std::string setupCaption(Colour sideToMove, bool positionEdit);

// The scene in the pixels of a screen with ratio device pixels per window
// pixel (2 on a HiDPI screen at 200%): the squares and the lift point are
// scaled (the frames, dots and arrow grow with the squares), so the board
// is drawn at the screen's resolution instead of small and then enlarged.
// A ratio of 1 or below returns the scene unchanged.
BoardScene atPixelRatio(BoardScene scene, double ratio);

// Where the banner's text goes (the window glue renders text), in board
// bitmap coordinates; visible false when there is no banner.
struct BannerText {
    bool visible = false;
    BannerBox box{};
    int alpha = 0;  // 0..230
    const char* text = "";
};

class BoardPainter {
public:
    // Installs a picture for a code from decoded 0xAARRGGBB pixels; returns
    // false when the picture is not square.
    bool setPicture(int code, const std::uint32_t* pixels, int width, int height);
    bool hasPicture(int code) const;

    // Draws the scene into out (resized to the board's size) and says where
    // the banner's text belongs.
    void compose(const BoardScene& scene, PixelImage& out, BannerText& banner);

private:
    static int slot(int code);
    const PixelImage* scaledPicture(int code, int size);

    std::mutex imageLock_;
    std::array<PictureSource, 9> sources_;
    std::array<PixelImage, 9> scaled_;
    std::array<int, 9> scaledSize_{};
    ArrowImage arrow_;
    Move arrowMove_ = NoMove;
    int arrowSize_ = 0;
    bool arrowFlipped_ = false;
};

}  // namespace corvane
