/*
 * Loads the window's settings from a store of named texts and saves them back under the same
 * names. loadSettings starts from the defaults in WindowSettings and replaces a field only when
 * its text passes a check, so one bad value does not spoil the others. saveSettings must write
 * forms that those checks accept: "true" and "false" for flags, plain numbers for the rest.
 * withRecentFile keeps the list that both of them store slot by slot.
 */
#include "ui/settings.h"

#include "base/decimal_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace corvane {
namespace {

std::optional<long> wholeNumber(const SettingsStore& store, const char* name, long low, long high) {
    const std::optional<std::string> text = store.value(name);
    if (!text || text->empty() || text->size() > 20) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text->c_str(), &end, 10);
    // The whole text must be a number, so "12x" is refused. On overflow strtol returns the largest
    // or smallest long, which the range test then turns away.
    if (*end != '\0' || value < low || value > high) return std::nullopt;
    return value;
}

std::optional<double> number(const SettingsStore& store, const char* name, double low, double high) {
    const std::optional<std::string> text = store.value(name);
    if (!text || text->empty() || text->size() > 40) return std::nullopt;
    // Written and read with '.' in every locale (the window runs under the
    // user's), so a settings file reads the same whoever wrote it.
    const std::optional<double> value = readDecimal(*text);
    // NaN compares false with both limits and would slip through the range test, so finiteness is
    // checked first.
    if (!value || !std::isfinite(*value) || *value < low || *value > high) return std::nullopt;
    return value;
}

std::optional<bool> flag(const SettingsStore& store, const char* name) {
    const std::optional<std::string> text = store.value(name);
    // A missing value equals neither word, so it ends as nullopt like a misspelt one, and the
    // caller keeps its default.
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

std::string numberText(double value) { return decimalText(value); }

}  // namespace

WindowSettings loadSettings(const SettingsStore& store) {
    WindowSettings s;
    if (auto v = wholeNumber(store, "level/depth", 2, 64)) s.depth = int(*v);
    if (auto v = number(store, "level/seconds", 0.01, 1e6)) s.seconds = float(*v);
    if (auto v = flag(store, "board/flipped")) s.flipped = *v;
    if (auto v = flag(store, "board/squareNumbers")) s.squareNumbers = *v;
    if (auto v = flag(store, "window/sidePane")) s.sidePane = *v;
    // The range is checked before the cast, so a stray number never becomes a ComputerSide.
    if (auto v = wholeNumber(store, "game/computerSide", 0, 2)) s.computerSide = static_cast<ComputerSide>(*v);
    if (auto v = number(store, "board/animation", 0, 0.5)) {
        // Only the menu's three choices.
        for (const float choice : {0.0f, 0.25f, 0.5f})
            if (std::abs(*v - choice) < 1e-6) s.animation = choice;
    }
    // Both coordinates must be readable, or neither is used; one alone would pair a stored value
    // with a default.
    const auto x = wholeNumber(store, "window/x", -100000, 100000), y = wholeNumber(store, "window/y", -100000, 100000);
    if (x && y) s.windowX = int(*x), s.windowY = int(*y);
    // The lower limit of 200 means a width of 0, the mark for the starting size, can't come from
    // the store.
    const auto w = wholeNumber(store, "window/width", 200, 20000), h = wholeNumber(store, "window/height", 200, 20000);
    if (w && h) s.windowWidth = int(*w), s.windowHeight = int(*h);
    if (auto v = store.value("window/paneSizes");
        v && v->size() < 64 && v->find_first_not_of("0123456789,") == std::string::npos)
        s.paneSizes = *v;
    if (auto v = store.value("files/lastFolder"); v && v->size() < 4096) s.lastFolder = *v;
    // files/recent1 .. files/recent8; an empty or overlong one is skipped.
    for (std::size_t i = 1; i <= MaxRecentFiles; ++i)
        if (auto v = store.value("files/recent" + std::to_string(i)); v && !v->empty() && v->size() < 4096)
            s.recentFiles.push_back(*v);
    if (auto v = flag(store, "developer/mode")) s.developerMode = *v;
    if (auto v = flag(store, "game/keepCurrent")) s.keepCurrentGame = *v;
    return s;
}

void saveSettings(const WindowSettings& s, SettingsStore& store) {
    store.setValue("level/depth", std::to_string(s.depth));
    store.setValue("level/seconds", numberText(s.seconds));
    store.setValue("board/flipped", s.flipped ? "true" : "false");
    store.setValue("board/squareNumbers", s.squareNumbers ? "true" : "false");
    store.setValue("window/sidePane", s.sidePane ? "true" : "false");
    store.setValue("game/computerSide", std::to_string(static_cast<int>(s.computerSide)));
    store.setValue("board/animation", numberText(s.animation));
    // A width of 0 means no size is known, so place and size are both left unwritten and do not
    // replace stored ones.
    if (s.windowWidth > 0) {
        store.setValue("window/x", std::to_string(s.windowX));
        store.setValue("window/y", std::to_string(s.windowY));
        store.setValue("window/width", std::to_string(s.windowWidth));
        store.setValue("window/height", std::to_string(s.windowHeight));
    }
    if (!s.paneSizes.empty()) store.setValue("window/paneSizes", s.paneSizes);
    store.setValue("files/lastFolder", s.lastFolder);
    // All the slots are written, the unused ones blank. With two files, recent3 to recent8 are
    // cleared, so entries from a longer list don't come back; loading skips the blanks.
    for (std::size_t i = 0; i < MaxRecentFiles; ++i)
        store.setValue("files/recent" + std::to_string(i + 1), i < s.recentFiles.size() ? s.recentFiles[i] : "");
    store.setValue("developer/mode", s.developerMode ? "true" : "false");
    store.setValue("game/keepCurrent", s.keepCurrentGame ? "true" : "false");
}

std::vector<std::string> withRecentFile(std::vector<std::string> files, const std::string& path) {
    if (path.empty()) return files;
    // Erasing before inserting keeps each path once: a, b, c with b opened becomes b, a, c. A new
    // path on a full list makes nine, and the resize drops the oldest.
    std::erase(files, path);
    files.insert(files.begin(), path);
    if (files.size() > MaxRecentFiles) files.resize(MaxRecentFiles);
    return files;
}

}  // namespace corvane
