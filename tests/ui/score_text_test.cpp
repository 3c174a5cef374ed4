// The engine's numbers in a player's words, without a display: every kind of
// score, the side a real search's score favours whichever side is to move,
// the endgame table's verdicts, the numbered line from either side and from
// an odd ply, the evaluation bar's share, and Developer mode's text equal to
// the search's own progress text.
#include "board/position.h"
#include "board/movegen.h"
#include "pdn/pdn_write.h"
#include "search/driver.h"
#include "search/engine.h"
#include "search/score.h"
#include "search/startup.h"
#include "ui/score_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <vector>

using namespace corvane;

namespace {

Position fen(const char* text) {
    Position p;
    EXPECT_TRUE(parseFen(text, p)) << text;
    return p;
}

// The moves of a line played from a position, by their texts.
std::vector<Move> line(Position board, std::initializer_list<const char*> texts) {
    std::vector<Move> moves;
    for (const char* text : texts) {
        MoveList list;
        generateMoves(list, board);
        Move found = NoMove;
        for (const Move m : list)
            if (moveText(m) == text) found = m;
        EXPECT_NE(found, NoMove) << text;
        if (found == NoMove) break;
        moves.push_back(found);
        makeMove(board, found);
    }
    return moves;
}

TEST(ScoreText, EveryKindOfScoreReadsAsAPlayerSaysIt) {
    struct Case {
        PlayerScore score;
        const char* line;
        const char* shortForm;
    } cases[] = {
        {evalScore(0), "0.00  level", "0.00"},
        {evalScore(9), "+0.09  level", "+0.09"},
        {evalScore(-9), "-0.09  level", "-0.09"},
        {evalScore(35), "+0.35  Red is better by 0.35", "+0.35"},
        {evalScore(-35), "-0.35  White is better by 0.35", "-0.35"},
        {evalScore(681), "+6.81  Red is better by 6.81", "+6.81"},
        {evalScore(-1205), "-12.05  White is better by 12.05", "-12.05"},
        {evalScore(1800), "+18.00  Red is better by 18.00", "+18.00"},
        // Decisive, both ways: the winner's moves, (plies + 1) / 2.
        {evalScore(winIn(1)), "Red wins in 1 move", "Red wins in 1 move"},
        {evalScore(winIn(23)), "Red wins in 12 moves", "Red wins in 12 moves"},
        {evalScore(-winIn(24)), "White wins in 12 moves", "White wins in 12 moves"},
        {evalScore(-winIn(0)), "White has won", "White has won"},
        {evalScore(lossIn(0)), "White has won", "White has won"},
        // The endgame table, the book, nothing.
        {tableScore(Outcome::Draw, Black, 0), "0.00  draw (endgame table)", "0.00"},
        {tableScore(Outcome::Win, White, 120), "White wins (endgame table)", "White wins (endgame table)"},
        {tableScore(Outcome::Loss, White, 450), "Red wins (endgame table)", "Red wins (endgame table)"},
        {tableScore(Outcome::Win, Black, winIn(7)), "Red wins in 4 moves (endgame table)",
         "Red wins in 4 moves (endgame table)"},
        {tableScore(Outcome::Unknown, Black, -40), "-0.40  White is better by 0.40", "-0.40"},
        {bookScore(), "book move", "book move"},
        {PlayerScore{}, "no score yet", "no score yet"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scoreLine(c.score), c.line);
        EXPECT_EQ(scoreShort(c.score), c.shortForm);
    }
}

TEST(ScoreText, FiguresIgnoreTheLocalesDecimalComma) {
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = before ? before : "C";
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ(scoreLine(evalScore(-287)), "-2.87  White is better by 2.87");
    EXPECT_EQ(speedText(6900), "6.9 M positions/s");
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!german) GTEST_SKIP() << "no de_DE.UTF-8 locale here; checked in the C locale only";
}

TEST(ScoreText, SpeedIsInPositionsPerSecond) {
    EXPECT_EQ(speedText(0), "");
    EXPECT_EQ(speedText(850), "850 k positions/s");
    EXPECT_EQ(speedText(999), "999 k positions/s");
    EXPECT_EQ(speedText(1000), "1.0 M positions/s");
    EXPECT_EQ(speedText(6949), "6.9 M positions/s");
    EXPECT_EQ(speedText(6950), "7.0 M positions/s");
    EXPECT_EQ(speedText(12345), "12.3 M positions/s");
}

