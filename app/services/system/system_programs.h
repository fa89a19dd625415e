#pragma once

#include <QString>
#include <QStringList>

#include "services/system/process_runner.h"

// The Windows programs the services run, by full path, and the printer query's command line. Plain functions:
// GCC 12 mishandles some string literals written inside coroutine bodies ("array used as initializer"), so a
// coroutine never spells a text itself.

namespace talvex::systemPrograms {

inline QString scExecutable() { return systemProgram(QStringLiteral("sc.exe")); }

inline QString powerShellExecutable() {
  return systemProgram(QStringLiteral("WindowsPowerShell\\v1.0\\powershell.exe"));
}

// Windows PowerShell by its full path; elsewhere the tests' stand-in for the printer list, found on PATH.
inline QString printerQueryProgram() {
#ifdef _WIN32
  return powerShellExecutable();
#else
  return QStringLiteral("powershell");
#endif
}

// PowerShell writes redirected output in the console's OEM code page, which cannot hold most printer names
// (accents, Cyrillic, CJK): it is asked for UTF-8 without a byte order mark.
inline QStringList printerQueryArguments() {
  return {QStringLiteral("-NoProfile"), QStringLiteral("-Command"),
          QStringLiteral("[Console]::OutputEncoding = [System.Text.UTF8Encoding]::new($false); "
                         "Get-Printer | Select-Object -ExpandProperty Name")};
}

}  // namespace talvex::systemPrograms
