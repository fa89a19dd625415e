// The Win32 back ends' side of a method call, over the argument rules of ../common/plugin_support.h, and
// UTF-8 <-> UTF-16.
#pragma once

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "../common/plugin_support.h"
#include "talvex_engine.h"

namespace talvex::plugin {

inline std::wstring Utf8ToWide(const std::string& text) {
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
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr, nullptr);
  return utf8;
}

using talvex::plugins::BadArguments;

// One method call: parsed arguments plus the reply channel. Every call is answered exactly once.
class MethodCall {
 public:
  MethodCall(const char* method, nlohmann::json args, TalvexReplyFn reply, void* replyData)
      : method_(method != nullptr ? method : ""), args_(std::move(args)), reply_(reply), replyData_(replyData) {}

  const std::string& method() const { return method_; }
  const nlohmann::json& args() const { return args_; }

  double Position(const char* key) const { return plugins::pixelPosition(args_, key); }
  double Size(const char* key) const { return plugins::pixelSize(args_, key); }
  bool Bool(const char* key) const { return plugins::boolean(args_, key); }
  std::string String(const char* key) const { return plugins::text(args_, key); }
  uint32_t UInt32(const char* key) const { return plugins::unsignedInt32(args_, key); }

  void Success(const nlohmann::json& result = nullptr) { reply_(replyData_, true, result.dump().c_str()); }
  void Error(const std::string& message) { reply_(replyData_, false, message.c_str()); }
  void UnknownMethod() { plugins::replyUnknownMethod(reply_, replyData_, method_); }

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
  plugins::answerCall(reply, replyData, [&] {
    MethodCall call(method, plugins::parseArguments(argsJson), reply, replyData);
    try {
      body(call);
    } catch (const BadArguments&) {
      throw;  // answered by the argument rules
    } catch (const std::exception& error) {
      call.Error(error.what());
    }
  });
}

}  // namespace talvex::plugin
