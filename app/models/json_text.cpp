#include "models/json_text.h"

#include <QLocale>
#include <string>
#include <vector>

namespace talvex {

namespace {

// Same text as dump(), without its recursion: a peer can nest arrays deep enough to exhaust the stack.
std::string compactText(const nlohmann::json& root) {
  struct Open {
    const nlohmann::json* container;
    nlohmann::json::const_iterator next;
  };
  std::string out;
  std::vector<Open> open;
  const auto enter = [&](const nlohmann::json& v) {
    if (v.is_structured()) {
      out += v.is_object() ? '{' : '[';
      open.push_back({&v, v.cbegin()});
    } else {
      out += v.dump();
    }
  };
  enter(root);
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next == top.container->cend()) {
      out += top.container->is_object() ? '}' : ']';
      open.pop_back();
      continue;
    }
    if (top.next != top.container->cbegin()) out += ',';
    const auto item = top.next++;
    if (top.container->is_object()) {
      out += nlohmann::json(item.key()).dump();
      out += ':';
    }
    enter(*item);  // may grow `open`; `top` is not used after this
  }
  return out;
}

}  // namespace

QString jsonValueToText(const nlohmann::json& value) {
  if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string&>());
  if (value.is_number_integer()) {
    return value.is_number_unsigned() ? QString::number(value.get<uint64_t>()) : QString::number(value.get<int64_t>());
  }
  if (value.is_number_float()) {
    // Shortest text that reads back as the same double.
    return QString::number(value.get<double>(), 'g', QLocale::FloatingPointShortest);
  }
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  if (value.is_null()) return QStringLiteral("null");
  return QString::fromStdString(compactText(value));
}

std::optional<QString> optionalTextAt(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return jsonValueToText(*it);
}

}  // namespace talvex
