#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace talvex {

// A JSON value as a person reads it: a string as is, numbers in plain decimal, true/false.
QString jsonValueToText(const nlohmann::json& value);

// The member `key` of `object` as text; nothing when it is missing or null.
std::optional<QString> optionalTextAt(const nlohmann::json& object, const char* key);

}  // namespace talvex
