/*
 * Builds a searchable table over a file's game summaries and answers filter queries on it. The
 * constructor does the costly work once: it turns each cell into text, appends it lower-cased to
 * one long string, and notes where each row begins and which cell is longest per column. A query
 * then splits the typed text into words and searches each row's slice of that string. Rows are
 * indexed from 0 throughout; only the texts shown to the user count from 1.
 */
#include "ui/game_list.h"

namespace corvane {
namespace {

constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Between two columns' texts in the haystack, so that no word typed (which
// never holds it) matches across a column's edge.
constexpr char ColumnEdge = '\x01';

}  // namespace

const char* gameColumnTitle(int column) {
    switch (column) {
    case gamecol::Number: return "#";
    // The side called Black in the code is shown to the user as Red.
    case gamecol::Black: return "Red";
    case gamecol::White: return "White";
    case gamecol::Event: return "Event";
    case gamecol::Date: return "Date";
    case gamecol::Result: return "Result";
    case gamecol::Moves: return "Moves";
    default: return "";
    }
}

std::vector<std::string> filterWords(std::string_view filter) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < filter.size()) {
        while (i < filter.size() && isBlank(filter[i])) ++i;
        std::string word;
        // Dropping ColumnEdge here is what keeps a word from matching across two columns. A word
        // made up only of that character ends up empty and is not added.
        for (; i < filter.size() && !isBlank(filter[i]); ++i)
            if (filter[i] != ColumnEdge) word += lower(filter[i]);
        if (!word.empty()) words.push_back(std::move(word));
    }
    return words;
}

bool rowMatches(std::string_view haystack, const std::vector<std::string>& words) {
    // Words may match in different columns and in any order: "smith 1-0" finds a row with Smith as
    // a player and 1-0 as its result.
    for (const std::string& word : words)
        if (haystack.find(word) == std::string_view::npos) return false;
    return true;
}

GameList::GameList(std::vector<PdnGameSummary> games) : games_(std::move(games)) {
    // One entry more than there are rows, so that the last row's end is found like the others'.
    rowStart_.reserve(games_.size() + 1);
    haystack_.reserve(games_.size() * 64);
    std::size_t longest[GameColumnCount] = {};
    for (int column = 0; column < GameColumnCount; ++column) longest_[column] = -1;
    for (int index = 0; index < size(); ++index) {
        rowStart_.push_back(haystack_.size());
        for (int column = 0; column < GameColumnCount; ++column) {
            const std::string text = cellText(index, column);
            for (const char c : text) haystack_ += lower(c);
            haystack_ += ColumnEdge;
            // The first row is taken even when its text is empty, so a list with games has no -1
            // left. Lengths are in bytes, and on a tie the earlier row stays.
            if (longest_[column] < 0 || text.size() > longest[column]) {
                longest[column] = text.size();
                longest_[column] = index;
            }
        }
    }
    rowStart_.push_back(haystack_.size());
}

std::string GameList::cellText(int index, int column) const {
    const PdnGameSummary& g = game(index);
    switch (column) {
    case gamecol::Number: return std::to_string(index + 1);
    case gamecol::Black: return g.black;
    case gamecol::White: return g.white;
    case gamecol::Event: return g.event;
    case gamecol::Date: return g.date;
    case gamecol::Result: return g.result;
    case gamecol::Moves: return std::to_string(pdnMoveCount(g));
    default: return "";
    }
}

std::vector<int> GameList::matching(std::string_view filter) const {
    const std::vector<std::string> words = filterWords(filter);
    std::vector<int> rows;
    rows.reserve(games_.size());
    // Taking substr of a view, not of the string, avoids a copy per row.
    const std::string_view all = haystack_;
    for (int index = 0; index < size(); ++index) {
        const std::size_t start = rowStart_[std::size_t(index)];
        if (rowMatches(all.substr(start, rowStart_[std::size_t(index) + 1] - start), words)) rows.push_back(index);
    }
    return rows;
}

std::vector<int> GameList::broken() const {
    std::vector<int> indices;
    for (int index = 0; index < size(); ++index)
        if (game(index).fault != PdnFault::None) indices.push_back(index);
    return indices;
}

std::string brokenGamesText(const GameList& list) {
    const std::vector<int> broken = list.broken();
    if (broken.empty()) return "";
    // The capital is for the lone game, whose clause opens the sentence.
    const auto one = [&](int index, bool capital) {
        return std::string(capital ? "Game " : "game ") + std::to_string(index + 1) + " " +
               pdnFaultClause(list.game(index).fault);
    };
    if (broken.size() == 1) return one(broken.front(), true) + ".";
    std::string text = std::to_string(broken.size()) + " games have faults: ";
    const std::size_t shown = broken.size() < 3 ? broken.size() : 3;
    for (std::size_t i = 0; i < shown; ++i) text += (i ? ", " : "") + one(broken[i], false);
    // With five broken games, three are named and the line ends ", and 2 more."
    if (broken.size() > shown) text += ", and " + std::to_string(broken.size() - shown) + " more";
    return text + ".";
}

std::string gameLabel(int index, std::string_view fileName) {
    return "Game " + std::to_string(index + 1) + " of " + std::string(fileName);
}

}  // namespace corvane
