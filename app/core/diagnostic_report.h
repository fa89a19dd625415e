#pragma once

#include <QDateTime>
#include <QString>

#include "models/bridge_settings.h"
#include "models/service_status.h"

namespace talvex {

// The support team's plain-text report: LF line ends, fixed labels and order.
QString generateDiagnosticReport(const BridgeSettings& settings, const BridgeServiceStatus& bridge,
                                 const WhatsAppServiceStatus& whatsApp, const QDateTime& now);

}  // namespace talvex
