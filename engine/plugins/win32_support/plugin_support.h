// Small helpers shared by the Win32 back ends of the native plug-ins: JSON replies and UTF-8 <-> UTF-16.
#pragma once

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "talvex_engine.h"

namespace talvex::plugin {

// Converts in two passes: the first call has no buffer and returns the length in UTF-16 units, the
// second fills a string of that length. Passing the byte count explicitly keeps a terminator out
// of the result and lets embedded NULs through.
inline std::wstring Utf8ToWide(const std::string& text) {
  // The Windows call treats a source length of 0 as an error, so empty text is answered here.
  if (text.empty()) {
    return {};
  }
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

inline std::string WideToUtf8(const std::wstring& text) {
  if (text.empty()) {
    return {};
  }
  // Same two passes as Utf8ToWide, counting bytes this time: one euro sign gives a length of 3.
  // The last two arguments must be null for CP_UTF8.
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr,
                        nullptr);
  return utf8;
}

// Wrong or missing arguments; answered as "bad arguments: <what>".
class BadArguments : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One method call: parsed arguments plus the reply channel. Every call is answered exactly once.
class MethodCall {
 public:
  MethodCall(const char* method, const char* argsJson, TalvexReplyFn reply, void* replyData)
      : method_(method != nullptr ? method : ""), reply_(reply), replyData_(replyData) {
    // NULL, "" and null all mean "no arguments".
    const bool empty = argsJson == nullptr || *argsJson == '\0';
    // With exceptions off, a syntax error yields a discarded value instead of a throw; that is not
    // null, so it survives the next test for argsValid to find.
    args_ = empty ? nlohmann::json::object() : nlohmann::json::parse(argsJson, nullptr, false);
    if (args_.is_null()) {
      args_ = nlohmann::json::object();
    }
  }

  const std::string& method() const { return method_; }
  // Must hold before the readers below are used, as they look up keys in an object; text such as
  // [1] parses but fails here.
  bool argsValid() const { return !args_.is_discarded() && args_.is_object(); }
  const nlohmann::json& args() const { return args_; }

  double Number(const char* key) const {
    const auto found = args_.find(key);
    if (found == args_.end() || !found->is_number() || !std::isfinite(found->get<double>())) {
      throw BadArguments(std::string(key) + " must be a finite number");
    }
    return found->get<double>();
  }
  double Size(const char* key) const {
    const double value = Number(key);
    if (value < 0) {
      throw BadArguments(std::string(key) + " must not be negative");
    }
    return value;
  }
  bool Bool(const char* key) const {
    const auto found = args_.find(key);
    if (found == args_.end() || !found->is_boolean()) {
      throw BadArguments(std::string(key) + " must be true or false");
    }
    return found->get<bool>();
  }
  std::string String(const char* key) const {
    const auto found = args_.find(key);
    if (found == args_.end() || !found->is_string()) {
      throw BadArguments(std::string(key) + " must be a string");
    }
    return found->get<std::string>();
  }
  // Accepts JSON integers only, so 5 passes and 5.0 is refused. An unsigned value too big for long
  // long turns negative in the conversion, as 18446744073709551615 becomes -1, and fails the first
  // range test.
  uint32_t UInt32(const char* key) const {
    const auto found = args_.find(key);
    if (found == args_.end() || !found->is_number_integer() || found->get<long long>() < 0 ||
        found->get<long long>() > 0xFFFFFFFFLL) {
      throw BadArguments(std::string(key) + " must be an integer from 0 to 4294967295");
    }
    return static_cast<uint32_t>(found->get<long long>());
  }

  // The dumped text lives only until reply_ returns. dump() throws on invalid UTF-8 before reply_
  // runs, so Dispatch can still answer with an error.
  void Success(const nlohmann::json& result = nullptr) { reply_(replyData_, true, result.dump().c_str()); }
  void Error(const std::string& message) { reply_(replyData_, false, message.c_str()); }
  void UnknownMethod() { Error("unknown method: " + method_); }

 private:
  std::string method_;
  nlohmann::json args_;
  TalvexReplyFn reply_;
  void* replyData_;
};

// Runs a method body; bad arguments become an error answer, never a crash. Bodies read all their arguments
// before they act or answer.
template <typename Body>
void Dispatch(const char* method, const char* argsJson, TalvexReplyFn reply, void* replyData, Body&& body) {
  // Built outside the try block so that the handlers can still answer through it.
  MethodCall call(method, argsJson, reply, replyData);
  if (!call.argsValid()) {
    call.Error("bad arguments: not a JSON object");
    return;
  }
  try {
    body(call);
  } catch (const BadArguments& error) {
    // Has to come before the std::exception handler, which would also match this type and answer
    // without the prefix.
    call.Error(std::string("bad arguments: ") + error.what());
  } catch (const std::exception& error) {
    call.Error(error.what());
  }
}

}  // namespace talvex::plugin
