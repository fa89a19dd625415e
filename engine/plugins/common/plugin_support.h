#pragma once

// Argument reading and replies shared by the plug-ins' back ends (no toolkit types, builds with mingw too).

#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "talvex_engine.h"

namespace talvex::plugins {

using json = nlohmann::json;

// The caller's arguments are wrong; answered as "bad arguments: <what>".
class BadArguments : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// NULL, "" and null count as {}; anything but an object is refused.
inline json parseArguments(const char* text) {
  if (!text || !text[0]) return json::object();
  json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) throw BadArguments("not JSON");
  if (parsed.is_null()) return json::object();
  if (!parsed.is_object()) throw BadArguments("not a JSON object");
  return parsed;
}

inline double finiteNumber(const json& args, const char* key) {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_number()) throw BadArguments(std::string(key) + " must be a number");
  const double value = it->get<double>();
  if (!std::isfinite(value)) throw BadArguments(std::string(key) + " must be finite");
  return value;
}

// A size or length in pixels: finite, not negative, small enough for an int.
inline int pixelLength(const json& args, const char* key) {
  const double value = finiteNumber(args, key);
  if (value < 0 || value > 1e6) throw BadArguments(std::string(key) + " is out of range");
  return static_cast<int>(std::lround(value));
}

inline int pixelCoordinate(const json& args, const char* key) {
  const double value = finiteNumber(args, key);
  if (value < -1e6 || value > 1e6) throw BadArguments(std::string(key) + " is out of range");
  return static_cast<int>(std::lround(value));
}

inline bool boolean(const json& args, const char* key) {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_boolean()) throw BadArguments(std::string(key) + " must be true or false");
  return it->get<bool>();
}

inline std::string text(const json& args, const char* key) {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_string()) throw BadArguments(std::string(key) + " must be a string");
  return it->get<std::string>();
}

inline void replyResult(TalvexReplyFn reply, void* replyData, const json& result) {
  const std::string body = result.dump(-1, ' ', false, json::error_handler_t::replace);
  reply(replyData, true, body.c_str());
}

inline void replyError(TalvexReplyFn reply, void* replyData, const std::string& message) {
  reply(replyData, false, message.c_str());
}

}  // namespace talvex::plugins
