#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "models/bridge_settings.h"
#include "services/settings/file_commit.h"

namespace talvex {

// Where the settings file may go; the defaults read the real process environment.
struct SettingsFileEnvironment {
  std::function<std::optional<QString>(const QString& name)> getEnv;  // unset variable -> nullopt
  QString executablePath;                                             // resolved path of the running program
  QString currentDir;                                                 // the process's working folder
  CommitOptions commit = {};                                          // how a file is put in place (tests)
  static SettingsFileEnvironment fromProcess();
};

// The bytes the bridge reads: appsettings.terminal.json, two-space indented, keys in the file's order.
QByteArray settingsDocument(const BridgeSettings& settings);

// The settings folder: ProgramData's (or the stand-in's) "TALVEX Terminal Bridge", not created here.
QString settingsFolderPath(const SettingsFileEnvironment& env);

// The files a save tries, in its order; nothing is created.
QStringList settingsFilePaths(const SettingsFileEnvironment& env);

// Replaces one settings file atomically with `bytes`, keeping the file it replaces beside it (`keptPath` names
// the new kept generation, empty when nothing different was replaced). False when the file could not be
// written (the kept files are then as they were); `why` then says why, for the support log. A settings file
// that is a reparse point, or lies in a folder that is one, is never written.
bool replaceSettingsFile(const QString& path, const QByteArray& bytes, const CommitOptions& commit = {},
                         QString* why = nullptr, QString* keptPath = nullptr);

// Why `path` must not be written through, when it or its folder is a junction, symbolic link or mount point.
std::optional<QString> reparsePointRefusal(const QString& path);

// Writes the document to the first candidate that takes it: the settings folder under ProgramData, then
// beside the program, then the working folder. False when none does.
bool saveSettingsFile(const BridgeSettings& settings, const SettingsFileEnvironment& env);

// The same save, telling which file it wrote and where it kept the different file it replaced.
struct SettingsSaveOutcome {
  bool written = false;
  QString path;      // the file written
  QString keptPath;  // the generation kept of what it replaced; empty when it replaced nothing different
};
SettingsSaveOutcome saveSettingsFileReporting(const BridgeSettings& settings, const SettingsFileEnvironment& env);

}  // namespace talvex
