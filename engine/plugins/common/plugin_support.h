#pragma once

// Argument reading and replies shared by every plug-in back end, Qt and Win32 (no toolkit types, builds with
// mingw too).

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "talvex_engine.h"

namespace talvex::plugins {

using json = nlohmann::json;

// The caller's arguments are wrong; answered as "bad arguments: <what>". These readers are the one set of
// argument rules for every back end, Qt and Win32 alike.
class BadArguments : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// NULL, "" and null count as {}; anything but a JSON object (malformed text included) is refused.
inline json parseArguments(const char* text) {
  if (!text || !text[0]) return json::object();
  json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_null()) return json::object();
  if (parsed.is_discarded() || !parsed.is_object()) throw BadArguments("not a JSON object");
  return parsed;
}

inline double finiteNumber(const json& args, const char* key) {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_number() || !std::isfinite(it->get<double>())) {
    throw BadArguments(std::string(key) + " must be a finite number");
  }
  return it->get<double>();
}

// A size in logical pixels, unrounded: not negative, small enough for an int once scaled.
inline double pixelSize(const json& args, const char* key) {
  const double value = finiteNumber(args, key);
  if (value < 0) throw BadArguments(std::string(key) + " must not be negative");
  if (value > 1e6) throw BadArguments(std::string(key) + " is out of range");
  return value;
}

// A position in logical pixels, unrounded.
inline double pixelPosition(const json& args, const char* key) {
  const double value = finiteNumber(args, key);
  if (value < -1e6 || value > 1e6) throw BadArguments(std::string(key) + " is out of range");
  return value;
}

inline int pixelLength(const json& args, const char* key) {
  return static_cast<int>(std::lround(pixelSize(args, key)));
}

inline int pixelCoordinate(const json& args, const char* key) {
  return static_cast<int>(std::lround(pixelPosition(args, key)));
}

// A whole number from 0 to 2^32 - 1, written as an integer or as a number with no fraction.
inline std::uint32_t unsignedInt32(const json& args, const char* key) {
  const auto it = args.find(key);
  const bool fits = it != args.end() && it->is_number() && std::isfinite(it->get<double>()) && it->get<double>() >= 0 &&
                    it->get<double>() <= 4294967295.0 && it->get<double>() == std::floor(it->get<double>());
  if (!fits) throw BadArguments(std::string(key) + " must be an integer from 0 to 4294967295");
  return it->is_number_unsigned() || it->is_number_integer() ? it->get<std::uint32_t>()
                                                             : static_cast<std::uint32_t>(it->get<double>());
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

inline std::string unknownMethodText(const std::string& method) { return "unknown method: " + method; }

// The answer to a method the interface does not have.
inline void replyUnknownMethod(TalvexReplyFn reply, void* replyData, const std::string& method) {
  replyError(reply, replyData, unknownMethodText(method));
}

// Runs a method's body under the argument rules: wrong arguments are answered "bad arguments: <what>", never
// thrown at the engine.
template <typename Body>
void answerCall(TalvexReplyFn reply, void* replyData, Body&& body) {
  try {
    body();
  } catch (const BadArguments& e) {
    replyError(reply, replyData, std::string("bad arguments: ") + e.what());
  }
}

}  // namespace talvex::plugins
