// The distance-to-win generator: retrograde analysis, one colour-swapped
// pair of materials at a time.
//
// A plain (not capturing, not crowning) move of a material M leads into
// its colour-swapped material, so M and its swap form one game graph that
// is solved together; captures and crownings leave the pair for materials
// solved before (dtwSolveOrder), whose files are held in memory.
//
// Inside a pair every position is stored White to move in a dense index of
// its own (one combination number per piece group, with gaps where two
// groups share a square), so that positions are decoded and encoded in a
// few table look-ups. The files are written in their own entry order at
// the end.
//
// Solving:
// 1. Forward pass: every position generates its moves. No move: lost in 0.
//    Moves leaving the pair are looked up in the solved files; a position
//    whose moves all leave the pair (captures, crowning only) is final.
//    Otherwise it keeps the number of its moves into the pair and what its
//    leaving moves promise: the quickest win, or, when every leaving move
//    loses, the longest of those losses.
// 2. Levels L = 0, 1, ..., 253: the positions whose value is L are the
//    frontier. Their predecessors in the pair (moves taken back by the side
//    that just moved, which must not have had a capture) are wins in L + 1
//    when L is even; when L is odd the predecessor's count of moves not yet
//    known to lose drops, and at zero it is lost in the larger of L + 1 and
//    its leaving moves' longest loss. Wins promised by leaving moves, and
//    losses waiting for a longer leaving move, are taken up at their level.
//    Every frontier of a level has one parity, so a level's writes never
//    contend: even levels only write wins (all the same value), odd levels
//    only count down. The result does not depend on the thread count.
// 3. What is left is a draw, except positions that hang on a value this
//    byte cannot hold (more than 253 plies), which get 255, and so do their
//    undecided predecessors.
#include "egdb/dtw.h"

#include "base/file.h"
#include "board/movegen.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// Dense index of a material, White (S) to move.

struct Combinations {
    u64 choose[33][4] = {};
    std::vector<u32> masks[4];  // all k-bit masks of 32 bits in increasing order

    Combinations() {
        for (int n = 0; n <= 32; ++n) {
            choose[n][0] = 1;
            for (int k = 1; k <= 3; ++k) choose[n][k] = n == 0 ? 0 : choose[n - 1][k - 1] + choose[n - 1][k];
        }
        masks[0].push_back(0);
        for (int a = 0; a < 32; ++a) {
            masks[1].push_back(1u << a);
            for (int b = a + 1; b < 32; ++b) {
                masks[2].push_back((1u << a) | (1u << b));
                for (int c = b + 1; c < 32; ++c) masks[3].push_back((1u << a) | (1u << b) | (1u << c));
            }
        }
        for (auto& m : masks) std::sort(m.begin(), m.end());
    }
};

const Combinations& combinations() {
    static const Combinations c;
    return c;
}

struct ChooseTable {
    u64 c[33][4] = {};
    constexpr ChooseTable() {
        for (int n = 0; n <= 32; ++n) {
            c[n][0] = 1;
            for (int k = 1; k <= 3; ++k) c[n][k] = n == 0 ? 0 : c[n - 1][k - 1] + c[n - 1][k];
        }
    }
};
constexpr ChooseTable chooseTable;

// Rank of a mask among the masks of its bit count in increasing order.
inline u64 rankOf(u32 mask) {
    u64 r = 0;
    for (int i = 1; mask; ++i, mask &= mask - 1) r += chooseTable.c[std::countr_zero(mask)][i];
    return r;
}

// Board bits of each group: S kings and O kings anywhere, S men (White) on
// bits 4..31 (squares 5-32), O men (Black) on bits 0..27 (squares 1-28).
struct DenseMaterial {
    int m[4] = {};   // SK, SM, OK, OM
    u64 n[4] = {};   // combinations per group
    u64 size = 0;

