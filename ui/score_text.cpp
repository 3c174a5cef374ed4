/*
 * Turns search scores, endgame table verdicts and progress reports into a PlayerScore, and a
 * PlayerScore into the words, figures and bar share a player sees. evalScore and tableScore build
 * the value in Red's view; scoreFigure and scoreWords read it, and scoreLine and scoreShort
 * combine the two. Progress reports enter through reportScore, which flips the sign first, while
 * move annotations go straight to evalScore. Nothing is remembered between calls.
 */
#include "ui/score_text.h"

#include "pdn/pdn_write.h"
#include "search/score.h"
#include "ui/eval_graph.h"

#include <algorithm>
#include <cstdlib>

namespace corvane {
namespace {

const char* sideName(Colour side) { return side == White ? "White" : "Red"; }

// Hundredths as "0.35": whole numbers only, so no locale changes the point.
std::string pieces(int units) {
    // The sign is dropped here, so callers put it, or the side's name, in front. The padding zero
    // matters below ten hundredths: -105 gives "1.05", not "1.5".
    const int a = std::abs(units);
    const int cents = a % 100;
    return std::to_string(a / 100) + "." + (cents < 10 ? "0" : "") + std::to_string(cents);
}

std::string winWords(Colour winner, int moves) {
    const std::string who = sideName(winner);
    // Zero moves means the game is already over; a negative count means the distance is unknown,
    // so no number is printed.
    if (moves == 0) return who + " has won";
    if (moves < 0) return who + " wins";
    return who + " wins in " + std::to_string(moves) + (moves == 1 ? " move" : " moves");
}

}  // namespace

PlayerScore evalScore(int red) {
    // Red is the Black colour, so a positive decisive score names Black as winner. 1990 is 11
    // plies from the end, which makes 6 moves for Red.
    if (isDecisive(red)) return {ScoreKind::Win, 0, red > 0 ? Black : White, winnerMoves(pliesToEnd(red))};
    return {ScoreKind::Eval, red, Black, -1};
}

PlayerScore tableScore(Outcome forSideToMove, Colour sideToMove, int red) {
    switch (forSideToMove) {
    case Outcome::Unknown: return evalScore(red);
    case Outcome::Draw: return {ScoreKind::TableDraw, 0, Black, -1};
    case Outcome::Win:
    case Outcome::Loss: break;
    }
    const Colour winner = forSideToMove == Outcome::Win ? sideToMove : opponentOf(sideToMove);
    const PlayerScore searched = evalScore(red);
    // The search may not see the win the table knows, or may favour the other side. Its distance
    // counts only when both name the same winner; otherwise -1 keeps a number out of the words.
    const int moves = searched.kind == ScoreKind::Win && searched.winner == winner ? searched.moves : -1;
    return {ScoreKind::TableWin, 0, winner, moves};
}

std::string scoreFigure(const PlayerScore& s) {
    if (s.kind == ScoreKind::TableDraw) return "0.00";
    if (s.kind != ScoreKind::Eval) return "";
    if (s.red == 0) return "0.00";
    std::string figure(1, s.red > 0 ? '+' : '-');
    figure += pieces(s.red);
    return figure;
}

std::string scoreWords(const PlayerScore& s) {
    switch (s.kind) {
    case ScoreKind::None: return "no score yet";
    case ScoreKind::Eval:
        // 9 reads "level" and 10 reads "better by 0.10", though the figure for 9 is still "+0.09".
        if (std::abs(s.red) < LevelMargin) return "level";
        return std::string(s.red > 0 ? "Red" : "White") + " is better by " + pieces(s.red);
    case ScoreKind::Win: return winWords(s.winner, s.moves);
    case ScoreKind::TableWin: return winWords(s.winner, s.moves) + " (endgame table)";
    case ScoreKind::TableDraw: return "draw (endgame table)";
    case ScoreKind::Book: return "book move";
    }
    return "";
}

std::string scoreLine(const PlayerScore& s) {
    const std::string figure = scoreFigure(s);
    return figure.empty() ? scoreWords(s) : figure + "  " + scoreWords(s);
}

std::string scoreShort(const PlayerScore& s) {
    const std::string figure = scoreFigure(s);
    return figure.empty() ? scoreWords(s) : figure;
}

double evalBarShare(const PlayerScore& s) {
    switch (s.kind) {
    case ScoreKind::Eval: return 0.5 + 0.5 * graphLevel(s.red);
    case ScoreKind::Win:
    case ScoreKind::TableWin: return s.winner == Black ? 1.0 : 0.0;
    default: return 0.5;
    }
}

MoveNumber moveNumberAt(int ply, Colour startSide) {
    // Counts plies from Red's turn in move 1, so a White start shifts by one: ply 0 is then
    // White's move 1 and ply 1 is Red's move 2.
    const int index = std::max(ply, 0) + (startSide == White ? 1 : 0);
    return {index / 2 + 1, index % 2 == 0 ? Black : White};
}

std::string numberedLine(std::span<const Move> moves, MoveNumber first) {
    std::string line;
    int number = first.number;
    Colour side = first.side;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (!line.empty()) line += ' ';
        if (side == Black)
            line += std::to_string(number) + "." + NumberSpace;
        else if (i == 0)
            line += std::to_string(number) + "..." + NumberSpace;
        line += moveText(moves[i]);
        // A number covers Red's move and White's reply, so it steps only after White's.
        if (side == White) ++number;
        side = opponentOf(side);
    }
    return line;
}

