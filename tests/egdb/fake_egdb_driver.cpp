// A stand-in for the outside endgame database driver, built as
// libegdb64.so for the tests. It recognises a folder holding a file
// "fake_egdb.txt" with three numbers: database kind, largest piece count,
// and 1 when opening should succeed (0 to fail). Its lookup answers from a
// simple rule so that callers can check what reached it:
//   flag 100 -> 3 (draw); more pieces than opened -> 0 (no answer);
//   otherwise 1 (side to move wins) when the side to move has more pieces,
//   2 when fewer, 3 when equal.
// It records the last lookup and counts opens and closes for the tests.
#include <cstdio>
#include <cstring>
#include <string>

extern "C" {

struct FakePosition {
    unsigned blackMen, blackKings, whiteMen, whiteKings;
};

struct FakeHandle;
typedef int (*LookupFn)(FakeHandle*, FakePosition*, int, int);
typedef int (*CloseFn)(FakeHandle*);
typedef void (*OtherFn)(FakeHandle*);

struct FakeHandle {
    LookupFn lookup;
    OtherFn other1;
    OtherFn other2;
    int (*other3)(FakeHandle*);
    CloseFn close;
    int pieces;
};

struct FakeRecord {
    FakePosition lastPosition;
    int lastColour;
    int lastFlag;
    int lookups;
    int opens;
    int closes;
    int lastOptions;
    int lastPieces;
    int lastCache;
    char lastFolder[300];
};

__attribute__((visibility("default"))) FakeRecord fake_egdb_record;

static int popcount(unsigned x) { return __builtin_popcount(x); }

static int fakeLookup(FakeHandle* h, FakePosition* p, int colour, int flag) {
    fake_egdb_record.lastPosition = *p;
    fake_egdb_record.lastColour = colour;
    fake_egdb_record.lastFlag = flag;
    ++fake_egdb_record.lookups;
    if (flag == 100) return 3;
    const int black = popcount(p->blackMen | p->blackKings);
    const int white = popcount(p->whiteMen | p->whiteKings);
    if (black + white > h->pieces) return 0;
    const int own = colour == 1 ? white : black;
    const int other = colour == 1 ? black : white;
    return own > other ? 1 : own < other ? 2 : 3;
}

static int fakeClose(FakeHandle* h) {
    ++fake_egdb_record.closes;
    delete h;
    return 0;
}

static bool readSettings(const char* folder, int& kind, int& pieces, int& openOk) {
    const std::string path = std::string(folder) + "/fake_egdb.txt";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    const bool ok = std::fscanf(f, "%d %d %d", &kind, &pieces, &openOk) == 3;
    std::fclose(f);
    return ok;
}

__attribute__((visibility("default"))) int egdb_identify(const char* folder, int* kind, int* maxPieces) {
    int k, pieces, openOk;
    if (!readSettings(folder, k, pieces, openOk)) return 1;
    *kind = k;
    *maxPieces = pieces;
    return 0;
}

__attribute__((visibility("default"))) FakeHandle* egdb_open(int options, int pieces, int cacheMb, const char* folder,
                                                            void (*message)(char*)) {
    ++fake_egdb_record.opens;
    fake_egdb_record.lastOptions = options;
    fake_egdb_record.lastPieces = pieces;
    fake_egdb_record.lastCache = cacheMb;
    std::snprintf(fake_egdb_record.lastFolder, sizeof fake_egdb_record.lastFolder, "%s", folder);
    char text[] = "fake driver: opening";
    if (message) message(text);
    int k, maxPieces, openOk;
    if (!readSettings(folder, k, maxPieces, openOk) || !openOk) return nullptr;
    FakeHandle* h = new FakeHandle{fakeLookup, nullptr, nullptr, nullptr, fakeClose, pieces};
    return h;
}

}  // extern "C"
