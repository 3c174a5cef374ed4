// Whether text pasted into the window (and not a FEN position) is a game the
// window can take, and what to tell the user when it is not.
#pragma once

#include "board/game.h"

#include <string>
#include <string_view>

namespace corvane {

struct PasteVerdict {
    bool accepted;        // the game in scratch may be loaded
    std::string message;  // for the status line when not accepted
};

// Reads text into scratch with parsePdnGame. The game is accepted when it
// reads without a fault and has at least one move or a FEN tag. Otherwise
// the message names the wrong GameType, else the fault (the FEN tag that is
// not a position with the FEN reader's reason, the comment never closed,
// the game too long for a record, the illegal move with its number and
// side), else says there is nothing to paste.
PasteVerdict checkPastedGame(GameRecord& scratch, std::string_view text);

}  // namespace corvane
