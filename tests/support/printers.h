/*
 * Lets GoogleTest show Qt texts and the service records as readable text when a comparison fails.
 * It finds PrintTo by argument-dependent lookup, so each overload stands in the namespace of the
 * type it prints.
 */
#pragma once

// Readable gtest output for the core's records and Qt texts.
#include <QString>
#include <QStringList>
#include <ostream>

#include "models/service_status.h"
#include "services/system/windows_service_controller.h"

// Expands to nothing unless Qt was built inside a namespace of its own.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
// The items "a" and "b" print as [a|b]. An empty list and a list of one empty string both print as
// [].
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}
QT_END_NAMESPACE

namespace talvex {

inline void PrintTo(const ServiceControlResult& r, std::ostream* os) { *os << r.toString().toStdString(); }

inline void PrintTo(const BridgeServiceStatus& s, std::ostream* os) {
  *os << "BridgeServiceStatus(online=" << s.isOnline << ", version=" << s.version.toStdString()
      << ", printer=" << s.defaultPrinter.toStdString() << ", latency=" << s.latencyMs
      << ", error=" << (s.error ? s.error->toStdString() : std::string("<none>")) << ')';
}

inline void PrintTo(const WhatsAppServiceStatus& s, std::ostream* os) {
  const auto opt = [](const std::optional<QString>& v) { return v ? v->toStdString() : std::string("<none>"); };
  *os << "WhatsAppServiceStatus(online=" << s.isOnline << ", ready=" << s.isReady
      << ", status=" << s.status.toStdString() << ", phone=" << opt(s.phone) << ", qr=" << opt(s.qr)
      << ", error=" << opt(s.error) << ')';
}

}  // namespace talvex
