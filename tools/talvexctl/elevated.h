#pragma once

#include <QString>
#include <QStringList>

namespace talvex::ctl {

// The administrator steps: "talvexctl.exe elevated STEP ARGS...", started by the manager (or by talvexctl itself)
// through the consent prompt, never typed by hand. Each step is one entry in elevated.cpp's table; it gets the
// arguments after its name and gives the process's exit code (0 = done, otherwise a Win32 error code).
inline constexpr const char* kElevatedCommand = "elevated";

// `arguments` without the program name and without "elevated".
int runElevatedStep(const QStringList& arguments);

}  // namespace talvex::ctl
