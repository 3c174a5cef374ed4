// The search's clock: a monotonic time in nanoseconds and milliseconds.
#pragma once

#include "board/move.h"

#include <chrono>

namespace corvane {

inline i64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
inline i64 nowMs() { return nowNs() / 1000000; }

}  // namespace corvane
