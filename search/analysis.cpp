/*
 * Scores the positions of a recorded game with the engine and turns neighbouring scores into marks
 * on the moves played. analyseGame replays the record and searches from the last position to the
 * first, filling results so that entry i is the position before move i. annotateGame then walks
 * the moves forward and gives entries i and i + 1 to annotateMove, which takes its mark from
 * markMove. Scores stay in Red's view but outcomes are for the side to move, so both are converted
 * to the mover before they are compared.
 */
#include "search/analysis.h"

#include "board/movegen.h"
#include "search/driver.h"
#include "search/engine.h"
#include "search/evaluate.h"
#include "search/score.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace corvane {

static_assert(AnnotationWinScore == WinScore && AnnotationDecisiveScore == DecisiveScore,
              "the annotations write scores on the engine's scale");

namespace {

// Red's view to the view of side, and back (the same flip).
constexpr int forSide(int redScore, int side) { return side == Black ? redScore : -redScore; }

// Draw and Unknown come back unchanged, as they read the same from both sides.
constexpr Outcome reversed(Outcome o) {
    return o == Outcome::Win ? Outcome::Loss : o == Outcome::Loss ? Outcome::Win : o;
}

// What the engine's report hook needs to pass a search's depth and time on
// to the caller's progress callback, and to stop the engine when it says so.
struct AnalysisReporting {
    const std::function<bool(const AnalysisProgress&)>* callback;
    AnalysisProgress* progress;
    Engine* engine;
};

// Called by the engine during a search, with the AnalysisReporting that analyseGame set up as
// context. A false from the callback only raises stopRequested; analyseGame finds the flag after
// the search and drops that position's result.
void analysisReport(void* context, const ProgressReport& report) {
    const auto& r = *static_cast<const AnalysisReporting*>(context);
    if (!r.callback) return;
    r.progress->depth = report.depth;
    r.progress->seconds = report.seconds;
    if (!(*r.callback)(*r.progress)) r.engine->stopRequested = 1;
}

}  // namespace

MoveMark markMove(const PlyAnalysis& before, const PlyAnalysis& after, Move played, int mover) {
    if (played == before.best || before.best == NoMove) return MoveMark::None;
    const Outcome was = before.outcome;
    const Outcome now = reversed(after.outcome);  // after's side to move is the opponent
    // Has to come before the margins: a database win whose score falls from 400 to 200 would
    // otherwise count as 200 lost and be marked a blunder.
    if (was != Outcome::Unknown && was == now) return MoveMark::None;
    if (was == Outcome::Win && (now == Outcome::Draw || now == Outcome::Loss)) return MoveMark::Blunder;
    if (was == Outcome::Draw && now == Outcome::Loss) return MoveMark::Blunder;
    // Keeps the distance to a win out of the loss. With the limit at 1800, a fall from 1950 to
    // 1700 counts as 100, which is dubious, and not as 250, a blunder.
    const auto clamped = [](int s) { return std::clamp(s, -DecisiveScore, DecisiveScore); };
    // For White as mover, a Red score rising from 30 to 90 gives -30 - (-90) = 60 lost, enough for
    // Dubious.
    const int lost = clamped(forSide(before.score, mover)) - clamped(forSide(after.score, mover));
    if (lost >= BlunderMargin) return MoveMark::Blunder;
    if (lost >= DubiousMargin) return MoveMark::Dubious;
    return MoveMark::None;
}

MoveAnnotation annotateMove(const PlyAnalysis& before, const PlyAnalysis& after, Move played, int mover) {
    MoveAnnotation a;
    a.mark = markMove(before, after, played, mover);
    a.score = after.score;
    // The better move is recorded only when it differs from the one played; otherwise best and
    // bestScore keep their defaults.
    if (before.best != NoMove && before.best != played) {
        a.best = before.best;
        a.bestScore = before.score;
    }
    return a;
}

double analysisFraction(const AnalysisProgress& p, const AnalysisLimits& limits) {
    if (p.total <= 0) return 0;
    double within = 0;
    if (p.done < p.total) {
        within = limits.seconds > 0 ? p.seconds / limits.seconds
                                    : double(p.depth) / double(std::max(limits.depth, 1));
        // The cap keeps a running position from counting as finished. With 4 of 10 done and half
        // the time used, the fraction is 0.45.
        within = std::clamp(within, 0.0, 0.99);
    }
    return std::clamp((double(p.done) + within) / double(p.total), 0.0, 1.0);
}

