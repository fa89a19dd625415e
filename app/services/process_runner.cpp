#include "services/process_runner.h"

#include <QProcess>
#include <QStringDecoder>
#include <QCoro/QCoroSignal>
#include <exception>
#include <functional>

namespace talvex {

namespace {
QString decodeSystem(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::System);
  return decoder.decode(bytes);
}
ProcessResult startFailure(const QString& text) {
  ProcessResult result;
  result.startError = text;
  return result;
}

QString unknownFailure() { return QStringLiteral("unknown error"); }

}  // namespace

QCoro::Task<ProcessResult> runCatching(ProcessRunner runner, QString executable, QStringList arguments) {
  std::optional<QString> thrown;
  ProcessResult result;
  try {
    if (!runner) throw std::bad_function_call();
    result = co_await runner(std::move(executable), std::move(arguments));
  } catch (const std::exception& e) {
    thrown = QString::fromLocal8Bit(e.what());
  } catch (...) {
    thrown = unknownFailure();
  }
  if (thrown) co_return startFailure(*thrown);
  co_return result;
}

QCoro::Task<ProcessResult> defaultProcessRunner(QString executable, QStringList arguments) {
  ProcessResult result;
  QProcess process;
  process.setProgram(executable);
  process.setArguments(arguments);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(QIODevice::ReadWrite);

  // A start failure is reported asynchronously on some systems, so wait for the state to settle
  // instead of for `started`, which never comes when the program is missing.
  while (process.state() == QProcess::Starting) {
    co_await qCoro(&process, &QProcess::stateChanged);
  }
  if (process.error() == QProcess::FailedToStart) {
    result.startError = process.errorString();
    co_return result;
  }
  process.closeWriteChannel();
  if (process.state() != QProcess::NotRunning) {
    co_await qCoro(&process, &QProcess::finished);
  }

  // A crash must never read as exit code 0.
  result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.stdOut = decodeSystem(process.readAllStandardOutput());
  result.stdErr = decodeSystem(process.readAllStandardError());
  co_return result;
}

}  // namespace talvex
