#include "services/system/elevation.h"

#include <QDir>
#include <QThread>
#include <QElapsedTimer>
#include <QCoro/QCoroTimer>
#include <atomic>
#include <memory>
#include <mutex>

#include "services/system/process_runner.h"
#include "services/support/support_log.h"

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#endif

namespace talvex {

namespace {

// Quoting as CommandLineToArgvW reads it: backslashes count only before a quote; an argument with a space, tab or
// quote (or an empty one) is enclosed in quotes.
QString quotedArgument(const QString& argument) {
  if (!argument.isEmpty() && !argument.contains(u' ') && !argument.contains(u'\t') && !argument.contains(u'"') &&
      !argument.contains(u'\n') && !argument.contains(u'\v')) {
    return argument;
  }
  QString out(u'"');
  qsizetype backslashes = 0;
  for (const QChar c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      out += QString(backslashes * 2 + 1, u'\\');
    } else {
      out += QString(backslashes, u'\\');
    }
    backslashes = 0;
    out += c;
  }
  out += QString(backslashes * 2, u'\\');
  out += u'"';
  return out;
}

#ifdef _WIN32
QString noAnswerEvent(const QString& step, std::chrono::milliseconds limit) {
  return QStringLiteral("elevated step %1: no answer within %2; it may still complete").arg(step, limitText(limit));
}

ElevatedResult tooLong() {
  return ElevatedResult{ElevatedOutcome::notStarted, -1, QStringLiteral("the command line is too long")};
}

QString stepName(const ElevatedCommand& command) {
  return QDir::toNativeSeparators(command.program).section(u'\\', -1) + u' ' + command.arguments.mid(0, 3).join(u' ');
}

QString lateEndEvent(const QString& step, const ElevatedResult& result) {
  return QStringLiteral("elevated step %1 ended after its time limit: %2")
      .arg(step, result.outcome == ElevatedOutcome::finished ? QStringLiteral("exit code %1").arg(result.exitCode)
                                                             : result.error);
}
#endif

std::atomic<int> holds{0};

}  // namespace

QString elevatedParameters(const QStringList& arguments) {
  QStringList quoted;
  quoted.reserve(arguments.size());
  for (const QString& argument : arguments) quoted << quotedArgument(argument);
  return quoted.join(u' ');
}

qsizetype elevatedCommandLength(const ElevatedCommand& command) {
  return quotedArgument(QDir::toNativeSeparators(command.program)).size() + 1 +
         elevatedParameters(command.arguments).size();
}

QString companionProgramIn(const QString& folder) {
#ifdef _WIN32
  return QDir::toNativeSeparators(folder) + QStringLiteral("\\talvexctl.exe");
#else
  return folder + QStringLiteral("/talvexctl");
#endif
}

#ifdef _WIN32
namespace {

// The prompt's owner: the process's visible top-level window (the manager's frame), else its console window.
HWND promptOwner() {
  struct Search {
    DWORD process;
    HWND found;
  } search{GetCurrentProcessId(), nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != s->process || !IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found ? search.found : GetConsoleWindow();
}

QString systemText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD size =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  QString out = size ? QString::fromWCharArray(text, static_cast<int>(size)).trimmed() : QString();
  if (text) LocalFree(text);
  if (out.isEmpty()) out = QStringLiteral("error %1").arg(code);
  return out;
}

// What the prompt's thread hands back; shared, because at the time limit the coroutine leaves without it.
struct Shared {
  std::mutex lock;
  ElevatedResult result;
  bool done = false;
  bool abandoned = false;
};

constexpr std::chrono::milliseconds kPollInterval{100};

ElevatedResult launchAndWait(const std::wstring& program, const std::wstring& parameters, HWND owner) {
  // ShellExecuteEx needs COM on its thread; the consent prompt blocks this thread, never the window's.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.hwnd = owner;
  info.lpVerb = L"runas";
  info.lpFile = program.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_HIDE;
  ElevatedResult result;
  if (!ShellExecuteExW(&info)) {
    const DWORD error = GetLastError();
    result.outcome = error == ERROR_CANCELLED ? ElevatedOutcome::declined : ElevatedOutcome::notStarted;
    result.error = systemText(error);
  } else if (!info.hProcess) {
    result.outcome = ElevatedOutcome::notStarted;
    result.error = QStringLiteral("no process handle");
  } else {
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(info.hProcess, &code)) {
      result.outcome = ElevatedOutcome::finished;
      result.exitCode = static_cast<int>(code);
    } else {
      result.outcome = ElevatedOutcome::notStarted;
      result.error = systemText(GetLastError());
    }
    CloseHandle(info.hProcess);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return result;
}

}  // namespace

