/*
 * Builds the menu bar as plain data and later rewrites its captions, check marks, enabled and
 * visible flags in place. buildMenuBar has to run first, because the later calls look items up by
 * command id in its result and mostly use the pointer without a null test. updateMenus,
 * setRecentFiles and setMenuEnables write separate fields, so the order among them does not
 * matter. Generated items get consecutive ids, and commandValue and recentFileIndex turn an id
 * back into a value or slot by subtracting the first id.
 */
#include "ui/menus.h"

#include <cmath>
#include <cstdio>

namespace corvane {
namespace {

// Positions in the bar literal of buildMenuBar, counted from 0. Adding or moving a menu before one
// of these means changing the number here too.
constexpr int ComputerMenu = 2;
constexpr int DeveloperMenu = 4;
constexpr std::size_t MaxRecent = 8;

// The initializers follow the order of MenuItem's members, so reordering that struct changes what
// these helpers set. The member visible is left at its default, true.
MenuItem item(const char* caption, int id, const char* shortcut = "") {
    return MenuItem{caption, id, false, false, true, {}, shortcut};
}
// Id 0 keeps separators and popup entries out of forEachItem's callback and so out of
// findMenuItem.
MenuItem separator() { return MenuItem{"", 0, true, false, true, {}}; }
MenuItem popup(const char* caption, std::vector<MenuItem> items) {
    return MenuItem{caption, 0, false, false, true, std::move(items)};
}

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char text[64];
    // snprintf cuts the text at 63 characters plus the terminator. The arguments must match the
    // pattern's conversions, since the template does not check them.
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// Recent Files: eight slots, hidden until a file fills them, and the item
// that empties the list.
std::vector<MenuItem> recentItems() {
    std::vector<MenuItem> items;
    for (int i = 0; i < int(MaxRecent); ++i) {
        MenuItem slot = item("", cmd::RecentFirst + i);
        slot.visible = false;
        items.push_back(slot);
    }
    items.push_back(separator());
    MenuItem clear = item("&Clear Recent Files", cmd::RecentClear);
    // No slot is filled yet; setRecentFiles enables this once the list holds a file.
    clear.enabled = false;
    items.push_back(clear);
    return items;
}

// Calls f on every command item (popups searched too).
template <typename F>
void forEachItem(std::vector<MenuItem>& items, F&& f) {
    for (MenuItem& i : items) {
        // f is passed on as an lvalue, so nested calls use the same callable and any state it
        // keeps.
        if (!i.popup.empty()) forEachItem(i.popup, f);
        if (i.id != 0) f(i);
    }
}

}  // namespace

CommandValue commandValue(int id) {
    // Each range is as long as its table. Id 41003 gives index 3 and so a depth of 8, while 41013
    // is past the last depth item and ends as None.
    if (id >= cmd::DepthFirst && id < cmd::DepthFirst + 13) return {CommandValue::Depth, double(depthItemValues[id - cmd::DepthFirst])};
    if (id >= cmd::TimeFirst && id < cmd::TimeFirst + 10) return {CommandValue::Time, double(timeItemValues[id - cmd::TimeFirst])};
    if (id >= cmd::HashFirst && id < cmd::HashFirst + 9) return {CommandValue::Hash, double(hashItemValues[id - cmd::HashFirst])};
    if (id >= cmd::ThreadsFirst && id < cmd::ThreadsFirst + 12)
        return {CommandValue::Threads, double(threadItemValues[id - cmd::ThreadsFirst])};
    return {CommandValue::None, 0};
}

MenuBar buildMenuBar(unsigned hardwareThreads) {
    MenuBar bar = {
        {"&Game",
         {item("&New Game", cmd::NewGame, "Ctrl+N"), separator(), item("&Load Game...", cmd::LoadGame, "Ctrl+O"),
          popup("&Recent Files", recentItems()), item("&Save Game", cmd::SaveGame, "Ctrl+S"),
          item("Save Game &As...", cmd::SaveGameAs, "Ctrl+Shift+S"), separator(),
          item("&Move Now \t(m)", cmd::MoveNow), separator(), item("E&xit", cmd::Exit, "Ctrl+Q")}},
        {"&Edit",
         {item("Position &Edit", cmd::PositionEdit), item("Set &Up Position...", cmd::SetUpPosition), separator(), item("&Copy Position\t(c)", cmd::CopyPosition),
          item("&Paste Position\t(v)", cmd::PastePosition), separator(),
          item("Copy Transcript\t(ctrl+c)", cmd::CopyTranscript),
          item("Paste Transcript\t(ctrl+v)", cmd::PasteTranscript)}},
        {"&Computer",
         {item("&Off  (two players)", cmd::ComputerOff), item("Plays &Red", cmd::PlaysBlack),
          item("Plays &White", cmd::PlaysWhite), item("&Analyze  (two players)\t(a)", cmd::Analyze), separator(),
          item("&User-defined level...", cmd::UserLevel)}},
        {"&Options",
         {item("Flip Board", cmd::FlipBoard), separator(),
          popup("Computer Move &Animation",
                {item("Off", cmd::AnimationOff), item("0.25 Sec", cmd::AnimationQuarter),
                 item("0.5 Sec", cmd::AnimationHalf)}),
          separator(), item("&Keep the Current Game Between Runs", cmd::KeepCurrentGame),
          item("De&veloper Mode", cmd::DeveloperMode)}},
        {"&Developer", {separator(), item("Clear Hash\t(h)", cmd::ClearHash)}},
    };

    // The popups built at creation, inserted after the Computer menu's
    // separator so that it reads: four modes, separator, Depth, Time,
    // Threads, Hash Size, separator, the level dialog.
    std::vector<MenuItem> depth, time, threads, hash;
    // item copies the text into a std::string, so the temporary behind c_str() may die at the end
    // of the statement.
    for (int i = 0; i < 12; ++i) depth.push_back(item(format("%d ply", depthItemValues[i]).c_str(), cmd::DepthFirst + i));
    depth.push_back(item(format("%d ply  (full strength)", depthItemValues[12]).c_str(), cmd::DepthFirst + 12));
    for (int i = 0; i < 10; ++i)
        time.push_back(item(format("%g sec", double(timeItemValues[i])).c_str(), cmd::TimeFirst + i));
    // The thread table rises, so the loop can stop at the first count that is too large. With 10
    // hardware threads it lists 1, 2, 3, 4, 6 and 8, and the ids still match the table's indices.
    const unsigned available = hardwareThreads < 2 ? 1 : hardwareThreads;
    for (int i = 0; i < 12 && unsigned(threadItemValues[i]) <= available; ++i)
        threads.push_back(item(std::to_string(threadItemValues[i]).c_str(), cmd::ThreadsFirst + i));
    for (int i = 0; i < 9; ++i) {
        const int mb = hashItemValues[i];
        hash.push_back(item(mb >= 1024 ? format("%d GB", mb / 1024).c_str() : format("%d MB", mb).c_str(),
                            cmd::HashFirst + i));
    }
    std::vector<MenuItem>& computer = bar[ComputerMenu].items;
    // Index 5 is the level dialog, after four modes and a separator. The insertion puts Depth at 5
    // and Time at 6, the positions updateMenus relies on.
    computer.insert(computer.begin() + 5, {popup("&Depth", std::move(depth)), popup("&Time", std::move(time)),
                                           popup("&Threads", std::move(threads)),
                                           popup("Hash &Size", std::move(hash)), separator()});

    // The checkers window's own item.
    std::vector<MenuItem>& developer = bar[DeveloperMenu].items;
    // The literal starts this menu with a separator, which now divides Show Eval from Clear Hash.
    developer.insert(developer.begin(), item("Show &Eval\t(e)", cmd::ShowEval));
    return bar;
}

// The pointer refers into the menu's vector, so it is good only until items are inserted or
// removed there.
MenuItem* popupHolding(MenuBar& bar, int id) {
    for (MenuItem& entry : bar[ComputerMenu].items)
        for (const MenuItem& sub : entry.popup)
            if (sub.id == id) return &entry;
    return nullptr;
}

// The cast lets both overloads share one search, which writes nothing; the result is const again.
const MenuItem* popupHolding(const MenuBar& bar, int id) { return popupHolding(const_cast<MenuBar&>(bar), id); }

MenuItem* findMenuItem(MenuBar& bar, int id) {
    MenuItem* found = nullptr;
    for (Menu& menu : bar)
        forEachItem(menu.items, [&](MenuItem& i) {
            // The walk does not stop at a hit, so the test on found keeps the first match.
            if (i.id == id && !found) found = &i;
        });
    return found;
}

const MenuItem* findMenuItem(const MenuBar& bar, int id) { return findMenuItem(const_cast<MenuBar&>(bar), id); }

void updateMenus(MenuBar& bar, const MenuSettings& s) {
    // 1. The Depth and Time captions, when the popups are in place.
    std::vector<MenuItem>& computer = bar[ComputerMenu].items;
    // Without the inserted popups, index 5 would be a plain command with an empty popup, and its
    // caption must not be overwritten.
    if (computer.size() > 6 && !computer[5].popup.empty()) {
        computer[5].caption = format("&Depth : %d ply", s.depthSetting);
        computer[6].caption = format("&Time : %g sec / move", double(s.timeSetting));
    }
    forEachItem(bar[ComputerMenu].items, [&](MenuItem& i) {
        const CommandValue v = commandValue(i.id);
        switch (v.kind) {
        // 2. Depth and time items.
        case CommandValue::Depth: i.checked = int(v.value) == s.depthSetting; break;
        case CommandValue::Time:
            // Compared with a tolerance, so a setting slightly off through rounding still matches.
            // The closest table values are 0.05 apart, so at most one time item is checked.
            i.checked = std::fabs(float(v.value) - s.timeSetting) < 0.001f;
            break;
        // 4, 5. Hash and thread items.
        case CommandValue::Hash: i.checked = int(v.value) == s.hashMB; break;
        case CommandValue::Threads: i.checked = int(v.value) == s.threadCount; break;
        case CommandValue::None: break;
        }
    });
    // 3. The modes.
    findMenuItem(bar, cmd::Analyze)->checked = s.analyzeMode;
    findMenuItem(bar, cmd::PlaysWhite)->checked = s.computerSide == ComputerSide::White;
    // The user sees this item as "Plays &Red", though its id and side are called Black.
    findMenuItem(bar, cmd::PlaysBlack)->checked = s.computerSide == ComputerSide::Black;
    // Analysis also runs with no computer side, so Off is checked only when analysis is off as
    // well.
    findMenuItem(bar, cmd::ComputerOff)->checked = s.computerSide == ComputerSide::None && !s.analyzeMode;
    // 4, 5. The hash and thread captions.
    if (MenuItem* hash = popupHolding(bar, cmd::HashFirst))
        hash->caption = s.hashMB >= 1024 ? format("Hash &Size : %d GB", s.hashMB / 1024)
                                         : format("Hash &Size : %d MB", s.hashMB);
    if (MenuItem* threads = popupHolding(bar, cmd::ThreadsFirst))
        threads->caption = "&Threads : " + std::to_string(s.threadCount);
    // 6. Animation.
    for (int i = 0; i < 3; ++i)
        findMenuItem(bar, cmd::AnimationOff + i)->checked = animationItemValues[i] == s.animSeconds;
    // The Developer menu is there only in Developer mode.
    findMenuItem(bar, cmd::DeveloperMode)->checked = s.developerMode;
    findMenuItem(bar, cmd::KeepCurrentGame)->checked = s.keepCurrentGame;
    // The menu is hidden but its items stay in the bar, so lookups such as the one for Clear Hash
    // still succeed.
    bar[DeveloperMenu].visible = s.developerMode;
}

// Id 40060 gives 0, 40067 gives 7, and 40068 gives -1.
int recentFileIndex(int id) { return id >= cmd::RecentFirst && id < cmd::RecentFirst + int(MaxRecent) ? id - cmd::RecentFirst : -1; }

void setRecentFiles(MenuBar& bar, const std::vector<std::string>& files) {
    for (int i = 0; i < int(MaxRecent); ++i) {
        MenuItem* slot = findMenuItem(bar, cmd::RecentFirst + i);
        // Files after the eighth are ignored, and slots without a file are hidden.
        slot->visible = i < int(files.size());
        if (!slot->visible) {
            slot->caption.clear();
            continue;
        }
        // "&1 games.pdn": the file's name, its '&' doubled so that it shows.
        const std::string& path = files[std::size_t(i)];
        const std::size_t slash = path.find_last_of('/');
        // A path without a slash, or ending in one, is used whole, so the name does not come out
        // empty for a path that has text.
        std::string name = slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
        std::string caption(1, '&');
        // One digit is enough because MaxRecent is 8. For i = 1, "/games/a&b.pdn" becomes "&2
        // a&&b.pdn".
        caption.push_back(char('1' + i));
        caption.push_back(' ');
        for (const char c : name) {
            if (c == '&') caption.push_back('&');
            caption.push_back(c);
        }
        slot->caption = std::move(caption);
    }
    findMenuItem(bar, cmd::RecentClear)->enabled = !files.empty();
}

// Hidden recent slots are set too, so a slot filled later already has the right state. Items not
// named here, such as Save Game and Exit, are left as they are.
void setMenuEnables(MenuBar& bar, bool grayed) {
    for (int id : {int(cmd::NewGame), int(cmd::LoadGame), int(cmd::PositionEdit), int(cmd::SetUpPosition),
                   int(cmd::PasteTranscript),
                   int(cmd::PastePosition), int(cmd::ClearHash), int(cmd::ComputerOff), int(cmd::PlaysBlack),
                   int(cmd::PlaysWhite)})
        findMenuItem(bar, id)->enabled = !grayed;
    // A recent file loads a game as Load Game does.
    for (std::size_t i = 0; i < MaxRecent; ++i) findMenuItem(bar, cmd::RecentFirst + int(i))->enabled = !grayed;
    findMenuItem(bar, cmd::MoveNow)->enabled = grayed;
}

}  // namespace corvane
