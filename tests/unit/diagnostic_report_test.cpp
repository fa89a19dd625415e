/*
 * Checks the full text of the diagnostic report, the form of its timestamp and the host facts it
 * names. Each parameterised row pairs settings and two service statuses with the section lines
 * they should produce; the test puts the fixed headings and host lines around them and compares
 * the whole report as one string. Times are built from local wall-clock values, so the expected
 * text is the same in whatever time zone the tests run. Host lines are worked out on the running
 * machine, because they differ between systems.
 */
#include <gtest/gtest.h>

#include <QSysInfo>

#include "core/diagnostic_report.h"

using namespace talvex;
using std::chrono::microseconds;
using std::chrono::milliseconds;

namespace {

// A local wall-clock moment plus extra microseconds, as the system clock would give it.
ReportTimePoint localMoment(int y, int mo, int d, int h, int mi, int s, int ms, int us = 0) {
  // QTime stops at milliseconds, so the microseconds are added after the conversion to epoch time.
  // For example, 89 ms and 5 us become a fraction of .089005.
  const QDateTime local(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
  return ReportTimePoint(milliseconds(local.toMSecsSinceEpoch()) + microseconds(us));
}

// Works out the platform name from Qt directly instead of calling reportPlatformName(), so a wrong
// name in the report cannot also slip into the expected text.
QString platformLine() {
#if defined(Q_OS_WIN)
  const QString name = QStringLiteral("windows");
#elif defined(Q_OS_LINUX)
  const QString name = QStringLiteral("linux");
#else
  const QString name = QSysInfo::kernelType().toLower();
#endif
  // Passing both values to one arg() call fills the placeholders in a single pass, so a percent
  // sign in the product name is not taken for a placeholder.
  return QStringLiteral("Host Platform: %1 (%2)").arg(name, QSysInfo::prettyProductName());
}

BridgeSettings sampleSettings() {
  // The modes and sizes differ from the defaults that the other rows show (Auto, 48, 576), so a
  // report that ignored the settings would fail. The last origin must come out with its capitals
  // and final slash unchanged.
  return BridgeSettings(BridgeSettingsInit{
      .printerName = QStringLiteral("EPSON TM-T20III"),
      .driverMode = QStringLiteral("EscPos"),
      .layoutMode = QStringLiteral("Roll58"),
      .charsPerLine = 32,
      .printWidthDots = 384,
      .allowedOrigins = QStringList{QStringLiteral("https://pos.example.mv"), QStringLiteral("https://example.mv")},
      .extraAllowedOrigins = QStringList{QStringLiteral("http://localhost:3000"), QStringLiteral("HTTP://Branch/")},
  });
}

}  // namespace

struct ReportCase {
  // Becomes part of the gtest name, so it must be unique and made of ASCII letters and digits.
  const char* name;
  BridgeSettings settings;
  BridgeServiceStatus bridge;
  WhatsAppServiceStatus whatsApp;
  QStringList bridgeSection;    // lines 7..15
  QStringList whatsAppSection;  // lines 18..22
  QStringList originLines;      // lines 25..26
};

class DiagnosticReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(DiagnosticReport, WritesEveryLineInOrderWithLfEndings) {
  const auto& c = GetParam();
  const auto now = localMoment(2026, 1, 15, 9, 5, 7, 42);
  const QString report = generateDiagnosticReport(c.settings, c.bridge, c.whatsApp, now);

  QStringList expected{QStringLiteral("=== TALVEX TERMINAL BRIDGE DIAGNOSTIC REPORT ==="),
                       QStringLiteral("Generated: 2026-01-15T09:05:07.042"),
                       platformLine(),
                       QStringLiteral("Architecture: ") + QSysInfo::currentCpuArchitecture(),
                       QString(),
                       QStringLiteral("--- PRINT BRIDGE (Port 17890) ---")};
  // Streaming a QStringList appends its items one by one, and each empty QString turns into a
  // blank line in the join.
  expected << c.bridgeSection << QString() << QStringLiteral("--- WHATSAPP DAEMON (Port 3100) ---") << c.whatsAppSection
           << QString() << QStringLiteral("--- CORS & ORIGINS ---") << c.originLines;

