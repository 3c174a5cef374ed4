// Helpers shared by the PDN tests.
#pragma once

#include "board/game.h"
#include "board/movegen.h"
#include "pdn/pdn_write.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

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


inline std::string readBytes(const std::string& path) { return readWholeFile(path).bytes; }

inline std::string sharedPdn(const std::string& name) {
    return std::string(CORVANE_SHARED_DATA_DIR) + "/pdn/" + name;
}

inline bool haveSharedData() { return std::filesystem::is_directory(CORVANE_SHARED_DATA_DIR "/pdn"); }

}  // namespace corvane::test
