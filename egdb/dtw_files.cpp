// What the distance-to-win generator and checker share: the walk over a
// file's placements in entry order, the solving order of the materials and
// the checksum of the manifest.
#include "egdb/dtw.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace corvane {
namespace {

// Normalised squares each group may use, as masks with bit q - 1 for q.
constexpr u32 KingSquares = 0xffffffffu;
constexpr u32 SideManSquares = 0xfffffff0u;   // S men: 5-32
constexpr u32 OtherManSquares = 0x0fffffffu;  // O men: 1-28
constexpr u32 SideManZone = 0xf0000000u;      // 29-32
constexpr u32 OtherManZone = 0x0000000fu;     // 1-4
constexpr u32 MiddleSquares = 0x0ffffff0u;    // 5-28

u32 groupSquares(int group) {
    return group == GroupSM ? SideManSquares : group == GroupOM ? OtherManSquares : KingSquares;
}

// Walks the placements in key order, one key part after another.
class PlacementWalk {
public:
    PlacementWalk(const TriceLayout& layout, const std::function<void(const TricePlacement&)>& visit)
        : layout_(layout), visit_(visit) {}

    void run() {
        placement_ = TricePlacement{};
        group(0);
    }

private:
    // Group g of the key and everything after it.
    void group(int g) {
        if (g == layout_.groupCount) {
            visit_(placement_);
            return;
        }
        const TriceKeyGroup& k = layout_.groups[g];
        if (!k.split) {
            part(k.group, k.count, groupSquares(k.group), k.up, [this, g] { group(g + 1); });
            return;
        }
        const u32 zone = k.group == GroupSM ? SideManZone : OtherManZone;
        // Fewer pieces outside the zone first, then the zone part, then the rest.
        for (int outside = 0; outside <= k.count; ++outside)
            part(k.group, k.count - outside, zone, k.zoneUp, [this, g, &k, outside] {
                part(k.group, outside, MiddleSquares, k.restUp, [this, g] { group(g + 1); });
            });
    }

    // Every choice of count free squares out of allowed, in the order of
    // their tuples sorted from the largest down (values q for up, 33 - q
    // for down), compared element by element.
    template <class Next>
    void part(int grp, int count, u32 allowed, bool up, const Next& next) {
        element(grp, count, allowed, up, 33, next);
    }

    template <class Next>
    void element(int grp, int left, u32 allowed, bool up, int below, const Next& next) {
        if (left == 0) {
            next();
            return;
        }
        for (int y = 1; y < below; ++y) {
            const int q = up ? y : 33 - y;
            const u32 bit = 1u << (q - 1);
            if (!(allowed & bit) || (occupied_ & bit)) continue;
            occupied_ |= bit;
            placement_.squares[grp][placement_.count[grp]++] = q;
            element(grp, left - 1, allowed, up, y, next);
            --placement_.count[grp];
            occupied_ &= ~bit;
        }
    }

    const TriceLayout& layout_;
    const std::function<void(const TricePlacement&)>& visit_;
    TricePlacement placement_{};
    u32 occupied_ = 0;
};

}  // namespace

void forEachTricePlacement(int file, const std::function<void(const TricePlacement&)>& visit) {
    PlacementWalk(triceLayout(file), visit).run();
}

Position tricePlacementPosition(const TricePlacement& p) {
    Position position{};
    for (int group = 0; group < 4; ++group)
        for (int i = 0; i < p.count[group]; ++i) {
            const u32 bit = squareBit[squareToBit(p.squares[group][i])];
            (group == GroupSK || group == GroupSM ? position.white : position.black) |= bit;
            if (group == GroupSK || group == GroupOK) position.kings |= bit;
        }
    position.sideToMove = White;
    refreshPosition(position);
    return position;
}

std::vector<int> dtwSolveOrder(int pieces) {
    // A capture lowers the piece count, a crowning the number of men, and
    // a plain move goes to the colour-swapped material: so pairs sorted by
    // piece count, then by number of men.
    std::vector<std::tuple<int, int, int>> pairs;
    for (int file = 0; file < TriceFileCount; ++file) {
        const int* m = triceLayout(file).material;
        const int total = m[0] + m[1] + m[2] + m[3];
        const int swapped = triceFileOf(m[2], m[3], m[0], m[1]);
        if (total > pieces || swapped < file) continue;
        pairs.emplace_back(total, m[1] + m[3], file);
    }
    std::sort(pairs.begin(), pairs.end());
    std::vector<int> order;
    for (const auto& [total, men, file] : pairs) {
        order.push_back(file);
        const int* m = triceLayout(file).material;
        const int swapped = triceFileOf(m[2], m[3], m[0], m[1]);
        if (swapped != file) order.push_back(swapped);
    }
    return order;
}

u64 dtwChecksum(const u8* data, u64 size) {
    u64 h = 0x9e3779b97f4a7c15ull ^ size;
    u64 i = 0;
    for (; i + 8 <= size; i += 8) {
        u64 word = 0;
        for (int k = 0; k < 8; ++k) word |= u64(data[i + k]) << (8 * k);
        h = (h ^ word) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    for (; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
    return h ^ (h >> 29);
}

std::string formatText(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

}  // namespace corvane
