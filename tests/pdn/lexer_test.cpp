// The PDN lexer's cuts: each text becomes the lexemes listed, in order.
#include "pdn/pdn_lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

// "W" word, "T" tag, "C" comment, "V" variation, "*" star, "." other; a
// bracket left open is followed by "!", one stopped at a game line by "@".
std::vector<std::string> cuts(std::string_view text) {
    std::vector<std::string> out;
    PdnScan scan;
    for (std::size_t at = 0; at < text.size();) {
        const PdnLexeme lexeme = pdnLexemeAt(text, at, scan);
        EXPECT_GT(lexeme.end, at) << text;
        at = lexeme.end;
        static constexpr char letters[] = {'T', 'C', 'V', 'W', '*', '.'};
        std::string cut(1, letters[int(lexeme.kind)]);
        if (!lexeme.closed) cut += lexeme.atGameLine ? "@" : "!";
        out.push_back(cut + std::string(lexeme.in(text)));
    }
    return out;
}

TEST(PdnLexer, CutsTextIntoLexemes) {
    struct Case {
        std::string_view text;
        std::vector<std::string> cuts;
    };
    const Case cases[] = {
        {"1. 11-15 22-18 *", {"W1.", ". ", "W11-15", ". ", "W22-18", ". ", "**"}},
        {"[Event \"a ] b\"]{c}(2. 9-13)1-0",
         {"T[Event \"a ] b\"]", "C{c}", "V(2. 9-13)", "W1-0"}},
        {"12.11-15{x}", {"W12.11-15", "C{x}"}},
        {"ab*c", {".ab", "**", ".c"}},
        {"11-15\v22-18\t9-13", {"W11-15\v22-18", ".\t", "W9-13"}},
        {"{as {sic} said} 5", {"C{as {sic} said}", ". ", "W5"}},
        {"1. {open", {"W1.", ". ", "C!{open"}},
        {"{open\n[Event \"b\"]", {"C@{open\n", "T[Event \"b\"]"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(cuts(c.text), c.cuts) << c.text;
}

}  // namespace
}  // namespace corvane
