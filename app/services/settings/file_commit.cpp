#include "services/settings/file_commit.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace talvex {

namespace {

#ifdef Q_OS_WIN
std::wstring native(const QString& path) {
  QString text = path;
  text.replace(u'/', u'\\');
  return text.toStdWString();
}

QString systemText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  QString text = length ? QString::fromWCharArray(buffer, length).trimmed() : QString();
  if (buffer) ::LocalFree(buffer);
  return QStringLiteral("error %1%2").arg(code).arg(text.isEmpty() ? QString() : QStringLiteral(": ") + text);
}

bool writeAll(HANDLE file, const QByteArray& bytes) {
  qsizetype offset = 0;
  while (offset < bytes.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(bytes.size() - offset, 1 << 20));
    if (!::WriteFile(file, bytes.constData() + offset, chunk, &written, nullptr) || written == 0) return false;
    offset += written;
  }
  return ::FlushFileBuffers(file) != 0;
}

// A new file that nobody else has open; nullopt with the error when the folder refuses it.
std::optional<QString> writeTemporary(const QString& temporary, const QByteArray& bytes, QString* error,
                                      bool* refused) {
  const std::wstring path = native(temporary);
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    *refused = code == ERROR_ACCESS_DENIED;
    *error = systemText(code);
    return std::nullopt;
  }
  const bool ok = writeAll(file, bytes);
  const DWORD code = ok ? ERROR_SUCCESS : ::GetLastError();
  ::CloseHandle(file);
  if (!ok) {
    ::DeleteFileW(path.c_str());
    *error = systemText(code);
    return std::nullopt;
  }
  return temporary;
}

void removeTemporary(const QString& temporary) { ::DeleteFileW(native(temporary).c_str()); }

bool busyError(DWORD code, const QString& target) {
  switch (code) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: return true;
    case ERROR_ACCESS_DENIED: {
      // A read-only file stays read-only however long one waits; anything else may be a file being deleted or
      // scanned.
      const DWORD attributes = ::GetFileAttributesW(native(target).c_str());
      return attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY);
    }
    default: return false;
  }
}

// In place, for a folder that refuses new files: the target is opened for writing only (a reader may keep
// reading), emptied and written.
CommitStep writeInPlace(const QString& target, const QByteArray& bytes) {
  const std::wstring path = native(target);
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    return {code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ? CommitStep::Outcome::busy
                                                                            : CommitStep::Outcome::refused,
            systemText(code)};
  }
  const bool ok = ::SetEndOfFile(file) && writeAll(file, bytes);
  const DWORD code = ok ? ERROR_SUCCESS : ::GetLastError();
  ::CloseHandle(file);
  return {ok ? CommitStep::Outcome::done : CommitStep::Outcome::refused, ok ? QString() : systemText(code)};
}
#else
QString systemText(int code) { return QStringLiteral("%1").arg(QString::fromLocal8Bit(std::strerror(code))); }

std::optional<QString> writeTemporary(const QString& temporary, const QByteArray& bytes, QString* error,
                                      bool* refused) {
  const QByteArray path = QFile::encodeName(temporary);
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    *refused = errno == EACCES || errno == EPERM || errno == EROFS;
    *error = systemText(errno);
    return std::nullopt;
  }
  qsizetype offset = 0;
  bool ok = true;
  while (ok && offset < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.constData() + offset, static_cast<size_t>(bytes.size() - offset));
    if (written < 0 && errno == EINTR) continue;
    ok = written > 0;
    if (ok) offset += written;
  }
  ok = ok && ::fsync(fd) == 0;
  const int code = errno;
  ::close(fd);
  if (!ok) {
    ::unlink(path.constData());
    *error = systemText(code);
    return std::nullopt;
  }
  return temporary;
}

void removeTemporary(const QString& temporary) { ::unlink(QFile::encodeName(temporary).constData()); }

CommitStep writeInPlace(const QString& target, const QByteArray& bytes) {
  QFile file(target);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly)) {
    return {CommitStep::Outcome::refused, file.errorString()};
  }
  const bool ok = file.write(bytes) == bytes.size() && file.flush();
  return {ok ? CommitStep::Outcome::done : CommitStep::Outcome::refused, ok ? QString() : file.errorString()};
}
#endif

