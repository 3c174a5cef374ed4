// The logic behind the side pane and the board's hints, without a display:
// the move list model, the last move's cells, the landing dots and the
// reasons for refused clicks, the client area's split, the tint and dots in
// the composed board, and the kept settings with a fake store.
#include "pdn/pdn_read.h"
#include "tests/support/german_locale.h"
#include "tests/support/test_support.h"
#include "ui/board_painter.h"
#include "ui/move_hints.h"
#include "ui/move_list.h"
#include "ui/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace corvane;

namespace {

// Checks UI logic as plain values, with no window. PDN text becomes a GameRecord through gameOf,
// and the move list and last-move helpers read that record, while the hint tests start from FEN
// positions. Expected squares are written as square numbers and turned by cellOf into board cells,
// which count row by row, eight to a row. The painter test composes into a memory image and
// samples its pixels, and the settings test saves and reloads through one FakeStore, then plants
// bad text in it.
int cellOf(int square) { return bitToCell(squareToBit(square)); }

// A failed parse is reported but does not stop the test, because GoogleTest's ASSERT macros can't
// be used in a function that returns a value. The record comes back either way, so later failures
// in the same test may only be consequences.
std::unique_ptr<GameRecord> gameOf(std::string_view text) {
    auto record = std::make_unique<GameRecord>();
    EXPECT_TRUE(parsePdnGame(*record, text)) << text;
    return record;
}

// Keeps settings as text in a public map, so a test can plant raw values without going through
// saveSettings. A name that was never stored gives nullopt, which stays distinct from a stored
// empty string.
class FakeStore : public SettingsStore {
public:
    std::optional<std::string> value(const std::string& name) const override {
        const auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    void setValue(const std::string& name, const std::string& value) override { values[name] = value; }
    std::map<std::string, std::string> values;
};

}  // namespace

TEST(MoveList, RowsNumberedByMoveWithCommentsAndTheCurrentMove) {
    const char* text = "1. 11-15 23-19 2. 8-11 {a book move} 22-17 3. 9-13 *";
    const auto record = gameOf(text);
    const GameDocument document = readGameDocument(text, *record);
    const std::vector<MoveListRow> rows = moveListRows(*record, document);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].number, 1);
    EXPECT_EQ(rows[0].red.notation, "11-15");
    EXPECT_EQ(rows[0].white.notation, "23-19");
    EXPECT_EQ(rows[1].red.comment, "a book move");
    // A half's ply counts the moves made before it: 11-15 is 0, 23-19 is 1 and 8-11 is 2.
    EXPECT_EQ(rows[1].red.ply, 2);
    EXPECT_EQ(rows[2].red.notation, "9-13");
    EXPECT_EQ(rows[2].white.ply, -1) << "White's half of the last line is empty";
    // The current move: none at ply 0, then the move that led to the ply.
    const struct {
        // Here ply is the number of moves already made, and half is 0 for Red and 1 for White.
        // After 2 plies the last move is 23-19, so row 0, half 1; after 5 it is 9-13, so row 2,
        // half 0.
        int ply, row, half;
    } current[] = {{0, -1, 0}, {1, 0, 0}, {2, 0, 1}, {5, 2, 0}};
    for (const auto& c : current) {
        const MoveListCell cell = currentMoveCell(record->start, c.ply);
        EXPECT_EQ(cell.row, c.row) << c.ply;
        // With no current move the row is -1 and the half is left unspecified.
        if (c.row >= 0) {
            EXPECT_EQ(cell.half, c.half) << c.ply;
        }
    }
    EXPECT_EQ(plyAfterMove(rows[1].red.ply), 3);

    // White first: the first line has an empty Red half.
    const auto white = gameOf("[FEN \"W:W18,30:B5,14\"] 1... 18x9 2. 5x14 30-26 *");
    const std::vector<MoveListRow> whiteRows = moveListRows(*white, GameDocument{});
    ASSERT_EQ(whiteRows.size(), 2u);
    EXPECT_EQ(whiteRows[0].red.ply, -1);
    EXPECT_EQ(whiteRows[0].white.notation, "18x9");
    EXPECT_EQ(whiteRows[1].red.notation, "5x14");
    // When White starts, the first move falls in half 1 of row 0 and the second already opens row
    // 1, so the row can't be found from the ply alone; the starting position is needed too.
    EXPECT_EQ(currentMoveCell(white->start, 1).row, 0);
    EXPECT_EQ(currentMoveCell(white->start, 1).half, 1);
    EXPECT_EQ(currentMoveCell(white->start, 2).row, 1);
}

