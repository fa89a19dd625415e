/*
 * Takes a snapshot of a path's presence, size and write time; a folder counts as not existing,
 * because isFile decides.
 */
#include "services/settings/file_facts.h"

#include <QFileInfo>

namespace talvex {

FileFacts factsOf(const QString& path) {
  const QFileInfo info(path);
  FileFacts facts{path, info.isFile(), 0, {}};
  if (facts.exists) {
    facts.size = info.size();
    facts.modified = info.lastModified();
  }
  return facts;
}

FileFacts firstExistingFile(const QStringList& candidates) {
  for (const QString& path : candidates) {
    FileFacts facts = factsOf(path);
    if (facts.exists) return facts;
  }
  // An empty list gives a default FileFacts with no path.
  return candidates.isEmpty() ? FileFacts{} : factsOf(candidates.first());
}

QString isoWithOffset(const QDateTime& moment) {
  // Qt's ISO text shows an offset such as +01:00 only for a time with a fixed offset, hence the
  // conversion.
  return moment.toOffsetFromUtc(moment.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

}  // namespace talvex
