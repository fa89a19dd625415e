#pragma once

#include <QString>
#include <QStringList>

// GCC 12 mishandles some string literals written inside coroutine bodies ("array used as initializer"), so a
// coroutine never spells a text itself: it combines texts that plain functions return. The services' texts of
// that kind stand here, one line each.

namespace talvex::coroutineText {

inline QString closing() { return QStringLiteral("Cancelled: the manager is closing"); }

inline QString printerQueryProgram() { return QStringLiteral("powershell"); }

inline QStringList printerQueryArguments() {
  return {QStringLiteral("-NoProfile"), QStringLiteral("-Command"),
          QStringLiteral("Get-Printer | Select-Object -ExpandProperty Name")};
}

}  // namespace talvex::coroutineText
