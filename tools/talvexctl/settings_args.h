#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "models/bridge_settings.h"

namespace talvex::ctl {

struct SettingsEdit {
  std::optional<BridgeSettings> settings;
  QString error;  // one line when `settings` is empty
};

// Applies KEY=VALUE assignments (settings field names as in toJson) to `base`, in order, as the pages
// would: flags are true/false, numbers follow the printer page's rule (greater than 0; white space, a
// sign and 0x allowed), choice fields take the values the pages offer and a paper preset stores its
// geometry; extraAllowedOrigins adds one origin per assignment with the security page's rules (trimmed;
// empty, duplicate and system origins skipped). The first bad assignment stops everything.
SettingsEdit applySettingAssignments(const BridgeSettings& base, const QStringList& assignments);

// Which candidate a save wrote: the first whose size or modification time changed since `before`.
struct FileStamp {
  bool exists = false;
  qint64 size = -1;
  qint64 modifiedNs = -1;
  bool operator==(const FileStamp&) const = default;
};
FileStamp stampOf(const QString& path);

}  // namespace talvex::ctl
