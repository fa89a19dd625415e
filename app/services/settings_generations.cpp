/*
 * Keeps one earlier copy of a settings file beside it, swaps that copy back on request and lists
 * how the two differ. A save calls keepReplacedSettings before it writes and passes the outcome to
 * undoKeep if the write fails, so the outcome carries what the undo needs. A restore takes the
 * first candidate with a kept copy and writes through replaceSettingsFile, which runs the same
 * keep step and so turns the replaced file into the new kept copy. Nothing is remembered between
 * calls: the state is in the files.
 */
#include "services/settings_generations.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <nlohmann/json.hpp>

#include "services/settings_file.h"
#include "services/support_log.h"

namespace talvex {

namespace {

using ojson = nlohmann::ordered_json;

// Must differ from the settings file's own name, because both files sit in the same folder.
const QString kKeptFileName = QStringLiteral("appsettings.terminal.previous.json");

// `bytes` decides: it is set after a successful read, even of an empty file, and is nullopt on
// failure. Only then does `error` hold a text.
struct ReadResult {
  std::optional<QByteArray> bytes;
  QString error;
};

ReadResult readWhole(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {std::nullopt, file.errorString()};
  QByteArray bytes = file.readAll();
  // readAll returns whatever it got and has no failure value of its own, so a read that broke off
  // halfway shows only here.
  if (file.error() != QFileDevice::NoError) return {std::nullopt, file.errorString()};
  return {std::move(bytes), {}};
}

std::optional<ojson> parseObject(const QByteArray& bytes) {
  // The last argument turns exceptions off: broken or empty input gives a discarded value instead
  // of a throw. Valid JSON that is not an object, such as `[1]`, is turned down by the next line
  // too.
  ojson doc = ojson::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  return doc;
}

// One line per value, since each difference is one line of text. Strings keep their quotes, so "5"
// and 5 stay distinct, and invalid UTF-8 is replaced rather than making dump throw.
QString shown(const ojson& value) {
  return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The key is a secret: a difference is named, its values never shown.
bool isSecret(const std::string& key) { return key == "RegistrationKey"; }

// A null pointer means that side lacks the key. The keys come from unitedKeys, so at least one
// side is set.
void addDifference(QStringList& lines, const QString& name, const std::string& key, const ojson* kept,
                   const ojson* saved) {
  // Numbers compare by value, so 1 and 1.0 are no difference.
  if (kept && saved && *kept == *saved) return;
  const QString absent = QStringLiteral("(absent)");
  // Whether the key is there is still told: a key found only in the kept file reads "(value not
  // shown) -> (absent)".
  if (isSecret(key)) {
    const QString hidden = QStringLiteral("(value not shown)");
    if (kept && saved) {
      lines << name + QStringLiteral(": changed (values not shown)");
    } else {
      lines << name + QStringLiteral(": ") + (kept ? hidden : absent) + QStringLiteral(" -> ") +
                   (saved ? hidden : absent);
    }
    return;
  }
  lines << name + QStringLiteral(": ") + (kept ? shown(*kept) : absent) + QStringLiteral(" -> ") +
               (saved ? shown(*saved) : absent);
}

// Keys in the saved file's order, then those only the kept file has.
std::vector<std::string> unitedKeys(const ojson& kept, const ojson& saved) {
  // With saved keys A, B and kept keys B, C the result is A, B, C: the contains test below keeps B
  // from being listed twice.
  std::vector<std::string> keys;
  for (const auto& [key, value] : saved.items()) keys.push_back(key);
  for (const auto& [key, value] : kept.items()) {
    if (!saved.contains(key)) keys.push_back(key);
  }
  return keys;
}

// The pointer leads into `object`, so it is valid only while that document lives unchanged.
const ojson* member(const ojson& object, const std::string& key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// `settingsPath` is the candidate the kept file belongs to; that file itself need not exist.
struct KeptPair {
  QString settingsPath;
  QString keptPath;
};

// Only the kept file's existence counts. The search ends at the first hit even if that file later
// proves unreadable, and the callers then report it instead of trying the next candidate.
std::optional<KeptPair> findKept(const QStringList& candidates) {
  for (const QString& path : candidates) {
    const QString kept = keptSettingsPath(path);
    if (QFileInfo::exists(kept)) return KeptPair{path, kept};
  }
  return std::nullopt;
}

QString noKeptFile(const QStringList& candidates) {
  QStringList looked;
  for (const QString& path : candidates) looked << QStringLiteral("  ") + keptSettingsPath(path);
  return QStringLiteral("No kept settings file was found. Looked for:\n") + looked.join(u'\n') + u'\n';
}

}  // namespace

QString keptSettingsPath(const QString& settingsPath) {
  // Candidates can mix both separators, so the later one wins: "C:\a/x.json" is cut after the
  // slash. A bare file name gives -1 twice, hence an empty folder part and a kept file in the
  // working folder.
  const qsizetype cut = std::max(settingsPath.lastIndexOf(u'/'), settingsPath.lastIndexOf(u'\\'));
  return settingsPath.left(cut + 1) + kKeptFileName;
}

// The old file stays intact until commit renames the new one over it. Unlike the save's own writer
// there is no fallback to writing in place, so a folder that takes no new files makes this fail.
bool writeFileAtomically(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

KeepOutcome keepReplacedSettings(const QString& settingsPath, const QByteArray& newBytes) {
  KeepOutcome out;
  out.keptPath = keptSettingsPath(settingsPath);
  // On a first save the kind stays nothingToKeep, and undoKeep then does nothing.
  if (!QFileInfo::exists(settingsPath)) return out;
  const ReadResult current = readWhole(settingsPath);
  if (!current.bytes) {
    out.kind = KeepOutcome::Kind::failed;
    logSupportEvent(QStringLiteral("keep: could not read %1 (%2)").arg(settingsPath, current.error));
    return out;
  }
  // Without this, saving the same settings twice would lose the earlier generation: with B saved
  // and A kept, a second save of B would put B over A.
  if (*current.bytes == newBytes) {
    out.kind = KeepOutcome::Kind::unchanged;
    return out;
  }
  // The earlier copy must be in memory before the write below replaces it, as undoKeep has no
  // other source for it.
  if (QFileInfo::exists(out.keptPath)) {
    out.earlierKept = readWhole(out.keptPath).bytes;
    if (!out.earlierKept) {
      // Unreadable, so it could not be put back: leave it alone.
      out.kind = KeepOutcome::Kind::failed;
      logSupportEvent(QStringLiteral("keep: could not read %1").arg(out.keptPath));
      return out;
    }
  }
  if (!writeFileAtomically(out.keptPath, *current.bytes)) {
    out.kind = KeepOutcome::Kind::failed;
    logSupportEvent(QStringLiteral("keep: could not write %1").arg(out.keptPath));
    return out;
  }
  QFile::setPermissions(out.keptPath, QFileInfo(settingsPath).permissions());
  // Set only after the kept file was really written, because undoKeep acts on this kind alone.
  out.kind = KeepOutcome::Kind::kept;
  return out;
}

void undoKeep(const KeepOutcome& keep) {
  if (keep.kind != KeepOutcome::Kind::kept) return;
  if (keep.earlierKept) {
    writeFileAtomically(keep.keptPath, *keep.earlierKept);
  } else {
    // There was no kept file before, so the one there now was made by this keep.
    QFile::remove(keep.keptPath);
  }
}

SettingsToolResult restoreKeptSettings(const QStringList& candidates) {
  const auto pair = findKept(candidates);
  if (!pair) return {false, noKeptFile(candidates)};
  const auto nothingChanged = [&](const QString& why) {
    logSupportEvent(QStringLiteral("restore: failed, %1").arg(why));
    return SettingsToolResult{false, why + QStringLiteral("\nNothing was changed.\n")};
  };
  // Read before the replace, which overwrites this same file with the present settings. With B
  // saved and A kept, a restore leaves A saved and B kept.
  const ReadResult kept = readWhole(pair->keptPath);
  if (!kept.bytes) {
    return nothingChanged(
        QStringLiteral("The kept settings file %1 could not be read: %2.").arg(pair->keptPath, kept.error));
  }
  // Parsed only as a check: the raw bytes are written back, so layout and unknown keys survive.
  if (!parseObject(*kept.bytes)) {
    return nothingChanged(QStringLiteral("The kept settings file %1 is not a "
                                         "settings document (no JSON object).")
                              .arg(pair->keptPath));
  }
  // A missing settings file does not stop a restore; the write below then creates it.
  if (QFileInfo::exists(pair->settingsPath)) {
    const ReadResult current = readWhole(pair->settingsPath);
    if (!current.bytes) {
      // It would be replaced without being kept.
      return nothingChanged(
          QStringLiteral("The settings file %1 could not be read: %2.").arg(pair->settingsPath, current.error));
    }
    // Counts as success, and neither file is touched.
    if (*current.bytes == *kept.bytes) {
      return {true, QStringLiteral("%1 already holds the kept settings of %2; nothing to restore.\n")
                        .arg(pair->settingsPath, pair->keptPath)};
    }
  }
  if (!replaceSettingsFile(pair->settingsPath, *kept.bytes)) {
    return nothingChanged(QStringLiteral("%1 could not be written.").arg(pair->settingsPath));
  }
  logSupportEvent(QStringLiteral("restore: wrote %1 from %2").arg(pair->settingsPath, pair->keptPath));
  return {true, QStringLiteral("Restored %1 from the kept file %2.\n"
                               "The settings it replaced are kept there now: "
                               "'talvexctl restore' again brings them back.\n")
                    .arg(pair->settingsPath, pair->keptPath)};
}

// An empty list means no differences; nullopt means a document could not be used. `error` then
// gets the word "kept" or "saved", not a sentence, and "kept" when both are broken.
std::optional<QStringList> settingsDocumentDifferences(const QByteArray& keptBytes, const QByteArray& savedBytes,
                                                       QString* error) {
  const auto kept = parseObject(keptBytes);
  const auto saved = parseObject(savedBytes);
  if (!kept || !saved) {
    if (error) *error = !kept ? QStringLiteral("kept") : QStringLiteral("saved");
    return std::nullopt;
  }
  QStringList lines;
  for (const std::string& section : unitedKeys(*kept, *saved)) {
    const ojson* k = member(*kept, section);
    const ojson* s = member(*saved, section);
    const QString sectionName = QString::fromStdString(section);
    if (k && s && k->is_object() && s->is_object()) {
      for (const std::string& key : unitedKeys(*k, *s)) {
        addDifference(lines, sectionName + u'.' + QString::fromStdString(key), key, member(*k, key), member(*s, key));
      }
    } else {
      addDifference(lines, sectionName, section, k, s);
    }
  }
  return lines;
}

// `ok` says that the comparison could be made, not that the files are equal.
SettingsToolResult diffKeptSettings(const QStringList& candidates) {
  const auto pair = findKept(candidates);
  if (!pair) return {false, noKeptFile(candidates)};
  const ReadResult kept = readWhole(pair->keptPath);
  if (!kept.bytes) {
    return {false,
            QStringLiteral("The kept settings file %1 could not be read: %2.\n").arg(pair->keptPath, kept.error)};
  }
  // Unlike a restore, a comparison needs both files, so this is a failure here.
  if (!QFileInfo::exists(pair->settingsPath)) {
    return {false, QStringLiteral("There is no saved settings file %1 to "
                                  "compare with the kept file %2.\n")
                       .arg(pair->settingsPath, pair->keptPath)};
  }
  const ReadResult saved = readWhole(pair->settingsPath);
  if (!saved.bytes) {
    return {false,
            QStringLiteral("The settings file %1 could not be read: %2.\n").arg(pair->settingsPath, saved.error)};
  }
  QString which;
  const auto lines = settingsDocumentDifferences(*kept.bytes, *saved.bytes, &which);
  if (!lines) {
    const QString path = which == QLatin1String("kept") ? pair->keptPath : pair->settingsPath;
    return {false, QStringLiteral("%1 is not a settings document (no JSON object).\n").arg(path)};
  }
  QString text = QStringLiteral("Kept:  %1\nSaved: %2\n").arg(pair->keptPath, pair->settingsPath);
  text += lines->isEmpty() ? QStringLiteral("No differences.\n") : lines->join(u'\n') + u'\n';
  return {true, text};
}

}  // namespace talvex
