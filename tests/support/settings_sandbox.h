// The settings places of a machine in one temporary folder, for the tests that save, read or look for the
// settings file: ProgramData is pd/ (the settings folder pd/TALVEX Terminal Bridge/), the program lives in app/
// and runs in cwd/. At first only the folder itself exists: a save makes the settings folder on its own, and
// makeProgramFolders() makes app/ and cwd/ for the tests whose save may fall back to them.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <optional>
#include <utility>

#include "services/settings/settings_file.h"

namespace talvex::test {

class SettingsSandbox {
 public:
  [[nodiscard]] bool isValid() const { return root_.isValid(); }
  [[nodiscard]] QString path(const QString& relative = {}) const {
    return relative.isEmpty() ? root_.path() : root_.filePath(relative);
  }
  [[nodiscard]] QString programData() const { return path(QStringLiteral("pd")); }
  [[nodiscard]] QString folder() const { return path(QStringLiteral("pd/TALVEX Terminal Bridge")); }
  [[nodiscard]] QString settingsPath() const { return folder() + QStringLiteral("/appsettings.terminal.json"); }
  [[nodiscard]] QString executablePath() const { return path(QStringLiteral("app/talvex_manager.exe")); }
  [[nodiscard]] QString currentDir() const { return path(QStringLiteral("cwd")); }

  // Trades folders with `other`: a test that wants a fresh one for each case.
  void swap(SettingsSandbox& other) noexcept { root_.swap(other.root_); }

  [[nodiscard]] bool makeProgramFolders() const {
    return QDir(root_.path()).mkpath(QStringLiteral("app")) && QDir(root_.path()).mkpath(QStringLiteral("cwd"));
  }

  // What the program sees: ProgramData names pd/ ...
  [[nodiscard]] SettingsFileEnvironment environment(CommitOptions commit = {}) const {
    return environmentWith(programData(), std::move(commit));
  }
  // ... or `value` (nullopt: ProgramData is not set).
  [[nodiscard]] SettingsFileEnvironment environmentWith(std::optional<QString> value, CommitOptions commit = {}) const {
    return {[value](const QString& name) -> std::optional<QString> {
              return name == QLatin1String("ProgramData") ? value : std::nullopt;
            },
            executablePath(), currentDir(), std::move(commit)};
  }

 private:
  QTemporaryDir root_;
};

}  // namespace talvex::test
