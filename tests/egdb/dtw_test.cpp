// The distance-to-win generator and checker on the small materials: the
// files check clean, agree with the built-in win/loss/draw tables, come out
// the same with one thread and with two, play classic endings out with the
// distance falling by one each ply, and a changed byte is caught. Then the
// generator's care with the folder: resuming, refusing files it did not
// finish, stopping.
//
// The whole set of up to four pieces takes seconds in a release build; the
// sanitizer builds, many times slower, make the sets of up to three.
#include "board/movegen.h"
#include "egdb/builtin_db.h"
#include "egdb/builtin_index.h"
#include "egdb/dtw.h"
#include "test_util.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

using namespace corvane;
using corvane::test::positionFromFen;
using corvane::testing::TempFolder;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int SetPieces = 3;
#else
constexpr int SetPieces = 4;
#endif

// The number of a process that has ended (its temporaries are left over).
pid_t deadProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder inside a test's temporary folder.
struct SubFolder {
    SubFolder(const TempFolder& base, const std::string& name) : where(base.path() / name) {
        std::filesystem::create_directory(where);
    }
    std::string path() const { return where.string(); }
    std::string file(const std::string& name) const { return (where / name).string(); }
    std::filesystem::path where;
};

struct ToolRun {
    bool ok;
    std::string output;
};

ToolRun makeSet(const std::string& folder, int pieces, int threads, const std::atomic<bool>* stop = nullptr,
            const std::function<void(const std::string&)>& also = {}, int longest = 253) {
    ToolRun run{false, {}};
    DtwRunOptions options;
    options.longest = longest;
    options.folder = folder;
    options.pieces = pieces;
    options.threads = threads;
    options.stop = stop;
    options.print = [&](const std::string& line) {
        run.output += line;
        if (also) also(line);
    };
    DtwRunReport report;
    run.ok = makeDtwFiles(options, report);
    return run;
}

ToolRun checkSet(const std::string& folder, DtwCheckReport& report, int longest = 253) {
    ToolRun run{false, {}};
    DtwRunOptions options;
    options.longest = longest;
    options.folder = folder;
    options.threads = 2;
    options.print = [&](const std::string& line) { run.output += line; };
    run.ok = checkDtwFiles(options, report);
    return run;
}

std::vector<int> filesUpTo(int pieces) {
    std::vector<int> files;
    for (int f = 0; f < TriceFileCount; ++f) {
        const int* m = triceLayout(f).material;
        if (m[0] + m[1] + m[2] + m[3] <= pieces) files.push_back(f);
    }
    return files;
}

// The set made once for the tests that only read it (two threads).
class DtwSet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempFolder();
        const ToolRun run = makeSet(folder_->path().string(), SetPieces, 2);
        ASSERT_TRUE(run.ok) << run.output;
        for (int f : filesUpTo(SetPieces)) {
            const std::string bytes = readBytes(folder_->file(triceLayout(f).fileName));
            tables_[f].assign(bytes.begin(), bytes.end());
        }
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    // The byte of a position with either side to move; -1 outside the set.
    static int valueOf(const Position& p) {
        TricePlacement placement;
        if (!tricePlacementOf(p, placement)) return -1;
        const int f = triceFileOf(placement.count[GroupSK], placement.count[GroupSM], placement.count[GroupOK],
                                  placement.count[GroupOM]);
        const auto table = tables_.find(f);
        if (table == tables_.end()) return -1;
        const i64 entry = triceEntry(f, placement);
        if (entry < 0 || u64(entry) >= table->second.size()) return -1;
        return table->second[entry];
    }

    static inline TempFolder* folder_ = nullptr;
    static inline std::map<int, std::vector<u8>> tables_;
};

TEST_F(DtwSet, FilesHaveTheirSizesAndCheckClean) {
    for (int f : filesUpTo(SetPieces)) EXPECT_EQ(tables_[f].size(), triceLayout(f).size) << triceLayout(f).fileName;
    DtwCheckReport report;
    const ToolRun run = checkSet(folder_->path().string(), report);
    EXPECT_TRUE(run.ok) << run.output;
    EXPECT_EQ(report.disagreements, 0u);
    u64 entries = 0;
    for (int f : filesUpTo(SetPieces)) entries += triceLayout(f).size;
    EXPECT_EQ(report.checked, entries);
    EXPECT_EQ(report.pieces, SetPieces);
}

