#pragma once

#include <QStringList>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <optional>

#include "services/system/process_runner.h"

namespace talvex {

// Get-Printer hangs on a stuck spooler or an unreachable network printer.
inline constexpr std::chrono::milliseconds kPrinterQueryLimit{15000};

struct PrinterQuery {
  QStringList names;               // never empty: the fallback list when the system gives none
  std::optional<QString> problem;  // for the operator, when the query did not answer in time
  bool timedOut = false;
};

// The printers as the system lists them, in its order; nullopt names when it could not list them.
struct PrinterListing {
  std::optional<QStringList> names;
  QString error;
};
// Lists the printers in the calling thread (it may block on a stuck spooler).
using PrinterLister = std::function<PrinterListing()>;

// Windows: the print spooler's own list of local printers and printer connections (EnumPrintersW), read in
// this process. No PowerShell: under Constrained Language Mode its output encoding cannot be set (the names
// arrive in the OEM code page), AppLocker may deny it to users, and a cold start can take longer than the
// limit. Elsewhere there is no spooler to ask: empty, and the PowerShell query stands in.
PrinterLister systemPrinterLister();

// The names of the system's printers, or four common receipt printers when the query fails, finds none or does
// not finish within `limit`: from `lister` on a worker thread when there is one, else from PowerShell's
// Get-Printer through `runner`.
QCoro::Task<PrinterQuery> queryPrinters(ProcessRunner runner, std::chrono::milliseconds limit = kPrinterQueryLimit);
QCoro::Task<PrinterQuery> queryPrinters(PrinterLister lister, std::chrono::milliseconds limit = kPrinterQueryLimit);
QCoro::Task<QStringList> discoverPrinters(ProcessRunner runner);

// The list offered when the system gives none.
QStringList fallbackPrinters();

}  // namespace talvex
