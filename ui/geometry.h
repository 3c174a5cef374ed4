// Board geometry: the 64 drawing cells, their squares, the layout of the
// board in the window's client area, and the conversions between cells and
// client pixels (flip-aware).
//
// Cells are numbered row-major from the top-left corner of the unflipped
// board. Dark cells (row + column odd) hold the 32 squares: the top row
// holds bits 28..31 on its odd cells, the next bits 24..27 on its even
// cells, and so on down to bits 0..3 on the bottom row's even cells, so
// Black's home row is drawn at the bottom. When the board is flipped, cell c
// is drawn where cell 63 - c is drawn unflipped.
#pragma once

#include "board/move.h"

#include <vector>

namespace corvane {

inline constexpr int NoSquare = 255;
inline constexpr int BoardCells = 8;
inline constexpr int LightCell = 33;  // cellToBit's value for a light cell
inline constexpr int MinSquareSize = 24;

// The bit index of a cell's square, LightCell for a light cell.
int cellToBit(int cell);
// The cell of a bit index.
int bitToCell(int bit);
constexpr bool isDarkCell(int cell) { return ((cell / 8) + (cell % 8)) % 2 == 1; }

struct BoardGeometry {
    int squareSize = 64;
    int left = 0;  // client coordinates of the board's top-left corner
    int top = 0;
    bool flipped = false;

    int boardPixels() const { return BoardCells * squareSize; }
};

// Lays the board out in a client area of width x height above a panel of
// panelHeight: the board area is the client height less the panel; the
// square size fills the smaller side less a 40-pixel margin (at least 24);
// the board is centred across and, when there is room, down. Returns false
// (geometry unchanged) for an empty client area or before the panel exists.
bool layoutBoard(BoardGeometry& geometry, int width, int height, int panelHeight);

// The smallest client area: the board area at least 232 x 232 (24-pixel
// squares and the margin) above the panel, and the panel's controls fit.
struct ClientSize {
    int width;
    int height;
};
ClientSize minimumClientSize(int panelHeight, int panelBlockWidth);

// The client area shared by the board and the side pane (the panel stays
// along the whole bottom). The board's part is always at least 55% of the
// width. With room beside the board for a pane of paneMinimum within the
// other 45%, the pane stands beside it: the board's part is as wide as the
// board area is high (so the board keeps its size) or 55% of the width,
// whichever is more, but leaves the pane at least paneMinimum. A window too
// narrow for that puts the pane under the board, across the whole width, at
// least PaneUnderMinimum high, when the board area can spare that and keep
// its 232 pixels; otherwise there is no pane.
struct ClientSplit {
    int boardWidth;   // the board's part, from the left edge
    int paneWidth;    // 0: no pane
    int paneHeight;
    int paneX = 0;    // the pane's top-left corner
    int paneY = 0;
    int boardHeight = 0;  // the client height the board is laid out in (its area and the panel)
};
ClientSplit splitClientArea(int width, int height, int panelHeight, bool pane, int paneMinimum);
inline constexpr int PaneUnderMinimum = 240;  // as tall as the pane is wide at least beside
inline constexpr int BoardShareMinimumPercent = 55;
inline constexpr int SidePaneMinimum = 240;

// A rectangle on the desktop, in its pixels.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// Where a window saved at place goes among the screens there are now (their
// usable areas; the first is the primary): a window wholly on one screen
// stays; any other (its screen unplugged, a place such as x=99999 read from
// the settings file) goes to the screen it overlaps most, or, overlapping
// none, to the one nearest its centre, shrunk to that screen's size and
// moved just far enough to lie wholly on it. No screens: unchanged.
ScreenRect placeOnScreens(ScreenRect place, const std::vector<ScreenRect>& screens);

// The client point at the centre of a cell.
struct Point {
    int x;
    int y;
};
Point cellCenter(const BoardGeometry& geometry, int cell);
// The cell under a client point, NoSquare outside the board.
int cellAtPoint(const BoardGeometry& geometry, double x, double y);

// The cells a move passes through: its start, then each landing square in
// order (one landing for a simple move).
std::vector<int> movePathCells(Move move);

}  // namespace corvane
