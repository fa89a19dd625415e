#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QCoro/QCoroTask>
#include <optional>
#include <stdexcept>

namespace talvex::test {

namespace detail {
// Free coroutines (not capturing lambdas): their parameters live in the coroutine frame.
template <typename T>
QCoro::Task<void> awaitInto(QCoro::Task<T> task, std::optional<T>* out, bool* done) {
  out->emplace(co_await std::move(task));
  *done = true;
}
inline QCoro::Task<void> awaitVoid(QCoro::Task<void> task, bool* done) {
  co_await std::move(task);
  *done = true;
}
inline void spinUntil(const bool& done, int watchdogMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done && clock.elapsed() < watchdogMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  if (!done) throw std::runtime_error("coroutine did not finish before the watchdog");
}
}  // namespace detail

// Runs a coroutine to completion on the event loop; throws instead of hanging forever.
template <typename T>
T runTask(QCoro::Task<T> task, int watchdogMs = 20000) {
  std::optional<T> result;
  bool done = false;
  auto waiter = detail::awaitInto(std::move(task), &result, &done);
  detail::spinUntil(done, watchdogMs);
  return std::move(*result);
}

inline void runTask(QCoro::Task<void> task, int watchdogMs = 20000) {
  bool done = false;
  auto waiter = detail::awaitVoid(std::move(task), &done);
  detail::spinUntil(done, watchdogMs);
}

}  // namespace talvex::test
