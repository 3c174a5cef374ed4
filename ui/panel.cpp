/*
 * Produces the panel's texts and reads the level dialog's two fields. The fields are read in two
 * ways: levelInputProblem is strict and explains what it refuses, while levelDepth clamps to a
 * usable depth and levelSeconds returns nothing for unusable text. A depth of 70 is thus refused
 * by the first and read as 64 by the second.
 */
#include "ui/panel.h"

#include "base/decimal_text.h"
#include "board/game_end.h"
#include "board/movegen.h"
#include "search/progress.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace corvane {

std::string panelStatusLine(const Position& board, bool analyze, int depthLimit, float timeLimit) {
    ProgressReport report{};
    report.blackCount = board.blackCount;
    report.whiteCount = board.whiteCount;
    report.analyze = analyze;
    report.depthLimit = depthLimit;
    report.timeLimit = timeLimit;
    report.searching = false;
    return progressStatusLine(report);
}

std::string resultLine(const Position& board) {
    const std::optional<Colour> winner = winnerWithoutMoves(board);
    if (!winner) return "";
    return *winner == Black ? "Red Wins\n" : "White Wins\n";
}

std::string moveCounterText(const GameRecord& game) {
    const int p = game.ply;
    const int w = game.start.sideToMove == White ? 1 : 0;
    // Runs on from the current ply to the first NoMove, so moves taken back but still in the
    // record count in the total.
    int last = p;
    while (last <= MaxGameMoves && game.moves[last] != NoMove) ++last;
    if (last > MaxGameMoves) last = MaxGameMoves + 1;
    // Ply 0 is set apart because with White first the formula would give (0 + 1 + 1) / 2 = 1
    // before a move is made. At ply 2 it gives 2 with White first and 1 with Red first.
    const int current = p == 0 ? 0 : (p + w + 1) / 2;
    const int total = last == 0 ? 0 : (last + w + 1) / 2;
    char text[48];
    std::snprintf(text, sizeof text, "Move %d of %d", current, total);
    return text;
}

int levelDepth(std::string_view text) {
    // A signed whole number after optional blanks; anything else reads 0.
    std::string s(text.substr(0, 64));
    char* end = nullptr;
    const long value = std::strtol(s.c_str(), &end, 10);
    const char* rest = end;
    const bool number = end != s.c_str() && std::all_of(rest, s.c_str() + s.size(), [](char c) { return c == ' '; });
    const long depth = number ? value : 0;
    // Huge numbers need no test of their own: strtol returns the nearest long, which is clamped
    // here. "12x" has become 0 by now and gives 2.
    return depth < 3 ? 2 : depth > 64 ? 64 : int(depth);
}

std::optional<float> levelSeconds(std::string_view text) {
    // The number the text begins with after blanks, with '.' as the decimal
    // mark in every locale (the window runs under the user's).
    std::string_view s = text.substr(0, 32);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    std::size_t used = 0;
    const double read = readDecimalPrefix(s, used);
    if (used == 0 || !(read > 0) || read > FLT_MAX) return std::nullopt;  // also NaN
    const float value = static_cast<float>(read);
    if (!(value > 0.0f)) return std::nullopt;  // too small for a float
    return std::max(value, 0.01f);
}

std::string levelInputProblem(std::string_view depthText, std::string_view secondsText) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const auto trim = [&](std::string_view t) {
        while (!t.empty() && blank(t.front())) t.remove_prefix(1);
        while (!t.empty() && blank(t.back())) t.remove_suffix(1);
        return std::string(t.substr(0, 64));
    };
    std::string problem;
    const std::string depth = trim(depthText);
    char* end = nullptr;
    const long plies = std::strtol(depth.c_str(), &end, 10);
    // A character left over after the digits refuses the text, so "12x" and "3.5" fail here.
    if (depth.empty() || *end != '\0' || plies < 2 || plies > 64) problem += LevelDepthRule;
    const std::string seconds = trim(secondsText);
    const std::optional<double> read = readDecimal(seconds);
    const double value = read.value_or(0);
    // The FLT_MAX test comes before the cast, as converting a larger double to float is undefined.
    // The last test refuses values that become zero as a float.
    if (!read || !(value > 0 && value <= FLT_MAX && float(value) > 0.0f)) {
        if (!problem.empty()) problem += "\n";
        problem += LevelSecondsRule;
    }
    return problem;
}

std::string levelSecondsText(float seconds) { return decimalText(double(seconds)); }

}  // namespace corvane
