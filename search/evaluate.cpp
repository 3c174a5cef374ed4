/*
 * Scores a position by the first source that can answer it: no pieces left, a database, the
 * all-kings formula, then a net through the thread's cache. The formulas and the net score are
 * worked out from White's view and turned to the side to move at the end, so a new term must keep
 * White's sign. The text for display runs the same evaluation on the main thread's first frame and
 * then asks the database again for its wording.
 */
#include "search/evaluate.h"

#include "board/movegen.h"
#include "nn/inference.h"
#include "search/engine.h"
#include "search/score.h"

#include <bit>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace corvane {

namespace {

// Bit n is a square of row n / 4, so each hex digit is one row. The centre is the two middle
// squares of rows 2 to 5. The edge and double corner masks share no square, so a king in a double
// corner pays no edge penalty.
constexpr u32 CentreSquares = 0x00666600u;
constexpr u32 EdgeSquares = 0xe0919107u;
constexpr u32 DoubleCornerSquares = 0x11000088u;

// Sum of the rows of the Black men (their advance towards row 7).
int blackAdvancement(u32 men) {
    int sum = 0;
    // Each pass takes the lowest man and then clears its bit: a man on bit 13 adds 13 / 4 = 3
    // here, and 7 - 3 = 4 in the White version.
    for (; men; men &= men - 1) sum += std::countr_zero(men) / 4;
    return sum;
}
// Sum of 7 - row of the White men.
int whiteAdvancement(u32 men) {
    int sum = 0;
    for (; men; men &= men - 1) sum += 7 - std::countr_zero(men) / 4;
    return sum;
}

// The kings' edge and centre terms, White minus Black.
int kingPlacement(const Position& b) {
    const u32 whiteKings = b.white & b.kings;
    const u32 blackKings = b.black & b.kings;
    // An edge king costs its side 10 and a centre king earns it 4: a White king on the edge
    // against a Black king in the centre gives -10 - 4 = -14.
    return -10 * (std::popcount(whiteKings & EdgeSquares) - std::popcount(blackKings & EdgeSquares)) +
           4 * (std::popcount(whiteKings & CentreSquares) - std::popcount(blackKings & CentreSquares));
}

inline int forSideToMove(const Position& b, int whiteScore) { return b.sideToMove == White ? whiteScore : -whiteScore; }

}  // namespace

// The order of the tests decides: three kings against three is class 5, although six pieces alone
// would make it 4. The test for kings comes after the small counts, so classes 1 and 0 hold only
// positions of men with nine pieces or more.
int phaseClass(const Position& b) {
    const int n = b.blackCount + b.whiteCount;
    if (((b.black | b.white) & ~b.kings) == 0) return 5;
    if (n < 7) return 4;
    if (n <= 8) return 3;
    if (b.kings) return 2;
    if (n <= 16) return 1;
    return 0;
}

int distanceScore(const DbAnswer& answer, int ply) {
    switch (answer.outcome) {
    case Outcome::Win: return winIn(ply + answer.plies);
    case Outcome::Loss: return lossIn(ply + answer.plies);
    default: return 0;
    }
}

bool databaseCovers(const EndgameDbState& db, const Position& b) {
    if (!db.loaded || b.whiteCount > db.maxWhitePieces || b.blackCount > db.maxBlackPieces) return false;
    return db.kind != DbKind::Driver || (b.whiteCount + b.blackCount <= db.maxPieces && capturers(b, Black) == 0 &&
                                         capturers(b, White) == 0);
}

int dbWinScore(const Position& b, Outcome outcome) {
    const int kW = std::popcount(b.white & b.kings);
    const int kB = std::popcount(b.black & b.kings);
    const int nW = b.whiteCount;
    const int nB = b.blackCount;
    // The weight of a piece ahead grows as pieces leave the board: 4 against 3 counts 315 - 140 =
    // 175, 3 against 2 counts 315 - 100 = 215.
    const int base = 25 * (kW - kB) + kingPlacement(b) + (315 - 20 * (nW + nB)) * (nW - nB);
    const u32 whiteMen = b.white & ~b.kings;
    const u32 blackMen = b.black & ~b.kings;
    if (outcome == Outcome::Unknown || outcome == Outcome::Draw) return base;
    // The outcome belongs to the side to move, so a loss with Black to move is also a White win.
    // Draw and Unknown must have returned by now, or they would be read as losses.
    const bool whiteWins = (outcome == Outcome::Win) == (b.sideToMove == White);
    if (whiteWins) {
        int s = base + 400 + whiteAdvancement(whiteMen);
        if (nW == nB) s += blackAdvancement(blackMen);
        if (b.black & b.kings & DoubleCornerSquares) s -= 12;
        return s;
    }
    int s = base - 400 - blackAdvancement(blackMen);
    if (nW == nB) s -= whiteAdvancement(whiteMen);
    if (b.white & b.kings & DoubleCornerSquares) s += 12;
    return s;
}

