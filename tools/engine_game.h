// One game between engines, as match and selfplay play it: each turn
// generates the moves, counts the position's occurrences, checks whether the
// game has ended, then plays a searched move or one chosen without a search
// (a book, opening or random move), records it in every engine's game record
// (the search replays them for its repetition tests) and in the entry list
// the PDN writer takes.
#pragma once

#include "board/movegen.h"
#include "board/position.h"
#include "egdb/db_state.h"
#include "pdn/game_result.h"
#include "pdn/pdn_write.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

class Engine;

// How a game ended: its result and the Termination text.
struct GameEnding {
    GameResult result;        // a win or a draw, never Unknown
    const char* termination;
};

// The database's verdict on board when an engine game may adjudicate it: at
// most adjudicateAt pieces, a loaded built-in or outside database whose
// limits cover the position, and no capture for either side. The Trice
// files never adjudicate.
std::optional<GameEnding> databaseAdjudication(const Position& board, const EndgameDbState& db, int adjudicateAt);

// Whether an engine game ends at board, checked in this order: the side to
// move has no legal move, the database adjudicates, the position occurs for
// the third time (occurrences counts it since the game's start), more than
// 79 plies passed without a capture or man move, the game already has more
// than 399 entries (opening plies included).
std::optional<GameEnding> engineGameEnding(const Position& board, int legalMoves, const EndgameDbState& db,
                                           int adjudicateAt, int occurrences, int kingPlies, int entries);

class EngineGame {
public:
    // recorders: the engines whose game records follow the game (each
    // player's, or the one engine of self-play); db and adjudicateAt decide
    // database adjudication.
    EngineGame(std::initializer_list<Engine*> recorders, const EndgameDbState& db, int adjudicateAt);

    // Starts a game at start: no entries, and each recorder's record set to
    // start (its table is the caller's to clear).
    void reset(const Position& start);
    // Counts repetitions and the plies without a capture or man move from
    // here on, keeping the entries played so far (an opening's plies count
    // towards the ply limit but not towards repetitions).
    void beginCounting();

    // The start of a turn: generates the side to move's moves into legal()
    // and returns the ending when the game is over.
    std::optional<GameEnding> nextTurn();

    // Plays the move the mover's search chooses at the given depth or time,
    // with its score. False, with error set, when the search gives no move
    // or one that is not legal; nothing is played then.
    bool playSearched(Engine& mover, int depth, double seconds, std::string& error);
    // Plays move, which must be legal, without a score.
    void playUnsearched(Move move);
    // Takes back the last move played (once), restoring the board and the
    // plies without a capture or man move; the repetition counts are kept,
    // as a turn counts its position before any move is tried.
    void takeBackLast();

    const Position& board() const { return board_; }
    const MoveList& legal() const { return legal_; }
    const std::vector<PdnMoveEntry>& entries() const { return entries_; }
    int entryCount() const { return static_cast<int>(entries_.size()); }

private:
    void play(Move move, const PdnMoveEntry& entry);

    Engine* recorders_[2] = {nullptr, nullptr};
    int recorderCount_ = 0;
    const EndgameDbState& db_;
    int adjudicateAt_;
    Position board_{};
    Position before_{};           // the board before the last move, for takeBackLast
    int kingPliesBefore_ = 0;
    MoveList legal_{};
    std::vector<PdnMoveEntry> entries_;
    std::unordered_map<u64, int> seen_;  // occurrences of each position since beginCounting
    int kingPlies_ = 0;                  // plies since the last capture or man move
};

}  // namespace corvane
