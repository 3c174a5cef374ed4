// Aspiration windows of the iterative deepening (main thread and helpers):
// the half-width of an iteration's first window (4000 below depth 8, else
// |last score| / 8 + 20), and the next one after a fail (doubled, or 4000
// once it has reached 151).
#pragma once

namespace corvane {

constexpr int aspirationHalfWidth(int depth, int lastScore) {
    return depth < 8 ? 4000 : (lastScore < 0 ? -lastScore : lastScore) / 8 + 20;
}
constexpr int widenHalfWidth(int halfWidth) { return halfWidth >= 151 ? 4000 : 2 * halfWidth; }

}  // namespace corvane
