#include "fleet_commands.h"

#include <QDir>
#include <chrono>
#include <nlohmann/json.hpp>

#include "build_settings.h"
#include "core/diagnostic_report.h"
#include "services/http/bridge_api_service.h"
#include "services/http/status_json.h"
#include "services/support/support_bundle.h"
#include "services/support/system_snapshot.h"

namespace talvex::ctl {

namespace {

using ojson = nlohmann::ordered_json;

BridgeApiConfig configOf(const Invocation& inv) {
  BridgeApiConfig config;
  if (inv.bridgeUrl) config.bridgeBaseUrl = *inv.bridgeUrl;
  if (inv.daemonUrl) config.daemonBaseUrl = *inv.daemonUrl;
  config.logOnlineChanges = false;  // one probe per run is no change of state
  return config;
}

// Label values escape the backslash, the double quote and the line feed.
QString labelValue(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c == u'\\') out += QStringLiteral("\\\\");
    else if (c == u'"') out += QStringLiteral("\\\"");
    else if (c == u'\n') out += QStringLiteral("\\n");
    else out += c;
  }
  return out;
}

void gauge(QString& out, const char* name, const char* help, const QString& value, const QString& labels = {}) {
  out += QStringLiteral("# HELP %1 %2\n# TYPE %1 gauge\n%1%3 %4\n")
             .arg(QLatin1String(name), QLatin1String(help), labels.isEmpty() ? QString() : u'{' + labels + u'}', value);
}

QString flag(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

// Plain form: a headline, then "  field: value" for every field present, in the record's order.
void printRecord(QTextStream& out, const QString& headline, const ojson& record) {
  out << headline << '\n';
  for (const auto& [key, value] : record.items()) {
    out << "  " << QString::fromStdString(key) << ": "
        << QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump()) << '\n';
  }
}

StatusSnapshot snapshotOf(BridgeServiceStatus bridge, WhatsAppServiceStatus whatsApp) {
  return {std::move(bridge), std::move(whatsApp), QDateTime::currentDateTime(), computerName(),
          firstExistingFile(settingsFilePaths(SettingsFileEnvironment::fromProcess()))};
}

void printStatus(const Invocation& inv, Io io, const StatusSnapshot& s) {
  if (inv.prometheus) {
    *io.out << prometheusText(s);
  } else if (inv.json) {
    *io.out << QString::fromUtf8(statusJsonText(s, inv.withQr)) << '\n';
  } else {
    printRecord(*io.out,
                QStringLiteral("Print bridge: ") +
                    (s.bridge.isOnline ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE")),
                bridgeStatusJson(s.bridge));
    printRecord(*io.out, QStringLiteral("WhatsApp daemon: ") + s.whatsApp.status, whatsAppStatusJson(s.whatsApp, true));
  }
}

QString bundleReport(const BridgeServiceStatus& bridge, const WhatsAppServiceStatus& whatsApp) {
  return generateDiagnosticReport(settingsAfterProbe(bridge), bridge, whatsApp, std::chrono::system_clock::now());
}

SupportBundleSources ctlBundleSources(QString report, BridgeApiService* api) {
  return defaultBundleSources(QStringLiteral("talvexctl"), std::move(report), api,
                              SettingsFileEnvironment::fromProcess());
}

QString bundleFolder(const Invocation& inv) {
  return inv.outFolder ? QDir::fromNativeSeparators(*inv.outFolder) : defaultBundleFolder();
}

void printBundleResult(Io io, const BundleWriteResult& result, const SupportBundle& bundle) {
  if (!result.ok) {
    *io.err << QStringLiteral("❌ The support bundle could not be written: ") << result.error << '\n';
    return;
  }
  *io.out << QStringLiteral("✅ Support bundle saved: ") << result.path << '\n';
  if (!bundle.unreadable.isEmpty())
    *io.out << QStringLiteral("%1 part(s) could not be read; README.txt in the bundle names them.\n")
                   .arg(bundle.unreadable.size());
}

}  // namespace

