// Loading the nets: the built-in image, nets files on disk, their failure
// paths and texts, and images of any content.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <unistd.h>

#include "nn/inference.h"
#include "nn/load_nets.h"
#include "nn/save_nets.h"
#include "nn_test_util.h"
#include "resources/resources.h"

namespace corvane {
namespace {

using test::CurrentTempFolder;

// Checks how the nine nets load, using images built from seeded random nets and then damaged at
// known offsets. The helpers compute where each part of an image begins; the tests overwrite a
// field or cut the bytes there and compare the number of loaded nets, the source name and the
// problem text. Damage before the shared tables loads nothing, while later damage keeps what was
// read before it. Nets 1 to 8 load in pairs, one pair a phase, so the counts are 0, 1, 3, 5, 7 or
// 9. Tests calling loadNets work in a temporary current folder, since it looks for files by
// relative path.
std::vector<unsigned char> builtinImage() {
    const auto image = findResource("BUILTIN_NETS");
    return {image.begin(), image.end()};
}

// Shifting gives little-endian bytes whatever the host's byte order: 0x50535251 is stored as 51 52
// 53 50. The vector is not grown, so at + 4 must not exceed its size.
void putU32(std::vector<unsigned char>& bytes, std::size_t at, u32 value) {
    for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<unsigned char>(value >> (8 * b));
}

// Each byte is widened to u32 before its shift; a plain unsigned char would be promoted to int,
// and a byte of 128 or more shifted by 24 would not fit there.
u32 getU32(const std::vector<unsigned char>& bytes, std::size_t at) {
    return u32{bytes[at]} | u32{bytes[at + 1]} << 8 | u32{bytes[at + 2]} << 16 | u32{bytes[at + 3]} << 24;
}

// Where the parts of an image of the given sizes begin.
struct ImageMap {
    // The version follows at +4, the three first-layer halves at +8, the three second-layer sizes
    // at +20 and the flags at +32, 36 bytes in all.
    std::size_t header;      // magic
    std::size_t tables;      // first shared table
    std::size_t phases[5];   // each phase's first layer count; [4] the end
};

// Works from the sizes alone and reads no image, so it can check what the writer produced. With
// the built-in sizes net 0 ends at 61402, the tables begin at 61438, the first phase at 216318,
// and the end is 278454.
ImageMap mapImage(const PerspectiveSizes& s) {
    ImageMap m{};
    std::size_t at = 8;
    const u32 late[4][2] = {{121, 192}, {192, 32}, {32, 32}, {32, 1}};
    // A layer is a u32 count of values followed by that many 16-bit values, with one row more than
    // it has inputs. The first layer has 122 * 192 = 23424 values, so it takes 4 + 46848 bytes.
    for (auto& l : late) at += 4 + 2 * std::size_t(l[0] + 1) * l[1];
    m.header = at;
    at += 4 + 4 + 12 + 12 + 4;
    m.tables = at;
    // There is one table for each of the three size groups, not for each net, so phases of the
    // same group share one. The built-in sizes give 242 * (256 + 256 + 128) = 154880 bytes.
    for (int g = 0; g < 3; ++g) at += 2 * std::size_t(121) * s.firstHalf[g];
    for (int p = 0; p < 4; ++p) {
        m.phases[p] = at;
        const int g = phaseSizeGroup(p);
        const std::size_t a2 = 2 * s.firstHalf[g];
        const std::size_t b = s.secondHidden[g];
        // Three counts, then the layers a2 to b, b to 32 and 32 to 1. For a half of 256 and b = 16
        // that is 12 + 2 * (8208 + 544 + 33) = 17582 bytes. The layers are stored once a phase
        // although each phase yields two nets.
        at += 3 * 4 + 2 * ((a2 + 1) * b + (b + 1) * 32 + 33);
    }
    m.phases[4] = at;
    return m;
}

// A failed write is reported with EXPECT because gtest's ASSERT macros need a function returning
// void. The empty vector then lets the caller go on to its own checks.
std::vector<unsigned char> randomImage(const PerspectiveSizes& sizes, unsigned seed, bool int8) {
    NetList list;
    test::makeRandomNets(list, sizes, seed, true);
    list.int8HiddenFlag = int8;
    const auto image = writeNetsImage(list);
    EXPECT_TRUE(image.has_value());
    return image.value_or(std::vector<unsigned char>{});
}

// Must return void for the ASSERT macros, which leave only this helper: after a mismatch the
// calling test still runs on. The compared range includes the extra row beyond the inputs, and the
// 32-bit biases are compared separately.
void expectSameWeights(const NetList& a, const NetList& b) {
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].layerCount, b[i].layerCount);
        for (int k = 0; k < a[i].layerCount; ++k) {
            const NetLayer& la = a[i].layers[k];
            ASSERT_EQ(la.inputs, b[i].layers[k].inputs);
            ASSERT_EQ(la.outputs, b[i].layers[k].outputs);
            const std::size_t n = std::size_t(la.inputs + 1) * la.outputs;
            ASSERT_TRUE(std::equal(a[i].layerWeights(k), a[i].layerWeights(k) + n, b[i].layerWeights(k)))
                << "net " << i << " layer " << k;
            for (u32 o = 0; o < la.outputs; ++o) ASSERT_EQ(la.bias32[o], b[i].layers[k].bias32[o]);
        }
    }
}

