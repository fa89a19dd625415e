// Small helpers shared by the Win32 back ends of the native plug-ins: JSON replies and UTF-8 <-> UTF-16.
#pragma once

#include <windows.h>

#include <exception>
#include <nlohmann/json.hpp>
#include <string>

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
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr,
                        nullptr);
  return utf8;
}

// One method call: parsed arguments plus the reply channel. Every call is answered exactly once.
class MethodCall {
 public:
  MethodCall(const char* method, const char* argsJson, TalvexReplyFn reply, void* replyData)
      : method_(method != nullptr ? method : ""), reply_(reply), replyData_(replyData) {
    args_ = nlohmann::json::parse(argsJson != nullptr && *argsJson != '\0' ? argsJson : "{}", nullptr, false);
  }

  const std::string& method() const { return method_; }
  bool argsValid() const { return !args_.is_discarded(); }
  const nlohmann::json& args() const { return args_; }

  void Success(const nlohmann::json& result = nullptr) { reply_(replyData_, true, result.dump().c_str()); }
  void Error(const std::string& message) { reply_(replyData_, false, message.c_str()); }

 private:
  std::string method_;
  nlohmann::json args_;
  TalvexReplyFn reply_;
  void* replyData_;
};

// Runs a method body; bad arguments (a missing field, a wrong type) become an error reply, never a crash.
template <typename Body>
void Dispatch(const char* method, const char* argsJson, TalvexReplyFn reply, void* replyData, Body&& body) {
  MethodCall call(method, argsJson, reply, replyData);
  if (!call.argsValid() || !call.args().is_object()) {
    call.Error("arguments of " + call.method() + " are not a JSON object");
    return;
  }
  try {
    body(call);
  } catch (const std::exception& error) {
    call.Error(call.method() + ": " + error.what());
  }
}

}  // namespace talvex::plugin
