// The paste acceptance rule and its messages.
#include "pdn/paste.h"

#include "pdn/pdn_read.h"

namespace corvane {

// Replays the pasted text into scratch and turns the reader's outcome into a verdict. Acceptance
// comes first, so a game that replays is taken whatever its GameType tag says. The refusals follow
// in order, and scratch then still holds whatever was read before the fault.
PasteVerdict checkPastedGame(GameRecord& scratch, std::string_view text) {
    std::string why;
    const PdnFault fault = readPdnGame(scratch, text, nullptr, &why);
    const bool legal = fault != PdnFault::IllegalMove;
    if (fault == PdnFault::None && (scratch.ply > 0 || text.find("[FEN") != std::string_view::npos))
        return {true, {}};

    // Tested before the faults, since a game on another board usually stops at an illegal move,
    // which would hide the real cause.
    if (text.find("[GameType \"") != std::string_view::npos) {
        const long type = pdnGameType(text);
        if (type != 21) {
            std::string message = "That game is [GameType \"" + std::to_string(type) + "\"]";
            if (type == 20) message += " (international draughts, 10x10)";
            message += " : Corvane plays 8x8 checkers (GameType 21), so it can't be pasted.";
            return {false, message};
        }
    }
    if (fault == PdnFault::BadFen)
        return {false, "The FEN tag of that game isn't a position (" + why + "), so it can't be pasted."};
    if (fault == PdnFault::Unclosed || fault == PdnFault::GameLineInside)
        return {false, "A comment or variation in that game is never closed, so it can't be pasted."};
    if (fault == PdnFault::TooLong)
        return {false, "That game is longer than the " + std::to_string(MaxGameMoves) +
                           " moves a game can hold, so it can't be pasted."};
    if (!legal || fault == PdnFault::AmbiguousMove || fault == PdnFault::UnreadableMove) {
        // The reader stops without appending the failing move, so ply counts the moves before it.
        const int m = scratch.ply;
        const int w = scratch.start.sideToMove == White ? 1 : 0;
        // With White starting and three plies played, (3 + 1 + 2) / 2 gives move 3, and the parity
        // below makes it Red's.
        const int number = (m + w + 2) / 2;
        const bool blackToMove = ((scratch.start.sideToMove + m) & 1) == Black;
        // The window names the sides Red and White, as its board shows them.
        const char* what = fault == PdnFault::AmbiguousMove    ? "fits more than one capture"
                           : fault == PdnFault::UnreadableMove ? "has text after it that isn't an annotation"
                                                               : "isn't legal";
        return {false, "Move " + std::to_string(number) + " (" + (blackToMove ? "Red's" : "White's") +
                           ") of that game " + what + ", so it can't be pasted."};
    }
    // Reached when the text reads without a fault but has neither a move nor a FEN tag, as plain
    // prose does.
    return {false, "The clipboard doesn't have a position or a game to paste."};
}

}  // namespace corvane
