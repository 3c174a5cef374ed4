/*
 * Scans the command line once, leaving it unchanged, for a platform name and a game file, then
 * decides from that platform, or else the environment's, whether a display is needed.
 */
#include "ui/window_args.h"

#include <string_view>

namespace corvane {
namespace {

// The window system's options that take the next word as their value.
bool takesValue(std::string_view option) {
    // Drops one dash, so "--style" matches "-style" below.
    if (option.starts_with("--")) option.remove_prefix(1);
    for (const std::string_view name :
         {"-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-qwindowicon",
          "-qwindowtitle", "-display", "-geometry", "-title", "-name", "-style", "-stylesheet", "-session"})
        if (option == name) return true;
    return false;
}

}  // namespace

WindowArguments readWindowArguments(int argc, const char* const* argv) {
    WindowArguments result;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i] ? argv[i] : "";
        if (!word.starts_with('-')) {
            if (result.file.empty()) result.file = word;
            continue;
        }
        // An option in last place has no word after it and is passed over.
        if (!takesValue(word) || i + 1 >= argc) continue;
        if (word == "-platform" || word == "--platform") result.platform = argv[i + 1];
        // Steps over the value; otherwise "fusion" in "-style fusion games.pdn" would become the
        // file.
        ++i;
    }
    return result;
}

bool needsDisplay(const WindowArguments& arguments, const char* environmentPlatform) {
    const std::string_view platform =
        !arguments.platform.empty() ? std::string_view(arguments.platform)
                                    : std::string_view(environmentPlatform ? environmentPlatform : "");
    // Matching by prefix also accepts longer names such as "wayland-egl".
    return platform.empty() || platform.starts_with("xcb") || platform.starts_with("wayland");
}

}  // namespace corvane
