#include "services/support/system_snapshot.h"

#include <QLocale>
#include <QSettings>
#include <QStringList>
#include <QSysInfo>
#include <QTimeZone>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace talvex {

namespace {

QString line(const QString& label, const QString& value) { return label + QStringLiteral(": ") + value + u'\n'; }

#ifdef _WIN32
QString lastErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  QString text = n ? QString::fromWCharArray(buffer, static_cast<qsizetype>(n)).trimmed() : QString();
  if (buffer) LocalFree(buffer);
  return QStringLiteral("error %1%2").arg(code).arg(text.isEmpty() ? QString() : QStringLiteral(": ") + text);
}

struct ScHandle {
  SC_HANDLE handle = nullptr;
  ~ScHandle() {
    if (handle) CloseServiceHandle(handle);
  }
};

QString startTypeText(DWORD type) {
  switch (type) {
    case SERVICE_AUTO_START: return QStringLiteral("automatic");
    case SERVICE_DEMAND_START: return QStringLiteral("manual");
    case SERVICE_DISABLED: return QStringLiteral("disabled");
    case SERVICE_BOOT_START: return QStringLiteral("boot");
    case SERVICE_SYSTEM_START: return QStringLiteral("system");
    default: return QStringLiteral("unknown (%1)").arg(type);
  }
}

QString stateText(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED: return QStringLiteral("stopped");
    case SERVICE_START_PENDING: return QStringLiteral("start pending");
    case SERVICE_STOP_PENDING: return QStringLiteral("stop pending");
    case SERVICE_RUNNING: return QStringLiteral("running");
    case SERVICE_CONTINUE_PENDING: return QStringLiteral("continue pending");
    case SERVICE_PAUSE_PENDING: return QStringLiteral("pause pending");
    case SERVICE_PAUSED: return QStringLiteral("paused");
    default: return QStringLiteral("unknown (%1)").arg(state);
  }
}

QString actionText(const SC_ACTION& action) {
  QString kind;
  switch (action.Type) {
    case SC_ACTION_NONE: kind = QStringLiteral("take no action"); break;
    case SC_ACTION_RESTART: kind = QStringLiteral("restart the service"); break;
    case SC_ACTION_REBOOT: kind = QStringLiteral("restart the computer"); break;
    case SC_ACTION_RUN_COMMAND: kind = QStringLiteral("run a program"); break;
    default: kind = QStringLiteral("action %1").arg(static_cast<int>(action.Type)); break;
  }
  return QStringLiteral("%1 after %2 ms").arg(kind).arg(action.Delay);
}

// A query whose size is asked first: the buffer it filled, or empty with the error left in GetLastError.
template <typename Query>
std::vector<BYTE> sizedQuery(Query query) {
  DWORD needed = 0;
  if (!query(nullptr, 0, &needed) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
  std::vector<BYTE> buffer(needed ? needed : 1);
  if (!query(buffer.data(), static_cast<DWORD>(buffer.size()), &needed)) return {};
  return buffer;
}
#endif

}  // namespace

