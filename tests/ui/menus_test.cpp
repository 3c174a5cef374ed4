/*
 * Checks the menu bar as plain data: the items and ids that buildMenuBar creates, the values
 * behind generated ids, and the captions, check marks and enabled states that follow the settings.
 * A bar is built first for a given hardware thread count, then updateMenus or setMenuEnables
 * changes it in place. Items are looked up by id with findMenuItem, which also reaches into nested
 * popups. The ids and captions are spelled out as literals, so renumbering or rewording an item
 * has to be matched here.
 */
#include "ui/menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvane;

namespace {

// Flattens one menu level to text, with "-" for a separator, so that a whole menu compares in one
// step. Nested popups are not entered.
std::vector<std::string> captions(const std::vector<MenuItem>& items) {
    std::vector<std::string> out;
    for (const MenuItem& i : items) out.push_back(i.separator ? "-" : i.caption);
    return out;
}

// The fields run depth in plies, seconds per move, analyze mode, the computer's side, hash in MB,
// threads and animation seconds. The caption and check mark tables below give their settings in
// this order.
MenuSettings settings() { return {64, 1.0f, false, ComputerSide::White, 128, 1, 0.25f}; }

}  // namespace

TEST(Menus, FixedMenusHoldTheirItemsIdsAndSeparators) {
    const MenuBar bar = buildMenuBar(4);
    ASSERT_EQ(bar.size(), 5u);
    const std::vector<std::string> titles = {"&Game", "&Edit", "&Computer", "&Options", "&Developer"};
    for (std::size_t i = 0; i < titles.size(); ++i) EXPECT_EQ(bar[i].caption, titles[i]);
    EXPECT_EQ(captions(bar[0].items),
              (std::vector<std::string>{"&New Game", "-", "&Load Game...", "&Recent Files", "&Save Game",
                                        "Save Game &As...", "-", "&Move Now \t(m)", "-", "E&xit"}));
    EXPECT_EQ(captions(bar[1].items),
              (std::vector<std::string>{"Position &Edit", "Set &Up Position...", "-", "&Copy Position\t(c)",
                                        "&Paste Position\t(v)", "-",
                                        "Copy Transcript\t(ctrl+c)", "Paste Transcript\t(ctrl+v)"}));
    EXPECT_EQ(captions(bar[2].items),
              (std::vector<std::string>{"&Off  (two players)", "Plays &Red", "Plays &White",
                                        "&Analyze  (two players)\t(a)", "-", "&Depth", "&Time", "&Threads",
                                        "Hash &Size", "-", "&User-defined level..."}));
    EXPECT_EQ(captions(bar[3].items),
              (std::vector<std::string>{"Flip Board", "-", "Computer Move &Animation", "-",
                                        "&Keep the Current Game Between Runs", "De&veloper Mode"}));
    EXPECT_EQ(captions(bar[4].items), (std::vector<std::string>{"Show &Eval\t(e)", "-", "Clear Hash\t(h)"}));

    // These ids are in three groups: fixed commands from 40001, generated popup items from 41000,
    // and Show Eval at 50000. The last thread item listed, 41303, exists because the bar was built
    // for 4 hardware threads.
    const struct {
        int id;
        const char* caption;
    } ids[] = {
        {40002, "&New Game"}, {40012, "&Load Game..."}, {40011, "&Save Game"}, {40032, "&Move Now \t(m)"},
        {40001, "E&xit"}, {40019, "Position &Edit"}, {40053, "Set &Up Position..."}, {40023, "&Copy Position\t(c)"},
        {40022, "&Paste Position\t(v)"}, {40028, "Copy Transcript\t(ctrl+c)"},
        {40029, "Paste Transcript\t(ctrl+v)"}, {40009, "&Off  (two players)"}, {40030, "Plays &Red"},
        {40031, "Plays &White"}, {40042, "&Analyze  (two players)\t(a)"}, {40024, "&User-defined level..."},
        {40003, "Flip Board"}, {40038, "Off"}, {40039, "0.25 Sec"}, {40040, "0.5 Sec"},
        {40010, "Clear Hash\t(h)"}, {50000, "Show &Eval\t(e)"},
        {41000, "2 ply"}, {41011, "32 ply"}, {41012, "64 ply  (full strength)"},
        {41100, "0.05 sec"}, {41104, "1 sec"}, {41109, "30 sec"},
        {41200, "16 MB"}, {41205, "512 MB"}, {41206, "1 GB"}, {41208, "4 GB"}, {41300, "1"}, {41303, "4"},
    };
    for (const auto& c : ids) {
        const MenuItem* item = findMenuItem(bar, c.id);
        ASSERT_NE(item, nullptr) << c.id;
        EXPECT_EQ(item->caption, c.caption) << c.id;
    }
}

