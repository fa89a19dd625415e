/*
 * Judges from owners and access lists whether someone other than administrators and the system
 * could swap the files a service runs, and words the answer for the operator. A reader turns a
 * path or SDDL text into a FolderAccess; holderOf then runs viewers through grantOf and names the
 * first who holds a wanted right. serviceFilesProblem applies this to a folder, its executables
 * and the folders above it. The judging uses plain SID strings and masks on every platform, while
 * the readers, the token query and the name lookup depend on the system. A list that cannot be
 * read counts as a finding.
 */
#include "services/settings/folder_security.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <utility>

#include "services/system/windows_names.h"

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#endif

namespace talvex {

// Declared ahead of the anonymous namespace because nameOf calls it, while its definition further
// down depends on the platform.
QString accountName(const QString& sid);  // Windows' name for it ("TILL-3\\kasse"), else the SID

namespace {

// Rights that let someone replace what a service would run.
constexpr quint32 kWriteData = 0x0002;       // FILE_WRITE_DATA / FILE_ADD_FILE
constexpr quint32 kAppendData = 0x0004;      // FILE_APPEND_DATA / FILE_ADD_SUBDIRECTORY
constexpr quint32 kDeleteChild = 0x0040;     // FILE_DELETE_CHILD
constexpr quint32 kDelete = 0x00010000;      // DELETE
constexpr quint32 kWriteDac = 0x00040000;    // WRITE_DAC
constexpr quint32 kWriteOwner = 0x00080000;  // WRITE_OWNER
constexpr quint32 kGenericAll = 0x10000000;
constexpr quint32 kGenericWrite = 0x40000000;
// Together 0xD0046. Read and execute bits stay out, so an entry that only lets someone read or run
// the files never counts as a finding.
constexpr quint32 kChanging = kWriteData | kAppendData | kDeleteChild | kDelete | kWriteDac | kWriteOwner;

// These two only give rightsOf a value for GR and GX; changingRights ignores them.
constexpr quint32 kGenericRead = 0x80000000;
constexpr quint32 kGenericExecute = 0x20000000;
// Where the service's files must not be renamed away and replaced from.
constexpr quint32 kParentChanging = kDeleteChild | kWriteDac | kWriteOwner;

using wellKnownSids::kAdministrators;
using wellKnownSids::kAuthenticatedUsers;
using wellKnownSids::kCreatorGroup;
using wellKnownSids::kCreatorOwner;
using wellKnownSids::kEveryone;
using wellKnownSids::kInteractive;
using wellKnownSids::kOwnerRights;
using wellKnownSids::kSystem;
using wellKnownSids::kTrustedInstaller;
using wellKnownSids::kUsers;

bool sameSid(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool containsSid(const QStringList& list, const QString& sid) {
  for (const QString& s : list) {
    if (sameSid(s, sid)) return true;
  }
  return false;
}

// Those who may change anything anyway, and the placeholders that stand for nobody on the object itself
// (CREATOR OWNER, CREATOR GROUP, OWNER RIGHTS: the owner is judged on its own).
bool trusted(const QString& sid) {
  static const QStringList sids{kSystem,       kAdministrators, kTrustedInstaller,
                                kCreatorOwner, kCreatorGroup,   kOwnerRights};
  return containsSid(sids, sid);
}

// Fixed English names for the groups in standardUserView, so messages read the same whatever the
// language of Windows, whose own lookup returns localized names. An empty result means the SID is
// not one of these groups, which holderOf also uses as a test.
QString groupName(const QString& sid) {
  static const std::array<std::pair<const char*, const char*>, 4> kNames{{
      {"S-1-1-0", "Everyone"},
      {"S-1-5-11", "Authenticated Users"},
      {"S-1-5-32-545", "Users"},
      {"S-1-5-4", "INTERACTIVE"},
  }};
  for (const auto& [id, name] : kNames) {
    if (sameSid(sid, QLatin1String(id))) return QString::fromLatin1(name);
  }
  return {};
}

QString nameOf(const QString& sid) {
  const QString group = groupName(sid);
  return group.isEmpty() ? accountName(sid) : group;
}

// Generic rights as the file system maps them.
quint32 changingRights(quint32 mask) {
  // File-specific masks need no mapping: FW (0x120116) leaves 0x6, write and append, while FR
  // (0x120089) leaves 0. Generic bits lie outside kChanging and would vanish here, so the next two
  // lines translate them.
  quint32 rights = mask & kChanging;
  if (mask & kGenericAll) rights |= kChanging;
  if (mask & kGenericWrite) rights |= kWriteData | kAppendData;
  return rights;
}

struct Grant {
  quint32 rights = 0;
  QString by;  // the SID of the first entry that granted any of them
};

// The rights of `wanted` that the entries give a viewer, in order: a right denied first stays denied, one allowed
// first is held. `files`: the entries as they pass to files made inside (OI), inherit-only ones included.
Grant grantOf(const std::vector<AccessEntry>& entries, const AccessViewer& viewer, quint32 wanted, bool files) {
  Grant grant;
  quint32 denied = 0;
  for (const AccessEntry& entry : entries) {
    // For the folder itself, inherit-only entries say nothing and are skipped. For files made
    // inside, only entries with OI count, whether or not they also apply to the folder.
    if (files ? !entry.objectInherit : entry.inheritOnly) continue;
    // A deny-only group can take rights away but never give them, so it is looked up for deny
    // entries alone.
    const bool holds = containsSid(viewer.sids, entry.sid) ||
                       (!entry.allow && containsSid(viewer.denyOnlySids, entry.sid));
    if (!holds) continue;
    const quint32 rights = changingRights(entry.mask) & wanted;
    if (entry.allow) {
      // Only rights not yet decided are taken. With a deny of 0x2 before an allow of 0x6, fresh is
      // 0x4; in the opposite order all of 0x6 is held and the later deny changes nothing.
      const quint32 fresh = rights & ~denied & ~grant.rights;
      if (fresh && grant.by.isEmpty()) grant.by = entry.sid;
      grant.rights |= fresh;
    } else {
      denied |= rights & ~grant.rights;
    }
  }
  return grant;
}

// Who of the viewers, or of the users and groups the list names, holds any of `wanted`.
std::optional<QString> holderOf(const FolderAccess& access, quint32 wanted, const std::vector<AccessViewer>& viewers,
                                bool withFiles) {
  // Unknown permissions yield a holder instead of nothing, so a failed read can never pass as a
  // folder nobody else may change.
  if (!access.readable) return QStringLiteral("possibly anyone (its permissions could not be read)");
  if (access.nullDacl) return QStringLiteral("Everyone");
  // The ordinary user must stay at index 0: the return below tells by that index whether to name
  // the granting group or the viewer.
  std::vector<AccessViewer> all{standardUserView()};
  all.insert(all.end(), viewers.begin(), viewers.end());
  for (const AccessEntry& entry : access.entries) {
    // The well-known groups are already covered by the ordinary user at index 0, and a deny entry
    // alone gives nobody a right. What is left are accounts and groups that need a viewer of their
    // own.
    if (!entry.allow || trusted(entry.sid) || !groupName(entry.sid).isEmpty()) continue;
    // A member of another group or a named user is an ordinary signed-in user as well.
    AccessViewer named = standardUserView();
    // The own SID is added to the ordinary ones, so a deny for Users that comes first also limits
    // a named account, as it would at a real access check.
    named.name = nameOf(entry.sid);
    named.sids.prepend(entry.sid);
    all.push_back(named);
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The folder's own rights are tried before those its future files would inherit; the second
    // pass runs only when the caller asks for it.
    for (const bool files : {false, true}) {
      if (files && !withFiles) continue;
      const Grant grant = grantOf(access.entries, all[i], wanted, files);
      if (grant.rights == 0) continue;
      // The ordinary user is named by the group that grants it; the others by their own name.
      return i == 0 ? nameOf(grant.by) : all[i].name;
    }
  }
  return std::nullopt;
}

}  // namespace

AccessViewer standardUserView() {
  return {QStringLiteral("an ordinary user"), {kEveryone, kAuthenticatedUsers, kUsers, kInteractive}, {}};
}

// Passes withFiles as true, so an inherit-only OI entry that gives Users write access is reported
// even though the folder itself stays closed to them.
std::optional<QString> nonAdministratorWriter(const FolderAccess& access, const std::vector<AccessViewer>& extra) {
  return holderOf(access, kChanging, extra, true);
}

// Works on the text alone, without touching the disk. "C:\Tills\bin" gives "C:\Tills" and then
// "C:\"; "/opt/x" gives "/opt" and then "/".
QStringList parentFoldersOf(const QString& folder) {
  QStringList parents;
  QString path = folder;
  // A trailing separator would make the folder its own first parent: "C:\Tills\" would yield
  // "C:\Tills". The one in "C:\" is kept, since "C:" alone means the current folder on that drive.
  while (path.size() > 1 && (path.endsWith(u'\\') || path.endsWith(u'/')) && !path.endsWith(QLatin1String(":\\")))
    path.chop(1);
  for (;;) {
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    if (cut < 0) break;
    QString parent = path.left(cut);
    // "C:" -> "C:\", "" -> "/": the root keeps its separator.
    if (parent.isEmpty() || parent.endsWith(u':')) parent += path.at(cut);
    // A root such as "C:\" leads back to itself; stopping here leaves the list empty and keeps the
    // loop from running forever.
    if (parent == path) break;
    parents << parent;
    if (parent.size() <= 3 && (parent.endsWith(u'\\') || parent.endsWith(u'/'))) break;
    path = parent;
  }
  return parents;
}

// Returns the first problem found, in a fixed order: links, the folder, the executables, the
// parents, then owners. The reader is passed in, so the rules can be tried on made-up access
// lists.
std::optional<QString> serviceFilesProblem(const QString& folder, const QStringList& executables,
                                           const std::function<FolderAccess(const QString&)>& read,
                                           const std::vector<AccessViewer>& viewers) {
  if (!read) return std::nullopt;
  const QStringList parents = parentFoldersOf(folder);
  struct Item {
    QString path;
    FolderAccess access;
  };
  // Each path is read once and later found by index: 0 is the folder, 1 to n the executables, the
  // rest the parents. With two executables in "C:\Tills\bin", index 3 is "C:\Tills" and index 4 is
  // "C:\". The loops below depend on this order.
  std::vector<Item> chain;  // the folder, its executables, then its parents up to the drive
  chain.push_back({folder, read(folder)});
  for (const QString& exe : executables) chain.push_back({exe, read(exe)});
  for (const QString& parent : parents) chain.push_back({parent, read(parent)});
  // Links come first, because rights found along a path mean little when one of its parts leads
  // elsewhere.
  for (const Item& item : chain) {
    if (item.access.reparsePoint) return item.path + QStringLiteral(" is a junction or link, which can lead elsewhere");
  }
  if (const auto who = holderOf(chain[0].access, kChanging, viewers, true)) {
    return *who + QStringLiteral(" can change the files in ") + folder;
  }
  for (std::size_t i = 1; i <= static_cast<std::size_t>(executables.size()); ++i) {
    // An executable has no children, so entries passed on to files are not asked about.
    if (const auto who = holderOf(chain[i].access, kChanging, viewers, false)) {
      return *who + QStringLiteral(" can change ") + chain[i].path;
    }
  }
  // Trails one level behind the parent being judged, so the message names what could be renamed:
  // "C:\Tills\bin" while "C:\Tills" is judged, then "C:\Tills" while "C:\" is.
  QString child = folder;
  for (std::size_t i = executables.size() + 1; i < chain.size(); ++i) {
    // Being able to add files to a parent is no finding: write and append are not in
    // kParentChanging, so only rights that reach the existing child or the parent's own
    // permissions count.
    if (const auto who = holderOf(chain[i].access, kParentChanging, viewers, false)) {
      return *who + QStringLiteral(" can rename ") + child + QStringLiteral(" and put another in its place");
    }
    child = chain[i].path;
  }
  // An owner may always change the permissions (unless OWNER RIGHTS says otherwise: not worth trusting here).
  for (const Item& item : chain) {
    // An empty owner is passed over because the reader outside Windows never fills it in; the
    // Windows reader marks such a folder unreadable instead.
    if (item.access.readable && !item.access.owner.isEmpty() && !trusted(item.access.owner)) {
      return nameOf(item.access.owner) + QStringLiteral(" owns ") + item.path +
             QStringLiteral(" and can change its permissions");
    }
  }
  return std::nullopt;
}

namespace {

// SDDL's aliases for the SIDs and rights in Windows' defaults and the tests.
QString sidOfAlias(const QString& alias) {
  // WD means Everyone here but WRITE_DAC in rightsOf. The two tables must stay apart, as the field
  // of the entry decides which meaning applies.
  static const std::array<std::pair<const char*, const char*>, 12> kAliases{{
      {"WD", "S-1-1-0"},
      {"AU", "S-1-5-11"},
      {"BU", "S-1-5-32-545"},
      {"IU", "S-1-5-4"},
      {"SY", "S-1-5-18"},
      {"BA", "S-1-5-32-544"},
      {"CO", "S-1-3-0"},
      {"CG", "S-1-3-1"},
      {"OW", "S-1-3-4"},
      {"PU", "S-1-5-32-547"},
      {"AC", "S-1-15-2-1"},
      {"LS", "S-1-5-19"},
  }};
  for (const auto& [a, sid] : kAliases) {
    if (alias == QLatin1String(a)) return QString::fromLatin1(sid);
  }
  if (alias == QLatin1String("TI")) return kTrustedInstaller;
  return alias;  // a SID written out
}

// Takes a hex mask or a run of two-letter codes: "0x1200ab" is read as a number, "SDWD" becomes
// 0x10000 | 0x40000 = 0x50000. A code that is not in the table, such as RC, adds no bits.
quint32 rightsOf(const QString& text) {
  if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) return text.mid(2).toUInt(nullptr, 16);
  static const std::array<std::pair<const char*, quint32>, 11> kRights{{
      {"FA", 0x001F01FF},
      {"FR", 0x00120089},
      {"FW", 0x00120116},
      {"FX", 0x001200A0},
      {"GA", kGenericAll},
      {"GW", kGenericWrite},
      {"GR", kGenericRead},
      {"GX", kGenericExecute},
      {"WD", kWriteDac},
      {"WO", kWriteOwner},
      {"SD", kDelete},
  }};
  quint32 mask = 0;
  for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
    const QString pair = text.mid(i, 2);
    for (const auto& [name, bits] : kRights) {
      if (pair == QLatin1String(name)) mask |= bits;
    }
  }
  return mask;
}

}  // namespace

