#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace talvex {

// One program started with administrator rights: Windows asks through its consent prompt, owned by the
// manager's window so it comes to the front rather than flashing in the taskbar.
enum class ElevatedLaunch { finished, declined, failed, timedOut };
struct ElevatedRun {
  ElevatedLaunch outcome = ElevatedLaunch::failed;
  int exitCode = -1;  // finished only
  QString error;      // failed: the system's text
};

// `ownerWindow` is a native window handle of the asking window (0: none). Awaits the program's end up to
// `limit`, which includes the time the operator takes to answer the prompt.
using ElevatedCommandRunner =
    std::function<QCoro::Task<ElevatedRun>(QString program, QStringList arguments, quintptr ownerWindow)>;

// The real one: ShellExecuteExW with the verb "runas" on Windows; elsewhere it fails (nothing here elevates).
QCoro::Task<ElevatedRun> launchElevatedAndWait(QString program, QStringList arguments, quintptr ownerWindow,
                                               std::chrono::milliseconds limit = std::chrono::minutes(2));

// Arguments as one Windows command line (the quoting CommandLineToArgvW undoes).
QString windowsCommandLine(const QStringList& arguments);

// ShellExecuteExW takes at most about 2,048 characters of parameters.
inline constexpr int kElevatedParametersLimit = 2000;

// talvexctl beside the running program.
QString talvexctlBesideProgram();

}  // namespace talvex
