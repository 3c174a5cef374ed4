// Trice file layouts, entry numbering, loading and probing.
//
// Entry numbers are computed by counting, not by search: for each element
// of the key in turn, every smaller value it could take (with the elements
// before it unchanged) is weighed by the number of ways to complete the
// placement. Completions only depend on how many free squares are left in
// each of three regions of the normalised board (1-4, 5-28, 29-32), because
// every group's squares are a union of them: kings anywhere, S men 5-32, O
// men 1-28. A per-file table of those completion counts makes a probe a few
// hundred additions.
#include "egdb/trice.h"

#include "base/aligned_memory.h"
#include "base/file.h"
#include "egdb/dtw.h"
#include "egdb/trice_layout.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#ifndef _WIN32
#include <sys/mman.h>
#endif
#include <vector>

namespace corvane {
namespace {

constexpr int RegionLow = 0;   // normalised squares 1-4
constexpr int RegionMid = 1;   // 5-28
constexpr int RegionHigh = 2;  // 29-32
constexpr int RegionSizes[3] = {4, 24, 4};

constexpr int regionOf(int q) { return q <= 4 ? RegionLow : q <= 28 ? RegionMid : RegionHigh; }

// Square masks use bit q - 1 for normalised square q.
constexpr u32 RegionMask[3] = {0x0000000fu, 0x0ffffff0u, 0xf0000000u};
constexpr int GroupRegions[4] = {0b111, 0b110, 0b111, 0b011};  // SK, SM, OK, OM

u32 maskOfRegions(int regions) {
    u32 m = 0;
    for (int r = 0; r < 3; ++r)
        if (regions & (1 << r)) m |= RegionMask[r];
    return m;
}

// Binomial coefficients C(n, k) for n up to 32 and k up to 3.
struct Binomials {
    u64 c[33][4] = {};
    constexpr Binomials() {
        for (int n = 0; n <= 32; ++n) {
            c[n][0] = 1;
            for (int k = 1; k <= 3 && k <= n; ++k) c[n][k] = c[n - 1][k - 1] + (k <= n - 1 ? c[n - 1][k] : 0);
        }
    }
};
constexpr Binomials binomials;

inline u64 choose(int n, int k) { return n < 0 || k < 0 || k > 3 ? 0 : binomials.c[n][k]; }

// A file's layout with its completion counts: ways(g, free) is the number
// of ways to place groups g.. of the key on the free squares.
struct Layout {
    TriceLayout info;
    std::vector<u64> waysTable;  // (groupCount + 1) x 5 x 25 x 5

    u64 ways(int g, const int f[3]) const {
        if (f[0] < 0 || f[1] < 0 || f[2] < 0) return 0;
        return waysTable[((std::size_t(g) * 5 + std::size_t(f[0])) * 25 + std::size_t(f[1])) * 5 +
                         std::size_t(f[2])];
    }
};

std::string fileNameOf(const int m[4]) {
    char text[32];
    std::snprintf(text, sizeof text, "db_%02d_(%dK%dC_%dK%dC)", m[0] + m[1] + m[2] + m[3], m[0], m[1],
                  m[2], m[3]);
    return text;
}

// Reads one file's key text, e.g. "OM(++) SM+ OK-".
bool parseKey(const char* key, Layout& layout) {
    TriceLayout& info = layout.info;
    info.groupCount = 0;
    bool seen[4] = {};
    for (const char* p = key; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        if (info.groupCount == 4 || !p[1] || !p[2]) return false;
        const int group = p[0] == 'S' ? (p[1] == 'K' ? GroupSK : GroupSM) : (p[1] == 'K' ? GroupOK : GroupOM);
        TriceKeyGroup g{group, info.material[group], false, false, false, false};
        if (p[2] == '(') {
            if (!p[3] || !p[4] || p[5] != ')' || (group != GroupSM && group != GroupOM)) return false;
            g.split = true;
            g.zoneUp = p[3] == '+';
            g.restUp = p[4] == '+';
            p += 6;
        } else {
            g.up = p[2] == '+';
            p += 3;
        }
        if (seen[group] || g.count == 0) return false;
        seen[group] = true;
        info.groups[info.groupCount++] = g;
    }
    for (int group = 0; group < 4; ++group)
        if (info.material[group] > 0 && !seen[group]) return false;
    return true;
}

void buildWays(Layout& layout) {
    const int n = layout.info.groupCount;
    layout.waysTable.assign(std::size_t(n + 1) * 625, 0);
    for (int g = n; g >= 0; --g)
        for (int a = 0; a <= 4; ++a)
            for (int b = 0; b <= 24; ++b)
                for (int c = 0; c <= 4; ++c) {
                    u64 total = 0;
                    if (g == n) {
                        total = 1;
                    } else {
                        const TriceKeyGroup& grp = layout.info.groups[g];
                        const int regions = GroupRegions[grp.group];
                        const int m = grp.count;
                        for (int ka = 0; ka <= m; ++ka)
                            for (int kb = 0; ka + kb <= m; ++kb) {
                                const int kc = m - ka - kb;
                                if ((ka && !(regions & 1)) || (kb && !(regions & 2)) || (kc && !(regions & 4)))
                                    continue;
                                const u64 w = choose(a, ka) * choose(b, kb) * choose(c, kc);
                                if (!w) continue;
                                const int rest[3] = {a - ka, b - kb, c - kc};
                                total += w * layout.ways(g + 1, rest);
                            }
                    }
                    layout.waysTable[((std::size_t(g) * 5 + std::size_t(a)) * 25 + std::size_t(b)) * 5 +
                                     std::size_t(c)] = total;
                }
    const int all[3] = {4, 24, 4};
    layout.info.size = layout.ways(0, all);
}

struct Layouts {
    Layout files[TriceFileCount];
    int fileOf[4][4][4][4];

