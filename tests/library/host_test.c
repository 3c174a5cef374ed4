/* A board program's view of the engine library: loads it with dlopen and
 * drives it only through getmove and enginecommand. Every move the engine
 * answers is checked by this file's own small rules checker (written from
 * the rules of the game, independent of the engine's move generator).
 *
 *   host_test LIBRARY [STOP_SECONDS]   run the checks; STOP_SECONDS bounds
 *                                      how long a playnow stop may take
 *   host_test LIBRARY rate SECONDS     first-call time and node rate
 */
#define _GNU_SOURCE
#ifdef _WIN32
/* Built for Windows (scripts/cross-windows.sh), the same checks run
 * against corvane_engine.dll under wine: the loader calls are the only
 * difference. */
#include <windows.h>
#define dlopen(path, flags) ((void*)LoadLibraryA(path))
#define dlsym(handle, name) ((void*)GetProcAddress((HMODULE)(handle), name))
#define dlclose(handle) FreeLibrary((HMODULE)(handle))
static const char* dlerror(void) { return "LoadLibrary failed"; }
#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#endif
#include <locale.h>
#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "library/corvane_engine.h"

typedef int (*GetMoveFn)(int board[8][8], int color, double maxtime, char str[1024], int* playnow, int info,
                         int moreinfo, struct CBmove* move);
typedef int (*EngineCommandFn)(char command[256], char reply[1024]);

static GetMoveFn getmove_;
static EngineCommandFn enginecommand_;
static int passed, failed;

#define CHECK(cond, ...)                                    \
    do {                                                    \
        if (cond) {                                         \
            ++passed;                                       \
        } else {                                            \
            ++failed;                                       \
            printf("FAILED %s:%d: ", __FILE__, __LINE__);   \
            printf(__VA_ARGS__);                            \
            printf("\n");                                   \
        }                                                   \
    } while (0)

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* enginecommand with a command of the board program's 256-byte kind. */
static int command(const char* text, char reply[1024]) {
    char buffer[256];
    snprintf(buffer, sizeof buffer, "%s", text);
    return enginecommand_(buffer, reply);
}

/* ------------------------------------------------------------ the board */

typedef int Board[8][8];

/* Square n (1..32) at y = (n-1)/4, x = 2*(3 - (n-1)%4) + (y & 1). */
static struct coor cell(int n) {
    struct coor c;
    c.y = (n - 1) / 4;
    c.x = 2 * (3 - (n - 1) % 4) + (c.y & 1);
    return c;
}

static void clear_board(Board b) { memset(b, 0, sizeof(Board)); }
static void put(Board b, int n, int code) { b[cell(n).x][cell(n).y] = code; }
static int on_board(int x, int y) { return x >= 0 && x < 8 && y >= 0 && y < 8; }

static void start_board(Board b) {
    clear_board(b);
    for (int n = 1; n <= 12; ++n) put(b, n, CB_BLACK | CB_MAN);
    for (int n = 21; n <= 32; ++n) put(b, n, CB_WHITE | CB_MAN);
}

static int opponent(int color) { return color == CB_BLACK ? CB_WHITE : CB_BLACK; }
/* Black's men start on rows 0-2 and move up; White's move down. */
static int forward(int color) { return color == CB_BLACK ? 1 : -1; }
static int crowning_row(int color) { return color == CB_BLACK ? 7 : 0; }

static int may_step(int code, int dy) { return (code & CB_KING) || dy == forward(code & 3); }

/* Whether the piece on (x, y) can jump on board b. */
static int can_jump_from(Board b, int x, int y) {
    const int code = b[x][y];
    for (int dx = -1; dx <= 1; dx += 2)
        for (int dy = -1; dy <= 1; dy += 2) {
            if (!may_step(code, dy) || !on_board(x + 2 * dx, y + 2 * dy)) continue;
            const int over = b[x + dx][y + dy];
            if (over != 0 && (over & 3) == opponent(code & 3) && b[x + 2 * dx][y + 2 * dy] == 0) return 1;
        }
    return 0;
}

static int has_capture(Board b, int color) {
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            if (b[x][y] != 0 && (b[x][y] & 3) == color && can_jump_from(b, x, y)) return 1;
    return 0;
}

static int has_any_move(Board b, int color) {
    if (has_capture(b, color)) return 1;
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) {
            const int code = b[x][y];
            if (code == 0 || (code & 3) != color) continue;
            for (int dx = -1; dx <= 1; dx += 2)
                for (int dy = -1; dy <= 1; dy += 2)
                    if (may_step(code, dy) && on_board(x + dx, y + dy) && b[x + dx][y + dy] == 0) return 1;
        }
    return 0;
}

static int same_cell(struct coor a, struct coor b) { return a.x == b.x && a.y == b.y; }

/* Checks that m is a legal move of color on before and that after is the
 * board it leads to. Writes the reason into why on failure. */
