/*
 * Formats the texts of the panel and reads the two text fields of the level dialog. The field
 * readers come in two kinds: levelDepth and levelSeconds turn text into a usable value and are
 * lenient, while levelInputProblem is strict and only reports what is unacceptable. Nothing here
 * keeps state between calls.
 */
#include "ui/panel.h"

#include "board/movegen.h"
#include "search/progress.h"

#include <algorithm>
#include <cmath>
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
    // Marks the report as idle, so the shared formatter in the search code writes the line and the
    // panel has no second copy of its format.
    report.searching = false;
    return progressStatusLine(report);
}

std::string resultLine(const Position& board) {
    if (countMoves(board) > 0) return "";
    return board.sideToMove == White ? "Red Wins\n" : "White Wins\n";
}

std::string moveCounterText(const GameRecord& game) {
    const int p = game.ply;
    const int w = game.start.sideToMove == White ? 1 : 0;
    // Starts at the current ply and runs on to the first NoMove, so moves that were taken back but
    // can still be redone count in the total.
    int last = p;
    while (last <= MaxGameMoves && game.moves[last] != NoMove) ++last;
    if (last > MaxGameMoves) last = MaxGameMoves + 1;
    // Rounds up to whole moves: ply 3 from a Red start is (3 + 0 + 1) / 2 = 2. From a White start
    // ply 1 is move 1 and ply 2 already move 2.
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
    // Text that is not a number arrives here as 0 and so becomes 2. A number too large for long is
    // saturated by strtol and ends at 64.
    return depth < 3 ? 2 : depth > 64 ? 64 : int(depth);
}

std::optional<float> levelSeconds(std::string_view text) {
    const std::string s(text.substr(0, 32));
    char* end = nullptr;
    const float value = std::strtof(s.c_str(), &end);
    // Text after the number is ignored, so "5s" reads as 5. The negated comparison is what catches
    // NaN, since a plain value <= 0 would be false for it.
    if (end == s.c_str() || !(value > 0.0f)) return std::nullopt;  // also NaN
    if (value == HUGE_VALF) return std::nullopt;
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
    // Unlike levelDepth, this rejects instead of clamping: "1", "65" and "8x" all fail. After
    // trimming, the end pointer must reach the end of the text.
    if (depth.empty() || *end != '\0' || plies < 2 || plies > 64) problem += LevelDepthRule;
    const std::string seconds = trim(secondsText);
    end = nullptr;
    const double value = std::strtod(seconds.c_str(), &end);
    // Checks the value again as a float, the type levelSeconds returns: 1e39 is a finite double
    // but becomes infinite, and 1e-60 becomes zero.
    if (seconds.empty() || *end != '\0' || !(value > 0 && float(value) > 0.0f && std::isfinite(float(value)))) {
        if (!problem.empty()) problem += "\n";
        problem += LevelSecondsRule;
    }
    return problem;
}

std::string levelSecondsText(float seconds) {
    char text[33];
    std::snprintf(text, sizeof text, "%g", double(seconds));
    return text;
}

}  // namespace corvane
