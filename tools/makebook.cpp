// makebook <out.cvb> <games.pdn> [more] [options]: builds an opening book
// from game files.
//
// The first N plies of every game are walked, and each position reached
// after a move counts the games through it and their results. A position
// reached in at least K games enters the book with the sum of its results
// in the book's sense (+1 a White win, -1 a Black win, 0 a draw, clamped to
// +-99 so that saving keeps it). Then the engine checks every book move: the
// position before it is searched to depth D for its best move, the positions
// after the best move and after each book move are searched to the same
// depth, and a book position is dropped when its move scores, from the
// mover's view, more than CheckMargin below the best or is a decisive loss.
// The book is written to a temporary file that replaces the output only
// when it is complete.
#include "tools/makebook.h"

#include "base/file.h"
#include "board/movegen.h"
#include "book/book.h"
#include "nn/load_nets.h"
#include "pdn/pdn_read.h"
#include "search/driver.h"
#include "search/engine.h"
#include "search/score.h"
#include "search/startup.h"
#include "tools/console.h"
#include "tools/program_version.h"
#include "tools/tool_args.h"
#include "tools/tool_engine.h"
#include "tools/tool_files.h"
#include "tools/tools.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane {

namespace {

// A book move whose score is this much below the best move's is dropped.
constexpr int CheckMargin = 60;
constexpr int CheckHashMB = 64;

// A position met in the games: as a parent (before a counted move) or as a
// counted position (after one).
struct Counted {
    Position position;
    int games = 0;  // games through it within the counted plies
    int whiteWins = 0;
    int blackWins = 0;
};

struct GameTally {
    long long read = 0;
    PdnSkips unreadable;  // games the reader refused, by fault
    long long otherStart = 0;
    long long noResult = 0;
    long long skipped() const { return unreadable.total() + otherStart + noResult; }
};

bool isStandardStart(const Position& position) {
    Position start;
    setStartPosition(start);
    return position.black == start.black && position.white == start.white && position.kings == start.kings &&
           position.sideToMove == start.sideToMove;
}

// The positions of the games, in the order they are first met, with the
// moves between them.
class OpeningCounter {
public:
    explicit OpeningCounter(int plies) : plies_(plies) {}

    // Counts the game's first plies; result 1 is a Black win, 0 a White
    // win, 0.5 a draw.
    void addGame(const GameRecord& game, float result) {
        Position board = game.start;
        int parent = indexOf(board);
        inGame_.clear();
        const int length = std::min(game.ply, plies_);
        for (int i = 0; i < length; ++i) {
            makeMove(board, game.moves[i]);
            const int child = indexOf(board);
            edges_.insert(static_cast<u64>(parent) << 32 | static_cast<u32>(child));
            // A game that comes back to a position counts once for it.
            if (std::find(inGame_.begin(), inGame_.end(), child) == inGame_.end()) {
                inGame_.push_back(child);
                Counted& c = positions_[static_cast<std::size_t>(child)];
                if (c.games == 0) ++counted_;
                ++c.games;
                if (result == 1.0f) ++c.blackWins;
                if (result == 0.0f) ++c.whiteWins;
            }
            parent = child;
        }
    }

    const std::vector<Counted>& positions() const { return positions_; }
    // Positions reached after a move.
    long long counted() const { return counted_; }
    // The moves met, as (parent index, child index), in index order.
    std::vector<std::pair<int, int>> edges() const {
        std::vector<std::pair<int, int>> list;
        list.reserve(edges_.size());
        for (const u64 e : edges_) list.emplace_back(static_cast<int>(e >> 32), static_cast<int>(e & 0xffffffffu));
        std::sort(list.begin(), list.end());
        return list;
    }

private:
    int indexOf(const Position& position) {
        const auto [it, added] = index_.try_emplace(position.hash, static_cast<int>(positions_.size()));
        if (added) positions_.push_back({position});
        return it->second;
    }

