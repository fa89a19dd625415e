#pragma once

#include <QStringList>
#include <QCoro/QCoroTask>

#include "services/process_runner.h"

namespace talvex {

// The names of the system's printers (PowerShell's Get-Printer), or four common receipt printers when the
// query fails or finds none.
QCoro::Task<QStringList> discoverPrinters(ProcessRunner runner);

// The list offered when the system gives none.
QStringList fallbackPrinters();

}  // namespace talvex
