#include "ui/geometry.h"

#include "board/move_path.h"

#include <algorithm>
#include <cmath>

namespace corvane {

int cellToBit(int cell) {
    if (cell < 0 || cell >= 64 || !isDarkCell(cell)) return LightCell;
    const int row = cell / 8;          // 0 at the top
    const int column = cell % 8;
    const int boardRow = 7 - row;      // bit rows count from Black's side
    // Inside a row the bit index grows from left to right (the squares'
    // numbers from right to left: square 1 is the bottom row's right end).
    return boardRow * 4 + column / 2;
}

// Inverse of cellToBit for bits 0 to 31: bit 28 gives row 0, column 1, so cell 1.
int bitToCell(int bit) {
    const int boardRow = bit / 4;
    const int row = 7 - boardRow;
    // Even rows from the top have their dark cells at odd columns.
    const int column = (bit % 4) * 2 + ((row % 2 == 0) ? 1 : 0);
    return row * 8 + column;
}

bool layoutBoard(BoardGeometry& g, int width, int height, int panelHeight) {
    if (width <= 0 || height <= 0 || panelHeight == 0) return false;
    const int area = std::max(height - panelHeight, 0);
    int size = (std::min(area, width) - 40) / BoardCells;
    if (size < 25) size = MinSquareSize;
    g.squareSize = size;
    g.left = (width - BoardCells * size) / 2;
    g.top = std::max((area - BoardCells * size) / 2, 0);
    return true;
}

ClientSize minimumClientSize(int panelHeight, int panelBlockWidth) {
    const int board = MinSquareSize * BoardCells + 40;
    return {std::max(panelBlockWidth, board), panelHeight + board};
}

Point cellCenter(const BoardGeometry& g, int cell) {
    int row = cell / 8, column = cell % 8;
    if (g.flipped) {
        row = 7 - row;
        column = 7 - column;
    }
    return {column * g.squareSize + g.left + g.squareSize / 2, row * g.squareSize + g.top + g.squareSize / 2};
}

int cellAtPoint(const BoardGeometry& g, double x, double y) {
    // Floor matters here: a point half a square left of the board gives -1 and is rejected, where
    // a plain cast would give column 0.
    const double column = std::floor((x - g.left) / g.squareSize);
    const double row = std::floor((y - g.top) / g.squareSize);
    if (column < 0 || column > 7 || row < 0 || row > 7) return NoSquare;
    const int c = int(column), r = int(row);
    return g.flipped ? (7 - r) * 8 + (7 - c) : r * 8 + c;
}

std::vector<int> movePathCells(Move move) {
    const MovePath path = pathOf(move);
    std::vector<int> cells{bitToCell(path.from)};
    for (int i = 0; i < path.landingCount(); ++i) cells.push_back(bitToCell(path.landings[i]));
    return cells;
}

ClientSplit splitClientArea(int width, int height, int panelHeight, bool pane, int paneMinimum) {
    const int area = std::max(height - panelHeight, 0);
    const int fullHeight = std::max(height, 0);
    if (!pane || width <= 0) return {std::max(width, 0), 0, 0, 0, 0, fullHeight};
    const int boardArea = MinSquareSize * BoardCells + 40;
    // The pane's most: 45% of the width (the board's least: the rest).
    const int paneMost = width - (width * BoardShareMinimumPercent + 99) / 100;
    if (paneMost >= paneMinimum) {
        const int board = std::max(std::min(area, width - paneMinimum), width - paneMost);
        return {board, width - board, area, board, 0, fullHeight};
    }
    if (area - PaneUnderMinimum >= boardArea) {
        // Under the board: the board area as high as the window is wide
        // (a square), the pane the rest down to the panel.
        const int above = std::max(boardArea, std::min(width, area - PaneUnderMinimum));
        return {width, width, area - above, 0, above, above + panelHeight};
    }
    return {width, 0, 0, 0, 0, fullHeight};
}

namespace {

long long overlap(const ScreenRect& a, const ScreenRect& b) {
    const long long across = std::min<long long>(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const long long down = std::min<long long>(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return across > 0 && down > 0 ? across * down : 0;
}

// The squared distance from a point to the nearest point of a rectangle.
long long distanceTo(const ScreenRect& r, long long x, long long y) {
    const long long dx = std::max({r.x - x, 0ll, x - (r.x + r.width)});
    const long long dy = std::max({r.y - y, 0ll, y - (r.y + r.height)});
    return dx * dx + dy * dy;
}

}  // namespace

ScreenRect placeOnScreens(ScreenRect place, const std::vector<ScreenRect>& screens) {
    if (screens.empty()) return place;
    const long long whole = (long long)std::max(place.width, 0) * std::max(place.height, 0);
    const ScreenRect* best = nullptr;
    long long bestOverlap = 0;
    for (const ScreenRect& screen : screens) {
        const long long shared = overlap(place, screen);
        if (shared == whole && whole > 0) return place;
        if (shared > bestOverlap) best = &screen, bestOverlap = shared;
    }
    if (!best) {
        const long long cx = place.x + (long long)place.width / 2, cy = place.y + (long long)place.height / 2;
        best = &screens.front();
        for (const ScreenRect& screen : screens)
            if (distanceTo(screen, cx, cy) < distanceTo(*best, cx, cy)) best = &screen;
    }
    const ScreenRect& s = *best;
    ScreenRect r = place;
    r.width = std::clamp(r.width, 1, std::max(s.width, 1));
    r.height = std::clamp(r.height, 1, std::max(s.height, 1));
    r.x = std::clamp(r.x, s.x, s.x + s.width - r.width);
    r.y = std::clamp(r.y, s.y, s.y + s.height - r.height);
    return r;
}

}  // namespace corvane
