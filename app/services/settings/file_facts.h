#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace talvex {

// A file as found on disk, for people and monitoring: where, how big, when last written.
struct FileFacts {
  QString path;
  bool exists = false;
  qint64 size = 0;
  QDateTime modified;  // local time with its offset; invalid when the file does not exist
};

FileFacts factsOf(const QString& path);

// The first of `candidates` that exists (the settings file the bridge most likely reads), else the first
// candidate, not existing.
FileFacts firstExistingFile(const QStringList& candidates);

// "2027-01-01T20:15:04.123+01:00"
QString isoWithOffset(const QDateTime& moment);

}  // namespace talvex
