#pragma once

// The methods of each plug-in interface, spelled as they travel (engine/plugins/PLUGIN_METHODS.md). Every back
// end's handler table is checked against its list when it builds.

#include <string_view>

namespace talvex::plugins {

inline constexpr std::string_view kWindowManagerMethods[] = {
    "ensureInitialized",
    "waitUntilReadyToShow",
    "isFullScreen",
    "setFullScreen",
    "isMaximized",
    "maximize",
    "unmaximize",
    "isMinimized",
    "minimize",
    "restore",
    "isVisible",
    "show",
    "hide",
    "focus",
    "isFocused",
    "setSize",
    "getSize",
    "setPosition",
    "getPosition",
    "getBounds",
    "center",
    "setMinimumSize",
    "getMinimumSize",
    "setBackgroundColor",
    "setSkipTaskbar",
    "isSkipTaskbar",
    "setTitle",
    "getTitle",
    "close",
};

inline constexpr std::string_view kUrlLauncherMethods[] = {"canLaunch", "launch"};

inline constexpr std::string_view kScreenInfoMethods[] = {"getDisplays", "getPrimaryDisplay"};

}  // namespace talvex::plugins
