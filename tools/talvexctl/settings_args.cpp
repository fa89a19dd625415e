#include "settings_args.h"

#include <filesystem>

#include "models/domain_options.h"

namespace talvex::ctl {

namespace {

// The value an assignment gives one field, checked by the field's type and the domain's rules.
using Outcome = std::optional<QString>;  // an error line, or nothing when the change was made

// The match is exact and case-sensitive: `True`, `1` and an empty value are all refused.
Outcome assign(std::optional<bool>& out, const QString& key, const QString& value, const BridgeSettings&) {
  if (value != QLatin1String("true") && value != QLatin1String("false"))
    return QStringLiteral("%1 must be true or false, not '%2'").arg(key, value);
  out = value == QLatin1String("true");
  return std::nullopt;
}

Outcome assign(std::optional<int64_t>& out, const QString& key, const QString& value, const BridgeSettings&) {
  // The printer page's number rule: what the page takes as typed, the companion takes too.
  const auto number = domain::parseCount(value);
  if (!number) return QStringLiteral("%1 must be a whole number greater than 0, not '%2'").arg(key, value);
  out = *number;
  return std::nullopt;
}

Outcome assign(std::optional<QString>& out, const QString& key, const QString& value, const BridgeSettings&) {
  // A key without a choice list is free text, so any value is stored as given, even an empty one.
  if (const auto* choices = domain::choicesFor(key)) {
    const QStringList values = domain::valuesOf(*choices);
    if (!values.contains(value))
      return QStringLiteral("%1 must be one of %2, not '%3'").arg(key, values.join(QStringLiteral(", ")), value);
  }
  out = value;
  return std::nullopt;
}

// extraAllowedOrigins adds one origin per assignment with the security page's rules: trimmed, and empty,
// duplicate or system origins change nothing.
Outcome assign(std::optional<QStringList>& out, const QString&, const QString& value, const BridgeSettings& s) {
  const QString origin = value.trimmed();
  // `s` already holds the earlier assignments of this run, so naming the same new origin twice
  // adds it once. When skipped, `out` stays unset and the assignment still counts as a success.
  if (!origin.isEmpty() && !s.extraAllowedOrigins.contains(origin) && !s.allowedOrigins.contains(origin))
    out = s.extraAllowedOrigins + QStringList{origin};
  return std::nullopt;
}

// Applies one KEY=VALUE to `settings`; an error line when the key or value is refused.
Outcome applyOne(BridgeSettings& settings, const QString& key, const QString& value) {
  BridgeSettingsChanges change;
#define TALVEX_CTL_FIELD(type, name, ...)                                              \
  if (key == QLatin1String(#name)) {                                                   \
    if (auto error = assign(change.name, key, value, settings)) return error;          \
    if (key == QLatin1String("layoutMode")) change = domain::choosePaperPreset(value); \
    settings = settings.copyWith(change);                                              \
    return std::nullopt;                                                               \
  }
#define TALVEX_CTL_FIXED(name, ...) \
  if (key == QLatin1String(#name)) return QStringLiteral("%1 is fixed and cannot be set").arg(key);
#define TALVEX_CTL_SYSTEM(type, name, ...) TALVEX_CTL_FIXED(name)
  TALVEX_BRIDGE_SETTINGS_FIELDS(TALVEX_CTL_FIELD, TALVEX_CTL_FIXED, TALVEX_CTL_SYSTEM)
#undef TALVEX_CTL_FIELD
#undef TALVEX_CTL_FIXED
#undef TALVEX_CTL_SYSTEM
  return QStringLiteral("unknown settings key '%1'").arg(key);
}

}  // namespace

SettingsEdit applySettingAssignments(const BridgeSettings& base, const QStringList& assignments) {
  BridgeSettings settings = base;
  for (const QString& assignment : assignments) {
    const auto eq = assignment.indexOf(QLatin1Char('='));
    // indexOf gives -1 without an equals sign and 0 for an empty key; both are refused. `a=b=c`
    // sets `a` to `b=c`, and `a=` passes an empty value on to the field's own check.
    if (eq <= 0) return SettingsEdit{std::nullopt, QStringLiteral("--set needs KEY=VALUE, got '%1'").arg(assignment)};
    if (auto error = applyOne(settings, assignment.left(eq), assignment.mid(eq + 1)))
      return SettingsEdit{std::nullopt, *error};
  }
  return SettingsEdit{settings, {}};
}

// A path that is missing or not a regular file gives the default stamp, so a file created by the
// save also compares as changed.
FileStamp stampOf(const QString& path) {
  std::error_code ec;
  // UTF-16 input lets the path class convert to the platform's own encoding, which keeps non-ASCII
  // folder names intact.
  const std::filesystem::path p(path.toStdU16String());
  FileStamp stamp;
  if (!std::filesystem::is_regular_file(p, ec)) return stamp;
  stamp.exists = true;
  stamp.size = static_cast<qint64>(std::filesystem::file_size(p, ec));
  const auto time = std::filesystem::last_write_time(p, ec);
  // If the time cannot be read, modifiedNs stays -1. The file clock's epoch varies by platform, so
  // compare these values only with each other, not with wall-clock times.
  if (!ec) stamp.modifiedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  return stamp;
}

}  // namespace talvex::ctl
