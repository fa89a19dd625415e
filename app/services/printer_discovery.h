#pragma once

#include <QStringList>
#include <QCoro/QCoroTask>
#include <chrono>
#include <optional>

#include "services/process_runner.h"

namespace talvex {

// Get-Printer hangs on a stuck spooler or an unreachable network printer.
inline constexpr std::chrono::milliseconds kPrinterQueryLimit{15000};

struct PrinterQuery {
  QStringList names;                // never empty: the fallback list when the system gives none
  std::optional<QString> problem;   // for the operator, when the query did not answer in time
  bool timedOut = false;
};

// The names of the system's printers (PowerShell's Get-Printer), or four common receipt printers when the
// query fails, finds none or does not finish within `limit`.
QCoro::Task<PrinterQuery> queryPrinters(ProcessRunner runner, std::chrono::milliseconds limit = kPrinterQueryLimit);
QCoro::Task<QStringList> discoverPrinters(ProcessRunner runner);

// The list offered when the system gives none.
QStringList fallbackPrinters();

}  // namespace talvex
