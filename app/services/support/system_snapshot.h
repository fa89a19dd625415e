#pragma once

#include <QString>
#include <optional>

namespace talvex {

// One part of a support bundle as read from the system: its text, or why it could not be read.
struct PartText {
  std::optional<QString> text;
  QString problem;  // set when `text` is empty: "access denied", "no event log on this system", ...
};

// What the service manager has for one service: binary path, start type, account, state, process id and
// recovery actions. Off Windows the text says there is no such service manager.
PartText readServiceConfiguration(const QString& serviceName);

// Windows version and build, locale, the ANSI and OEM code pages, the screen scale (`screenScale` when the
// caller knows it, e.g. from the window's screen; else the system's), the time zone.
QString systemDetailsText(const std::optional<QString>& screenScale);

// The computer's name as Windows shows it (COMPUTERNAME), or the host name elsewhere.
QString computerName();

}  // namespace talvex
