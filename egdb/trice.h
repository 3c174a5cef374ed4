// The Trice distance-to-win database: 81 files, one per material of one to
// three pieces a side, each a flat array of one byte per legal placement
// (no header). Loaded whole into memory; probed by the evaluation.
//
// A position is seen from the side to move S against its opponent O, in the
// normalised frame: a piece's square is its standard number (1..32) when
// White is to move and 33 minus it when Black is. S's men then run towards
// 1-4 and stand on 5-32, O's men stand on 1-28, kings anywhere. The pieces
// form four groups: SK, SM, OK, OM (S kings, S men, O kings, O men).
//
// Each file orders its placements by a key of its own (one entry per group
// with pieces, most significant first), see trice_layout.cpp:
//   up    the group's squares sorted from the largest down;
//   down  the same with every square q read as 33 - q;
//   split the number of the group's pieces outside its zone (1-4 for OM,
//         29-32 for SM) first, then the zone part, then the rest, each up
//         or down.
// An entry number is the count of legal placements with a smaller key.
//
// Byte values: 255 no answer, 254 draw, n < 254 the side to move wins (n
// odd) or loses (n even) in n plies.
#pragma once

#include "board/position.h"
#include "egdb/db_state.h"
#include "egdb/probe.h"

#include <memory>
#include <string>
#include <vector>

namespace corvane {

inline constexpr int TriceFileCount = 81;

enum TriceGroup : int { GroupSK = 0, GroupSM = 1, GroupOK = 2, GroupOM = 3 };

// One group's part of a file's key.
struct TriceKeyGroup {
    int group;    // TriceGroup
    int count;    // pieces in the group
    bool split;   // zone first, then the rest
    bool up;      // direction when not split
    bool zoneUp;  // directions of the zone and rest parts when split
    bool restUp;
};

struct TriceLayout {
    int material[4];  // pieces of SK, SM, OK, OM
    int groupCount;
    TriceKeyGroup groups[4];  // most significant first
    u64 size;                 // legal placements = file size
    std::string fileName;     // "db_NN_(aKbC_cKdC)"
};

// The 81 layouts in the order of the file list.
const TriceLayout& triceLayout(int file);
// The file of a material, -1 when there is none.
int triceFileOf(int sk, int sm, int ok, int om);

// Normalised squares (1..32) of each group's pieces, in any order.
struct TricePlacement {
    int count[4];
    int squares[4][3];
};

// Entry number of a placement in its file, or -1 when the placement is not
// legal for the file's material (wrong counts, a shared square, a man off
// its squares).
i64 triceEntry(int file, const TricePlacement& placement);

// The placement of a position; false when a side has no piece or more
// than three.
bool tricePlacementOf(const Position& position, TricePlacement& placement);

// Sets limits 6/3/3 and kind Trice, reads the 81 files from folder, and sets
// loaded only if readTriceSet accepts them. Otherwise nothing is used (the
// state lets its tables go) and triceDbProblem says why in one line.
void loadTriceDb(EndgameDbState& state, const std::string& folder);
// Why the last loadTriceDb did not use its folder's files ("Distance-to-win
// files not used : db_dtw/db_06_... is 1000 bytes, not 4960"); empty when
// they were used or when the folder does not exist (no set was installed:
// nothing to report).
const std::string& triceDbProblem();

// The 81 tables of a folder, read and checked but not yet probed.
struct TriceSet;
struct TriceSetDeleter {
    void operator()(TriceSet* set) const;
};
using TriceSetPtr = std::unique_ptr<TriceSet, TriceSetDeleter>;

// Reads the set in folder without touching the one in use. Every file must
// be a regular file (checked before it is opened: a FIFO would wait for a
// writer for ever) of exactly its size. With makedtw's checksum list
// (makedtw.sums) beside them, each must be listed there with its size and
// checksum; without it, no file may begin with a block of zeros (a file made
// to its size and never written). Null, with the reason in problem
// ("db_dtw/db_06_... is missing"), when the set cannot be used.
TriceSetPtr readTriceSet(const std::string& folder, std::string& problem);
// Makes a set read by readTriceSet the one the state probes (it lets the
// tables it held go) and fills the state: limits 6/3/3, kind Trice, loaded.
// The set is never written again; copies of the state share it.
void useTriceSet(EndgameDbState& state, TriceSetPtr set);

// makedtw's checksum list of a folder, read as the loader reads it; checkdtw
// holds the files it checks to the same rules.
struct TriceChecksumList {
    static constexpr std::size_t MaxBytes = 64 * 1024;  // far larger is not one
    struct Entry {
        std::string name;
        u64 size;
        u64 checksum;
    };
    std::string path;
    bool present = false;  // something of that name is in the folder
    std::string problem;   // why it cannot be read; empty when it was read or is absent
    std::vector<Entry> entries;

    // Why the list does not vouch for a file of this size (unlisted, another
    // size, the list unreadable); empty when it does or there is no list.
    std::string problemWith(const std::string& filePath, const std::string& fileName, u64 size) const;
    // The same for the file's bytes: the checksum too; without a list, the
    // first block must not be all zeros.
    std::string problemWith(const std::string& filePath, const std::string& fileName, const u8* data,
                            u64 size) const;
};
TriceChecksumList readTriceChecksumList(const std::string& folder);

// Why path is not a regular file of exactly size bytes ("... is missing",
// "... is a folder, not a file", "... is 10 bytes, not 760"); empty when it is.
// Nothing is opened.
std::string triceFileShapeProblem(const std::string& path, u64 size);

// What the set says about a position, for the side to move: nothing, a
// draw, or a win or a loss in plies (the byte value). Unknown without a set.
DbAnswer probeTriceDb(const TriceSet* set, const Position& position);

}  // namespace corvane