TEST(MoveList, TheWheelStepsAPlyANotch) {
    const struct {
        std::vector<int> turns;  // angles, one event each
        int plies;               // the steps they make, summed
        int pending;             // what is left over
    } cases[] = {
        {{120}, -1, 0},                 // a notch away from the player: back
        {{-120}, 1, 0},
        {{-360}, 3, 0},                 // a fast turn: three notches at once
        {{40, 40, 40}, -1, 0},          // a touchpad's small turns add up
        {{60, -60}, 0, -60},            // a turn back drops what was pending
        {{100, -30, -100}, 1, -10},
        {{0}, 0, 0},
        {{1 << 30}, -100, 0},           // bounded: an absurd angle is 100 notches
    };
    for (const auto& c : cases) {
        int pending = 0, plies = 0;
        for (const int angle : c.turns) plies += wheelPlySteps(pending, angle);
        EXPECT_EQ(plies, c.plies) << c.turns.front();
        EXPECT_EQ(pending, c.pending) << c.turns.front();
    }
}

TEST(MoveList, TurnResultAndTheLastMovesCells) {
    EXPECT_EQ(sideToMoveText(test::positionFromFen(StartFen)), "Red to move");
    EXPECT_EQ(sideToMoveText(test::positionFromFen("W:W18:B14")), "White to move");
    // White is to move but has no pieces, hence no move, and so loses.
    EXPECT_EQ(boardResultText(test::positionFromFen("W:W:B18")), "Red wins");
    EXPECT_EQ(boardResultText(test::positionFromFen(StartFen)), "");
    EXPECT_EQ(resultWords("0-1"), "White won (0-1)");
    EXPECT_EQ(resultWords("*"), "");

    // A double jump: start, both jumped pieces, both landings.
    const auto jump = gameOf("[FEN \"B:W14,23,32:B9,1\"] 1. 9x18x27 *");
    std::vector<int> cells = lastMoveCells(*jump, 1);
    // Both lists are sorted because the order of a jump's cells is not part of what is checked.
    std::sort(cells.begin(), cells.end());
    std::vector<int> expected = {cellOf(9), cellOf(14), cellOf(18), cellOf(23), cellOf(27)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(cells, expected);
    EXPECT_TRUE(lastMoveCells(*jump, 0).empty());
    const auto simple = gameOf("1. 11-15 *");
    EXPECT_EQ(lastMoveCells(*simple, 1), (std::vector<int>{cellOf(11), cellOf(15)}));
}

TEST(MoveHints, LandingDotsAndTheReasonForEveryRefusedClick) {
    const Position start = test::positionFromFen(StartFen);
    std::vector<int> landings = landingCells(start, cellOf(11));
    std::sort(landings.begin(), landings.end());
    // Square 16 comes first because its cell index is lower than that of 15: square numbers run
    // against the cell order within a row.
    EXPECT_EQ(landings, (std::vector<int>{cellOf(16), cellOf(15)}));
    // Square 1 is blocked by its own men on 5 and 6.
    EXPECT_TRUE(landingCells(start, cellOf(1)).empty());
    // Red must capture (14 and 15 jump the White men on 18 and 19); the man
    // on 9 has a move but may not make it.
    const Position capture = test::positionFromFen("B:W18,19,30:B14,15,9");
    // The man on 14 could step to the empty 17, but a capture is due, so only the landing on 23 is
    // offered.
    EXPECT_EQ(landingCells(capture, cellOf(14)), (std::vector<int>{cellOf(23)}));
    const struct {
        // An empty reason means the click is accepted. The capture message lists the captures of
        // the whole side, while the "can't go there" message lists only the selected piece's
        // moves. In the last case the finished game is reported ahead of the clicked piece's
        // colour.
        Position board;
        int cell, selected;
        bool midJump;
        std::string reason;
    } cases[] = {
        {capture, cellOf(9), NoSquare, false, "A capture is compulsory: 14x23, 15x22 or 15x24."},
        {capture, cellOf(14), NoSquare, false, ""},
        {capture, cellOf(13), cellOf(14), false, "A capture is compulsory: 14x23, 15x22 or 15x24."},
        {capture, cellOf(23), cellOf(14), false, ""},
        {start, cellOf(1), NoSquare, false, "That piece has no move."},
        {start, cellOf(22), NoSquare, false, "That is a White piece: Red is to move."},
        {start, cellOf(17), NoSquare, false, "Choose one of Red's pieces to move first."},
        {start, cellOf(18), cellOf(11), false, "That piece can't go there: 11-15 or 11-16."},
        {start, 0, NoSquare, false, "Pieces stand and move only on the dark squares."},
        {test::positionFromFen("W:W:B18"), cellOf(18), NoSquare, false, "The game is over: White has no move."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clickRefusal(c.board, c.cell, c.selected, c.midJump), c.reason) << c.cell << " " << c.reason;
}

TEST(ClientSplit, TheBoardKeepsItsSquareAndThePaneTakesTheRest) {
    const struct {
        int width, height, panel;
        bool pane;
        ClientSplit split;
    } cases[] = {
        {1020, 700, 100, true, {600, 420, 600, 600, 0, 700}},    // board area 600 high: 600 wide
        {800, 550, 100, true, {450, 350, 450, 450, 0, 550}},
        {700, 700, 100, true, {460, 240, 600, 460, 0, 700}},     // the pane keeps its minimum
        {1920, 1000, 100, true, {1056, 864, 900, 1056, 0, 1000}},  // the board's part at least 55%
        {500, 700, 100, true, {500, 500, 240, 0, 360, 460}},     // too narrow beside: under the board
        {300, 700, 100, true, {300, 300, 300, 0, 300, 400}},     // under, below a board area as high as wide
        {300, 500, 100, true, {300, 0, 0, 0, 0, 500}},           // no room under either: no pane
        {1020, 700, 100, false, {1020, 0, 0, 0, 0, 700}},
    };
    for (const auto& c : cases) {
        const ClientSplit s = splitClientArea(c.width, c.height, c.panel, c.pane, SidePaneMinimum);
        EXPECT_EQ(s.boardWidth, c.split.boardWidth) << c.width << "x" << c.height;
        EXPECT_EQ(s.paneWidth, c.split.paneWidth) << c.width << "x" << c.height;
        EXPECT_EQ(s.paneHeight, c.split.paneHeight) << c.width << "x" << c.height;
        EXPECT_EQ(s.paneX, c.split.paneX) << c.width << "x" << c.height;
        EXPECT_EQ(s.paneY, c.split.paneY) << c.width << "x" << c.height;
        EXPECT_EQ(s.boardHeight, c.split.boardHeight) << c.width << "x" << c.height;
    }
}

TEST(ClientSplit, AtEverySizeTheBoardHasMostOfTheWidthAndNothingOverlaps) {
    const int panel = 110;
    const ClientSize minimum = minimumClientSize(panel, 520);
    for (int width = minimum.width; width <= 3840; width += 7)
        for (int height = minimum.height; height <= 2160; height += 13) {
            const ClientSplit s = splitClientArea(width, height, panel, true, SidePaneMinimum);
            ASSERT_GE(s.boardWidth * 100, width * BoardShareMinimumPercent) << width << "x" << height;
            BoardGeometry g;
            ASSERT_TRUE(layoutBoard(g, s.boardWidth, s.boardHeight, panel));
            const int boardBottom = s.boardHeight - panel;  // the board area's bottom edge
            // The drawn board lies inside its part, above the pane and the panel.
            ASSERT_LE(g.top + g.boardPixels(), boardBottom) << width << "x" << height;
            ASSERT_GE(g.left, 0) << width << "x" << height;
            ASSERT_LE(g.left + g.boardPixels(), s.boardWidth) << width << "x" << height;
            if (s.paneWidth == 0) continue;
            ASSERT_GE(s.paneWidth, std::min(SidePaneMinimum, width)) << width << "x" << height;
            ASSERT_LE(s.paneX + s.paneWidth, width) << width << "x" << height;
            ASSERT_LE(s.paneY + s.paneHeight, height - panel) << "over the panel at " << width << "x" << height;
            // Beside the board's part, or under its area.
            const bool beside = s.paneX >= s.boardWidth, under = s.paneY >= boardBottom;
            ASSERT_TRUE(beside || under) << width << "x" << height;
            if (under) {
                ASSERT_GE(s.paneHeight, PaneUnderMinimum) << width << "x" << height;
            }
        }
}

TEST(BoardPainter, TintsTheLastMoveAndDotsTheLandings) {
    BoardPainter painter;
    // Plain grey squares make the tint and the dot measurable.
    std::vector<std::uint32_t> grey(16 * 16, 0xff808080u);
    // Only the two square pictures are installed, so no piece can cover the sampled pixels.
    ASSERT_TRUE(painter.setPicture(DarkSquareCode, grey.data(), 16, 16));
    ASSERT_TRUE(painter.setPicture(LightSquareCode, grey.data(), 16, 16));
    BoardScene scene;
    scene.geometry.squareSize = 32;
    scene.tinted = {cellOf(11)};
    scene.dots = {cellOf(15)};
    PixelImage out;
    BannerText banner;
    painter.compose(scene, out, banner);
    // Takes an offset from the cell's top left corner; it holds for an unflipped board with
    // 32-pixel squares.
    const auto pixelIn = [&](int cell, int dx, int dy) { return out.at((cell % 8) * 32 + dx, (cell / 8) * 32 + dy); };
    // Tinted: yellower than grey at the corner; plain elsewhere.
    const Pixel tinted = pixelIn(cellOf(11), 2, 2);
    EXPECT_GT(redOf(tinted), 0x80u);
    EXPECT_LT(blueOf(tinted), 0x80u);
    // The cell next to the tinted one must match exactly, which shows that the tint doesn't spill
    // over.
    EXPECT_EQ(pixelIn(cellOf(12), 2, 2), 0xff808080u);
    // The dot: darker at the centre, untouched at the corner.
    EXPECT_LT(redOf(pixelIn(cellOf(15), 16, 16)), 0x60u);
    EXPECT_EQ(pixelIn(cellOf(15), 2, 2), 0xff808080u);
}

TEST(BoardPainter, AtTwiceThePixelRatioTheBoardIsDrawnAtTheScreensResolution) {
    // Pictures with detail down to the pixel (a fixed noise), at the size
    // of a 2x square: drawn at the screen's resolution they keep it; drawn
    // at half and doubled, every 2x2 block would be one colour.
    BoardPainter painter;
    std::vector<std::uint32_t> noise(128 * 128);
    std::uint32_t state = 12345;
    for (std::uint32_t& p : noise) {
        state = state * 1664525u + 1013904223u;
        p = 0xff000000u | (state >> 8);
    }
    for (const int code : PictureCodes) ASSERT_TRUE(painter.setPicture(code, noise.data(), 128, 128));
    BoardScene scene;
    scene.position = test::positionFromFen("B:W21,22:B9,10.");
    scene.geometry = {64, 30, 12, false};
    scene.liftedCell = cellOf(9);
    scene.liftX = 200;
    scene.liftY = 150;
    const BoardScene twice = atPixelRatio(scene, 2.0);
    EXPECT_EQ(twice.geometry.squareSize, 128);
    EXPECT_EQ(twice.geometry.left, 60);
    EXPECT_EQ(twice.geometry.top, 24);
    EXPECT_EQ(twice.liftX, 400);
    EXPECT_EQ(twice.liftY, 300);
    EXPECT_EQ(atPixelRatio(scene, 1.0).geometry.squareSize, 64);
    EXPECT_EQ(atPixelRatio(scene, 1.5).geometry.squareSize, 96);

    PixelImage out;
    BannerText banner;
    painter.compose(twice, out, banner);
    ASSERT_EQ(out.width, 8 * 128);
    long long blocks = 0, uniform = 0;
    for (int y = 0; y + 1 < out.height; y += 2)
        for (int x = 0; x + 1 < out.width; x += 2, ++blocks) {
            const Pixel p = out.at(x, y);
            uniform += p == out.at(x + 1, y) && p == out.at(x, y + 1) && p == out.at(x + 1, y + 1);
        }
    EXPECT_LT(uniform * 10, blocks) << uniform << " of " << blocks << " 2x2 blocks are one colour";
}

TEST(Settings, KeptValuesAndDefaultsForWhatCannotBeRead) {
    FakeStore store;
    const WindowSettings defaults = loadSettings(store);
    EXPECT_EQ(defaults.depth, 64);
    EXPECT_TRUE(defaults.squareNumbers);
    EXPECT_EQ(defaults.computerSide, ComputerSide::White);

    // Values differ from the defaults, such as depth 12 against 64, so a field that is not saved
    // or not loaded shows up.
    WindowSettings kept;
    kept.depth = 12;
    kept.seconds = 2.5f;
    kept.flipped = true;
    kept.squareNumbers = false;
    kept.computerSide = ComputerSide::Black;
    kept.animation = 0.5f;
    kept.windowX = 10, kept.windowY = 20, kept.windowWidth = 1000, kept.windowHeight = 800;
    kept.paneSizes = "300,200";
    kept.lastFolder = "/home/a/games";
    saveSettings(kept, store);
    const WindowSettings read = loadSettings(store);
    EXPECT_EQ(read.depth, 12);
    EXPECT_FLOAT_EQ(read.seconds, 2.5f);
    EXPECT_TRUE(read.flipped);
    EXPECT_FALSE(read.squareNumbers);
    EXPECT_EQ(read.computerSide, ComputerSide::Black);
    EXPECT_FLOAT_EQ(read.animation, 0.5f);
    EXPECT_EQ(read.windowWidth, 1000);
    EXPECT_EQ(read.windowY, 20);
    EXPECT_EQ(read.paneSizes, "300,200");
    EXPECT_EQ(read.lastFolder, "/home/a/games");

    // Each value that cannot be read falls back to its own default.
    store.values["level/depth"] = "99";
    store.values["level/seconds"] = "fast";
    store.values["board/flipped"] = "maybe";
    store.values["game/computerSide"] = "3";
    // Also a readable number, yet it comes back as 0.25, whereas 0.5 survived the round trip
    // above.
    store.values["board/animation"] = "0.3";
    store.values["window/width"] = "-5";
    store.values["window/paneSizes"] = "a,b";
    const WindowSettings fallen = loadSettings(store);
    EXPECT_EQ(fallen.depth, 64);
    EXPECT_FLOAT_EQ(fallen.seconds, 1.0f);
    EXPECT_FALSE(fallen.flipped);
    EXPECT_EQ(fallen.computerSide, ComputerSide::White);
    EXPECT_FLOAT_EQ(fallen.animation, 0.25f);
    EXPECT_EQ(fallen.windowWidth, 0);
    EXPECT_EQ(fallen.paneSizes, "");
    // The stored false differs from the default true, so this fails if one bad entry resets all
    // the settings.
    EXPECT_FALSE(fallen.squareNumbers) << "a readable value stays";
}

// The window runs under the user's locale (Qt sets it): numbers are still
// written and read with '.', so the settings read the same in every locale.
TEST(Settings, NumbersAreTheSameInEveryLocale) {
    const test::GermanLocale german;
    if (!german.ok()) GTEST_SKIP() << test::GermanLocale::Missing;
    FakeStore store;
    WindowSettings kept;
    kept.seconds = 2.5f;
    kept.animation = 0.25f;
    saveSettings(kept, store);
    EXPECT_EQ(store.values["level/seconds"], "2.5");
    EXPECT_EQ(store.values["board/animation"], "0.25");
    store.values["level/seconds"] = "0.5";
    store.values["board/animation"] = "0.5";
    const WindowSettings read = loadSettings(store);
    EXPECT_FLOAT_EQ(read.seconds, 0.5f);
    EXPECT_FLOAT_EQ(read.animation, 0.5f);
    // The locale's own form is not a number here.
    store.values["level/seconds"] = "0,5";
    EXPECT_FLOAT_EQ(loadSettings(store).seconds, 1.0f);
}
