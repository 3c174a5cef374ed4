// Two engines at once, as in the window (its own and Analyse Game's): each
// holds its endgame database selection, and the tables behind them are
// shared, so one engine closing or changing its database, or going away,
// leaves the other's answers and searches as they were.
#include "egdb/builtin_db.h"
#include "egdb/select.h"
#include "search/analysis.h"
#include "search/driver.h"
#include "search/engine.h"
#include "search/startup.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace corvane;

namespace {

std::unique_ptr<Engine> startedEngine() {
    auto engine = std::make_unique<Engine>();
    EXPECT_EQ(startEngine(*engine), EngineStart::Ready);
    engine->setBook(0);
    finishBuiltinDbLoad(engine->db);
    return engine;
}

ToolSearchResult searchFrom(Engine& engine, const Position& root) {
    engine.tt.clear();
    engine.setPosition(root, true);
    return searchForTool(engine, root, 8, 0);
}

}  // namespace

TEST(SharedEndgameTables, OneEngineLettingItsDatabaseGoLeavesTheOtherAnswering) {
    std::unique_ptr<Engine> first = startedEngine();
    std::unique_ptr<Engine> second = startedEngine();
    ASSERT_TRUE(first->db.loaded);
    ASSERT_TRUE(second->db.loaded);
    ASSERT_EQ(second->db.kind, DbKind::Builtin);

    // Two kings against one, two against two (a 4-piece entry) and a
    // search from a 4-piece root that reaches the tables.
    const Position lost = test::positionFromFen("B:WK1,K2:BK32.");
    const Position drawn = test::positionFromFen("W:WK1,K2:BK31,K32.");
    const Position root = test::positionFromFen("W:W21,K2:BK31,K32.");
    ASSERT_EQ(databaseOutcome(*second, lost), Outcome::Loss);
    ASSERT_EQ(databaseOutcome(*second, drawn), Outcome::Draw);
    const ToolSearchResult before = searchFrom(*second, root);
    ASSERT_TRUE(before.valid);

    auto expectUnchanged = [&](const char* what) {
        EXPECT_EQ(databaseOutcome(*second, lost), Outcome::Loss) << what;
        EXPECT_EQ(databaseOutcome(*second, drawn), Outcome::Draw) << what;
        const ToolSearchResult after = searchFrom(*second, root);
        EXPECT_EQ(after.score, before.score) << what;
        EXPECT_EQ(after.move, before.move) << what;
    };

    closeEndgameDb(first->db);
    EXPECT_EQ(databaseOutcome(*first, lost), Outcome::Unknown);
    expectUnchanged("the first engine closed its database");

    loadBuiltinDb(first->db, "no such container file");
    ASSERT_TRUE(first->db.loaded);
    closeEndgameDb(first->db);
    expectUnchanged("the first engine loaded other tables and closed them");

    first.reset();
    expectUnchanged("the first engine is gone");
}
