#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>

namespace talvex {

// How long a commit keeps retrying while another process holds the file (the bridge reloading it, an antivirus
// scan, a backup, an editor): such a hold is short, and losing a race with a reader must not move a save to a
// file the bridge never reads.
inline constexpr std::chrono::milliseconds kCommitRetryLimit{2000};

// One attempt at putting the finished temporary file in the target's place.
struct CommitStep {
  enum class Outcome { done, busy, refused };  // busy: held by another process, worth another try
  Outcome outcome = Outcome::refused;
  QString error;  // the system's words, for the support log
};
using ReplaceStep = std::function<CommitStep(const QString& temporary, const QString& target)>;

struct CommitOptions {
  std::chrono::milliseconds retryFor = kCommitRetryLimit;
  ReplaceStep replace;                                  // empty: the system's (systemReplace)
  std::function<void(std::chrono::milliseconds)> wait;  // empty: the thread sleeps
};

struct CommitResult {
  bool ok = false;
  QString error;     // why it failed, when it did
  int attempts = 0;  // replace steps tried
  bool inPlace = false;
};

// Writes `bytes` to `path` whole: into a new file beside it, then put in its place in one step, so a reader
// sees the old file or the new one, never a torn one. A replace that finds the target busy is retried for
// `retryFor`. Only where the folder refuses new files but the target exists (an installer-made file with its
// own rights) is the target written in place. The temporary file never survives a failure.
CommitResult commitFile(const QString& path, const QByteArray& bytes, const CommitOptions& options = {});

// Windows: ReplaceFileW, which keeps the target's access list and owner, or MoveFileExW when there is no target
// yet; sharing violations, access denied on a file that is not read-only, and the replace's own "could not
// remove/move" errors count as busy. Elsewhere: rename(2).
CommitStep systemReplace(const QString& temporary, const QString& target);

// A junction, symbolic link or mount point (Windows), a symbolic link elsewhere: the bridge, running as
// LocalSystem, would follow it, so nothing is written through one.
bool isReparsePoint(const QString& path);

}  // namespace talvex