#ifdef _WIN32
PartText readServiceConfiguration(const QString& serviceName) {
  ScHandle manager{OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)};
  if (!manager.handle)
    return {std::nullopt,
            QStringLiteral("the service manager could not be opened (%1)").arg(lastErrorText(GetLastError()))};
  const std::wstring name = serviceName.toStdWString();
  ScHandle service{OpenServiceW(manager.handle, name.c_str(), SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS)};
  if (!service.handle) {
    const DWORD code = GetLastError();
    if (code == ERROR_SERVICE_DOES_NOT_EXIST)
      return {line(QStringLiteral("Service"), serviceName) +
                  QStringLiteral("Not installed: the service manager does not know this service.\n"),
              {}};
    return {std::nullopt, QStringLiteral("the service could not be opened (%1)").arg(lastErrorText(code))};
  }
  QString text = line(QStringLiteral("Service"), serviceName);
  const auto config = sizedQuery([&](BYTE* b, DWORD size, DWORD* needed) {
    return QueryServiceConfigW(service.handle, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(b), size, needed) != 0;
  });
  if (config.empty()) {
    text += line(QStringLiteral("Configuration"),
                 QStringLiteral("could not be read (%1)").arg(lastErrorText(GetLastError())));
  } else {
    const auto* c = reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(config.data());
    const auto str = [](const wchar_t* s) { return s ? QString::fromWCharArray(s) : QString(); };
    text += line(QStringLiteral("Display name"), str(c->lpDisplayName));
    text += line(QStringLiteral("Binary path"), str(c->lpBinaryPathName));
    text += line(QStringLiteral("Start type"), startTypeText(c->dwStartType));
    text += line(QStringLiteral("Account"), str(c->lpServiceStartName));
  }
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (QueryServiceStatusEx(service.handle, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                           &needed)) {
    text += line(QStringLiteral("State"), stateText(status.dwCurrentState));
    text += line(QStringLiteral("Process id"), QString::number(status.dwProcessId));
    text += line(
        QStringLiteral("Exit code"),
        QStringLiteral("%1 (service-specific %2)").arg(status.dwWin32ExitCode).arg(status.dwServiceSpecificExitCode));
  } else {
    text += line(QStringLiteral("State"), QStringLiteral("could not be read (%1)").arg(lastErrorText(GetLastError())));
  }
  const auto failure = sizedQuery([&](BYTE* b, DWORD size, DWORD* n) {
    return QueryServiceConfig2W(service.handle, SERVICE_CONFIG_FAILURE_ACTIONS, b, size, n) != 0;
  });
  if (failure.empty()) {
    text += line(QStringLiteral("Recovery actions"),
                 QStringLiteral("could not be read (%1)").arg(lastErrorText(GetLastError())));
  } else {
    const auto* f = reinterpret_cast<const SERVICE_FAILURE_ACTIONSW*>(failure.data());
    QStringList actions;
    for (DWORD i = 0; i < f->cActions; ++i) actions << actionText(f->lpsaActions[i]);
    text += line(QStringLiteral("Recovery actions"),
                 actions.isEmpty() ? QStringLiteral("none") : actions.join(QStringLiteral("; ")));
    text += line(QStringLiteral("Recovery reset period"),
                 f->dwResetPeriod == INFINITE ? QStringLiteral("never") : QStringLiteral("%1 s").arg(f->dwResetPeriod));
  }
  return {text, {}};
}
#else
PartText readServiceConfiguration(const QString& serviceName) {
  return {line(QStringLiteral("Service"), serviceName) +
              QStringLiteral("Not on this system: there is no Windows service manager here.\n"),
          {}};
}
#endif

QString systemDetailsText(const std::optional<QString>& screenScale) {
  QString text;
  text += line(QStringLiteral("Computer"), computerName());
  text += line(QStringLiteral("Operating system"), QSysInfo::prettyProductName());
  text += line(QStringLiteral("Kernel"), QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion());
  text += line(QStringLiteral("Architecture"), QSysInfo::currentCpuArchitecture());
#ifdef _WIN32
  // The build with its update revision, as winver shows it ("19045.3803").
  const QSettings version(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
                          QSettings::NativeFormat);
  const QString build = version.value(QStringLiteral("CurrentBuildNumber")).toString();
  const QString ubr = version.value(QStringLiteral("UBR")).toString();
  text += line(QStringLiteral("Windows build"), ubr.isEmpty() ? build : build + u'.' + ubr);
  text += line(QStringLiteral("Windows release"),
               version.value(QStringLiteral("DisplayVersion"), version.value(QStringLiteral("ReleaseId"))).toString());
  wchar_t localeName[LOCALE_NAME_MAX_LENGTH] = {};
  const QString userLocale =
      GetUserDefaultLocaleName(localeName, LOCALE_NAME_MAX_LENGTH) ? QString::fromWCharArray(localeName) : QString();
  const QString systemLocale =
      GetSystemDefaultLocaleName(localeName, LOCALE_NAME_MAX_LENGTH) ? QString::fromWCharArray(localeName) : QString();
  text += line(QStringLiteral("Locale"), QStringLiteral("%1 (user), %2 (system)").arg(userLocale, systemLocale));
  text += line(QStringLiteral("ANSI code page"), QString::number(GetACP()));
  text += line(QStringLiteral("OEM code page"), QString::number(GetOEMCP()));
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  const QString systemScale = dpi > 0 ? QStringLiteral("%1 % (%2 dpi, the system's)").arg(dpi * 100 / 96).arg(dpi)
                                      : QStringLiteral("unknown");
  text += line(QStringLiteral("Screen scale"), screenScale.value_or(systemScale));
  if (screenScale) text += line(QStringLiteral("System scale"), systemScale);
#else
  text += line(QStringLiteral("Locale"), QLocale::system().name());
  text += line(QStringLiteral("ANSI code page"), QStringLiteral("not on this system"));
  text += line(QStringLiteral("OEM code page"), QStringLiteral("not on this system"));
  text += line(QStringLiteral("Screen scale"), screenScale.value_or(QStringLiteral("unknown (no window)")));
#endif
  text += line(QStringLiteral("Time zone"), QString::fromUtf8(QTimeZone::systemTimeZoneId()));
  return text;
}

QString computerName() {
#ifdef _WIN32
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (GetComputerNameW(name, &size)) return QString::fromWCharArray(name, static_cast<qsizetype>(size));
#endif
  return QSysInfo::machineHostName();
}

}  // namespace talvex
