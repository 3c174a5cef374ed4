// The window's command line read before the window system starts: the
// platform it names and the game file it asks for.
#include "ui/window_args.h"

#include <gtest/gtest.h>

#include <vector>

using namespace corvane;

TEST(WindowArguments, ThePlatformAndTheFileAreReadAsQtReadsThem) {
    const struct {
        std::vector<const char*> words;  // after the program's name
        const char* platform;
        const char* file;
    } cases[] = {
        {{}, "", ""},
        {{"games.pdn"}, "", "games.pdn"},
        {{"-platform", "offscreen"}, "offscreen", ""},
        {{"--platform", "offscreen", "games.pdn"}, "offscreen", "games.pdn"},
        {{"-platform=offscreen"}, "", ""},             // Qt ignores this form too
        {{"-style", "fusion", "games.pdn"}, "", "games.pdn"},  // an option's value is no file
        {{"-reverse", "a.pdn", "b.pdn"}, "", "a.pdn"},  // the first file
        {{"-platform"}, "", ""},                       // no value: nothing named
        {{"-platform", "xcb", "-platform", "vnc"}, "vnc", ""},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"corvane"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        const WindowArguments a = readWindowArguments(int(argv.size()), argv.data());
        EXPECT_EQ(a.platform, c.platform) << argv.size();
        EXPECT_EQ(a.file, c.file) << argv.size();
    }
}

TEST(WindowArguments, OnlyX11AndWaylandNeedADisplay) {
    const struct {
        const char* argument;     // "-platform NAME", "" for none
        const char* environment;  // QT_QPA_PLATFORM, nullptr unset
        bool needs;
    } cases[] = {
        {"", nullptr, true},
        {"", "", true},
        {"", "offscreen", false},
        {"offscreen", nullptr, false},
        {"offscreen", "xcb", false},  // the command line wins, as in Qt
        {"xcb", "offscreen", true},
        {"wayland-egl", nullptr, true},
        {"", "xcb:nomitshm", true},
        {"vnc:size=800x600", nullptr, false},
    };
    for (const auto& c : cases) {
        WindowArguments a;
        a.platform = c.argument;
        EXPECT_EQ(needsDisplay(a, c.environment), c.needs) << c.argument << " / " << (c.environment ? c.environment : "unset");
    }
}
