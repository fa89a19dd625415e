#pragma once

#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <chrono>
#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace talvex {

// Outcome of one finished process. `startError` is set (with the system's own text) when the
// process could not be started at all; the other fields are then meaningless. `timedOut` is set when the
// process was still running at its time limit and was killed; the exit code is then -1 and the outputs hold
// what it had written so far.
struct ProcessResult {
  int exitCode = 0;
  QString stdOut;
  QString stdErr;
  std::optional<QString> startError;
  bool timedOut = false;
};

// How a program writes redirected output on Windows: sc.exe in the console's OEM code page, PowerShell in
// UTF-8 when the command asks for it, other programs in the ANSI code page. Elsewhere all three are the
// locale's encoding, except UTF-8, which stays UTF-8.
enum class OutputCodec { system, oem, utf8 };

struct ProcessOptions {
  std::chrono::milliseconds timeLimit{30000};
  OutputCodec codec = OutputCodec::system;
};

// Runs an executable directly (no shell) with an argument list and awaits its end without blocking the event
// loop; a runner honours the options' time limit and output codec. Never throws. Runners written for two
// arguments are accepted too (test fakes that answer at once); they never see the options.
class ProcessRunner {
 public:
  using Function = std::function<QCoro::Task<ProcessResult>(QString, QStringList, ProcessOptions)>;

  ProcessRunner() = default;
  template <typename F>
  requires(!std::same_as<std::remove_cvref_t<F>, ProcessRunner> &&
           std::invocable<F&, QString, QStringList, ProcessOptions>) ProcessRunner(F function)
      : function_(std::move(function)) {}  // NOLINT: implicit by design
  template <typename F>
  requires(std::invocable<F&, QString, QStringList> && !std::invocable<F&, QString, QStringList, ProcessOptions>)
      ProcessRunner(F function)  // NOLINT: implicit by design
      : function_([function = std::move(function)](QString executable, QStringList arguments, ProcessOptions) mutable {
          return function(std::move(executable), std::move(arguments));
        }) {}

  explicit operator bool() const { return static_cast<bool>(function_); }
  QCoro::Task<ProcessResult> operator()(QString executable, QStringList arguments, ProcessOptions options = {}) const {
    return function_(std::move(executable), std::move(arguments), options);
  }

 private:
  Function function_;
};

// Runs through `runner`, turning a throwing or empty runner into a start error.
QCoro::Task<ProcessResult> runCatching(ProcessRunner runner, QString executable, QStringList arguments,
                                       ProcessOptions options = {});

// A program of the operating system by its path under the system folder ("sc.exe",
// "WindowsPowerShell\\v1.0\\powershell.exe"). On Windows the full path: a bare name would make Windows look in
// the program's folder and the current folder first, where anyone could leave an sc.exe. Elsewhere the file
// name alone, found on PATH (where the tests' stand-ins live).
QString systemProgram(const QString& relativePath);

// A time limit for the operator: "15 seconds", "1 second", or "300 ms" below a second.
QString limitText(std::chrono::milliseconds limit);

// Bytes of redirected output as text, by the codec the program writes in (a UTF-8 byte order mark is dropped).
QString decodeOutput(const QByteArray& bytes, OutputCodec codec);

// The real runner: the manager's environment and working folder; at the time limit the process is killed.
QCoro::Task<ProcessResult> defaultProcessRunner(QString executable, QStringList arguments, ProcessOptions options = {});

}  // namespace talvex
