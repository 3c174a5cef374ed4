// The node search and the capture search. Steps are numbered as the node's
// work proceeds; the order of every test matters, because the bench node
// counts are the program's fingerprint.
#include "search/search.h"

#include "board/movegen.h"
#include "nn/inference.h"
#include "search/clock.h"
#include "search/search_shared.h"
#include "search/evaluate.h"
#include "search/params.h"
#include "search/progress.h"
#include "search/score.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

namespace corvane {

// Packs the start square, two bits of the move (15 and 16, shifted down to 2 and 3) and the piece
// kind into one index. A white king on from = 5 with both bits clear gives 5 * 16 + 0 + 3 = 83.
// The board must be the one before the move, while the piece still stands on its start square.
int historyKey(const Position& p, Move m) {
    const int from = moveFrom(m);
    const int kind = ((p.white & squareBit[from]) ? 1 : 0) + ((p.kings & squareBit[from]) ? 2 : 0);
    return from * 16 + static_cast<int>((m >> 13) & 12) + kind;
}

// The subtracted term grows with the entry, so entries saturate instead of overflowing: for
// weights up to 16384 in size they stay within +-16384, which fits an i16. An entry of 8192 with
// weight 1568 becomes 8192 + 1568 - 784 = 8976, while one already at 16384 stays there.
i16 historyUpdate(i16 entry, int weight) {
    const int h = entry;
    return static_cast<i16>(h + weight - std::abs(weight) * h / 16384);
}

namespace {

// The least depth of a node whose moves the threads share out (below it the
// subtrees are too small to be worth the marks).
constexpr int ShareMovesDepth = 3;

// Whether a move list is made of captures.
inline bool holdsCaptures(const MoveList& list) { return list.captureCount > 0; }

// The hash after a simple move (without a crowning's king key): only a
// prefetch hint.
inline u64 quietChildHash(const Position& b, Move m) {
    const int from = moveFrom(m);
    const int code = (b.sideToMove == Black ? BlackMan : WhiteMan) + ((b.kings & squareBit[from]) ? 4 : 0);
    return b.hash ^ sideKey ^ hashKeys[from][code] ^ hashKeys[moveTo(m)][code];
}

// The periodic check: true when the search must stop.
bool timeCheckStops(SearchThread& t) {
    SearchShared& engine = t.shared;
    if (engine.stopRequested.load(std::memory_order_relaxed)) return true;
    t.stats.nodesAtLastCheck = t.stats.nodes;
    if (t.isHelper) {
        t.publishedNodes.store(t.stats.nodes, std::memory_order_relaxed);
        return t.helperStop && t.helperStop->load(std::memory_order_relaxed);
    }
    const i64 now = nowMs();
    const double elapsed = static_cast<double>(now - t.stats.startMs) / 1000.0;
    const double limit = engine.timeLimit;
    if (elapsed > limit &&
        (elapsed > 2.0 * limit * t.timeFactor || t.stats.rootMoveIndex == 0 ||
         std::abs(t.stats.rootScore) > NearlyDecidedScore))
        return true;
    if (now - t.stats.lastReportMs > 400) {
        t.stats.lastReportMs = now;
        engine.reportProgress(t.stats, NoMove, true, t);
    }
    return false;
}

// Rewards the good move and, when asked, penalises the other moves tried, in the plain history and
// in the two tables indexed by the previous one and two moves. The previous keys come from the
// frames above, so searchNode must have set historyKey before it searched this node. A key of 0
// counts as no previous move.
void updateHistories(SearchThread& t, int ply, int depth, Move good, const Move* tried, int triedCount,
                     bool penaliseOthers) {
    const Position& board = t.frames[ply - 1].board;
    const int prevKey = t.frames[ply - 1].historyKey;
    const int prev2Key = ply >= 2 ? t.frames[ply - 2].historyKey : 0;
    // Depth 4 gives 8 * 12 = 96; from depth 15 on the cap holds the bonus at 8 * 196 = 1568. The
    // malus is one point smaller in size.
    const int bonus = 8 * std::min(depth * (depth - 1), 196);
    const int malus = 1 - bonus;
    const int key = historyKey(board, good);
    t.moveHistory[key] = historyUpdate(t.moveHistory[key], bonus);
    if (prevKey >= 1) {
        t.contHistory1[prevKey][key] = historyUpdate(t.contHistory1[prevKey][key], bonus);
        if (prev2Key > 0) t.contHistory2[prev2Key][key] = historyUpdate(t.contHistory2[prev2Key][key], bonus);
    }
    if (depth == 2 || !penaliseOthers) return;
    for (int i = 0; i < triedCount; ++i) {
        // The good move is itself among the tried ones and must not lose what it just gained.
        if (tried[i] == good) continue;
        const int k = historyKey(board, tried[i]);
        t.moveHistory[k] = historyUpdate(t.moveHistory[k], malus);
        if (prevKey >= 1) {
            t.contHistory1[prevKey][k] = historyUpdate(t.contHistory1[prevKey][k], malus);
            if (prev2Key > 0) t.contHistory2[prev2Key][k] = historyUpdate(t.contHistory2[prev2Key][k], malus);
        }
    }
}

// Orders the moves from index first on: captures by jump count, more jumps
// first; simple moves by their history score, highest first. Both sorts are
// stable insertion sorts.
void orderMoves(SearchThread& t, int ply, int first) {
    MoveList& list = t.frames[ply].moves;
    if (holdsCaptures(list)) {
        if (list.count <= first + 1) return;
        for (int i = first + 1; i < list.count; ++i) {
            const Move m = list.moves[i];
            int j = i;
            for (; j > first && jumpCount(list.moves[j - 1]) < jumpCount(m); --j) list.moves[j] = list.moves[j - 1];
            list.moves[j] = m;
        }
        return;
    }
    const Position& board = t.frames[ply - 1].board;
    const int prevKey = t.frames[ply - 1].historyKey;
    const int prev2Key = ply >= 2 ? t.frames[ply - 2].historyKey : 0;
    int scores[MoveList::Capacity];
    for (int i = first; i < list.count; ++i) {
        const int key = historyKey(board, list.moves[i]);
        // Row 0 of the two continuation tables is read without a test when there is no previous
        // move; updateHistories never writes to that row.
        scores[i] = t.moveHistory[key] + t.contHistory1[prevKey][key] + t.contHistory2[prev2Key][key];
    }
    for (int i = first + 1; i < list.count; ++i) {
        const Move m = list.moves[i];
        const int s = scores[i];
        int j = i;
        for (; j > first && scores[j - 1] < s; --j) {
            list.moves[j] = list.moves[j - 1];
            scores[j] = scores[j - 1];
        }
        list.moves[j] = m;
        scores[j] = s;
    }
}

}  // namespace

int searchNode(SearchThread& t, int ply, int depth, int alpha, int beta, bool isPv, Move* move) {
    // The node writes frames[ply] and frames[ply + 1]; past LastFullPly it only
    // goes to the capture search.
    assert(ply >= 1 && ply <= LastFullPly + 1);
    SearchShared& engine = t.shared;
    const SearchParams& searchParams = engine.params;
    // Step 1. Time and stop check.
    if (t.stats.nodes > t.stats.nodesAtLastCheck + t.nodeCheckInterval && timeCheckStops(t)) return StopScore;

    // Step 2. Internal iterative deepening without a move to try first.
    Move tryFirst = *move;
    if (depth > 4 - (isPv ? 1 : 0) && tryFirst == NoMove) {
        if (!isPv) {
            --depth;
        } else if (searchNode(t, ply, std::max(depth, 5) - 4, alpha, beta, false, &tryFirst) == StopScore) {
            return StopScore;
        }
    }

    // Step 3. Moves; none means the side to move has lost.
    PlyFrame& frame = t.frames[ply];
    const PlyFrame& parent = t.frames[ply - 1];
    const Position& board = parent.board;
    frame.pvLength = 0;
    MoveList& list = frame.moves;
    generateMoves(list, board);
    if (list.count == 0) return lossIn(ply - 1);

    // Step 4. Mate-distance bounds.
    // The node's lower bound: alpha, no lower than a loss at this ply, then
    // raised by every better move.
    int lowerBound = std::max(alpha, lossIn(ply));
    if (lowerBound >= beta || lowerBound >= winIn(ply)) return lowerBound;

    const EndgameDbState& db = engine.db;
    const bool captures = holdsCaptures(list);

    // Step 5. Outside database probe.
    if (db.kind == DbKind::Driver && ply >= 3 && databaseCovers(db, board)) {
        const Outcome outcome = probe(db, board, depth < 4 ? 1 : 0).outcome;
        if (outcome == Outcome::Draw) {
            ++t.stats.dbHits;
            return 0;
        }
        if (outcome == Outcome::Win) {
            ++t.stats.dbHits;
            const int win = dbWinScore(board, Outcome::Win);
            const int dbScore = board.sideToMove == White ? win : -win;
            if (dbScore >= beta) return beta;
        }
    }

    // Step 6. The move to try first goes to the front.
    if (tryFirst == NoMove && !captures) tryFirst = frame.killer;
    int first = 0;
    if (tryFirst != NoMove) {
        for (int i = 0; i < list.count; ++i)
            if (list.moves[i] == tryFirst) {
                std::swap(list.moves[0], list.moves[i]);
                first = 1;
                break;
            }
    }

    // Step 7. The moves.
    const int gameLength = t.gameLength;
    Move tried[MoveList::Capacity];
    int searched = 0;
    bool alphaRaised = false;
    const bool rootMain = ply == 1 && !t.isHelper;
    const Colour rootSide = t.frames[0].board.sideToMove;
    // With helpers, a thread that meets a child another thread is searching
    // puts it at the end of the list and searches the other moves first, so
    // that the threads spread over a node's moves instead of searching the
    // same subtree side by side. The first move is always searched first,
    // and the main thread keeps its root order (its time control counts the
    // root moves).
    const bool shareMoves = t.sharesMoves && depth >= ShareMovesDepth && !rootMain;
    const int listed = list.count;

    for (int i = 0; i < list.count; ++i) {
        // 7.1 Ordering of the moves after the first.
        if (i == first) orderMoves(t, ply, first);

        // 7.2 Late-move pruning.
        if (ply >= 2 && !isPv && searchParams.lmpDepth > 0 && !captures && depth <= searchParams.lmpDepth &&
            searched >= searchParams.lmpBase + depth * depth && lowerBound > -DecisiveScore)
            continue;

        // 7.3 Root bookkeeping on the main thread.
        if (rootMain) {
            t.stats.rootMoveIndex = searched;
            if (isValidScore(lowerBound)) {
                const int boundForWhite = rootSide == White ? lowerBound : -lowerBound;
                const int difference = std::abs(boundForWhite - t.stats.rootScore);
                if (difference >= 26) t.timeFactor = difference >= 50 ? 2.5f : 1.8f;
                if (searched > 0) t.stats.rootScore = boundForWhite;
            }
            if (t.stats.depth >= 12 && !engine.stopRequested.load(std::memory_order_relaxed))
                engine.reportProgress(t.stats, *move, true, t);
        }

        // 7.4 Make the move.
        const Move m = list.moves[i];
        Position& child = frame.board;
        child = board;
        makeMove(child, m, frame.moveIntoPly);
        const bool irreversible = frame.moveIntoPly.irreversible;
        if (shareMoves && searched > 0 && i < listed && list.count < MoveList::Capacity &&
            engine.searchingMark(child.hash).load(std::memory_order_relaxed) == child.hash) {
            list.moves[list.count++] = m;
            continue;
        }
        setMoveEvalFields(engine.nets, parent, frame);
        __builtin_prefetch(&t.evalCache[child.hash & (EvalCacheEntries - 1)]);
        // The table is probed only for a child searched to depth 1 or more,
        // which a node of depth 1 rarely has: there the prefetch would only
        // queue up behind the memory. Otherwise the next sibling's bucket is
        // fetched too, while this child's subtree is searched.
        if (depth >= 2) {
            engine.tt.prefetch(child.hash);
            if (!captures && i + 1 < list.count) engine.tt.prefetch(quietChildHash(board, list.moves[i + 1]));
        }
        ++t.stats.nodes;
        t.hashHistory[gameLength + ply] = child.hash;
        tried[searched++] = m;
        frame.historyKey = historyKey(board, m);
        t.frames[ply + 1].pvLength = 0;

        // 7.5 Taking the last piece wins at once.
        if (child.black == 0 || child.white == 0) {
            *move = m;
            frame.pv[0] = m;
            frame.pvLength = 1;
            return winIn(ply);
        }

        // 7.6 Depth of the child, with capture extensions.
        const Colour mover = board.sideToMove;
        int childDepth = depth - 1;
        if (depth - 1 == 0 && capturers(child, mover) != 0) childDepth = depth;
        if (captures && (isPv || (ply > 1 && holdsCaptures(parent.moves)))) childDepth = depth;

        bool scored = false;
        int score = 0;
        Move childTryFirst = NoMove;  // the move the child tries first
        int childEval = NoEval;

        // 7.7 Draws by the 40-move rule and by repetition.
        if (ply >= 2) {
            if (child.reversiblePlies >= 79 && capturers(child, child.sideToMove) == 0) {
                scored = true;
            } else if (childDepth > 0) {
                const int last = gameLength + ply;
                if (isRepetition(child.hash, t.hashHistory, last - child.reversiblePlies, last)) scored = true;
            }
        }

        // 7.8 Horizon.
        if (!scored && (ply > LastFullPly || childDepth < 1)) {
            score = -captureSearch(t, ply + 1, -beta, -lowerBound);
            scored = true;
        }

        bool haveEntry = false;
        if (!scored) {
            // 7.9 Transposition table.
            const TTProbe probe = engine.tt.probe(child.hash, ply);
            if (probe.found) {
                const TTEntry& entry = probe.entry;
                haveEntry = true;
                childTryFirst = entry.move;
                childEval = entry.eval;
                if (!(isPv && ply <= 3) && tableScoreUsable(entry, entry.score, childDepth, lowerBound, beta)) {
                    if (entry.score <= lowerBound) continue;
                    score = entry.score;
                    scored = true;
                }
            }
        }

        const int childTotal = child.whiteCount + child.blackCount;
        if (!scored && ply >= 3 && childDepth >= 3 && databaseCovers(db, child)) {
            // 7.10 Database range.
            if (childEval == NoEval) childEval = -evaluate(child, ply, t, frame, childDepth);
            if (childEval == 0 || (db.kind == DbKind::Trice && isDecisive(childEval))) {
                score = childEval;
                scored = true;
            }
        }

        if (!scored && ply >= 3 && childDepth >= 3 && !isPv && beta > -NearlyDecidedScore &&
            !(db.loaded && childTotal <= db.maxPieces)) {
            // 7.11 Forward pruning with a verification search.
            if (childEval == NoEval) {
                childEval = -evaluate(child, ply, t, frame, childDepth);
                if (haveEntry) engine.tt.storeEval(child.hash, childEval);
            }
            const int margin = beta + searchParams.pruneMargin;
            if (childEval >= margin) {
                const int result = searchNode(t, ply + 1, std::max(1, childDepth - searchParams.pruneVerifyReduction),
                                              -margin - 1, -margin, false, &childTryFirst);
                if (result == StopScore) return StopScore;
                if (-result > margin) {
                    score = -result;
                    scored = true;
                }
            }
        }

        if (!scored) {
            // 7.12 Search the move, marked as being searched while it is.
            std::atomic<u64>& mark = engine.searchingMark(child.hash);
            if (shareMoves) mark.store(child.hash, std::memory_order_relaxed);
            int result;
            if (!isPv) {
                int reduction = 0;
                if (!captures && searched >= searchParams.lmrMoveCount)
                    reduction = std::max(
                        1, std::min<int>(searchParams.lmrTable[std::min(depth, 128)][std::min(searched, 128)],
                                         childDepth - 1));
                result = searchNode(t, ply + 1, childDepth - reduction, -lowerBound - 1, -lowerBound, false,
                                    &childTryFirst);
                if (result == StopScore) return StopScore;
                score = -result;
                if (score > lowerBound && (reduction > 0 || score < beta)) {
                    result = searchNode(t, ply + 1, childDepth, -beta, -lowerBound, false, &childTryFirst);
                    if (result == StopScore) return StopScore;
                    score = -result;
                }
            } else if (searched == 1) {
                result = searchNode(t, ply + 1, childDepth, -beta, -lowerBound, true, &childTryFirst);
                if (result == StopScore) return StopScore;
                score = -result;
            } else {
                result = searchNode(t, ply + 1, childDepth, -lowerBound - 1, -lowerBound, false, &childTryFirst);
                if (result == StopScore) return StopScore;
                score = -result;
                if (score > lowerBound && score < beta) {
                    result = searchNode(t, ply + 1, childDepth, -beta, -lowerBound, true, &childTryFirst);
                    if (result == StopScore) return StopScore;
                    score = -result;
                }
            }
            if (shareMoves && mark.load(std::memory_order_relaxed) == child.hash)
                mark.store(0, std::memory_order_relaxed);
            engine.tt.store(child.hash, {ply, childTryFirst, score, childEval, childDepth, static_cast<i16>(lowerBound),
                                         static_cast<i16>(beta)});
        }

        // 7.13 Root adjustments: a return to an earlier game position is
        // worth half; at equal scores a man move or capture is preferred.
        if (ply == 1 && std::abs(score) < DecisiveScore) {
            bool repeats = false;
            for (int j = ((gameLength + 1) & 1); j < gameLength - 1; j += 2)
                if (t.hashHistory[j] == child.hash) {
                    repeats = true;
                    break;
                }
            if (repeats)
                score >>= 1;
            else if (irreversible && score > lowerBound)
                score += 1;
        }

        // 7.14 Alpha, PV and cut-off.
        if (score > lowerBound) {
            *move = m;
            if (score < beta) {
                lowerBound = score;
                alphaRaised = true;
                if (isPv) {
                    const PlyFrame& next = t.frames[ply + 1];
                    frame.pv[0] = m;
                    const int length = std::min(next.pvLength, MaxPvLength - 1);
                    std::copy(next.pv, next.pv + length, frame.pv + 1);
                    frame.pvLength = length + 1;
                    if (ply == 1) {
                        std::copy(frame.pv, frame.pv + frame.pvLength, t.stats.pvCopy);
                        t.stats.pvCopyLength = frame.pvLength;
                    }
                }
            } else {
                if (!captures) {
                    frame.killer = m;
                    if (depth > 1) updateHistories(t, ply, depth, m, tried, searched, searched > 1);
                }
                return beta;
            }
        }
    }

    // Step 8. The best quiet move becomes the killer.
    if (!captures && alphaRaised) {
        frame.killer = *move;
        if (depth > 1) updateHistories(t, ply, depth, *move, tried, searched, searched >= 2);
    }
    return lowerBound;
}

int captureSearch(SearchThread& t, int ply, int alpha, int beta) {
    assert(ply >= 1 && ply <= LastFullPly + 2);
    PlyFrame& frame = t.frames[ply];
    PlyFrame& parent = t.frames[ply - 1];
    const Position& board = parent.board;
    frame.pvLength = 0;
    const u32 movers = capturers(board, board.sideToMove);
    if (movers != 0 && ply < LastFullPly) {
        MoveList& list = frame.moves;
        generateCaptures(list, board.sideToMove, board, movers);
        int lowerBound = alpha;
        for (int i = 0; i < list.count; ++i) {
            const Move m = list.moves[i];
            frame.board = board;
            makeMove(frame.board, m, frame.moveIntoPly);
            setMoveEvalFields(t.shared.nets, parent, frame);
            ++t.stats.nodes;
            const int score = -captureSearch(t, ply + 1, -beta, -lowerBound);
            if (score >= beta) return beta;
            if (score > lowerBound) {
                lowerBound = score;
                const PlyFrame& next = t.frames[ply + 1];
                frame.pv[0] = m;
                const int length = std::min(next.pvLength, MaxPvLength - 1);
                std::copy(next.pv, next.pv + length, frame.pv + 1);
                frame.pvLength = length + 1;
            }
        }
        return lowerBound;
    }
    t.stats.selDepth = std::max(t.stats.selDepth, ply - 1);
    if (movers == 0 && stepMovers(board, board.sideToMove) == 0) return lossIn(ply - 1);
    return evaluate(board, ply - 1, t, parent, 0);
}

}  // namespace corvane