FolderAccess folderAccessFromSddlText(const QString& sddl) {
  FolderAccess access;
  const qsizetype ownerAt = sddl.indexOf(QLatin1String("O:"));
  const qsizetype daclAt = sddl.indexOf(QLatin1String("D:"));
  if (ownerAt >= 0) {
    qsizetype end = sddl.indexOf(u':', ownerAt + 2);
    // The next colon belongs to the following part, whose letter stands just before it. In
    // "O:SYD:P" that colon is at 5, so end is 4 and the owner is the two characters from 2, "SY".
    end = end < 0 ? sddl.size() : end - 1;
    access.owner = sidOfAlias(sddl.mid(ownerAt + 2, end - ownerAt - 2));
  }
  // Without a D: part nothing is known about the rights, so the result is unreadable and holderOf
  // reports it.
  if (daclAt < 0) {
    access.readable = false;
    return access;
  }
  const QString dacl = sddl.mid(daclAt + 2);
  if (dacl.startsWith(QLatin1String("NO_ACCESS_CONTROL"))) {
    access.nullDacl = true;
    return access;
  }
  // Jumps over the list's own flags, such as PAI, to the first entry.
  qsizetype at = dacl.indexOf(u'(');
  while (at >= 0) {
    const qsizetype close = dacl.indexOf(u')', at);
    if (close < 0) break;
    const QStringList fields = dacl.mid(at + 1, close - at - 1).split(u';');
    // "(A;OICI;FA;;;SY)" splits into six fields: type, flags, rights, two that are ignored here,
    // and the SID. Audit entries of a following S: part have other types and are left out.
    if (fields.size() >= 6 && (fields[0] == QLatin1String("A") || fields[0] == QLatin1String("D"))) {
      AccessEntry entry;
      entry.allow = fields[0] == QLatin1String("A");
      // Flags come in pairs of letters, so OICI is read as OI and CI. CI is not kept, because the
      // judging looks at the folder and at files made in it, not at subfolders.
      for (qsizetype f = 0; f + 1 < fields[1].size(); f += 2) {
        const QString flag = fields[1].mid(f, 2);
        if (flag == QLatin1String("IO")) entry.inheritOnly = true;
        if (flag == QLatin1String("OI")) entry.objectInherit = true;
      }
      entry.mask = rightsOf(fields[2]);
      entry.sid = sidOfAlias(fields[5]);
      access.entries.push_back(entry);
    }
    at = dacl.indexOf(u'(', close);
  }
  return access;
}