static int legal_move(Board before, int color, const struct CBmove* m, Board after, char* why, size_t size) {
    Board work;
    memcpy(work, before, sizeof(Board));
    const struct coor from = m->from;
    if (!on_board(from.x, from.y) || m->oldpiece == 0 || before[from.x][from.y] != m->oldpiece ||
        (m->oldpiece & 3) != color) {
        snprintf(why, size, "the start cell (%d,%d) does not hold the mover's piece %d", from.x, from.y, m->oldpiece);
        return 0;
    }
    if (!same_cell(m->path[0], from)) {
        snprintf(why, size, "path[0] is not the start cell");
        return 0;
    }
    int code = m->oldpiece;
    work[from.x][from.y] = 0;
    struct coor at = from;
    if (m->jumps == 0) {
        const int dx = m->to.x - from.x, dy = m->to.y - from.y;
        if ((dx != 1 && dx != -1) || !may_step(code, dy) || !on_board(m->to.x, m->to.y) ||
            before[m->to.x][m->to.y] != 0 || !same_cell(m->path[1], m->to)) {
            snprintf(why, size, "not a step to an empty neighbour");
            return 0;
        }
        if (has_capture(before, color)) {
            snprintf(why, size, "a simple move while a capture is there");
            return 0;
        }
        at = m->to;
    } else {
        if (m->jumps > 11) {
            snprintf(why, size, "%d jumps", m->jumps);
            return 0;
        }
        for (int k = 0; k < m->jumps; ++k) {
            const struct coor land = m->path[k + 1];
            const int dx = (land.x - at.x) / 2, dy = (land.y - at.y) / 2;
            if ((land.x - at.x != 2 && land.x - at.x != -2) || (land.y - at.y != 2 && land.y - at.y != -2) ||
                !may_step(code, dy) || !on_board(land.x, land.y) || work[land.x][land.y] != 0) {
                snprintf(why, size, "jump %d to (%d,%d) is not a jump", k + 1, land.x, land.y);
                return 0;
            }
            const struct coor over = {at.x + dx, at.y + dy};
            const int taken = work[over.x][over.y];
            if (taken == 0 || (taken & 3) != opponent(color) || !same_cell(m->del[k], over) ||
                m->delpiece[k] != taken) {
                snprintf(why, size, "jump %d does not take the piece on (%d,%d) as recorded", k + 1, over.x, over.y);
                return 0;
            }
            work[over.x][over.y] = 0;
            at = land;
        }
        if (!same_cell(at, m->to)) {
            snprintf(why, size, "the last landing cell is not the end cell");
            return 0;
        }
    }
    const int crowned = !(code & CB_KING) && at.y == crowning_row(color);
    if (crowned) code = color | CB_KING;
    work[at.x][at.y] = code;
    if (m->newpiece != code) {
        snprintf(why, size, "new piece %d, expected %d", m->newpiece, code);
        return 0;
    }
    if (m->jumps > 0 && !crowned && can_jump_from(work, at.x, at.y)) {
        snprintf(why, size, "the capture stops while another jump is there");
        return 0;
    }
    if (memcmp(work, after, sizeof(Board)) != 0) {
        snprintf(why, size, "the board after the move is not the move's result");
        return 0;
    }
    return 1;
}

/* One getmove call, checked: a legal move played on b, or no move and b
 * unchanged. Returns getmove's answer. */
static int play_checked(Board b, int color, double seconds, int* playnow, int info, struct CBmove* m,
                        const char* what) {
    Board before;
    memcpy(before, b, sizeof(Board));
    char str[1024] = "";
    const int result = getmove_(b, color, seconds, str, playnow, info, 0, m);
    char why[200] = "";
    if (m->oldpiece == 0) {
        CHECK(memcmp(before, b, sizeof(Board)) == 0, "%s: no move, yet the board changed", what);
        CHECK(result == CB_LOSS && !has_any_move(before, color), "%s: no move (answer %d, %s) with legal moves left",
              what, result, str);
    } else {
        CHECK(legal_move(before, color, m, b, why, sizeof why), "%s: %s", what, why);
        CHECK(str[0] != '\0' && memchr(str, '\0', sizeof str) != NULL, "%s: no progress text", what);
    }
    return result;
}

/* --------------------------------------------------------------- tests */

static void test_square_encoding(void) {
    /* A lone piece on every square: its move starts on that square's cell
     * and steps diagonally (forward for a man), which pins the square to
     * cell formula in both directions. */
    for (int n = 1; n <= 32; ++n)
        for (int color = CB_WHITE; color <= CB_BLACK; ++color)
            for (int kind = CB_MAN; kind <= CB_KING; kind += CB_KING - CB_MAN) {
                if (kind == CB_MAN && cell(n).y == crowning_row(color)) continue;
                Board b;
                clear_board(b);
                put(b, n, color | kind);
                struct CBmove m;
                char what[64];
                snprintf(what, sizeof what, "square %d piece %d", n, color | kind);
                play_checked(b, color, 0.02, NULL, 1, &m, what);
                CHECK(same_cell(m.from, cell(n)), "%s: the move starts at (%d,%d), not (%d,%d)", what, m.from.x,
                      m.from.y, cell(n).x, cell(n).y);
                CHECK(m.oldpiece == (color | kind), "%s: old piece %d", what, m.oldpiece);
            }
}

static void test_multi_jump(void) {
    /* Black's man on square 2 takes three pieces: (5,1), the king on (5,3)
     * and (3,5), landing on (6,2), (4,4), (2,6). The only legal move. */
    Board b;
    clear_board(b);
    b[4][0] = CB_BLACK | CB_MAN;
    b[5][1] = CB_WHITE | CB_MAN;
    b[5][3] = CB_WHITE | CB_KING;
    b[3][5] = CB_WHITE | CB_MAN;
    b[7][7] = CB_WHITE | CB_MAN;
    struct CBmove m;
    play_checked(b, CB_BLACK, 1.0, NULL, 1, &m, "triple jump");
    const struct coor path[4] = {{4, 0}, {6, 2}, {4, 4}, {2, 6}};
    const struct coor del[3] = {{5, 1}, {5, 3}, {3, 5}};
    const int delpiece[3] = {CB_WHITE | CB_MAN, CB_WHITE | CB_KING, CB_WHITE | CB_MAN};
    CHECK(m.jumps == 3, "triple jump: %d jumps", m.jumps);
    for (int k = 0; k < 4; ++k)
        CHECK(same_cell(m.path[k], path[k]), "triple jump: path[%d] is (%d,%d)", k, m.path[k].x, m.path[k].y);
    for (int k = 0; k < 3; ++k) {
        CHECK(same_cell(m.del[k], del[k]), "triple jump: del[%d] is (%d,%d)", k, m.del[k].x, m.del[k].y);
        CHECK(m.delpiece[k] == delpiece[k], "triple jump: delpiece[%d] is %d", k, m.delpiece[k]);
    }
    CHECK(same_cell(m.to, path[3]) && m.newpiece == (CB_BLACK | CB_MAN), "triple jump: ends at (%d,%d) as %d",
          m.to.x, m.to.y, m.newpiece);
    CHECK(b[4][0] == 0 && b[5][1] == 0 && b[5][3] == 0 && b[3][5] == 0 && b[2][6] == (CB_BLACK | CB_MAN) &&
              b[7][7] == (CB_WHITE | CB_MAN),
          "triple jump: the board was not updated");
}

