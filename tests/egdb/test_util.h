// Helpers shared by the endgame database tests.
#pragma once

#include "board/position.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace corvane::testing {

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
public:
    TempFolder() {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "corvane_egdb_";
        if (info) name += std::string(info->test_suite_name()) + "_" + info->name() + "_";
        name += std::to_string(::getpid());
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::string& path, std::span<const u8> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Position fenPosition(const std::string& fen) {
    Position p{};
    EXPECT_TRUE(parseFen(fen, p)) << fen;
    return p;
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
    q.sideToMove = static_cast<u8>(p.sideToMove ^ 1);
    refreshPosition(q);
    return q;
}

}  // namespace corvane::testing