int allKingsEval(const Position& b) {
    const int kW = std::popcount(b.white & b.kings);
    const int kB = std::popcount(b.black & b.kings);
    const int nW = b.whiteCount;
    const int nB = b.blackCount;
    int e = 25 * (kW - kB) + 75 * (nW - nB) + kingPlacement(b);
    // At 12 pieces the factor 240 - 20 * 12 is 0, so the limit of 11 lets the term fade out
    // without a jump and keeps it from turning negative. 3 kings against 2 score 25 + 75 + 140 +
    // 60 = 300 before placement.
    if (nW + nB <= 11) e += (240 - 20 * (nW + nB)) * (nW - nB);
    if (nW > nB) {
        if ((b.white & ~b.kings) == 0) e += 60;
        if (nW >= nB + 2) e += nB == 1 ? 100 : 50;
        if (b.black & b.kings & DoubleCornerSquares) e -= 12;
    } else if (nB > nW) {
        if ((b.black & ~b.kings) == 0) e -= 60;
        if (nB >= nW + 2) e -= nW == 1 ? 100 : 50;
        if (b.white & b.kings & DoubleCornerSquares) e += 12;
    }
    return e;
}

int netScoreForWhite(int t, int whiteCount, int blackCount) {
    int c = t / 3;
    // Beyond 400 only an eighth of the excess counts: an output of 2400 gives 800, then 400 + 400
    // / 8 = 450. The sign is put back after the division.
    if (std::abs(c) > 400) {
        c = (t < 0 ? -1 : 1) * (400 + (std::abs(c) - 400) / 8);
        c = c < -800 ? -800 : (c > 800 ? 800 : c);
    }
    int bonus = 0;
    if (whiteCount >= blackCount + 2)
        bonus = blackCount == 1 ? 150 : 50;
    else if (blackCount >= whiteCount + 2)
        bonus = whiteCount == 1 ? -150 : -50;
    // The net's output counts for Black, hence the minus. The bonus comes after the cap of 800, so
    // the result can reach 950 either way.
    return -c + bonus;
}

int evaluate(const Position& b, int ply, SearchThread& t, PlyFrame& frame, int depth) {
    // The side to move has no pieces: lost.
    if ((b.sideToMove == White ? b.white : b.black) == 0) return lossIn(ply);

    // Endgame databases: only the active kind, only while loaded.
    const SearchShared& engine = t.shared;
    const bool statistics = engine.evalStatsEnabled;
    const int rootClass = engine.evalRootClass;
    EvalStatistics& counts = t.evalStats;
    if (statistics) {
        ++counts.evaluations;
        ++counts.phaseCounts[rootClass][phaseClass(b)];
    }

    const EndgameDbState& db = engine.db;
    const int nW = b.whiteCount;
    const int nB = b.blackCount;
    if (databaseCovers(db, b)) {
        const DbAnswer answer = probe(db, b, depth < 4 ? 1 : 0);
        if (answer.outcome != Outcome::Unknown) {
            ++t.stats.dbHits;
            if (answer.outcome == Outcome::Draw) return 0;
            // A distance counts from the root; a bare win or loss is scored
            // by the material and placement terms.
            if (answer.plies >= 0) return distanceScore(answer, ply);
            return forSideToMove(b, dbWinScore(b, answer.outcome));
        }
        // A position the built-in tables cover and cannot answer is left
        // at 0 rather than to the net.
        if (db.kind == DbKind::Builtin) return 0;
    }

    // Only kings left: the formula.
    if (((b.black | b.white) & ~b.kings) == 0) {
        if (statistics) ++counts.allKings;
        return forSideToMove(b, allKingsEval(b));
    }

    // The net, through the cache. A frame whose net was not chosen yet (a
    // root frame) gets the position's own.
    if (frame.netIndex < 0) frame.netIndex = selectNet(b);
    if (statistics && frame.netIndex <= 31) {
        ++counts.netPieces[frame.netIndex][nW + nB];
        ++counts.netCounts[rootClass];
    }
    // The mask picks a slot only if EvalCacheEntries is a power of two. Different hashes can share
    // a slot, so the entry must confirm the full hash before its value is used.
    EvalCacheEntry& entry = t.evalCache[b.hash & (EvalCacheEntries - 1)];
    int output;
    if (entry.holds(b.hash)) {
        // The cache keeps the raw net output, so the bonus and the turn to the side to move are
        // applied on hits and misses alike. A hit leaves the frame's accumulator as it was.
        output = entry.value();
    } else {
        PlyFrame* frames = t.frames;
        // frame must be an element of t.frames: the subtraction has no meaning for a frame held
        // elsewhere.
        const int index = static_cast<int>(&frame - frames);
        assert(index >= 0 && index < static_cast<int>(std::size(t.frames)));
        updateAccumulator(engine.nets, frames, index, *t.evalScratch);
        output = engine.nets[frame.netIndex].evaluateAccumulator(frame.accumulator);
        entry.set(b.hash, output);
    }
    return forSideToMove(b, netScoreForWhite(output, nW, nB));
}

