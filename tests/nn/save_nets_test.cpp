// saveNets: the checks that the nets fit the nets file's compact form.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "nn/load_nets.h"
#include "nn/save_nets.h"
#include "nn_test_util.h"

namespace corvane {
namespace {

using test::CurrentTempFolder;

// Each first-layer half has 20, 36 or 8 outputs, so the layer has twice that many. Nets 1 to 4 use
// the first entry, 5 and 6 the second, 7 and 8 the third. The cases below index by these numbers,
// so changing a size means reworking them.
const PerspectiveSizes Sizes = {{20, 36, 8}, {24, 16, 17}};

TEST(SaveNets, RefusesNetsWithoutTheFileForm) {
    struct Case {
        const char* what;
        std::function<void(NetList&)> change;
    };
    // Odd nets are Black's and the even net after each is White's. Inputs split at 120 and outputs
    // at the half size. In net 5, weight(0, 121, 37) is input 120 + 1 and output 36 + 1, so it
    // must equal weight(0, 1, 1). In net 7, bias 9 is 8 + 1 and must equal bias 1.
    const Case cases[] = {
        {"a net not loaded", [](NetList& l) { l[4].loaded = false; }},
        {"net 0 not loaded", [](NetList& l) { l[0].loaded = false; }},
        {"White's output layer not negated",
         [](NetList& l) { l[6].layerWeights(3)[5] = static_cast<i16>(l[6].layerWeights(3)[5] + 1); }},
        {"White's output bias not negated",
         [](NetList& l) { l[8].layerBiases(3)[0] = static_cast<i16>(l[8].layerBiases(3)[0] ^ 1); }},
        {"White's layer 1 halves not exchanged",
         [](NetList& l) { l[2].weight(1, 3, 0) = static_cast<i16>(l[2].weight(1, 3, 0) + 1); }},
        {"White's layer 1 bias differs",
         [](NetList& l) { l[4].layerBiases(1)[2] = static_cast<i16>(l[4].layerBiases(1)[2] + 1); }},
        {"layer 2 differs", [](NetList& l) { l[7].layerWeights(2)[9] = static_cast<i16>(l[7].layerWeights(2)[9] + 1); }},
        {"an off-diagonal first-layer weight",
         [](NetList& l) { l[1].weight(0, 2, 30) = 5; }},
        {"an off-diagonal weight of the White net",
         [](NetList& l) { l[6].weight(0, 130, 1) = -5; }},
        {"the second diagonal block differs",
         [](NetList& l) { l[5].weight(0, 121, 37) = static_cast<i16>(l[5].weight(0, 1, 1) + 1); }},
        {"the upper first-layer biases differ",
         [](NetList& l) { l[7].layerBiases(0)[9] = static_cast<i16>(l[7].layerBiases(0)[1] + 1); }},
        {"White's first layer differs from Black's",
         [](NetList& l) { l[8].weight(0, 0, 0) = static_cast<i16>(l[7].weight(0, 0, 0) + 1); }},
        {"EarlyMid's table differs from Early's",
         [](NetList& l) {
             // Both nets of the pair and both diagonal blocks (130 = 120 + 10, 23 = 20 + 3) get
             // the same new value. Each net keeps its own symmetry and White still matches Black,
             // which leaves only the difference from net 1 to refuse.
             for (int n : {3, 4}) {
                 l[n].weight(0, 10, 3) = static_cast<i16>(l[1].weight(0, 10, 3) + 1);
                 l[n].weight(0, 130, 23) = static_cast<i16>(l[1].weight(0, 10, 3) + 1);
             }
         }},
        {"fewer than nine nets", [](NetList& l) { l.nets.resize(8); }},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps one case's output from being found by the next.
        CurrentTempFolder folder("nn");
        NetList list;
        test::makeRandomNets(list, Sizes, 50, true);
        // Without this check, a list that never had the form would pass every refusal below.
        ASSERT_TRUE(netsHaveFileForm(list)) << c.what;
        c.change(list);
        EXPECT_FALSE(netsHaveFileForm(list)) << c.what;
        EXPECT_FALSE(saveNets(list, "out.cvn")) << c.what;
        EXPECT_FALSE(std::filesystem::exists("out.cvn")) << c.what;
    }
}

TEST(SaveNets, NegationIsSixteenBit) {
    // -32768 negates to itself in 16 bits, so the pair still has the form.
    CurrentTempFolder folder("nn");
    NetList list;
    test::makeRandomNets(list, Sizes, 51, true);
    // Both nets are set, since changing one alone would break the pair's negation.
    list[1].layerWeights(3)[4] = -32768;
    list[2].layerWeights(3)[4] = -32768;
    EXPECT_TRUE(netsHaveFileForm(list));
    // loadNets takes no path, so the file must have the name it looks for.
    ASSERT_TRUE(saveNets(list, "Nets24.cvn"));
    NetList loaded;
    EXPECT_EQ(loadNets(loaded), 9);
    EXPECT_EQ(loaded[2].layerWeights(3)[4], -32768);
}

TEST(SaveNets, WritesTheImageAndReportsAFileThatCannotBeWritten) {
    CurrentTempFolder folder("nn");
    NetList list;
    test::makeRandomNets(list, Sizes, 52, true);
    list.int8HiddenFlag = true;
    ASSERT_TRUE(saveNets(list, "out.cvn"));
    EXPECT_EQ(test::readFile("out.cvn"), *writeNetsImage(list));
    EXPECT_FALSE(saveNets(list, "no/such/folder/out.cvn"));
    // A folder already holding the name cannot be opened as a file for writing.
    std::filesystem::create_directory("folder.cvn");
    EXPECT_FALSE(saveNets(list, "folder.cvn"));
    // The flags word follows int8HiddenFlag.
    const auto withFlag = *writeNetsImage(list);
    list.int8HiddenFlag = false;
    const auto withoutFlag = *writeNetsImage(list);
    // The loop indexes both images by the first one's size, so unequal sizes must stop the test
    // here.
    ASSERT_EQ(withFlag.size(), withoutFlag.size());
    std::size_t differences = 0;
    for (std::size_t j = 0; j < withFlag.size(); ++j) differences += withFlag[j] != withoutFlag[j];
    EXPECT_EQ(differences, 1u);
}

}  // namespace
}  // namespace corvane