TEST(ScoreText, TheBarGivesTheFavouredSideItsShareAndAWinTheWholeBar) {
    EXPECT_DOUBLE_EQ(evalBarShare(evalScore(0)), 0.5);
    EXPECT_DOUBLE_EQ(evalBarShare(evalScore(200)), 0.75);
    EXPECT_DOUBLE_EQ(evalBarShare(evalScore(-200)), 0.25);
    EXPECT_DOUBLE_EQ(evalBarShare(evalScore(winIn(9))), 1.0);
    EXPECT_DOUBLE_EQ(evalBarShare(evalScore(-winIn(9))), 0.0);
    EXPECT_DOUBLE_EQ(evalBarShare(tableScore(Outcome::Win, White, 0)), 0.0);
    EXPECT_DOUBLE_EQ(evalBarShare(tableScore(Outcome::Draw, White, 0)), 0.5);
    EXPECT_DOUBLE_EQ(evalBarShare(bookScore()), 0.5);
    EXPECT_DOUBLE_EQ(evalBarShare(PlayerScore{}), 0.5);
    // No evaluation fills the bar, and more is always more.
    double last = 0;
    for (int s = -1800; s <= 1800; s += 50) {
        const double share = evalBarShare(evalScore(s));
        EXPECT_GT(share, last) << s;
        EXPECT_LT(share, 1.0) << s;
        last = share;
    }
}

// The text with its no-break spaces as plain ones.
std::string plain(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, NumberSpace) == 0) {
            out += ' ';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

TEST(ScoreText, TheLineIsNumberedFromEitherSideAndFromAnOddPly) {
    const Position start = fen("B:W21,22,23,24,25,26,27,28,29,30,31,32:B1,2,3,4,5,6,7,8,9,10,11,12");
    const std::vector<Move> moves = line(start, {"11-15", "24-20", "15-19", "23x16", "12x19"});
    ASSERT_EQ(moves.size(), 5u);
    EXPECT_EQ(plain(numberedLine(moves, {1, Black})), "1. 11-15 24-20 2. 15-19 23x16 3. 12x19");
    EXPECT_EQ(plain(numberedLine(moves, {12, Black})), "12. 11-15 24-20 13. 15-19 23x16 14. 12x19");
    // White's move first.
    const std::vector<Move> fromWhite(moves.begin() + 1, moves.end());
    EXPECT_EQ(plain(numberedLine(fromWhite, {12, White})), "12... 24-20 13. 15-19 23x16 14. 12x19");
    EXPECT_EQ(numberedLine({}, {3, White}), "");
    // Each number is held to its move; the moves part at plain spaces.
    EXPECT_EQ(numberedLine(fromWhite, {12, White}).substr(0, 13), std::string("12...") + NumberSpace + "24-20 ");
    // The number of a ply: Red's moves at even plies of a game that Red
    // starts, White's at odd ones; a game that White starts is one off.
    struct Case {
        int ply;
        Colour startSide;
        int number;
        Colour side;
    } cases[] = {{0, Black, 1, Black},  {1, Black, 1, White}, {2, Black, 2, Black}, {23, Black, 12, White},
                 {22, Black, 12, Black}, {0, White, 1, White}, {1, White, 2, Black}, {23, White, 13, Black}};
    for (const Case& c : cases) {
        const MoveNumber n = moveNumberAt(c.ply, c.startSide);
        EXPECT_EQ(n.number, c.number) << c.ply << " " << int(c.startSide);
        EXPECT_EQ(n.side, c.side) << c.ply << " " << int(c.startSide);
    }
}

ProgressReport sampleReport() {
    ProgressReport r{};
    r.blackCount = 12;
    r.whiteCount = 11;
    r.depthLimit = 64;
    r.timeLimit = 1e9f;
    r.analyze = true;
    r.searching = true;
    r.computerSide = ComputerSide::Black;
    r.depth = 30;
    r.selDepth = 44;
    r.rootMoveIndex = 1;
    r.rootMoveCount = 10;
    r.score = -287;  // White's view: Red stands better
    r.seconds = 3.25;
    r.nodes = 2780000;
    r.speed = 6900;
    r.dbHits = 344;
    r.threadCount = 1;
    const Position start = fen("B:W21,22,23,24,25,26,27,28,29,30,31,32:B1,2,3,4,5,6,7,8,9,10,11,12");
    const std::vector<Move> pv = line(start, {"11-15", "24-20", "15-19", "23x16", "12x19"});
    r.move = pv.front();
    r.pvLength = int(pv.size());
    std::copy(pv.begin(), pv.end(), r.pv);
    return r;
}

TEST(ScoreText, ThePlayersReportHasNoDeveloperFiguresAndDeveloperModeHasThemAll) {
    const ProgressReport r = sampleReport();
    const ReportRoot root{{1, Black}, Outcome::Unknown};
    EXPECT_EQ(plain(playerReportText(r, root)),
              "+2.87  Red is better by 2.87\n"
              "Best move 11-15   depth 30   6.9 M positions/s   3.3 s\n"
              "1. 11-15 24-20 2. 15-19 23x16 3. 12x19");
    EXPECT_EQ(engineReportText(r, root, false), playerReportText(r, root));
    const std::string developer = engineReportText(r, root, true);
    EXPECT_EQ(developer, progressText(r));
    for (const char* figure : {":-D", "(1/10)", "db: ", "Depth: 30/44", "Nodes: 2.78 Mn", "Eval: 287"}) {
        EXPECT_NE(developer.find(figure), std::string::npos) << figure << " in " << developer;
        EXPECT_EQ(playerReportText(r, root).find(figure), std::string::npos) << figure;
    }
}

TEST(ScoreText, ABookMoveAndADecisiveReportSayWhatTheyAre) {
    ProgressReport book = sampleReport();
    book.depth = 0;
    book.selDepth = 0;
    book.searching = false;
    book.score = 99;  // the book's own value, not an evaluation
    book.pvLength = 0;
    book.speed = 0;
    const ReportRoot root{{1, Black}, Outcome::Unknown};
    EXPECT_EQ(reportScore(book, root), bookScore());
    EXPECT_EQ(playerReportText(book, root), "book move\nBest move 11-15 from the opening book\n");
    EXPECT_NE(engineReportText(book, root, true).find("Eval: -99  Depth: 0/0"), std::string::npos);

    ProgressReport won = sampleReport();
    won.score = -winIn(11);  // White's view: Red wins in 11 plies
    EXPECT_EQ(playerReportText(won, root).substr(0, 19), "Red wins in 6 moves");
    won.score = winIn(4);
    EXPECT_EQ(scoreLine(reportScore(won, root)), "White wins in 2 moves");
    // A score the search does not trust is no score.
    won.score = 31000;
    EXPECT_EQ(reportScore(won, root).kind, ScoreKind::None);
}

// A real search of the engine: its report's words name the side that stands
// better, whichever side is to move, and a position the endgame table knows
// is called a draw or a win.
class ReportSearch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(startEngine(engine), EngineStart::Ready);
        engine.setBook(0);
        ASSERT_TRUE(engine.setThreads(1));
        engine.timeLimit = 1e9f;
        ProgressHooks hooks;
        hooks.report = [](void* context, const ProgressReport& r) { *static_cast<ProgressReport*>(context) = r; };
        hooks.context = &last;
        setProgressHooks(engine, hooks);
    }
    // The last report of a depth-6 search, in the player's words.
    std::string searchWords(const char* position) {
        const Position root = fen(position);
        engine.setPosition(root, true);
        engine.depthLimit = 6;
        last = ProgressReport{};
        searchPosition(engine, root);
        const ReportRoot at{moveNumberAt(0, root.sideToMove), databaseOutcome(engine, root)};
        return scoreLine(reportScore(last, at));
    }

    std::unique_ptr<Engine> owned_ = std::make_unique<Engine>();
    Engine& engine = *owned_;
    ProgressReport last{};
};