// ---------------------------------------------------------------------------

TEST(BuiltinNets, TheImageHasTheDocumentedLayout) {
    const std::vector<unsigned char> image = builtinImage();
    ASSERT_EQ(image.size(), 278454u);
    EXPECT_EQ(getU32(image, 0), 4u);
    EXPECT_EQ(getU32(image, 4), 121u);
    EXPECT_EQ(getU32(image, 8), 23424u);
    const ImageMap m = mapImage(BuiltinNetSizes);
    EXPECT_EQ(m.phases[4], image.size());
    EXPECT_EQ(std::string(image.begin() + m.header, image.begin() + m.header + 4), "PRSP");
    // Version, three first-layer halves, three second-layer sizes and the flags, where 1 is the
    // int8 flag alone.
    const u32 header[] = {4, 256, 256, 128, 16, 16, 16, 1};
    for (int j = 0; j < 8; ++j) EXPECT_EQ(getU32(image, m.header + 4 + 4 * j), header[j]) << j;
    // A phase's first count is (2 * half + 1) * second size: 513 * 16 = 8208 for the first phase
    // and 257 * 16 = 4112 for the last, whose half is 128.
    EXPECT_EQ(getU32(image, m.phases[0]), 8208u);
    EXPECT_EQ(getU32(image, m.phases[3]), 4112u);
}

TEST(BuiltinNets, LoadAllNineAndSaveBackByteForByte) {
    // The folder has to be free of nets files, as a Nets24.cvn found there would be used before
    // the built-in image.
    CurrentTempFolder folder("nn");
    NetList list;
    EXPECT_EQ(loadNets(list), 9);
    EXPECT_EQ(list.size(), 9);
    EXPECT_EQ(list.loadedCount(), 9);
    EXPECT_EQ(list.netsSource, "built in");
    EXPECT_TRUE(list.int8HiddenFlag);
    EXPECT_EQ(list.symmetricFirstLayerCount, 8);
    EXPECT_EQ(list.int8LayerCount, 8);
    // The first hidden layer is two halves wide, so the largest half of 256 gives 512.
    EXPECT_EQ(list.maxFirstHidden(), 512);
    for (int i = 1; i < 9; ++i) {
        EXPECT_EQ(list[i].layers[0].symmetricHalf, 120);
        // The int8 copy has inputs * 16 weights, without the extra row that the 16-bit layer has.
        // Net 0 gets no such copy.
        EXPECT_EQ(list[i].layers[1].int8Weights.size(), list[i].layers[1].inputs * 16u);
    }
    EXPECT_TRUE(list[0].layers[1].int8Weights.empty());
    const auto written = writeNetsImage(list);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, builtinImage());
    ASSERT_TRUE(saveNets(list, "saved.cvn"));
    EXPECT_EQ(test::readFile("saved.cvn"), builtinImage());
    // Trained weights: the start position gets a score, and since it is its
    // own colour-flipped twin, the White-to-move net (derived by exchanging
    // the halves and negating) gives the negated output of the Black-to-move
    // net, to within the rounding of that negation.
    NetScratch scratch;
    const int blackToMove = evaluatePosition(list, test::positionFromFen(StartFen), scratch);
    std::string whiteStart = StartFen;
    // The first character of this position format is the side to move, so only that changes and
    // the pieces stay put.
    whiteStart[0] = 'W';
    const int whiteToMove = evaluatePosition(list, test::positionFromFen(whiteStart.c_str()), scratch);
    EXPECT_NE(blackToMove, 0);
    EXPECT_LE(std::abs(blackToMove + whiteToMove), 1) << blackToMove << " " << whiteToMove;
}