  EXPECT_FALSE(report.contains(QLatin1Char('\r')));
  ASSERT_TRUE(report.endsWith(QLatin1Char('\n')));
  EXPECT_FALSE(report.endsWith(QStringLiteral("\n\n")));
  EXPECT_EQ(report, expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, DiagnosticReport,
    ::testing::Values(
        ReportCase{"OnlineWithoutErrors",
                   sampleSettings(),
                   BridgeServiceStatus::online("2.4.1", "EPSON TM-T20III", 12),
                   [] {
                     WhatsAppServiceStatus s;
                     s.isOnline = true;
                     s.isReady = true;
                     s.status = QStringLiteral("READY");
                     s.phone = QStringLiteral("9607999999");
                     // No expected line holds this text, so a report that printed the QR data
                     // would fail.
                     s.qr = QStringLiteral("ignored");
                     return s;
                   }(),
                   {"Status: ONLINE", "Version: 2.4.1", "Configured Printer: EPSON TM-T20III", "Driver Mode: EscPos",
                    "Layout Mode: Roll58", "Chars Per Line: 32", "Print Width Dots: 384", "Response Latency: 12ms"},
                   {"Status: READY", "Ready: true", "Service URL: http://127.0.0.1:3100", "Phone: 9607999999"},
                   {"System Origins: https://pos.example.mv, https://example.mv",
                    "Extra Origins: http://localhost:3000, HTTP://Branch/"}},
        ReportCase{"OfflineWithErrorsAndEmptyExtras",
                   BridgeSettings(BridgeSettingsInit{.allowedOrigins = QStringList{QStringLiteral("https://a.mv")}}),
                   BridgeServiceStatus::offline("Connection refused"),
                   WhatsAppServiceStatus::offline(QStringLiteral("timeout: daemon, port 3100")),
                   {"Status: OFFLINE", "Version: ", "Configured Printer: ", "Driver Mode: Auto", "Layout Mode: Auto",
                    "Chars Per Line: 48", "Print Width Dots: 576", "Response Latency: 0ms",
                    "Last Error: Connection refused"},
                   {"Status: DISCONNECTED", "Ready: false", "Service URL: http://127.0.0.1:3100", "Phone: None",
                    "Last Error: timeout: daemon, port 3100"},
                   {"System Origins: https://a.mv", "Extra Origins: "}},
        ReportCase{"OnlineWithErrorsOfflineWithout",
                   BridgeSettings(BridgeSettingsInit{.allowedOrigins = QStringList{}}),
                   [] {
                     auto s = BridgeServiceStatus::online("", "", 0);
                     s.error = QStringLiteral("");  // present but empty still gets its line
                     return s;
                   }(),
                   [] {
                     WhatsAppServiceStatus s;
                     s.isOnline = true;
                     s.status = QStringLiteral("QR_PENDING");
                     // An error is reported even while the service is online: the line depends on
                     // the error being set, not on the state. The unset phone prints as None.
                     s.error = QStringLiteral("browser restarted");
                     return s;
                   }(),
                   {"Status: ONLINE", "Version: ", "Configured Printer: ", "Driver Mode: Auto", "Layout Mode: Auto",
                    "Chars Per Line: 48", "Print Width Dots: 576", "Response Latency: 0ms", "Last Error: "},
                   {"Status: QR_PENDING", "Ready: false", "Service URL: http://127.0.0.1:3100", "Phone: None",
                    "Last Error: browser restarted"},
                   {"System Origins: ", "Extra Origins: "}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiagnosticReportTimestamp, MillisecondsAlwaysMicrosecondsOnlyWhenNotZero) {
  struct Case {
    ReportTimePoint moment;
    const char* text;
  };
  // The fraction has three digits, or six once the microseconds are not zero, with zeros kept on
  // both sides: 120 us gives .000120. The 1969 moment has a negative epoch count, where rounding
  // towards zero instead of down would give second 41 rather than 40.
  const Case cases[] = {
      {localMoment(2026, 3, 4, 5, 6, 7, 89), "2026-03-04T05:06:07.089"},
      {localMoment(2026, 3, 4, 5, 6, 7, 89, 5), "2026-03-04T05:06:07.089005"},
      {localMoment(2026, 3, 4, 23, 59, 59, 999, 999), "2026-03-04T23:59:59.999999"},
      {localMoment(2026, 12, 31, 0, 0, 0, 0), "2026-12-31T00:00:00.000"},
      {localMoment(2026, 12, 31, 0, 0, 0, 0, 120), "2026-12-31T00:00:00.000120"},
      {localMoment(1969, 7, 20, 20, 17, 40, 500, 1), "1969-07-20T20:17:40.500001"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatReportTimestamp(c.moment), QString::fromLatin1(c.text)) << c.text;
}

TEST(DiagnosticReportTimestamp, QDateTimeOverloadKeepsMilliseconds) {
  const QDateTime now(QDate(2026, 6, 1), QTime(14, 3, 2, 7), Qt::LocalTime);
  const QString report = generateDiagnosticReport(BridgeSettings(), {}, {}, now);
  // value(1) is the second report line and yields an empty string if there is none, so a short
  // report fails the comparison instead of indexing out of range.
  EXPECT_EQ(report.split(QLatin1Char('\n')).value(1), QStringLiteral("Generated: 2026-06-01T14:03:02.007"));
}

TEST(DiagnosticReportHost, NamesTheRunningSystemOnOneLine) {
  // Each of these texts sits inside a single report line, so a line break in one would shift the
  // lines after it.
  for (const QString& text : {reportPlatformName(), reportOsDescription(), reportArchitecture()}) {
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    EXPECT_FALSE(text.isEmpty());
  }
  EXPECT_EQ(reportPlatformName(), reportPlatformName().toLower());
#if defined(Q_OS_LINUX)
  EXPECT_EQ(reportPlatformName(), QStringLiteral("linux"));
#endif
}
