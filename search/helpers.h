// Helper threads: threadCount - 1 threads that search the same root as the
// main thread for the whole of one move search, each with its own context
// and iteration schedule, sharing the transposition table and the marks of
// the moves being searched (Engine::searching): a thread that meets a move
// another thread is searching searches the node's other moves first.
#pragma once

#include "search/thread.h"

#include <atomic>
#include <thread>
#include <vector>

namespace corvane {

class Engine;

// The helpers of one search; lives inside one call of the driver.
struct HelperPool {
    std::atomic<u8> stop{0};
    std::vector<std::thread> threads;
};

// Makes sure the engine holds threadCount - 1 helper contexts (new ones
// start clean, with their buffers and cleared histories); returns how many
// it holds, fewer when the memory for one could not be had.
[[nodiscard]] int ensureHelperContexts(Engine& engine);
// Prepares the engine's helper context i from its main thread and starts a
// thread on a copy of root for each helper.
void startHelpers(HelperPool& pool, const Position& root, Engine& engine);
// Sets the stop byte and joins every helper, in order.
void stopHelpers(HelperPool& pool);
// Sum of the helpers' published node counts (0 with one thread).
u64 helperNodes(const Engine& engine);

// The depths helper i skips: depth d is skipped when (d + phase) / size is
// odd, with size and phase taken from the schedule tables.
bool helperSkipsDepth(int helper, int depth);

}  // namespace corvane
