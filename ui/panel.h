// The panel under the board and the level dialog as data and text: their
// controls (ids, captions, dialog-unit rectangles), the texts the panel
// shows (status line, result line, move counter) and the level dialog's
// reading of its two fields. The window glue lays the controls out with
// its font's dialog units and routes their clicks back by id.
#pragma once

#include "board/game.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

enum class ControlKind { Text, CentredText, Button, DefaultButton, Edit };

struct DialogControl {
    int id;
    ControlKind kind;
    const char* caption;
    int x, y, width, height;  // dialog units
};

// The panel "BotWnd": 459 x 56 dialog units.
namespace panel {
enum : int { Info = 150, First = 1000, Last = 1001, Previous = 1002, Next = 1003, Go = 1004, Retract = 1005, Counter = 1008 };
inline constexpr int Width = 459, Height = 56;
inline constexpr DialogControl Controls[] = {
    {Info, ControlKind::Text, "", 7, 2, 246, 51},
    {Go, ControlKind::Button, "GO", 255, 2, 40, 14},
    {Retract, ControlKind::Button, "Retract", 299, 2, 46, 14},
    {First, ControlKind::Button, "<|", 255, 18, 19, 14},
    {Previous, ControlKind::Button, "<", 276, 18, 23, 14},
    {Next, ControlKind::Button, ">", 301, 18, 23, 14},
    {Last, ControlKind::Button, "|>", 326, 18, 19, 14},
    {Counter, ControlKind::CentredText, "", 255, 35, 90, 9},
};
}  // namespace panel

// The level dialog "LevelWnd": 180 x 69 dialog units.
namespace level {
enum : int { Ok = 1, Cancel = 2, Depth = 1001, Seconds = 1002, DepthLabel = 1006, SecondsLabel = 1007 };
inline constexpr const char* Caption = "User-Defined Level";
inline constexpr int Width = 180, Height = 69;
inline constexpr DialogControl Controls[] = {
    {DepthLabel, ControlKind::Text, "Max Depth :", 17, 8, 63, 8},
    {Depth, ControlKind::Edit, "", 97, 3, 76, 14},
    {SecondsLabel, ControlKind::Text, "Max Seconds/Move :", 17, 27, 68, 8},
    {Seconds, ControlKind::Edit, "", 97, 23, 76, 14},
    {Ok, ControlKind::DefaultButton, "OK", 7, 49, 50, 14},
    {Cancel, ControlKind::Button, "Cancel", 123, 49, 50, 14},
};
}  // namespace level

// The panel and the level dialog are laid out for an 8 point sans serif.
inline constexpr int DialogFontPoints = 8;
// A dialog font's average character width, measured as Windows measures it:
// the advance of these 52 letters over 52, rounded to the nearest pixel
// (lettersWidth is the advance of the whole string). The font's declared
// average is often narrower than its letters, which would leave the texts
// too little room.
inline constexpr const char* DialogLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int dialogCharWidth(int lettersWidth) { return (lettersWidth / 26 + 1) / 2; }

// Dialog units to pixels for a font whose average character is charWidth
// wide and whose line is charHeight high (x / 4 and y / 8 of them).
constexpr int dialogUnitsToPixelsX(int units, int charWidth) { return (units * charWidth + 2) / 4; }
constexpr int dialogUnitsToPixelsY(int units, int charHeight) { return (units * charHeight + 4) / 8; }

// The panel's first line: piece counts and the limits (the search's
// progress report begins with the same line, then "(searching...)").
std::string panelStatusLine(const Position& board, bool analyze, int depthLimit, float timeLimit);
// "Red Wins\n" or "White Wins\n" when the side to move has no move, else "".
std::string resultLine(const Position& board);
// "Move %d of %d": the current move and the record's last, counted in
// moves of both sides from the record's start.
std::string moveCounterText(const GameRecord& game);

// The level dialog's fields as the dialog reads them: a signed whole
// number (0 when the text is not one) clamped to 2..64; the seconds only
// when they are a positive number, at least 0.01.
int levelDepth(std::string_view text);
std::optional<float> levelSeconds(std::string_view text);
// What the level dialog refuses before its OK is applied: "" when both
// fields hold accepted values (a whole depth from 2 to 64, a positive
// number of seconds), else one line per field that does not, saying what
// is accepted.
std::string levelInputProblem(std::string_view depthText, std::string_view secondsText);
inline constexpr const char* LevelDepthRule = "Max Depth: a whole number of plies from 2 to 64.";
inline constexpr const char* LevelSecondsRule = "Max Seconds/Move: a number above 0, such as 0.5 or 10 (below 0.01 counts as 0.01).";
// The text the seconds field starts with ("%g").
std::string levelSecondsText(float seconds);

}  // namespace corvane
