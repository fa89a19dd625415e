/*
 * Asks the system for its printers by running a query program through the given runner and reading
 * one name from each line of output. queryPrinters does the work, and discoverPrinters keeps only
 * the names. A failed query ends in the fallback list, and only a timeout adds a text for the
 * operator.
 */
#include "services/printer_discovery.h"

#include <QRegularExpression>

#include "services/system_programs.h"

namespace talvex {

namespace {

QStringList printersFrom(const ProcessResult& result) {
  QStringList names;
  // Output of a failed or killed run is dropped whole, since a partial list would look complete.
  if (!result.startError && !result.timedOut && result.exitCode == 0) {
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    for (const QString& piece : result.stdOut.split(lineBreak)) {
      const QString name = piece.trimmed();
      if (!name.isEmpty()) names << name;
    }
  }
  return names.isEmpty() ? fallbackPrinters() : names;
}

PrinterQuery queryFrom(const ProcessResult& result, std::chrono::milliseconds limit) {
  PrinterQuery query{printersFrom(result), std::nullopt, result.timedOut};
  if (result.timedOut) {
    query.problem = QStringLiteral("The printer list did not arrive within ") + limitText(limit) +
                    QStringLiteral(" (the print spooler or a network printer is not answering); "
                                   "common receipt printers are offered instead.");
  }
  return query;
}

QStringList namesOf(const PrinterQuery& query) { return query.names; }

}  // namespace

QStringList fallbackPrinters() {
  return {QStringLiteral("POS-80C"), QStringLiteral("XP-80C"), QStringLiteral("EPSON TM-T20III"),
          QStringLiteral("Generic / Text Only")};
}

QCoro::Task<PrinterQuery> queryPrinters(ProcessRunner runner, std::chrono::milliseconds limit) {
  const ProcessOptions options{limit, OutputCodec::utf8};
  // An empty or throwing runner becomes a start error here, which printersFrom answers with the
  // fallback list.
  const ProcessResult result =
      co_await runCatching(runner, systemPrograms::printerQueryProgram(), systemPrograms::printerQueryArguments(), options);
  co_return queryFrom(result, limit);
}

QCoro::Task<QStringList> discoverPrinters(ProcessRunner runner) {
  const PrinterQuery query = co_await queryPrinters(std::move(runner));
  co_return namesOf(query);
}

}  // namespace talvex
