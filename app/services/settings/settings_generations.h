#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace talvex {

// The last ten files a save replaced are kept beside the settings file, each under a timestamped name that
// no bridge takes for its settings ("terminal-settings.<UTC time>.kept": not appsettings.*, not *.json).
// Only appsettings.terminal.json is the bridge's; the kept files are for people, the manager and talvexctl.
constexpr int kKeptGenerations = 10;

struct SettingsGeneration {
  QString path;
  QDateTime keptAt;  // UTC
};

// The kept generations of `settingsPath`, newest first. A kept file of the earlier one-generation scheme
// (appsettings.terminal.previous.json, a name a bridge could take for its own) is renamed into the
// timestamped scheme first.
std::vector<SettingsGeneration> settingsGenerations(const QString& settingsPath);

struct KeepOutcome {
  enum class Kind { nothingToKeep, unchanged, kept, failed };
  Kind kind = Kind::nothingToKeep;
  QString keptPath;                                    // the new generation (kind kept)
  std::vector<std::pair<QString, QByteArray>> pruned;  // generations beyond ten, removed; undoKeep puts them back
};

// Before `settingsPath` is replaced with `newBytes`: writes its present bytes atomically to a new generation
// with the file's rights and drops the oldest beyond ten. A file that already holds `newBytes` is not
// replaced in substance, so nothing is kept.
KeepOutcome keepReplacedSettings(const QString& settingsPath, const QByteArray& newBytes);

// Takes back what `keep` did (the replace it prepared did not happen).
void undoKeep(const KeepOutcome& keep);

// Writes `bytes` to `path` through a temporary file in the same folder and a rename; never in place.
bool writeFileAtomically(const QString& path, const QByteArray& bytes);

struct SettingsToolResult {
  bool ok = false;
  QString text;  // what happened, for people; lines end with '\n'
};

// Generation `number` (1 = the newest) of the first candidate, in the save's order, that has kept files.
// restore writes it back atomically and keeps the file it replaces as the newest generation, so restoring
// 1 again undoes a restore. A missing, unreadable or broken kept file changes nothing.
SettingsToolResult restoreKeptSettings(const QStringList& settingsCandidates, int number = 1);
// Key by key, how the saved file differs from generation `number` (the registration key's value is never
// shown).
SettingsToolResult diffKeptSettings(const QStringList& settingsCandidates, int number = 1);
// The kept generations, numbered, with their time and how many keys differ from the saved file.
SettingsToolResult settingsHistory(const QStringList& settingsCandidates);

// Writes the kept file `generationPath` back to `settingsPath`, keeping what it replaces.
SettingsToolResult restoreGeneration(const QString& settingsPath, const QString& generationPath);

// The differences of two settings documents as lines "Section.Key: old -> new";
// nullopt with `error` set when either is not a JSON object.
std::optional<QStringList> settingsDocumentDifferences(const QByteArray& kept, const QByteArray& saved, QString* error);

// What a save of `newBytes` to the candidates would replace: read only to tell the operator, never loaded.
struct SaveReplacement {
  enum class Kind {
    noFile,       // the save creates the file
    same,         // the file holds exactly these bytes
    differs,      // a settings document with other values: `differences`
    unreadable,   // there is a file, but it cannot be read: `error`
    notSettings,  // the file is not a settings document
  };
  Kind kind = Kind::noFile;
  QString path;
  QStringList differences;  // "Section.Key: saved -> shown", as talvexctl diff shows them
  QString error;
  [[nodiscard]] bool replacesSomethingElse() const {
    return kind == Kind::differs || kind == Kind::unreadable || kind == Kind::notSettings;
  }
};
SaveReplacement describeSaveReplacement(const QStringList& settingsCandidates, const QByteArray& newBytes);

}  // namespace talvex
