// Helpers shared by the endgame database tests.
#pragma once

#include "board/position.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace corvane::testing {

using test::positionFromFen;
using test::TempFolder;

inline void writeFile(const std::string& path, std::span<const u8> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The position with the board turned by 180 degrees, colours and side to
// move swapped.
inline Position colourReversed(const Position& p) {
    auto reverse = [](u32 set) {
        u32 r = 0;
        for (int b = 0; b < 32; ++b)
            if (set & (1u << b)) r |= 1u << (31 - b);
        return r;
    };
    Position q{};
    q.black = reverse(p.white);
    q.white = reverse(p.black);
    q.kings = reverse(p.kings);
    q.sideToMove = opponentOf(p.sideToMove);
    refreshPosition(q);
    return q;
}

}  // namespace corvane::testing