    explicit DenseMaterial(const int material[4]) {
        const Combinations& c = combinations();
        for (int g = 0; g < 4; ++g) m[g] = material[g];
        n[0] = c.choose[32][m[0]];
        n[1] = c.choose[28][m[1]];
        n[2] = c.choose[32][m[2]];
        n[3] = c.choose[28][m[3]];
        size = n[0] * n[1] * n[2] * n[3];
    }
    DenseMaterial() = default;

    bool holds(const Position& p) const {
        return popCount(p.white & p.kings) == m[0] && popCount(p.white & ~p.kings) == m[1] &&
               popCount(p.black & p.kings) == m[2] && popCount(p.black & ~p.kings) == m[3];
    }

    u64 index(const Position& p) const {
        const u64 sk = rankOf(p.white & p.kings);
        const u64 sm = rankOf((p.white & ~p.kings) >> 4);
        const u64 ok = rankOf(p.black & p.kings);
        const u64 om = rankOf(p.black & ~p.kings);
        return ((sk * n[1] + sm) * n[2] + ok) * n[3] + om;
    }

    // The index of a file's placement (normalised squares, S = White).
    u64 index(const TricePlacement& placement) const {
        u32 masks[4] = {};
        for (int g = 0; g < 4; ++g)
            for (int i = 0; i < placement.count[g]; ++i) masks[g] |= squareBit[squareToBit(placement.squares[g][i])];
        return ((rankOf(masks[0]) * n[1] + rankOf(masks[1] >> 4)) * n[2] + rankOf(masks[2])) * n[3] +
               rankOf(masks[3]);
    }

    // False for indices where two groups share a square.
    bool position(u64 index, Position& p) const {
        const Combinations& c = combinations();
        const u64 om = index % n[3];
        index /= n[3];
        const u64 ok = index % n[2];
        index /= n[2];
        const u64 sm = index % n[1];
        const u64 sk = index / n[1];
        const u32 skMask = c.masks[m[0]][sk];
        const u32 smMask = c.masks[m[1]][sm] << 4;
        const u32 okMask = c.masks[m[2]][ok];
        const u32 omMask = c.masks[m[3]][om];
        const u32 white = skMask | smMask;
        const u32 black = okMask | omMask;
        if ((skMask & smMask) || (okMask & omMask) || (white & black)) return false;
        p.white = white;
        p.black = black;
        p.kings = skMask | okMask;
        p.empty = ~(white | black);
        p.hash = 0;
        p.sideToMove = White;
        p.reversiblePlies = 0;
        p.whiteCount = static_cast<i8>(m[0] + m[1]);
        p.blackCount = static_cast<i8>(m[2] + m[3]);
        return true;
    }
};

inline u32 reverseBits(u32 x) {
    x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
    x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
    x = ((x >> 4) & 0x0f0f0f0fu) | ((x & 0x0f0f0f0fu) << 4);
    return __builtin_bswap32(x);
}

// A position with Black to move seen from Black: board turned round,
// colours swapped, White to move.
inline Position turned(const Position& p) {
    Position q;
    q.white = reverseBits(p.black);
    q.black = reverseBits(p.white);
    q.kings = reverseBits(p.kings);
    q.empty = ~(q.white | q.black);
    q.hash = 0;
    q.sideToMove = White;
    q.reversiblePlies = 0;
    q.whiteCount = p.blackCount;
    q.blackCount = p.whiteCount;
    return q;
}

// The positions (White to move, as turned) from which Black's plain move
// led to c. Black must not have had a capture there.
template <class Visit>
void forEachPredecessor(const Position& c, const Visit& visit) {
    for (u32 pieces = c.black; pieces; pieces &= pieces - 1) {
        const int y = std::countr_zero(pieces);
        const bool king = c.kings & squareBit[y];
        // A Black man stepped towards higher bits: it came from a lower one.
        for (int d = king ? 0 : 2; d < 4; ++d) {
            const int x = neighbourTable[d][y];
            if (x == 33 || !(c.empty & squareBit[x])) continue;
            const u32 change = squareBit[x] | squareBit[y];
            Position q = c;
            q.black ^= change;
            q.empty ^= change;
            if (king) q.kings ^= change;
            q.sideToMove = Black;
            if (capturers(q, Black)) continue;
            visit(turned(q));
        }
    }
}

