// Counting the bytes a piece of code asks operator new for (the test
// executable replaces the global operator new to do so).
#pragma once

#include <cstddef>

namespace corvane::test {

void startCountingAllocations();
// Stops counting and returns the bytes requested since the start.
std::size_t stopCountingAllocations();

template <typename F>
std::size_t bytesAllocatedBy(F&& f) {
    startCountingAllocations();
    f();
    return stopCountingAllocations();
}

}  // namespace corvane::test