TEST(NetsFile, RandomImagesRoundTrip) {
    // The three sets also cover three flag states: int8 with the fine grid, no flag, and int8
    // alone. The second set has different sizes in every group, so mixing up two groups would
    // show; the third has the smallest sizes that can be built.
    const PerspectiveSizes sizeSets[] = {BuiltinNetSizes, {{20, 36, 8}, {24, 5, 17}},
                                         {{1, 1, 1}, {1, 1, 1}}};
    for (int s = 0; s < 3; ++s) {
        CurrentTempFolder folder("nn");
        const bool int8 = s != 1;
        const bool fine = s == 0;
        NetList original;
        test::makeRandomNets(original, sizeSets[s], 60u + s, true);
        original.int8HiddenFlag = int8;
        original.int8FineGrid = fine;
        const auto image = writeNetsImage(original);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->size(), mapImage(sizeSets[s]).phases[4]);
        // Only a file that needs the fine grid is written as version 5.
        EXPECT_EQ(getU32(*image, mapImage(sizeSets[s]).header + 4), fine ? 5u : 4u);
        test::writeFile("Nets24.cvn", *image);
        NetList loaded;
        EXPECT_EQ(loadNets(loaded), 9);
        EXPECT_EQ(loaded.netsSource, "Nets24.cvn");
        EXPECT_EQ(loaded.int8HiddenFlag, int8);
        EXPECT_EQ(loaded.int8FineGrid, fine);
        EXPECT_EQ(loaded[1].layers[1].int8SumShift, fine ? 2 : 0);
        EXPECT_EQ(loaded.symmetricFirstLayerCount, 8);
        expectSameWeights(original, loaded);
        ASSERT_TRUE(saveNets(loaded, "again.cvn"));
        // Saving what was loaded must give the same bytes, which also covers the header, the flags
        // and the choice of version.
        EXPECT_EQ(test::readFile("again.cvn"), *image);
    }
}

TEST(NetsFile, EnginesFolderComesFirst) {
    CurrentTempFolder folder("nn");
    std::filesystem::create_directory("engines");
    const auto good = randomImage(BuiltinNetSizes, 5, true);
    // The sound file goes in engines/ and the bad one beside it, so reading them in the wrong
    // order would load 0 nets instead of 9.
    test::writeFile("engines/Nets24.cvn", good);
    test::writeText("Nets24.cvn", "not a nets file");
    NetList list;
    EXPECT_EQ(loadNets(list), 9);
    EXPECT_EQ(list.netsSource, "engines/Nets24.cvn");
    EXPECT_EQ(*writeNetsImage(list), good);
}

