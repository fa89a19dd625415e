// Opens addresses with the system's default handler. Only real URLs of a registered protocol are handed to
// the shell: a bare path or a file: URL could start a program, which is not what "open a link" means.
#include <windows.h>

#include <shellapi.h>

#include <cwctype>
#include <string>

#include "method_call.h"
#include "method_table.h"
#include "plugin_methods.h"
#include "url_launcher_plugin.h"

namespace {

using talvex::plugin::MethodCall;

// The scheme before ':' (RFC 3986 characters, at least two so that "C:\..." is a path, not a scheme).
std::wstring SchemeOf(const std::wstring& url) {
  const size_t colon = url.find(L':');
  if (colon == std::wstring::npos || colon < 2) {
    return {};
  }
  if (!std::iswalpha(url[0]) || url[0] > 0x7F) {
    return {};
  }
  for (size_t i = 1; i < colon; ++i) {
    const wchar_t c = url[i];
    const bool allowed = c < 0x80 && (std::iswalnum(c) || c == L'+' || c == L'-' || c == L'.');
    if (!allowed) {
      return {};
    }
  }
  return url.substr(0, colon);
}

bool IsRegisteredProtocol(const std::wstring& scheme) {
  if (scheme.empty() || _wcsicmp(scheme.c_str(), L"file") == 0) {
    return false;
  }
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, scheme.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  const bool protocol = ::RegQueryValueExW(key, L"URL Protocol", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  ::RegCloseKey(key);
  return protocol;
}

bool CanLaunch(const std::wstring& url) {
  for (wchar_t c : url) {
    if (c < 0x20) {
      return false;  // control characters never belong in a URL
    }
  }
  return IsRegisteredProtocol(SchemeOf(url));
}

using Handler = void (*)(MethodCall&);

constexpr talvex::plugins::Method<Handler> kMethods[] = {
    {"canLaunch", [](MethodCall& call) { call.Success(CanLaunch(talvex::plugin::Utf8ToWide(call.String("url")))); }},
    {"launch",
     [](MethodCall& call) {
       const std::wstring url = talvex::plugin::Utf8ToWide(call.String("url"));
       if (!CanLaunch(url)) {
         call.Success(false);
         return;
       }
       const auto code =
           reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
       call.Success(code > 32);
     }},
};
static_assert(talvex::plugins::namesExactly(kMethods, talvex::plugins::kUrlLauncherMethods));

void Handle(MethodCall& call) {
  const Handler* handler = talvex::plugins::findMethod(kMethods, call.method());
  if (handler == nullptr) {
    call.UnknownMethod();
    return;
  }
  (*handler)(call);
}

}  // namespace

extern "C" void TalvexUrlLauncherPluginRegister(TalvexPluginRegistrarRef registrar) {
  TalvexPluginRegistrarPublish(
      registrar, TALVEX_URL_LAUNCHER_PLUGIN,
      [](void*, const char* method, const char* args, TalvexReplyFn reply, void* replyData) {
        talvex::plugin::Dispatch(method, args, reply, replyData, Handle);
      },
      nullptr);
}
