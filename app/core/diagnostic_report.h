#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>

#include "models/bridge_settings.h"
#include "models/service_status.h"

namespace talvex {

using ReportTimePoint = std::chrono::system_clock::time_point;

// The support team's plain-text report: LF line ends, fixed labels and order.
QString generateDiagnosticReport(const BridgeSettings& settings, const BridgeServiceStatus& bridge,
                                 const WhatsAppServiceStatus& whatsApp, const QDateTime& now);

// Same, for a moment with microseconds (QDateTime keeps milliseconds only).
QString generateDiagnosticReport(const BridgeSettings& settings, const BridgeServiceStatus& bridge,
                                 const WhatsAppServiceStatus& whatsApp, ReportTimePoint now);

// Local date and time as YYYY-MM-DDTHH:MM:SS.mmm, plus three digits of microseconds when they are not zero.
QString formatReportTimestamp(ReportTimePoint moment);

// "windows" on Windows, else the running system's lower-case name (e.g. "linux"); one line each.
QString reportPlatformName();
QString reportOsDescription();
QString reportArchitecture();

}  // namespace talvex
