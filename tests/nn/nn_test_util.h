// Helpers shared by the net tests: nets with random weights, random legal
// games, and a temporary working folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "board/movegen.h"
#include "tests/support/test_support.h"
#include "nn/nets.h"

namespace corvane::test {

// Fills every weight and bias of a net with random 16-bit values in
// [-limit, limit].
inline void randomizeNet(Net& net, std::mt19937& rng, int limit = 32767) {
    std::uniform_int_distribution<int> value(-limit, limit);
    for (int k = 0; k < net.layerCount; ++k) {
        const NetLayer& layer = net.layers[k];
        i16* w = net.layerWeights(k);
        for (std::size_t j = 0; j < std::size_t(layer.inputs + 1) * layer.outputs; ++j)
            w[j] = static_cast<i16>(value(rng));
    }
    net.refreshAllBias32();
}

// Nine loaded nets of the given sizes with random weights. In file form
// the perspective nets follow the nets file's sharing rules (first layers
// expanded from one table per group, White-to-move nets derived), as the
// loader would give them.
inline void makeRandomNets(NetList& list, const PerspectiveSizes& sizes, unsigned seed,
                           bool fileForm, int limit = 32767) {
    std::mt19937 rng(seed);
    createLateEndNet(list);
    createPerspectiveNets(list, sizes);
    for (auto& net : list.nets) randomizeNet(*net, rng, limit);
    if (fileForm) {
        std::uniform_int_distribution<int> value(-limit, limit);
        std::vector<i16> tables[3];
        for (int g = 0; g < 3; ++g) {
            tables[g].resize(std::size_t(121) * sizes.firstHalf[g]);
            for (i16& v : tables[g]) v = static_cast<i16>(value(rng));
        }
        for (int p = 0; p < 4; ++p) {
            Net& black = list[2 * p + 1];
            Net& white = list[2 * p + 2];
            expandSharedFirstLayer(black, tables[phaseSizeGroup(p)].data());
            expandSharedFirstLayer(white, tables[phaseSizeGroup(p)].data());
            deriveWhiteToMoveNet(black, white);
        }
    }
    for (auto& net : list.nets) net->loaded = true;
}

// Plays random legal moves from a position; returns the positions and the
// moves between them (positions.size() == moves.size() + 1).
struct Game {
    std::vector<Position> positions;
    std::vector<Move> moves;
};

inline Game randomGame(const Position& start, std::mt19937& rng, int maxPlies) {
    Game game;
    game.positions.push_back(start);
    Position p = start;
    for (int ply = 0; ply < maxPlies; ++ply) {
        MoveList list;
        generateMoves(list, p);
        if (list.count == 0) break;
        const Move m = list.moves[std::uniform_int_distribution<int>(0, list.count - 1)(rng)];
        makeMove(p, m);
        game.moves.push_back(m);
        game.positions.push_back(p);
    }
    return game;
}

// A random position: each square empty or holding a random piece, men
// never on their own crowning row.
inline Position randomPosition(std::mt19937& rng, int fillPercent, int kingPercent) {
    Position p{};
    std::uniform_int_distribution<int> percent(0, 99);
    for (int s = 0; s < 32; ++s) {
        if (percent(rng) >= fillPercent) continue;
        const bool black = percent(rng) < 50;
        bool king = percent(rng) < kingPercent;
        if (!king && ((black && s >= 28) || (!black && s < 4))) king = true;
        (black ? p.black : p.white) |= squareBit[s];
        if (king) p.kings |= squareBit[s];
    }
    p.sideToMove = static_cast<Colour>(percent(rng) & 1);
    refreshPosition(p);
    return p;
}

inline void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    File f(path, "wb");
    ASSERT_TRUE(f) << path;
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f.get()), bytes.size());
    }
    ASSERT_TRUE(f.close());
}

inline void writeText(const std::string& path, const std::string& text) {
    writeFile(path, std::vector<unsigned char>(text.begin(), text.end()));
}

inline std::vector<unsigned char> readFile(const std::string& path) {
    return readWholeFile<std::vector<unsigned char>>(path).bytes;
}

}  // namespace corvane::test