// A nets file that is there but fails before the perspective nets is not
// replaced by the built-in nets: no net loads, and the problem names the
// file and what is wrong, for the tools' and the library's refusal.
TEST(NetsFile, FailuresBeforeThePerspectiveNetsLoadNoNets) {
    const std::vector<unsigned char> good = randomImage({{20, 36, 8}, {24, 5, 17}}, 8, false);
    const ImageMap m = mapImage({{20, 36, 8}, {24, 5, 17}});
    struct Case {
        const char* what;
        std::size_t at;  // u32 field to overwrite, or the length to keep
        u32 value;
        bool cut;
        const char* why;  // after "<bytes> bytes; "; empty: the file is empty
    };
    // The undamaged image has version 4 and flags 0. Flags 3 adds the fine-grid bit 2 to the int8
    // bit 1, which only version 5 may carry. The magic value changes one letter and reads "QRSP".
    // Huge counts and sizes must be refused by comparison, before they are used to allocate or
    // read anything.
    const Case cases[] = {
        {"layer count", 0, 3, false, "it begins with 3 layers of 121 inputs, not 4 of 121"},
        {"input count", 4, 120, false, "it begins with 4 layers of 120 inputs, not 4 of 121"},
        {"net 0 layer count", 8, 23423, false, "net 0's layer 0 holds 23423 values, not 23424"},
        {"net 0 huge count", 8, 0xffffffffu, false, "net 0's layer 0 holds 4294967295 values, not 23424"},
        {"magic", m.header, 0x50535251, false, "no \"PRSP\" mark after net 0"},
        {"version", m.header + 4, 3, false, "version 3; versions 4 and 5 are read"},
        {"version 6", m.header + 4, 6, false, "version 6; versions 4 and 5 are read"},
        {"the fine-grid flag in a version 4 file", m.header + 32, 3, false, "flags 3 that this version does not know"},
        {"an unknown flag", m.header + 32, 4, false, "flags 4 that this version does not know"},
        {"first-hidden size 0", m.header + 8, 0, false,
         "net sizes that cannot be built (first layer halves 1 to 256, second layers 1 to 512)"},
        {"first-hidden size over 256", m.header + 12, 257, false,
         "net sizes that cannot be built (first layer halves 1 to 256, second layers 1 to 512)"},
        {"huge first-hidden size", m.header + 16, 0x40000000, false,
         "net sizes that cannot be built (first layer halves 1 to 256, second layers 1 to 512)"},
        {"second-hidden size 0", m.header + 20, 0, false,
         "net sizes that cannot be built (first layer halves 1 to 256, second layers 1 to 512)"},
        {"huge second-hidden size", m.header + 28, 0xffffffffu, false,
         "net sizes that cannot be built (first layer halves 1 to 256, second layers 1 to 512)"},
        {"cut in the first 8 bytes", 6, 0, true, "it ends inside net 0"},
        {"cut in net 0", 1000, 0, true, "it ends inside net 0"},
        {"cut in the header", m.header + 10, 0, true, "it ends inside the header after net 0"},
        {"empty file", 0, 0, true, ""},
    };
    for (const Case& c : cases) {
        // Only one of the two paths exists in each run, so the reported source and problem must
        // name the path that was really found.
        for (const char* path : {"engines/Nets24.cvn", "Nets24.cvn"}) {
            CurrentTempFolder folder("nn");
            std::filesystem::create_directory("engines");
            std::vector<unsigned char> bad = good;
            if (c.cut)
                bad.resize(c.at);
            else
                putU32(bad, c.at, c.value);
            test::writeFile(path, bad);
            NetList list;
            EXPECT_EQ(loadNets(list), 0) << c.what;
            EXPECT_EQ(list.netsSource, path) << c.what;
            ASSERT_EQ(list.size(), 9) << c.what;
            EXPECT_EQ(list.loadedCount(), 0) << c.what;
            // The size in the text is that of the damaged file, for example 6 bytes for the first
            // cut. An empty file has its own wording without a size.
            const std::string why = *c.why ? std::to_string(bad.size()) + " bytes; " + c.why : "it is empty";
            EXPECT_EQ(list.problem, std::string(path) + " isn't a nets file 2.4 reads (" + why + ")") << c.what;
            EXPECT_EQ(netsNotLoadedMessage(list),
                      "Only 0 of 9 neural nets loaded : " + std::string(path) + " isn't a nets file 2.4 reads (" + why +
                          ").")
                << c.what;
        }
    }
}

