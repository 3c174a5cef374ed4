/*
 * Runs one game between engines turn by turn and decides when it is over. A turn is one nextTurn
 * call and, if it returns no ending, one move, searched or not; both kinds go through play, which
 * changes the board, the recorders and the entry list together. The moves nextTurn generated are
 * what a searched move is checked against, so they must belong to the current board.
 */
#include "tools/engine_game.h"

#include "board/game_end.h"
#include "egdb/probe.h"
#include "search/driver.h"
#include "search/engine.h"
#include "search/evaluate.h"

#include <algorithm>

namespace corvane {

std::optional<GameEnding> databaseAdjudication(const Position& board, const EndgameDbState& db, int adjudicateAt) {
    // The Trice files never adjudicate; the built-in tables, like the driver,
    // only positions without a capture.
    if (board.blackCount + board.whiteCount > adjudicateAt || db.kind == DbKind::Trice || !databaseCovers(db, board))
        return std::nullopt;
    if (capturers(board, Black) != 0 || capturers(board, White) != 0) return std::nullopt;

    constexpr GameEnding draw{GameResult::Draw, "endgame database draw"};
    constexpr GameEnding blackWins{GameResult::RedWin, "endgame database win"};
    constexpr GameEnding whiteWins{GameResult::WhiteWin, "endgame database win"};
    const Outcome outcome = probe(db, board).outcome;
    if (outcome == Outcome::Unknown) return std::nullopt;
    if (outcome == Outcome::Draw) return draw;
    // The outcome is the side to move's. With Black to move and a loss, both comparisons are
    // false, so they are equal and White wins; with Black to move and a win they differ and Black
    // wins.
    return (outcome == Outcome::Win) == (board.sideToMove == White) ? whiteWins : blackWins;
}

std::optional<GameEnding> engineGameEnding(const Position& board, int legalMoves, const EndgameDbState& db,
                                           int adjudicateAt, int occurrences, int kingPlies, int entries) {
    if (const std::optional<Colour> winner = winnerWithoutMoves(board, legalMoves))
        return GameEnding{winFor(*winner), "no legal moves"};
    if (const auto verdict = databaseAdjudication(board, db, adjudicateAt)) return verdict;
    switch (engineGameDraw(occurrences, kingPlies, entries)) {
    case EngineGameDraw::Repetition: return GameEnding{GameResult::Draw, "threefold repetition"};
    case EngineGameDraw::QuietMoves: return GameEnding{GameResult::Draw, "40 moves each without a capture or man move"};
    case EngineGameDraw::PlyCap: return GameEnding{GameResult::Draw, "reached the 400 ply limit"};
    case EngineGameDraw::None: break;
    }
    return std::nullopt;
}

EngineGame::EngineGame(std::initializer_list<Engine*> recorders, const EndgameDbState& db, int adjudicateAt)
    : db_(db), adjudicateAt_(adjudicateAt) {
    // There are two slots; further recorders are ignored.
    for (Engine* engine : recorders)
        if (recorderCount_ < 2) recorders_[recorderCount_++] = engine;
    entries_.reserve(512);
}

void EngineGame::reset(const Position& start) {
    board_ = start;
    before_ = start;
    entries_.clear();
    for (int i = 0; i < recorderCount_; ++i) recorders_[i]->setPosition(start, true);
    beginCounting();
}

void EngineGame::beginCounting() {
    seen_.clear();
    kingPlies_ = 0;
    // Cleared too, so that a later takeBackLast cannot bring back a count from before this point.
    kingPliesBefore_ = 0;
}

std::optional<GameEnding> EngineGame::nextTurn() {
    generateMoves(legal_, board_);
    const int occurrences = ++seen_[board_.hash];
    const auto ending =
        engineGameEnding(board_, legal_.count, db_, adjudicateAt_, occurrences, kingPlies_, entryCount());
    // Counts the coming ply in advance, after the test: with 5 quiet plies behind it the turn
    // tests 5 and leaves 6, which a quiet move keeps and an irreversible one sets to 0. A second
    // call in the same turn would count the ply and the position twice.
    if (!ending) ++kingPlies_;
    return ending;
}

bool EngineGame::playSearched(Engine& mover, int depth, double seconds, std::string& error) {
    const ToolSearchResult result = searchForTool(mover, board_, depth, seconds);
    if (result.move == NoMove || std::find(legal_.begin(), legal_.end(), result.move) == legal_.end()) {
        error = "The search gave an illegal move in " + writeFen(board_);
        return false;
    }
    play(result.move, {result.move, 1, result.score, result.depth, result.selDepth});
    return true;
}

void EngineGame::playUnsearched(Move move) { play(move, {move, 0, 0, 0, 0}); }

void EngineGame::play(Move move, const PdnMoveEntry& entry) {
    before_ = board_;
    kingPliesBefore_ = kingPlies_;
    if (makeMove(board_, move).irreversible) kingPlies_ = 0;
    for (int i = 0; i < recorderCount_; ++i)
        recorders_[i]->game.append(move, entry.hasEval ? entry.evaluation : NoEval);
    entries_.push_back(entry);
}

// Only one earlier board is kept, so a move must be played between two calls. The restored count
// already includes this turn's ply, so another move can follow without nextTurn.
void EngineGame::takeBackLast() {
    if (entries_.empty()) return;
    board_ = before_;
    kingPlies_ = kingPliesBefore_;
    for (int i = 0; i < recorderCount_; ++i) recorders_[i]->game.takeBack();
    entries_.pop_back();
}

}  // namespace corvane
