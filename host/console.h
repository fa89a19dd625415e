// Console for a GUI program: a console of its own when a debugger runs it without one.
#pragma once

// Allocates a console and points standard output and error at it; gives up quietly on failure.
void OpenDebugConsole();