// The first nets file that is there is the one used: a damaged or
// unreadable engines/Nets24.cvn is not passed over for a sound
// ./Nets24.cvn, and no file there means the built-in nets.
TEST(NetsFile, TheFirstFileThatIsThereDecides) {
    const std::vector<unsigned char> good = randomImage({{20, 36, 8}, {24, 5, 17}}, 8, false);
    struct Case {
        const char* what;
        const char* setup;  // shell commands for engines/Nets24.cvn
        const char* problem;
    };
    // A link to nowhere counts as a file that is there, although its target is missing. Opening a
    // FIFO for reading normally blocks until a writer appears, so the loader has to find out what
    // kind of file it is without waiting, or this test would hang.
    const Case cases[] = {
        {"cut short", "head -c 1000 Nets24.cvn > engines/Nets24.cvn",
         "engines/Nets24.cvn isn't a nets file 2.4 reads (1000 bytes; it ends inside net 0)"},
        {"empty", ": > engines/Nets24.cvn", "engines/Nets24.cvn isn't a nets file 2.4 reads (it is empty)"},
        {"a link to nowhere", "ln -s missing.cvn engines/Nets24.cvn", "engines/Nets24.cvn cannot be opened"},
        {"a folder", "mkdir engines/Nets24.cvn", "engines/Nets24.cvn is not a regular file"},
        {"a FIFO", "mkfifo engines/Nets24.cvn", "engines/Nets24.cvn is not a regular file"},
    };
    for (const Case& c : cases) {
        CurrentTempFolder folder("nn");
        std::filesystem::create_directory("engines");
        test::writeFile("Nets24.cvn", good);
        ASSERT_EQ(std::system(c.setup), 0) << c.what;
        NetList list;
        EXPECT_EQ(loadNets(list), 0) << c.what;
        EXPECT_EQ(list.loadedCount(), 0) << c.what;
        EXPECT_EQ(list.netsSource, "engines/Nets24.cvn") << c.what;
        EXPECT_EQ(list.problem, c.problem) << c.what;
    }
    {
        // An empty engines/ folder is no nets file: ./Nets24.cvn is used.
        CurrentTempFolder folder("nn");
        std::filesystem::create_directory("engines");
        test::writeFile("Nets24.cvn", good);
        NetList list;
        EXPECT_EQ(loadNets(list), 9);
        EXPECT_EQ(list.netsSource, "Nets24.cvn");
        EXPECT_EQ(list.problem, "");
    }
    // Root can read a file whatever its permission bits say, so the refusal can't be provoked when
    // the tests run as root.
    if (::geteuid() != 0) {
        // A file that may not be read is there all the same.
        CurrentTempFolder folder("nn");
        test::writeFile("Nets24.cvn", good);
        std::filesystem::permissions("Nets24.cvn", std::filesystem::perms::none);
        NetList list;
        EXPECT_EQ(loadNets(list), 0);
        EXPECT_EQ(list.problem, "Nets24.cvn cannot be opened (Permission denied)");
    }
}

// Once the header has been accepted the loader stays with the file: it keeps net 0 and the pairs
// before the damage, and does not fill the gaps from the built-in image.
TEST(NetsFile, FailuresAfterThePerspectiveSizesKeepTheFile) {
    const PerspectiveSizes sizes = {{20, 36, 8}, {24, 5, 17}};
    const std::vector<unsigned char> good = randomImage(sizes, 9, false);
    const ImageMap m = mapImage(sizes);
    struct Case {
        const char* what;
        std::size_t at;
        u32 value;
        bool cut;
        int result;
    };
    // The offsets are built from the layout. The first lies 7 bytes into the second table, after
    // the 2 * 121 * 20 bytes of the first. The one in Mid skips a count and 73 * 5 values, then
    // the next count, and stops 30 bytes into that layer. The last steps back over 33 values and
    // their count. Damage in any layer of a phase loses both of its nets.
    const Case cases[] = {
        {"cut inside the shared tables", m.tables + 2 * 121 * 20 + 7, 0, true, 1},
        {"cut right after the header", m.tables, 0, true, 1},
        {"cut inside Early", m.phases[0] + 100, 0, true, 1},
        {"cut inside phase Mid", m.phases[2] + 4 + 2 * (72 + 1) * 5 + 4 + 30, 0, true, 5},
        {"cut at the start of End", m.phases[3], 0, true, 7},
        {"cut one byte short", m.phases[4] - 1, 0, true, 7},
        {"wrong count in EarlyMid", m.phases[1], 1000, false, 3},
        {"huge count in End's last layer", m.phases[4] - 2 * 33 - 4, 0xffffffffu, false, 7},
    };
    for (const Case& c : cases) {
        CurrentTempFolder folder("nn");
        std::vector<unsigned char> bad = good;
        if (c.cut)
            bad.resize(c.at);
        else
            putU32(bad, c.at, c.value);
        test::writeFile("Nets24.cvn", bad);
        NetList list;
        EXPECT_EQ(loadNets(list), c.result) << c.what;
        EXPECT_EQ(list.netsSource, "Nets24.cvn") << c.what;
        ASSERT_EQ(list.size(), 9) << c.what;
        for (int i = 0; i < 9; ++i) EXPECT_EQ(list[i].loaded, i < c.result) << c.what << " net " << i;
        EXPECT_EQ(list[5].firstHidden, 72) << c.what;  // the file's sizes, not the built-in ones
        EXPECT_EQ(list.loadedCount(), c.result) << c.what;
    }
}

