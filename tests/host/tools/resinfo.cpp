// Prints the resources of an executable as the system reads them: the version block, the images of icon
// group 101 and the manifest. Used by the host tests under wine.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Converts in two calls, the first only to learn the size. With length -1 the terminating zero is
// counted and written too, so L"abc" gives 4 bytes and the last is dropped below; an explicit
// length counts no zero and loses nothing.
std::string Utf8(const wchar_t* text, int length = -1) {
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), bytes, nullptr, nullptr);
  if (length == -1 && !utf8.empty()) {
    utf8.pop_back();
  }
  return utf8;
}

#pragma pack(push, 2)
struct GroupIconHeader {
  WORD reserved;
  WORD type;
  WORD count;
};
// Fourteen bytes as stored in the resource. Without the two-byte packing the DWORD would pad the
// struct to 16, and every entry after the first would be read from the wrong offset.
struct GroupIconEntry {
  BYTE width;
  BYTE height;
  BYTE colorCount;
  BYTE reserved;
  WORD planes;
  WORD bitCount;
  DWORD bytesInRes;
  WORD id;
};
#pragma pack(pop)

// Reads from the path, not from a loaded module. The pointers VerQueryValueW hands back point into
// `block`, so they hold only as long as it does.
void PrintVersion(const wchar_t* path) {
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path, &ignored);
  if (size == 0) {
    std::printf("version none\n");
    return;
  }
  std::vector<BYTE> block(size);
  ::GetFileVersionInfoW(path, 0, size, block.data());
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr) {
    // Each DWORD carries two 16-bit parts, the high one first: 0x00010002 and 0x00030004 print as
    // 1.2.3.4.
    std::printf("file_version %u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    std::printf("product_version %u.%u.%u.%u\n", HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));
    std::printf("file_type %lu\n", fixed->dwFileType);
  }
  WORD* translation = nullptr;
  // One language and code page pair takes two WORDs, hence the 4 bytes; further pairs are not
  // printed.
  if (::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) &&
      length >= 4) {
    std::printf("translation %04x %04x\n", translation[0], translation[1]);
  }
  for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
                              L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
    // The table is fixed at language 0409, code page 04e4 (1252), whatever the translation above
    // says; strings stored under another table print as missing.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    wchar_t* value = nullptr;
    if (::VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) && value != nullptr) {
      std::printf("string %s=%s\n", Utf8(name).c_str(), Utf8(value).c_str());
    } else {
      std::printf("string %s missing\n", Utf8(name).c_str());
    }
  }
}

void PrintIcons(HMODULE module) {
  HRSRC group = ::FindResourceW(module, MAKEINTRESOURCEW(101), RT_GROUP_ICON);
  if (group == nullptr) {
    std::printf("icon_group 101 missing\n");
    return;
  }
  const auto* header = static_cast<const GroupIconHeader*>(::LockResource(::LoadResource(module, group)));
  std::printf("icon_group 101 count=%u\n", header->count);
  // The entries follow the 6-byte header directly. Locked resource memory belongs to the module
  // and needs no release, but ends with FreeLibrary.
  const auto* entries = reinterpret_cast<const GroupIconEntry*>(header + 1);
  for (WORD i = 0; i < header->count; ++i) {
    const GroupIconEntry& entry = entries[i];
    // The image itself: a DIB header (or a PNG) whose size and depth must agree with the directory.
    HRSRC image = ::FindResourceW(module, MAKEINTRESOURCEW(entry.id), RT_ICON);
    // -1 stays in the output when the image is absent or does not start with a plain
    // BITMAPINFOHEADER, as with a PNG.
    long imageWidth = -1;
    int imageBits = -1;
    if (image != nullptr) {
      const auto* bytes = static_cast<const BYTE*>(::LockResource(::LoadResource(module, image)));
      const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(bytes);
      if (info->biSize == sizeof(BITMAPINFOHEADER)) {
        imageWidth = info->biWidth;
        imageBits = info->biBitCount;
      }
    }
    // A byte cannot hold 256, so the directory stores that size as 0.
    const int size = entry.width == 0 ? 256 : entry.width;
    std::printf("icon %dx%d bits=%u image_width=%ld image_bits=%d\n", size, entry.height == 0 ? 256 : entry.height,
                entry.bitCount, imageWidth, imageBits);
  }
}

void PrintManifest(HMODULE module) {
  HRSRC manifest = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  if (manifest == nullptr) {
    std::printf("manifest missing\n");
    return;
  }
  const DWORD size = ::SizeofResource(module, manifest);
  const char* text = static_cast<const char*>(::LockResource(::LoadResource(module, manifest)));
  // Resource data has no terminating zero; the precision keeps printf within its size.
  std::printf("manifest_begin\n%.*s\nmanifest_end\n", static_cast<int>(size), text);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: resinfo <program.exe>\n");
    return 2;
  }
  PrintVersion(argv[1]);
  // Maps the file as data only: none of its code runs and its imports are not resolved. The
  // version block is already printed by now, even if this fails.
  HMODULE module = ::LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) {
    std::printf("load failed %lu\n", ::GetLastError());
    return 1;
  }
  PrintIcons(module);
  PrintManifest(module);
  ::FreeLibrary(module);
  return 0;
}
