#include "services/settings_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

#include "services/paths.h"
#include "services/protected_folder.h"
#include "services/settings_generations.h"
#include "services/support_log.h"

namespace talvex {

namespace {

QString nativeSeparator() {
#ifdef Q_OS_WIN
  return QStringLiteral("\\");
#else
  return QStringLiteral("/");
#endif
}

QString defaultProgramData() {
#ifdef Q_OS_WIN
  return QStringLiteral("C:\\ProgramData");
#else
  // No ProgramData here: the user's data folder stands in, so demos and tests can write.
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
}

const QString kSettingsFileName = QStringLiteral("appsettings.terminal.json");

// The candidates in order, or nothing when the settings folder is missing and cannot be made.
std::optional<QStringList> settingsCandidates(const SettingsFileEnvironment& env) {
  const QString folder = settingsFolderPath(env);
  if (!QFileInfo(folder).isDir() && !createProtectedFolder(folder)) {
    logSupportEvent(QStringLiteral("save: failed, the settings folder %1 could not be created").arg(folder));
    return std::nullopt;
  }
  return settingsFilePaths(env);
}

// Written through a temporary file and a rename, so the bridge never reads a torn file. Only where the folder
// forbids new files but the file itself may be written (an installer-made file with its own rights) is it
// written in place, since that file is the one the bridge reads.
bool writeWhole(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  file.setDirectWriteFallback(true);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace

QString settingsFolderPath(const SettingsFileEnvironment& env) {
  const std::optional<QString> programData = env.getEnv ? env.getEnv(QStringLiteral("ProgramData")) : std::nullopt;
  return programData.value_or(defaultProgramData()) + nativeSeparator() + QStringLiteral("TALVEX Terminal Bridge");
}

QStringList settingsFilePaths(const SettingsFileEnvironment& env) {
  QStringList candidates{settingsFolderPath(env) + nativeSeparator() + kSettingsFileName};
  if (const auto exeDir = parentFolderOf(env.executablePath)) candidates << *exeDir + u'/' + kSettingsFileName;
  candidates << (env.currentDir.isEmpty() ? kSettingsFileName : QDir(env.currentDir).filePath(kSettingsFileName));
  return candidates;
}

bool replaceSettingsFile(const QString& path, const QByteArray& bytes, QString* keptPath) {
  // The file about to be replaced is kept beside it first (the last ten); a keep that fails never
  // stops the save.
  const KeepOutcome kept = keepReplacedSettings(path, bytes);
  const bool written = writeWhole(path, bytes);
  if (!written) undoKeep(kept);
  if (keptPath) *keptPath = written && kept.kind == KeepOutcome::Kind::kept ? kept.keptPath : QString();
  return written;
}

SettingsFileEnvironment SettingsFileEnvironment::fromProcess() {
  return {
      [](const QString& name) -> std::optional<QString> {
        if (!qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) return std::nullopt;
        return qEnvironmentVariable(name.toLocal8Bit().constData());
      },
      runningExecutablePath(),
      QDir::currentPath(),
  };
}

QByteArray settingsDocument(const BridgeSettings& s) {
  // Sections in the order their first field comes; the system origins are not the bridge's to read.
  nlohmann::ordered_json doc;
#define TALVEX_FILE_FIELD(type, name, fallback, section, key) doc[section][key] = settingsJsonValue(s.name);
#define TALVEX_FILE_FIXED(name, section, key) doc[section][key] = settingsJsonValue(s.name());
  TALVEX_BRIDGE_SETTINGS_FIELDS(TALVEX_FILE_FIELD, TALVEX_FILE_FIXED, TALVEX_SETTINGS_SKIP)
#undef TALVEX_FILE_FIELD
#undef TALVEX_FILE_FIXED
  return QByteArray::fromStdString(doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool saveSettingsFile(const BridgeSettings& settings, const SettingsFileEnvironment& env) {
  return saveSettingsFileReporting(settings, env).written;
}

SettingsSaveOutcome saveSettingsFileReporting(const BridgeSettings& settings, const SettingsFileEnvironment& env) {
  const std::optional<QStringList> candidates = settingsCandidates(env);
  if (!candidates) return {};
  const QByteArray bytes = settingsDocument(settings);
  for (const QString& path : *candidates) {
    QString keptPath;
    if (replaceSettingsFile(path, bytes, &keptPath)) {
      logSupportEvent(QStringLiteral("save: wrote %1").arg(path));
      return {true, path, keptPath};
    }
    logSupportEvent(QStringLiteral("save: could not write %1").arg(path));
  }
  logSupportEvent(QStringLiteral("save: failed, no candidate file could be written"));
  return {};
}

}  // namespace talvex
