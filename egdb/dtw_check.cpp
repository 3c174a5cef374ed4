// The distance-to-win checker: a one-ply lookahead over every entry.
//
// Each file is walked by placing its four piece groups on every choice of
// squares; the entry is found with the probe's own numbering
// (triceEntry), and every entry must be met exactly once. The position's
// moves are made on the board and each result is read from the files the
// way the engine reads them; the entry must hold the best outcome for the
// side to move: the quickest win over a move to a lost position, else a draw
// when a move draws, else the longest loss. With the same rule at every
// entry the whole set is right: a value that claims a win or loss leads by
// the values themselves to the end of the game in that many plies.
#include "egdb/dtw.h"

#include "base/file.h"
#include "board/movegen.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

namespace corvane {
namespace {

// The choices of k squares out of a set of allowed squares, as masks of
// normalised squares (bit q - 1 for square q).
std::vector<u32> choicesOf(u32 allowed, int k) {
    // Recursive: takes each allowed bit in turn as the lowest of the choice and fills the other k
    // - 1 from the bits above it, so no set appears twice. For allowed 0b111 and k = 2 this gives
    // 0b011, 0b101, 0b110. When fewer than k bits are left, nothing is added.
    std::vector<u32> out;
    if (k == 0) {
        // One empty mask, not an empty list: a group without pieces must still give its loop one
        // pass.
        out.push_back(0);
        return out;
    }
    for (u32 rest = allowed; rest; rest &= rest - 1) {
        const u32 low = rest & (0u - rest);
        for (u32 more : choicesOf(rest & ~low & ~(low | (low - 1)), k - 1)) out.push_back(low | more);
    }
    return out;
}

// One entry whose stored value differs from the one its moves give. Ordered by file and entry,
// because the workers find them in no fixed order.
struct Disagreement {
    int file;
    u64 entry;
    int stored;
    int expected;
    std::string fen;
    bool operator<(const Disagreement& o) const { return file != o.file ? file < o.file : entry < o.entry; }
};

// Works out an entry's value from its successors. It changes nothing after construction, so all
// workers share one instance.
class Checker {
public:
    Checker(const std::vector<std::vector<u8>>& tables, int longest) : tables_(tables), longest_(longest) {}

