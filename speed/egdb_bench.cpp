// Endgame database speed: decoding the built-in container as the start-up
// does, probing the built-in tables, and solving and compressing them.
// Prints figures only.
//
//   egdb_bench [probe rounds]
#include "egdb/builtin_db.h"
#include "egdb/builtin_index.h"
#include "egdb/database_image.h"
#include "egdb/solver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <time.h>
#include <vector>

using namespace corvane;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double cpuMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Random positions with one or two pieces a side; with sameMaterial, all
// are two white kings against a black king and man.
std::vector<Position> randomPositions(std::size_t count, bool sameMaterial = false) {
    std::mt19937 rng(12345);
    std::vector<Position> out;
    out.reserve(count);
    while (out.size() < count) {
        Position p{};
        const int white = sameMaterial ? 2 : 1 + int(rng() % 2);
        const int black = sameMaterial ? 2 : 1 + int(rng() % 2);
        for (int k = 0; k < white + black; ++k) {
            int bit;
            do bit = int(rng() % 32);
            while ((p.white | p.black) & (1u << bit));
            const bool isWhite = k < white;
            const bool king = sameMaterial ? k < 3 : rng() % 2 == 1;
            if (!king && ((isWhite && bit < 4) || (!isWhite && bit >= 28))) {
                --k;
                continue;
            }
            (isWhite ? p.white : p.black) |= 1u << bit;
            if (king) p.kings |= 1u << bit;
        }
        p.sideToMove = static_cast<Colour>(rng() % 2);
        refreshPosition(p);
        out.push_back(p);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    // Start-up decoding of the embedded container (no "database.cvd" here).
    EndgameDbState state;
    std::vector<double> wall, cpu;
    for (int k = 0; k < 7; ++k) {
        const auto start = Clock::now();
        const double c = cpuMs();
        loadBuiltinDb(state, "");
        wall.push_back(msSince(start));
        cpu.push_back(cpuMs() - c);
        if (!state.loaded) {
            std::printf("the built-in tables did not load\n");
            return 1;
        }
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("decode embedded container: median %.1f ms wall, %.1f ms cpu (best %.1f ms wall)\n",
                wall[wall.size() / 2], cpu[cpu.size() / 2], wall[0]);

    // Probes of the built-in tables: a large random set (table reads miss
    // the caches, branches are unpredictable) and a small set that stays in
    // the caches, as positions met near each other in a search do.
    const std::vector<Position> positions = randomPositions(1 << 20);
    const std::vector<Position> oneMaterial = randomPositions(4096, true);
    u64 sum = 0;
    // Best of five runs: other work on the machine only ever adds time.
    auto measure = [&](const Position* set, std::size_t setSize) {
        double best = 1e30;
        const std::size_t total = std::size_t(rounds) * positions.size() / 5;
        for (int run = 0; run < 5; ++run) {
            const double c = cpuMs();
            for (std::size_t done = 0; done < total; done += setSize)
                for (std::size_t i = 0; i < setSize; ++i) sum += static_cast<u64>(probeBuiltinDb(state.builtin.get(), set[i]));
            best = std::min(best, (cpuMs() - c) * 1e6 / double(total));
        }
        return best;
    };
    std::printf("probe built-in tables (ns per probe, cpu time, best of 5):\n");
    std::printf("  %zu random positions of 2-4 pieces: %.2f\n", positions.size(),
                measure(positions.data(), positions.size()));
    std::printf("  4096 random positions of 2-4 pieces: %.2f\n", measure(positions.data(), 4096));
    std::printf("  4096 positions of two kings against king and man: %.2f\n",
                measure(oneMaterial.data(), oneMaterial.size()));
    std::printf("  (checksum %llu)\n", static_cast<unsigned long long>(sum));

    // Solving and compressing.
    DbImageReport report;
    const std::vector<u8> container = buildDatabaseContainer(&report);
    std::printf("solve three tables: %.2f s; compress: %.2f s; container %zu bytes\n", report.solveSeconds,
                report.encodeSeconds, container.size());
    for (const DbImageEntryReport& e : report.entries)
        std::printf("  %s: %zu -> %zu -> %zu (n = %zu) -> %zu\n", e.name, e.sizes.compressed,
                    e.sizes.afterArithmetic, e.sizes.afterRunLength, e.sizes.bwtLength, e.sizes.table);
    return 0;
}