TEST(Menus, GeneratedIdsMapToTheirValues) {
    // Each generated range starts at a round number, and the offset picks the value: hash doubles
    // from 16 MB, so 41208 is 16 * 2^8 = 4096. The first id past a range, such as 41013 after the
    // depths, must give None, as must a fixed command like 40002. No hardware count is passed in,
    // so 41311 means 64 threads on whatever machine.
    const struct {
        int id;
        CommandValue::Kind kind;
        double value;
    } cases[] = {
        {41000, CommandValue::Depth, 2}, {41008, CommandValue::Depth, 20}, {41012, CommandValue::Depth, 64},
        {41013, CommandValue::None, 0},  {41100, CommandValue::Time, 0.05f}, {41109, CommandValue::Time, 30},
        {41110, CommandValue::None, 0},  {41200, CommandValue::Hash, 16},    {41208, CommandValue::Hash, 4096},
        {41300, CommandValue::Threads, 1}, {41304, CommandValue::Threads, 6}, {41311, CommandValue::Threads, 64},
        {41312, CommandValue::None, 0},  {40002, CommandValue::None, 0},
    };
    for (const auto& c : cases) {
        const CommandValue v = commandValue(c.id);
        EXPECT_EQ(v.kind, c.kind) << c.id;
        // The time is a float widened to double, hence 0.05f in the table: a plain 0.05 differs
        // from it by far more than this comparison allows.
        EXPECT_DOUBLE_EQ(v.value, c.value) << c.id;
    }
}

TEST(Menus, ThreadsPopupListsCountsUpToTheHardware) {
    // Counts above the hardware's are left out, so 7 threads stop at 6, and 64 is the top even for
    // 256. A hardware count of 0, which the standard library reports when it cannot tell, still
    // leaves the item "1".
    const struct {
        unsigned hardware;
        std::vector<std::string> items;
    } cases[] = {
        {0, {"1"}}, {1, {"1"}}, {2, {"1", "2"}}, {6, {"1", "2", "3", "4", "6"}}, {7, {"1", "2", "3", "4", "6"}},
        {256, {"1", "2", "3", "4", "6", "8", "12", "16", "24", "32", "48", "64"}},
    };
    for (const auto& c : cases) {
        MenuBar bar = buildMenuBar(c.hardware);
        // The popup is found through its first item's id, 41300, which is present for every
        // hardware count.
        EXPECT_EQ(captions(popupHolding(bar, 41300)->popup), c.items) << c.hardware;
    }
}

TEST(Menus, CaptionsShowTheSettings) {
    // The expected texts stand in the order depth, time, hash, threads, while the menu has Threads
    // before Hash Size. From 1024 MB the size is shown in GB, and seconds appear without trailing
    // zeros: 1.002 stays whole, 30 has no decimals.
    const struct {
        MenuSettings s;
        const char* depth;
        const char* time;
        const char* hash;
        const char* threads;
    } cases[] = {
        {settings(), "&Depth : 64 ply", "&Time : 1 sec / move", "Hash &Size : 128 MB", "&Threads : 1"},
        {{18, 1.002f, false, ComputerSide::White, 512, 3, 0}, "&Depth : 18 ply", "&Time : 1.002 sec / move",
         "Hash &Size : 512 MB", "&Threads : 3"},
        {{2, 0.05f, false, ComputerSide::White, 1024, 64, 0}, "&Depth : 2 ply", "&Time : 0.05 sec / move",
         "Hash &Size : 1 GB", "&Threads : 64"},
        {{64, 30, false, ComputerSide::White, 4096, 1, 0}, "&Depth : 64 ply", "&Time : 30 sec / move",
         "Hash &Size : 4 GB", "&Threads : 1"},
    };
    for (const auto& c : cases) {
        MenuBar bar = buildMenuBar(64);
        updateMenus(bar, c.s);
        // Positions count separators too: the one at index 4 puts Depth at 5.
        const std::vector<MenuItem>& computer = bar[2].items;
        EXPECT_EQ(computer[5].caption, c.depth);
        EXPECT_EQ(computer[6].caption, c.time);
        EXPECT_EQ(computer[7].caption, c.threads);
        EXPECT_EQ(computer[8].caption, c.hash);
    }
}

