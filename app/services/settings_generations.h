#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace talvex {

// One earlier generation of the settings file is kept beside it, so a save that
// put back defaults can be undone. The bridge reads only its own file; the kept
// one is for people and talvexctl.
QString keptSettingsPath(const QString& settingsPath);  // ".../appsettings.terminal.previous.json"

struct KeepOutcome {
  enum class Kind { nothingToKeep, unchanged, kept, failed };
  Kind kind = Kind::nothingToKeep;
  QString keptPath;
  std::optional<QByteArray> earlierKept;  // what the kept file held before (nullopt: there was none)
};

// Before `settingsPath` is replaced with `newBytes`: writes its present bytes
// atomically to the kept file. A file that already holds `newBytes` is not
// replaced in substance, so the kept generation stays as it is.
KeepOutcome keepReplacedSettings(const QString& settingsPath, const QByteArray& newBytes);

// Puts the kept file back as it was before `keep` (the replace it prepared did
// not happen).
void undoKeep(const KeepOutcome& keep);

// Writes `bytes` to `path` through a temporary file in the same folder and a
// rename; never in place.
bool writeFileAtomically(const QString& path, const QByteArray& bytes);

struct SettingsToolResult {
  bool ok = false;
  QString text;  // what happened, for people; lines end with '\n'
};

// talvexctl restore: the first candidate (in the save's order) that has a kept
// file gets it back, atomically; the file it replaces becomes the kept one, so
// a second restore undoes the first. A missing, unreadable or broken kept file
// changes nothing.
SettingsToolResult restoreKeptSettings(const QStringList& settingsCandidates);

// talvexctl diff: key by key, how the saved file differs from the kept one (the
// registration key's value is never shown).
SettingsToolResult diffKeptSettings(const QStringList& settingsCandidates);

// The differences of two settings documents as lines "Section.Key: old -> new";
// nullopt with `error` set when either is not a JSON object.
std::optional<QStringList> settingsDocumentDifferences(const QByteArray& kept, const QByteArray& saved, QString* error);

}  // namespace talvex
