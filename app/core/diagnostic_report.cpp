/*
 * Assembles the report as one string from the settings and statuses it is given; it probes neither
 * service itself. Only the platform, the architecture and the local time zone are read from the
 * running system. The QDateTime overload converts its moment and hands over to the time-point
 * overload, which appends the lines in their final order. Optional values are treated in two ways:
 * a missing error drops its line, while a missing phone is written as a word.
 */
#include "core/diagnostic_report.h"

#include <QSysInfo>

namespace talvex {

namespace {

// One line of text: the report is line-oriented, so a stray break would shift every label after it.
QString oneLine(QString text) {
  // The pair goes first, so that a Windows line break becomes one space and not two.
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text.trimmed();
}

// The result is a whole number of milliseconds, so a report made from a QDateTime shows no
// microsecond digits.
ReportTimePoint toTimePoint(const QDateTime& moment) {
  return ReportTimePoint(std::chrono::milliseconds(moment.toMSecsSinceEpoch()));
}

}  // namespace

QString reportPlatformName() {
#if defined(Q_OS_WIN)
  return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("macos");
#else
  const QString kernel = oneLine(QSysInfo::kernelType()).toLower();
  // An empty kernel name would leave the platform line without a value, hence the fallback word.
  return kernel.isEmpty() ? QStringLiteral("unknown") : kernel;
#endif
}

QString reportOsDescription() { return oneLine(QSysInfo::prettyProductName()); }

QString reportArchitecture() { return oneLine(QSysInfo::currentCpuArchitecture()); }

QString formatReportTimestamp(ReportTimePoint moment) {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<microseconds>(moment.time_since_epoch());
  // Floor, so moments before 1970 still split into a whole millisecond and 0..999 microseconds.
  const auto ms = floor<milliseconds>(sinceEpoch);
  // The remainder that QDateTime cannot hold. One microsecond before 1970 floors to -1 ms and
  // leaves 999 here; truncating would give 0 ms and a remainder of -1.
  const auto micros = (sinceEpoch - duration_cast<microseconds>(ms)).count();
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::LocalTime);
  QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  // Padded to three digits so that it reads on from the milliseconds: .123 with 42 microseconds
  // becomes .123042, where an unpadded 42 would read as .12342.
  if (micros != 0) text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
  return text;
}

QString generateDiagnosticReport(const BridgeSettings& settings, const BridgeServiceStatus& bridge,
                                 const WhatsAppServiceStatus& whatsApp, const QDateTime& now) {
  return generateDiagnosticReport(settings, bridge, whatsApp, toTimePoint(now));
}

QString generateDiagnosticReport(const BridgeSettings& settings, const BridgeServiceStatus& bridge,
                                 const WhatsAppServiceStatus& whatsApp, ReportTimePoint now) {
  QString out;
  // Every line goes through here and gets its line feed, the last one included; called without
  // text it writes the blank line between sections.
  const auto line = [&out](const QString& text = {}) {
    out += text;
    out += QLatin1Char('\n');
  };
  // QString::number ignores the default locale, so 12345 is written without a thousands separator.
  const auto number = [](int64_t value) { return QString::number(value); };

  line(QStringLiteral("=== TALVEX TERMINAL BRIDGE DIAGNOSTIC REPORT ==="));
  line(QStringLiteral("Generated: ") + formatReportTimestamp(now));
  line(QStringLiteral("Host Platform: ") + reportPlatformName() + QStringLiteral(" (") + reportOsDescription() +
       QStringLiteral(")"));
  line(QStringLiteral("Architecture: ") + reportArchitecture());
  line();
  line(QStringLiteral("--- PRINT BRIDGE (Port 17890) ---"));
  line(QStringLiteral("Status: ") + (bridge.isOnline ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE")));
  line(QStringLiteral("Version: ") + bridge.version);
  line(QStringLiteral("Configured Printer: ") + settings.printerName);
  line(QStringLiteral("Driver Mode: ") + settings.driverMode);
  line(QStringLiteral("Layout Mode: ") + settings.layoutMode);
  line(QStringLiteral("Chars Per Line: ") + number(settings.charsPerLine));
  line(QStringLiteral("Print Width Dots: ") + number(settings.printWidthDots));
  line(QStringLiteral("Response Latency: ") + number(bridge.latencyMs) + QStringLiteral("ms"));
  // Present only when there is an error, so later lines have no fixed line number; find them by
  // their label.
  if (bridge.error) line(QStringLiteral("Last Error: ") + *bridge.error);
  line();
  line(QStringLiteral("--- WHATSAPP DAEMON (Port 3100) ---"));
  line(QStringLiteral("Status: ") + whatsApp.status);
  line(QStringLiteral("Ready: ") + (whatsApp.isReady ? QStringLiteral("true") : QStringLiteral("false")));
  line(QStringLiteral("Service URL: ") + settings.whatsAppServiceUrl());
  line(QStringLiteral("Phone: ") + whatsApp.phone.value_or(QStringLiteral("None")));
  if (whatsApp.error) line(QStringLiteral("Last Error: ") + *whatsApp.error);
  line();
  line(QStringLiteral("--- CORS & ORIGINS ---"));
  // An empty list still writes its label with nothing after it, so both origin lines are there in
  // every report.
  line(QStringLiteral("System Origins: ") + settings.allowedOrigins.join(QStringLiteral(", ")));
  line(QStringLiteral("Extra Origins: ") + settings.extraAllowedOrigins.join(QStringLiteral(", ")));
  return out;
}

}  // namespace talvex
