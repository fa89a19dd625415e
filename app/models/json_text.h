#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace talvex {

// A JSON value as a person reads it: a string as is, numbers in plain decimal, true/false.
QString jsonValueToText(const nlohmann::json& value);

}  // namespace talvex
