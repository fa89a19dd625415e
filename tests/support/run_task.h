#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QCoro/QCoroTask>
#include <exception>
#include <optional>
#include <stdexcept>

namespace talvex::test {

namespace detail {
// Free coroutines (not capturing lambdas): their parameters live in the coroutine frame.
// A task that throws ends the wait at once and its exception reaches the test.
template <typename T>
QCoro::Task<void> awaitInto(QCoro::Task<T> task, std::optional<T>* out, std::exception_ptr* error, bool* done) {
  try {
    out->emplace(co_await std::move(task));
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
}
inline QCoro::Task<void> awaitVoid(QCoro::Task<void> task, std::exception_ptr* error, bool* done) {
  try {
    co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
}
inline void spinUntil(const bool& done, const std::exception_ptr& error, int watchdogMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done && clock.elapsed() < watchdogMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  if (!done) throw std::runtime_error("coroutine did not finish before the watchdog");
  if (error) std::rethrow_exception(error);
}
}  // namespace detail

// Runs a coroutine to completion on the event loop; throws instead of hanging forever.
template <typename T>
T runTask(QCoro::Task<T> task, int watchdogMs = 20000) {
  std::optional<T> result;
  std::exception_ptr error;
  bool done = false;
  auto waiter = detail::awaitInto(std::move(task), &result, &error, &done);
  detail::spinUntil(done, error, watchdogMs);
  return std::move(*result);
}

inline void runTask(QCoro::Task<void> task, int watchdogMs = 20000) {
  std::exception_ptr error;
  bool done = false;
  auto waiter = detail::awaitVoid(std::move(task), &error, &done);
  detail::spinUntil(done, error, watchdogMs);
}

}  // namespace talvex::test
