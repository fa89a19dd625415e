#include "services/elevated_command.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QtGlobal>
#include <QCoro/QCoroTimer>

#ifdef Q_OS_WIN
#include <windows.h>
#include <shellapi.h>
#endif

namespace talvex {

QString windowsCommandLine(const QStringList& arguments) {
  QStringList parts;
  for (const QString& arg : arguments) {
    if (!arg.isEmpty() && !arg.contains(QRegularExpression(QStringLiteral("[\\s\"]")))) {
      parts << arg;
      continue;
    }
    // Backslashes double only before a quote, and before the closing quote.
    QString out = QStringLiteral("\"");
    int slashes = 0;
    for (const QChar c : arg) {
      if (c == QLatin1Char('\\')) {
        ++slashes;
        continue;
      }
      if (c == QLatin1Char('"')) {
        out += QString(slashes * 2 + 1, QLatin1Char('\\'));
        out += c;
      } else {
        out += QString(slashes, QLatin1Char('\\'));
        out += c;
      }
      slashes = 0;
    }
    out += QString(slashes * 2, QLatin1Char('\\'));
    out += QLatin1Char('"');
    parts << out;
  }
  return parts.join(QLatin1Char(' '));
}

QString talvexctlBesideProgram() {
  const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
#ifdef Q_OS_WIN
  return QDir::toNativeSeparators(dir + QStringLiteral("/talvexctl.exe"));
#else
  return dir + QStringLiteral("/talvexctl");
#endif
}

QCoro::Task<ElevatedRun> launchElevatedAndWait(QString program, QStringList arguments, quintptr ownerWindow,
                                            std::chrono::milliseconds limit) {
#ifdef Q_OS_WIN
  const QString parameters = windowsCommandLine(arguments);
  if (parameters.size() > kElevatedParametersLimit)
    co_return ElevatedRun{.error = QStringLiteral("the command line is too long for one elevated start")};
  const std::wstring file = QDir::toNativeSeparators(program).toStdWString();
  const std::wstring params = parameters.toStdWString();
  HWND owner = ownerWindow ? ::GetAncestor(reinterpret_cast<HWND>(ownerWindow), GA_ROOT) : nullptr;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.hwnd = owner;
  info.lpVerb = L"runas";
  info.lpFile = file.c_str();
  info.lpParameters = params.c_str();
  info.nShow = SW_HIDE;
  // Returns once the operator has answered the prompt.
  if (!::ShellExecuteExW(&info)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_CANCELLED) co_return ElevatedRun{.outcome = ElevatedLaunch::declined};
    co_return ElevatedRun{.error = QStringLiteral("Windows could not start %1 (error %2)").arg(program).arg(error)};
  }
  if (!info.hProcess) co_return ElevatedRun{.error = QStringLiteral("Windows gave no process for %1").arg(program)};
  // An elevated process cannot be waited on with Qt's process class; its handle is polled.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (::WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::CloseHandle(info.hProcess);
      co_return ElevatedRun{.outcome = ElevatedLaunch::timedOut};
    }
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
  }
  DWORD code = 0;
  ::GetExitCodeProcess(info.hProcess, &code);
  ::CloseHandle(info.hProcess);
  co_return ElevatedRun{.outcome = ElevatedLaunch::finished, .exitCode = static_cast<int>(code)};
#else
  Q_UNUSED(program);
  Q_UNUSED(arguments);
  Q_UNUSED(ownerWindow);
  Q_UNUSED(limit);
  co_return ElevatedRun{.error = QStringLiteral("administrator rights are asked for on Windows only")};
#endif
}

}  // namespace talvex
