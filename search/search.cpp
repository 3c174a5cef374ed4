// The node search and the capture search. Steps are numbered as the node's
// work proceeds; the order of every test matters, because the bench node
// counts are the program's fingerprint.
#include "search/search.h"

#include "board/movegen.h"
#include "egdb/driver.h"
#include "nn/inference.h"
#include "search/clock.h"
#include "search/engine.h"
#include "search/evaluate.h"
#include "search/params.h"
#include "search/progress.h"
#include "search/score.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

namespace corvane {

int historyKey(const Position& p, Move m) {
    const int from = moveFrom(m);
    const int kind = ((p.white & squareBit[from]) ? 1 : 0) + ((p.kings & squareBit[from]) ? 2 : 0);
    return from * 16 + static_cast<int>((m >> 13) & 12) + kind;
}

i16 historyUpdate(i16 entry, int weight) {
    const int h = entry;
    return static_cast<i16>(h + weight - std::abs(weight) * h / 16384);
}

namespace {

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
    Engine& engine = t.engine;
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
        (elapsed > 2.0 * limit * engine.timeFactor || t.stats.rootMoveIndex == 0 ||
         std::abs(t.stats.rootScore) > NearlyDecidedScore))
        return true;
    if (now - t.stats.lastReportMs > 400) {
        t.stats.lastReportMs = now;
        reportProgress(t.stats, NoMove, true, &t);
    }
    return false;
}

