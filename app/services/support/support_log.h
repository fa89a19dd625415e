#pragma once

#include <QString>
#include <chrono>
#include <memory>

#include "services/settings/settings_file.h"

namespace talvex {

struct SupportLogLimits {
  qint64 maxFileBytes = 256 * 1024;  // a file is rotated before it would grow past this
  int rotatedFiles = 3;              // talvex.1.log (newest) .. talvex.N.log (oldest)
};

// The support log: one line per event ("what happened at 9:14?"), appended by
// the manager and talvexctl alike, in a few rotated files of bounded size.
// Events never carry a secret, and probes write no lines.
class SupportLog {
 public:
  SupportLog(QString folder, QString program, SupportLogLimits limits = {});

  [[nodiscard]] const QString& folder() const { return folder_; }
  // generation 0 is the file being written; 1.. the rotated ones, newest first.
  [[nodiscard]] QString filePath(int generation = 0) const;
  // Appends "<local time with offset> <program>[<pid>] <event>"; line breaks in
  // the event become spaces. Failures are dropped: a log must never stop what
  // it records.
  void write(const QString& event) const;

 private:
  void rotate() const;

  QString folder_;
  QString program_;
  SupportLogLimits limits_;
};

// "logs" in the settings folder. The log makes only that last folder, never the settings folder itself, so
// nothing is logged before the installer or a first save has made it.
QString supportLogFolderFor(const SettingsFileEnvironment& env);

// The process's log; none installed (tests, by default) makes the log calls do
// nothing.
void installSupportLog(std::shared_ptr<SupportLog> log);
std::shared_ptr<SupportLog> installedSupportLog();
void logSupportEvent(const QString& event);

// Installs the log of the real settings folder for `program` and writes its
// start line with the version and, when given, what it was started for (a
// command's name, never its arguments).
void openSupportLog(const QString& program, const QString& purpose = {});
// The exit line, with the version; `how` is "exited" or "exited with code 1".
void logProgramExit(const QString& program, const QString& how);

// For the process runner: a child process that outlived its time limit and was
// ended.
void logChildProcessTimedOut(const QString& program, std::chrono::milliseconds limit);

}  // namespace talvex