// Reading stops after the last phase, so a file longer than its layout needs is accepted.
TEST(NetsFile, TrailingBytesAreIgnored) {
    CurrentTempFolder folder("nn");
    std::vector<unsigned char> image = randomImage({{20, 36, 8}, {24, 5, 17}}, 10, true);
    image.insert(image.end(), {1, 2, 3});
    test::writeFile("Nets24.cvn", image);
    NetList list;
    EXPECT_EQ(loadNets(list), 9);
}

TEST(NetsFile, NoSourceLeavesNineUnloadedNets) {
    CurrentTempFolder folder("nn");
    NetList list;
    // The empty second argument stands in for the built-in image, leaving nothing to fall back on.
    // The nets are still created, with the built-in sizes, so callers find nine entries to index.
    EXPECT_EQ(loadNets(list, {}), 0);
    ASSERT_EQ(list.size(), 9);
    EXPECT_EQ(list.loadedCount(), 0);
    EXPECT_EQ(list.netsSource, "");
    EXPECT_EQ(list[1].firstHidden, 512);
    EXPECT_EQ(list[7].firstHidden, 256);
    EXPECT_EQ(list.symmetricFirstLayerCount, 0);
    // A bad file without a built-in image keeps the file's name.
    test::writeText("Nets24.cvn", "garbage");
    // Loading again into the same list replaces its nets instead of adding to them, so the size
    // stays 9.
    EXPECT_EQ(loadNets(list, {}), 0);
    EXPECT_EQ(list.netsSource, "Nets24.cvn");
    EXPECT_EQ(list.size(), 9);
}

// Every prefix of an image reads to the documented result, and the
// loaded flags follow it.
TEST(NetReader, EveryCutGivesItsResult) {
    const PerspectiveSizes sizes = {{2, 3, 1}, {2, 1, 3}};
    const std::vector<unsigned char> image = randomImage(sizes, 12, true);
    const ImageMap m = mapImage(sizes);
    ASSERT_EQ(image.size(), m.phases[4]);
    // A complete net 0 is not enough: until the whole header is there the result is 0. From then
    // on net 0 counts, and phase p adds its two nets only when its last byte is present, so a cut
    // inside the third phase gives 1 + 2 * 2 = 5.
    auto expected = [&](std::size_t length) {
        if (length < m.tables) return 0;
        if (length < m.phases[0]) return 1;
        for (int p = 0; p < 4; ++p)
            if (length < m.phases[p + 1]) return 1 + 2 * p;
        return 9;
    };
    std::mt19937 rng(1);
    for (std::size_t length = 0; length <= image.size(); ++length) {
        // Every length near a boundary between parts; a sample of the rest.
        bool nearBoundary = length < 64;
        // Both sides are sums because the lengths are unsigned; length - 40 would wrap round for
        // short prefixes.
        for (std::size_t b : {m.header, m.tables, m.phases[0], m.phases[1], m.phases[2], m.phases[3], m.phases[4]})
            nearBoundary = nearBoundary || (length + 40 >= b && length <= b + 40);
        // Net 0 is a long stretch of 61402 bytes with a single outcome, so about 1 length in 256
        // is tried there and 1 in 8 later. The fixed seed picks the same lengths on every run.
        if (!nearBoundary && rng() % (length < m.header ? 256 : 8) != 0) continue;
        // Exactly length bytes on the heap: the address sanitizer catches
        // any read past them.
        auto prefix = std::make_unique<unsigned char[]>(length);
        std::copy(image.begin(), image.begin() + length, prefix.get());
        NetList list;
        // Net 0 is on the list before reading starts. The other eight are added only once the
        // header has given their sizes, so the list still has one net when the result is 0.
        createLateEndNet(list);
        NetReader reader(prefix.get(), length);
        const int result = readNetsImage(list, reader);
        ASSERT_EQ(result, expected(length)) << "length " << length;
        ASSERT_EQ(list.size(), result == 0 ? 1 : 9);
        for (int i = 0; i < list.size(); ++i) ASSERT_EQ(list[i].loaded, i < result) << length;
    }
}