void updateHistories(SearchThread& t, int ply, int depth, Move good, const Move* tried, int triedCount,
                     bool penaliseOthers) {
    const Position& board = t.frames[ply - 1].board;
    const int prevKey = t.frames[ply - 1].historyKey;
    const int prev2Key = ply >= 2 ? t.frames[ply - 2].historyKey : 0;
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

int searchNode(SearchThread& t, int p, int depth, int alpha, int beta, bool isPv, Move* move) {
    // The node writes frames[p] and frames[p + 1]; past LastFullPly it only
    // goes to the capture search.
    assert(p >= 1 && p <= LastFullPly + 1);
    Engine& engine = t.engine;
    const SearchParams& searchParams = engine.params;
    // Step 1. Time and stop check.
    if (t.stats.nodes > t.stats.nodesAtLastCheck + t.nodeCheckInterval && timeCheckStops(t)) return StopScore;

    // Step 2. Internal iterative deepening without a move to try first.
    Move h = *move;
    if (depth > 4 - (isPv ? 1 : 0) && h == NoMove) {
        if (!isPv) {
            --depth;
        } else if (searchNode(t, p, std::max(depth, 5) - 4, alpha, beta, false, &h) == StopScore) {
            return StopScore;
        }
    }

    // Step 3. Moves; none means the side to move has lost.
    PlyFrame& frame = t.frames[p];
    const PlyFrame& parent = t.frames[p - 1];
    const Position& board = parent.board;
    frame.pvLength = 0;
    MoveList& list = frame.moves;
    generateMoves(list, board);
    if (list.count == 0) return lossIn(p - 1);

    // Step 4. Mate-distance bounds.
    int a = std::max(alpha, lossIn(p));
    if (a >= beta || a >= winIn(p)) return a;

    const EndgameDbState& db = engine.db;
    const bool captures = holdsCaptures(list);

    // Step 5. Outside database probe.
    if (db.kind == DbKind::Driver && p >= 3 && databaseCovers(db, board)) {
        const int result = driverLookup(db, board, depth < 4 ? 1 : 0);
        if (result == EgdbDraw) {
            ++t.stats.dbHits;
            return 0;
        }
        if (result == EgdbWin) {
            ++t.stats.dbHits;
            const DbValue winner = board.sideToMove == White ? DbWhiteWins : DbBlackWins;
            const int s = board.sideToMove == White ? dbWinScore(board, winner) : -dbWinScore(board, winner);
            if (s >= beta) return beta;
        }
    }

    // Step 6. The move to try first goes to the front.
    if (h == NoMove && !captures) h = frame.killer;
    int first = 0;
    if (h != NoMove) {
        for (int i = 0; i < list.count; ++i)
            if (list.moves[i] == h) {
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
    const bool rootMain = p == 1 && !t.isHelper;
    const int rootSide = t.frames[0].board.sideToMove;

    for (int i = 0; i < list.count; ++i) {
        // 7.1 Ordering of the moves after the first.
        if (i == first) orderMoves(t, p, first);

        // 7.2 Late-move pruning.
        if (p >= 2 && !isPv && searchParams.lmpDepth > 0 && !captures && depth <= searchParams.lmpDepth &&
            searched >= searchParams.lmpBase + depth * depth && a > -DecisiveScore)
            continue;

        // 7.3 Root bookkeeping on the main thread.
        if (rootMain) {
            t.stats.rootMoveIndex = searched;
            if (isValidScore(a)) {
                const int aWhite = rootSide == White ? a : -a;
                const int difference = std::abs(aWhite - t.stats.rootScore);
                if (difference >= 26) engine.timeFactor = difference >= 50 ? 2.5f : 1.8f;
                if (searched > 0) t.stats.rootScore = aWhite;
            }
            if (t.stats.depth >= 12 && !engine.stopRequested.load(std::memory_order_relaxed))
                reportProgress(t.stats, *move, true, &t);
        }

        // 7.4 Make the move.
        const Move m = list.moves[i];
        Position& child = frame.board;
        child = board;
        const bool irreversible = makeMove(child, m) != 0;
        setMoveEvalFields(engine.nets, parent, frame, m);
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
        t.hashHistory[gameLength + p] = child.hash;
        tried[searched++] = m;
        frame.historyKey = historyKey(board, m);
        t.frames[p + 1].pvLength = 0;

        // 7.5 Taking the last piece wins at once.
        if (child.black == 0 || child.white == 0) {
            *move = m;
            frame.pv[0] = m;
            frame.pvLength = 1;
            return winIn(p);
        }

        // 7.6 Depth of the child, with capture extensions.
        const int mover = board.sideToMove;
        int c = depth - 1;
        if (depth - 1 == 0 && capturers(child, mover) != 0) c = depth;
        if (captures && (isPv || (p > 1 && holdsCaptures(parent.moves)))) c = depth;

        bool scored = false;
        int v = 0;
        Move t1 = NoMove;  // the move the child tries first
        int e = NoEval;

        // 7.7 Draws by the 40-move rule and by repetition.
        if (p >= 2) {
            if (child.reversiblePlies >= 79 && capturers(child, child.sideToMove) == 0) {
                scored = true;
            } else if (c > 0) {
                const int last = gameLength + p;
                if (isRepetition(child.hash, t.hashHistory, last - child.reversiblePlies, last)) scored = true;
            }
        }

        // 7.8 Horizon.
        if (!scored && (p > LastFullPly || c < 1)) {
            v = -captureSearch(t, p + 1, -beta, -a);
            scored = true;
        }

        bool haveEntry = false;
        if (!scored) {
            // 7.9 Transposition table.
            const TTProbe probe = engine.tt.probe(child.hash, p);
            if (probe.found) {
                const TTEntry& entry = probe.entry;
                haveEntry = true;
                t1 = entry.move;
                e = entry.eval;
                if (!(isPv && p <= 3) && tableScoreUsable(entry, entry.score, c, a, beta)) {
                    if (entry.score <= a) continue;
                    v = entry.score;
                    scored = true;
                }
            }
        }

        const int childTotal = child.whiteCount + child.blackCount;
        if (!scored && p >= 3 && c >= 3 && databaseCovers(db, child)) {
            // 7.10 Database range.
            if (e == NoEval) e = -evaluate(child, p, t, frame, c);
            if (e == 0 || (db.kind == DbKind::Trice && isDecisive(e))) {
                v = e;
                scored = true;
            }
        }

        if (!scored && p >= 3 && c >= 3 && !isPv && beta > -NearlyDecidedScore && !(db.loaded && childTotal <= db.maxPieces)) {
            // 7.11 Forward pruning with a verification search.
            if (e == NoEval) {
                e = -evaluate(child, p, t, frame, c);
                if (haveEntry) engine.tt.storeEval(child.hash, e);
            }
            const int margin = beta + searchParams.pruneMargin;
            if (e >= margin) {
                const int r = searchNode(t, p + 1, std::max(1, c - searchParams.pruneVerifyReduction),
                                         -margin - 1, -margin, false, &t1);
                if (r == StopScore) return StopScore;
                if (-r > margin) {
                    v = -r;
                    scored = true;
                }
            }
        }

        if (!scored) {
            // 7.12 Search the move.
            int r;
            if (!isPv) {
                int reduction = 0;
                if (!captures && searched >= searchParams.lmrMoveCount)
                    reduction = std::max(1, std::min<int>(searchParams.lmrTable[std::min(depth, 128)][std::min(searched, 128)], c - 1));
                r = searchNode(t, p + 1, c - reduction, -a - 1, -a, false, &t1);
                if (r == StopScore) return StopScore;
                v = -r;
                if (v > a && (reduction > 0 || v < beta)) {
                    r = searchNode(t, p + 1, c, -beta, -a, false, &t1);
                    if (r == StopScore) return StopScore;
                    v = -r;
                }
            } else if (searched == 1) {
                r = searchNode(t, p + 1, c, -beta, -a, true, &t1);
                if (r == StopScore) return StopScore;
                v = -r;
            } else {
                r = searchNode(t, p + 1, c, -a - 1, -a, false, &t1);
                if (r == StopScore) return StopScore;
                v = -r;
                if (v > a && v < beta) {
                    r = searchNode(t, p + 1, c, -beta, -a, true, &t1);
                    if (r == StopScore) return StopScore;
                    v = -r;
                }
            }
            engine.tt.store(child.hash, {p, t1, v, e, c, static_cast<i16>(a), static_cast<i16>(beta)});
        }

        // 7.13 Root adjustments: a return to an earlier game position is
        // worth half; at equal scores a man move or capture is preferred.
        if (p == 1 && std::abs(v) < DecisiveScore) {
            bool repeats = false;
            for (int j = ((gameLength + 1) & 1); j < gameLength - 1; j += 2)
                if (t.hashHistory[j] == child.hash) {
                    repeats = true;
                    break;
                }
            if (repeats)
                v >>= 1;
            else if (irreversible && v > a)
                v += 1;
        }

        // 7.14 Alpha, PV and cut-off.
        if (v > a) {
            *move = m;
            if (v < beta) {
                a = v;
                alphaRaised = true;
                if (isPv) {
                    const PlyFrame& next = t.frames[p + 1];
                    frame.pv[0] = m;
                    const int length = std::min(next.pvLength, MaxPvLength - 1);
                    std::copy(next.pv, next.pv + length, frame.pv + 1);
                    frame.pvLength = length + 1;
                    if (p == 1) {
                        std::copy(frame.pv, frame.pv + frame.pvLength, t.stats.pvCopy);
                        t.stats.pvCopyLength = frame.pvLength;
                    }
                }
            } else {
                if (!captures) {
                    frame.killer = m;
                    if (depth > 1) updateHistories(t, p, depth, m, tried, searched, searched > 1);
                }
                return beta;
            }
        }
    }

    // Step 8. The best quiet move becomes the killer.
    if (!captures && alphaRaised) {
        frame.killer = *move;
        if (depth > 1) updateHistories(t, p, depth, *move, tried, searched, searched >= 2);
    }
    return a;
}

int captureSearch(SearchThread& t, int p, int alpha, int beta) {
    assert(p >= 1 && p <= LastFullPly + 2);
    PlyFrame& frame = t.frames[p];
    PlyFrame& parent = t.frames[p - 1];
    const Position& board = parent.board;
    frame.pvLength = 0;
    const u32 movers = capturers(board, board.sideToMove);
    if (movers != 0 && p < LastFullPly) {
        MoveList& list = frame.moves;
        generateCaptures(list, board.sideToMove, board, movers);
        int a = alpha;
        for (int i = 0; i < list.count; ++i) {
            const Move m = list.moves[i];
            frame.board = board;
            makeMove(frame.board, m);
            setMoveEvalFields(t.engine.nets, parent, frame, m);
            ++t.stats.nodes;
            const int v = -captureSearch(t, p + 1, -beta, -a);
            if (v >= beta) return beta;
            if (v > a) {
                a = v;
                const PlyFrame& next = t.frames[p + 1];
                frame.pv[0] = m;
                const int length = std::min(next.pvLength, MaxPvLength - 1);
                std::copy(next.pv, next.pv + length, frame.pv + 1);
                frame.pvLength = length + 1;
            }
        }
        return a;
    }
    t.stats.selDepth = std::max(t.stats.selDepth, p - 1);
    if (movers == 0 && stepMovers(board, board.sideToMove) == 0) return lossIn(p - 1);
    return evaluate(board, p - 1, t, parent, 0);
}

}  // namespace corvane
