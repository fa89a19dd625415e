#pragma once

#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace talvex {

// Outcome of one finished process. `startError` is set (with the system's own text) when the
// process could not be started at all; the other fields are then meaningless.
struct ProcessResult {
  int exitCode = 0;
  QString stdOut;
  QString stdErr;
  std::optional<QString> startError;
};

// Runs an executable directly (no shell) with an argument list and awaits its end without blocking
// the event loop. Never throws.
using ProcessRunner = std::function<QCoro::Task<ProcessResult>(QString executable, QStringList arguments)>;

// Runs through `runner`, turning a throwing or empty runner into a start error.
QCoro::Task<ProcessResult> runCatching(ProcessRunner runner, QString executable, QStringList arguments);

// A program of the operating system by its path under the system folder ("sc.exe",
// "WindowsPowerShell\\v1.0\\powershell.exe"). On Windows the full path: a bare name would make Windows look in
// the program's folder and the current folder first, where anyone could leave an sc.exe. Elsewhere the file
// name alone, found on PATH (where the tests' stand-ins live).
QString systemProgram(const QString& relativePath);

// The real runner: the manager's environment and working folder, outputs decoded with the system code page.
QCoro::Task<ProcessResult> defaultProcessRunner(QString executable, QStringList arguments);

}  // namespace talvex