    Layouts() {
        for (auto& a : fileOf)
            for (auto& b : a)
                for (auto& c : b)
                    for (int& d : c) d = -1;
        for (int k = 0; k < TriceFileCount; ++k) {
            const TriceFileKey& key = triceFileKeys[k];
            Layout& layout = files[k];
            layout.info.material[GroupSK] = key.sk;
            layout.info.material[GroupSM] = key.sm;
            layout.info.material[GroupOK] = key.ok;
            layout.info.material[GroupOM] = key.om;
            layout.info.fileName = fileNameOf(layout.info.material);
            if (!parseKey(key.key, layout)) layout.info.groupCount = 0;  // never with our data; the tests check
            buildWays(layout);
            fileOf[key.sk][key.sm][key.ok][key.om] = k;
        }
    }
};

const Layouts& layouts() {
    static const Layouts all;
    return all;
}

// Adds the weight of every value smaller than each element of one part of
// the key (a group, or a split group's zone or rest), the elements before
// it fixed. squares: the part's squares; allowed: the squares the part may
// use; later(free) counts the completions after the part is placed. The
// part's squares are taken out of freeMask/free.
template <class Later>
u64 rankPart(const int* squares, int m, u32 allowed, bool up, u32& freeMask, int free[3], const Later& later) {
    int x[3];
    for (int i = 0; i < m; ++i) x[i] = up ? squares[i] : 33 - squares[i];
    for (int i = 1; i < m; ++i)  // at most three: sort from the largest down
        for (int j = i; j > 0 && x[j - 1] < x[j]; --j) std::swap(x[j - 1], x[j]);
    u64 sum = 0;
    for (int i = 0; i < m; ++i) {
        const int k = m - 1 - i;  // elements still to come in this part
        int below[3] = {0, 0, 0};
        for (int y = 1; y < x[i]; ++y) {
            const int q = up ? y : 33 - y;
            const u32 bit = 1u << (q - 1);
            if (!(allowed & freeMask & bit)) continue;
            const int r = regionOf(q);
            --free[r];
            if (k == 0) {
                sum += later(free);
            } else {
                for (int ka = 0; ka <= k; ++ka)
                    for (int kb = 0; ka + kb <= k; ++kb) {
                        const int kc = k - ka - kb;
                        const u64 w = choose(below[0], ka) * choose(below[1], kb) * choose(below[2], kc);
                        if (!w) continue;
                        const int rest[3] = {free[0] - ka, free[1] - kb, free[2] - kc};
                        sum += w * later(rest);
                    }
            }
            ++free[r];
            ++below[r];
        }
        const int q = up ? x[i] : 33 - x[i];
        freeMask &= ~(1u << (q - 1));
        --free[regionOf(q)];
    }
    return sum;
}

i64 entryOf(const Layout& layout, const TricePlacement& p) {
    const TriceLayout& info = layout.info;
    if (info.groupCount == 0) return -1;
    u32 occupied = 0;
    for (int group = 0; group < 4; ++group) {
        if (p.count[group] != info.material[group]) return -1;
        const u32 allowed = maskOfRegions(GroupRegions[group]);
        for (int i = 0; i < p.count[group]; ++i) {
            const int q = p.squares[group][i];
            if (q < 1 || q > 32) return -1;
            const u32 bit = 1u << (q - 1);
            if ((occupied & bit) || !(allowed & bit)) return -1;
            occupied |= bit;
        }
    }

    u32 freeMask = 0xffffffffu;
    int free[3] = {RegionSizes[0], RegionSizes[1], RegionSizes[2]};
    u64 entry = 0;
    for (int g = 0; g < info.groupCount; ++g) {
        const TriceKeyGroup& grp = info.groups[g];
        const int* squares = p.squares[grp.group];
        const int m = grp.count;
        auto after = [&](const int f[3]) { return layout.ways(g + 1, f); };
        if (!grp.split) {
            entry += rankPart(squares, m, maskOfRegions(GroupRegions[grp.group]), grp.up, freeMask, free, after);
            continue;
        }
        const int zone = grp.group == GroupSM ? RegionHigh : RegionLow;
        int zoneSquares[3], restSquares[3];
        int z = 0, r = 0;
        for (int i = 0; i < m; ++i) {
            if (regionOf(squares[i]) == zone)
                zoneSquares[z++] = squares[i];
            else
                restSquares[r++] = squares[i];
        }
        // Placements with fewer pieces outside the zone come first.
        for (int fewer = 0; fewer < r; ++fewer) {
            const u64 w = choose(free[zone], m - fewer) * choose(free[RegionMid], fewer);
            if (!w) continue;
            int rest[3] = {free[0], free[1], free[2]};
            rest[zone] -= m - fewer;
            rest[RegionMid] -= fewer;
            entry += w * layout.ways(g + 1, rest);
        }
        auto afterZone = [&](const int f[3]) {
            const int rest[3] = {f[0], f[1] - r, f[2]};
            return choose(f[1], r) * layout.ways(g + 1, rest);
        };
        entry += rankPart(zoneSquares, z, RegionMask[zone], grp.zoneUp, freeMask, free, afterZone);
        entry += rankPart(restSquares, r, RegionMask[RegionMid], grp.restUp, freeMask, free, after);
    }
    return static_cast<i64>(entry);
}

// Table memory: large tables sit on 2 MB boundaries and ask for huge pages,
// which makes loading (far fewer page faults) and probing (fewer TLB
// misses) faster.
using TableMemory = AlignedPtr<u8[]>;

TableMemory allocateTable(u64 size) {
    constexpr u64 HugePage = u64(2) << 20;
    if (size < HugePage) return TableMemory(static_cast<u8*>(allocateAligned(64, size)));
    void* p = allocateAligned(HugePage, size);
#ifndef _WIN32
    if (p) madvise(p, (size + HugePage - 1) / HugePage * HugePage, MADV_HUGEPAGE);
#endif
    return TableMemory(static_cast<u8*>(p));
}

}  // namespace

const TriceLayout& triceLayout(int file) { return layouts().files[file].info; }

int triceFileOf(int sk, int sm, int ok, int om) {
    if (sk < 0 || sm < 0 || ok < 0 || om < 0 || sk > 3 || sm > 3 || ok > 3 || om > 3) return -1;
    return layouts().fileOf[sk][sm][ok][om];
}

i64 triceEntry(int file, const TricePlacement& placement) {
    if (file < 0 || file >= TriceFileCount) return -1;
    return entryOf(layouts().files[file], placement);
}

bool tricePlacementOf(const Position& position, TricePlacement& p) {
    const int stm = position.sideToMove;
    const u32 own = stm == White ? position.white : position.black;
    const u32 opp = stm == White ? position.black : position.white;
    const int ownCount = std::popcount(own);
    const int oppCount = std::popcount(opp);
    if (ownCount == 0 || ownCount > 3 || oppCount == 0 || oppCount > 3) return false;
    p = TricePlacement{};
    for (u32 pieces = own | opp; pieces; pieces &= pieces - 1) {
        const int bit = std::countr_zero(pieces);
        const u32 b = 1u << bit;
        const int square = bitToSquare(bit);
        const int q = stm == White ? square : 33 - square;
        const bool king = position.kings & b;
        const int group = (own & b) ? (king ? GroupSK : GroupSM) : (king ? GroupOK : GroupOM);
        p.squares[group][p.count[group]++] = q;
    }
    return true;
}

namespace {

std::string triceProblem;

// Lines of makedtw's checksum list: "name size checksum" (decimal size,
// hexadecimal checksum). Lines it cannot read are left out, so their files
// count as unlisted.
std::vector<TriceChecksumList::Entry> readChecksumLines(const std::string& text) {
    std::vector<TriceChecksumList::Entry> listed;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        char name[64];
        unsigned long long size = 0, sum = 0;
        if (std::sscanf(line.c_str(), "%63s %llu %llx", name, &size, &sum) == 3) listed.push_back({name, size, sum});
    }
    return listed;
}

// The first bytes of a file that makedtw finished are never all zero (a
// zero is a position whose side to move has no move, and no file starts
// with a block of those): a file of the right size full of zeros was
// made to that size and never written.
constexpr u64 FirstBlockBytes = 4096;

}  // namespace

