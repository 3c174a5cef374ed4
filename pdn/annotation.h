// The annotation a game analysis writes as the comment of a move, and its
// reader: the text is part of the game's PDN, so it is written and read here.
//
// The comment of one analysed move ("annotation") reads
//
//     [mark ]score[ best move bestScore]
//
//   mark       "?" when the move lost at least DubiousMargin, "??" when it
//              lost at least BlunderMargin or turned a won position into a
//              draw or a drawn one into a loss (markMove in
//              search/analysis.h)
//   score      the position after the move: "+0.35", "-1.20", "0.00" (the
//              units over 100, two decimals), or "+#12" / "-#12" when Red /
//              White wins in 12 plies
//   best ...   only when the engine prefers another move: that move
//              ("9-14", "22x15": start and final square) and the score of
//              the position before the move (the value of the engine's move)
//
// e.g. "{?? -1.20 best 9-14 +0.10}", "{+0.05}", "{-0.20 best 11-16 -0.12}".
//
// Scores are from Red's view (Black, the side that moves first), in the
// engine's units (search/score.h): beyond +-1800 a side wins in
// 2001 - |score| plies.
#pragma once

#include "board/game.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The engine's score scale as the annotation text uses it; search/analysis.cpp
// checks that it is the engine's.
inline constexpr int AnnotationWinScore = 2001;       // a win at the position itself
inline constexpr int AnnotationDecisiveScore = 1800;  // beyond it a score is a win in plies

// How a played move is judged (search/analysis.h: markMove).
enum class MoveMark : u8 { None, Dubious, Blunder };
// "", "?" or "??".
const char* markText(MoveMark mark);

// One analysed move as its comment states it.
struct MoveAnnotation {
    MoveMark mark = MoveMark::None;
    int score = 0;       // after the move, Red's view
    Move best = NoMove;  // the engine's choice when it is not the move played
    int bestScore = 0;   // with best: the position before the move, Red's view

    bool operator==(const MoveAnnotation&) const = default;
};

// "+0.35", "-1.20", "0.00", "+#12", "-#12".
std::string analysisScoreText(int score);
// The comment text (without braces).
std::string annotationText(const MoveAnnotation& annotation);
// Reads an annotation at the end of a comment (a comment may carry other
// words before it); before is the position the move was played from, in
// which the best move is looked up. Nothing when the comment ends in none.
std::optional<MoveAnnotation> parseAnnotation(std::string_view comment, const Position& before);
// Where that annotation begins in the comment; npos when it ends in none.
std::size_t annotationOffset(std::string_view comment, const Position& before);

}  // namespace corvane
