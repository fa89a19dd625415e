// Writes the clipboard's Unicode text as UTF-8 to a file, byte for byte (line ends as they are).
//   clipboard OUTPUT_FILE      exit 0 written, 2 no text on the clipboard, 1 other failure
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 1;
  if (!::OpenClipboard(nullptr)) return 1;
  HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
  if (data == nullptr) {
    ::CloseClipboard();
    return 2;
  }
  const auto* text = static_cast<const wchar_t*>(::GlobalLock(data));
  std::string utf8;
  if (text != nullptr) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length > 1) {
      utf8.resize(static_cast<size_t>(length));
      ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
      utf8.pop_back();  // the terminating zero
    }
    ::GlobalUnlock(data);
  }
  ::CloseClipboard();
  FILE* out = _wfopen(argv[1], L"wb");
  if (out == nullptr) return 1;
  const bool ok = std::fwrite(utf8.data(), 1, utf8.size(), out) == utf8.size();
  return std::fclose(out) == 0 && ok ? 0 : 1;
}