// Whether any of n bytes equals v, eight at a time.
inline bool anyByteIs(const u8* p, u64 n, u8 v) {
    constexpr u64 ones = 0x0101010101010101ull;
    u64 i = 0;
    for (; i + 8 <= n; i += 8) {
        u64 word;
        std::memcpy(&word, p + i, 8);
        const u64 x = word ^ (ones * v);
        if ((x - ones) & ~x & (ones << 7)) return true;
    }
    for (; i < n; ++i)
        if (p[i] == v) return true;
    return false;
}

template <class Work>
void parallelChunks(int threads, u64 total, u64 chunk, const Work& work) {
    std::atomic<u64> next{0};
    auto worker = [&] {
        for (;;) {
            const u64 start = next.fetch_add(chunk, std::memory_order_relaxed);
            if (start >= total) break;
            work(start, std::min(total, start + chunk));
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(worker);
        } catch (const std::system_error&) {
            break;  // fewer threads: the same result, later
        }
    }
    worker();
    for (std::thread& t : helpers) t.join();
}

// ---------------------------------------------------------------------------
// One pair of materials.

enum Flag : u8 {
    Invalid = 1,     // two groups on one square: no position
    WinPending = 2,  // a leaving move wins at level pending
    CannotLose = 4,  // a leaving move draws or wins
    Unknown = 8,     // a leaving move has no answer
    Spread = 16,     // a 255 whose predecessors were marked
};

// The solved materials, each in its dense index.
struct SolvedFiles {
    std::unique_ptr<u8[]> table[TriceFileCount];
    DenseMaterial material[TriceFileCount];

    // The value of a position (White to move) from a solved material; -1
    // when its material is not solved.
    int value(const Position& p) const {
        const int file = triceFileOf(popCount(p.white & p.kings), popCount(p.white & ~p.kings),
                                     popCount(p.black & p.kings), popCount(p.black & ~p.kings));
        if (file < 0 || !table[file]) return -1;
        return table[file][material[file].index(p)];
    }
};

class PairSolver {
public:
    PairSolver(const std::vector<int>& files, const SolvedFiles& solved, int threads, int longest,
               const std::atomic<bool>* stop)
        : solved_(solved), threads_(threads), longest_(longest), stop_(stop) {
        for (int file : files) {
            sides_[sideCount_] = DenseMaterial(triceLayout(file).material);
            base_[sideCount_] = total_;
            total_ += sides_[sideCount_].size;
            ++sideCount_;
        }
    }

    // False when stopped or when a leaving move's file is missing.
    bool solve(std::string& error) {
        val_.reset(new u8[total_]);
        cnt_.reset(new u8[total_]);
        flags_.reset(new u8[total_]);
        pending_.reset(new u8[total_]);
        frontier_.assign((total_ + 63) / 64, 0);
        if (!forwardPass(error)) return false;
        if (!levels()) return false;
        finish();
        return !stopped();
    }

    // The value of a file's placement (file = the side's file).
    // The values of one side in its dense index (the solver's arrays are
    // released with the last side taken).
    std::unique_ptr<u8[]> takeValues(int side) {
        if (sideCount_ == 1) {
            cnt_.reset();
            flags_.reset();
            pending_.reset();
            return std::move(val_);
        }
        std::unique_ptr<u8[]> out(new u8[sides_[side].size]);
        std::copy(val_.get() + base_[side], val_.get() + base_[side] + sides_[side].size, out.get());
        return out;
    }

private:
    bool stopped() const { return stop_ && stop_->load(std::memory_order_relaxed); }

    int sideOf(const Position& p) const {
        for (int s = 0; s < sideCount_; ++s)
            if (sides_[s].holds(p)) return s;
        return -1;
    }

