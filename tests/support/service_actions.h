// Stand-ins for a service action (start, stop, restart) as the shell runs one: a result after a while, or a throw.
#pragma once

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <chrono>
#include <stdexcept>

#include "services/system/windows_service_controller.h"

namespace talvex::test {

// `result` after `delayMs` (0: on the next turn of the event loop, as a real action never ends at once);
// `calls`, when given, counts the actions begun.
inline QCoro::Task<ServiceControlResult> finishedAction(ServiceControlResult result, int delayMs = 0,
                                                        int* calls = nullptr) {
  if (calls) ++*calls;
  co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
  co_return result;
}

// An action whose program vanished: it throws instead of answering.
inline QCoro::Task<ServiceControlResult> throwingAction() {
  co_await QCoro::sleepFor(std::chrono::milliseconds(1));
  throw std::runtime_error("sc.exe vanished from System32");
}

}  // namespace talvex::test
