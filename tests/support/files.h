// Whole-file reads and writes for the tests that look at what a program left on disk.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace talvex::test {

// The file's bytes; "<missing>" when it cannot be read, so a comparison names the absence.
inline QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes `bytes` as the whole file, making its folder first; fails the test when it cannot.
inline void writeFile(const QString& path, const QByteArray& bytes) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path())) << path.toStdString();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size()) << path.toStdString();
}

// Every file and folder below `dir`, hidden ones included: empty when nothing was left there.
inline QStringList filesUnder(const QString& dir) {
  QStringList out;
  QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << it.next();
  return out;
}

// A file under tests/data/, as committed.
inline QByteArray dataFile(const QString& relative) {
  QFile f(QStringLiteral(TALVEX_TEST_DATA_DIR "/") + relative);
  if (!f.open(QIODevice::ReadOnly)) ADD_FAILURE() << "no test data file " << f.fileName().toStdString();
  return f.readAll();
}

}  // namespace talvex::test