#ifdef _WIN32
namespace {

FolderAccess accessFromAcl(PACL acl) {
  FolderAccess access;
  // A missing list lets everyone in, whereas a list with no entries lets nobody in. The second
  // case falls through to the loop and returns no entries, so the two must not be merged.
  if (!acl) {
    access.nullDacl = true;
    return access;
  }
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* raw = nullptr;
    if (!GetAce(acl, i, &raw)) continue;
    const auto* header = static_cast<ACE_HEADER*>(raw);
    PSID sid = nullptr;
    AccessEntry entry;
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
      entry.allow = true;
      entry.mask = ace->Mask;
      // The SID starts in this field and runs on past the declared struct, so its address is
      // taken. It points into the list and must be turned into text while that memory lives.
      sid = &ace->SidStart;
    } else if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
      auto* ace = static_cast<ACCESS_DENIED_ACE*>(raw);
      entry.allow = false;
      entry.mask = ace->Mask;
      sid = &ace->SidStart;
    } else {
      continue;
    }
    entry.inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
    entry.objectInherit = (header->AceFlags & OBJECT_INHERIT_ACE) != 0;
    wchar_t* text = nullptr;
    if (ConvertSidToStringSidW(sid, &text)) {
      entry.sid = QString::fromWCharArray(text);
      LocalFree(text);
    }
    access.entries.push_back(entry);
  }
  return access;
}