    bool forwardPass(std::string& error) {
        std::atomic<bool> missing{false};
        std::atomic<int> maxFinal{0}, maxPending{0};
        for (int s = 0; s < sideCount_; ++s) {
            const DenseMaterial& mat = sides_[s];
            const int other = sideCount_ == 1 ? 0 : 1 - s;
            const u64 base = base_[s];
            parallelChunks(threads_, mat.size, 1 << 14, [&](u64 from, u64 to) {
                if (stopped()) return;
                int localFinal = 0, localPending = 0;
                for (u64 k = from; k < to; ++k) {
                    const u64 i = base + k;
                    val_[i] = DtwDraw;
                    cnt_[i] = 0;
                    flags_[i] = 0;
                    pending_[i] = 0;
                    Position p;
                    if (!mat.position(k, p)) {
                        flags_[i] = Invalid;
                        continue;
                    }
                    MoveList list;
                    generateMoves(list, p);
                    if (list.count == 0) {
                        val_[i] = 0;
                        continue;
                    }
                    int inPair = 0, bestWin = 1000, longestLoss = 0;
                    bool canLose = true, unknown = false;
                    for (int m = 0; m < list.count; ++m) {
                        Position c = p;
                        makeMove(c, list.moves[m]);
                        const Position next = turned(c);
                        if (next.whiteCount == 0) {  // took the last piece
                            bestWin = 1;
                            continue;
                        }
                        if (sides_[other].holds(next)) {
                            ++inPair;
                            continue;
                        }
                        const int v = solved_.value(next);
                        if (v < 0) {
                            missing = true;
                            return;
                        }
                        if (v == DtwUnknown) {
                            canLose = false;
                            unknown = true;
                        } else if (v == DtwDraw) {
                            canLose = false;
                        } else if (v % 2 == 0) {
                            bestWin = std::min(bestWin, v + 1);
                        } else {
                            longestLoss = std::max(longestLoss, v + 1);
                        }
                    }
                    if (inPair == 0) {
                        int v;
                        if (bestWin < 1000)
                            v = bestWin;
                        else if (unknown)
                            v = DtwUnknown;
                        else if (!canLose)
                            v = DtwDraw;
                        else
                            v = longestLoss > longest_ ? DtwUnknown : longestLoss;
                        val_[i] = static_cast<u8>(v);
                        if (v < DtwDraw) localFinal = std::max(localFinal, v);
                        continue;
                    }
                    cnt_[i] = static_cast<u8>(inPair);
                    if (bestWin < 1000) {
                        flags_[i] = WinPending | CannotLose;
                        pending_[i] = static_cast<u8>(bestWin);
                        localPending = std::max(localPending, bestWin);
                    } else if (!canLose) {
                        flags_[i] = static_cast<u8>(CannotLose | (unknown ? Unknown : 0));
                    } else {
                        pending_[i] = static_cast<u8>(std::min(longestLoss, 254));
                    }
                }
                atomicMax(maxFinal, localFinal);
                atomicMax(maxPending, localPending);
            });
            if (missing) {
                error = "a file this material leads into is missing";
                return false;
            }
            if (stopped()) return false;
        }
        maxFinal_ = maxFinal.load();
        maxPending_ = maxPending.load();
        return true;
    }

    static void atomicMax(std::atomic<int>& a, int v) {
        int seen = a.load(std::memory_order_relaxed);
        while (v > seen && !a.compare_exchange_weak(seen, v, std::memory_order_relaxed)) {
        }
    }

    // Marks the frontier of a level (after taking up what waits for it) and
    // counts it.
    u64 markLevel(int level) {
        std::atomic<u64> count{0};
        const bool takeUp = level >= 1 && level <= maxPending_.load();
        parallelChunks(threads_, frontier_.size(), 1 << 10, [&](u64 from, u64 to) {
            if (stopped()) return;
            u64 local = 0;
            for (u64 w = from; w < to; ++w) {
                const u64 first = w * 64;
                const u64 last = std::min(total_, first + 64);
                u64 bits = 0;
                if (!anyByteIs(val_.get() + first, last - first, static_cast<u8>(level)) &&
                    !(takeUp && anyByteIs(pending_.get() + first, last - first, static_cast<u8>(level)))) {
                    frontier_[w] = 0;
                    continue;
                }
                for (u64 i = first; i < last; ++i) {
                    if (takeUp && pending_[i] == level && val_[i] == DtwDraw) {
                        const u8 f = flags_[i];
                        if ((f & WinPending) || (cnt_[i] == 0 && !(f & (Invalid | CannotLose))))
                            val_[i] = static_cast<u8>(level);
                    }
                    bits |= u64(val_[i] == level) << (i - first);
                }
                frontier_[w] = bits;
                local += static_cast<u64>(std::popcount(bits));
            }
            count += local;
        });
        return count;
    }

