// The browsers' policies in the Windows registry, read and written with the registry API in the 64-bit view
// (Chrome and Edge read HKLM\SOFTWARE\Policies there, whichever build of them is installed).
#include <QtGlobal>
#ifdef Q_OS_WIN
#include <windows.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <string>
#include <vector>

#include "services/browser/browser_access.h"

namespace talvex {

namespace {

std::wstring wide(const QString& text) { return text.toStdWString(); }

// A type not listed keeps its number, so type 5 is shown as "type 5".
QString typeName(DWORD type) {
  switch (type) {
    case REG_SZ: return QStringLiteral("REG_SZ");
    case REG_EXPAND_SZ: return QStringLiteral("REG_EXPAND_SZ");
    case REG_MULTI_SZ: return QStringLiteral("REG_MULTI_SZ");
    case REG_DWORD: return QStringLiteral("REG_DWORD");
    case REG_QWORD: return QStringLiteral("REG_QWORD");
    case REG_BINARY: return QStringLiteral("REG_BINARY");
    case REG_NONE: return QStringLiteral("REG_NONE");
    default: return QStringLiteral("type %1").arg(type);
  }
}

// FormatMessageW allocates the buffer, so it must be released with LocalFree. IGNORE_INSERTS
// leaves placeholders in a system message alone, since no arguments are passed for them. Without a
// message the result is just the number, as in "error 5".
QString errorText(LONG code) {
  wchar_t* text = nullptr;
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  QString out = n ? QString::fromWCharArray(text, static_cast<int>(n)).trimmed() : QString();
  if (text) ::LocalFree(text);
  return QStringLiteral("error %1%2").arg(code).arg(out.isEmpty() ? QString() : QStringLiteral(": ") + out);
}

// Every value of one list key; an absent key is an empty list.
PolicyList readList(HKEY root, const QString& path) {
  PolicyList list;
  HKEY key = nullptr;
  const LONG open = ::RegOpenKeyExW(root, wide(path).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key);
  // Only a missing key counts as empty. Other failures, such as refused access, go into problem,
  // so that an unreadable list is not taken for one without entries.
  if (open == ERROR_FILE_NOT_FOUND || open == ERROR_PATH_NOT_FOUND) return list;
  if (open != ERROR_SUCCESS) {
    list.problem = errorText(open);
    return list;
  }
  DWORD count = 0, maxName = 0, maxData = 0;
  ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &maxName, &maxData, nullptr,
                     nullptr);
  // maxName is in characters without the terminator, maxData in bytes. Both buffers get spare
  // room: for data of 48 bytes the buffer has 52, of which 50 are offered to RegEnumValueW.
  std::vector<wchar_t> name(maxName + 2);
  std::vector<BYTE> data(maxData + 4);
  for (DWORD i = 0; i < count; ++i) {
    // RegEnumValueW overwrites both lengths with what it stored, so they are set to the buffer
    // sizes again for each value.
    DWORD nameLen = static_cast<DWORD>(name.size());
    DWORD dataLen = static_cast<DWORD>(data.size()) - 2;
    DWORD type = 0;
    const LONG r = ::RegEnumValueW(key, i, name.data(), &nameLen, nullptr, &type, data.data(), &dataLen);
    if (r == ERROR_NO_MORE_ITEMS) break;
    // A value that fails, for example because it grew after the sizes were taken, is recorded and
    // the rest are still read. A later failure replaces the earlier text.
    if (r != ERROR_SUCCESS) {
      list.problem = errorText(r);
      continue;
    }
    PolicyValue v;
    v.name = QString::fromWCharArray(name.data(), static_cast<int>(nameLen));
    v.typeName = typeName(type);
    // REG_EXPAND_SZ does not count as text either; such values keep their name and type, with data
    // left empty.
    v.isText = type == REG_SZ;
    if (v.isText) {
      // A stored string need not end in a terminator.
      const auto* chars = reinterpret_cast<const wchar_t*>(data.data());
      // dataLen is in bytes: 48 bytes are 24 characters, and dropping one terminator leaves 23.
      int len = static_cast<int>(dataLen / sizeof(wchar_t));
      while (len > 0 && chars[len - 1] == L'\0') --len;
      v.data = QString::fromWCharArray(chars, len);
    }
    list.values << v;
  }
  ::RegCloseKey(key);
  return list;
}

// Reads a key's unnamed default value as a path. The result is empty when the key or value is
// missing, too long for the buffer or not a string.
QString readDefaultString(HKEY root, const QString& path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, wide(path).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return {};
  wchar_t buffer[MAX_PATH * 2] = {};
  // One character of the zero-filled buffer is held back, so a value stored without a terminator
  // still ends in one: of 1040 bytes, 1038 are offered.
  DWORD size = sizeof(buffer) - sizeof(wchar_t);
  DWORD type = 0;
  const LONG r = ::RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  ::RegCloseKey(key);
  if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
  QString text = QString::fromWCharArray(buffer);
  // The registry returns this type with its variables unexpanded, such as %ProgramFiles%. If the
  // expansion fails, the raw text is kept.
  if (type == REG_EXPAND_SZ) {
    wchar_t expanded[MAX_PATH * 2] = {};
    if (::ExpandEnvironmentStringsW(buffer, expanded, MAX_PATH * 2)) text = QString::fromWCharArray(expanded);
  }
  // Quotes around the path would make the existence check in read fail.
  return text.trimmed().remove(QLatin1Char('"'));
}

std::optional<QVersionNumber> fileVersion(const QString& path) {
  const std::wstring file = wide(path);
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (!size) return std::nullopt;
  std::vector<BYTE> block(size);
  if (!::GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return std::nullopt;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT len = 0;
  if (!::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &len) || !info || len < sizeof(*info))
    return std::nullopt;
  // Each 32-bit half holds two 16-bit parts, high word first: 0x00920000 in dwFileVersionMS gives
  // 146.0.
  return QVersionNumber(
      {static_cast<int>(HIWORD(info->dwFileVersionMS)), static_cast<int>(LOWORD(info->dwFileVersionMS)),
       static_cast<int>(HIWORD(info->dwFileVersionLS)), static_cast<int>(LOWORD(info->dwFileVersionLS))});
}

// Whether a Group Policy registry file (the local one, or a domain policy's cached copy) sets the list: Group
// Policy rewrites the lists it sets at its next refresh, and leaves the others alone.
bool registryPolMentions(const QString& file, const QString& key) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = f.read(8 * 1024 * 1024);
  // fromUtf16 counts 16-bit units, hence half the byte count. The search below includes the null
  // or ";" after the key, so a longer key name with the same beginning does not match.
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
  // "[key;value;type;size;data]": the key ends at the first ";".
  return text.contains(key + QChar(u'\0'), Qt::CaseInsensitive) ||
         text.contains(key + QLatin1Char(';'), Qt::CaseInsensitive);
}