TEST(Menus, CheckMarksFollowTheSettings) {
    // Collects the ids of all checked items from 40000 to 50000, both included, in rising order.
    // The expected lists must therefore be sorted, and a check mark left on a wrong item in that
    // range shows up as an extra id.
    auto checkedIds = [](const MenuBar& bar) {
        std::vector<int> ids;
        for (int id = 40000; id < 50001; ++id)
            if (const MenuItem* i = findMenuItem(bar, id); i && i->checked) ids.push_back(id);
        return ids;
    };
    // A setting that no item offers leaves its popup without a check: 5 threads in the last case
    // falls between the items 4 and 6. ComputerSide::Black checks 40030, the item captioned "Plays
    // &Red". With analyze mode on, 40042 is checked in place of 40009, though the side is None in
    // both cases.
    const struct {
        MenuSettings s;
        std::vector<int> checked;
    } cases[] = {
        // Start: full depth, 1 second, 128 MB, one thread, computer White, 0.25 s animation.
        {settings(), {40031, 40039, 41012, 41104, 41203, 41300}},
        // Within 0.001 of an item's time checks it; 1.002 checks none; 18 plies no depth item.
        {{64, 1.0000005f, false, ComputerSide::White, 128, 1, 0.25f}, {40031, 40039, 41012, 41104, 41203, 41300}},
        {{18, 1.002f, false, ComputerSide::White, 128, 1, 0.25f}, {40031, 40039, 41203, 41300}},
        // Two players; analyze mode (computer none) checks only Analyze.
        {{8, 0.5f, false, ComputerSide::None, 1024, 4, 0}, {40009, 40038, 41003, 41103, 41206, 41303}},
        {{8, 0.5f, true, ComputerSide::None, 16, 2, 0.5f}, {40040, 40042, 41003, 41103, 41200, 41301}},
        {{8, 0.5f, false, ComputerSide::Black, 16, 5, 0.5f}, {40030, 40040, 41003, 41103, 41200}},
    };
    for (const auto& c : cases) {
        MenuBar bar = buildMenuBar(64);
        updateMenus(bar, c.s);
        EXPECT_EQ(checkedIds(bar), c.checked) << c.s.depthSetting << " " << c.s.timeSetting;
    }
}

TEST(Menus, MoveSearchGraysPositionChangesAndEnablesMoveNow) {
    // What would change the position, the side the computer plays or the hash table is grayed,
    // while saving, copying and flipping the board stay available.
    const std::vector<int> grayedDuringSearch = {40002, 40012, 40019, 40053, 40029, 40022, 40010, 40009, 40030, 40031};
    const std::vector<int> untouched = {40011, 40001, 40023, 40028, 40042, 40024, 40003, 50000, 41000};
    MenuBar bar = buildMenuBar(4);
    // One bar goes through all three passes, so graying must be undone completely and work again
    // afterwards.
    for (bool grayed : {true, false, true}) {
        setMenuEnables(bar, grayed);
        for (int id : grayedDuringSearch) EXPECT_EQ(findMenuItem(bar, id)->enabled, !grayed) << id;
        for (int id : untouched) EXPECT_TRUE(findMenuItem(bar, id)->enabled) << id;
        // Move Now runs opposite to the others: it is enabled just while they are grayed.
        EXPECT_EQ(findMenuItem(bar, 40032)->enabled, grayed);
    }
}
