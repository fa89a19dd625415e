#include "services/elevated_command.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QThread>
#include <QtGlobal>
#include <QCoro/QCoroTimer>
#include <atomic>

#ifdef Q_OS_WIN
#include <windows.h>

#include <objbase.h>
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

#ifdef Q_OS_WIN
namespace {

// On a thread of its own: ShellExecuteExW returns only once the operator has answered the prompt, and the UI
// thread keeps painting meanwhile.
ElevatedRun launchAndWait(const std::wstring& file, const std::wstring& params, HWND owner,
                          std::chrono::milliseconds limit) {
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.hwnd = owner;
  info.lpVerb = L"runas";
  info.lpFile = file.c_str();
  info.lpParameters = params.c_str();
  info.nShow = SW_HIDE;
  ElevatedRun run;
  if (!::ShellExecuteExW(&info)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_CANCELLED)
      run.outcome = ElevatedLaunch::declined;
    else
      run.error = QStringLiteral("Windows could not start the program (error %1)").arg(error);
  } else if (!info.hProcess) {
    run.error = QStringLiteral("Windows gave no process for the program");
  } else {
    // An elevated process cannot be ended from here: past the limit it is left to finish.
    if (::WaitForSingleObject(info.hProcess, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0) {
      DWORD code = 0;
      ::GetExitCodeProcess(info.hProcess, &code);
      run = ElevatedRun{.outcome = ElevatedLaunch::finished, .exitCode = static_cast<int>(code)};
    } else {
      run.outcome = ElevatedLaunch::timedOut;
    }
    ::CloseHandle(info.hProcess);
  }
  if (SUCCEEDED(com)) ::CoUninitialize();
  return run;
}

}  // namespace
#endif

QCoro::Task<ElevatedRun> launchElevatedAndWait(QString program, QStringList arguments, quintptr ownerWindow,
                                               std::chrono::milliseconds limit) {
#ifdef Q_OS_WIN
  const QString parameters = windowsCommandLine(arguments);
  if (parameters.size() > kElevatedParametersLimit)
    co_return ElevatedRun{.error = QStringLiteral("the command line is too long for one elevated start")};
  const std::wstring file = QDir::toNativeSeparators(program).toStdWString();
  const std::wstring params = parameters.toStdWString();
  // The manager's frame, not the engine's child view: a prompt without a top-level owner may only flash.
  HWND owner = ownerWindow ? ::GetAncestor(reinterpret_cast<HWND>(ownerWindow), GA_ROOT) : nullptr;
  // The outcome is handed over through shared state, polled: a finished signal could come before anyone listens.
  struct Handover {
    ElevatedRun run;
    std::atomic_bool done{false};
  };
  auto handover = std::make_shared<Handover>();
  QThread* thread = QThread::create([file, params, owner, limit, handover] {
    handover->run = launchAndWait(file, params, owner, limit);
    handover->done.store(true, std::memory_order_release);
  });
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
  // A prompt left unanswered holds the thread; it ends, and is deleted, whenever Windows lets it go.
  const auto deadline = std::chrono::steady_clock::now() + limit + std::chrono::seconds(5);
  while (!handover->done.load(std::memory_order_acquire)) {
    if (std::chrono::steady_clock::now() >= deadline) co_return ElevatedRun{.outcome = ElevatedLaunch::timedOut};
    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
  }
  co_return handover->run;
#else
  Q_UNUSED(program);
  Q_UNUSED(arguments);
  Q_UNUSED(ownerWindow);
  Q_UNUSED(limit);
  co_return ElevatedRun{.error = QStringLiteral("administrator rights are asked for on Windows only")};
#endif
}

}  // namespace talvex