TriceChecksumList readTriceChecksumList(const std::string& folder) {
    TriceChecksumList list;
    list.path = folder + "/" + DtwManifestName;
    const WholeFile file = readRegularFile(list.path, TriceChecksumList::MaxBytes);
    if (file.status == ReadStatus::CannotOpen) {
        std::error_code error;
        if (!std::filesystem::exists(list.path, error) && !error) return list;
        list.present = true;
        list.problem = list.path + " cannot be opened";
        return list;
    }
    list.present = true;
    if (!file.ok()) {
        std::error_code error;
        if (std::filesystem::is_directory(list.path, error))
            list.problem = list.path + " is a folder, not makedtw's checksum list";
        else if (file.status == ReadStatus::NotRegular)
            list.problem = list.path + " is not a regular file (a pipe or a device)";
        else
            list.problem = list.path + " " + readProblemText(file.status, TriceChecksumList::MaxBytes);
        return list;
    }
    list.entries = readChecksumLines(file.bytes);
    return list;
}

std::string TriceChecksumList::problemWith(const std::string& filePath, const std::string& fileName, u64 size) const {
    if (!present || !problem.empty()) return problem;
    const auto entry =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == fileName; });
    if (entry == entries.end()) return filePath + " is not in " + path + " (no makedtw run finished it)";
    if (entry->size != size) return filePath + " has another size in " + path;
    return {};
}

