// Speed of net inference for a perspective net of the built-in sizes
// (A = 256, B = 16, 8-bit layer 1): nanoseconds per incremental
// accumulator update (a quiet move, a double capture), per full refresh,
// and per forward pass through layers 1-3, at each kernel level this
// processor runs: the best of many batches of 1000 calls, in thread time.
// With A and B, every perspective group takes those sizes instead, to
// price a wider net before training one. Prints figures; fails, printing
// its usage, on an argument that is not a number (a time must be positive)
// or an A without its B, and on sizes the nets cannot have.
//   nn_bench [milliseconds per figure] [A B]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "board/movegen.h"
#include "nn/inference.h"
#include "nn/load_nets.h"
#include "nn/simd.h"

using namespace corvane;

namespace {

volatile int sink;

// This thread's processor time in nanoseconds: on a shared machine the
// time the thread waits for a core is not counted.
double threadNanoseconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Runs body in batches of 1000 calls until the time is used; the best
// batch's nanoseconds per call.
template <typename Body>
double timePerCall(double milliseconds, Body body) {
    double best = 1e300;
    const double end = threadNanoseconds() + milliseconds * 1e6;
    while (threadNanoseconds() < end) {
        const double start = threadNanoseconds();
        for (int j = 0; j < 1000; ++j) body(j);
        best = std::min(best, (threadNanoseconds() - start) / 1000.0);
    }
    return best;
}

Move findQuietMove(const Position& p) {
    MoveList list;
    generateMoves(list, p);
    return list.moves[0];
}

// A position of net 1 or 2 (Early, no kings) where the side to move has a
// double jump, found along random games with a fixed seed.
bool findDoubleCapture(Position& position, Move& move) {
    std::mt19937 rng(7);
    for (int game = 0; game < 10000; ++game) {
        Position p;
        setStartPosition(p);
        for (int ply = 0; ply < 40; ++ply) {
            MoveList list;
            generateMoves(list, p);
            if (list.count == 0) break;
            for (const Move m : list)
                if (jumpCount(m) == 2 && selectNet(p) <= 2) {
                    position = p;
                    move = m;
                    return true;
                }
            makeMove(p, list.moves[rng() % list.count]);
        }
    }
    return false;
}

// A whole argument as a number in (0, most].
bool readNumber(const char* text, double& value, double most) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(v > 0.0 && v <= most)) return false;
    value = v;
    return true;
}

// A whole argument as an integer; out-of-range sizes are refused later.
bool readWhole(const char* text, long& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < -100000 || v > 100000) return false;
    value = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A figure's time must be a positive number of milliseconds (a word
    // such as --help would otherwise read as 0 and time nothing), and the
    // sizes whole numbers.
    double milliseconds = 300.0;
    long a = 0;
    long b = 0;
    if (argc == 3 || argc > 4 || (argc > 1 && !readNumber(argv[1], milliseconds, 1e7)) ||
        (argc == 4 && (!readWhole(argv[2], a) || !readWhole(argv[3], b)))) {
        std::printf("usage : nn_bench [milliseconds per figure] [A B]\n");
        return 1;
    }
    // Optional sizes A B for every perspective group, to price a wider net
    // before training one; the built-in sizes otherwise.
    PerspectiveSizes sizes = BuiltinNetSizes;
    if (argc == 4) {
        for (int g = 0; g < 3; ++g) {
            sizes.firstHalf[g] = static_cast<int>(a);
            sizes.secondHidden[g] = static_cast<int>(b);
        }
        if (!validPerspectiveSizes(sizes)) {
            std::printf("sizes out of range: A 1..%d, B 1..%d\n", MaxHalfSize, MaxLayerOutputs);
            return 1;
        }
    }

    // The built-in layout with random weights, in the nets file's form, so
    // the first layers are symmetric and layer 1 has its 8-bit copy.
    NetList list;
    createLateEndNet(list);
    createPerspectiveNets(list, sizes);
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> value(-2000, 2000);
    for (auto& net : list.nets)
        for (std::size_t j = 0; j < net->weightCapacity; ++j) net->weights[j] = static_cast<i16>(value(rng));
    std::vector<i16> table(std::size_t(121) * 256);
    for (i16& v : table) v = static_cast<i16>(value(rng));
    for (int i = 1; i <= 4; ++i) expandSharedFirstLayer(list[i], table.data());
    deriveWhiteToMoveNet(list[1], list[2]);
    for (auto& net : list.nets) {
        net->refreshAllBias32();
        net->loaded = true;
    }
    list.int8HiddenFlag = true;
    prepareLoadedNets(list);
    const Net& net = list[1];

    Position start;
    setStartPosition(start);
    const Move quiet = findQuietMove(start);
    Position capture{};
    Move doubleCapture = NoMove;
    if (!findDoubleCapture(capture, doubleCapture)) {
        std::printf("no double capture found\n");
        return 1;
    }

    // The records the updates read, made once: makeMove's part of the cost
    // is in the search's bench, not here.
    Position afterQuiet = start;
    const MoveEffect quietEffect = makeMove(afterQuiet, quiet);
    Position afterCapture = capture;
    const MoveEffect captureEffect = makeMove(afterCapture, doubleCapture);

    NetScratch scratch;
    alignas(64) i16 parent[2][512];
    alignas(64) i16 child[512];
    net.refreshAccumulator(start, scratch, parent[0]);
    net.refreshAccumulator(capture, scratch, parent[1]);

    std::printf("double capture from %s\n", writeFen(capture).c_str());
    std::printf("perspective net %s: 240 -> %d -> %d -> 32 -> 1, first layer %s, layer 1 %s\n",
                net.name.c_str(), net.firstHidden, net.secondHidden,
                net.layers[0].symmetricHalf ? "symmetric" : "full",
                net.layers[1].int8Weights.empty() ? "16-bit" : "8-bit");
    std::printf("%-8s %14s %16s %14s %18s %18s\n", "kernels", "update quiet", "update 2 jumps",
                "refresh (24)", "forward (8-bit)", "forward (16-bit)");
    const int top = static_cast<int>(detectedSimdLevel());
    for (int level = top; level >= 0; --level) {
        setSimdLevel(static_cast<SimdLevel>(level));
        const double quietNs = timePerCall(milliseconds, [&](int) {
            applyMoveToAccumulator(net, quietEffect, parent[0], child);
            sink = child[3];
        });
        const double captureNs = timePerCall(milliseconds, [&](int) {
            applyMoveToAccumulator(net, captureEffect, parent[1], child);
            sink = child[3];
        });
        const double refreshNs = timePerCall(milliseconds, [&](int) {
            net.refreshAccumulator(start, scratch, child);
            sink = child[3];
        });
        const double forwardNs = timePerCall(milliseconds, [&](int j) {
            sink = net.evaluateAccumulator(parent[j & 1]);
        });
        // The same net without its 8-bit copy.
        NetLayer& l1 = list[1].layers[1];
        const AlignedVector<i16> keep16 = l1.int8Weights;
        const AlignedVector<i8> keep8 = l1.int8Packed;
        l1.int8Weights.clear();
        l1.int8Packed.clear();
        const double forward16Ns = timePerCall(milliseconds, [&](int j) {
            sink = net.evaluateAccumulator(parent[j & 1]);
        });
        l1.int8Weights = keep16;
        l1.int8Packed = keep8;
        std::printf("%-8s %11.1f ns %13.1f ns %11.1f ns %15.1f ns %15.1f ns\n",
                    simdLevelName(static_cast<SimdLevel>(level)), quietNs, captureNs, refreshNs,
                    forwardNs, forward16Ns);
    }
    return 0;
}
