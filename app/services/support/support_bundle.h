#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

#include "services/system/process_runner.h"
#include "services/support/secret_redaction.h"
#include "services/settings/settings_file.h"
#include "services/support/system_snapshot.h"
#include "services/support/zip_archive.h"

namespace talvex {

class BridgeApiService;

// A part that another feature adds to the bundle (its own table, say): a file name inside the archive, a
// line for the manifest, and how to read it.
struct BundleExtraPart {
  QString name;
  QString what;
  std::function<PartText()> read;
};

// Everything a support bundle is collected from; defaultBundleSources() fills in the real system.
struct SupportBundleSources {
  QString program;                 // who writes it: "talvex_manager", "talvexctl"
  QString report;                  // the diagnostic report as the diagnostics page builds it
  QStringList settingsCandidates;  // the places a save considers, in its order
  QString supportLogFolder;
  QString shippedRegistrationKey;   // the key the build ships with, to say whether a file still has it
  BridgeApiService* api = nullptr;  // the status probes; none: the part says so
  ProcessRunner runner;             // the printer query and wevtutil
  bool windowsEventLog = false;     // ask wevtutil; elsewhere the part says there is no event log
  std::function<PartText(const QString& serviceName)> serviceReader;
  std::optional<QString> screenScale;
  QList<BundleExtraPart> extraParts;
  std::function<QDateTime()> clock;
};

// The real system's sources for `program`: the settings candidates of `settingsEnvironment`, its support log,
// the system's process runner, service manager and event log. Further parts of other features join here.
SupportBundleSources defaultBundleSources(QString program, QString report, BridgeApiService* api,
                                          const SettingsFileEnvironment& settingsEnvironment);

struct SupportBundle {
  QList<ZipEntry> files;   // in the archive's order, README.txt first
  QStringList unreadable;  // "name: why", also in the manifest
  QStringList redactions;  // what was replaced, also in the manifest
  QDateTime collectedAt;
  QString computer;
};

// Reads every part; a part that cannot be read becomes a manifest line. Secrets (registration keys, the
// pairing QR, password-like values) are replaced before anything is kept.
QCoro::Task<SupportBundle> collectSupportBundle(SupportBundleSources sources);

// "talvex-support-<computer>-<yyyymmdd-hhmmss>.zip", the computer name reduced to letters, digits, '.', '_', '-'.
QString supportBundleFileName(const QString& computer, const QDateTime& moment);

// The operator's Desktop.
QString defaultBundleFolder();

struct BundleWriteResult {
  bool ok = false;
  QString path;   // where it went
  QString error;  // why not
};

// Zips the bundle into `folder` (made when missing), never over an existing file.
BundleWriteResult writeSupportBundle(const SupportBundle& bundle, const QString& folder);

// Collects and writes in one go.
QCoro::Task<BundleWriteResult> saveSupportBundle(SupportBundleSources sources, QString folder);

}  // namespace talvex
