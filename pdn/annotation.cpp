/*
 * Turns the judgement of a move into the words kept in its PDN comment, and finds and reads those
 * words again. annotationText writes them; parseAnnotation and annotationOffset both try
 * parseWords from each word in turn, so they agree on where an annotation begins. parseWords
 * accepts a start only when the words run out exactly at its end, which lets free text stand
 * before an annotation but not after it. The best move is stored as text and found again among the
 * moves generated from the position before the move, so callers must pass that position.
 */
#include "pdn/annotation.h"

#include "board/movegen.h"
#include "pdn/pdn_write.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace corvane {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<int> parseScore(std::string_view text) {
    if (text == "0.00") return 0;
    if (text.size() < 2 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
    const int sign = text[0] == '-' ? -1 : 1;
    text.remove_prefix(1);
    if (text[0] == '#') {
        text.remove_prefix(1);
        // At most four digits, so plies cannot overflow.
        if (text.empty() || text.size() > 4) return std::nullopt;
        int plies = 0;
        for (const char c : text) {
            if (!isDigit(c)) return std::nullopt;
            plies = plies * 10 + (c - '0');
        }
        // Only counts whose score stays above 1800 are taken: 200 plies give 1801, while 201 would
        // give 1800, which is written as a decimal score.
        if (AnnotationWinScore - plies <= AnnotationDecisiveScore) return std::nullopt;
        return sign * (AnnotationWinScore - plies);
    }
    // Whole part, a point, exactly two decimals.
    const std::size_t point = text.find('.');
    // The sign is already gone, so "1.20" has its point at 1 and size 4. At most four digits
    // before the point keep the value within int.
    if (point == std::string_view::npos || point == 0 || point > 4 || text.size() != point + 3) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == point) continue;
        if (!isDigit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    // Refuses "+0.00", as zero is written without a sign, and "+18.01", as scores beyond 1800 are
    // written in plies.
    if (value == 0 || value > AnnotationDecisiveScore) return std::nullopt;
    return sign * value;
}

// Splits at spaces.
std::vector<std::string_view> words(std::string_view text) {
    // The words are views into text, not copies: annotationOffset relies on this, and text must
    // outlive them.
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

// The annotation made of exactly these words.
std::optional<MoveAnnotation> parseWords(const std::vector<std::string_view>& w, std::size_t from,
                                         const Position& before) {
    MoveAnnotation a;
    std::size_t i = from;
    if (i < w.size() && (w[i] == "?" || w[i] == "??")) a.mark = w[i++] == "?" ? MoveMark::Dubious : MoveMark::Blunder;
    if (i >= w.size()) return std::nullopt;
    const std::optional<int> score = parseScore(w[i++]);
    if (!score) return std::nullopt;
    a.score = *score;
    if (i == w.size()) return a;
    // Exactly three words must be left, which also makes the reads of w[i + 1] and w[i + 2] valid.
    if (w.size() - i != 3 || w[i] != "best") return std::nullopt;
    MoveList list;
    generateMoves(list, before);
    for (const Move m : list)
        if (moveText(m) == w[i + 1]) {
            a.best = m;
            break;
        }
    const std::optional<int> bestScore = parseScore(w[i + 2]);
    // best is still NoMove when no generated move has the given text.
    if (a.best == NoMove || !bestScore) return std::nullopt;
    a.bestScore = *bestScore;
    return a;
}

}  // namespace

const char* markText(MoveMark mark) {
    switch (mark) {
    case MoveMark::Dubious: return "?";
    case MoveMark::Blunder: return "??";
    case MoveMark::None: break;
    }
    return "";
}

// 35 gives "+0.35", 1800 still "+18.00", 1801 "+#200" and -1989 "-#12".
std::string analysisScoreText(int score) {
    char text[32];
    if (score > AnnotationDecisiveScore || score < -AnnotationDecisiveScore)
        std::snprintf(text, sizeof text, "%c#%d", score > 0 ? '+' : '-', AnnotationWinScore - std::abs(score));
    else if (score == 0)
        std::snprintf(text, sizeof text, "0.00");
    else
        std::snprintf(text, sizeof text, "%c%d.%02d", score > 0 ? '+' : '-', std::abs(score) / 100, std::abs(score) % 100);
    return text;
}

std::string annotationText(const MoveAnnotation& a) {
    std::string text;
    if (a.mark != MoveMark::None) text.append(markText(a.mark)).append(" ");
    text += analysisScoreText(a.score);
    if (a.best != NoMove) text.append(" best ").append(moveText(a.best)).append(" ").append(analysisScoreText(a.bestScore));
    return text;
}

std::optional<MoveAnnotation> parseAnnotation(std::string_view comment, const Position& before) {
    const std::vector<std::string_view> w = words(comment);
    // The longest tail of the comment that is an annotation.
    for (std::size_t from = 0; from < w.size(); ++from)
        if (std::optional<MoveAnnotation> a = parseWords(w, from, before)) return a;
    return std::nullopt;
}

std::size_t annotationOffset(std::string_view comment, const Position& before) {
    const std::vector<std::string_view> w = words(comment);
    for (std::size_t from = 0; from < w.size(); ++from)
        if (parseWords(w, from, before)) return std::size_t(w[from].data() - comment.data());
    return std::string_view::npos;
}

}  // namespace corvane
