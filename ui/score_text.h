// The engine's numbers as a player reads them: a score as "+0.35" with the
// side it favours in words, a won game's distance in moves, the principal
// variation numbered by move, the evaluation bar's share, and the whole
// engine report in the player's form or, in Developer mode, the search's
// own progress text unchanged.
//
// Scores here are Red's view (positive: Red stands better) in the engine's
// units, a hundred to a man, as the analysis comments write them. The
// search reports White's view (ProgressReport::score) and the node search
// scores for the side to move; each caller turns them into Red's view once.
// A decisive score (beyond +-1800) is a win in 2001 - |score| plies; players
// are told the winner's moves, (plies + 1) / 2, since the winner makes every
// other ply and the last one.
#pragma once

#include "board/game.h"
#include "search/analysis.h"
#include "search/progress.h"

#include <span>
#include <string>

namespace corvane {

// What a score tells a player.
enum class ScoreKind : u8 {
    None,       // no score (before a search, or a message replaced it)
    Eval,       // an evaluation: red is the score
    Win,        // the search proved a win: winner and moves
    TableWin,   // the endgame table says the winner (moves when the search knows them)
    TableDraw,  // the endgame table says a draw
    Book,       // the opening book chose the move: no evaluation
};

struct PlayerScore {
    ScoreKind kind = ScoreKind::None;
    int red = 0;            // Eval: the score, Red's view
    Colour winner = Black;  // Win, TableWin
    int moves = -1;         // Win, TableWin: the winner's moves to the end, -1 unknown

    bool operator==(const PlayerScore&) const = default;
};

// Below this margin (a tenth of a man) an evaluation reads "level".
inline constexpr int LevelMargin = 10;

// The winner's moves in a game won in plies plies: (plies + 1) / 2.
constexpr int winnerMoves(int plies) { return (plies + 1) / 2; }

// An evaluation or, beyond +-1800, a proven win (Red's view).
PlayerScore evalScore(int red);
// The endgame table's verdict for the side to move (Win, Draw or Loss);
// red, when it is a decisive score for the same winner, gives the moves.
// Unknown gives evalScore(red).
PlayerScore tableScore(Outcome forSideToMove, Colour sideToMove, int red);
inline PlayerScore bookScore() { return {ScoreKind::Book, 0, Black, -1}; }

// "+0.35", "-1.20", "0.00" (the units over 100, two decimals); "" for a
// score that is not an evaluation (a table's draw reads "0.00").
std::string scoreFigure(const PlayerScore& score);
// "Red is better by 0.35", "level", "White wins in 12 moves", "Red has won",
// "Red wins (endgame table)", "draw (endgame table)", "book move",
// "no score yet".
std::string scoreWords(const PlayerScore& score);
// The figure and the words: "+0.35  Red is better by 0.35", "0.00  level",
// "0.00  draw (endgame table)"; the words alone when there is no figure.
std::string scoreLine(const PlayerScore& score);
// Shorter, for narrow places (the move list): the figure, or the words when
// there is none.
std::string scoreShort(const PlayerScore& score);

// The evaluation bar: Red's share of it, 0 to 1. An evaluation s is
// squeezed as the graph squeezes it, 1/2 + s / (2 (|s| + 200)), so no
// evaluation fills the bar; a win fills it for the winner; a draw, a book
// move and no score leave it at one half.
double evalBarShare(const PlayerScore& score);

// The move number and the side to move at a ply of a record whose start
// has startSide to move (a record that starts with White to move has
// White's move first in move 1).
struct MoveNumber {
    int number = 1;
    Colour side = Black;
};
MoveNumber moveNumberAt(int ply, Colour startSide);
// The moves of a line numbered as a game is: "12. 22-18 15x22 13. 25x18";
// a line that starts with White's move starts "12... 15x22". A number is
// joined to its move by a no-break space (NumberSpace, UTF-8), so that a
// wrapped line never leaves "13." at the end of one line and its move on
// the next.
inline constexpr const char* NumberSpace = "\xC2\xA0";
std::string numberedLine(std::span<const Move> moves, MoveNumber first);

// What the report needs to know about the position searched.
struct ReportRoot {
    MoveNumber number;                 // of the position searched
    Outcome table = Outcome::Unknown;  // the endgame table's verdict for its side to move
};
// The report's score as a player reads it: a book move, the table's
// verdict on the position searched, or the search's score.
PlayerScore reportScore(const ProgressReport& report, const ReportRoot& root);
// "6.9 M positions/s", "850 k positions/s", "" for no speed (kN/s in).
std::string speedText(int kiloNodesPerSecond);
// The report's three parts in the player's form:
//   "+0.35  Red is better by 0.35"
//   "Best move 11-15   depth 24   6.9 M positions/s   3.2 s"
//   "12. 11-15 23-19 13. 8-11 22-17" (numberedLine)
// (a book move: "book move" and "Best move 11-15 from the opening book").
std::string playerReportText(const ProgressReport& report, const ReportRoot& root);
// The report as the window shows it: in Developer mode the search's own
// progress text, character for character; otherwise the player's.
std::string engineReportText(const ProgressReport& report, const ReportRoot& root, bool developerMode);

// An analysed move as the move list shows it under the move: the score
// after the move (scoreShort) and the engine's choice when it differs,
// "-1.20  best 9-14"; and the cell's tooltip in full words:
// "-1.20  White is better by 1.20\nBetter was 9-14: +0.10  Red is better by 0.10".
std::string annotationLine(const MoveAnnotation& annotation);
std::string annotationTip(const MoveAnnotation& annotation);

}  // namespace corvane
