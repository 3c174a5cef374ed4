// Helpers shared by the PDN tests.
#pragma once

#include "board/game.h"
#include "board/movegen.h"
#include "pdn/pdn_write.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

inline Position fromFen(const std::string& fen) {
    Position p{};
    EXPECT_TRUE(parseFen(fen, p)) << fen;
    return p;
}

inline Position startPosition() {
    Position p;
    setStartPosition(p);
    return p;
}

// A game record is large (hash history included): keep it off the stack.
inline std::unique_ptr<GameRecord> newRecord() { return std::make_unique<GameRecord>(); }

// The recorded moves in PDN notation.
inline std::vector<std::string> recordedMoves(const GameRecord& game) {
    std::vector<std::string> texts;
    for (int i = 0; i < game.ply; ++i) texts.push_back(formatPdnMove(game.moves[i]));
    return texts;
}

// The legal move of position whose notation is text (every landing square).
inline Move legalMove(const Position& position, const std::string& text) {
    MoveList list;
    generateMoves(list, position);
    for (Move m : list)
        if (formatPdnMove(m) == text) return m;
    ADD_FAILURE() << "no legal move " << text;
    return NoMove;
}

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-pdn-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string write(const std::string& name, const std::string& content) const {
        std::ofstream out(path_ / name, std::ios::binary);
        out << content;
        return file(name);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string sharedPdn(const std::string& name) {
    return std::string(CORVANE_SHARED_DATA_DIR) + "/pdn/" + name;
}

inline bool haveSharedData() { return std::filesystem::is_directory(CORVANE_SHARED_DATA_DIR "/pdn"); }

}  // namespace corvane::test
