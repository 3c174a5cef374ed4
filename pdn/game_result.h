// The result of a game, as the PDN Result tag and result marker write it.
#pragma once

#include "board/position.h"

#include <optional>
#include <string_view>

namespace corvane {

// Red (the side that moves first, Black in the board's terms) won, White
// won, drawn, or not known (an unfinished game).
enum class GameResult : unsigned char { RedWin, WhiteWin, Draw, Unknown };

// The result's PDN text: "1-0", "0-1", "1/2-1/2" or "*".
constexpr std::string_view resultText(GameResult result) {
    switch (result) {
    case GameResult::RedWin: return "1-0";
    case GameResult::WhiteWin: return "0-1";
    case GameResult::Draw: return "1/2-1/2";
    case GameResult::Unknown: break;
    }
    return "*";
}

// Reads a result as PDN writes it, the two-point markers ("2-0", "0-2",
// "1-1") as the same results: none for any other text.
constexpr std::optional<GameResult> readResult(std::string_view text) {
    if (text == "1-0" || text == "2-0") return GameResult::RedWin;
    if (text == "0-1" || text == "0-2") return GameResult::WhiteWin;
    if (text == "1/2-1/2" || text == "1-1") return GameResult::Draw;
    if (text == "*") return GameResult::Unknown;
    return std::nullopt;
}

// Whether a token is the marker of a finished game ("1-0", "2-0", ...;
// not "*").
constexpr bool isResultMarker(std::string_view token) {
    const std::optional<GameResult> result = readResult(token);
    return result && *result != GameResult::Unknown;
}

// The win of a side.
constexpr GameResult winFor(Colour winner) { return winner == Black ? GameResult::RedWin : GameResult::WhiteWin; }

// The result as a training label (Red's share: 1, 0 or 0.5), and back; a
// label below 0 stands for no result.
constexpr float resultLabel(GameResult result) {
    switch (result) {
    case GameResult::RedWin: return 1.0f;
    case GameResult::WhiteWin: return 0.0f;
    case GameResult::Draw: return 0.5f;
    case GameResult::Unknown: break;
    }
    return -1.0f;
}
constexpr GameResult resultOfLabel(float label) {
    return label == 1.0f ? GameResult::RedWin
           : label == 0.0f ? GameResult::WhiteWin
           : label == 0.5f ? GameResult::Draw
                           : GameResult::Unknown;
}

}  // namespace corvane
