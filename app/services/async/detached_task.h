#pragma once

#include <QCoro/QCoroTask>

namespace talvex::detached {

// Fire and forget: a QCoro task starts at once and keeps running to its end after its handle is dropped.
inline void start(QCoro::Task<void> task) { (void)task; }

}  // namespace talvex::detached
