#pragma once

#include <QTextStream>
#include <QCoro/QCoroTask>

#include "cli.h"

namespace talvex::ctl {

struct Io {
  QTextStream* out;
  QTextStream* err;
  bool outIsTerminal = false;
};

// Runs one parsed command against the services and yields the exit code.
QCoro::Task<int> runCommand(Invocation invocation, Io io);

}  // namespace talvex::ctl
