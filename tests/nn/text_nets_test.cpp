// Text nets: the size configuration, the weights text, and the whole text
// path of loadNets.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "nn/load_nets.h"
#include "nn/save_nets.h"
#include "nn/text_nets.h"
#include "nn_test_util.h"
#include "tests/support/german_locale.h"

namespace corvane {
namespace {

using test::CurrentTempFolder;

// A net's weights as the trainer writes them: per layer a header line,
// then for each input a bracketed row of its output weights, then the
// biases; values v / 256 exactly.
std::string weightsText(const Net& net) {
    std::string text;
    char number[64];
    for (int k = 0; k < net.layerCount; ++k) {
        const NetLayer& layer = net.layers[k];
        text += "Layer " + std::to_string(k) + " weights\n";
        for (u32 i = 0; i < layer.inputs; ++i) {
            text += "[";
            for (u32 o = 0; o < layer.outputs; ++o) {
                std::snprintf(number, sizeof number, " %.17g", net.weight(k, i, o) / 256.0);
                text += number;
            }
            text += " ]\n";
        }
        text += "Layer " + std::to_string(k) + " biases\n";
        for (u32 o = 0; o < layer.outputs; ++o) {
            std::snprintf(number, sizeof number, "%.17g\n", net.layerBiases(k)[o] / 256.0);
            text += number;
        }
    }
    return text;
}

void writeTextNets(const NetList& list, const std::string& config) {
    std::filesystem::create_directory("NN");
    test::writeText("NN/CheckersPerspective.txt", config);
    for (const auto& net : list.nets) test::writeText(net->weightsPath, weightsText(*net));
}

// ---------------------------------------------------------------------------

TEST(TextNetsConfig, KeysInFileOrder) {
    struct Case {
        const char* text;
        PerspectiveSizes sizes;
        bool int8;
    };
    const Case cases[] = {
        {"", {{224, 224, 192}, {32, 32, 32}}, false},
        {"int8 1", {{224, 224, 192}, {32, 32, 32}}, true},
        {"int8 0\n", {{224, 224, 192}, {32, 32, 32}}, false},
        {"noking 16\nmid 32\nend 8\n", {{16, 32, 8}, {32, 32, 32}}, false},
        {"hidden 16 hidden_mid 8", {{224, 224, 192}, {16, 8, 16}}, false},
        {"hidden_mid 8 hidden 16", {{224, 224, 192}, {16, 16, 16}}, false},
        {"hidden_noking 1 hidden_end 3 int8 7", {{224, 224, 192}, {1, 32, 3}}, true},
        {"width 5 noking 40 Noking 50", {{40, 224, 192}, {32, 32, 32}}, false},
        {"noking 40 mid abc end 8", {{40, 224, 192}, {32, 32, 32}}, false},  // stops at mid
        {"noking -3", {{-3, 224, 192}, {32, 32, 32}}, false},
        {"noking 99999999999999", {{2147483647, 224, 192}, {32, 32, 32}}, false},
        {"noking 64abc 5 end 16", {{64, 224, 16}, {32, 32, 32}}, false},
        {"noking 64 mid", {{64, 224, 192}, {32, 32, 32}}, false},
    };
    for (const Case& c : cases) {
        const TextNetsConfig config = parseTextNetsConfig(c.text);
        for (int g = 0; g < 3; ++g) {
            EXPECT_EQ(config.sizes.firstHalf[g], c.sizes.firstHalf[g]) << c.text;
            EXPECT_EQ(config.sizes.secondHidden[g], c.sizes.secondHidden[g]) << c.text;
        }
        EXPECT_EQ(config.int8Hidden, c.int8) << c.text;
    }
    // The 8-bit grid: 64 is the fine grid; anything else leaves the coarse one.
    EXPECT_TRUE(parseTextNetsConfig("int8 1 int8_grid 64").int8FineGrid);
    EXPECT_FALSE(parseTextNetsConfig("int8 1 int8_grid 16").int8FineGrid);
    EXPECT_FALSE(parseTextNetsConfig("int8 1 int8_grid 32").int8FineGrid);
    EXPECT_FALSE(parseTextNetsConfig("int8 1").int8FineGrid);
    // A word longer than 63 characters: the rest of it is read as the
    // number, which fails, so nothing after it counts.
    const std::string longWord(70, 'x');
    EXPECT_EQ(parseTextNetsConfig(longWord + " 5 noking 40").sizes.firstHalf[0], 224);
    EXPECT_EQ(parseTextNetsConfig(std::string(63, 'y') + "7 noking 40").sizes.firstHalf[0], 40);
}

TEST(TextWeights, ValuesAreTruncatedAndClamped) {
    struct Case {
        double value;
        i16 stored;
    };
    const Case cases[] = {
        {0.5, 128},        {0.25, 64},         {200.0, 32767},   {-200.0, -32767},
        {0.00390625, 1},   {-0.001, 0},        {-0.0078125, -2}, {127.99, 32765},
        {-127.99, -32765}, {127.99609375, 32767}, {-128.0, -32767}, {1e300, 32767},
        {-1e300, -32767},  {HUGE_VAL, 32767},  {0.0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(textWeightValue(c.value), c.stored) << c.value;
}

// Net with the smallest sizes: 240 -> 2 -> 1 -> 32 -> 1, 582 values.
struct TinyNets {
    NetList list;
    TinyNets() {
        createLateEndNet(list);
        createPerspectiveNets(list, {{1, 1, 1}, {1, 1, 1}});
    }
    Net& net() { return list[1]; }
};

std::string numbers(int count, int from) {
    std::string text;
    for (int j = 0; j < count; ++j) text += std::to_string(from + j) + " ";
    return text + "\n";
}

TEST(TextWeights, TokensAndLines) {
    CurrentTempFolder folder("nn");
    TinyNets tiny;
    // The first eleven values come from awkward tokens; the rest fill up.
    const std::string text =
        "Layer 0: 1 2 3 (skipped)\n"
        "[0.5,0.25 -1]\n"     // 0.5, -1
        "abc x12y --3 - 4\n"  // 12, -3, 4
        ".5 1e1 2.5e-1]7\n"   // 5, 10, 0.25, 7
        "0x10 -0\n"           // 0 (the decimal number the token begins with), -0
        + numbers(600, 1);
    test::writeText("w.txt", text);
    ASSERT_TRUE(loadTextNetWeights(tiny.net(), "w.txt"));
    const Net& net = tiny.net();
    // Layer 0 is input-major: value j is input j / 2, output j % 2.
    const i16 expected[] = {128, -256, 12 * 256, -3 * 256, 4 * 256, 5 * 256, 10 * 256, 64, 7 * 256, 0, 0};
    for (int j = 0; j < 11; ++j) EXPECT_EQ(net.weight(0, j / 2, j % 2), expected[j]) << j;
    // Then the numbers 1, 2, 3, ... (clamped at 32767 from 128 on).
    EXPECT_EQ(net.weight(0, 5, 1), 1 * 256);
    EXPECT_EQ(net.weight(0, 6, 0), 2 * 256);
}

// Numbers beyond a double's range saturate the way the trainer's text
// means them, and every number reads the same under a locale whose decimal
// mark is a comma (the window runs under the user's locale).
TEST(TextWeights, NumbersReadTheSameInEveryLocale) {
    const std::string text = "0.5 -0.25 1e400 -1e400 1e-400 -0.0000000001e-400 " + std::string(400, '9') +
                             " 2.5e-1 0,75\n" + numbers(600, 1);
    const i16 expected[] = {128, -64, 32767, -32767, 0, 0, 32767, 64, 0};
    const auto check = [&](const char* where) {
        CurrentTempFolder folder("nn");
        TinyNets tiny;
        test::writeText("w.txt", text);
        ASSERT_TRUE(loadTextNetWeights(tiny.net(), "w.txt")) << where;
        for (int j = 0; j < 9; ++j) EXPECT_EQ(tiny.net().weight(0, j / 2, j % 2), expected[j]) << where << " " << j;
    };
    check("C locale");
    const test::GermanLocale german;
    if (!german.ok()) GTEST_SKIP() << test::GermanLocale::Missing;
    check("de_DE.UTF-8");
}

TEST(TextWeights, LayerOrderAndTransposition) {
    CurrentTempFolder folder("nn");
    TinyNets tiny;
    // 582 values: layer 0 (240 x 2 + 2), layer 1 (2 x 1 + 1), layer 2
    // (1 x 32 + 32), layer 3 (32 x 1 + 1). Value j is j / 256 so that each
    // stored value is its position.
    std::string text;
    char number[64];
    for (int j = 0; j < 582; ++j) {
        std::snprintf(number, sizeof number, "%.17g\n", j / 256.0);
        text += number;
    }
    text += "1 2 3\n";  // extra values are ignored
    test::writeText("w.txt", text);
    Net& net = tiny.net();
    ASSERT_TRUE(loadTextNetWeights(net, "w.txt"));
    EXPECT_EQ(net.weight(0, 0, 0), 0);
    EXPECT_EQ(net.weight(0, 0, 1), 1);
    EXPECT_EQ(net.weight(0, 239, 1), 479);
    EXPECT_EQ(net.layerBiases(0)[1], 481);
    EXPECT_EQ(net.weight(1, 1, 0), 483);
    EXPECT_EQ(net.layerBiases(1)[0], 484);
    EXPECT_EQ(net.layers[1].bias32[0], 484 * 256);
    // Layer 2 has one input and 32 outputs: input-major in the text,
    // output-major when stored.
    for (u32 o = 0; o < 32; ++o) EXPECT_EQ(net.layerWeights(2)[o * 1 + 0], static_cast<i16>(485 + o));
    EXPECT_EQ(net.layerBiases(2)[31], 485 + 32 + 31);
    // Layer 3: 32 inputs, one output.
    for (u32 i = 0; i < 32; ++i) EXPECT_EQ(net.weight(3, i, 0), static_cast<i16>(549 + i));
    EXPECT_EQ(net.layerBiases(3)[0], 581);
    EXPECT_EQ(net.layers[3].bias32[0], 581 * 256);
}

TEST(TextWeights, MissingOrShortFilesDoNotLoad) {
    CurrentTempFolder folder("nn");
    TinyNets tiny;
    EXPECT_FALSE(loadTextNetWeights(tiny.net(), "missing.txt"));
    test::writeText("short.txt", numbers(581, 0));
    EXPECT_FALSE(loadTextNetWeights(tiny.net(), "short.txt"));
    test::writeText("layers.txt", "Layer " + numbers(600, 0));  // one line, skipped whole
    EXPECT_FALSE(loadTextNetWeights(tiny.net(), "layers.txt"));
    test::writeText("empty.txt", "");
    EXPECT_FALSE(loadTextNetWeights(tiny.net(), "empty.txt"));
    test::writeText("garbage.txt", std::string("\x01\xff[]]] -- . e+ \t\r\n", 18) + numbers(581, 0));
    EXPECT_FALSE(loadTextNetWeights(tiny.net(), "garbage.txt"));
    test::writeText("enough.txt", std::string("\x01\xff[]]] -- . e+ 9\t\r\n\0", 20) + numbers(581, 0));
    EXPECT_TRUE(loadTextNetWeights(tiny.net(), "enough.txt"));
    // One very long line holds everything.
    std::string longLine;
    for (int j = 0; j < 600; ++j) longLine += "0.123456789 ";
    test::writeText("long.txt", longLine);
    ASSERT_TRUE(loadTextNetWeights(tiny.net(), "long.txt"));
    // No value is split at a buffer boundary.
    for (int k = 0; k < 4; ++k) {
        const NetLayer& layer = tiny.net().layers[k];
        for (u32 j = 0; j < (layer.inputs + 1) * layer.outputs; ++j)
            ASSERT_EQ(tiny.net().layerWeights(k)[j], 31) << k << " " << j;
    }
}

// ---------------------------------------------------------------------------
// The text path of loadNets

const PerspectiveSizes SmallSizes = {{16, 24, 8}, {16, 8, 24}};
const char* SmallConfig = "noking 16\nmid 24\nend 8\nhidden 16\nhidden_mid 8\nhidden_end 24\n";

TEST(TextNets, LoadAllNineAndPackThemIntoANetsFile) {
    CurrentTempFolder folder("nn");
    NetList original;
    test::makeRandomNets(original, SmallSizes, 31, true);
    writeTextNets(original, SmallConfig);
    // A nets file beside them is not consulted.
    test::writeText("Nets24.cvn", "x");
    NetList list;
    EXPECT_EQ(loadNets(list), 9);
    EXPECT_EQ(list.netsSource, "NN text nets");
    EXPECT_EQ(list.loadedCount(), 9);
    EXPECT_FALSE(list.int8HiddenFlag);
    EXPECT_EQ(list.symmetricFirstLayerCount, 8);
    for (int i = 0; i < 9; ++i)
        for (int k = 0; k < 4; ++k) {
            const NetLayer& layer = list[i].layers[k];
            const std::size_t n = std::size_t(layer.inputs + 1) * layer.outputs;
            ASSERT_TRUE(std::equal(list[i].layerWeights(k), list[i].layerWeights(k) + n,
                                   original[i].layerWeights(k)))
                << i << " " << k;
        }
    // They have the file's form, so savenets packs them; the file loads
    // back to the same nets.
    ASSERT_TRUE(saveNets(list, "packed.cvn"));
    std::filesystem::remove("NN/CheckersPerspective.txt");
    std::filesystem::rename("packed.cvn", "Nets24.cvn");
    NetList packed;
    EXPECT_EQ(loadNets(packed), 9);
    EXPECT_EQ(packed.netsSource, "Nets24.cvn");
    EXPECT_EQ(*writeNetsImage(packed), *writeNetsImage(list));
}

TEST(TextNets, AMissingWeightsFileLeavesThatNetUnloaded) {
    CurrentTempFolder folder("nn");
    NetList original;
    test::makeRandomNets(original, SmallSizes, 32, true);
    writeTextNets(original, SmallConfig);
    std::filesystem::remove(original[6].weightsPath);
    NetList list;
    EXPECT_EQ(loadNets(list), 8);
    EXPECT_FALSE(list[6].loaded);
    EXPECT_TRUE(list[5].loaded);
    EXPECT_EQ(list.symmetricFirstLayerCount, 6);  // the Mid pair is not prepared
    EXPECT_FALSE(saveNets(list, "out.cvn"));
    EXPECT_FALSE(std::filesystem::exists("out.cvn"));
}

TEST(TextNets, AnAsymmetricFirstLayerStillLoads) {
    CurrentTempFolder folder("nn");
    NetList original;
    test::makeRandomNets(original, SmallSizes, 33, true);
    Net& net = original[3];
    const u32 a = net.layers[0].outputs / 2;
    net.weight(0, 120 + 7, a + 3) = static_cast<i16>(net.weight(0, 7, 3) + 1);
    writeTextNets(original, std::string(SmallConfig) + "int8 1\n");
    NetList list;
    EXPECT_EQ(loadNets(list), 9);
    EXPECT_TRUE(list[3].loaded);
    EXPECT_TRUE(list[4].loaded);
    EXPECT_EQ(list[3].layers[0].symmetricHalf, 0);
    EXPECT_EQ(list.symmetricFirstLayerCount, 7);
    EXPECT_TRUE(list.int8HiddenFlag);
    EXPECT_EQ(list.int8LayerCount, 0);  // layer 1 has 32, 48 or 16 inputs: too few
}

TEST(TextNets, ConfigurationAloneLoadsNothing) {
    CurrentTempFolder folder("nn");
    std::filesystem::create_directory("NN");
    test::writeText("NN/CheckersPerspective.txt", "int8 1\nint8_grid 64\n");
    NetList list;
    EXPECT_EQ(loadNets(list), 0);
    EXPECT_EQ(list.netsSource, "NN text nets");
    ASSERT_EQ(list.size(), 9);
    EXPECT_EQ(list.loadedCount(), 0);
    EXPECT_TRUE(list.int8HiddenFlag);
    EXPECT_TRUE(list.int8FineGrid);
    const int firstHidden[9] = {192, 448, 448, 448, 448, 448, 448, 384, 384};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(list[i].firstHidden, firstHidden[i]);
        EXPECT_EQ(list[i].secondHidden, 32);
    }
}

TEST(TextNets, SizesTheNetsCannotTakeLeaveThemUnloaded) {
    for (const char* config : {"noking 0\n", "mid 257\n", "hidden_end 513\n", "end -1\n", "noking 99999999999\n"}) {
        CurrentTempFolder folder("nn");
        NetList original;
        test::makeRandomNets(original, SmallSizes, 34, true);
        writeTextNets(original, config);
        NetList list;
        EXPECT_EQ(loadNets(list), 1) << config;  // net 0 only
        ASSERT_EQ(list.size(), 9);
        EXPECT_TRUE(list[0].loaded);
        for (int i = 1; i < 9; ++i) EXPECT_FALSE(list[i].loaded) << config;
        EXPECT_EQ(list[1].firstHidden, 512);
    }
}

}  // namespace
}  // namespace corvane