    int plies_;
    std::vector<Counted> positions_;
    std::unordered_map<u64, int> index_;
    std::unordered_set<u64> edges_;
    std::vector<int> inGame_;
    long long counted_ = 0;
};

// Reads the games of the files into the counter. Returns false (with the
// message printed) when a file cannot be read.
bool countGames(const MakeBookOptions& o, OpeningCounter& counter, GameTally& tally) {
    const auto game = std::make_unique<GameRecord>();
    std::string text;
    for (const std::string& input : o.inputs) {
        std::error_code error;
        std::string why;
        if (std::filesystem::is_directory(input, error) || !readPdnFile(input, text, &why, MaxToolInputBytes)) {
            if (why.empty()) why = "it is a folder";
            printMessage("Can't read %s : %s\n", input.c_str(), why.c_str());
            return false;
        }
        const long long before = tally.read;
        for (const std::string_view gameText : splitPdnGames(text)) {
            ++tally.read;
            float result = -1.0f;  // stays so without a Result tag
            if (const PdnFault fault = readGameOfFile(*game, gameText, &result); fault != PdnFault::None) {
                tally.unreadable.add(fault);
                continue;
            }
            if (!isStandardStart(game->start)) {
                ++tally.otherStart;
                continue;
            }
            if (result != 0.0f && result != 0.5f && result != 1.0f) {
                ++tally.noResult;
                continue;
            }
            counter.addGame(*game, result);
        }
        printMessage("%s : %lld games\n", input.c_str(), tally.read - before);
        flushMessages();
    }
    return true;
}

// The engine as the check uses it: the built-in nets, one search thread.
bool setUpCheckEngine(Engine& engine) {
    if (!setUpToolEngine(engine, "", CheckHashMB)) return false;
    static_cast<void>(engine.setThreads(1));
    if (engine.nets.netsSource != "built in") {
        NetList builtin;
        if (loadNetsImageOnly(builtin, "") < NetListSize) {
            printMessage("The built-in nets could not be loaded\n");
            return false;
        }
        if (!engine.setNets(builtin)) {
            printMessage("%s", SearchBuffersMessage);
            return false;
        }
    }
    // A root with a single legal move (a forced capture, often) is searched
    // to the full depth like any other, so that all scores compare.
    engine.setAnalyze(true);
    return true;
}

// The searched score of a position, from Black's view, at the given depth.
class PositionScores {
public:
    PositionScores(Engine& engine, int depth) : engine_(engine), depth_(depth) {}

