/*
 * Plays a process runner without starting a process. Every function that runner() hands out shares
 * one state with the ScriptedRunner, so a changed answer, delay or hang rule reaches runners
 * already given away, and a call still pending keeps that state alive after the ScriptedRunner is
 * gone.
 */
#include "scripted_runner.h"

#include <QCoro/QCoroTimer>
#include <chrono>

namespace talvex::test {

namespace {
QCoro::Task<ProcessResult> scriptedAnswer(std::shared_ptr<ScriptedRunner::State> state, QString executable,
                                          QStringList arguments, ProcessOptions options) {
  state->calls.append({executable, arguments, state->clock.elapsed(), options});
  if (state->hangs && state->hangs(executable, arguments)) {
    co_await QCoro::sleepFor(options.timeLimit);
    co_return ProcessResult{.exitCode = -1, .timedOut = true};
  }
  // The answer is looked up after the wait, so one set during the delay counts, while the delay
  // itself is fixed on entry.
  if (state->delayMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(state->delayMs));
  co_return state->answer ? state->answer(executable, arguments) : ProcessResult{};
}
}  // namespace

ScriptedRunner::ScriptedRunner(Answer answer, int delayMs) : state_(std::make_shared<State>()) {
  state_->answer = std::move(answer);
  state_->delayMs = delayMs;
  state_->clock.start();
}

ProcessRunner ScriptedRunner::runner() const {
  return [state = state_](QString executable, QStringList arguments, ProcessOptions options) {
    return scriptedAnswer(state, std::move(executable), std::move(arguments), options);
  };
}

QList<ProcessCall> ScriptedRunner::callsTo(const QString& executable) const {
  QList<ProcessCall> out;
  for (const auto& call : state_->calls) {
    if (call.executable == executable) out << call;
  }
  return out;
}

}  // namespace talvex::test
