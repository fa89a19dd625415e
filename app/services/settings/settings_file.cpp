#include "services/settings/settings_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

#include "services/settings/paths.h"
#include "services/settings/protected_folder.h"
#include "services/settings/settings_folder_check.h"
#include "services/settings/settings_generations.h"
#include "services/support/support_log.h"
#include "services/system/windows_names.h"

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

using windowsNames::kSettingsFileName;

// The candidates in order, or nothing when the settings folder is missing and cannot be made.
std::optional<QStringList> settingsCandidates(const SettingsFileEnvironment& env) {
  const QString folder = settingsFolderPath(env);
  if (!QFileInfo(folder).isDir() && !createProtectedFolder(folder)) {
    logSupportEvent(QStringLiteral("save: failed, the settings folder %1 could not be created").arg(folder));
    return std::nullopt;
  }
  return settingsFilePaths(env);
}

QString folderOf(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return cut > 0 ? path.left(cut) : QString();
}

}  // namespace

QString settingsFolderPath(const SettingsFileEnvironment& env) {
  const std::optional<QString> programData = env.getEnv ? env.getEnv(QStringLiteral("ProgramData")) : std::nullopt;
  return programData.value_or(defaultProgramData()) + nativeSeparator() + windowsNames::kSettingsFolder;
}

QStringList settingsFilePaths(const SettingsFileEnvironment& env) {
  QStringList candidates{settingsFolderPath(env) + nativeSeparator() + kSettingsFileName};
  if (const auto exeDir = parentFolderOf(env.executablePath)) candidates << *exeDir + u'/' + kSettingsFileName;
  candidates << (env.currentDir.isEmpty() ? kSettingsFileName : QDir(env.currentDir).filePath(kSettingsFileName));
  return candidates;
}

std::optional<QString> reparsePointRefusal(const QString& path) {
  const QString folder = folderOf(path);
  if (!folder.isEmpty() && isReparsePoint(folder)) {
    return QStringLiteral(
               "the folder %1 is a junction, symbolic link or mount point, which the bridge service "
               "would follow")
        .arg(folder);
  }
  if (isReparsePoint(path)) {
    return QStringLiteral(
        "the file is a junction, symbolic link or mount point, which the bridge service would "
        "follow");
  }
  return std::nullopt;
}

bool replaceSettingsFile(const QString& path, const QByteArray& bytes, const CommitOptions& commit, QString* why,
                         QString* keptPath) {
  if (keptPath) keptPath->clear();
  if (const std::optional<QString> refusal = reparsePointRefusal(path)) {
    if (why) *why = *refusal;
    return false;
  }
  // The file about to be replaced is kept beside it first (the last ten); a keep that fails never
  // stops the save.
  const KeepOutcome kept = keepReplacedSettings(path, bytes);
  // Through a new file and ReplaceFileW (which keeps the file's access list and owner), retried while another
  // process holds the file, so a reader never sees a torn file and a save never loses a race with it.
  const CommitResult written = commitFile(path, bytes, commit);
  if (!written.ok) {
    undoKeep(kept);
    if (why) *why = written.error;
  }
  if (keptPath && written.ok && kept.kind == KeepOutcome::Kind::kept) *keptPath = kept.keptPath;
  return written.ok;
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
  const QString folder = settingsFolderPath(env);
  if (const std::optional<QString> advice = settingsFolderAdvice(readSettingsFolderState(folder))) {
    logSupportEvent(QStringLiteral("save: ") + *advice);
  }
  for (const QString& path : *candidates) {
    QString why;
    QString keptPath;
    if (replaceSettingsFile(path, bytes, env.commit, &why, &keptPath)) {
      logSupportEvent(QStringLiteral("save: wrote %1").arg(path));
      return {true, path, keptPath};
    }
    logSupportEvent(QStringLiteral("save: could not write %1: %2").arg(path, why));
  }
  logSupportEvent(QStringLiteral("save: failed, no candidate file could be written"));
  return {};
}

}  // namespace talvex