    // The value the moves give, -1 when a file it needs is not loaded.
    int expected(const Position& p) const {
        MoveList list;
        generateMoves(list, p);
        if (list.count == 0) return 0;
        // 1000 stands for no win found; a real win is at most 253.
        int bestWin = 1000, longestLoss = 0;
        bool draw = false, unknown = false;
        for (int m = 0; m < list.count; ++m) {
            Position next = p;
            makeMove(next, list.moves[m]);
            // The side now to move has lost its last piece, so the game is over and no file is
            // asked.
            if ((next.sideToMove == White ? next.whiteCount : next.blackCount) == 0) {
                bestWin = 1;
                continue;
            }
            TricePlacement placement;
            if (!tricePlacementOf(next, placement)) return -1;
            const int file = triceFileOf(placement.count[GroupSK], placement.count[GroupSM],
                                         placement.count[GroupOK], placement.count[GroupOM]);
            if (file < 0 || tables_[file].empty()) return -1;
            const i64 entry = triceEntry(file, placement);
            if (entry < 0 || u64(entry) >= tables_[file].size()) return -1;
            // The value is from the opponent's view, one ply later. An even 4 means the opponent
            // loses in 4, so this move wins in 5; an odd 7 means the opponent wins in 7, so this
            // move loses in 8.
            const int v = tables_[file][entry];
            if (v == DtwUnknown)
                unknown = true;
            else if (v == DtwDraw)
                draw = true;
            else if (v % 2 == 0)
                bestWin = std::min(bestWin, v + 1);
            else
                longestLoss = std::max(longestLoss, v + 1);
        }
        // A known win stands even beside an unanswered move, which could at best be a longer win.
        // Without one, an unanswered move outranks a draw, since it might itself win.
        if (bestWin < 1000) return bestWin;
        if (unknown) return DtwUnknown;
        if (draw) return DtwDraw;
        // A move to 253 gives a loss in 254, which would read as a draw, so it becomes 255. Wins
        // need no such test: longest_ is odd, so an even value below it plus 1 still fits.
        return longestLoss > longest_ ? DtwUnknown : longestLoss;
    }

private:
    // A reference, so the tables must outlive the checker.
    const std::vector<std::vector<u8>>& tables_;
    int longest_;
};

}  // namespace

bool checkDtwFiles(const DtwRunOptions& options, DtwCheckReport& report) {
    report = DtwCheckReport{};
    const auto start = std::chrono::steady_clock::now();
    auto print = [&](const std::string& line) {
        if (options.print) options.print(line);
    };
    const int threads = std::clamp(options.threads, 1, 64);
    std::error_code ec;
    if (!std::filesystem::is_directory(options.folder, ec)) {
        print(formatText("%s is not a folder\n", options.folder.c_str()));
        return false;
    }

    // The largest piece count present decides the set to check.
    int pieces = 0;
    for (int file = 0; file < TriceFileCount; ++file) {
        const TriceLayout& layout = triceLayout(file);
        const int total = layout.material[0] + layout.material[1] + layout.material[2] + layout.material[3];
        if (total <= options.pieces && std::filesystem::exists(options.folder + "/" + layout.fileName, ec))
            pieces = std::max(pieces, total);
    }
    if (pieces == 0) {
        print(formatText("No distance-to-win files in %s\n", options.folder.c_str()));
        return false;
    }
    report.pieces = pieces;

    std::vector<std::vector<u8>> tables(TriceFileCount);
    std::vector<int> files;
    bool complete = true;
    for (int file = 0; file < TriceFileCount; ++file) {
        const TriceLayout& layout = triceLayout(file);
        const int total = layout.material[0] + layout.material[1] + layout.material[2] + layout.material[3];
        if (total > pieces) continue;
        files.push_back(file);
        const std::string path = options.folder + "/" + layout.fileName;
        // Nothing is opened before it is known to be a regular file of its
        // size (a FIFO would wait for a writer for ever).
        const std::string shape = triceFileShapeProblem(path, layout.size);
        if (!shape.empty()) {
            print(shape + "\n");
            complete = false;
            continue;
        }
        WholeFile read = readWholeFile<std::vector<u8>>(path, layout.size);
        if (!read.ok() || read.bytes.size() != layout.size) {
            print(formatText("%s cannot be read\n", path.c_str()));
            complete = false;
            continue;
        }
        tables[file] = std::move(read.bytes);
        if (options.stop && options.stop->load()) {
            print("Interrupted.\n");
            return false;
        }
    }
    if (!complete) {
        print(formatText("The files of up to %d pieces in %s are not complete: nothing checked\n", pieces,
                         options.folder.c_str()));
        return false;
    }

    // The checksum list, held to the engine's rules: a set the engine would
    // refuse does not pass, whatever its values.
    const TriceChecksumList list = readTriceChecksumList(options.folder);
    u64 listProblems = 0;
    if (!list.problem.empty()) {
        print(list.problem + "\n");
        ++listProblems;
    } else {
        for (int file : files) {
            const TriceLayout& layout = triceLayout(file);
            const std::string why = list.problemWith(options.folder + "/" + layout.fileName, layout.fileName,
                                                     tables[file].data(), layout.size);
            if (why.empty()) continue;
            print(why + "\n");
            ++listProblems;
        }
        if (!list.present && listProblems == 0)
            print(formatText("No %s beside the files: they are checked by their values only\n", list.path.c_str()));
    }

    const Checker checker(tables, std::clamp(options.longest | 1, 1, 253));
    std::mutex lock;
    std::vector<Disagreement> found;
    constexpr std::size_t KeepFound = 1000;
    constexpr std::size_t ShowFound = 10;
    bool missingFile = false;
    for (int file : files) {
        const auto fileStart = std::chrono::steady_clock::now();
        const TriceLayout& layout = triceLayout(file);
        const int* m = layout.material;
        // Groups: S kings anywhere, S men on 5-32, O kings anywhere, O men on 1-28.
        const std::vector<u32> choices[4] = {choicesOf(0xffffffffu, m[0]), choicesOf(0xfffffff0u, m[1]),
                                             choicesOf(0xffffffffu, m[2]), choicesOf(0x0fffffffu, m[3])};
        const u64 outer = choices[0].size() * choices[1].size();
        std::vector<u64> seen((layout.size + 63) / 64, 0);
        std::atomic<u64> checked{0}, wrong{0}, outside{0}, twice{0}, missing{0};
        std::atomic<u64> next{0};
        auto worker = [&] {
            u64 localChecked = 0, localWrong = 0;
            for (u64 k; (k = next.fetch_add(1)) < outer;) {
                if (options.stop && options.stop->load(std::memory_order_relaxed)) break;
                const u32 sk = choices[0][k / choices[1].size()];
                const u32 sm = choices[1][k % choices[1].size()];
                if (sk & sm) continue;
                for (u32 ok : choices[2]) {
                    if (ok & (sk | sm)) continue;
                    for (u32 om : choices[3]) {
                        if (om & (sk | sm | ok)) continue;
                        TricePlacement placement{};
                        const u32 groups[4] = {sk, sm, ok, om};
                        for (int g = 0; g < 4; ++g)
                            for (u32 s = groups[g]; s; s &= s - 1)
                                placement.squares[g][placement.count[g]++] = std::countr_zero(s) + 1;
                        const i64 entry = triceEntry(file, placement);
                        if (entry < 0 || u64(entry) >= layout.size) {
                            ++outside;
                            continue;
                        }
                        const u64 bit = u64(1) << (entry & 63);
                        if (std::atomic_ref<u64>(seen[entry >> 6]).fetch_or(bit, std::memory_order_relaxed) & bit) {
                            ++twice;
                            continue;
                        }
                        const Position p = tricePlacementPosition(placement);
                        const int want = checker.expected(p);
                        if (want < 0) {
                            ++missing;
                            continue;
                        }
                        ++localChecked;
                        const int stored = tables[file][entry];
                        if (stored == want) continue;
                        ++localWrong;
                        std::lock_guard<std::mutex> hold(lock);
                        if (found.size() < KeepFound) found.push_back({file, u64(entry), stored, want, writeFen(p)});
                    }
                }
            }
            checked += localChecked;
            wrong += localWrong;
        };
        std::vector<std::thread> helpers;
        for (int t = 1; t < threads; ++t) {
            try {
                helpers.emplace_back(worker);
            } catch (const std::system_error&) {
                break;
            }
        }
        worker();
        for (std::thread& t : helpers) t.join();
        if (options.stop && options.stop->load()) {
            print("Interrupted.\n");
            return false;
        }
        const u64 covered = checked + missing;
        if (outside || twice || covered != layout.size) {
            print(formatText("%s: the placements do not match the entries (%llu outside, %llu twice, %llu of %llu "
                             "covered)\n",
                             layout.fileName.c_str(), static_cast<unsigned long long>(outside.load()),
                             static_cast<unsigned long long>(twice.load()), static_cast<unsigned long long>(covered),
                             static_cast<unsigned long long>(layout.size)));
            ++report.disagreements;
        }
        if (missing) missingFile = true;
        report.checked += checked;
        report.disagreements += wrong;
        print(formatText("%-18s %11llu entries checked, %llu disagreements, %.1f s\n", layout.fileName.c_str(),
                         static_cast<unsigned long long>(checked.load()), static_cast<unsigned long long>(wrong.load()),
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - fileStart).count()));
    }
    std::sort(found.begin(), found.end());
    for (std::size_t k = 0; k < found.size() && k < ShowFound; ++k) {
        const Disagreement& d = found[k];
        print(formatText("  %s entry %llu (%s): the file has %d, the moves give %d\n",
                         triceLayout(d.file).fileName.c_str(), static_cast<unsigned long long>(d.entry), d.fen.c_str(),
                         d.stored, d.expected));
    }
    if (missingFile) {
        print("Some moves lead into files that were not loaded\n");
        ++report.disagreements;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string listNote =
        listProblems == 0 ? ""
                          : formatText("; %llu problem%s with %s (the engine does not use such a set)",
                                       static_cast<unsigned long long>(listProblems), listProblems == 1 ? "" : "s",
                                       list.path.c_str());
    print(formatText("Checked %llu entries of %llu files (up to %d pieces) in %.1f s: %llu disagreements%s\n",
                     static_cast<unsigned long long>(report.checked),
                     static_cast<unsigned long long>(files.size()), pieces, seconds,
                     static_cast<unsigned long long>(report.disagreements), listNote.c_str()));
    report.listProblems = listProblems;
    return report.disagreements == 0 && listProblems == 0;
}

}  // namespace corvane