PlayerScore reportScore(const ProgressReport& r, const ReportRoot& root) {
    // A book move is reported without a search: depth 0 at its only report.
    if (r.depth == 0 && !r.searching && r.move != NoMove) return bookScore();
    if (!isValidScore(r.score)) return {};
    // White's view is negated into Red's. A table verdict outranks the search; with Unknown the
    // search's score stands.
    return tableScore(root.table, root.number.side, -r.score);
}

std::string speedText(int k) {
    if (k <= 0) return "";
    if (k < 1000) return std::to_string(k) + " k positions/s";
    // Tenths of millions, rounded.
    const int tenths = (k + 50) / 100;
    // 6850 becomes 69 tenths and reads "6.9 M"; 1000 reads "1.0 M".
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " M positions/s";
}

std::string playerReportText(const ProgressReport& r, const ReportRoot& root) {
    const PlayerScore score = reportScore(r, root);
    std::string text = scoreLine(score) + "\n";
    if (score.kind == ScoreKind::Book) {
        text += "Best move " + moveText(r.move) + " from the opening book\n";
        return text;
    }
    std::string details;
    const auto add = [&](const std::string& part) {
        // Skipping empty parts keeps a missing speed from leaving a double gap.
        if (part.empty()) return;
        if (!details.empty()) details += "   ";
        details += part;
    };
    if (r.move != NoMove) add("Best move " + moveText(r.move));
    if (r.depth > 0) add("depth " + std::to_string(r.depth));
    add(speedText(r.speed));
    const long long tenths = static_cast<long long>(r.seconds * 10.0 + 0.5);
    add(std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s");
    text += details + "\n";
    // A negative length would become a huge size in the cast, so it is raised to zero first.
    text += numberedLine(std::span<const Move>(r.pv, std::size_t(std::max(r.pvLength, 0))), root.number);
    return text;
}

std::string engineReportText(const ProgressReport& r, const ReportRoot& root, bool developerMode) {
    return developerMode ? progressText(r) : playerReportText(r, root);
}

std::string annotationLine(const MoveAnnotation& a) {
    std::string line = scoreShort(evalScore(a.score));
    if (a.best != NoMove) line.append("  best ").append(moveText(a.best));
    return line;
}

std::string annotationTip(const MoveAnnotation& a) {
    std::string tip = scoreLine(evalScore(a.score));
    if (a.best != NoMove) tip += "\nBetter was " + moveText(a.best) + ": " + scoreLine(evalScore(a.bestScore));
    return tip;
}

}  // namespace corvane
