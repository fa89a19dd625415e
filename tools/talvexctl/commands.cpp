#include "commands.h"

#include <QFile>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/diagnostic_report.h"
#include "fleet_commands.h"
#include "provisioning.h"
#include "qr_text.h"
#include "services/http/bridge_api_service.h"
#include "services/settings/settings_generations.h"
#include "settings_args.h"

namespace talvex::ctl {

namespace {

// A URL that was not given leaves the default of BridgeApiConfig in force.
BridgeApiConfig configFor(const Invocation& inv) {
  BridgeApiConfig config;
  if (inv.bridgeUrl) config.bridgeBaseUrl = *inv.bridgeUrl;
  if (inv.daemonUrl) config.daemonBaseUrl = *inv.daemonUrl;
  config.logOnlineChanges = false;  // one probe per run is no change of state
  return config;
}

QCoro::Task<int> serviceAction(Invocation inv, Io io) {
  BridgeApiService api(configFor(inv));
  ServiceControlResult result;
  switch (inv.command) {
    case Command::start: result = co_await api.startAllServices(); break;
    case Command::stop: result = co_await api.stopAllServices(); break;
    // Stands for restart: runCommand sends only start, stop and restart here.
    default: result = co_await api.restartAllServices(); break;
  }
  *(result.success ? io.out : io.err) << result.message << '\n';
  co_return result.success ? kExitOk : kExitFailed;
}

QCoro::Task<int> printers(Invocation inv, Io io) {
  BridgeApiService api(configFor(inv));
  const PrinterQuery query = co_await api.querySystemPrinters();
  // A problem goes to the error stream and does not fail the command, so the names on standard
  // output stay usable in a pipe.
  if (query.problem) *io.err << *query.problem << '\n';
  for (const auto& name : query.names) *io.out << name << '\n';
  co_return kExitOk;
}

QCoro::Task<int> report(Invocation inv, Io io) {
  BridgeApiService api(configFor(inv));
  const BridgeServiceStatus bridge = co_await api.checkBridgeHealth();
  const WhatsAppServiceStatus whatsApp = co_await api.checkWhatsAppStatus();
  *io.out << generateDiagnosticReport(settingsAfterProbe(bridge), bridge, whatsApp, std::chrono::system_clock::now());
  co_return kExitOk;
}

QCoro::Task<int> testPrint(Invocation inv, Io io) {
  BridgeApiService api(configFor(inv));
  // The probe only supplies the printer name for the success message. The receipt is sent whatever
  // the probe says, and the result of the sending decides the exit status.
  const BridgeSettings settings = settingsAfterProbe(co_await api.checkBridgeHealth());
  if (co_await api.sendTestPrint()) {
    *io.out << QStringLiteral("✅ Test receipt sent successfully to ") << settings.printerName << "!\n";
    co_return kExitOk;
  }
  *io.err << QStringLiteral("❌ Failed to send print. Ensure Terminal Bridge is running on port 17890.\n");
  co_return kExitFailed;
}

QCoro::Task<int> testMessage(Invocation inv, Io io) {
  // The parser counts arguments but does not look inside them, so a phone of blanks gets this far
  // and is refused as a usage error before any request is made.
  const QString phone = inv.arguments.value(0).trimmed();
  if (phone.isEmpty()) {
    *io.err << "talvexctl: 'test-message' needs a phone number\n";
    co_return kExitUsage;
  }
  BridgeApiService api(configFor(inv));
  if (co_await api.sendTestWhatsApp(phone)) {
    *io.out << QStringLiteral("✅ WhatsApp test dispatch initiated successfully to ") << phone << "!\n";
    co_return kExitOk;
  }
  *io.err << QStringLiteral(
      "❌ Failed to send WhatsApp message. Verify the daemon is ready and the phone number is valid.\n");
  co_return kExitFailed;
}

QCoro::Task<int> logout(Invocation inv, Io io) {
  BridgeApiService api(configFor(inv));
  if (co_await api.logoutWhatsApp()) {
    *io.out << "WhatsApp logged out; scan the new QR code to pair again.\n";
    co_return kExitOk;
  }
  *io.err << QStringLiteral("❌ Logout failed: the WhatsApp daemon did not confirm it.\n");
  co_return kExitFailed;
}

QCoro::Task<int> qr(Invocation inv, Io io) {
  BridgeApiService api(configFor(inv));
  const std::optional<QString> code = co_await api.getWhatsAppQr();
  if (!code || code->isEmpty()) {
    *io.err << "No pairing QR code is available: WhatsApp may be paired already, or the services cannot be reached.\n";
    co_return kExitFailed;
  }
  // Comes before the image check, so --text also prints a code that arrives as a data URL.
  if (inv.text) {
    *io.out << *code << '\n';
    co_return kExitOk;
  }
  if (code->startsWith(QLatin1String("data:image"))) {
    *io.err << "The pairing QR code is an image; 'talvexctl qr --text' prints it as a data URL.\n";
    co_return kExitFailed;
  }
  QString error;
  // Returns nothing when the code cannot be drawn, with the reason in error. Whether the output is
  // a terminal is passed on to the renderer.
  const auto drawing = renderQrText(*code, io.outIsTerminal, &error);
  if (!drawing) {
    *io.err << "talvexctl: qr: " << error << '\n';
    co_return kExitFailed;
  }
  *io.out << *drawing;
  co_return kExitOk;
}

QCoro::Task<int> save(Invocation inv, Io io) {
  const SettingsEdit edit = provisionedSettings(inv, [] {
    QFile in;
    return in.open(stdin, QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  });
  if (!edit.settings) {
    *io.err << "talvexctl: save: " << edit.error << '\n';
    co_return kExitUsage;
  }
  BridgeApiService api(configFor(inv));
  const QStringList candidates = api.settingsFileCandidates();  // the files its save tries, in its order
  QList<FileStamp> before;
  for (const auto& path : candidates) before << stampOf(path);
  if (!co_await api.saveLocalSettings(*edit.settings)) {
    *io.err << QStringLiteral("⚠️ The settings file could not be written; permissions required to persist file.\n");
    co_return kExitFailed;
  }
  QString written;
  for (qsizetype i = 0; i < candidates.size() && written.isEmpty(); ++i) {
    const FileStamp after = stampOf(candidates[i]);
    if (after.exists && !(after == before[i])) written = candidates[i];
  }
  for (qsizetype i = 0; i < candidates.size() && written.isEmpty(); ++i) {
    if (stampOf(candidates[i]).exists) written = candidates[i];
  }
  *io.out << QStringLiteral("✅ Settings saved successfully to application configuration!\n");
  *io.out << "File: " << written << '\n';
  co_return kExitOk;
}

// Sends the text to the stream that fits the outcome, so a failed restore or diff leaves standard
// output empty.
int settingsTool(const SettingsToolResult& result, Io io) {
  *(result.ok ? io.out : io.err) << result.text;
  return result.ok ? kExitOk : kExitFailed;
}

}  // namespace

QCoro::Task<int> runCommand(Invocation inv, Io io) {
  switch (inv.command) {
    case Command::status: co_return co_await statusCommand(inv, io);
    case Command::bundle: co_return co_await bundleCommand(inv, io);
    case Command::start:
    case Command::stop:
    case Command::restart: co_return co_await serviceAction(inv, io);
    case Command::printers: co_return co_await printers(inv, io);
    case Command::report: co_return co_await report(inv, io);
    case Command::testPrint: co_return co_await testPrint(inv, io);
    case Command::testMessage: co_return co_await testMessage(inv, io);
    case Command::logout: co_return co_await logout(inv, io);
    case Command::qr: co_return co_await qr(inv, io);
    case Command::save: co_return co_await save(inv, io);
    case Command::history:
      co_return settingsTool(settingsHistory(settingsFilePaths(SettingsFileEnvironment::fromProcess())), io);
    case Command::restore:
      co_return settingsTool(
          restoreKeptSettings(settingsFilePaths(SettingsFileEnvironment::fromProcess()), inv.generation), io);
    case Command::diff:
      co_return settingsTool(
          diffKeptSettings(settingsFilePaths(SettingsFileEnvironment::fromProcess()), inv.generation), io);
    case Command::none: break;
  }
  co_return kExitUsage;
}

}  // namespace talvex::ctl
