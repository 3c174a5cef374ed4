// Text nets: the development path that loads every net from a text weights
// file, with the perspective sizes from "NN/CheckersPerspective.txt".
//
// Configuration: pairs of a word (at most 63 characters) and an integer,
// applied in file order until a pair does not read. Keys: noking, mid, end
// (A of each size group; 224, 224, 192 when absent), hidden (B of all
// groups), hidden_noking, hidden_mid, hidden_end (B of one group; 32), int8
// (the 8-bit layer-1 flag; off), int8_grid (64: the 8-bit copies on the
// fine grid; 16 when absent). Other words are ignored.
//
// Weights file of a net (its weightsPath): lines containing "Layer" are
// skipped; elsewhere a number token starts at a digit, or at '-' followed
// by a digit, and runs to the end of the line, a space, '[' or ']'; its
// value is the decimal number it begins with. Values run layer by layer,
// each layer's weights input-major, then its biases; each value v is stored
// as trunc(v * 256) clamped to -32767..32767.
#pragma once

#include <cstdio>
#include <string_view>

#include "nn/nets.h"

namespace corvane {

struct TextNetsConfig {
    PerspectiveSizes sizes = {{224, 224, 192}, {32, 32, 32}};
    bool int8Hidden = false;
    bool int8FineGrid = false;
};

// Parses the configuration text.
TextNetsConfig parseTextNetsConfig(std::string_view text);

// The stored 16-bit value of a text weight.
i16 textWeightValue(double value);

// Loads a built net from the weights text at path; false (net unchanged
// except possibly its weights) when the file is missing, is not a regular
// file, is larger than any weights text of the net could be, or holds too
// few values; *why (when given) then says which.
[[nodiscard]] bool loadTextNetWeights(Net& net, const char* path, std::string* why = nullptr);

// The text-net path of loadNets on a list holding only net 0: reads the
// configuration text, creates nets 1-8 and loads all nine from their
// weights files. Returns the number of nets loaded. Sizes the nets cannot
// be built with leave nets 1-8 at the built-in sizes, not loaded. When a net
// does not load, list.problem names the first file at fault and why.
int loadTextNets(NetList& list, std::string_view configText);

}  // namespace corvane
