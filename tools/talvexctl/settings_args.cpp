#include "settings_args.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <filesystem>

namespace talvex::ctl {

namespace {

const QStringList kDriverModes{"Auto", "EscPos", "WindowsDriver", "DotMatrix"};
const QStringList kLayoutModes{"Auto", "Roll80", "Roll58", "Roll76", "A4", "Custom"};
const QStringList kDiscountDisplays{"NONE", "SUMMARY", "ITEM_LINE", "PERCENTAGE"};

using FlagField = std::optional<bool> BridgeSettingsChanges::*;
using TextField = std::optional<QString> BridgeSettingsChanges::*;
using IntField = std::optional<int64_t> BridgeSettingsChanges::*;

struct FlagKey {
  const char* key;
  FlagField field;
};
const FlagKey kFlags[] = {
    {"showLogo", &BridgeSettingsChanges::showLogo},
    {"showBranchName", &BridgeSettingsChanges::showBranchName},
    {"showBranchAddress", &BridgeSettingsChanges::showBranchAddress},
    {"showBranchPhone", &BridgeSettingsChanges::showBranchPhone},
    {"showBarcode", &BridgeSettingsChanges::showBarcode},
    {"showSalesman", &BridgeSettingsChanges::showSalesman},
    {"showCashier", &BridgeSettingsChanges::showCashier},
    {"showWalkInCustomer", &BridgeSettingsChanges::showWalkInCustomer},
    {"showLineNumbers", &BridgeSettingsChanges::showLineNumbers},
    {"compactLineSpacing", &BridgeSettingsChanges::compactLineSpacing},
};

struct TextKey {
  const char* key;
  TextField field;
  const QStringList* choices;  // nullptr = any text
};
const TextKey kTexts[] = {
    {"printerName", &BridgeSettingsChanges::printerName, nullptr},
    {"driverMode", &BridgeSettingsChanges::driverMode, &kDriverModes},
    {"layoutMode", &BridgeSettingsChanges::layoutMode, &kLayoutModes},
    {"registrationKey", &BridgeSettingsChanges::registrationKey, nullptr},
    {"discountDisplay", &BridgeSettingsChanges::discountDisplay, &kDiscountDisplays},
    {"footerText", &BridgeSettingsChanges::footerText, nullptr},
};

struct IntKey {
  const char* key;
  IntField field;
};
const IntKey kInts[] = {
    {"charsPerLine", &BridgeSettingsChanges::charsPerLine},
    {"printWidthDots", &BridgeSettingsChanges::printWidthDots},
};

const char* const kFixed[] = {"lineSpacingDots", "whatsAppServiceUrl", "allowedOrigins"};

}  // namespace

SettingsEdit applySettingAssignments(const BridgeSettings& base, const QStringList& assignments) {
  BridgeSettings settings = base;
  const auto fail = [](const QString& error) { return SettingsEdit{std::nullopt, error}; };
  for (const QString& assignment : assignments) {
    const auto eq = assignment.indexOf(QLatin1Char('='));
    if (eq <= 0) return fail(QStringLiteral("--set needs KEY=VALUE, got '%1'").arg(assignment));
    const QString key = assignment.left(eq);
    const QString value = assignment.mid(eq + 1);
    BridgeSettingsChanges change;
    bool known = false;

    for (const auto& f : kFixed) {
      if (key == QLatin1String(f)) return fail(QStringLiteral("%1 is fixed and cannot be set").arg(key));
    }
    for (const auto& f : kFlags) {
      if (key != QLatin1String(f.key)) continue;
      if (value != QLatin1String("true") && value != QLatin1String("false"))
        return fail(QStringLiteral("%1 must be true or false, not '%2'").arg(key, value));
      change.*f.field = value == QLatin1String("true");
      known = true;
    }
    for (const auto& t : kTexts) {
      if (key != QLatin1String(t.key)) continue;
      if (t.choices && !t.choices->contains(value))
        return fail(QStringLiteral("%1 must be one of %2, not '%3'").arg(key, t.choices->join(QStringLiteral(", ")), value));
      change.*t.field = value;
      known = true;
    }
    for (const auto& n : kInts) {
      if (key != QLatin1String(n.key)) continue;
      static const QRegularExpression decimal(QStringLiteral("^\\+?[0-9]+$"));
      bool ok = false;
      const qlonglong number = value.toLongLong(&ok, 10);
      if (!decimal.match(value).hasMatch() || !ok || number <= 0)
        return fail(QStringLiteral("%1 must be a whole number greater than 0, not '%2'").arg(key, value));
      change.*n.field = number;
      known = true;
    }
    if (key == QLatin1String("extraAllowedOrigins")) {
      // The security page's add rules: trimmed, and empty, duplicate or system origins change nothing.
      const QString origin = value.trimmed();
      if (!origin.isEmpty() && !settings.extraAllowedOrigins.contains(origin) && !settings.allowedOrigins.contains(origin)) {
        QStringList extra = settings.extraAllowedOrigins;
        extra << origin;
        change.extraAllowedOrigins = extra;
      }
      known = true;
    }
    if (!known) return fail(QStringLiteral("unknown settings key '%1'").arg(key));
    settings = settings.copyWith(change);
  }
  return SettingsEdit{settings, {}};
}

QStringList settingsFileCandidates() {
  const QString fileName = QStringLiteral("appsettings.terminal.json");
#ifdef Q_OS_WIN
  const QString fallback = QStringLiteral("C:\\ProgramData");
  const QString sep = QStringLiteral("\\");
#else
  // The writer's stand-in for ProgramData off Windows.
  const QString fallback = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString sep = QStringLiteral("/");
#endif
  const QString base = qEnvironmentVariableIsSet("ProgramData") ? qEnvironmentVariable("ProgramData") : fallback;
  QStringList out;
  out << base + sep + QStringLiteral("TALVEX Terminal Bridge") + sep + fileName;
  out << QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + QLatin1Char('/') + fileName;
  out << QDir::current().absoluteFilePath(fileName);
  return out;
}

FileStamp stampOf(const QString& path) {
  std::error_code ec;
  const std::filesystem::path p(path.toStdU16String());
  FileStamp stamp;
  if (!std::filesystem::is_regular_file(p, ec)) return stamp;
  stamp.exists = true;
  stamp.size = static_cast<qint64>(std::filesystem::file_size(p, ec));
  const auto time = std::filesystem::last_write_time(p, ec);
  if (!ec) stamp.modifiedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  return stamp;
}

}  // namespace talvex::ctl