    // Calls visit with the index of every predecessor of each frontier
    // position in the frontier words [from, to).
    template <class Visit>
    void forEachFrontierPredecessor(u64 from, u64 to, Visit&& visit) {
        for (u64 w = from; w < to; ++w)
            for (u64 bits = frontier_[w]; bits; bits &= bits - 1) {
                const u64 i = w * 64 + static_cast<u64>(std::countr_zero(bits));
                const int s = i >= base_[1] && sideCount_ == 2 ? 1 : 0;
                const int other = sideCount_ == 1 ? 0 : 1 - s;
                Position c;
                sides_[s].position(i - base_[s], c);
                forEachPredecessor(c, [&](const Position& q) { visit(base_[other] + sides_[other].index(q)); });
            }
    }

    // Predecessors of the frontier of a level.
    u64 spreadLevel(int level) {
        std::atomic<u64> decided{0};
        std::atomic<int> maxPending{maxPending_.load()};
        parallelChunks(threads_, frontier_.size(), 1 << 8, [&](u64 from, u64 to) {
            if (stopped()) return;
            u64 local = 0;
            int localPending = 0;
            forEachFrontierPredecessor(from, to, [&](u64 j) {
                std::atomic_ref<u8> v(val_[j]);
                if (v.load(std::memory_order_relaxed) != DtwDraw) return;
                if (level % 2 == 0) {  // the move wins
                    v.store(static_cast<u8>(level + 1), std::memory_order_relaxed);
                    ++local;
                    return;
                }
                if (flags_[j] & CannotLose) return;
                if (std::atomic_ref<u8>(cnt_[j]).fetch_sub(1, std::memory_order_relaxed) != 1) return;
                // Every move loses: the longest loss decides.
                const int loss = std::max(level + 1, int(pending_[j]));
                if (loss == level + 1) {
                    v.store(static_cast<u8>(loss > longest_ ? DtwUnknown : loss), std::memory_order_relaxed);
                    ++local;
                } else {
                    pending_[j] = static_cast<u8>(loss);  // taken up at that level
                    localPending = std::max(localPending, loss);
                }
            });
            decided += local;
            atomicMax(maxPending, localPending);
        });
        maxPending_ = maxPending.load();
        return decided;
    }

    bool levels() {
        for (int level = 0; level <= longest_; ++level) {
            if (stopped()) return false;
            const u64 frontier = markLevel(level);
            const u64 decided = frontier ? spreadLevel(level) : 0;
            if (stopped()) return false;  // the level's chunks were cut short
            if (frontier == 0 && decided == 0 && level >= maxPending_.load() && level >= maxFinal_) break;
        }
        return true;
    }