TEST(NetReader, FileAndMemoryReadTheSame) {
    CurrentTempFolder folder("nn");
    const PerspectiveSizes sizes = {{2, 3, 1}, {2, 1, 3}};
    const std::vector<unsigned char> image = randomImage(sizes, 13, true);
    const ImageMap m = mapImage(sizes);
    // The lengths cover an empty image, cuts within net 0's opening fields, the header, the tables
    // and a phase, one missing byte, and the whole image. At m.phases[1] + 9 the end falls in the
    // middle of a 16-bit value.
    for (std::size_t length : {std::size_t(0), std::size_t(5), m.header + 3, m.tables + 1,
                               m.phases[1] + 9, m.phases[4] - 1, m.phases[4]}) {
        test::writeFile("image.cvn", std::vector<unsigned char>(image.begin(), image.begin() + length));
        std::FILE* f = std::fopen("image.cvn", "rb");
        ASSERT_NE(f, nullptr);
        NetList fromFile;
        createLateEndNet(fromFile);
        NetReader fileReader(f);
        const int fileResult = readNetsImage(fromFile, fileReader);
        std::fclose(f);
        NetList fromMemory;
        createLateEndNet(fromMemory);
        NetReader memoryReader(image.data(), length);
        EXPECT_EQ(fileResult, readNetsImage(fromMemory, memoryReader)) << length;
    }
}

TEST(NetReader, MemoryReadsStopAtTheEnd) {
    const unsigned char bytes[7] = {1, 0, 0, 0, 2, 0, 3};
    NetReader reader(bytes, sizeof bytes);
    u32 v = 0;
    ASSERT_TRUE(reader.readU32(v));
    EXPECT_EQ(v, 1u);
    i16 values[3] = {9, 9, 9};
    // Three bytes are left for three values. One value is copied and the read reports failure,
    // leaving the last byte unread; the failed readU32 below does not consume it either.
    EXPECT_FALSE(reader.readI16(values, 3));  // one whole value is copied
    EXPECT_EQ(values[0], 2);
    EXPECT_EQ(values[1], 9);
    EXPECT_FALSE(reader.readU32(v));           // one byte left: no whole item
    unsigned char last = 0;
    EXPECT_TRUE(reader.readBytes(&last, 1));
    EXPECT_EQ(last, 3);
    EXPECT_FALSE(reader.readBytes(&last, 1));
}

