// The PDN lexer: one walk over a game's text that the reader, the index and
// the game document share, so that all three agree on where a tag, a
// comment, a variation and a move token begin and end.
//
// A text is cut into lexemes, in order, each a span [begin, end) of it:
//
//   Tag, Comment, Variation   "[...]", "{...}", "(...)", ended by the
//                             reader's bracket rules (pdnBracketEnd in
//                             pdn/pdn_read.h); closed tells whether the
//                             closing bracket was found. An unclosed one ends
//                             where the broken text stops (atGameLine: at a
//                             line that starts a new game) and the walk goes
//                             on from there.
//   Word                      a token that starts with a digit and runs to a
//                             blank (space, tab, line end) or an opening
//                             bracket: a move, a move number, a result
//   Star                      one '*' (the marker of an unknown result)
//   Other                     a run of anything else between them
//
// A walk is a loop over offsets that calls pdnLexemeAt; it allocates
// nothing, and the offset stays the caller's local, so the reader's walk
// costs what its own loop did.
#pragma once

#include "pdn/pdn_read.h"

#include <cstddef>
#include <string_view>

namespace corvane {

struct PdnLexeme {
    enum class Kind : unsigned char { Tag, Comment, Variation, Word, Star, Other };
    Kind kind = Kind::Other;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool closed = true;       // brackets: the closing bracket was found
    bool atGameLine = false;  // an unclosed bracket stopped at a line that starts a new game

    std::string_view in(std::string_view text) const { return text.substr(begin, end - begin); }
    // The text between a closed bracket's opening and closing characters.
    std::string_view inside(std::string_view text) const { return text.substr(begin + 1, end - begin - 2); }
};

// The lexeme that begins at text[at] (at < text.size()); the walk goes on
// from its end. scan is the walk's bracket state (pdn/pdn_read.h): one
// fresh PdnScan for each walk over a text.
inline constexpr bool isPdnDigit(char c) { return c >= '0' && c <= '9'; }
inline constexpr bool endsPdnWord(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '[' || c == '{' || c == '(';
}

inline constexpr bool startsPdnLexeme(char c) {
    return isPdnDigit(c) || c == '[' || c == '{' || c == '(' || c == '*';
}

inline PdnLexeme pdnLexemeAt(std::string_view text, std::size_t at, PdnScan& scan) {
    PdnLexeme lexeme;
    lexeme.begin = at;
    const std::size_t n = text.size();
    const char c = text[at];
    if (c == '[' || c == '{' || c == '(') {
        lexeme.kind = c == '[' ? PdnLexeme::Kind::Tag : c == '{' ? PdnLexeme::Kind::Comment : PdnLexeme::Kind::Variation;
        bool closed = false, atGameLine = false;
        at = pdnBracketEnd(text, at, closed, &scan, &atGameLine);
        lexeme.closed = closed;
        lexeme.atGameLine = atGameLine;
    } else if (c == '*') {
        lexeme.kind = PdnLexeme::Kind::Star;
        ++at;
    } else if (isPdnDigit(c)) {
        lexeme.kind = PdnLexeme::Kind::Word;
        while (at < n && !endsPdnWord(text[at])) ++at;
    } else {
        lexeme.kind = PdnLexeme::Kind::Other;
        do ++at;
        while (at < n && !startsPdnLexeme(text[at]));
    }
    lexeme.end = at;
    return lexeme;
}

}  // namespace corvane