std::string showEvalText(Engine& engine, const Position& b) {
    // This overwrites the main thread's root frame, so it must not run during a search.
    SearchThread& t = engine.mainThread;
    PlyFrame& frame = t.frames[0];
    const int index = selectNet(b);
    frame.board = b;
    frame.netIndex = index;
    engine.nets[index].refreshAccumulator(b, *t.evalScratch, frame.accumulator);
    frame.accumulatorValid = true;
    const int c = evaluate(b, 0, t, frame, 100);
    // The number shown is from Black's view, unlike the White view of the formulas.
    const int v = b.sideToMove == Black ? c : -c;
    const int nW = b.whiteCount;
    const int nB = b.blackCount;
    const EndgameDbState& db = engine.db;
    const bool covered = databaseCovers(db, b);

    std::string first = "net " + std::to_string(index) + " : " + engine.nets[index].name;
    if (covered && db.kind == DbKind::Builtin)
        first = "endgame database (no net)";
    else if (((b.black | b.white) & ~b.kings) == 0)
        first = "all-kings eval (no net)";

    std::string second;
    if (std::abs(c) != WinScore && covered) {
        const DbAnswer answer = probe(db, b, 100);
        // Means something only when decided is true; a draw or no answer also yields a value here.
        const bool whiteWins = (answer.outcome == Outcome::Win) == (b.sideToMove == White);
        const bool decided = answer.outcome == Outcome::Win || answer.outcome == Outcome::Loss;
        if (db.kind == DbKind::Builtin) {
            second = answer.outcome == Outcome::Draw ? "DRAW"
                     : !decided                      ? "DATABASE ERROR"
                     : whiteWins                     ? "WHITE WIN"
                                                     : "BLACK WIN";
        } else if (db.kind == DbKind::Driver) {
            if (answer.outcome == Outcome::Draw)
                second = "db draw";
            else if (decided)
                second = whiteWins ? "white win" : "black win";
        } else {
            // White's view of the answer at the root. A position the set
            // has no answer for reads as the old no-answer score, -100000,
            // which the decisive branch below prints as a Black win.
            const int e = answer.outcome == Outcome::Unknown ? TriceNoAnswerScore
                                                             : forSideToMove(b, distanceScore(answer, 0));
            // The distance is read back out of the score: a win in 12 plies lies 12 below
            // WinScore, and a loss 12 above -WinScore.
            if (e == 0)
                second = "DRAW";
            else if (isDecisive(e) && e > 0)
                second = "WHITE WINS IN " + std::to_string(std::abs(WinScore - e));
            else if (isDecisive(e))
                second = "BLACK WINS IN " + std::to_string(std::abs(e + WinScore));
        }
    }
    const std::string third =
        isRepetition(b.hash, engine.game.hashHistory, 0, engine.game.ply) ? "(Repetition)" : "";

    char text[512];
    // A long net name is cut to fit the buffer, not written past its end.
    std::snprintf(text, sizeof text, "eval: %d   (%s)\nnumWhite: %d   numBlack: %d\n%s %s\n", v, first.c_str(), nW,
                  nB, second.c_str(), third.c_str());
    return text;
}

}  // namespace corvane
