#include "services/printer_discovery.h"

#include <QRegularExpression>

#include "services/coroutine_text.h"

namespace talvex {

namespace {

QStringList printersFrom(const ProcessResult& result) {
  QStringList names;
  if (!result.startError && result.exitCode == 0) {
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    for (const QString& piece : result.stdOut.split(lineBreak)) {
      const QString name = piece.trimmed();
      if (!name.isEmpty()) names << name;
    }
  }
  return names.isEmpty() ? fallbackPrinters() : names;
}

}  // namespace

QStringList fallbackPrinters() {
  return {QStringLiteral("POS-80C"), QStringLiteral("XP-80C"), QStringLiteral("EPSON TM-T20III"),
          QStringLiteral("Generic / Text Only")};
}

QCoro::Task<QStringList> discoverPrinters(ProcessRunner runner) {
  const ProcessResult result = co_await runCatching(runner, coroutineText::printerQueryProgram(), coroutineText::printerQueryArguments());
  co_return printersFrom(result);
}

}  // namespace talvex
