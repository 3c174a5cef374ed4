// The Trice files: layouts and sizes of all 81 files, entry numbers against
// the order the keys define, and loading and probing a set of files made
// here (their values are not real distances to win).
#include "egdb/dtw.h"
#include "egdb/select.h"
#include "egdb/trice.h"
#include "test_util.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <utility>

#include <sys/stat.h>

using namespace corvane;
using corvane::testing::TempFolder;
using corvane::test::positionFromFen;

namespace {

struct FileSize {
    const char* name;
    u64 size;
};

// The file list with the size of every file.
const FileSize fileSizes[TriceFileCount] = {
    {"db_02_(0K1C_0K1C)", 760},
    {"db_02_(0K1C_1K0C)", 868},
    {"db_02_(1K0C_0K1C)", 868},
    {"db_02_(1K0C_1K0C)", 992},
    {"db_03_(0K1C_0K2C)", 9'936},
    {"db_03_(0K1C_1K1C)", 22'800},
    {"db_03_(0K1C_2K0C)", 13'020},
    {"db_03_(0K2C_0K1C)", 9'936},
    {"db_03_(0K2C_1K0C)", 11'340},
    {"db_03_(1K0C_0K2C)", 11'340},
    {"db_03_(1K0C_1K1C)", 26'040},
    {"db_03_(1K0C_2K0C)", 14'880},
    {"db_03_(1K1C_0K1C)", 22'800},
    {"db_03_(1K1C_1K0C)", 26'040},
    {"db_03_(2K0C_0K1C)", 13'020},
    {"db_03_(2K0C_1K0C)", 14'880},
    {"db_04_(0K1C_0K3C)", 83'304},
    {"db_04_(0K1C_1K2C)", 288'144},
    {"db_04_(0K1C_2K1C)", 330'600},
    {"db_04_(0K1C_3K0C)", 125'860},
    {"db_04_(0K2C_0K2C)", 125'664},
    {"db_04_(0K2C_1K1C)", 288'144},
    {"db_04_(0K2C_2K0C)", 164'430},
    {"db_04_(0K3C_0K1C)", 83'304},
    {"db_04_(0K3C_1K0C)", 95'004},
    {"db_04_(1K0C_0K3C)", 95'004},
    {"db_04_(1K0C_1K2C)", 328'860},
    {"db_04_(1K0C_2K1C)", 377'580},
    {"db_04_(1K0C_3K0C)", 143'840},
    {"db_04_(1K1C_0K2C)", 288'144},
    {"db_04_(1K1C_1K1C)", 661'200},
    {"db_04_(1K1C_2K0C)", 377'580},
    {"db_04_(1K2C_0K1C)", 288'144},
    {"db_04_(1K2C_1K0C)", 328'860},
    {"db_04_(2K0C_0K2C)", 164'430},
    {"db_04_(2K0C_1K1C)", 377'580},
    {"db_04_(2K0C_2K0C)", 215'760},
    {"db_04_(2K1C_0K1C)", 330'600},
    {"db_04_(2K1C_1K0C)", 377'580},
    {"db_04_(3K0C_0K1C)", 125'860},
    {"db_04_(3K0C_1K0C)", 143'840},
    {"db_05_(0K2C_0K3C)", 1'018'056},
    {"db_05_(0K2C_1K2C)", 3'518'592},
    {"db_05_(0K2C_2K1C)", 4'034'016},
    {"db_05_(0K2C_3K0C)", 1'534'680},
    {"db_05_(0K3C_0K2C)", 1'018'056},
    {"db_05_(0K3C_1K1C)", 2'332'512},
    {"db_05_(0K3C_2K0C)", 1'330'056},
    {"db_05_(1K1C_0K3C)", 2'332'512},
    {"db_05_(1K1C_1K2C)", 8'068'032},
    {"db_05_(1K1C_2K1C)", 9'256'800},
    {"db_05_(1K1C_3K0C)", 3'524'080},
    {"db_05_(1K2C_0K2C)", 3'518'592},
    {"db_05_(1K2C_1K1C)", 8'068'032},
    {"db_05_(1K2C_2K0C)", 4'604'040},
    {"db_05_(2K0C_0K3C)", 1'330'056},
    {"db_05_(2K0C_1K2C)", 4'604'040},
    {"db_05_(2K0C_2K1C)", 5'286'120},
    {"db_05_(2K0C_3K0C)", 2'013'760},
    {"db_05_(2K1C_0K2C)", 4'034'016},
    {"db_05_(2K1C_1K1C)", 9'256'800},
    {"db_05_(2K1C_2K0C)", 5'286'120},
    {"db_05_(3K0C_0K2C)", 1'534'680},
    {"db_05_(3K0C_1K1C)", 3'524'080},
    {"db_05_(3K0C_2K0C)", 2'013'760},
    {"db_06_(0K3C_0K3C)", 7'959'904},
    {"db_06_(0K3C_1K2C)", 27'487'512},
    {"db_06_(0K3C_2K1C)", 31'488'912},
    {"db_06_(0K3C_3K0C)", 11'970'504},
    {"db_06_(1K2C_0K3C)", 27'487'512},
    {"db_06_(1K2C_1K2C)", 95'001'984},
    {"db_06_(1K2C_2K1C)", 108'918'432},
    {"db_06_(1K2C_3K0C)", 41'436'360},
    {"db_06_(2K1C_0K3C)", 31'488'912},
    {"db_06_(2K1C_1K2C)", 108'918'432},
    {"db_06_(2K1C_2K1C)", 124'966'800},
    {"db_06_(2K1C_3K0C)", 47'575'080},
    {"db_06_(3K0C_0K3C)", 11'970'504},
    {"db_06_(3K0C_1K2C)", 41'436'360},
    {"db_06_(3K0C_2K1C)", 47'575'080},
    {"db_06_(3K0C_3K0C)", 18'123'840},
};

// Every legal placement of a file's material, squares of a group rising.
template <class Visit>
void placeFrom(const TriceLayout& layout, TricePlacement& p, u32 used, int group, int index, int from,
               const Visit& visit) {
    if (group == 4) {
        visit(p);
        return;
    }
    if (index == layout.material[group] || index >= 3) {
        placeFrom(layout, p, used, group + 1, 0, 1, visit);
        return;
    }
    const int lo = group == GroupSM ? 5 : 1;
    const int hi = group == GroupOM ? 28 : 32;
    for (int q = std::max(from, lo); q <= hi; ++q) {
        if (used & (1u << (q - 1))) continue;
        p.squares[group][index] = q;
        placeFrom(layout, p, used | 1u << (q - 1), group, index + 1, q + 1, visit);
    }
}

template <class Visit>
void forEachPlacement(const TriceLayout& layout, const Visit& visit) {
    TricePlacement p{};
    for (int g = 0; g < 4; ++g) p.count[g] = layout.material[g];
    placeFrom(layout, p, 0, 0, 0, 1, visit);
}

int pieces(const TriceLayout& l) { return l.material[0] + l.material[1] + l.material[2] + l.material[3]; }

// A random legal placement of a file's material.
TricePlacement randomPlacement(const TriceLayout& layout, std::mt19937& rng) {
    TricePlacement p{};
    u32 used = 0;
    for (int group = 0; group < 4; ++group) {
        const int lo = group == GroupSM ? 5 : 1;
        const int hi = group == GroupOM ? 28 : 32;
        for (int i = 0; i < layout.material[group]; ++i) {
            int q;
            do q = lo + int(rng() % u32(hi - lo + 1));
            while (used & (1u << (q - 1)));
            used |= 1u << (q - 1);
            p.squares[group][p.count[group]++] = q;
        }
    }
    return p;
}

}  // namespace

TEST(TriceLayout, NamesAndSizesOfAllFiles) {
    std::map<std::string, u64> expected;
    for (const FileSize& f : fileSizes) expected[f.name] = f.size;
    ASSERT_EQ(expected.size(), std::size_t(TriceFileCount));
    u64 total = 0;
    for (int k = 0; k < TriceFileCount; ++k) {
        const TriceLayout& l = triceLayout(k);
        SCOPED_TRACE(l.fileName);
        ASSERT_EQ(expected.count(l.fileName), 1u);
        EXPECT_EQ(l.size, expected[l.fileName]);
        EXPECT_GT(l.groupCount, 0);
        EXPECT_EQ(triceFileOf(l.material[0], l.material[1], l.material[2], l.material[3]), k);
        total += l.size;
    }
    EXPECT_EQ(total, 883'256'452u);
    EXPECT_EQ(triceFileOf(0, 0, 1, 1), -1);
    EXPECT_EQ(triceFileOf(2, 2, 1, 0), -1);
}

TEST(TriceLayout, KnownEntries) {
    // Black to move, black king on 28, white king on 32: squares 5 and 1.
    TricePlacement p;
    ASSERT_TRUE(tricePlacementOf(positionFromFen("B:WK32:BK28."), p));
    const int file = triceFileOf(1, 0, 1, 0);
    EXPECT_EQ(triceLayout(file).fileName, "db_02_(1K0C_1K0C)");
    EXPECT_EQ(p.squares[GroupSK][0], 5);
    EXPECT_EQ(p.squares[GroupOK][0], 1);
    EXPECT_EQ(triceEntry(file, p), 124);

    // Two men each: both O men on 1-4 first, then one of them, then none.
    const int men = triceFileOf(0, 2, 0, 2);
    auto entry = [&](std::initializer_list<int> om, std::initializer_list<int> sm) {
        TricePlacement q{};
        for (int s : om) q.squares[GroupOM][q.count[GroupOM]++] = s;
        for (int s : sm) q.squares[GroupSM][q.count[GroupSM]++] = s;
        return triceEntry(men, q);
    };
    EXPECT_EQ(entry({1, 2}, {5, 6}), 0);
    EXPECT_EQ(entry({3, 4}, {31, 32}), 6 * 378 - 1);
    EXPECT_EQ(entry({1, 5}, {6, 7}), 6 * 378);
    EXPECT_LT(entry({4, 28}, {31, 32}), entry({5, 6}, {7, 8}));
    EXPECT_EQ(entry({27, 28}, {31, 32}), i64(triceLayout(men).size) - 1);

    // Placements that are not legal for the file.
    EXPECT_EQ(entry({1, 1}, {5, 6}), -1);  // a shared square
    EXPECT_EQ(entry({1, 29}, {5, 6}), -1);  // an O man on 29
    EXPECT_EQ(entry({1, 2}, {4, 6}), -1);  // an S man on 4
    EXPECT_EQ(entry({1, 2}, {5}), -1);     // wrong count
}

// Files checked placement by placement: every file of two and three
// pieces, and four-piece files with a split group and with mixed
// directions.
bool checkedWhole(const TriceLayout& l) {
    if (pieces(l) <= 3) return true;
    for (const char* name : {"db_04_(0K2C_0K2C)", "db_04_(0K2C_1K1C)", "db_04_(1K1C_0K2C)"})
        if (l.fileName == name) return true;
    return false;
}

// The key of a placement, built directly from the file's key description
// and packed into one number, six bits an element (the keys of one file
// have the same number of elements, so the numbers keep the keys' order):
// each group's squares (as q or 33 - q) from the largest down; a split
// group puts its count outside the zone first, then the zone part, then the
// rest part.
u64 packedKey(const TriceLayout& layout, const TricePlacement& p) {
    u64 v = 0;
    auto part = [&](int* squares, int n, bool up) {
        for (int i = 0; i < n; ++i) squares[i] = up ? squares[i] : 33 - squares[i];
        for (int i = 1; i < n; ++i)  // largest first
            for (int j = i; j > 0 && squares[j - 1] < squares[j]; --j) std::swap(squares[j - 1], squares[j]);
        for (int i = 0; i < n; ++i) v = v << 6 | u64(squares[i]);
    };
    for (int g = 0; g < layout.groupCount; ++g) {
        const TriceKeyGroup& grp = layout.groups[g];
        const int n = p.count[grp.group];
        int zone[3], rest[3], nz = 0, nr = 0;
        for (int i = 0; i < n; ++i) {
            const int q = p.squares[grp.group][i];
            const bool inZone = grp.split && (grp.group == GroupOM ? q <= 4 : q >= 29);
            if (inZone)
                zone[nz++] = q;
            else
                rest[nr++] = q;
        }
        if (grp.split) {
            v = v << 6 | u64(nr);
            part(zone, nz, grp.zoneUp);
            part(rest, nr, grp.restUp);
        } else {
            part(rest, nr, grp.up);
        }
    }
    return v;
}

// The entry numbers of those files are exactly the positions of their
// placements sorted by key.
TEST(TriceLayout, EntriesFollowTheKeysWholeFiles) {
    int files = 0;
    for (int k = 0; k < TriceFileCount; ++k) {
        const TriceLayout& layout = triceLayout(k);
        if (!checkedWhole(layout)) continue;
        ++files;
        SCOPED_TRACE(layout.fileName);
        std::vector<std::pair<u64, i64>> all;
        all.reserve(layout.size);
        forEachPlacement(layout, [&](const TricePlacement& p) { all.emplace_back(packedKey(layout, p), triceEntry(k, p)); });
        ASSERT_EQ(all.size(), layout.size);
        std::sort(all.begin(), all.end());
        for (std::size_t i = 0; i < all.size(); ++i) {
            ASSERT_EQ(all[i].second, i64(i));
            if (i > 0) {
                ASSERT_NE(all[i].first, all[i - 1].first);
            }
        }
    }
    EXPECT_EQ(files, 19);
}

// The other files: entries of random placements lie inside the file and
// follow the key order.
TEST(TriceLayout, EntriesFollowTheKeysSampled) {
    std::mt19937 rng(99);
    for (int k = 0; k < TriceFileCount; ++k) {
        const TriceLayout& layout = triceLayout(k);
        if (checkedWhole(layout)) continue;
        SCOPED_TRACE(layout.fileName);
        std::vector<std::pair<u64, i64>> sample;
        for (int i = 0; i < 400; ++i) {
            const TricePlacement p = randomPlacement(layout, rng);
            const i64 e = triceEntry(k, p);
            ASSERT_GE(e, 0);
            ASSERT_LT(u64(e), layout.size);
            sample.emplace_back(packedKey(layout, p), e);
        }
        std::sort(sample.begin(), sample.end());
        for (std::size_t i = 1; i < sample.size(); ++i) {
            if (sample[i].first == sample[i - 1].first)
                ASSERT_EQ(sample[i].second, sample[i - 1].second);
            else
                ASSERT_LT(sample[i - 1].second, sample[i].second);
        }
    }
}

namespace {

// Makes every file of the set in folder as a sparse file of its size and
// returns the path of each. Entry 0 holds a draw, the rest 0: a file that
// begins with a block of zeros is taken for one that was never written.
std::vector<std::string> makeSet(const TempFolder& folder) {
    std::vector<std::string> paths;
    for (int k = 0; k < TriceFileCount; ++k) {
        const TriceLayout& l = triceLayout(k);
        paths.push_back(folder.file(l.fileName));
        std::ofstream(paths.back(), std::ios::binary) << static_cast<char>(DtwDraw);
        std::filesystem::resize_file(paths.back(), l.size);
    }
    return paths;
}

void putByte(const std::string& path, i64 at, u8 value) {
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fseek(f, static_cast<long>(at), SEEK_SET), 0);
    ASSERT_EQ(std::fputc(value, f), value);
    std::fclose(f);
}

i64 entryOfPosition(const Position& p) {
    TricePlacement placement;
    if (!tricePlacementOf(p, placement)) return -1;
    const int file = triceFileOf(placement.count[0], placement.count[1], placement.count[2], placement.count[3]);
    return triceEntry(file, placement);
}

std::string pathOf(const TempFolder& folder, int sk, int sm, int ok, int om) {
    return folder.file(triceLayout(triceFileOf(sk, sm, ok, om)).fileName);
}

}  // namespace

TEST(TriceFiles, ProbeScores) {
    TempFolder folder;
    const std::vector<std::string> paths = makeSet(folder);
    const std::string kings = pathOf(folder, 1, 0, 1, 0);
    putByte(kings, 124, 1);  // S king on 5, O king on 1: wins in 1
    putByte(kings, 155, 2);  // S king on 6, O king on 1: loses in 2
    putByte(kings, 156, 254);
    putByte(kings, 157, 255);
    // A six-piece position at the entry this program computes for it.
    const Position six = positionFromFen("W:W18,K3,22:B9,K30,12.");
    const i64 sixEntry = entryOfPosition(six);
    ASSERT_GE(sixEntry, 0);
    putByte(pathOf(folder, 1, 2, 1, 2), sixEntry, 7);

    EndgameDbState state;
    loadTriceDb(state, folder.path().string());
    ASSERT_TRUE(state.loaded);
    EXPECT_EQ(state.kind, DbKind::Trice);
    EXPECT_EQ(state.maxPieces, 6);
    EXPECT_EQ(state.maxWhitePieces, 3);
    EXPECT_EQ(state.maxBlackPieces, 3);

    EXPECT_EQ(entryOfPosition(positionFromFen("B:WK32:BK28.")), 124);
    EXPECT_EQ(probeTriceDb(state.trice.get(), positionFromFen("W:WK5:BK1.")), (DbAnswer{Outcome::Win, 1}));
    EXPECT_EQ(probeTriceDb(state.trice.get(), positionFromFen("B:WK32:BK28.")), (DbAnswer{Outcome::Win, 1}));
    EXPECT_EQ(probeTriceDb(state.trice.get(), positionFromFen("W:WK6:BK1.")), (DbAnswer{Outcome::Loss, 2}));
    EXPECT_EQ(probeTriceDb(state.trice.get(), positionFromFen("B:WK32:BK27.")), (DbAnswer{Outcome::Loss, 2}));
    EXPECT_EQ(probeTriceDb(state.trice.get(), positionFromFen("W:WK6:BK2.")), (DbAnswer{Outcome::Draw}));
    EXPECT_EQ(probeTriceDb(state.trice.get(), positionFromFen("W:WK6:BK3.")).outcome, Outcome::Unknown);
    // Byte 0 (the rest of the made-up files): the side to move has lost.
    EXPECT_EQ(probeTriceDb(state.trice.get(), positionFromFen("W:WK20:BK10.")), (DbAnswer{Outcome::Loss, 0}));
    EXPECT_EQ(probeTriceDb(state.trice.get(), positionFromFen("B:WK20:BK10.")), (DbAnswer{Outcome::Loss, 0}));
    EXPECT_EQ(probeTriceDb(state.trice.get(), six), (DbAnswer{Outcome::Win, 7}));
    EXPECT_EQ(probeTriceDb(state.trice.get(), positionFromFen("W:W18,22:B9,12.")), (DbAnswer{Outcome::Loss, 0}));
    // Outside the set.
    EXPECT_EQ(probeTriceDb(state.trice.get(), positionFromFen("W:WK5,K6:B9,10,11,12.")).outcome, Outcome::Unknown);
    EXPECT_EQ(probeTriceDb(state.trice.get(), positionFromFen("W:WK5,K6:B.")).outcome, Outcome::Unknown);

    closeEndgameDb(state);
    EXPECT_EQ(probeTriceDb(state.trice.get(), positionFromFen("W:WK5:BK1.")).outcome, Outcome::Unknown);
}

TEST(TriceFiles, IncompleteSetsAreNotUsed) {
    TempFolder folder;
    const std::vector<std::string> paths = makeSet(folder);
    EndgameDbState state;
    const std::string file = pathOf(folder, 0, 2, 0, 2);
    const u64 size = triceLayout(triceFileOf(0, 2, 0, 2)).size;
    const std::string why = "Distance-to-win files not used : " + file;
    // One file a byte short, one a byte long: neither is a file makedtw wrote.
    for (const u64 wrong : {size - 1, size + 1}) {
        std::filesystem::resize_file(file, wrong);
        loadTriceDb(state, folder.path().string());
        EXPECT_FALSE(state.loaded);
        EXPECT_EQ(state.kind, DbKind::Trice);
        EXPECT_EQ(triceDbProblem(), why + " is " + std::to_string(wrong) + " bytes, not " + std::to_string(size));
        EXPECT_EQ(probeTriceDb(state.trice.get(), positionFromFen("W:WK5:BK1.")).outcome, Outcome::Unknown);  // nothing kept
    }
    // One file missing.
    std::filesystem::remove(file);
    loadTriceDb(state, folder.path().string());
    EXPECT_FALSE(state.loaded);
    EXPECT_EQ(triceDbProblem(), why + " is missing");
    // A folder in a file's place.
    std::filesystem::create_directory(file);
    loadTriceDb(state, folder.path().string());
    EXPECT_FALSE(state.loaded);
    EXPECT_EQ(triceDbProblem(), why + " is a folder, not a file");
    // A FIFO: refused without being opened (an open would wait for a writer).
    std::filesystem::remove(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    loadTriceDb(state, folder.path().string());
    EXPECT_FALSE(state.loaded);
    EXPECT_EQ(triceDbProblem(), why + " is not a regular file (a pipe or a device)");
    // No folder at all: nothing to report.
    loadTriceDb(state, folder.file("absent"));
    EXPECT_FALSE(state.loaded);
    EXPECT_EQ(triceDbProblem(), "");
}

// With makedtw's checksum list beside them, the files are used only when
// each is listed and matches its checksum: files of the right size that no
// run finished are not.
TEST(TriceFiles, AChecksumListMustVouchForEveryFile) {
    TempFolder folder;
    const std::vector<std::string> paths = makeSet(folder);
    std::string list;
    for (int k = 0; k < TriceFileCount; ++k) {
        const TriceLayout& l = triceLayout(k);
        std::vector<u8> bytes(l.size, 0);
        bytes[0] = DtwDraw;  // as makeSet writes them
        char line[128];
        std::snprintf(line, sizeof line, "%s %llu %016llx\n", l.fileName.c_str(),
                      static_cast<unsigned long long>(l.size),
                      static_cast<unsigned long long>(dtwChecksum(bytes.data(), l.size)));
        list += line;
    }
    const std::string listPath = folder.file(DtwManifestName);
    const auto writeList = [&](const std::string& text) { std::ofstream(listPath, std::ios::binary) << text; };
    EndgameDbState state;
    writeList(list);
    loadTriceDb(state, folder.path().string());
    EXPECT_TRUE(state.loaded) << triceDbProblem();
    EXPECT_EQ(triceDbProblem(), "");

    const std::string kings = pathOf(folder, 1, 0, 1, 0);
    const std::string kingsName = triceLayout(triceFileOf(1, 0, 1, 0)).fileName;
    // A byte changed after the run: no longer its checksum.
    putByte(kings, 124, 1);
    loadTriceDb(state, folder.path().string());
    EXPECT_FALSE(state.loaded);
    EXPECT_EQ(triceDbProblem(),
              "Distance-to-win files not used : " + kings + " does not match its checksum in " + listPath);
    EXPECT_EQ(probeTriceDb(state.trice.get(), positionFromFen("W:WK5:BK1.")).outcome, Outcome::Unknown);
    putByte(kings, 124, 0);
    // A file the list does not name.
    const std::size_t at = list.find(kingsName);
    writeList(list.substr(0, at) + list.substr(list.find('\n', at) + 1));
    loadTriceDb(state, folder.path().string());
    EXPECT_FALSE(state.loaded);
    EXPECT_EQ(triceDbProblem(), "Distance-to-win files not used : " + kings + " is not in " + listPath +
                                    " (no makedtw run finished it)");
    // The list back whole: used again.
    writeList(list);
    loadTriceDb(state, folder.path().string());
    EXPECT_TRUE(state.loaded) << triceDbProblem();
    closeEndgameDb(state);
}

// Without a checksum list, 81 files of exactly their sizes that were made to
// that size and never written (all zeros) are not a set.
TEST(TriceFiles, FilesNeverWrittenAreRefusedWithoutAList) {
    TempFolder folder;
    const std::vector<std::string> paths = makeSet(folder);
    EndgameDbState state;
    loadTriceDb(state, folder.path().string());
    ASSERT_TRUE(state.loaded) << triceDbProblem();
    closeEndgameDb(state);
    for (const std::string& path : paths) std::filesystem::resize_file(path, 0);
    for (int k = 0; k < TriceFileCount; ++k) std::filesystem::resize_file(paths[k], triceLayout(k).size);
    loadTriceDb(state, folder.path().string());
    EXPECT_FALSE(state.loaded);
    EXPECT_EQ(triceDbProblem(), "Distance-to-win files not used : " + paths[0] +
                                    " holds only zeros at its start (a file made to its size but never written; "
                                    "makedtw writes the set and its checksum list makedtw.sums)");
    // One written byte in a file's first block is enough to tell it from
    // one never written; the rest of the set must pass the same test.
    putByte(paths[0], static_cast<i64>(triceLayout(0).size) - 1, 1);
    loadTriceDb(state, folder.path().string());
    EXPECT_FALSE(state.loaded);
    EXPECT_EQ(triceDbProblem().find(paths[0]), std::string::npos) << triceDbProblem();
    EXPECT_NE(triceDbProblem().find(paths[1] + " holds only zeros"), std::string::npos) << triceDbProblem();
}

// A checksum list that is emptied, cut short, a folder or a FIFO: the set is
// not used, and the reason names the list. Reading a set never touches the
// one in use.
TEST(TriceFiles, ABrokenChecksumListRefusesTheSet) {
    TempFolder folder;
    const std::vector<std::string> paths = makeSet(folder);
    EndgameDbState state;
    loadTriceDb(state, folder.path().string());
    ASSERT_TRUE(state.loaded) << triceDbProblem();
    putByte(pathOf(folder, 1, 0, 1, 0), 124, 1);  // W:WK5:BK1. wins in 1
    loadTriceDb(state, folder.path().string());
    ASSERT_TRUE(state.loaded) << triceDbProblem();
    const std::string listPath = folder.file(DtwManifestName);
    const std::string first = paths[0];
    // The lines of every file but the first, as makedtw writes them.
    std::string rest;
    for (int k = 1; k < TriceFileCount; ++k) {
        const TriceLayout& l = triceLayout(k);
        std::vector<u8> bytes(l.size, 0);
        bytes[0] = DtwDraw;
        char line[128];
        std::snprintf(line, sizeof line, "%s %llu %016llx\n", l.fileName.c_str(),
                      static_cast<unsigned long long>(l.size),
                      static_cast<unsigned long long>(dtwChecksum(bytes.data(), l.size)));
        rest += line;
    }
    const struct {
        const char* what;
        std::function<void()> make;
        std::string problem;
    } cases[] = {
        {"empty", [&] { std::ofstream(listPath, std::ios::binary); },
         first + " is not in " + listPath + " (no makedtw run finished it)"},
        {"cut inside its first checksum",
         [&] { std::ofstream(listPath, std::ios::binary) << rest << triceLayout(0).fileName << " 760 9e37"; },
         first + " does not match its checksum in " + listPath},
        {"cut inside its last line's size",
         [&] { std::ofstream(listPath, std::ios::binary) << rest << triceLayout(0).fileName << " 76"; },
         first + " is not in " + listPath + " (no makedtw run finished it)"},
        {"a folder", [&] { std::filesystem::create_directory(listPath); },
         listPath + " is a folder, not makedtw's checksum list"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(listPath.c_str(), 0600), 0); },
         listPath + " is not a regular file (a pipe or a device)"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(listPath);
        c.make();
        std::string problem;
        EXPECT_EQ(readTriceSet(folder.path().string(), problem), nullptr) << c.what;
        EXPECT_EQ(problem, c.problem) << c.what;
        // The set in use still answers.
        EXPECT_EQ(probeTriceDb(state.trice.get(), positionFromFen("W:WK5:BK1.")), (DbAnswer{Outcome::Win, 1})) << c.what;
    }
    std::filesystem::remove(listPath);
    closeEndgameDb(state);
}

// Two engines, each with its own distance-to-win set: loading the second
// set, then closing it, leaves the first engine's answers as they were.
TEST(TriceFiles, EachSelectionKeepsItsOwnSet) {
    TempFolder first, second;
    makeSet(first);
    makeSet(second);
    putByte(pathOf(first, 1, 0, 1, 0), 124, 1);   // S king on 5, O king on 1: wins in 1
    putByte(pathOf(second, 1, 0, 1, 0), 124, 6);  // the same position: loses in 6
    const Position p = positionFromFen("W:WK5:BK1.");

    EndgameDbState one, two;
    loadTriceDb(one, first.path().string());
    ASSERT_TRUE(one.loaded);
    EXPECT_EQ(probeTriceDb(one.trice.get(), p), (DbAnswer{Outcome::Win, 1}));
    loadTriceDb(two, second.path().string());
    ASSERT_TRUE(two.loaded);
    EXPECT_EQ(probeTriceDb(one.trice.get(), p), (DbAnswer{Outcome::Win, 1}));
    EXPECT_EQ(probeTriceDb(two.trice.get(), p), (DbAnswer{Outcome::Loss, 6}));
    closeEndgameDb(two);
    EXPECT_EQ(probeTriceDb(one.trice.get(), p), (DbAnswer{Outcome::Win, 1}));
    closeEndgameDb(one);
}
