#include "services/system/process_runner.h"

#include "services/support/support_log.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>
#include <QCoro/QCoroSignal>
#include <coroutine>
#include <exception>
#include <memory>
#include <functional>
#include <string>
#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#endif

namespace talvex {

namespace {
constexpr std::chrono::milliseconds kKillGrace{5000};

ProcessResult startFailure(const QString& text) {
  ProcessResult result;
  result.startError = text;
  return result;
}

QString unknownFailure() { return QStringLiteral("unknown error"); }

// Resumes the coroutine once the process has left the Starting state, whether it runs or failed.
// (QCoro cannot await stateChanged: it is a private signal.) The resume is posted, never run inside
// the process's own signal, because the coroutine may then destroy the process.
class StartSettled {
 public:
  explicit StartSettled(QProcess* process) : process_(process) {}
  bool await_ready() const noexcept { return process_->state() != QProcess::Starting; }
  void await_suspend(std::coroutine_handle<> waiting) {
    auto posted = std::make_shared<bool>(false);
    QObject::connect(process_, &QProcess::stateChanged, process_, [posted, waiting](QProcess::ProcessState state) {
      if (state == QProcess::Starting || *posted) return;
      *posted = true;
      QTimer::singleShot(0, [waiting] { waiting.resume(); });
    });
  }
  void await_resume() const noexcept {}

 private:
  QProcess* process_;
};

}  // namespace

QCoro::Task<ProcessResult> runCatching(ProcessRunner runner, QString executable, QStringList arguments,
                                       ProcessOptions options) {
  std::optional<QString> thrown;
  ProcessResult result;
  try {
    if (!runner) throw std::bad_function_call();
    result = co_await runner(std::move(executable), std::move(arguments), options);
  } catch (const std::exception& e) {
    thrown = QString::fromLocal8Bit(e.what());
  } catch (...) {
    thrown = unknownFailure();
  }
  if (thrown) co_return startFailure(*thrown);
  co_return result;
}

QString systemProgram(const QString& relativePath) {
#ifdef _WIN32
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    return QString::fromWCharArray(folder, static_cast<int>(length)) + u'\\' + relativePath;
  }
  // Never fall back to a bare name.
  return QStringLiteral("C:\\Windows\\System32\\") + relativePath;
#else
  return relativePath.section(u'\\', -1);
#endif
}

QString limitText(std::chrono::milliseconds limit) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  if (whole < 1) return QString::number(limit.count()) + QStringLiteral(" ms");
  return QString::number(whole) + (whole == 1 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
}

QString decodeOutput(const QByteArray& bytes, OutputCodec codec) {
  QByteArray data = bytes;
  if (codec == OutputCodec::utf8) {
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(data);
  }
#ifdef _WIN32
  if (codec == OutputCodec::oem && !data.isEmpty()) {
    const int size = MultiByteToWideChar(CP_OEMCP, 0, data.constData(), static_cast<int>(data.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(std::max(size, 0)), L'\0');
    MultiByteToWideChar(CP_OEMCP, 0, data.constData(), static_cast<int>(data.size()), wide.data(), size);
    return QString::fromStdWString(wide);
  }
#endif
  QStringDecoder decoder(QStringDecoder::System);
  return decoder.decode(data);
}

QCoro::Task<ProcessResult> defaultProcessRunner(QString executable, QStringList arguments, ProcessOptions options) {
  ProcessResult result;
  QProcess process;
  process.setProgram(executable);
  process.setArguments(arguments);
  process.setProcessChannelMode(QProcess::SeparateChannels);
#ifdef _WIN32
  // Never the operator's console (Qt adds this only when the manager has none): a child there would get its
  // Ctrl+C and close events, and the printer query's switch to UTF-8 would change that console's code page.
  process.setCreateProcessArgumentsModifier(
      [](QProcess::CreateProcessArguments* arguments) { arguments->flags |= CREATE_NO_WINDOW; });
#endif
  QElapsedTimer clock;
  clock.start();
  process.start(QIODevice::ReadWrite);

  // A start failure is reported asynchronously on some systems, so wait for the state to settle
  // instead of for `started`, which never comes when the program is missing.
  co_await StartSettled(&process);
  if (process.error() == QProcess::FailedToStart) {
    result.startError = process.errorString();
    co_return result;
  }
  process.closeWriteChannel();
  if (process.state() != QProcess::NotRunning) {
    const auto left =
        std::max(options.timeLimit - std::chrono::milliseconds(clock.elapsed()), std::chrono::milliseconds(0));
    const auto finished = co_await qCoro(&process, &QProcess::finished, left);
    if (!finished && process.state() != QProcess::NotRunning) {
      // A hung child (a stuck spooler, a service that never finishes starting) must not hold the caller.
      result.timedOut = true;
      logChildProcessTimedOut(executable, options.timeLimit);
      process.kill();
      if (process.state() != QProcess::NotRunning) co_await qCoro(&process, &QProcess::finished, kKillGrace);
    }
  }

  // A crash must never read as exit code 0, nor a process killed at its limit.
  result.exitCode = !result.timedOut && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.stdOut = decodeOutput(process.readAllStandardOutput(), options.codec);
  result.stdErr = decodeOutput(process.readAllStandardError(), options.codec);
  co_return result;
}

}  // namespace talvex
