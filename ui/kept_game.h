// The current game kept between runs. After every change the window writes
// the game (moves, tags, comments, analysis, the ply shown, the position
// being set up) to current.pdn in the user's data folder, and the next
// start opens it where the player left it.
//
// The file is a PDN game that any reader takes; the window's own state
// rides in tags of its own (CorvanePly, CorvaneLeft, ...) that are taken
// out again when it is read. Writing happens on a worker thread through the
// program's atomic write, so the window thread only composes the text.
#pragma once

#include "board/game.h"
#include "pdn/game_document.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace corvane {

inline constexpr const char* KeptGameFileName = "current.pdn";

// What the window keeps of its state beside the game.
struct KeptGameState {
    int ply = 0;                     // the ply shown
    std::string leftAt;              // local time of the write, "2027-01-04 14:02"
    std::string sourceFile;          // the file the game came from; "" none
    std::string saveTarget;          // the file Save Game writes without asking; "" none
    bool unsaved = false;            // the game holds work that no file holds
    std::optional<Position> setup;   // the position being set up (setup mode)
};

// The kept game's text: the game as writeGameText writes it, with the
// state's tags after the game's own.
std::string keptGameText(const GameDocument& document, const GameRecord& record, const KeptGameState& state,
                         std::string_view title);

struct KeptGame {
    enum Status { Absent, Read, Damaged } status = Absent;
    std::string why;  // Damaged: what is wrong with the file, in plain words
    std::unique_ptr<GameRecord> record;
    GameDocument document;
    KeptGameState state;
};

// Reads a kept game's text (no file involved). The Event tag that the
// writer puts in a game without one ("<title> game") is not taken as the
// game's own.
KeptGame readKeptGameText(std::string_view text, std::string_view title);
// Reads the kept game file: Absent when there is none, Damaged when it
// cannot be read or is not a game the window wrote whole.
KeptGame readKeptGame(const std::string& path, std::string_view title);

// Moves a damaged kept game out of the way, to "current-damaged-<stamp>.pdn"
// beside it (with "-2", "-3", ... when that name is taken: no file is ever
// replaced). Returns the new path, or "" with *why set when it cannot.
std::string moveKeptGameAside(const std::string& path, const std::string& stamp, std::string* why);

// The local time now as "2027-01-04 14:02".
std::string localMinuteText();

// Writes the kept game on a thread of its own: the latest text handed to
// write() wins, earlier ones not yet written are dropped. The folder is made
// when it is missing.
class KeptGameWriter {
public:
    KeptGameWriter() = default;
    ~KeptGameWriter();
    KeptGameWriter(const KeptGameWriter&) = delete;
    KeptGameWriter& operator=(const KeptGameWriter&) = delete;

    void write(const std::string& path, std::string text);
    // Removes the file (the game was thrown away on purpose), after any
    // write still waiting.
    void remove(const std::string& path);
    // Waits until everything handed over is done.
    void flush();
    // The last failure since the previous call ("" none), to be said once.
    std::string takeFailure();

private:
    void run();

    std::mutex lock_;
    std::condition_variable wake_, done_;
    std::thread worker_;
    std::string path_, text_;
    bool pending_ = false, removal_ = false, busy_ = false, stop_ = false;
    std::string failure_;
};

}  // namespace corvane
