/*
 * Turns the owner and access list of the settings folder into advice for the operator, or into
 * silence when there is nothing to say. readSettingsFolderState collects the facts from the
 * system, and settingsFolderAdvice judges only that struct, so the judgement can be run on any
 * hand-made state. The actual and the expected access lists go through the same parser into sorted
 * tuples of numbers and SIDs, so two spellings of one list compare equal. The repair command is
 * only composed as text here, never run.
 */
#include "services/settings/settings_folder_check.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "services/settings/file_commit.h"
#include "services/settings/protected_folder.h"
#include "services/system/windows_names.h"

#ifdef Q_OS_WIN
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#endif

namespace talvex {

namespace {

// Rights as SDDL writes them: a number, or two-letter names (file aliases, generic and standard rights).
std::optional<quint32> rightsOf(const QString& text) {
  // A hex mask and its name must end as the same number: "0x1f01ff" and "FA" both give 0x1f01ff.
  // Text after the prefix that is not hex, or does not fit 32 bits, gives nullopt.
  if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    bool ok = false;
    const quint32 mask = text.mid(2).toUInt(&ok, 16);
    return ok ? std::optional<quint32>(mask) : std::nullopt;
  }
  static const std::map<QString, quint32> names{
      {"FA", 0x1f01ff},   {"FR", 0x120089},   {"FW", 0x120116},   {"FX", 0x1200a0}, {"GA", 0x10000000},
      {"GX", 0x20000000}, {"GW", 0x40000000}, {"GR", 0x80000000}, {"SD", 0x10000},  {"RC", 0x20000},
      {"WD", 0x40000},    {"WO", 0x80000},    {"CC", 0x1},        {"DC", 0x2},      {"LC", 0x4},
      {"SW", 0x8},        {"RP", 0x10},       {"WP", 0x20},       {"DT", 0x40},     {"LO", 0x80},
      {"CR", 0x100},
  };
  quint32 mask = 0;
  // Names are taken two letters at a time and or-ed together: "FRFW" gives 0x120089 | 0x120116 =
  // 0x12019f. An unknown pair or a single letter left over makes the whole text unreadable; an
  // empty text gives 0.
  for (qsizetype i = 0; i < text.size(); i += 2) {
    const auto it = names.find(text.mid(i, 2).toUpper());
    if (it == names.end()) return std::nullopt;
    mask |= it->second;
  }
  return mask;
}

// SIDs as SDDL writes them: the well-known ones by their two letters, the rest as S-1-...
QString sidOf(const QString& text) {
  // Kept apart from the names of rights because the letters overlap: WD is a right there (0x40000)
  // and a trustee here (S-1-1-0). Letters not listed are returned as they are, in upper case.
  static const std::map<QString, QString> aliases{{"SY", "S-1-5-18"}, {"BA", "S-1-5-32-544"}, {"IU", "S-1-5-4"},
                                                  {"OW", "S-1-3-4"},  {"BU", "S-1-5-32-545"}, {"AU", "S-1-5-11"},
                                                  {"WD", "S-1-1-0"},  {"CO", "S-1-3-0"}};
  const auto it = aliases.find(text.toUpper());
  return it == aliases.end() ? text.toUpper() : it->second;
}

// One entry: type, inheritance flags (without "ID", which only says where it came from), rights, trustee.
using Entry = std::tuple<QString, QString, quint32, QString>;

// nullopt means the list could not be read, while a "D:" with no entries gives an empty vector;
// the caller must not confuse the two.
std::optional<std::vector<Entry>> entriesOf(const QString& sddl) {
  const qsizetype at = sddl.indexOf(QLatin1String("D:"));
  if (at < 0) return std::nullopt;
  static const QRegularExpression ace(QStringLiteral("\\(([^)]*)\\)"));
  std::vector<Entry> entries;
  // Cuts off an audit list that may follow. SIDs inside the entries begin with "S-", so they do
  // not end the text early.
  const QString dacl = sddl.mid(at + 2).section(QLatin1String("S:"), 0, 0);
  for (auto it = ace.globalMatch(dacl); it.hasNext();) {
    const QStringList parts = it.next().captured(1).split(u';');
    // The trustee is the sixth field. One unreadable entry voids the whole list, because leaving
    // it out could make the remaining ones match by accident.
    if (parts.size() < 6) return std::nullopt;
    const std::optional<quint32> mask = rightsOf(parts[2]);
    if (!mask) return std::nullopt;
    QStringList flags;
    // Sorting the pairs makes their order irrelevant: "OICIID" and "CIOI" both become "CIOI".
    for (qsizetype i = 0; i < parts[1].size(); i += 2) {
      const QString flag = parts[1].mid(i, 2).toUpper();
      if (flag != QLatin1String("ID")) flags << flag;
    }
    flags.sort();
    entries.emplace_back(parts[0].toUpper(), flags.join(QString()), *mask, sidOf(parts[5]));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

QString ownerOf(const QString& sddl) {
  // The owner runs up to the next "G:", "D:" or "S:" or the end of the text, so "O:SYD:P" gives
  // SY. "O:D:" has no owner and does not match, which gives an empty string.
  static const QRegularExpression owner(QStringLiteral("^O:([^:()]+?)(?=[GDS]:|$)"));
  const QRegularExpressionMatch match = owner.match(sddl);
  return match.hasMatch() ? sidOf(match.captured(1)) : QString();
}

QString ownerName(const QString& sid) {
  if (sid == wellKnownSids::kSystem) return QStringLiteral("SYSTEM");
  if (sid == wellKnownSids::kAdministrators) return QStringLiteral("Administrators");
  return sid;
}

QString nativePath(const QString& path) {
#ifdef Q_OS_WIN
  return QDir::toNativeSeparators(path);
#else
  return path;
#endif
}

}  // namespace

QString settingsFolderRepairCommand(const QString& folder) {
  const QString path = nativePath(folder);
  const QString dacl = QString::fromLatin1(kSettingsFolderSddl);
  // The owner is named by SID because account names differ between Windows languages, and the
  // second command runs only if the first succeeds. 'Access' limits the change to the access list,
  // so the owner just set stays.
  return QStringLiteral(
             "icacls \"%1\" /setowner *S-1-5-18 && powershell -NoProfile -Command \"$f = Get-Item "
             "-LiteralPath '%1'; $a = $f.GetAccessControl(); $a.SetSecurityDescriptorSddlForm('%2', "
             "'Access'); $f.SetAccessControl($a)\"")
      .arg(path, dacl);
}

std::optional<QString> settingsFolderAdvice(const SettingsFolderState& state) {
  if (!state.exists) return std::nullopt;
  const QString folder = nativePath(state.folder);
  // Must come before the look at the access list: that list is not read for a reparse point, so
  // the test for an empty one would end without advice.
  if (state.reparsePoint) {
    return QStringLiteral(
               "The settings folder %1 is a junction, symbolic link or mount point, so saves are refused "
               "there: the bridge service, running as LocalSystem, would follow it. An administrator "
               "removes it (rmdir \"%1\", which leaves its target alone) and reinstalls TALVEX Terminal "
               "Bridge Manager.")
        .arg(folder);
  }
  if (state.sddl.isEmpty()) return std::nullopt;
  QStringList problems;
  const QString owner = ownerOf(state.sddl);
  const std::optional<std::vector<Entry>> actual = entriesOf(state.sddl);
  const std::optional<std::vector<Entry>> expected = entriesOf(QString::fromLatin1(kSettingsFolderSddl));
  // Both lists must have been read before they are compared; otherwise two unreadable ones would
  // count as equal.
  const bool rightsMatch = actual && expected && *actual == *expected;
  const bool ownerRightsEntry = actual && std::any_of(actual->begin(), actual->end(), [](const Entry& e) {
                                  return std::get<3>(e) == wellKnownSids::kOwnerRights;
                                });
  const bool trustedOwner = owner == wellKnownSids::kSystem || owner == wellKnownSids::kAdministrators;
  // Another owner is accepted only with the exact list and an OWNER RIGHTS entry in it. If such a
  // folder gains one extra entry, both problems are reported, since the list no longer vouches for
  // the owner.
  if (!trustedOwner && !(rightsMatch && ownerRightsEntry)) {
    problems << QStringLiteral("it is owned by %1, who may change its permissions")
                    .arg(owner.isEmpty() ? QStringLiteral("an unknown account") : ownerName(owner));
  }
  if (!rightsMatch) problems << QStringLiteral("its permissions are not the protected ones");
  if (problems.isEmpty()) return std::nullopt;
  return QStringLiteral(
             "The settings folder %1 is not protected: %2. The bridge service reads its settings there "
             "as LocalSystem. Reinstall TALVEX Terminal Bridge Manager, or have an administrator run: %3")
      .arg(folder, problems.join(QStringLiteral(" and ")), settingsFolderRepairCommand(state.folder));
}

SettingsFolderState readSettingsFolderState(const QString& folder) {
  SettingsFolderState state;
  state.folder = folder;
  state.reparsePoint = isReparsePoint(folder);
  // QFileInfo looks through a link at its target, so a link whose target is gone would seem
  // absent; it still has to be reported.
  state.exists = state.reparsePoint || QFileInfo(folder).isDir();
#ifdef Q_OS_WIN
  if (state.exists && !state.reparsePoint) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring path = QDir::toNativeSeparators(folder).toStdWString();
    const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    // Windows allocates both the descriptor and the text made from it, and each is given back with
    // LocalFree once the text is copied into the state.
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, what, nullptr, nullptr, nullptr, nullptr, &descriptor) ==
        ERROR_SUCCESS) {
      wchar_t* text = nullptr;
      if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, what, &text, nullptr)) {
        state.sddl = QString::fromWCharArray(text);
        ::LocalFree(text);
      }
      ::LocalFree(descriptor);
    } else {
      state.sddl = QStringLiteral("O:D:");  // unreadable: judged as not protected
    }
  }
#endif
  return state;
}

}  // namespace talvex