// Images of arbitrary content: corrupted fields and bytes anywhere must be
// refused or read as far as they are sound, never past the end.
TEST(NetReader, CorruptedImagesNeverReadPastTheEnd) {
    const PerspectiveSizes sizes = {{4, 2, 3}, {3, 2, 1}};
    const std::vector<unsigned char> image = randomImage(sizes, 14, true);
    const ImageMap m = mapImage(sizes);
    std::mt19937 rng(99);
    const std::size_t fields[] = {0, 4, 8, m.header, m.header + 4, m.header + 8, m.header + 16,
                                  m.header + 20, m.header + 32, m.phases[0], m.phases[2]};
    // Sizes at and just past their limits, and values that overflow if multiplied or taken as
    // signed. Some leave a field as it was, such as 4 for the layer count, so a sound image turns
    // up among the trials too.
    const u32 values[] = {0, 1, 4, 121, 255, 256, 257, 0x7fffffff, 0x80000000u, 0xffffffffu};
    int results[10] = {};
    for (int trial = 0; trial < 400; ++trial) {
        // Exactly as many bytes as the image, on the heap, so that any read
        // beyond them is caught by the address sanitizer.
        std::vector<unsigned char> bad = image;
        const int kind = trial % 3;
        if (kind == 0) {
            putU32(bad, fields[rng() % std::size(fields)], values[rng() % std::size(values)]);
        } else if (kind == 1) {
            for (int j = 0; j < 4; ++j) bad[rng() % bad.size()] = static_cast<unsigned char>(rng());
        } else {
            putU32(bad, fields[rng() % std::size(fields)], values[rng() % std::size(values)]);
            // The new length is always shorter than the image and may be 0. Shrinking a vector
            // keeps its old buffer, which is why the bytes are copied below into a block of
            // exactly the right size.
            bad.resize(rng() % bad.size());
        }
        auto copy = std::make_unique<unsigned char[]>(bad.size());
        std::copy(bad.begin(), bad.end(), copy.get());
        NetList list;
        createLateEndNet(list);
        NetReader reader(copy.get(), bad.size());
        const int result = readNetsImage(list, reader);
        // Even numbers would mean that only one net of a pair was loaded.
        ASSERT_TRUE(result == 0 || result == 1 || result == 3 || result == 5 || result == 7 || result == 9)
            << result;
        ++results[result];
        // Whatever loaded evaluates without trouble.
        NetScratch scratch;
        // With result 0 the list holds only net 0, not loaded, so there is nothing to prepare or
        // evaluate.
        if (list.size() == 9) {
            prepareLoadedNets(list);
            evaluatePosition(list, test::positionFromFen(StartFen), scratch);
        }
    }
    // Guards against a test that exercises only one outcome: some images must be refused outright
    // and some must load in full.
    EXPECT_GT(results[0], 0);
    EXPECT_GT(results[9], 0);
}

TEST(NetSymmetry, OneDifferentDiagonalWeightBreaksIt) {
    NetList list;
    test::makeRandomNets(list, BuiltinNetSizes, 21, true);
    for (int i = 1; i < 9; ++i) EXPECT_TRUE(hasSymmetricFirstLayer(list[i]));
    Net& net = list[5];
    // The outputs are split at a and the inputs at 120. The diagonal blocks join first half to
    // first half and second to second; input 3 with output a + 7, and input 125 with output 9,
    // cross over and lie outside them.
    const u32 a = net.layers[0].outputs / 2;
    // Off-diagonal blocks are not examined.
    net.weight(0, 3, a + 7) = 1234;
    net.weight(0, 125, 9) = -77;
    EXPECT_TRUE(hasSymmetricFirstLayer(net));
    // Input 41 of the second half and output 100 of the second half, whose twin is input 41 with
    // output 100 in the first. Changing one of the two by 1 is enough to break the match.
    const i16 keep = net.weight(0, 120 + 41, a + 100);
    net.weight(0, 120 + 41, a + 100) = static_cast<i16>(keep + 1);
    EXPECT_FALSE(hasSymmetricFirstLayer(net));
    prepareLoadedNets(list);
    EXPECT_EQ(list.symmetricFirstLayerCount, 7);
    EXPECT_EQ(net.layers[0].symmetricHalf, 0);
    EXPECT_EQ(list[6].layers[0].symmetricHalf, 120);
    EXPECT_EQ(list.int8LayerCount, 0);  // the flag is clear
    list.int8HiddenFlag = true;
    // Preparing again recounts everything from the current flag and nets, so it can be repeated
    // after a change.
    prepareLoadedNets(list);
    EXPECT_EQ(list.int8LayerCount, 8);
    // A pair with a net missing is not prepared.
    list[8].loaded = false;
    prepareLoadedNets(list);
    // Nets 7 and 8 drop out together, and net 5 is still asymmetric: 8 - 2 - 1 = 5. The int8 count
    // is 6 because net 5 keeps its int8 layer. What net 7 had from the earlier call must be
    // cleared as well.
    EXPECT_EQ(list.symmetricFirstLayerCount, 5);
    EXPECT_EQ(list.int8LayerCount, 6);
    EXPECT_TRUE(list[7].layers[1].int8Weights.empty());
    EXPECT_EQ(list[7].layers[0].symmetricHalf, 0);
}

}  // namespace
}  // namespace corvane
