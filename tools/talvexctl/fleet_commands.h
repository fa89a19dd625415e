#pragma once

#include <QDateTime>
#include <QString>
#include <QCoro/QCoroTask>

#include "commands.h"
#include "models/bridge_settings.h"
#include "models/service_status.h"
#include "services/settings/file_facts.h"

namespace talvex::ctl {

// talvexctl status (plain, --json, --prometheus) and talvexctl bundle.
QCoro::Task<int> statusCommand(Invocation invocation, Io io);
QCoro::Task<int> bundleCommand(Invocation invocation, Io io);

// The settings a fresh manager shows after its first probe (the default settings, the printer an online
// bridge reports): what the commands that show settings start from.
BridgeSettings settingsAfterProbe(const BridgeServiceStatus& bridge);

struct StatusSnapshot {
  BridgeServiceStatus bridge;
  WhatsAppServiceStatus whatsApp;
  QDateTime time;
  QString computer;
  FileFacts settingsFile;
};

// The Prometheus text format of a snapshot (gauges; the manager's version and computer as an info metric).
QString prometheusText(const StatusSnapshot& snapshot);
QByteArray statusJsonText(const StatusSnapshot& snapshot, bool withQr);

}  // namespace talvex::ctl
