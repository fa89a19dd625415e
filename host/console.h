// Console for a GUI program: the prompt it was started from, or a console of its own under a debugger.
#pragma once

#include <windows.h>

// Allocates a console and points standard output and error at it; gives up quietly on failure.
void OpenDebugConsole();

// After a successful AttachConsole: a GUI program starts with no valid standard handles, so output and error are
// pointed at the console, unless they were redirected (to a file or a pipe), which stays as it is.
void ReopenConsoleOutput();

// Ctrl+C and Ctrl+Break in that console are ignored (the manager is ended from its window, never mid-action by a
// key in another window); closing the console window closes the manager's window as the operator would and waits
// a little for the message loop to end, as Windows ends the process when the handler returns.
void InstallConsoleControlHandler();
void SetConsoleCloseTarget(HWND window);
// Called once the message loop has ended.
void NotifyMessageLoopEnded();