BridgeSettings settingsAfterProbe(const BridgeServiceStatus& bridge) {
  BridgeSettings settings;
  if (bridge.isOnline && !bridge.defaultPrinter.isEmpty() && settings.printerName.isEmpty())
    settings.printerName = bridge.defaultPrinter;
  return settings;
}

QByteArray statusJsonText(const StatusSnapshot& s, bool withQr) {
  ojson j;
  j["bridge"] = bridgeStatusJson(s.bridge);
  j["whatsApp"] = whatsAppStatusJson(s.whatsApp, withQr);
  j["time"] = isoWithOffset(s.time).toStdString();
  j["computer"] = s.computer.toStdString();
  j["managerVersion"] = build::versionWithBuild;
  ojson file;
  file["path"] = QDir::toNativeSeparators(s.settingsFile.path).toStdString();
  file["exists"] = s.settingsFile.exists;
  if (s.settingsFile.exists) {
    file["size"] = s.settingsFile.size;
    file["modified"] = isoWithOffset(s.settingsFile.modified).toStdString();
  }
  j["settingsFile"] = file;
  return QByteArray::fromStdString(j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

QString prometheusText(const StatusSnapshot& s) {
  QString out;
  gauge(out, "talvex_bridge_up", "Whether the print bridge answered its health probe.", flag(s.bridge.isOnline));
  gauge(out, "talvex_daemon_up", "Whether the WhatsApp daemon answered its status probe.", flag(s.whatsApp.isOnline));
  if (s.bridge.isOnline) {
    gauge(out, "talvex_bridge_latency_seconds", "Time the print bridge took to answer its health probe.",
          QString::number(static_cast<double>(s.bridge.latencyMs) / 1000.0, 'g', 12));
  }
  gauge(out, "talvex_whatsapp_paired", "Whether the WhatsApp daemon reports a paired, ready session.",
        flag(s.whatsApp.isReady));
  gauge(out, "talvex_settings_file_present", "Whether a terminal settings file exists where a save writes.",
        flag(s.settingsFile.exists),
        QStringLiteral("path=\"%1\"").arg(labelValue(QDir::toNativeSeparators(s.settingsFile.path))));
  if (s.settingsFile.exists) {
    const double age = std::max<qint64>(0, s.settingsFile.modified.msecsTo(s.time)) / 1000.0;
    gauge(out, "talvex_settings_file_age_seconds", "Seconds since the terminal settings file was last written.",
          QString::number(age, 'f', 3));
  }
  gauge(out, "talvex_manager_info", "The manager's version with its build, and the computer's name.",
        QStringLiteral("1"),
        QStringLiteral("version=\"%1\",computer=\"%2\"")
            .arg(labelValue(QString::fromLatin1(build::versionWithBuild)), labelValue(s.computer)));
  return out;
}

QCoro::Task<int> statusCommand(Invocation inv, Io io) {
  BridgeApiService api(configOf(inv));
  const BridgeServiceStatus bridge = co_await api.checkBridgeHealth();
  const WhatsAppServiceStatus whatsApp = co_await api.checkWhatsAppStatus();
  printStatus(inv, io, snapshotOf(bridge, whatsApp));
  co_return bridge.isOnline ? kExitOk : kExitFailed;
}

QCoro::Task<int> bundleCommand(Invocation inv, Io io) {
  BridgeApiService api(configOf(inv));
  const BridgeServiceStatus bridge = co_await api.checkBridgeHealth();
  const WhatsAppServiceStatus whatsApp = co_await api.checkWhatsAppStatus();
  const SupportBundle bundle = co_await collectSupportBundle(ctlBundleSources(bundleReport(bridge, whatsApp), &api));
  const BundleWriteResult result = writeSupportBundle(bundle, bundleFolder(inv));
  printBundleResult(io, result, bundle);
  co_return result.ok ? kExitOk : kExitFailed;
}

}  // namespace talvex::ctl
