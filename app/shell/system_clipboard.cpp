#include "shell/system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>
#endif

namespace talvex {

#ifdef Q_OS_WIN
namespace {

// Qt's Windows clipboard turns every LF into CRLF. The report is copied with the line ends it was built with,
// so support sees the same text whichever system it came from.
bool setUnicodeText(const QString& text, HWND owner) {
  // Another program may hold the clipboard for a moment.
  bool opened = false;
  for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
    opened = ::OpenClipboard(owner) != FALSE;
    if (!opened) ::Sleep(10);
  }
  if (!opened) return false;
  bool ok = false;
  ::EmptyClipboard();
  const size_t bytes = (static_cast<size_t>(text.size()) + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* target = ::GlobalLock(memory)) {
      std::memcpy(target, text.utf16(), bytes - sizeof(wchar_t));
      static_cast<wchar_t*>(target)[text.size()] = L'\0';
      ::GlobalUnlock(memory);
      ok = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    }
    if (!ok) ::GlobalFree(memory);
  }
  ::CloseClipboard();
  return ok;
}

}  // namespace
#endif

void SystemClipboard::copyPlainText(const QString& text, QObject* owner) {
#ifdef Q_OS_WIN
  const auto* widget = qobject_cast<const QWidget*>(owner);
  const QWidget* window = widget ? widget->window() : nullptr;
  if (window && setUnicodeText(text, reinterpret_cast<HWND>(window->winId()))) return;
#else
  Q_UNUSED(owner);
#endif
  QGuiApplication::clipboard()->setText(text);
}

}  // namespace talvex
