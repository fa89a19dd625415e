// Prints the access rights of each file or folder named on the command line as the system reads them back, one
// "path<TAB>SDDL" line each (the DACL only), or "path<TAB>error N". Used by the release tests under wine.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes > 0 ? bytes - 1 : 0), '\0');
  if (bytes > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int failures = 0;
  for (int i = 1; i < argc; ++i) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = ::GetNamedSecurityInfoW(argv[i], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                                nullptr, nullptr, &descriptor);
    LPWSTR text = nullptr;
    if (error != ERROR_SUCCESS) {
      std::printf("%s\terror %lu\n", Utf8(argv[i]).c_str(), error);
      ++failures;
    } else if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                       DACL_SECURITY_INFORMATION, &text, nullptr)) {
      std::printf("%s\terror %lu\n", Utf8(argv[i]).c_str(), ::GetLastError());
      ++failures;
    } else {
      std::printf("%s\t%s\n", Utf8(argv[i]).c_str(), Utf8(text).c_str());
    }
    if (text) ::LocalFree(text);
    if (descriptor) ::LocalFree(descriptor);
  }
  return failures == 0 ? 0 : 1;
}