    void finish() {
        // Undecided positions that hang on a value past 253 plies: a leaving
        // move without answer, or a loss longer than a byte holds.
        parallelChunks(threads_, total_, 1 << 16, [&](u64 from, u64 to) {
            for (u64 i = from; i < to; ++i) {
                if (val_[i] != DtwDraw || (flags_[i] & Invalid)) continue;
                const u8 f = flags_[i];
                if ((f & Unknown) || (cnt_[i] == 0 && !(f & CannotLose) && pending_[i] > longest_)) val_[i] = DtwUnknown;
            }
        });
        // Their undecided predecessors have no answer either.
        for (;;) {
            if (stopped()) return;
            std::atomic<u64> marked{0};
            parallelChunks(threads_, frontier_.size(), 1 << 10, [&](u64 from, u64 to) {
                u64 local = 0;
                for (u64 w = from; w < to; ++w) {
                    u64 bits = 0;
                    for (u64 i = w * 64; i < std::min(total_, w * 64 + 64); ++i)
                        if (val_[i] == DtwUnknown && !(flags_[i] & Spread)) {
                            flags_[i] |= Spread;
                            bits |= u64(1) << (i - w * 64);
                        }
                    frontier_[w] = bits;
                    local += static_cast<u64>(std::popcount(bits));
                }
                marked += local;
            });
            if (marked == 0) return;
            parallelChunks(threads_, frontier_.size(), 1 << 8, [&](u64 from, u64 to) {
                forEachFrontierPredecessor(from, to, [&](u64 j) {
                    std::atomic_ref<u8> v(val_[j]);
                    if (v.load(std::memory_order_relaxed) == DtwDraw) v.store(DtwUnknown, std::memory_order_relaxed);
                });
            });
        }
    }

    const SolvedFiles& solved_;
    int threads_;
    int longest_;  // the longest distance stored, odd
    const std::atomic<bool>* stop_;
    DenseMaterial sides_[2];
    u64 base_[2] = {0, ~u64(0)};
    int sideCount_ = 0;
    u64 total_ = 0;
    std::unique_ptr<u8[]> val_, cnt_, flags_, pending_;
    std::vector<u64> frontier_;
    int maxFinal_ = 0;
    std::atomic<int> maxPending_{0};
};

// ---------------------------------------------------------------------------
// Files and the manifest.

struct ManifestEntry {
    u64 size;
    u64 checksum;
};
using Manifest = std::map<std::string, ManifestEntry>;

// The checksum list of a folder; false, with the reason, when something of
// that name is there and cannot be read as one (a folder, a pipe, too big).
bool readManifest(const std::string& folder, Manifest& manifest, std::string& error) {
    const TriceChecksumList list = readTriceChecksumList(folder);
    if (!list.problem.empty()) {
        error = list.problem;
        return false;
    }
    for (const TriceChecksumList::Entry& entry : list.entries) manifest[entry.name] = {entry.size, entry.checksum};
    return true;
}

bool writeManifest(const std::string& folder, const Manifest& manifest, std::string& error) {
    std::string text;
    for (const auto& [name, entry] : manifest)
        text += formatText("%s %llu %016llx\n", name.c_str(), static_cast<unsigned long long>(entry.size),
                           static_cast<unsigned long long>(entry.checksum));
    const std::string path = folder + "/" + DtwManifestName;
    std::string why;
    if (writeWholeFile(path, text, &why)) return true;
    error = formatText("Cannot write %s (%s)", path.c_str(), why.c_str());
    return false;
}

// Reads a whole file; false when it is not a regular file (never opened:
// a FIFO would wait for a writer for ever), cannot be read or is not size
// bytes.
bool readTableFile(const std::string& path, u64 size, std::vector<u8>& out) {
    out.clear();
    if (checkRegularFile(path, size) != ReadStatus::Read) return false;
    WholeFile file = readWholeFile<std::vector<u8>>(path, size);
    const bool ok = file.ok() && file.bytes.size() == size;
    out = ok ? std::move(file.bytes) : std::vector<u8>();
    return ok;
}

void addTotals(DtwTotals& totals, const std::vector<u8>& table) {
    for (u8 v : table) {
        ++totals.positions;
        if (v == DtwDraw)
            ++totals.draws;
        else if (v == DtwUnknown)
            ++totals.unknown;
        else if (v & 1) {
            ++totals.wins;
            totals.longestWin = std::max(totals.longestWin, int(v));
        } else {
            ++totals.losses;
            totals.longestLoss = std::max(totals.longestLoss, int(v));
        }
    }
}

int piecesOf(int file) {
    const int* m = triceLayout(file).material;
    return m[0] + m[1] + m[2] + m[3];
}

}  // namespace

