#pragma once

#include <QtGlobal>
#include <cstdint>

// The few things the engine does differently per window system. One implementation per system:
// engine_platform_win32.cpp (the view embedded in the Win32 host's window) and engine_platform_generic.cpp.

namespace talvex::engine {

class EngineView;

// DPI of a monitor (96 is 100 %). Hosts ask while they open their window, before any engine exists.
unsigned int monitorDpi(void* monitor);

// Device pixels per logical pixel for the view's first size: that of the monitor the host opens its window on
// (the one it last asked the DPI of), not the largest of all screens.
qreal initialPixelRatio();

// The native top-level window the view lives in: the host's window once the host has embedded the view.
void* nativeTopLevel(EngineView* view);

// Lets Qt know that the host has made its window the view's parent, so the view becomes a visible child
// that Qt lays out, paints and sends input to as such. Safe to call often; does nothing until embedded.
void adoptHostWindow(EngineView* view);

// Lets go of what adoptHostWindow keeps; after the view is gone.
void releaseHostWindow();

// Whether the view's frames reach the screen now (a hidden host keeps its child from being painted).
bool viewOnScreen(EngineView* view);

// A message of the host's top-level window, seen before the plug-ins and the host. True when the engine
// answers it itself (*result is then what the window procedure returns).
bool handleTopLevelMessage(EngineView* view, void* window, unsigned int message, std::uintptr_t wparam,
                           std::intptr_t lparam, std::intptr_t* result);

}  // namespace talvex::engine