static void test_crowning(void) {
    struct Case {
        const char* what;
        int color;
        struct coor piece, taken, to;
    } cases[] = {
        {"black man steps to row 7", CB_BLACK, {2, 6}, {-1, -1}, {-1, -1}},
        {"white man steps to row 0", CB_WHITE, {5, 1}, {-1, -1}, {-1, -1}},
        {"black man jumps to row 7", CB_BLACK, {3, 5}, {2, 6}, {1, 7}},
        {"white man jumps to row 0", CB_WHITE, {4, 2}, {5, 1}, {6, 0}},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const struct Case* c = &cases[i];
        Board b;
        clear_board(b);
        b[c->piece.x][c->piece.y] = c->color | CB_MAN;
        if (c->taken.x >= 0) b[c->taken.x][c->taken.y] = opponent(c->color) | CB_MAN;
        /* A distant opponent piece keeps the game going. */
        if (c->color == CB_BLACK)
            b[7][1] = CB_WHITE | CB_KING;
        else
            b[0][6] = CB_BLACK | CB_KING;
        struct CBmove m;
        play_checked(b, c->color, 0.2, NULL, 1, &m, c->what);
        CHECK(m.newpiece == (c->color | CB_KING) && m.oldpiece == (c->color | CB_MAN), "%s: %d became %d", c->what,
              m.oldpiece, m.newpiece);
        CHECK(b[m.to.x][m.to.y] == (c->color | CB_KING), "%s: the board holds %d", c->what, b[m.to.x][m.to.y]);
        if (c->taken.x >= 0)
            CHECK(m.jumps == 1 && same_cell(m.to, c->to), "%s: %d jumps to (%d,%d)", c->what, m.jumps, m.to.x,
                  m.to.y);
    }
}

static void test_single_move(void) {
    /* White's man on (5,5) must take the man on (4,4): with 30 seconds to
     * think, the one legal move comes back at once. */
    Board b;
    clear_board(b);
    b[5][5] = CB_WHITE | CB_MAN;
    b[7][7] = CB_WHITE | CB_MAN;
    b[4][4] = CB_BLACK | CB_MAN;
    b[0][2] = CB_BLACK | CB_MAN;
    struct CBmove m;
    const double t0 = now();
    play_checked(b, CB_WHITE, 30.0, NULL, 1, &m, "single legal move");
    const double took = now() - t0;
    CHECK(m.jumps == 1 && m.to.x == 3 && m.to.y == 3, "single legal move: %d jumps to (%d,%d)", m.jumps, m.to.x,
          m.to.y);
    CHECK(took < 1.0, "single legal move took %.3f s of 30", took);
    printf("single legal move answered in %.4f s\n", took);
}

static void test_game_results(void) {
    /* Two kings against one: Black wins, whoever is to move. */
    struct Case {
        int color, expected;
    } cases[] = {{CB_BLACK, CB_WIN}, {CB_WHITE, CB_LOSS}};
    for (size_t i = 0; i < 2; ++i) {
        Board b;
        clear_board(b);
        put(b, 14, CB_BLACK | CB_KING);
        put(b, 19, CB_BLACK | CB_KING);
        put(b, 29, CB_WHITE | CB_KING);
        struct CBmove m;
        const int result = play_checked(b, cases[i].color, 0.3, NULL, 1, &m, "two kings against one");
        CHECK(result == cases[i].expected, "two kings against one, %d to move: answer %d", cases[i].color, result);
    }
    /* A side without pieces to move has lost: no move, answer 2. */
    Board b;
    clear_board(b);
    put(b, 14, CB_BLACK | CB_KING);
    struct CBmove m;
    const int result = play_checked(b, CB_WHITE, 0.1, NULL, 1, &m, "no pieces");
    CHECK(result == CB_LOSS && m.oldpiece == 0, "no pieces: answer %d", result);
    /* Black's only move takes White's last piece, with more pieces on the
     * board than the built-in tables hold: a win. */
    clear_board(b);
    put(b, 1, CB_BLACK | CB_MAN);
    put(b, 2, CB_BLACK | CB_MAN);
    put(b, 3, CB_BLACK | CB_MAN);
    put(b, 14, CB_BLACK | CB_MAN);
    put(b, 18, CB_WHITE | CB_MAN);
    const int taken = play_checked(b, CB_BLACK, 0.1, NULL, 1, &m, "the only move takes the last piece");
    CHECK(taken == CB_WIN, "the only move takes the last piece: answer %d", taken);
}

struct Stopper {
    int* playnow;
    double delay;
    double setAt;
};

static void* stop_later(void* arg) {
    struct Stopper* s = (struct Stopper*)arg;
    usleep((useconds_t)(s->delay * 1e6));
    s->setAt = now();
    __atomic_store_n(s->playnow, 1, __ATOMIC_RELAXED);
    return NULL;
}

/* One move from the start position with seconds asked, checked, while
 * another thread sets playnow delay seconds into it; a move must come.
 * Returns how long after playnow was set the move came. */
static double play_stopped_after(double delay, double seconds, const char* what) {
    Board b;
    start_board(b);
    int playnow = 0;
    struct Stopper s = {&playnow, delay, 0};
    pthread_t thread;
    pthread_create(&thread, NULL, stop_later, &s);
    struct CBmove m;
    play_checked(b, CB_BLACK, seconds, &playnow, 1, &m, what);
    const double returned = now();
    pthread_join(thread, NULL);
    CHECK(m.oldpiece != 0, "%s: no move", what);
    return returned - s.setAt;
}

static void test_playnow(double bound) {
    /* playnow set 0.2 s into a 30 s search. On a machine shared with other
     * work one stop can be delayed by the scheduler, so the best of three
     * tries must meet the bound; a stop that does not work misses it by
     * seconds in every try. */
    double best = 1e9;
    for (int attempt = 0; attempt < 3 && best >= bound; ++attempt) {
        const double latency = play_stopped_after(0.2, 30.0, "playnow");
        printf("playnow stop: returned %.4f s after playnow was set\n", latency);
        if (latency < best) best = latency;
    }
    CHECK(best < bound, "playnow: stopped %.3f s after playnow was set at best (bound %.2f s)", best, bound);
}