TEST_F(ReportSearch, TheWordsNameTheSideThatStandsBetterWhoeverIsToMove) {
    struct Case {
        const char* position;
        const char* starts;
        const char* says;
    } cases[] = {
        // Red two men up (the engine's material term), either side to move.
        {"B:W29,30:B5,6,7,8", "+", "Red is better by"},
        {"W:W29,30:B5,6,7,8", "+", "Red is better by"},
        // White two men up.
        {"B:W25,26,27,28:B1,2", "-", "White is better by"},
        {"W:W25,26,27,28:B1,2", "-", "White is better by"},
    };
    for (const Case& c : cases) {
        const std::string words = searchWords(c.position);
        EXPECT_EQ(words.substr(0, 1), c.starts) << c.position << ": " << words;
        EXPECT_NE(words.find(c.says), std::string::npos) << c.position << ": " << words;
    }
}

TEST_F(ReportSearch, TheEndgameTableIsNamedForADrawAndAWin) {
    EXPECT_EQ(searchWords("B:WK32:BK1"), "0.00  draw (endgame table)");
    EXPECT_EQ(searchWords("W:WK32:BK1"), "0.00  draw (endgame table)");
    const std::string win = searchWords("W:WK30:BK1,K5");
    EXPECT_EQ(win.substr(0, 8), "Red wins") << win;
    EXPECT_NE(win.find("(endgame table)"), std::string::npos) << win;
}

}  // namespace