    int blackView(const Position& position) {
        const auto found = scores_.find(position.hash);
        if (found != scores_.end()) return found->second;
        int score = 0;
        MoveList legal;
        generateMoves(legal, position);
        if (legal.count == 0) {
            score = position.sideToMove == Black ? -WinScore : WinScore;  // the side to move has lost
        } else {
            engine_.setPosition(position, true);
            score = searchForTool(engine_, position, depth_, 0).score;
            ++searches_;
        }
        scores_.emplace(position.hash, score);
        return score;
    }
    // The score from the view of the side that moved into the position.
    int moverView(const Position& before, const Position& after) {
        const int black = blackView(after);
        return before.sideToMove == Black ? black : -black;
    }
    // The best move of a position as the search finds it.
    Move bestMove(const Position& position) {
        engine_.setPosition(position, true);
        ++searches_;
        return searchForTool(engine_, position, depth_, 0).move;
    }
    long long searches() const { return searches_; }

private:
    Engine& engine_;
    int depth_;
    std::unordered_map<u64, int> scores_;
    long long searches_ = 0;
};

// Runs the engine check over the book moves; returns the indexes of the
// positions to drop.
std::vector<int> checkBookMoves(Engine& engine, const OpeningCounter& counter, const std::vector<bool>& kept,
                                int depth) {
    const std::vector<Counted>& positions = counter.positions();
    std::map<int, std::vector<int>> childrenOf;  // parent index -> kept children, in index order
    for (const auto& [parent, child] : counter.edges())
        if (kept[static_cast<std::size_t>(child)]) childrenOf[parent].push_back(child);

    PositionScores scores(engine, depth);
    std::vector<bool> dropped(positions.size(), false);
    const i64 startNs = nowNs();
    int done = 0, droppedCount = 0;
    for (const auto& [parentIndex, children] : childrenOf) {
        const Position& parent = positions[static_cast<std::size_t>(parentIndex)].position;
        std::vector<int> moverScores;
        int best = -WinScore - 1;
        const Move bestMove = scores.bestMove(parent);
        if (bestMove != NoMove) {
            Position after = parent;
            makeMove(after, bestMove);
            best = scores.moverView(parent, after);
        }
        for (const int child : children) {
            const int score = scores.moverView(parent, positions[static_cast<std::size_t>(child)].position);
            moverScores.push_back(score);
            best = std::max(best, score);
        }
        for (std::size_t i = 0; i < children.size(); ++i) {
            const int score = moverScores[i];
            if (best - score > CheckMargin || score < -DecisiveScore) {
                if (!dropped[static_cast<std::size_t>(children[i])]) ++droppedCount;
                dropped[static_cast<std::size_t>(children[i])] = true;
            }
        }
        ++done;
        if (done % 100 == 0 || done == static_cast<int>(childrenOf.size())) {
            printMessage("checked %d of %llu positions before book moves  %d dropped  %lld searches  %.0f s\n", done,
                         static_cast<unsigned long long>(childrenOf.size()), droppedCount, scores.searches(),
                         static_cast<double>(nowNs() - startNs) / 1e9);
            flushMessages();
        }
    }
    std::vector<int> result;
    for (std::size_t i = 0; i < dropped.size(); ++i)
        if (dropped[i]) result.push_back(static_cast<int>(i));
    return result;
}

}  // namespace

MakeBookArguments parseMakeBookArguments(int argc, const char* const* argv) {
    MakeBookArguments result;
    MakeBookOptions& o = result.options;
    bool haveOutput = false;
    const ToolOption options[] = {
        {"--plies", &o.plies, nullptr, 1, MaxBookPlies},
        {"--min-games", &o.minGames, nullptr, 1, MaxBookMinGames},
        {"--check-depth", &o.checkDepth, nullptr, 0, MaxToolDepth},
    };
    const std::optional<ToolOptionsRead> read = readOutputThenInputs(argc, argv, options, result, haveOutput);
    if (!read) return result;
    const bool acceptable =
        result.status == ToolArguments::Ok && haveOutput && !o.output.empty() && !o.inputs.empty();
    if (!acceptable) result.status = ToolArguments::Usage;
    return result;
}

namespace {

// The output is checked before the long work: not an input, not a folder,
// and a file can be created beside it (the book's own temporary, which is
// kept open for the book). Then every input is opened before any is read,
// so a typo in the last name costs no reading.
bool openBookFiles(const MakeBookOptions& o, AtomicFile& out) {
    std::error_code error;
    if (!outputIsNoInput(o.output, o.inputs)) return false;
    if (std::filesystem::is_directory(o.output, error)) {
        printMessage("Can't write %s : it is a folder\n", o.output.c_str());
        return false;
    }
    return openToolOutput(out, o.output) && inputsReadable(o.inputs);
}

void printGameTally(const GameTally& tally) {
    // The reader's rarer faults are named only when they occurred.
    std::string rarer;
    for (const PdnFault fault : {PdnFault::Unclosed, PdnFault::BadFen, PdnFault::TooLong})
        if (const long long n = tally.unreadable.of(fault); n > 0) {
            PdnSkips one;
            one.add(fault);
            rarer += ", " + std::to_string(n) + " " + skipReasons(one);
        }
    printMessage("games : %lld read, %lld skipped (%lld illegal move%s, %lld non-standard start, %lld not 8x8 "
                 "checkers, %lld without a result)\n",
                 tally.read, tally.skipped(), tally.unreadable.of(PdnFault::IllegalMove), rarer.c_str(),
                 tally.otherStart, tally.unreadable.of(PdnFault::OtherGameType), tally.noResult);
}

// Puts the positions of minGames games or more into the book, marking them
// in kept; false (said) when the book is full.
bool fillBook(OpeningBook& book, const std::vector<Counted>& positions, int minGames, std::vector<bool>& kept,
              long long& clamped) {
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Counted& c = positions[i];
        if (c.games < minGames) continue;
        const int sum = c.whiteWins - c.blackWins;
        const int value = std::clamp(sum, -MaxMadeBookValue, MaxMadeBookValue);
        if (value != sum) ++clamped;
        const int before = book.positionCount;
        addBookPosition(book, c.position, value, true);
        if (book.positionCount == before) {
            printMessage("Book Full! More positions reach %d games than the book holds (%d overflow entries); "
                         "nothing written. Use fewer plies or more games.\n",
                         minGames, BookPoolSize);
            return false;
        }
        kept[i] = true;
    }
    return true;
}

}  // namespace