// Gives an empty string for a null or unconvertible SID; readFolderAccess relies on that to notice
// an unknown owner.
QString sidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!sid || !ConvertSidToStringSidW(sid, &text)) return {};
  QString out = QString::fromWCharArray(text);
  LocalFree(text);
  return out;
}

}  // namespace

// Falls back to the SID when the text does not parse or Windows finds no account, for example a
// deleted one, so a message still identifies the holder.
QString accountName(const QString& sid) {
  PSID binary = nullptr;
  const std::wstring text = sid.toStdWString();
  if (!ConvertStringSidToSidW(text.c_str(), &binary)) return sid;
  wchar_t name[256], domain[256];
  DWORD nameSize = 256, domainSize = 256;
  SID_NAME_USE use;
  QString out = sid;
  if (LookupAccountSidW(nullptr, binary, name, &nameSize, domain, &domainSize, &use)) {
    // On success the sizes hold the lengths written. Some accounts have no domain, and the check
    // avoids a name with a leading backslash.
    out = domainSize > 0 ? QString::fromWCharArray(domain) + u'\\' + QString::fromWCharArray(name)
                         : QString::fromWCharArray(name);
  }
  LocalFree(binary);
  return out;
}

std::optional<AccessViewer> operatorView() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
  AccessViewer viewer{QStringLiteral("the signed-in user"), {}, {}};
  std::vector<BYTE> buffer(8192);
  DWORD size = 0;
  if (GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size)) {
    // Copied into a QString at once, because the same buffer is filled again with the groups
    // below.
    viewer.sids << sidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
  }
  // 8192 bytes is a first try; an account in many groups may need more, and the failed call then
  // reports the size for the second one.
  if (!GetTokenInformation(token, TokenGroups, buffer.data(), static_cast<DWORD>(buffer.size()), &size) &&
      GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    buffer.resize(size);
    GetTokenInformation(token, TokenGroups, buffer.data(), static_cast<DWORD>(buffer.size()), &size);
  }
  const auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buffer.data());
  for (DWORD i = 0; size > 0 && i < groups->GroupCount; ++i) {
    const QString sid = sidText(groups->Groups[i].Sid);
    // Leaving these groups in would make an elevated operator look like a holder everywhere, since
    // administrators normally have full control.
    if (sid.isEmpty() || trusted(sid)) continue;
    // A group that is neither deny-only nor enabled plays no part in Windows' access check, so it
    // goes into neither list.
    if (groups->Groups[i].Attributes & SE_GROUP_USE_FOR_DENY_ONLY) {
      viewer.denyOnlySids << sid;
    } else if (groups->Groups[i].Attributes & SE_GROUP_ENABLED) {
      viewer.sids << sid;
    }
  }
  CloseHandle(token);
  return viewer;
}