bool makeDtwFiles(const DtwRunOptions& options, DtwRunReport& report) {
    report = DtwRunReport{};
    const auto start = Clock::now();
    auto print = [&](const std::string& line) {
        if (options.print) options.print(line);
    };
    if (options.pieces < 2 || options.pieces > 6) {
        print(formatText("The number of pieces must be 2 to 6, not %d\n", options.pieces));
        return false;
    }
    const int threads = std::clamp(options.threads, 1, 64);
    const int longest = std::clamp(options.longest | 1, 1, 253);
    const std::string& folder = options.folder;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder)) {
        print(formatText("Cannot create the folder %s (%s)\n", folder.c_str(),
                         ec ? ec.message().c_str() : "a file of that name is in the way"));
        return false;
    }
    const std::string manifestPath = folder + "/" + DtwManifestName;
    Manifest manifest;
    {
        // The checksum list is read first: one that is not a regular file
        // (a folder, a pipe) is refused before anything opens it.
        std::string why;
        if (!readManifest(folder, manifest, why)) {
            print(formatText("Cannot use %s: %s\n", manifestPath.c_str(), why.c_str()));
            return false;
        }
        // A folder we cannot write to is found before any work is done: the
        // checksum list's temporary is created, then dropped.
        AtomicFile probe(manifestPath);
        if (!probe) {
            print(formatText("Cannot write %s (%s)\n", manifestPath.c_str(), probe.error().c_str()));
            return false;
        }
    }
    const std::vector<int> order = dtwSolveOrder(options.pieces);

    // Files already there must be ones a run of ours finished: same size and
    // checksum as recorded. A file of the right size that the list does not
    // record (a run stopped between putting the file in place and
    // recording it) is solved again and kept when it holds exactly the
    // solved values. Anything else is not touched.
    const auto inTheWay = [&](const std::string& path) {
        std::error_code why;
        const std::filesystem::file_status status = std::filesystem::status(path, why);
        const char* what = std::filesystem::is_directory(status)       ? "it is a folder"
                           : !std::filesystem::is_regular_file(status) ? "it is not a regular file (a pipe or a device)"
                                                                       : "it is not a file this tool finished (a "
                                                                         "partial or foreign file, or changed since)";
        print(formatText("%s is in the way: %s. Move it away or delete it, then run again.\n", path.c_str(), what));
        return false;
    };
    SolvedFiles solved;
    std::vector<bool> kept(TriceFileCount, false);
    std::vector<std::vector<u8>> unrecorded(TriceFileCount);
    for (int file : order) {
        const TriceLayout& layout = triceLayout(file);
        const std::string path = folder + "/" + layout.fileName;
        if (!std::filesystem::exists(path, ec)) continue;
        const auto entry = manifest.find(layout.fileName);
        std::vector<u8> bytes;
        if (!readTableFile(path, layout.size, bytes)) return inTheWay(path);
        if (entry == manifest.end() || entry->second.size != layout.size ||
            dtwChecksum(bytes.data(), bytes.size()) != entry->second.checksum) {
            unrecorded[file] = std::move(bytes);
            continue;
        }
        DtwTotals& all = report.byPieces[piecesOf(file)];
        addTotals(all, bytes);
        solved.material[file] = DenseMaterial(layout.material);
        solved.table[file].reset(new u8[solved.material[file].size]);
        std::fill(solved.table[file].get(), solved.table[file].get() + solved.material[file].size, u8(DtwDraw));
        u64 at = 0;
        forEachTricePlacement(file, [&](const TricePlacement& placement) {
            solved.table[file][solved.material[file].index(placement)] = bytes[at++];
        });
        kept[file] = true;
    }

    print(formatText("Making the distance-to-win files of up to %d pieces in %s with %d thread%s\n",
                     options.pieces, folder.c_str(), threads, threads == 1 ? "" : "s"));
    for (std::size_t k = 0; k < order.size();) {
        std::vector<int> pair{order[k]};
        const int* m = triceLayout(order[k]).material;
        const int swapped = triceFileOf(m[2], m[3], m[0], m[1]);
        if (swapped != order[k]) pair.push_back(swapped);
        k += pair.size();

        bool allKept = true;
        for (int file : pair) allKept = allKept && kept[file];
        if (allKept) {
            for (int file : pair) {
                ++report.filesKept;
                print(formatText("%-18s kept (finished before)\n", triceLayout(file).fileName.c_str()));
            }
            continue;
        }

        const auto pairStart = Clock::now();
        PairSolver solver(pair, solved, threads, longest, options.stop);
        std::string error;
        bool ok;
        try {
            ok = solver.solve(error);
        } catch (const std::bad_alloc&) {
            error = "not enough memory";
            ok = false;
        }
        if (!ok) {
            if (options.stop && options.stop->load())
                print("Interrupted. The finished files are kept; run the same command again to go on.\n");
            else
                print(formatText("Cannot solve %s: %s\n", triceLayout(pair[0]).fileName.c_str(), error.c_str()));
            return false;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - pairStart).count();
        for (std::size_t s = 0; s < pair.size(); ++s) {
            const int file = pair[s];
            const TriceLayout& layout = triceLayout(file);
            solved.material[file] = DenseMaterial(layout.material);
            solved.table[file] = solver.takeValues(int(s));
            std::vector<u8> bytes(layout.size);
            u64 entry = 0;
            forEachTricePlacement(file, [&](const TricePlacement& placement) {
                bytes[entry++] = solved.table[file][solved.material[file].index(placement)];
            });
            if (kept[file]) {  // counted when it was read
                ++report.filesKept;
                continue;
            }
            const std::string path = folder + "/" + layout.fileName;
            if (!unrecorded[file].empty()) {
                if (unrecorded[file] != bytes) return inTheWay(path);
                manifest[layout.fileName] = {layout.size, dtwChecksum(bytes.data(), bytes.size())};
                if (!writeManifest(folder, manifest, error)) {
                    print(error + "\n");
                    return false;
                }
                ++report.filesKept;
                addTotals(report.byPieces[piecesOf(file)], bytes);
                print(formatText("%-18s kept (finished before, checked and recorded now)\n",
                                 layout.fileName.c_str()));
                continue;
            }
            DtwTotals totals;
            addTotals(totals, bytes);
            {
                // The file is on the disk before the checksum list records
                // it, and the list before the file takes its name: a run
                // stopped in between leaves a recorded file that is missing,
                // which the next run simply makes.
                AtomicFile table(path);
                if (!table.write(bytes.data(), bytes.size()) || !table.finish()) {
                    print(formatText("Cannot write %s (%s)\n", path.c_str(), table.error().c_str()));
                    return false;
                }
                manifest[layout.fileName] = {layout.size, dtwChecksum(bytes.data(), bytes.size())};
                if (!writeManifest(folder, manifest, error)) {
                    print(error + "\n");
                    return false;
                }
                if (!table.commit()) {
                    print(formatText("Cannot write %s (%s)\n", path.c_str(), table.error().c_str()));
                    return false;
                }
                ++report.filesMade;
                report.solvedPositions += layout.size;
            }
            DtwTotals& all = report.byPieces[piecesOf(file)];
            all.positions += totals.positions;
            all.wins += totals.wins;
            all.losses += totals.losses;
            all.draws += totals.draws;
            all.unknown += totals.unknown;
            all.longestWin = std::max(all.longestWin, totals.longestWin);
            all.longestLoss = std::max(all.longestLoss, totals.longestLoss);
            std::string unknown =
                totals.unknown ? formatText(" %llu no answer", static_cast<unsigned long long>(totals.unknown)) : "";
            print(formatText("%-18s %11llu positions %11llu wins %11llu losses %11llu draws%s  longest win %3d  "
                             "%7.1f s\n",
                             layout.fileName.c_str(), static_cast<unsigned long long>(totals.positions),
                             static_cast<unsigned long long>(totals.wins),
                             static_cast<unsigned long long>(totals.losses),
                             static_cast<unsigned long long>(totals.draws), unknown.c_str(), totals.longestWin,
                             seconds));
        }
    }
    report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return true;
}

}  // namespace corvane