int runMakeBook(int argc, char** argv) {
    const auto arguments = acceptedArguments(argc, argv, parseMakeBookArguments, MakeBookUsage);
    if (!arguments) return 1;
    const MakeBookOptions& o = arguments->options;
    const i64 startNs = nowNs();
    AtomicFile out;
    if (!openBookFiles(o, out)) return 1;

    const auto owned = std::make_unique<Engine>();
    Engine& engine = *owned;
    if (o.checkDepth > 0 && !setUpCheckEngine(engine)) return 1;
    printMessage("%s makebook : first %d plies, positions of %d or more games, ", ProgramTitle, o.plies, o.minGames);
    if (o.checkDepth > 0)
        printMessage("engine check at depth %d (%s nets, 1 thread)\n", o.checkDepth, engine.nets.netsSource.c_str());
    else
        printMessage("no engine check\n");
    flushMessages();

    OpeningCounter counter(o.plies);
    GameTally tally;
    if (!countGames(o, counter, tally)) return 1;
    printGameTally(tally);

    // The positions of K games or more, into the book.
    const std::vector<Counted>& positions = counter.positions();
    std::vector<bool> kept(positions.size(), false);
    const auto book = createOpeningBook();
    if (!book) {
        printMessage("Out of memory for the book\n");
        return 1;
    }
    long long clamped = 0;
    if (!fillBook(*book, positions, o.minGames, kept, clamped)) return 1;
    printMessage("positions : %lld counted, %d reached in %d or more games (%lld values clamped to +-%d)\n",
                 counter.counted(), book->positionCount, o.minGames, clamped, MaxMadeBookValue);
    flushMessages();

    int droppedCount = 0;
    if (o.checkDepth > 0) {
        for (const int index : checkBookMoves(engine, counter, kept, o.checkDepth)) {
            removeBookPosition(*book, positions[static_cast<std::size_t>(index)].position, true);
            ++droppedCount;
        }
    }
    if (book->positionCount == 0) {
        printMessage("No position was reached in %d or more games%s; nothing written\n", o.minGames,
                     droppedCount > 0 ? " and kept by the check" : "");
        return 1;
    }

    const int written = writeBook(*book, out);
    if (written != book->positionCount) return refuseFailedWrite(out, o.output);
    if (!commitToolOutput(out, o.output)) return 1;
    printMessage("engine check : %d positions dropped%s\n", droppedCount, o.checkDepth > 0 ? "" : " (no check)");
    printMessage("book : %d positions kept, %lld bytes written to %s in %.1f s\n", written,
                 static_cast<long long>(written) * BookRecordSize, o.output.c_str(),
                 static_cast<double>(nowNs() - startNs) / 1e9);
    flushMessages();
    return 0;
}

}  // namespace corvane
