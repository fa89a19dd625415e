#include "models/json_text.h"

#include <QLocale>

namespace talvex {

QString jsonValueToText(const nlohmann::json& value) {
  if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string&>());
  if (value.is_number_integer()) {
    return value.is_number_unsigned() ? QString::number(value.get<uint64_t>())
                                      : QString::number(value.get<int64_t>());
  }
  if (value.is_number_float()) {
    // Shortest text that reads back as the same double.
    return QString::number(value.get<double>(), 'g', QLocale::FloatingPointShortest);
  }
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  if (value.is_null()) return QStringLiteral("null");
  return QString::fromStdString(value.dump());
}

}  // namespace talvex