static void spoil_none(Board b) { (void)b; }
static void spoil_13_black(Board b) { put(b, 13, CB_BLACK | CB_MAN); }
static void spoil_light_cell(Board b) { b[0][1] = CB_WHITE | CB_MAN; }
static void spoil_code_3(Board b) { put(b, 16, 3); }
static void spoil_code_7(Board b) { put(b, 16, 7); }
static void spoil_code_12(Board b) { put(b, 16, 12); }
static void spoil_negative(Board b) { put(b, 16, -6); }
static void spoil_man_on_king_row(Board b) {
    put(b, 1, 0);
    put(b, 1, CB_WHITE | CB_MAN);
}

static void test_bad_input(void) {
    struct Case {
        const char* what;
        int color;
        double seconds;
        void (*spoil)(Board b);
    };
    const struct Case cases[] = {
        {"13 black pieces", CB_BLACK, 0.1, spoil_13_black},
        {"piece on a light cell", CB_BLACK, 0.1, spoil_light_cell},
        {"code 3", CB_BLACK, 0.1, spoil_code_3},
        {"code 7", CB_BLACK, 0.1, spoil_code_7},
        {"code 12", CB_BLACK, 0.1, spoil_code_12},
        {"code -6", CB_BLACK, 0.1, spoil_negative},
        {"man on its crowning row", CB_WHITE, 0.1, spoil_man_on_king_row},
        {"colour 0", 0, 0.1, spoil_none},
        {"colour 3", 3, 0.1, spoil_none},
        {"colour -1", -1, 0.1, spoil_none},
        {"time -1", CB_BLACK, -1.0, spoil_none},
        {"time 0", CB_BLACK, 0.0, spoil_none},
        {"time NaN", CB_BLACK, NAN, spoil_none},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const struct Case* c = &cases[i];
        Board b;
        start_board(b);
        c->spoil(b);
        Board before;
        memcpy(before, b, sizeof(Board));
        char str[1024 + 16];
        memset(str, 'z', sizeof str);
        struct CBmove m;
        memset(&m, 0x5a, sizeof m);
        const int result = getmove_(b, c->color, c->seconds, str, NULL, 0, 0, &m);
        struct CBmove zero;
        memset(&zero, 0, sizeof zero);
        CHECK(result == CB_UNKNOWN, "%s: answer %d", c->what, result);
        CHECK(memcmp(&m, &zero, sizeof m) == 0, "%s: a move was written", c->what);
        CHECK(memcmp(before, b, sizeof(Board)) == 0, "%s: the board changed", c->what);
        CHECK(memchr(str, '\0', 1024) != NULL && str[0] != '\0', "%s: no reason in str", c->what);
        CHECK(str[1024] == 'z' && str[1024 + 15] == 'z', "%s: str written past 1024 bytes", c->what);
    }

    /* Null pointers: no board or move record is refused; no str and no
     * playnow are fine. */
    Board b;
    start_board(b);
    struct CBmove m;
    CHECK(getmove_(NULL, CB_BLACK, 0.1, NULL, NULL, 0, 0, &m) == CB_UNKNOWN && m.oldpiece == 0, "null board");
    CHECK(getmove_(b, CB_BLACK, 0.1, NULL, NULL, 0, 0, NULL) == CB_UNKNOWN, "null move record");
    play_checked(b, CB_BLACK, 0.05, NULL, 1, &m, "null str and playnow");
    CHECK(m.oldpiece != 0, "null str and playnow: no move");

    /* A huge time is cut to a finite one; playnow still ends it. */
    play_stopped_after(0.1, 1e300, "huge time");
    play_stopped_after(0.1, INFINITY, "infinite time");
}

struct Search {
    Board board;
    int playnow;
    struct CBmove move;
    int done;
};

static void* search_start(void* arg) {
    struct Search* s = (struct Search*)arg;
    char str[1024];
    getmove_(s->board, CB_BLACK, 30.0, str, &s->playnow, 1, 0, &s->move);
    __atomic_store_n(&s->done, 1, __ATOMIC_RELEASE);
    return NULL;
}

static void test_command_during_search(void) {
    /* The host's other thread sends a command while getmove searches: it is
     * refused with the reason (a new table under the search would pull its
     * memory away), and the search goes on to a legal move. Until the search
     * holds the engine, the command is carried out. */
    char kept[1024] = "", reply[1024] = "";
    command("get hashsize", kept);
    struct Search s;
    start_board(s.board);
    Board before;
    memcpy(before, s.board, sizeof(Board));
    s.playnow = 0;
    s.done = 0;
    pthread_t thread;
    pthread_create(&thread, NULL, search_start, &s);
    int refused = 0;
    while (!refused && !__atomic_load_n(&s.done, __ATOMIC_ACQUIRE)) refused = command("set hashsize 8", reply) == 0;
    CHECK(refused && strstr(reply, "busy") != NULL, "a command during a search: \"%s\"", reply);
    __atomic_store_n(&s.playnow, 1, __ATOMIC_RELAXED);
    pthread_join(thread, NULL);
    char why[200] = "";
    CHECK(legal_move(before, CB_BLACK, &s.move, s.board, why, sizeof why), "the search under commands: %s", why);
    char restore[256];
    snprintf(restore, sizeof restore, "set hashsize %d", atoi(kept));
    CHECK(command(restore, reply) == 1, "a command after the search: \"%s\"", reply);
}

/* The host's other thread: sets playnow now and then while calls run. */
struct Pester {
    int* playnow;
    int stop;
};

static void* pester(void* arg) {
    struct Pester* p = (struct Pester*)arg;
    while (!__atomic_load_n(&p->stop, __ATOMIC_RELAXED)) {
        usleep(7000);
        __atomic_store_n(p->playnow, 1, __ATOMIC_RELAXED);
    }
    return NULL;
}

static size_t heap_in_use(void) {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    return mallinfo2().uordblks;
#else
    return 0;
#endif
}

