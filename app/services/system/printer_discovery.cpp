#include "services/system/printer_discovery.h"

#include <QMutex>
#include <QRegularExpression>
#include <QCoro/QCoroTimer>
#include <memory>
#include <thread>

#include "services/system/system_programs.h"

#ifdef Q_OS_WIN
#include <windows.h>
#include <winspool.h>
#endif

namespace talvex {

namespace {

constexpr std::chrono::milliseconds kPrinterPollInterval{20};

// Trimmed, blank ones dropped, in the given order, repeats kept; the fallback list when none is left.
QStringList usableNames(const QStringList& pieces) {
  QStringList names;
  for (const QString& piece : pieces) {
    const QString name = piece.trimmed();
    if (!name.isEmpty()) names << name;
  }
  return names.isEmpty() ? fallbackPrinters() : names;
}

QStringList printersFrom(const ProcessResult& result) {
  if (result.startError || result.timedOut || result.exitCode != 0) return fallbackPrinters();
  static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
  return usableNames(result.stdOut.split(lineBreak));
}

PrinterQuery timedOutQuery(std::chrono::milliseconds limit) {
  return {fallbackPrinters(),
          QStringLiteral("The printer list did not arrive within ") + limitText(limit) +
              QStringLiteral(" (the print spooler or a network printer is not answering); "
                             "common receipt printers are offered instead."),
          true};
}

#ifdef Q_OS_WIN
PrinterListing enumeratePrinters() {
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0, count = 0;
  std::vector<BYTE> buffer;
  // A printer added between the two calls needs a larger buffer: asked again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (::EnumPrintersW(flags, nullptr, 4, buffer.empty() ? nullptr : buffer.data(), static_cast<DWORD>(buffer.size()),
                        &needed, &count)) {
      QStringList names;
      const auto* printers = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
      for (DWORD i = 0; i < count; ++i) {
        if (printers[i].pPrinterName) names << QString::fromWCharArray(printers[i].pPrinterName);
      }
      return {names, {}};
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER) {
      return {std::nullopt, QStringLiteral("EnumPrintersW failed with error %1").arg(error)};
    }
    buffer.assign(needed, 0);
  }
  return {std::nullopt, QStringLiteral("EnumPrintersW kept asking for a larger buffer")};
}
#endif

PrinterQuery queryFrom(const ProcessResult& result, std::chrono::milliseconds limit) {
  if (result.timedOut) return timedOutQuery(limit);
  return {printersFrom(result), std::nullopt, false};
}

PrinterListing listWith(const PrinterLister& lister) {
  return lister ? lister() : PrinterListing{std::nullopt, QStringLiteral("no printer list on this system")};
}

PrinterQuery queryFrom(const std::optional<PrinterListing>& listing) {
  return {listing && listing->names ? usableNames(*listing->names) : fallbackPrinters(), std::nullopt, false};
}

QStringList namesOf(const PrinterQuery& query) { return query.names; }

}  // namespace

QStringList fallbackPrinters() {
  return {QStringLiteral("POS-80C"), QStringLiteral("XP-80C"), QStringLiteral("EPSON TM-T20III"),
          QStringLiteral("Generic / Text Only")};
}

QCoro::Task<PrinterQuery> queryPrinters(ProcessRunner runner, std::chrono::milliseconds limit) {
  const ProcessOptions options{limit, OutputCodec::utf8};
  const ProcessResult result = co_await runCatching(runner, systemPrograms::printerQueryProgram(),
                                                    systemPrograms::printerQueryArguments(), options);
  co_return queryFrom(result, limit);
}

PrinterLister systemPrinterLister() {
#ifdef Q_OS_WIN
  return enumeratePrinters;
#else
  return {};
#endif
}

QCoro::Task<PrinterQuery> queryPrinters(PrinterLister lister, std::chrono::milliseconds limit) {
  // The spooler can hang (a stuck queue, an unreachable print server): the list is read on a thread of its own,
  // left to end by itself when it outlives the limit. The answer is looked for every few milliseconds: no signal
  // to miss, and nothing of this coroutine that the thread could outlive but what it shares.
  struct Shared {
    QMutex mutex;
    std::optional<PrinterListing> listing;
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, lister = std::move(lister)] {
    PrinterListing listing = listWith(lister);
    const QMutexLocker lock(&shared->mutex);
    shared->listing = std::move(listing);
  }).detach();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::optional<PrinterListing> listing;
  for (;;) {
    {
      const QMutexLocker lock(&shared->mutex);
      listing = shared->listing;
    }
    if (listing || std::chrono::steady_clock::now() >= deadline) break;
    co_await QCoro::sleepFor(kPrinterPollInterval);
  }
  if (!listing) co_return timedOutQuery(limit);
  co_return queryFrom(listing);
}

QCoro::Task<QStringList> discoverPrinters(ProcessRunner runner) {
  const PrinterQuery query = co_await queryPrinters(std::move(runner));
  co_return namesOf(query);
}

}  // namespace talvex