std::string TriceChecksumList::problemWith(const std::string& filePath, const std::string& fileName, const u8* data,
                                           u64 size) const {
    if (!present) {
        for (u64 i = 0; i < std::min(size, FirstBlockBytes); ++i)
            if (data[i] != 0) return {};
        return filePath + " holds only zeros at its start (a file made to its size but never written; makedtw "
                          "writes the set and its checksum list " + DtwManifestName + ")";
    }
    std::string why = problemWith(filePath, fileName, size);
    if (!why.empty()) return why;
    const auto entry =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == fileName; });
    if (dtwChecksum(data, size) != entry->checksum) return filePath + " does not match its checksum in " + path;
    return {};
}

std::string triceFileShapeProblem(const std::string& path, u64 size) {
    const ReadStatus status = checkRegularFile(path, size);
    if (status == ReadStatus::CannotOpen) {
        std::error_code error;
        return path + (std::filesystem::exists(path, error) ? " cannot be opened" : " is missing");
    }
    if (status != ReadStatus::Read && status != ReadStatus::TooLarge) {
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) return path + " is a folder, not a file";
        if (status == ReadStatus::NotRegular) return path + " is not a regular file (a pipe or a device)";
        return path + " " + readProblemText(status, size);
    }
    std::error_code error;
    const std::uintmax_t actual = std::filesystem::file_size(path, error);
    if (error) return path + " cannot be read";
    if (actual != size) return path + " is " + std::to_string(actual) + " bytes, not " + std::to_string(size);
    return {};
}