// Whether a device management service set the policy (through the browser's ingested templates or its
// settings catalogue): the policy manager keeps one value per policy it applied, under an area of the browser.
bool deviceManagementSets(Browser browser, const QString& policy) {
  HKEY device = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\PolicyManager\\current\\device", 0,
                      KEY_READ | KEY_WOW64_64KEY, &device) != ERROR_SUCCESS)
    return false;
  bool found = false;
  wchar_t name[512];
  for (DWORD i = 0; !found; ++i) {
    DWORD len = 512;
    // len goes in as the buffer size and comes back as the name's length, so it is reset for each
    // subkey. A failure, running out of subkeys included, ends the search as not found.
    if (::RegEnumKeyExW(device, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const QString area = QString::fromWCharArray(name, static_cast<int>(len));
    const QString lower = area.toLower();
    // For Edge the word may stand anywhere, so "microsoft_edge" passes; Chrome's areas must begin
    // with "chrome".
    if (!(browser == Browser::chrome ? lower.startsWith(QLatin1String("chrome"))
                                     : lower.contains(QLatin1String("edge"))))
      continue;
    const PolicyList values = readList(device, area);
    for (const auto& v : values.values) {
      // A prefix is enough, so a value name with something after the policy name counts too.
      if (v.name.startsWith(policy, Qt::CaseInsensitive)) found = true;
    }
  }
  ::RegCloseKey(device);
  return found;
}

// Who sets the one list the manager writes, when anyone does.
std::optional<QString> managementOf(Browser browser) {
  const QString key =
      browserPolicyKey(browser) + QLatin1Char('\\') + QString::fromLatin1(browser_policy::loopbackAllowed);
  const QString windows = qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows"));
  QStringList pols{windows + QStringLiteral("\\System32\\GroupPolicy\\Machine\\Registry.pol")};
  const QString history = qEnvironmentVariable("ProgramData", QStringLiteral("C:\\ProgramData")) +
                          QStringLiteral("\\Microsoft\\Group Policy\\History");
  // A missing history folder yields no files, and then only the local policy file is checked.
  QDirIterator it(history, {QStringLiteral("Registry.pol")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) pols << it.next();
  for (const auto& pol : pols) {
    if (registryPolMentions(pol, key)) return QStringLiteral("Group Policy");
  }
  // Reached only when no policy file names the list, so Group Policy is the one reported when both
  // set it.
  if (deviceManagementSets(browser, QString::fromLatin1(browser_policy::loopbackAllowed)))
    return QStringLiteral("device management (MDM)");
  return std::nullopt;
}

// Reads both hives but writes only HKLM. Each call opens and closes its own keys and nothing is
// cached, so a reading after a write shows its effect.
class RegistryPolicyStore : public BrowserPolicyStore {
 public:
  QList<BrowserPolicies> read() override {
    QList<BrowserPolicies> out;
    for (const Browser browser : kBrowsers) {
      BrowserPolicies b{.browser = browser};
      const QString appPath =
          QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + browserExecutableName(browser);
      // Per-machine installs register under HKLM, per-user ones under HKCU.
      for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        const QString exe = readDefaultString(root, appPath);
        // An entry can outlast the program it names, so the file must exist too. The machine-wide
        // entry wins when both do.
        if (!exe.isEmpty() && QFileInfo::exists(exe)) {
          b.installed = true;
          b.executable = QDir::toNativeSeparators(exe);
          b.version = fileVersion(exe);
          break;
        }
      }
      const QString key = browserPolicyKey(browser);
      for (const QString& policy : browserAllowPolicies() + browserBlockPolicies()) {
        const QString path = key + QLatin1Char('\\') + policy;
        // Lists without values are left out of the maps, but one that could not be read is kept
        // for its problem text.
        if (auto list = readList(HKEY_LOCAL_MACHINE, path); list.present() || !list.problem.isEmpty())
          b.machine.insert(policy, list);
        if (auto list = readList(HKEY_CURRENT_USER, path); list.present() || !list.problem.isEmpty())
          b.user.insert(policy, list);
      }
      b.managedBy = managementOf(browser);
      out << b;
    }
    return out;
  }

  // A value that already has this name is overwritten, so the caller must pick a free one when
  // adding.
  StoreWrite setValue(Browser browser, const QString& policy, const QString& name, const QString& data) override {
    HKEY key = nullptr;
    const LONG open =
        ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, wide(browserPolicyKey(browser) + QLatin1Char('\\') + policy).c_str(), 0,
                          nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr);
    if (open == ERROR_ACCESS_DENIED) return StoreWrite::denied;
    if (open != ERROR_SUCCESS) return StoreWrite::failed;
    const std::wstring value = wide(data);
    const LONG set = ::RegSetValueExW(key, wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
    if (set == ERROR_ACCESS_DENIED) return StoreWrite::denied;
    return set == ERROR_SUCCESS ? StoreWrite::ok : StoreWrite::failed;
  }

  StoreWrite deleteValue(Browser browser, const QString& policy, const QString& name) override {
    HKEY key = nullptr;
    const LONG open = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                                      wide(browserPolicyKey(browser) + QLatin1Char('\\') + policy).c_str(), 0,
                                      KEY_SET_VALUE | KEY_WOW64_64KEY, &key);
    if (open == ERROR_ACCESS_DENIED) return StoreWrite::denied;
    // Without the key the value is gone already, which is the state asked for, so repeating a
    // removal succeeds. A missing value is treated the same way below.
    if (open == ERROR_FILE_NOT_FOUND) return StoreWrite::ok;
    if (open != ERROR_SUCCESS) return StoreWrite::failed;
    // Only the value goes; the key stays, even when this was its last one.
    const LONG del = ::RegDeleteValueW(key, wide(name).c_str());
    ::RegCloseKey(key);
    if (del == ERROR_ACCESS_DENIED) return StoreWrite::denied;
    return del == ERROR_SUCCESS || del == ERROR_FILE_NOT_FOUND ? StoreWrite::ok : StoreWrite::failed;
  }
};

}  // namespace

std::unique_ptr<BrowserPolicyStore> systemBrowserPolicyStore() { return std::make_unique<RegistryPolicyStore>(); }

}  // namespace talvex

#endif  // Q_OS_WIN
