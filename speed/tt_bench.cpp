// Transposition table speed: stores and probes of random positions in a
// table of the given size, in nanoseconds per operation, without and with a
// prefetch issued a few operations ahead.   tt_bench [megabytes=128] [operations=20000000]
#include "search/tt.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace corvane;

namespace {

u64 nextRandom(u64& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int megabytes = argc > 1 ? std::atoi(argv[1]) : 128;
    const long operations = argc > 2 ? std::atol(argv[2]) : 20000000;
    TranspositionTable tt;
    if (!tt.allocate(megabytes)) {
        std::printf("Could not allocate a %d MB hash table\n", megabytes);
        return 1;
    }
    tt.clear();  // brings every page in before the clock runs
    tt.newSearch();
    std::printf("table: %d MB, %llu buckets; %ld operations per line\n", megabytes,
                static_cast<unsigned long long>(tt.bucketCount()), operations);

    // A ring of hashes so that a prefetch can be issued ahead of its use.
    constexpr int Ahead = 8;
    std::vector<u64> hashes(1 << 16);
    u64 state = 0x9e3779b97f4a7c15ULL;

    for (int prefetch = 0; prefetch < 2; ++prefetch) {
        // The probes replay the stores' sequence of positions.
        const u64 sequenceStart = state;
        for (u64& h : hashes) h = nextRandom(state);
        const std::size_t ring = hashes.size() - 1;
        auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < operations; ++i) {
            if (prefetch) tt.prefetch(hashes[(i + Ahead) & ring]);
            const u64 h = hashes[i & ring];
            tt.store(h, {1, static_cast<Move>(h), static_cast<int>(h % 2000) - 1000, 0, static_cast<int>(h % 20),
                         -50, 50});
            if ((i & ring) == ring)
                for (u64& x : hashes) x = nextRandom(state);
        }
        const double storeNs = secondsSince(start) * 1e9 / static_cast<double>(operations);

        state = sequenceStart;
        for (u64& h : hashes) h = nextRandom(state);
        long hits = 0;
        start = std::chrono::steady_clock::now();
        for (long i = 0; i < operations; ++i) {
            if (prefetch) tt.prefetch(hashes[(i + Ahead) & ring]);
            hits += tt.probe(hashes[i & ring], 3).found;
            if ((i & ring) == ring)
                for (u64& x : hashes) x = nextRandom(state);
        }
        const double probeNs = secondsSince(start) * 1e9 / static_cast<double>(operations);
        std::printf("%-16s store %6.1f ns   probe %6.1f ns   (probe hits %.1f%%)\n",
                    prefetch ? "with prefetch:" : "no prefetch:", storeNs, probeNs,
                    100.0 * static_cast<double>(hits) / static_cast<double>(operations));
    }
    return 0;
}