// The tables of a set read from a folder and checked, not yet probed.
struct TriceSet {
    TableMemory tables[TriceFileCount];
};

void TriceSetDeleter::operator()(TriceSet* set) const { delete set; }

TriceSetPtr readTriceSet(const std::string& folder, std::string& problem) {
    problem.clear();
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        problem = folder + " does not exist";
        return nullptr;
    }
    if (!std::filesystem::is_directory(folder, error)) {
        problem = folder + " is not a folder";
        return nullptr;
    }
    const TriceChecksumList list = readTriceChecksumList(folder);
    if (!list.problem.empty()) {
        problem = list.problem;
        return nullptr;
    }
    // Shapes first, for every file: cheap, and a set that is not whole is
    // never read.
    for (int k = 0; k < TriceFileCount; ++k) {
        const TriceLayout& info = triceLayout(k);
        const std::string path = folder + "/" + info.fileName;
        problem = triceFileShapeProblem(path, info.size);
        if (problem.empty()) problem = list.present ? list.problemWith(path, info.fileName, info.size) : "";
        if (!problem.empty()) return nullptr;
    }
    TriceSetPtr set(new (std::nothrow) TriceSet);
    if (!set) {
        problem = "no memory for the files of " + folder;
        return nullptr;
    }
    for (int k = 0; k < TriceFileCount; ++k) {
        const TriceLayout& info = triceLayout(k);
        const std::string path = folder + "/" + info.fileName;
        // Checked again just before the open: a FIFO put in place since
        // would wait for a writer for ever.
        problem = triceFileShapeProblem(path, info.size);
        if (!problem.empty()) return nullptr;
        const File file(path, "rb");
        if (!file) {
            problem = path + " cannot be opened";
            return nullptr;
        }
        set->tables[k] = allocateTable(info.size);
        if (!set->tables[k]) {
            problem = "no memory for " + path;
            return nullptr;
        }
        if (std::fread(set->tables[k].get(), 1, info.size, file.get()) != info.size) {
            problem = path + " cannot be read";
            return nullptr;
        }
        problem = list.problemWith(path, info.fileName, set->tables[k].get(), info.size);
        if (!problem.empty()) return nullptr;
    }
    return set;
}

void useTriceSet(EndgameDbState& state, TriceSetPtr set) {
    state.trice = std::move(set);
    state.builtin.reset();
    state.maxPieces = 6;
    state.maxWhitePieces = 3;
    state.maxBlackPieces = 3;
    state.kind = DbKind::Trice;
    state.driver.reset();
    state.fromResource = false;
    state.loaded = true;
    triceProblem.clear();
}

const std::string& triceDbProblem() { return triceProblem; }

void loadTriceDb(EndgameDbState& state, const std::string& folder) {
    state.maxPieces = 6;
    state.maxWhitePieces = 3;
    state.maxBlackPieces = 3;
    state.kind = DbKind::Trice;
    state.driver.reset();
    state.trice.reset();
    triceProblem.clear();
    state.loaded = false;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return;
    std::string problem;
    TriceSetPtr set = readTriceSet(folder, problem);
    if (!set) {
        triceProblem = "Distance-to-win files not used : " + problem;
        return;
    }
    useTriceSet(state, std::move(set));
}

DbAnswer probeTriceDb(const TriceSet* set, const Position& position) {
    constexpr DbAnswer none{};
    if (!set) return none;
    TricePlacement p;
    if (!tricePlacementOf(position, p)) return none;
    const int file = triceFileOf(p.count[GroupSK], p.count[GroupSM], p.count[GroupOK], p.count[GroupOM]);
    if (file < 0 || !set->tables[file]) return none;
    const i64 entry = triceEntry(file, p);
    if (entry < 0 || u64(entry) >= triceLayout(file).size) return none;
    const int n = set->tables[file][entry];
    if (n == 255) return none;
    if (n == 254) return {Outcome::Draw};
    return {(n & 1) ? Outcome::Win : Outcome::Loss, n};
}

}  // namespace corvane