FolderAccess readFolderAccess(const QString& folder) {
  PACL acl = nullptr;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const std::wstring path = folder.toStdWString();
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            &owner, nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return FolderAccess{.readable = false};
  }
  // Both acl and owner point into descriptor, so everything needed from them is copied before
  // LocalFree.
  FolderAccess access = accessFromAcl(acl);
  access.owner = sidText(owner);
  // Without an owner the last check in serviceFilesProblem would have nothing to judge, so the
  // whole result counts as unreadable.
  if (access.owner.isEmpty()) access.readable = false;
  LocalFree(descriptor);
  // Of the path itself: GetFileAttributesW does not follow a junction or link.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  access.reparsePoint = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return access;
}

FolderAccess folderAccessFromSddl(const QString& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const std::wstring text = sddl.toStdWString();
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return FolderAccess{.readable = false};
  }
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  FolderAccess access;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted)) {
    access.readable = false;
  } else {
    // A descriptor without a DACL grants everyone access, so it is handled as a null list.
    // folderAccessFromSddlText calls the same text unreadable; holderOf reports a holder either
    // way.
    access = accessFromAcl(present ? acl : nullptr);
  }
  PSID owner = nullptr;
  if (GetSecurityDescriptorOwner(descriptor, &owner, &defaulted)) access.owner = sidText(owner);
  LocalFree(descriptor);
  return access;
}