// Win, loss or draw of every placement with at most two pieces a side
// equals the built-in tables' answer, for the position as stored (White to
// move) and for its mirror with Black to move.
TEST_F(DtwSet, AgreesWithTheBuiltInTables) {
    EndgameDbState state;
    loadBuiltinDb(state, "no-such-container.cvd");
    ASSERT_TRUE(state.loaded);
    u64 compared = 0, placements = 0;
    for (int f : filesUpTo(SetPieces)) {
        const int* m = triceLayout(f).material;
        if (m[0] + m[1] > 2 || m[2] + m[3] > 2) continue;
        placements += triceLayout(f).size;
        u64 entry = 0;
        forEachTricePlacement(f, [&](const TricePlacement& placement) {
            const int v = tables_[f][entry++];
            ASSERT_NE(v, DtwUnknown);
            const int side = v == DtwDraw ? DbDraw : (v & 1) ? DbWhiteWins : DbBlackWins;
            const Position p = tricePlacementPosition(placement);
            ASSERT_EQ(probeBuiltinDb(state.builtin.get(), p), side) << writeFen(p) << " value " << v;
            const Position mirror = corvane::testing::colourReversed(p);
            const int mirrorSide = side == DbDraw ? DbDraw : side == DbWhiteWins ? DbBlackWins : DbWhiteWins;
            ASSERT_EQ(probeBuiltinDb(state.builtin.get(), mirror), mirrorSide) << writeFen(mirror);
            ASSERT_EQ(valueOf(mirror), v) << writeFen(mirror);
            ++compared;
        });
    }
    EXPECT_EQ(compared, placements);
    EXPECT_GT(compared, SetPieces == 4 ? 2'800'000u : 150'000u);
}

// Classic endings: the class is the known one, and along a best line (the
// winner takes the quickest win, the loser the longest loss) the distance
// falls by one each ply down to a side with no move or no piece.
TEST_F(DtwSet, ClassicEndingsPlayOut) {
    struct Case {
        const char* fen;
        const char* result;  // "win", "loss" or "draw" for the side to move
    };
    const Case cases[] = {
        {"W:WK14:BK27.", "draw"},           // a king against a king
        {"B:WK14:BK27.", "draw"},
        {"W:WK1,K2:BK27.", "win"},          // two kings against one
        {"B:WK1,K2:BK27.", "loss"},
        {"B:WK10,K11:BK31.", "loss"},
        {"W:W25,26:B5.", "win"},            // two men against one, far from the fight
        {"W:WK18,K22,K23:BK5.", "win"},     // three kings against one
    };
    for (const Case& c : cases) {
        Position p = positionFromFen(c.fen);
        if (popCount(p.white) + popCount(p.black) > SetPieces) continue;
        int v = valueOf(p);
        ASSERT_GE(v, 0) << c.fen;
        const std::string result = v == DtwDraw ? "draw" : (v & 1) ? "win" : "loss";
        EXPECT_EQ(result, c.result) << c.fen << " value " << v;
        if (v == DtwDraw) continue;
        for (int ply = 0; v > 0; ++ply) {
            MoveList list;
            generateMoves(list, p);
            ASSERT_GT(list.count, 0) << writeFen(p);
            int best = -1;
            Position bestNext{};
            for (const Move m : list) {
                Position next = p;
                makeMove(next, m);
                const bool gone = (next.sideToMove == White ? next.whiteCount : next.blackCount) == 0;
                const int n = gone ? 0 : valueOf(next);
                ASSERT_GE(n, 0) << writeFen(next);
                // The winner moves to the quickest loss, the loser to the longest win.
                const bool better = (v & 1) ? (n % 2 == 0 && (best < 0 || n < best)) : (n & 1 && n > best);
                if (better) {
                    best = n;
                    bestNext = next;
                }
            }
            ASSERT_EQ(best, v - 1) << "ply " << ply << " from " << c.fen << " at " << writeFen(p);
            if (best == 0) break;
            p = bestNext;
            v = best;
        }
    }
}

TEST_F(DtwSet, ChangedByteIsFound) {
    TempFolder base;
    const std::filesystem::path copy = base.path() / "copy";
    std::filesystem::create_directory(copy);
    // The files of up to three pieces are enough and quick to check.
    for (int f : filesUpTo(3))
        std::filesystem::copy_file(folder_->file(triceLayout(f).fileName), copy / triceLayout(f).fileName);
    // A win in n turned into a win in n + 2.
    const int f = filesUpTo(3).back();
    const std::vector<u8>& table = tables_[f];
    const auto at = std::find_if(table.begin(), table.end(), [](u8 v) { return v < DtwDraw && (v & 1) && v > 5; });
    ASSERT_NE(at, table.end());
    std::vector<u8> changed = table;
    changed[at - table.begin()] = static_cast<u8>(*at + 2);
    corvane::testing::writeFile((copy / triceLayout(f).fileName).string(), changed);
    DtwCheckReport report;
    const ToolRun run = checkSet(copy.string(), report);
    EXPECT_FALSE(run.ok);
    EXPECT_GE(report.disagreements, 1u);
    const std::string line = triceLayout(f).fileName + " entry " + std::to_string(at - table.begin()) + " ";
    EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
}

// Distances longer than a byte holds get 255 ("no answer"), and so does
// everything undecided that hangs on them. Reached here with the longest
// stored distance lowered to 41 plies on the three-piece set (whose longest
// win is 61): shorter results stay exact, longer ones become 255, draws
// stay draws or become 255, and the set still checks clean by the same rule.
TEST_F(DtwSet, DistancesBeyondAByteHaveNoAnswer) {
    TempFolder base;
    const SubFolder capped(base, "capped");
    constexpr int Longest = 41;
    ASSERT_TRUE(makeSet(capped.path(), 3, 2, nullptr, {}, Longest).ok);
    DtwCheckReport report;
    const ToolRun check = checkSet(capped.path(), report, Longest);
    EXPECT_TRUE(check.ok) << check.output;
    u64 beyond = 0;
    for (int f : filesUpTo(3)) {
        const std::string bytes = readBytes(capped.file(triceLayout(f).fileName));
        ASSERT_EQ(bytes.size(), tables_[f].size());
        for (std::size_t e = 0; e < bytes.size(); ++e) {
            const int full = tables_[f][e];
            const int v = static_cast<u8>(bytes[e]);
            if (full == DtwDraw) {
                EXPECT_TRUE(v == DtwDraw || v == DtwUnknown) << triceLayout(f).fileName << " " << e;
            } else if (full <= Longest) {
                EXPECT_EQ(v, full) << triceLayout(f).fileName << " " << e;
            } else {
                EXPECT_EQ(v, DtwUnknown) << triceLayout(f).fileName << " " << e;
                ++beyond;
            }
        }
    }
    EXPECT_GT(beyond, 0u);
    // The same set read with the full rule: the 255s are not what the moves give.
    EXPECT_FALSE(checkSet(capped.path(), report).ok);
}

TEST(DtwMake, OneThreadAndTwoMakeTheSameBytes) {
    TempFolder base;
    const std::filesystem::path one = base.path() / "one", two = base.path() / "two";
    ASSERT_TRUE(makeSet(one.string(), SetPieces, 1).ok);
    ASSERT_TRUE(makeSet(two.string(), SetPieces, 2).ok);
    for (int f : filesUpTo(SetPieces)) {
        const std::string name = triceLayout(f).fileName;
        EXPECT_EQ(readBytes((one / name).string()), readBytes((two / name).string())) << name;
    }
    EXPECT_EQ(readBytes((one / DtwManifestName).string()), readBytes((two / DtwManifestName).string()));
}

// An interrupted run keeps what it finished; the next run keeps those files,
// makes the rest and ends with the same set as a run in one go.
TEST(DtwMake, StopsAndResumes) {
    TempFolder base;
    const SubFolder straight(base, "straight"), resumed(base, "resumed");
    ASSERT_TRUE(makeSet(straight.path(), 3, 1).ok);
    std::atomic<bool> stop{false};
    const ToolRun first = makeSet(resumed.path(), 3, 2, &stop, [&](const std::string& line) {
        if (line.rfind("db_03_", 0) == 0) stop = true;
    });
    EXPECT_FALSE(first.ok);
    EXPECT_NE(first.output.find("Interrupted"), std::string::npos) << first.output;
    int present = 0;
    for (int f : filesUpTo(3)) {
        const std::string path = resumed.file(triceLayout(f).fileName);
        if (!std::filesystem::exists(path)) continue;
        ++present;
        EXPECT_EQ(std::filesystem::file_size(path), triceLayout(f).size);
    }
    EXPECT_GT(present, 4);
    EXPECT_LT(present, 16);
    for (const auto& entry : std::filesystem::directory_iterator(resumed.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();

    // A leftover of a file being written by a process that is gone is ours
    // to remove.
    const std::string leftover = "db_03_(2K0C_0K1C).tmp." + std::to_string(deadProcess()) + ".0";
    corvane::testing::writeFile(resumed.file(leftover), std::vector<u8>(100, 7));
    const ToolRun second = makeSet(resumed.path(), 3, 2);
    EXPECT_TRUE(second.ok) << second.output;
    EXPECT_NE(second.output.find("kept (finished before)"), std::string::npos);
    for (int f : filesUpTo(3)) {
        const std::string name = triceLayout(f).fileName;
        EXPECT_EQ(readBytes(straight.file(name)), readBytes(resumed.file(name))) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(resumed.file(leftover)));

    // A third run has nothing to do.
    const ToolRun third = makeSet(resumed.path(), 3, 1);
    EXPECT_TRUE(third.ok);
    EXPECT_EQ(third.output.find("positions"), std::string::npos) << third.output;
}

// Every state a stopped run can leave is resumed to the same set as a run
// in one go: a complete file the checksum list does not record (stopped
// after the file took its name, before the list was written), and a file
// the list records that is not there, with its temporary beside it
// (stopped after the list was written, before the file took its name).
TEST(DtwMake, ResumesFromEveryStateAStoppedRunLeaves) {
    TempFolder base;
    const SubFolder straight(base, "straight");
    ASSERT_TRUE(makeSet(straight.path(), 3, 1).ok);
    const std::string manifest = readBytes(straight.file(DtwManifestName));
    const std::string name = "db_03_(1K0C_2K0C)";
    const std::size_t line = manifest.find(name);
    ASSERT_NE(line, std::string::npos);
    const std::string withoutLine = manifest.substr(0, line) + manifest.substr(manifest.find('\n', line) + 1);
    const std::string temporary = name + ".tmp." + std::to_string(deadProcess()) + ".3";
    struct Case {
        const char* what;
        bool fileThere;
        bool recorded;
        const char* output;
    };
    const Case cases[] = {
        {"complete, not recorded", true, false, "kept (finished before, checked and recorded now)"},
        {"recorded, not there", false, true, " positions "},
        {"neither", false, false, " positions "},
    };
    for (const Case& c : cases) {
        const SubFolder resumed(base, std::string("resumed_") + (c.fileThere ? "1" : "0") + (c.recorded ? "1" : "0"));
        std::filesystem::copy(straight.path(), resumed.path());
        if (!c.fileThere) {
            std::filesystem::remove(resumed.file(name));
            corvane::testing::writeFile(resumed.file(temporary), std::vector<u8>(30, 1));
        }
        if (!c.recorded)
            corvane::testing::writeFile(resumed.file(DtwManifestName),
                                        std::vector<u8>(withoutLine.begin(), withoutLine.end()));
        const ToolRun run = makeSet(resumed.path(), 3, 1);
        EXPECT_TRUE(run.ok) << c.what << ": " << run.output;
        EXPECT_NE(run.output.find(name + " "), std::string::npos) << c.what;
        EXPECT_NE(run.output.find(c.output), std::string::npos) << c.what << ": " << run.output;
        for (const auto& entry : std::filesystem::directory_iterator(straight.path())) {
            const std::string file = entry.path().filename().string();
            EXPECT_EQ(readBytes(resumed.file(file)), readBytes(straight.file(file))) << c.what << " " << file;
        }
        EXPECT_FALSE(std::filesystem::exists(resumed.file(temporary))) << c.what;
    }
}

// Files of the set that no run of ours finished are never used or written
// over: a foreign file of the right size, a short one, one changed after.
TEST(DtwMake, RefusesFilesItDidNotFinish) {
    struct Case {
        const char* what;
        std::size_t size;
        bool madeBefore;
    };
    const Case cases[] = {{"foreign", 760, false}, {"short", 500, false}, {"changed", 760, true}};
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string name = "db_02_(0K1C_0K1C)";
        if (c.madeBefore) {
            ASSERT_TRUE(makeSet(folder.path().string(), 2, 1).ok);
        }
        const std::vector<u8> foreign(c.size, 1);
        corvane::testing::writeFile(folder.file(name), foreign);
        const ToolRun run = makeSet(folder.path().string(), 3, 1);
        EXPECT_FALSE(run.ok) << c.what;
        EXPECT_NE(run.output.find(name + " is in the way"), std::string::npos) << c.what << ": " << run.output;
        EXPECT_EQ(readBytes(folder.file(name)), std::string(foreign.begin(), foreign.end())) << c.what;
        EXPECT_FALSE(std::filesystem::exists(folder.file("db_03_(1K0C_2K0C)"))) << c.what;
    }
}

TEST(DtwCheck, RefusesIncompleteSets) {
    TempFolder folder;
    DtwCheckReport report;
    ToolRun run = checkSet(folder.path().string(), report);
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.output.find("No distance-to-win files"), std::string::npos);

    ASSERT_TRUE(makeSet(folder.path().string(), 3, 2).ok);
    std::filesystem::remove(folder.file("db_02_(1K0C_1K0C)"));
    run = checkSet(folder.path().string(), report);
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.output.find("db_02_(1K0C_1K0C) is missing"), std::string::npos) << run.output;

    corvane::testing::writeFile(folder.file("db_02_(1K0C_1K0C)"), std::vector<u8>(991, DtwDraw));
    run = checkSet(folder.path().string(), report);
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.output.find("db_02_(1K0C_1K0C) is 991 bytes, not 992"), std::string::npos) << run.output;

    std::filesystem::remove(folder.file("db_02_(1K0C_1K0C)"));
    std::filesystem::create_directory(folder.file("db_02_(1K0C_1K0C)"));
    run = checkSet(folder.path().string(), report);
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.output.find("db_02_(1K0C_1K0C) is a folder, not a file"), std::string::npos) << run.output;
}

