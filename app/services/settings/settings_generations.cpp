/*
 * Keeps copies of replaced settings files in the settings file's own folder, and lists, compares
 * and restores them. keepReplacedSettings runs before a replacement and undoKeep after one that
 * failed, using the outcome the first returned. The functions that take candidate paths work on
 * the first one with kept files and number them from the newest. The file names are the only
 * index: time and order are read from them on each call, so a number can mean another file after
 * the next save or restore.
 */
#include "services/settings/settings_generations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "services/settings/settings_file.h"
#include "services/support/support_log.h"

namespace talvex {

namespace {

using ojson = nlohmann::ordered_json;

// The earlier scheme's one kept file: a name a bridge loading appsettings.*.json could take for its own.
const QString kLegacyKeptName = QStringLiteral("appsettings.terminal.previous.json");
// Used both to write the names and to read them back, and must agree with the pattern in
// generationName. It has no colons, which Windows does not allow in file names.
const QString kStampFormat = QStringLiteral("yyyyMMdd'T'HHmmss.zzz");

// The first group is the time stamp, the second the number that sets apart files of the same
// millisecond; a name ending in "Z-2.kept" gives 2, one ending in "Z.kept" leaves it empty.
const QRegularExpression& generationName() {
  static const QRegularExpression re(QStringLiteral(R"(^terminal-settings\.(\d{8}T\d{6}\.\d{3})Z(?:-(\d+))?\.kept$)"));
  return re;
}

// Accepts either separator. A bare file name gives an empty string, so a name appended to the
// result is relative to the working folder.
QString folderOf(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return path.left(cut + 1);  // with its separator, as the path writes it
}

QString generationPathFor(const QString& folder, const QDateTime& when) {
  const QString stem = QStringLiteral("terminal-settings.") + when.toUTC().toString(kStampFormat) + u'Z';
  QString path = folder + stem + QStringLiteral(".kept");
  // Two files kept in the same millisecond must not overwrite each other: the first has no suffix,
  // the next gets "-2", then "-3".
  for (int n = 2; QFileInfo::exists(path); ++n) path = folder + stem + QStringLiteral("-%1.kept").arg(n);
  return path;
}

// An empty file is a successful read with empty bytes; only a failure leaves `bytes` unset, and
// then `error` holds the system's text.
struct ReadResult {
  std::optional<QByteArray> bytes;
  QString error;
};

ReadResult readWhole(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {std::nullopt, file.errorString()};
  QByteArray bytes = file.readAll();
  // readAll hands back whatever it got, even after an error. Without this test a partly read file
  // could be kept or restored as if it were whole.
  if (file.error() != QFileDevice::NoError) return {std::nullopt, file.errorString()};
  return {std::move(bytes), {}};
}

std::optional<ojson> parseObject(const QByteArray& bytes) {
  // The last argument turns exceptions off, so broken text comes back as a discarded value. Arrays
  // and plain values are valid JSON but are refused too.
  ojson doc = ojson::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  return doc;
}

QString shown(const ojson& value) {
  // Compact output keeps a value on one line. Invalid UTF-8 is replaced, because the default
  // handler would throw.
  return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The key is a secret: a difference is named, its values never shown.
bool isSecret(const std::string& key) { return key == "RegistrationKey"; }

// A null pointer means that the key is absent, which differs from a key holding JSON null. A value
// going from 1 to 2 reads "Section.Key: 1 -> 2".
void addDifference(QStringList& lines, const QString& name, const std::string& key, const ojson* kept,
                   const ojson* saved) {
  if (kept && saved && *kept == *saved) return;
  const QString absent = QStringLiteral("(absent)");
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
  // For example, a saved file with B, C and a kept one with A, B give B, C, A.
  std::vector<std::string> keys;
  for (const auto& [key, value] : saved.items()) keys.push_back(key);
  for (const auto& [key, value] : kept.items()) {
    if (!saved.contains(key)) keys.push_back(key);
  }
  return keys;
}

// The pointer leads into `object` and is valid only as long as that document lives and is not
// changed.
const ojson* member(const ojson& object, const std::string& key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

void migrateLegacyKept(const QString& folder) {
  const QString legacy = folder + kLegacyKeptName;
  const QFileInfo info(legacy);
  if (!info.isFile()) return;
  // The old name carries no time, so the file's last modification stands in for it and decides its
  // place among the generations. If the rename fails the file stays, and the next call tries
  // again.
  const QString target = generationPathFor(folder, info.lastModified().toUTC());
  if (QFile::rename(legacy, target)) {
    logSupportEvent(QStringLiteral("keep: renamed %1 to %2").arg(legacy, target));
  } else {
    logSupportEvent(QStringLiteral("keep: could not rename %1").arg(legacy));
  }
}

// The first candidate with kept files; nullopt when none has any.
std::optional<QString> settingsWithGenerations(const QStringList& candidates) {
  // A candidate without kept files is passed over even when its settings file exists.
  for (const QString& path : candidates) {
    if (!settingsGenerations(path).empty()) return path;
  }
  return std::nullopt;
}

QString noKeptFile(const QStringList& candidates) {
  QStringList looked;
  for (const QString& path : candidates) looked << QStringLiteral("  ") + QDir::toNativeSeparators(folderOf(path));
  return QStringLiteral("No kept settings file was found. Looked in:\n") + looked.join(u'\n') + u'\n';
}

std::optional<SettingsGeneration> numbered(const std::vector<SettingsGeneration>& generations, int number) {
  // People count from 1 and the vector from 0, so number 1 is index 0. Zero, negative and too
  // large numbers are refused before the cast to size_t.
  if (number < 1 || number > static_cast<int>(generations.size())) return std::nullopt;
  return generations[static_cast<size_t>(number - 1)];
}

// The first line must make sense alone, because diffKeptSettings shows only that one.
QString noSuchNumber(int number, size_t count) {
  return QStringLiteral(
             "There is no kept settings file number %1; %2 %3 kept ('talvexctl history' lists them).\n"
             "Nothing was changed.\n")
      .arg(number)
      .arg(count)
      .arg(count == 1 ? QStringLiteral("is") : QStringLiteral("are"));
}

QString localTime(const QDateTime& when) { return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

}  // namespace

std::vector<SettingsGeneration> settingsGenerations(const QString& settingsPath) {
  const QString folder = folderOf(settingsPath);
  // Done on each listing, so even history and diff can rename a file; without it the old kept file
  // would be missing from the list.
  migrateLegacyKept(folder);
  struct Entry {
    SettingsGeneration generation;
    int sequence;
  };
  std::vector<Entry> entries;
  // An empty folder means the working folder, which QDir is told as "."; the paths returned below
  // stay relative.
  const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
  // The wildcard only narrows the search and the pattern decides. A file with a similar name that
  // fails the pattern is not listed, so it is never pruned either.
  for (const QString& name : dir.entryList({QStringLiteral("terminal-settings.*.kept")}, QDir::Files)) {
    const auto match = generationName().match(name);
    if (!match.hasMatch()) continue;
    QDateTime when = QDateTime::fromString(match.captured(1), kStampFormat);
    // fromString reads the text as local time. This relabels the same clock reading as UTC; a
    // conversion would shift it by the local offset.
    when.setTimeSpec(Qt::UTC);
    const int sequence = match.captured(2).isEmpty() ? 1 : match.captured(2).toInt();
    entries.push_back({{folder + name, when}, sequence});
  }
  // Newest first, which the numbering and the pruning both rely on. At equal times the higher
  // suffix was written later, so "-2" comes before the name without one.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.generation.keptAt != b.generation.keptAt) return a.generation.keptAt > b.generation.keptAt;
    return a.sequence > b.sequence;
  });
  std::vector<SettingsGeneration> out;
  out.reserve(entries.size());
  for (Entry& e : entries) out.push_back(std::move(e.generation));
  return out;
}

// Until commit succeeds, a file already at `path` stays as it was; a failure leaves it untouched.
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
  if (!QFileInfo::exists(settingsPath)) return out;
  const ReadResult current = readWhole(settingsPath);
  // The bytes about to be lost cannot be kept, so this is reported as a failure and not as nothing
  // to keep.
  if (!current.bytes) {
    out.kind = KeepOutcome::Kind::failed;
    logSupportEvent(QStringLiteral("keep: could not read %1 (%2)").arg(settingsPath, current.error));
    return out;
  }
  if (*current.bytes == newBytes) {
    out.kind = KeepOutcome::Kind::unchanged;
    return out;
  }
  const QString folder = folderOf(settingsPath);
  // Renamed first so that the old kept file counts towards the limit like the others.
  migrateLegacyKept(folder);
  out.keptPath = generationPathFor(folder, QDateTime::currentDateTimeUtc());
  if (!writeFileAtomically(out.keptPath, *current.bytes)) {
    out.kind = KeepOutcome::Kind::failed;
    logSupportEvent(QStringLiteral("keep: could not write %1").arg(out.keptPath));
    // Cleared so that the caller is not given the name of a file that was not written.
    out.keptPath.clear();
    return out;
  }
  QFile::setPermissions(out.keptPath, QFileInfo(settingsPath).permissions());
  out.kind = KeepOutcome::Kind::kept;
  // The list is taken after the new file is written and so includes it. With ten files before, it
  // now has eleven, and index 10, the oldest, is dropped. A file that cannot be removed does not
  // fail the keep and is tried again next time.
  const std::vector<SettingsGeneration> all = settingsGenerations(settingsPath);
  for (size_t i = kKeptGenerations; i < all.size(); ++i) {
    // Read first, so an undo can put it back; an unreadable one is left rather than lost unseen.
    ReadResult old = readWhole(all[i].path);
    if (!old.bytes || !QFile::remove(all[i].path)) continue;
    out.pruned.emplace_back(all[i].path, std::move(*old.bytes));
  }
  return out;
}

// The other kinds have written and pruned no generation. Pruned files return under their old
// names, and since the name holds the time they regain their old place in the order.
void undoKeep(const KeepOutcome& keep) {
  if (keep.kind != KeepOutcome::Kind::kept) return;
  QFile::remove(keep.keptPath);
  for (const auto& [path, bytes] : keep.pruned) writeFileAtomically(path, bytes);
}

SettingsToolResult restoreGeneration(const QString& settingsPath, const QString& generationPath) {
  const auto nothingChanged = [&](const QString& why) {
    logSupportEvent(QStringLiteral("restore: failed, %1").arg(why));
    return SettingsToolResult{false, why + QStringLiteral("\nNothing was changed.\n")};
  };
  // Read into memory before anything is written: keeping an eleventh file drops the oldest, which
  // may be the very one being restored.
  const ReadResult kept = readWhole(generationPath);
  if (!kept.bytes) {
    return nothingChanged(
        QStringLiteral("The kept settings file %1 could not be read: %2.").arg(generationPath, kept.error));
  }
  // The parse is only a test. What is written later are the bytes as read, so spacing and key
  // order survive.
  if (!parseObject(*kept.bytes)) {
    return nothingChanged(
        QStringLiteral("The kept settings file %1 is not a settings document (no JSON object).").arg(generationPath));
  }
  // A missing settings file is no obstacle; the restore then creates it.
  if (QFileInfo::exists(settingsPath)) {
    const ReadResult current = readWhole(settingsPath);
    if (!current.bytes) {
      // It would be replaced without being kept.
      return nothingChanged(
          QStringLiteral("The settings file %1 could not be read: %2.").arg(settingsPath, current.error));
    }
    // Counts as success, and returning here avoids a needless write.
    if (*current.bytes == *kept.bytes) {
      return {true, QStringLiteral("%1 already holds the kept settings of %2; nothing to restore.\n")
                        .arg(settingsPath, generationPath)};
    }
  }
  if (!replaceSettingsFile(settingsPath, *kept.bytes)) {
    return nothingChanged(QStringLiteral("%1 could not be written.").arg(settingsPath));
  }
  logSupportEvent(QStringLiteral("restore: wrote %1 from %2").arg(settingsPath, generationPath));
  return {true, QStringLiteral("Restored %1 from the kept file %2.\n"
                               "The settings it replaced are kept as the newest generation: "
                               "'talvexctl restore' brings them back.\n")
                    .arg(settingsPath, generationPath)};
}

SettingsToolResult restoreKeptSettings(const QStringList& candidates, int number) {
  const auto settingsPath = settingsWithGenerations(candidates);
  if (!settingsPath) return {false, noKeptFile(candidates)};
  // The listing is made anew, so the number refers to the files present now and not to a history
  // printed earlier.
  const auto generations = settingsGenerations(*settingsPath);
  const auto chosen = numbered(generations, number);
  if (!chosen) return {false, noSuchNumber(number, generations.size())};
  return restoreGeneration(*settingsPath, chosen->path);
}

std::optional<QStringList> settingsDocumentDifferences(const QByteArray& keptBytes, const QByteArray& savedBytes,
                                                       QString* error) {
  const auto kept = parseObject(keptBytes);
  const auto saved = parseObject(savedBytes);
  if (!kept || !saved) {
    // Only one side is named, the kept one when both are broken. Callers that do not need to know
    // may pass null.
    if (error) *error = !kept ? QStringLiteral("kept") : QStringLiteral("saved");
    return std::nullopt;
  }
  QStringList lines;
  for (const std::string& section : unitedKeys(*kept, *saved)) {
    const ojson* k = member(*kept, section);
    const ojson* s = member(*saved, section);
    const QString sectionName = QString::fromStdString(section);
    // Keys can be paired only when both sides are objects. The comparison goes no deeper: an
    // object inside a section counts as one value.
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

SettingsToolResult diffKeptSettings(const QStringList& candidates, int number) {
  const auto settingsPath = settingsWithGenerations(candidates);
  if (!settingsPath) return {false, noKeptFile(candidates)};
  const auto generations = settingsGenerations(*settingsPath);
  const auto chosen = numbered(generations, number);
  // Takes the first line only, since a comparison has no need to say that nothing was changed.
  if (!chosen) return {false, noSuchNumber(number, generations.size()).section(u'\n', 0, 0) + u'\n'};
  const QString& keptPath = chosen->path;
  const ReadResult kept = readWhole(keptPath);
  if (!kept.bytes) {
    return {false, QStringLiteral("The kept settings file %1 could not be read: %2.\n").arg(keptPath, kept.error)};
  }
  if (!QFileInfo::exists(*settingsPath)) {
    return {false, QStringLiteral("There is no saved settings file %1 to compare with the kept file %2.\n")
                       .arg(*settingsPath, keptPath)};
  }
  const ReadResult saved = readWhole(*settingsPath);
  if (!saved.bytes) {
    return {false, QStringLiteral("The settings file %1 could not be read: %2.\n").arg(*settingsPath, saved.error)};
  }
  QString which;
  const auto lines = settingsDocumentDifferences(*kept.bytes, *saved.bytes, &which);
  if (!lines) {
    // Turns the side that failed to parse into its path, so the message names the file to look at.
    const QString path = which == QLatin1String("kept") ? keptPath : *settingsPath;
    return {false, QStringLiteral("%1 is not a settings document (no JSON object).\n").arg(path)};
  }
  QString text = QStringLiteral("Kept:  %1\nSaved: %2\n").arg(keptPath, *settingsPath);
  text += lines->isEmpty() ? QStringLiteral("No differences.\n") : lines->join(u'\n') + u'\n';
  return {true, text};
}

SettingsToolResult settingsHistory(const QStringList& candidates) {
  const auto settingsPath = settingsWithGenerations(candidates);
  if (!settingsPath) return {false, noKeptFile(candidates)};
  // Read once for all rows. A failure here does not end the history: the kept files are still
  // listed, with a remark in place of the count.
  const ReadResult saved = readWhole(*settingsPath);
  QString text = QStringLiteral("Kept settings of %1, newest first:\n").arg(*settingsPath);
  int number = 0;
  // The same order as in restore and diff, so the numbers printed here can be given to them.
  for (const SettingsGeneration& g : settingsGenerations(*settingsPath)) {
    QString against;
    const ReadResult kept = readWhole(g.path);
    QString which;
    if (!kept.bytes) {
      against = QStringLiteral("cannot be read");
    } else if (!saved.bytes) {
      against = QStringLiteral("no saved file to compare with");
    } else if (const auto lines = settingsDocumentDifferences(*kept.bytes, *saved.bytes, &which)) {
      against = lines->isEmpty()     ? QStringLiteral("same as the saved file")
                : lines->size() == 1 ? QStringLiteral("1 key differs from the saved file")
                                     : QStringLiteral("%1 keys differ from the saved file").arg(lines->size());
    } else {
      against = which == QLatin1String("kept") ? QStringLiteral("not a settings document")
                                               : QStringLiteral("the saved file is not a settings document");
    }
    // Padding to two places keeps the columns in line up to number 99.
    text += QStringLiteral("%1  %2  %3  %4\n")
                .arg(QString::number(++number).rightJustified(2), localTime(g.keptAt), QFileInfo(g.path).fileName(),
                     against);
  }
  text += QStringLiteral("'talvexctl diff N' shows what differs; 'talvexctl restore N' puts number N back.\n");
  return {true, text};
}

SaveReplacement describeSaveReplacement(const QStringList& candidates, const QByteArray& newBytes) {
  for (const QString& path : candidates) {
    const QFileInfo info(path);
    if (!info.exists()) return {SaveReplacement::Kind::noFile, path, {}, {}};
    // A file the save cannot write is passed over, as the save passes over it.
    if (info.isDir() || !info.isWritable()) continue;
    // Starts as "same", and each later step changes the kind only when it finds otherwise. The
    // first candidate that gets this far decides the answer; later ones are not looked at.
    SaveReplacement out{SaveReplacement::Kind::same, path, {}, {}};
    const ReadResult current = readWhole(path);
    if (!current.bytes) {
      out.kind = SaveReplacement::Kind::unreadable;
      out.error = current.error;
      return out;
    }
    if (*current.bytes == newBytes) return out;
    const auto lines = settingsDocumentDifferences(*current.bytes, newBytes, nullptr);
    if (!lines) {
      out.kind = SaveReplacement::Kind::notSettings;
      return out;
    }
    // Same values in another spelling: still replaced, though no key changes.
    out.kind = SaveReplacement::Kind::differs;
    out.differences = *lines;
    return out;
  }
  // Every candidate was passed over, or there were none: the kind is noFile as for a new file, but
  // `path` is empty, which tells the two apart.
  return {};
}

}  // namespace talvex