bool setFolderAccessFromSddl(const QString& folder, const QString& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const std::wstring text = sddl.toStdWString();
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return false;
  }
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  // Text without a D: part is refused, because passing its null list on would open the folder to
  // everyone.
  bool done = GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) && present;
  if (done) {
    std::wstring path = folder.toStdWString();
    // Only the DACL is replaced: an owner in the text is ignored. The protected flag cuts off
    // inheritance from the parent, so the entries given are the only ones left.
    done = SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, acl,
                                 nullptr) == ERROR_SUCCESS;
  }
  LocalFree(descriptor);
  return done;
}
#else
// No account lookup here: a SID without a fixed group name appears in messages as it is.
QString accountName(const QString& sid) { return sid; }

std::optional<AccessViewer> operatorView() { return std::nullopt; }

FolderAccess readFolderAccess(const QString& folder) {
  const QFileInfo info(folder);
  if (!info.exists()) return FolderAccess{.readable = false};
  FolderAccess access;
  // Only the write bit for others becomes an entry, for Everyone with kWriteData; group and owner
  // bits are not judged. With no such bit the list stays empty, which means nobody else may write.
  if (info.permissions() & QFileDevice::WriteOther)
    access.entries.push_back({true, QStringLiteral("S-1-1-0"), kWriteData});
  return access;
}
#endif

}  // namespace talvex
