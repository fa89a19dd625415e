// Stands in for dwmapi.dll (loaded with WINEDLLOVERRIDES="dwmapi=n,b") and records the window attributes
// the program sets, so a test can see the title-bar theme the host asked for. TALVEX_TEST_DWM_REFUSE=N makes
// attribute N fail with E_INVALIDARG, as Windows 10 before 20H1 answers attribute 20.
#include <windows.h>

#include <cstdlib>

#include "../engine/test_log.h"

extern "C" {

__declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  long long number = -1;
  if (value != nullptr && size == sizeof(DWORD)) {
    number = *static_cast<const DWORD*>(value);
  }
  char refused[32] = {};
  const bool refuse = ::GetEnvironmentVariableA("TALVEX_TEST_DWM_REFUSE", refused, sizeof(refused)) > 0 &&
                      std::strtoul(refused, nullptr, 10) == attribute;
  talvex::test::Log("dwm_set_attribute class=%s attribute=%lu size=%lu value=%lld%s",
                    talvex::test::ClassOf(window).c_str(), attribute, size, number, refuse ? " -> refused" : "");
  return refuse ? E_INVALIDARG : S_OK;
}

__declspec(dllexport) HRESULT WINAPI DwmGetWindowAttribute(HWND, DWORD, PVOID, DWORD) { return E_NOTIMPL; }

__declspec(dllexport) HRESULT WINAPI DwmIsCompositionEnabled(BOOL* enabled) {
  if (enabled != nullptr) {
    *enabled = FALSE;
  }
  return S_OK;
}

__declspec(dllexport) HRESULT WINAPI DwmFlush() { return S_OK; }

__declspec(dllexport) HRESULT WINAPI DwmExtendFrameIntoClientArea(HWND, const void*) { return S_OK; }

__declspec(dllexport) BOOL WINAPI DwmDefWindowProc(HWND, UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

__declspec(dllexport) HRESULT WINAPI DwmGetColorizationColor(DWORD* color, BOOL* opaque) {
  if (color != nullptr) {
    *color = 0xFF000000;
  }
  if (opaque != nullptr) {
    *opaque = TRUE;
  }
  return S_OK;
}

}  // extern "C"