static void test_many_calls(void) {
    /* 200 calls in a row: games of the engine against itself with a short
     * time and two search threads, restarted when one ends, while another
     * thread keeps setting playnow. The heap must not grow once the engine
     * is warm. */
    char reply[1024];
    CHECK(command("set threads 2", reply) == 1, "set threads 2: %s", reply);
    int playnow = 0;
    struct Pester p = {&playnow, 0};
    pthread_t thread;
    pthread_create(&thread, NULL, pester, &p);
    Board b;
    start_board(b);
    int color = CB_BLACK, info = 1;
    size_t heap_after_warmup = 0;
    for (int call = 0; call < 200; ++call) {
        if (call == 20) heap_after_warmup = heap_in_use();
        __atomic_store_n(&playnow, 0, __ATOMIC_RELAXED);
        struct CBmove m;
        play_checked(b, color, 0.01, &playnow, info, &m, "200 calls");
        info = 0;
        color = opponent(color);
        if (m.oldpiece == 0) {
            start_board(b);
            color = CB_BLACK;
            info = 1;
        }
    }
    const size_t heap_at_end = heap_in_use();
    __atomic_store_n(&p.stop, 1, __ATOMIC_RELAXED);
    pthread_join(thread, NULL);
    CHECK(heap_at_end <= heap_after_warmup + 64 * 1024, "200 calls: the heap grew from %zu to %zu bytes",
          heap_after_warmup, heap_at_end);
    CHECK(command("set threads 1", reply) == 1, "set threads 1: %s", reply);
}

/* Plays a game on b, color to move, 0.01 s a move and every move checked,
 * to its end: a side without a move loses; a draw the engine knows (answer
 * 0) or limit plies (at most 160) end it drawn, and so does, when
 * repetitions is set, a position met the third time with the same side to
 * move. black and white are the two sides' getmove; the first info_calls
 * calls tell the engine a new game begins. Returns how the game ended and
 * sets *plies to its length. */
static const char* play_game(Board b, int color, int limit, GetMoveFn black, GetMoveFn white, int info_calls,
                             int repetitions, int* plies, const char* what) {
    static Board seen[160];
    static int seenColor[160];
    static char limit_text[64];
    snprintf(limit_text, sizeof limit_text, "drawn at the %d-ply limit", limit);
    const char* ending = limit_text;
    GetMoveFn host_default = getmove_;
    int ply = 0;
    for (; ply < limit && ply < 160; ++ply) {
        if (repetitions) {
            int repeats = 0;
            for (int i = 0; i < ply; ++i) repeats += seenColor[i] == color && memcmp(seen[i], b, sizeof(Board)) == 0;
            if (repeats >= 2) {
                ending = "drawn by threefold repetition";
                break;
            }
            memcpy(seen[ply], b, sizeof(Board));
            seenColor[ply] = color;
        }
        struct CBmove m;
        getmove_ = color == CB_BLACK ? black : white;
        const int result = play_checked(b, color, 0.01, NULL, ply < info_calls, &m, what);
        if (m.oldpiece == 0) {
            ending = color == CB_BLACK ? "won by White" : "won by Black";
            break;
        }
        color = opponent(color);
        if (result == CB_DRAW) {
            ++ply;
            ending = "drawn (the engine knows the draw)";
            break;
        }
    }
    getmove_ = host_default;
    *plies = ply;
    return ending;
}

static void test_self_match(void) {
    /* Two short games of the library against itself through this host,
     * played to the end (or drawn at 160 plies or by threefold repetition). */
    for (int game = 0; game < 2; ++game) {
        Board b;
        start_board(b);
        if (game == 1) {
            /* Another opening: 9-14 played by the host. */
            put(b, 9, 0);
            put(b, 14, CB_BLACK | CB_MAN);
        }
        int plies = 0;
        const char* ending = play_game(b, game == 0 ? CB_BLACK : CB_WHITE, 160, getmove_, getmove_, 1, 1, &plies,
                                       "self-match");
        printf("self-match game %d: %s after %d plies\n", game + 1, ending, plies);
    }
}

/* Copies a file; 1 on success. */
static int copy_file(const char* from, const char* to) {
    FILE* in = fopen(from, "rb");
    if (!in) return 0;
    FILE* out = fopen(to, "wb");
    if (!out) {
        fclose(in);
        return 0;
    }
    char buffer[65536];
    size_t n;
    int ok = 1;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) ok &= fwrite(buffer, 1, n, out) == n;
    fclose(in);
    ok &= fclose(out) == 0;
    return ok;
}

static void test_two_engines(const char* library_path) {
    /* A second copy of the library is a second engine: its settings are
     * its own, and a game between the two makes each see the other's moves
     * as the host's (its record links them to its own last move). */
    char copy_path[4096];
    snprintf(copy_path, sizeof copy_path, "%s.second", library_path);
    CHECK(copy_file(library_path, copy_path), "copying the library to %s", copy_path);
    void* second = dlopen(copy_path, RTLD_NOW | RTLD_LOCAL);
    CHECK(second != NULL, "loading the second copy");
    if (!second) {
        remove(copy_path);
        return;
    }
    GetMoveFn getmove2 = (GetMoveFn)dlsym(second, "getmove");
    EngineCommandFn enginecommand2 = (EngineCommandFn)dlsym(second, "enginecommand");
    CHECK(getmove2 != NULL && enginecommand2 != NULL, "the second copy's functions");
    if (getmove2 && enginecommand2) {
        char reply[1024], second_reply[1024], text[256];
        snprintf(text, sizeof text, "set hashsize 8");
        CHECK(enginecommand2(text, second_reply) == 1 && strcmp(second_reply, "8") == 0, "second engine: %s",
              second_reply);
        command("get hashsize", reply);
        CHECK(strcmp(reply, "8") != 0, "the first engine's table follows the second's: %s MB", reply);

        Board b;
        start_board(b);
        int plies = 0;
        const char* ending = play_game(b, CB_BLACK, 120, getmove_, getmove2, 2, 0, &plies, "two engines");
        printf("two engines: %s after %d plies\n", ending, plies);
    }
    dlclose(second);
    remove(copy_path);
}

struct CommandCase {
    const char* command;
    int understood;
    const char* reply; /* exact reply, or NULL */
    const char* contains;
};

