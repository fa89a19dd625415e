/*
 * Turns a folder's access list into plain allow and deny entries and judges from them which group
 * of ordinary users could change the folder's files. On Windows the entries come from the folder's
 * own DACL or from SDDL text, both by way of accessFromAcl; elsewhere a single entry stands for
 * the "others" write bit. nonAdministratorWriter works on those entries alone and makes no system
 * call. An access list that could not be read travels as readable = false and is reported as a
 * possible writer, not as none.
 */
#include "services/folder_security.h"

#include <QFileInfo>
#include <array>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#endif

namespace talvex {

namespace {

// Rights that let someone replace what a service would run.
constexpr quint32 kWriteData = 0x0002;      // FILE_WRITE_DATA / FILE_ADD_FILE
constexpr quint32 kAppendData = 0x0004;     // FILE_APPEND_DATA / FILE_ADD_SUBDIRECTORY
constexpr quint32 kDeleteChild = 0x0040;    // FILE_DELETE_CHILD
constexpr quint32 kDelete = 0x00010000;     // DELETE
constexpr quint32 kWriteDac = 0x00040000;   // WRITE_DAC
constexpr quint32 kWriteOwner = 0x00080000; // WRITE_OWNER
// The generic bits stay out of kChanging: changingRights turns them into specific rights first, so
// a deny written in one form can cancel an allow written in the other.
constexpr quint32 kGenericAll = 0x10000000;
constexpr quint32 kGenericWrite = 0x40000000;
constexpr quint32 kChanging = kWriteData | kAppendData | kDeleteChild | kDelete | kWriteDac | kWriteOwner;

// The groups every ordinary signed-in user's token holds.
const std::array<std::pair<const char*, const char*>, 4> kOrdinaryUser{{
    {"S-1-1-0", "Everyone"},
    {"S-1-5-11", "Authenticated Users"},
    {"S-1-5-32-545", "Users"},
    {"S-1-5-4", "INTERACTIVE"},
}};

const char* ordinaryGroupName(const QString& sid) {
  for (const auto& [id, name] : kOrdinaryUser) {
    if (sid.compare(QLatin1String(id), Qt::CaseInsensitive) == 0) return name;
  }
  return nullptr;
}

// Generic rights as the file system maps them.
quint32 changingRights(quint32 mask) {
  // A mask of 0x40000000 comes out as 0x0006 (write and append); 0x001200A9, read and execute,
  // comes out as 0.
  quint32 rights = mask & kChanging;
  if (mask & kGenericAll) rights |= kChanging;
  if (mask & kGenericWrite) rights |= kWriteData | kAppendData;
  return rights;
}

}  // namespace

std::optional<QString> nonAdministratorWriter(const FolderAccess& access) {
  if (!access.readable) return QStringLiteral("possibly anyone (its permissions could not be read)");
  if (access.nullDacl) return QStringLiteral("Everyone");
  // In order, as the access check reads them: a right denied first stays denied; one allowed first is held.
  quint32 decided = 0;
  // `decided` is shared by the four groups because one user's token holds them all: a deny for
  // Everyone also cancels a later allow for Users. Deny 0x0002 followed by allow 0x0006 leaves
  // 0x0004, so the allowed group is still returned.
  for (const AccessEntry& entry : access.entries) {
    const char* group = ordinaryGroupName(entry.sid);
    if (entry.inheritOnly || !group) continue;
    const quint32 rights = changingRights(entry.mask) & ~decided;
    if (entry.allow && rights != 0) return QString::fromLatin1(group);
    // Only a deny adds bits here, since an allow with rights left has already returned.
    decided |= rights;
  }
  return std::nullopt;
}

#ifdef _WIN32
namespace {

FolderAccess accessFromAcl(PACL acl) {
  FolderAccess access;
  // A null list grants everything, while a list with no entries grants nothing; the second skips
  // the loop and returns empty entries.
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
    wchar_t* text = nullptr;
    if (ConvertSidToStringSidW(sid, &text)) {
      entry.sid = QString::fromWCharArray(text);
      LocalFree(text);
    }
    access.entries.push_back(entry);
  }
  return access;
}

}  // namespace

FolderAccess readFolderAccess(const QString& folder) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const std::wstring path = folder.toStdWString();
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    return FolderAccess{.readable = false};
  }
  // `acl` points into the descriptor's memory, so the entries are copied out before the descriptor
  // is freed.
  FolderAccess access = accessFromAcl(acl);
  LocalFree(descriptor);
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
    // SDDL without a "D:" part, such as "O:BA", has no DACL and counts as a null one.
    access = accessFromAcl(present ? acl : nullptr);
  }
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
  // Requiring `present` makes SDDL without a DACL return false. Otherwise the null `acl` would be
  // written, which opens the folder to everyone.
  bool done = GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) && present;
  if (done) {
    std::wstring path = folder.toStdWString();
    done = SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                 acl, nullptr) == ERROR_SUCCESS;
  }
  LocalFree(descriptor);
  return done;
}
#else
FolderAccess readFolderAccess(const QString& folder) {
  const QFileInfo info(folder);
  if (!info.exists()) return FolderAccess{.readable = false};
  FolderAccess access;
  // Write data alone is enough for nonAdministratorWriter to answer "Everyone"; the owner and
  // group bits are not looked at.
  if (info.permissions() & QFileDevice::WriteOther) access.entries.push_back({true, QStringLiteral("S-1-1-0"), kWriteData});
  return access;
}
#endif

}  // namespace talvex
