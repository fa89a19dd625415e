/*
 * Looks up the operator's folders through QStandardPaths at each call, keeping no copy of the
 * answers. WellKnownFolders::instance() is null until registerWellKnownFolders() has succeeded.
 */
#include "shell/well_known_folders.h"

#include <QStandardPaths>
#include <stdexcept>

namespace talvex {

namespace {
const WellKnownFolders*& installed() {
  static const WellKnownFolders* folders = nullptr;
  return folders;
}

QString location(QStandardPaths::StandardLocation which) { return QStandardPaths::writableLocation(which); }
}  // namespace

QString WellKnownFolders::home() const { return location(QStandardPaths::HomeLocation); }
QString WellKnownFolders::documents() const { return location(QStandardPaths::DocumentsLocation); }
// The generic location is shared between applications: no application name is appended.
QString WellKnownFolders::applicationData() const { return location(QStandardPaths::GenericDataLocation); }
QString WellKnownFolders::temporary() const { return location(QStandardPaths::TempLocation); }

const WellKnownFolders* WellKnownFolders::instance() { return installed(); }

void registerWellKnownFolders() {
  static const WellKnownFolders folders;
  // Checked before the assignment below, so a failed lookup leaves instance() unchanged.
  if (folders.home().isEmpty() || folders.temporary().isEmpty()) {
    throw std::runtime_error("the system reports no home or temporary folder");
  }
  installed() = &folders;
}

}  // namespace talvex