std::string analysisProgressText(const AnalysisProgress& p) {
    char text[96];
    // The position in work is one past those done; the cap stops a finished run of 101 from
    // showing 102.
    const int current = std::min(p.done + 1, p.total);
    if (p.depth > 0)
        std::snprintf(text, sizeof text, "Position %d of %d, depth %d", current, p.total, p.depth);
    else
        std::snprintf(text, sizeof text, "Position %d of %d", current, p.total);
    return text;
}

Outcome databaseOutcome(const Engine& engine, const Position& b) {
    const EndgameDbState& db = engine.db;
    if (!databaseCovers(db, b)) return Outcome::Unknown;
    return probe(db, b).outcome;
}

bool analyseGame(Engine& engine, const GameRecord& game, int length, const AnalysisLimits& limits,
                 std::vector<PlyAnalysis>& results, const std::function<bool(const AnalysisProgress&)>& progress) {
    length = std::clamp(length, 0, MaxGameMoves);
    // Clears old results; positions not reached before a stop keep the default entry. Length is
    // not compared with game.ply, so it must not exceed the moves recorded.
    results.assign(std::size_t(length) + 1, PlyAnalysis{});
    // The positions of the game, and the engine's record holding its moves.
    std::vector<Position> positions(std::size_t(length) + 1);
    positions[0] = game.start;
    for (int i = 0; i < length; ++i) {
        positions[std::size_t(i) + 1] = positions[std::size_t(i)];
        makeMove(positions[std::size_t(i) + 1], game.moves[i]);
    }
    engine.setPosition(game.start, true);
    for (int i = 0; i < length; ++i) engine.game.append(game.moves[i]);

    // The engine's settings are borrowed for the run. Both early ends leave the loop by break, so
    // the restoring code below is reached each time.
    const ProgressHooks savedHooks = engine.hooks();
    const int savedBook = engine.bookUse();
    const bool savedAnalyze = engine.analyzing();
    AnalysisProgress state;
    state.total = length + 1;
    AnalysisReporting reporting{progress ? &progress : nullptr, &state, &engine};
    setProgressHooks(engine, {analysisReport, nullptr, &reporting});
    engine.setBook(0);
    engine.setAnalyze(true);

    bool complete = true;
    for (int i = length; i >= 0; --i) {
        const Position& board = positions[std::size_t(i)];
        PlyAnalysis& r = results[std::size_t(i)];
        // Such a position must not go to searchForTool: searchPosition returns before resetting
        // its statistics when there is no move, and the score read from them would be an earlier
        // search's.
        if (countMoves(board) == 0) {
            // The side to move has lost.
            r.score = forSide(lossIn(0), board.sideToMove);
            r.outcome = Outcome::Loss;
        } else {
            // All moves were appended above; winding ply back makes the record end at this
            // position, which searchPosition reads as the game so far.
            engine.game.ply = i;
            state.depth = 0;
            state.seconds = 0;
            const ToolSearchResult searched = searchForTool(engine, board, limits.depth, limits.seconds);
            // searchForTool clears the flag when it starts, so a set flag means this search was
            // interrupted and its score is not stored.
            if (engine.stopRequested.load()) {
                complete = false;
                break;
            }
            r.score = searched.score;
            r.best = searched.move;
            r.depth = searched.depth;
            r.outcome = databaseOutcome(engine, board);
            const int mine = forSide(r.score, board.sideToMove);
            // The database's answer comes first; a decisive score only fills a gap. With White to
            // move and -1950 in Red's view, mine is 1950 and the outcome a Win.
            if (r.outcome == Outcome::Unknown && isDecisive(mine)) r.outcome = mine > 0 ? Outcome::Win : Outcome::Loss;
        }
        ++state.done;
        if (progress && !progress(state)) {
            complete = false;
            break;
        }
    }

    // The hook's context points to locals of this function, so it must be replaced before
    // returning.
    setProgressHooks(engine, savedHooks);
    engine.setBook(savedBook);
    engine.setAnalyze(savedAnalyze);
    return complete;
}

std::vector<MoveAnnotation> annotateGame(const GameRecord& game, int length, const std::vector<PlyAnalysis>& results) {
    std::vector<MoveAnnotation> out;
    Position board = game.start;
    // Each move needs the results on both sides of it, so five results give at most four
    // annotations and empty results give none.
    for (int i = 0; i < length && i + 1 < int(results.size()); ++i) {
        out.push_back(annotateMove(results[std::size_t(i)], results[std::size_t(i) + 1], game.moves[i], board.sideToMove));
        // The replay serves to know who moves next, which also holds for games that White starts.
        makeMove(board, game.moves[i]);
    }
    return out;
}

}  // namespace corvane