QCoro::Task<ElevatedResult> runElevatedCommand(ElevatedCommand command) {
  if (elevatedCommandLength(command) >= kElevatedCommandLimit) {
    co_return tooLong();
  }
  auto shared = std::make_shared<Shared>();
  const std::wstring program = QDir::toNativeSeparators(command.program).toStdWString();
  const std::wstring parameters = elevatedParameters(command.arguments).toStdWString();
  const HWND owner = promptOwner();
  const QString step = stepName(command);
  QThread* thread = QThread::create([shared, program, parameters, owner, step] {
    ElevatedResult result = launchAndWait(program, parameters, owner);
    std::lock_guard guard(shared->lock);
    shared->result = result;
    shared->done = true;
    if (shared->abandoned) logSupportEvent(lateEndEvent(step, result));
  });
  // Deleted when it ends, also after the coroutine has given up on it.
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
  // Read, not awaited as a signal: the step may end before any connection to the thread could be made.
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    {
      std::lock_guard guard(shared->lock);
      if (shared->done) co_return shared->result;
      if (clock.elapsed() >= command.timeLimit.count()) {
        shared->abandoned = true;
        break;
      }
    }
    co_await QCoro::sleepFor(kPollInterval);
  }
  logSupportEvent(noAnswerEvent(step, command.timeLimit));
  co_return ElevatedResult{ElevatedOutcome::noAnswer, -1, {}};
}

namespace {
const wchar_t kHoldProperty[] = L"TalvexSessionEndHold";
}

SessionEndHold::SessionEndHold(const QString& reason) {
  ++holds;
  const HWND window = promptOwner();
  if (!window || window == GetConsoleWindow()) return;
  window_ = window;
  const std::wstring text = reason.toStdWString();
  ShutdownBlockReasonCreate(window, text.c_str());
  // The host's window refuses the end of the session while this property is set.
  const auto count = reinterpret_cast<quintptr>(GetPropW(window, kHoldProperty));
  SetPropW(window, kHoldProperty, reinterpret_cast<HANDLE>(count + 1));
}

SessionEndHold::~SessionEndHold() {
  --holds;
  if (!window_) return;
  const auto window = static_cast<HWND>(window_);
  const auto count = reinterpret_cast<quintptr>(GetPropW(window, kHoldProperty));
  if (count <= 1) {
    RemovePropW(window, kHoldProperty);
    ShutdownBlockReasonDestroy(window);
  } else {
    SetPropW(window, kHoldProperty, reinterpret_cast<HANDLE>(count - 1));
  }
}
#else
namespace {
ElevatedResult windowsOnly() {
  return ElevatedResult{ElevatedOutcome::notStarted, -1,
                        QStringLiteral("administrator rights are asked for on Windows only")};
}
}  // namespace

QCoro::Task<ElevatedResult> runElevatedCommand(ElevatedCommand) { co_return windowsOnly(); }

SessionEndHold::SessionEndHold(const QString&) { ++holds; }
SessionEndHold::~SessionEndHold() { --holds; }
#endif

int SessionEndHold::active() { return holds.load(); }

}  // namespace talvex