QString temporaryBeside(const QString& path) {
  return path + QStringLiteral(".~%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// 50, 100, 200, 400, 400, ... ms, until `limit` has been waited in all.
std::chrono::milliseconds nextWait(int attempt) {
  return std::chrono::milliseconds(std::min(400, 50 << std::min(attempt, 3)));
}

template <typename Step>
CommitStep retrying(Step step, const CommitOptions& options, int* attempts) {
  std::chrono::milliseconds waited{0};
  for (int attempt = 0;; ++attempt) {
    ++*attempts;
    const CommitStep result = step();
    if (result.outcome != CommitStep::Outcome::busy || waited >= options.retryFor) return result;
    const std::chrono::milliseconds pause = std::min(nextWait(attempt), options.retryFor - waited);
    if (options.wait) {
      options.wait(pause);
    } else {
      QThread::msleep(static_cast<unsigned long>(pause.count()));
    }
    waited += pause;
  }
}

}  // namespace

#ifdef Q_OS_WIN
CommitStep systemReplace(const QString& temporary, const QString& target) {
  const std::wstring from = native(temporary), to = native(target);
  // A file another process holds without delete sharing cannot be replaced; asking first keeps a failed
  // ReplaceFileW from leaving its own temporary files behind (wine's does).
  HANDLE probe = ::CreateFileW(to.c_str(), GENERIC_READ | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(probe);
  } else if (const DWORD code = ::GetLastError(); code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
    return {CommitStep::Outcome::busy, systemText(code)};
  }
  if (::ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    return {CommitStep::Outcome::done, {}};
  }
  DWORD code = ::GetLastError();
  if (code == ERROR_FILE_NOT_FOUND && ::GetFileAttributesW(to.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // No file yet: the new one is renamed into place (it has the folder's rights).
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return {CommitStep::Outcome::done, {}};
    code = ::GetLastError();
    // Someone made the file meanwhile: the next attempt replaces it.
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return {CommitStep::Outcome::busy, systemText(code)};
  }
  return {busyError(code, target) ? CommitStep::Outcome::busy : CommitStep::Outcome::refused, systemText(code)};
}

bool isReparsePoint(const QString& path) {
  const DWORD attributes = ::GetFileAttributesW(native(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}
#else
CommitStep systemReplace(const QString& temporary, const QString& target) {
  if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0) {
    return {CommitStep::Outcome::done, {}};
  }
  const int code = errno;
  return {code == EBUSY || code == ETXTBSY ? CommitStep::Outcome::busy : CommitStep::Outcome::refused,
          systemText(code)};
}

bool isReparsePoint(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}
#endif

CommitResult commitFile(const QString& path, const QByteArray& bytes, const CommitOptions& options) {
  CommitResult result;
  const QFileInfo target(path);
  if (target.exists() && !target.isDir() && !target.isWritable()) {
    result.error = QStringLiteral("it is read-only");
    return result;
  }
  const QString temporary = temporaryBeside(path);
  QString error;
  bool refused = false;
  if (!writeTemporary(temporary, bytes, &error, &refused)) {
    if (!refused || !QFileInfo::exists(path)) {
      result.error = QStringLiteral("could not create %1 (%2)").arg(temporary, error);
      return result;
    }
    result.inPlace = true;
    const CommitStep step = retrying([&] { return writeInPlace(path, bytes); }, options, &result.attempts);
    result.ok = step.outcome == CommitStep::Outcome::done;
    if (!result.ok) result.error = QStringLiteral("could not write it in place (%1)").arg(step.error);
    return result;
  }
  const ReplaceStep replace = options.replace ? options.replace : ReplaceStep(systemReplace);
  const CommitStep step = retrying([&] { return replace(temporary, path); }, options, &result.attempts);
  result.ok = step.outcome == CommitStep::Outcome::done;
  if (!result.ok) {
    removeTemporary(temporary);
    result.error = step.outcome == CommitStep::Outcome::busy
                       ? QStringLiteral("still in use after %1 attempts (%2)").arg(result.attempts).arg(step.error)
                       : QStringLiteral("could not replace it (%1)").arg(step.error);
  }
  return result;
}

}  // namespace talvex
