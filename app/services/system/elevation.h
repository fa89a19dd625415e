#pragma once

#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>

namespace talvex {

// One program to run with administrator rights, after the consent prompt.
struct ElevatedCommand {
  QString program;        // full path of the executable (talvexctl.exe beside the manager)
  QStringList arguments;  // one entry per argument; quoted for the command line by elevatedParameters()
  // Includes the time the operator takes to answer the prompt.
  std::chrono::milliseconds timeLimit{120000};
};

enum class ElevatedOutcome {
  finished,    // the program ran and ended; see exitCode
  declined,    // the operator said no at the consent prompt (ERROR_CANCELLED)
  notStarted,  // Windows could not start it (file missing, command line too long, ...); see error
  noAnswer,    // neither the prompt nor the program ended within the time limit: it may still run and complete
};

struct ElevatedResult {
  ElevatedOutcome outcome = ElevatedOutcome::notStarted;
  int exitCode = -1;  // finished only
  QString error;      // notStarted: the system's text
  bool operator==(const ElevatedResult&) const = default;
};

// The seam: runs one elevated command and awaits its end (or its time limit) without blocking the event loop.
// Never throws. Tests pass their own.
using Elevator = std::function<QCoro::Task<ElevatedResult>(ElevatedCommand)>;

// Windows: ShellExecuteExW with the verb "runas", the process's top-level window (or its console window) as the
// prompt's owner so the prompt comes to the front, SEE_MASK_NOCLOSEPROCESS, the program's window hidden; the
// prompt and the wait run on a thread of their own. At the time limit nothing is ended (an unelevated process
// cannot end an elevated one): the result is noAnswer and the support log records it, and the program's late
// end too. Elsewhere: notStarted (there is no consent prompt).
QCoro::Task<ElevatedResult> runElevatedCommand(ElevatedCommand command);

// The lpParameters text: each argument quoted as CommandLineToArgvW and the C runtime read it back.
QString elevatedParameters(const QStringList& arguments);
// What counts against ShellExecuteEx's limit: the quoted program, a space and the parameters.
qsizetype elevatedCommandLength(const ElevatedCommand& command);
// ShellExecute(Ex) fails on longer command lines (INTERNET_MAX_URL_LENGTH) before any prompt shows.
constexpr qsizetype kElevatedCommandLimit = 2048;

// talvexctl beside the running executable (where the installer puts both), the program of every elevated step.
QString companionProgramIn(const QString& folder);

// Holds off the end of the session (logoff, shutdown, an installer's restart of the manager) while an action that
// must not be cut in half runs; the reason is shown by Windows. Does nothing elsewhere or without a window.
class SessionEndHold {
 public:
  explicit SessionEndHold(const QString& reason);
  ~SessionEndHold();
  SessionEndHold(const SessionEndHold&) = delete;
  SessionEndHold& operator=(const SessionEndHold&) = delete;

  // How many holds are in place in this process (the host's window answers the end of the session with it).
  static int active();

 private:
  void* window_ = nullptr;  // the window whose session end is held (an HWND)
};

}  // namespace talvex