static void test_commands(void) {
    const struct CommandCase cases[] = {
        {"name", 1, "Corvane Checkers 2.4", NULL},
        {"about", 1, NULL, "Corvane Checkers 2.4"},
        {"help", 1, NULL, "hashsize"},
        {"get protocolversion", 1, "2", NULL},
        {"get gametype", 1, "21", NULL},
        {"set hashsize 32", 1, "32", NULL},
        {"get hashsize", 1, "32", NULL},
        {"set book 0", 1, "0", NULL},
        {"get book", 1, "0", NULL},
        {"set book 1", 1, "1", NULL},
        {"get book", 1, "1", NULL},
        {"set threads 2", 1, "2", NULL},
        {"get threads", 1, "2", NULL},
        {"set threads 1", 1, "1", NULL},
        {"get threads", 1, "1", NULL},
        /* A folder that is not there is refused, as the tools' --db refuses
         * it; the path and the database in use stay. */
        {"set dbpath no_such_folder", 0,
         "Could not open the endgame database in no_such_folder (no such folder). Still using the 4-piece "
         "built-in endgame database.",
         NULL},
        {"get dbpath", 1, "db_dtw", NULL},
        /* A folder without a database is refused too, with the reason. */
        {"set dbpath .", 0, NULL,
         "Could not open the endgame database in . (no endgame database there: neither the 81 distance-to-win "
         "files"},
        {"get dbpath", 1, "db_dtw", NULL},
        {"set dbpath /etc/passwd", 0,
         "Could not open the endgame database in /etc/passwd (it is not a folder). Still using the 4-piece "
         "built-in endgame database.",
         NULL},
        {"get", 0, "get takes a setting: protocolversion, gametype, hashsize, book, dbpath or threads", NULL},
        {"set", 0, NULL, "set takes a setting and its value"},
        {"fly", 0, NULL, "unknown"},
        {"", 0, NULL, "unknown"},
        {"get colour", 0, NULL, "unknown"},
        {"get hashsize now", 0, NULL, NULL},
        {"set colour 3", 0, NULL, "unknown"},
        {"set hashsize -5", 0, NULL, "megabytes"},
        {"set hashsize 0", 0, NULL, "megabytes"},
        {"set hashsize 12abc", 0, NULL, "megabytes"},
        {"set hashsize 99999999999999999999", 0, NULL, "megabytes"},
        {"set threads 0", 0, NULL, "threads"},
        {"set threads 65", 0, NULL, "threads"},
        {"set book", 0, NULL, "book"},
        {"set dbpath", 0, NULL, "folder"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const struct CommandCase* c = &cases[i];
        char command[256];
        snprintf(command, sizeof command, "%s", c->command);
        char reply[1024 + 16];
        memset(reply, 'z', sizeof reply);
        const int understood = enginecommand_(command, reply);
        CHECK(understood == c->understood, "\"%s\": answered %d", c->command, understood);
        CHECK(memchr(reply, '\0', 1024) != NULL && reply[1024] == 'z', "\"%s\": reply not ended inside 1024 bytes",
              c->command);
        if (c->reply) CHECK(strcmp(reply, c->reply) == 0, "\"%s\": reply \"%s\"", c->command, reply);
        if (c->contains) CHECK(strstr(reply, c->contains) != NULL, "\"%s\": reply \"%s\"", c->command, reply);
        if (c->understood == 0) CHECK(reply[0] != '\0', "\"%s\": no reply", c->command);
    }
    /* The settings are the engine's: a search after them still works. */
    Board b;
    start_board(b);
    struct CBmove m;
    play_checked(b, CB_BLACK, 0.05, NULL, 1, &m, "after the commands");

    /* A command of 256 characters without its end, a folder name of 300 and
     * no command at all. */
    char overlong[256];
    memset(overlong, 'a', sizeof overlong);
    char reply[1024];
    CHECK(enginecommand_(overlong, reply) == 0 && strstr(reply, "too long"), "overlong command: \"%s\"", reply);
    char longpath[256];
    snprintf(longpath, sizeof longpath, "set dbpath %0240d", 7);
    CHECK(enginecommand_(longpath, reply) == 0 && strstr(reply, "no such folder"), "240-character folder: \"%s\"",
          reply);
    CHECK(enginecommand_(NULL, reply) == 0 && reply[0] != '\0', "null command");
    char name[256] = "name";
    CHECK(enginecommand_(name, NULL) == 0, "null reply: answered as understood");
}

static void measure_rate(double seconds) {
    char reply[1024];
    const double t0 = now();
    command("name", reply);
    printf("first call (loading the engine): %.3f s\n", now() - t0);
    Board b;
    start_board(b);
    command("set book 0", reply);
    char str[1024] = "";
    struct CBmove m;
    const double t1 = now();
    getmove_(b, CB_BLACK, seconds, str, NULL, 1, 0, &m);
    printf("getmove from the start position, %.1f s asked, %.2f s taken:\n  %s\n", seconds, now() - t1, str);
}

#ifndef _WIN32
/* The start-up files of a host's folder that the tools refuse: each case
 * loads the library afresh in a child process in a folder of its own, and
 * the first call must refuse with the reason (or, where the file is merely
 * not used, play and say so in "about"). A FIFO that the engine opened would
 * block the child: the alarm ends it, and the case fails. */
struct StartupCase {
    const char* what;
    const char* setup; /* shell commands run in the folder; CORVANE is the program */
    int refused;       /* 1: getmove returns CB_UNKNOWN with the reason in str */
    const char* reason;
    int german;        /* 1: the host sets the de_DE.UTF-8 locale (decimal comma) first */
};

static int run_startup_case(const char* library_path, const char* program, const struct StartupCase* c) {
    char folder[] = "/tmp/corvane_host_XXXXXX";
    if (!mkdtemp(folder)) return 0;
    char setup[2048];
    snprintf(setup, sizeof setup, "cd '%s' && CORVANE='%s' && %s", folder, program, c->setup);
    if (system(setup) != 0) {
        printf("FAIL %s: setting up\n", c->what);
        return 0;
    }
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        alarm(60);
        if (chdir(folder) != 0) _exit(2);
        if (c->german && (!setlocale(LC_ALL, "de_DE.UTF-8") || *localeconv()->decimal_point != ',')) {
            printf("  %s: skipped, the de_DE.UTF-8 locale is not installed (scripts/install-deps.sh makes it)\n",
                   c->what);
            _exit(0);
        }
        void* library = dlopen(library_path, RTLD_NOW | RTLD_LOCAL);
        if (!library) _exit(2);
        getmove_ = (GetMoveFn)dlsym(library, "getmove");
        enginecommand_ = (EngineCommandFn)dlsym(library, "enginecommand");
        Board b;
        start_board(b);
        char str[1024] = "";
        struct CBmove m;
        const int result = getmove_(b, CB_BLACK, 0.05, str, NULL, 1, 0, &m);
        char reply[1024] = "";
        const int understood = enginecommand_("about", reply);
        int ok;
        if (c->refused)
            ok = result == CB_UNKNOWN && m.oldpiece == 0 && strstr(str, c->reason) != NULL &&
                 strncmp(str, "Refused: ", 9) == 0 && understood == 0 && strstr(reply, c->reason) != NULL;
        else
            ok = m.oldpiece != 0 && understood == 1 && strstr(reply, c->reason) != NULL;
        if (!ok) printf("  %s: getmove %d \"%s\"; about %d \"%s\"\n", c->what, result, str, understood, reply);
        fflush(stdout);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    char clean[1100];
    snprintf(clean, sizeof clean, "rm -rf '%s'", folder);
    if (system(clean) != 0) printf("could not remove %s\n", folder);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/* Choose(n, k) for the sizes of the distance-to-win files. */
static unsigned long long choose(int n, int k) {
    if (k < 0 || k > n) return 0;
    unsigned long long r = 1;
    for (int i = 1; i <= k; ++i) r = r * (unsigned long long)(n - k + i) / (unsigned long long)i;
    return r;
}

/* Writes the 81 distance-to-win files in folder as stand-ins of their sizes
 * (sparse, a draw in the first entry, zeros after it), missing one when
 * skip >= 0. A file of a kings, b men against c kings, d men holds every
 * placement: the side's men on 5-32, the other's on 1-28, kings anywhere. */
static int make_dtw_standins(const char* folder, int skip) {
    int file = 0;
    for (int a = 0; a <= 3; ++a)
        for (int b = 0; a + b <= 3; ++b)
            for (int c = 0; c <= 3; ++c)
                for (int d = 0; c + d <= 3; ++d) {
                    if (a + b == 0 || c + d == 0) continue;
                    unsigned long long size = 0;
                    for (int high = 0; high <= b; ++high)    /* side's men on 29-32 */
                        for (int low = 0; low <= d; ++low) { /* other's men on 1-4 */
                            const unsigned long long men = choose(4, high) * choose(24, b - high) * choose(4, low) *
                                                           choose(24 - (b - high), d - low);
                            size += men * choose(32 - b - d, a) * choose(32 - b - d - a, c);
                        }
                    if (file++ == skip) continue;
                    char path[512];
                    snprintf(path, sizeof path, "%s/db_%02d_(%dK%dC_%dK%dC)", folder, a + b + c + d, a, b, c, d);
                    FILE* f = fopen(path, "wb");
                    if (!f) return 0;
                    const int ok = fputc(254, f) == 254;
                    if (fclose(f) != 0 || !ok || truncate(path, (off_t)size) != 0) return 0;
                }
    return file == 81;
}

/* With a 6-piece set in use, "set dbpath" to a folder that cannot be used
 * answers 0 with the reason and keeps the set; a good folder answers 1. Run
 * in a child, with the library loaded afresh in a folder holding db_dtw. */
static int run_dbpath_case(const char* library_path) {
    char folder[] = "/tmp/corvane_host_XXXXXX";
    if (!mkdtemp(folder)) return 0;
    char path[600];
    snprintf(path, sizeof path, "%s/db_dtw", folder);
    int made = mkdir(path, 0700) == 0 && make_dtw_standins(path, -1);
    snprintf(path, sizeof path, "%s/short", folder);
    made = made && mkdir(path, 0700) == 0 && make_dtw_standins(path, 80);
    snprintf(path, sizeof path, "%s/empty", folder);
    made = made && mkdir(path, 0700) == 0;
    if (!made) {
        printf("FAIL dbpath: could not make the stand-in sets\n");
        return 0;
    }
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        alarm(120);
        if (chdir(folder) != 0) _exit(2);
        void* library = dlopen(library_path, RTLD_NOW | RTLD_LOCAL);
        if (!library) _exit(2);
        enginecommand_ = (EngineCommandFn)dlsym(library, "enginecommand");
        const struct CommandCase steps[] = {
            {"about", 1, NULL, "Database : 6-piece Perfect Play"},
            {"set dbpath short", 0,
             "Could not open the endgame database in short (distance-to-win files not used : "
             "short/db_06_(3K0C_3K0C) is missing). Still using the 6-piece Trice endgame database.",
             NULL},
            {"set dbpath empty", 0, NULL, "(no endgame database there: "},
            {"set dbpath db_dtw/db_02_(1K0C_1K0C)", 0, NULL, "(it is not a folder). Still using the 6-piece Trice"},
            {"get dbpath", 1, "db_dtw", NULL},
            {"about", 1, NULL, "Database : 6-piece Perfect Play"},
            {"set dbpath db_dtw", 1, "Using the 6-piece Trice endgame database.", NULL},
        };
        int ok = 1;
        for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
            char command_text[256];
            snprintf(command_text, sizeof command_text, "%s", steps[i].command);
            char reply[1024] = "";
            const int understood = enginecommand_(command_text, reply);
            const int good = understood == steps[i].understood &&
                             (!steps[i].reply || strcmp(reply, steps[i].reply) == 0) &&
                             (!steps[i].contains || strstr(reply, steps[i].contains) != NULL);
            if (!good) printf("  dbpath: \"%s\": answered %d \"%s\"\n", steps[i].command, understood, reply);
            ok = ok && good;
        }
        fflush(stdout);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    char clean[1100];
    snprintf(clean, sizeof clean, "rm -rf '%s'", folder);
    if (system(clean) != 0) printf("could not remove %s\n", folder);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

static void test_startup_files(const char* library_path, const char* program) {
    const struct StartupCase cases[] = {
        {"a nets file cut short",
         "\"$CORVANE\" savenets full.cvn > /dev/null && head -c 278000 full.cvn > Nets24.cvn && rm full.cvn", 1,
         "Only 7 of 9 neural nets loaded : Nets24.cvn is cut short or damaged (278000 bytes; 7 of 9 nets read "
         "from it).", 0},
        {"an empty text-nets configuration", "mkdir NN && : > NN/CheckersPerspective.txt", 1,
         "Only 0 of 9 neural nets loaded : NN/CheckersLateEndWeights.txt cannot be opened (NN/CheckersPerspective.txt "
         "is there, so the nets are read from NN/).", 0},
        {"a FIFO as the text-nets configuration", "mkdir NN && mkfifo NN/CheckersPerspective.txt", 1,
         "NN/CheckersPerspective.txt is not a regular file", 0},
        {"/dev/zero as the text-nets configuration", "mkdir NN && ln -s /dev/zero NN/CheckersPerspective.txt", 1,
         "NN/CheckersPerspective.txt is not a regular file", 0},
        {"an empty nets file", ": > Nets24.cvn", 1,
         "Only 0 of 9 neural nets loaded : Nets24.cvn isn't a nets file 2.4 reads (it is empty).", 0},
        {"a nets file cut at 1000 bytes",
         "\"$CORVANE\" savenets full.cvn > /dev/null && head -c 1000 full.cvn > Nets24.cvn && rm full.cvn", 1,
         "Nets24.cvn isn't a nets file 2.4 reads (1000 bytes; it ends inside net 0).", 0},
        {"a nets file with a bad magic",
         "\"$CORVANE\" savenets Nets24.cvn > /dev/null && printf PRSQ | dd of=Nets24.cvn bs=1 seek=61402 "
         "conv=notrunc 2> /dev/null",
         1, "Nets24.cvn isn't a nets file 2.4 reads (278454 bytes; no \"PRSP\" mark after net 0).", 0},
        {"a damaged engines/Nets24.cvn before a sound Nets24.cvn",
         "\"$CORVANE\" savenets Nets24.cvn > /dev/null && mkdir engines && head -c 1000 Nets24.cvn > "
         "engines/Nets24.cvn",
         1, "engines/Nets24.cvn isn't a nets file 2.4 reads (1000 bytes; it ends inside net 0).", 0},
        {"a FIFO as the nets file", "mkfifo Nets24.cvn", 1, "Nets24.cvn is not a regular file.", 0},
        {"a FIFO as the parameter file", "mkfifo search_params.txt", 0,
         "search_params.txt is not a regular file, not read", 0},
        {"/dev/zero as the parameter file", "ln -s /dev/zero search_params.txt", 0,
         "search_params.txt is not a regular file, not read", 0},
        {"parameters read by a host under a locale with a decimal comma",
         "printf 'iterationTime 0.5\\npruneMargn 3\\n' > search_params.txt", 0,
         "Search params : iterationTime 0.5\nSearch params : line 2: unknown key pruneMargn, ignored", 1},
        /* A database.cvd that is not used leaves the built-in tables, with a
         * line that says why. */
        {"a random database.cvd", "head -c 5000 /dev/urandom > database.cvd", 0,
         "Database : 4-piece Win/Loss/Draw (built in)\ndatabase.cvd not used : its entries 2pc.cdb, 3pc.cdb and "
         "4pc.cdb do not all decode to whole tables\n", 0},
        {"an empty database.cvd", ": > database.cvd", 0,
         "Database : 4-piece Win/Loss/Draw (built in)\ndatabase.cvd not used : it is empty\n", 0},
        {"a folder as database.cvd", "mkdir database.cvd", 0,
         "Database : 4-piece Win/Loss/Draw (built in)\ndatabase.cvd not used : it is a folder\n", 0},
        {"a FIFO as database.cvd", "mkfifo database.cvd", 0,
         "Database : 4-piece Win/Loss/Draw (built in)\ndatabase.cvd not used : it is not a regular file (a pipe or "
         "a device)\n", 0},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        CHECK(run_startup_case(library_path, program, &cases[i]), "start-up files: %s", cases[i].what);
}
#endif

int main(int argc, char** argv) {
    if (argc < 2) {
        printf("usage: host_test LIBRARY [STOP_SECONDS | rate SECONDS]\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        printf("cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    getmove_ = (GetMoveFn)dlsym(library, "getmove");
    enginecommand_ = (EngineCommandFn)dlsym(library, "enginecommand");
    if (!getmove_ || !enginecommand_) {
        printf("%s does not export getmove and enginecommand\n", argv[1]);
        return 1;
    }
    if (argc >= 4 && strcmp(argv[2], "rate") == 0) {
        measure_rate(atof(argv[3]));
        return 0;
    }
#ifndef _WIN32
    if (argc >= 4 && strcmp(argv[2], "startup") == 0) {
        char library_path[4096];
        if (!realpath(argv[1], library_path)) return 1;
        test_startup_files(library_path, argv[3]);
        CHECK(run_dbpath_case(library_path), "dbpath keeps the 6-piece set in use when a folder is refused");
        printf("%d passed, %d failed\n", passed, failed);
        return failed == 0 ? 0 : 1;
    }
#endif
    const double stop_bound = argc >= 3 ? atof(argv[2]) : 0.1;
    char reply[1024];
    command("set book 0", reply); /* the same moves whatever book file lies around */

    test_square_encoding();
    test_multi_jump();
    test_crowning();
    test_single_move();
    test_game_results();
    test_playnow(stop_bound);
    test_bad_input();
    test_command_during_search();
    test_many_calls();
    test_self_match();
    test_two_engines(argv[1]);
    test_commands();

    /* Unloaded and loaded again, the engine starts afresh and plays. */
    dlclose(library);
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    CHECK(library != NULL, "loading the library a second time");
    if (library) {
        getmove_ = (GetMoveFn)dlsym(library, "getmove");
        enginecommand_ = (EngineCommandFn)dlsym(library, "enginecommand");
        CHECK(command("name", reply) == 1 && strcmp(reply, "Corvane Checkers 2.4") == 0, "name after reloading");
        Board b;
        start_board(b);
        struct CBmove m;
        play_checked(b, CB_BLACK, 0.05, NULL, 1, &m, "after reloading");
        CHECK(m.oldpiece != 0, "after reloading: no move");
        dlclose(library);
    }
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