TEST(DtwFiles, SolveOrderLeadsOnlyIntoSolvedMaterials) {
    const std::vector<int> order = dtwSolveOrder(6);
    ASSERT_EQ(order.size(), 81u);
    std::vector<int> rank(TriceFileCount, -1);
    for (std::size_t k = 0; k < order.size(); ++k) rank[order[k]] = int(k);
    auto swappedOf = [](int f) {
        const int* m = triceLayout(f).material;
        return triceFileOf(m[2], m[3], m[0], m[1]);
    };
    auto pairFirst = [&](int f) { return std::min(rank[f], rank[swappedOf(f)]); };
    auto pairLast = [&](int f) { return std::max(rank[f], rank[swappedOf(f)]); };
    for (int f = 0; f < TriceFileCount; ++f) {
        const int* m = triceLayout(f).material;
        const int swapped = triceFileOf(m[2], m[3], m[0], m[1]);
        EXPECT_LE(std::abs(rank[f] - rank[swapped]), 1);
        // A crowning of either side, and a capture of either side's piece.
        const int crowned[2] = {m[1] ? triceFileOf(m[0] + 1, m[1] - 1, m[2], m[3]) : -1,
                                m[3] ? triceFileOf(m[0], m[1], m[2] + 1, m[3] - 1) : -1};
        for (int c : crowned)
            if (c >= 0) {
                EXPECT_LT(pairLast(c), pairFirst(f)) << triceLayout(f).fileName;
            }
        for (int g = 0; g < 4; ++g) {
            if (!m[g]) continue;
            int less[4] = {m[0], m[1], m[2], m[3]};
            --less[g];
            const int c = triceFileOf(less[0], less[1], less[2], less[3]);
            if (c >= 0) {
                EXPECT_LT(pairLast(c), pairFirst(f)) << triceLayout(f).fileName;
            }
        }
    }
}

// The walk in entry order meets entry 0, 1, 2, ... as the probe numbers them.
TEST(DtwFiles, PlacementWalkFollowsTheEntryOrder) {
    for (int f = 0; f < TriceFileCount; ++f) {
        const TriceLayout& layout = triceLayout(f);
        if (layout.size > (SetPieces == 4 ? 130'000u : 30'000u)) continue;
        u64 entry = 0;
        bool inOrder = true;
        forEachTricePlacement(f, [&](const TricePlacement& p) {
            if (inOrder && triceEntry(f, p) != i64(entry)) inOrder = false;
            ++entry;
        });
        EXPECT_TRUE(inOrder) << layout.fileName;
        EXPECT_EQ(entry, layout.size) << layout.fileName;
    }
}

}  // namespace
