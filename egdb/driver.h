// The outside endgame database driver: a shared library, libegdb64.so,
// loaded with dlopen on first use (first by the system loader's search,
// then beside the executable). It reads databases of other formats
// (Kingsrow, Chinook, Cake); the program only identifies a folder, opens a
// handle, asks win/loss/draw questions and closes the handle.
//
// Library entry points (plain C calling convention):
//   int egdb_identify(const char* folder, int* kind, int* maxPieces)
//       0 when the driver recognises a database in folder
//   EgdbDriver* egdb_open(int options, int pieces, int cacheMb,
//                         const char* folder, void (*message)(char*))
//       a handle, or null on failure; options is always 1
// The handle's first member is lookup and its fifth close.
//
// No library, or a library without one of the two symbols, behaves as a
// driver that recognises no folder.
#pragma once

#include "board/position.h"

namespace corvane {

// The position as the driver takes it: four square sets in the bit order of
// board/position.h.
struct EgdbPosition {
    u32 blackMen;
    u32 blackKings;
    u32 whiteMen;
    u32 whiteKings;
};

// The driver's handle. Only lookup and close are used; the three members
// between them belong to the driver.
struct EgdbDriver {
    int (*lookup)(EgdbDriver* handle, EgdbPosition* position, int colour, int flag);
    void (*reserved1)(EgdbDriver* handle);
    void (*reserved2)(EgdbDriver* handle);
    int (*reserved3)(EgdbDriver* handle);
    int (*close)(EgdbDriver* handle);
};

// Database kinds the program opens.
enum EgdbKind : int { EgdbCake = 2, EgdbChinook = 3, EgdbKingsrow = 4, EgdbKingsrow2 = 9 };

// Results of a lookup the program relies on.
enum EgdbResult : int { EgdbWin = 1, EgdbLoss = 2, EgdbDraw = 3 };

// Makes the next call load the library from path instead of the default
// search (an empty path restores the default). For tests and tools.
void setEgdbLibraryPath(const char* path);
// Whether the library is loaded with both entry points.
bool egdbLibraryAvailable();

// egdb_identify; a nonzero result also when no usable library exists.
int egdbIdentify(const char* folder, int& kind, int& maxPieces);
// egdb_open with a message callback that ignores its text; null on failure
// or without a library.
EgdbDriver* egdbOpen(int pieces, int cacheMb, const char* folder);
// The handle's lookup: colour 1 when White is to move. Results 1 the side to
// move wins, 2 it loses, 3 draw; anything else is no answer.
int egdbLookup(EgdbDriver* handle, const Position& position, int flag);
// The handle's close; its result is ignored.
void egdbClose(EgdbDriver* handle);

}  // namespace corvane
