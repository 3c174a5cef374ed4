/* The engine library's C interface: the two functions a checkers board
 * program calls (getmove, enginecommand) and the move record it reads.
 * Plain C, usable from C and C++ hosts alike.
 *
 * Board: int board[8][8], indexed board[x][y]. Square n (1..32, Black's men
 * start on 1-12) is at y = (n-1)/4, x = 2*(3 - (n-1)%4) + (y & 1). A cell
 * holds 0 when empty, else colour | kind: White 1, Black 2, Man 4, King 8
 * (6 is a black man, 9 a white king). Cells with x + y odd are never used.
 */
#ifndef CORVANE_ENGINE_H
#define CORVANE_ENGINE_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && defined(CORVANE_ENGINE_BUILD)
#define CORVANE_ENGINE_API __declspec(dllexport)
#elif defined(_WIN32)
#define CORVANE_ENGINE_API __declspec(dllimport)
#else
#define CORVANE_ENGINE_API __attribute__((visibility("default")))
#endif

#define CB_WHITE 1
#define CB_BLACK 2
#define CB_MAN 4
#define CB_KING 8

/* getmove's answers */
#define CB_DRAW 0
#define CB_WIN 1
#define CB_LOSS 2
#define CB_UNKNOWN 3

struct coor {
    int x;
    int y;
};

/* A move: jumps is the number of pieces taken; newpiece and oldpiece the
 * moving piece's code after and before (they differ on a crowning); from
 * and to the start and final cells; path[0] the start cell and path[1..n]
 * the cells it lands on in order, n = jumps for a capture and 1 for a
 * simple move (so path[n] == to); del[0..jumps-1] the cells of the taken
 * pieces in the order they are jumped, delpiece[] their codes. Entries past
 * those are zero. A record of all zeros (oldpiece 0) is "no move". */
struct CBmove {
    int jumps;
    int newpiece;
    int oldpiece;
    struct coor from, to;
    struct coor path[12];
    struct coor del[12];
    int delpiece[12];
};

/* Searches board with color (CB_BLACK or CB_WHITE) to move for about
 * maxtime seconds, writes the chosen move into *move and plays it on board.
 * While searching, str (when not null, 1024 bytes) holds a one-line
 * progress text and, at the end, the last one or the reason for refusing.
 * Setting *playnow (when not null) to non-zero from another thread stops
 * the search; the best move so far is played. Bit 0 of info starts a new
 * game. Returns CB_WIN, CB_LOSS or CB_DRAW when the result is known for the
 * side to move, else CB_UNKNOWN; a refused call (bad board, colour or time)
 * returns CB_UNKNOWN with no move and the board unchanged. A side to move
 * without a legal move gets CB_LOSS and no move. */
CORVANE_ENGINE_API int getmove(int board[8][8], int color, double maxtime, char str[1024], int* playnow, int info,
                               int moreinfo, struct CBmove* move);

/* Answers a text command in reply (1024 bytes): name, about, help,
 * get protocolversion, get gametype, get/set hashsize, book, dbpath,
 * threads. Returns 1 when the command was understood, else 0. A command
 * sent while another call runs (a getmove on another thread) is refused:
 * 0, the reason in reply. A getmove waits for the call before it to end. */
CORVANE_ENGINE_API int enginecommand(char command[256], char reply[1024]);

#ifdef __cplusplus
}
#endif

#endif
