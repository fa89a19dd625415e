// A stand-in for the UI engine on Windows (test code only). It implements the engine's C API with one plain
// child window, logs every call to TALVEX_TEST_LOG and can be steered through the environment:
//   TALVEX_TEST_REFUSE_ENGINE=1      the engine cannot be created
//   TALVEX_TEST_REFUSE_VIEW=1        the view controller cannot be created
//   TALVEX_TEST_CLAIM=WM_SIZE,...    these top-level messages are reported as handled (result 0)
//   TALVEX_TEST_APP=<name>           what the "application entry" does (see app_entry.cpp)
//   TALVEX_TEST_SCENARIO=<name>      what is done to the host window after the first frame (scenario.cpp)
// A frame is rendered (into memory) when a redraw is asked for, as a real engine renders while hidden.
#define TALVEX_ENGINE_BUILD
#include "test_engine.h"

#include <shellscalingapi.h>

#include <cstdlib>
#include <cstring>

namespace talvex::test {

namespace {

constexpr wchar_t kViewClass[] = L"TalvexTestEngineView";
constexpr wchar_t kParkingClass[] = L"TalvexTestEngineParking";
// Private messages to the view. They are posted, so the application entry, the frames and the
// scenario run from the event loop and not inside the host's API call.
constexpr UINT kRunApp = WM_APP + 1;
constexpr UINT kRender = WM_APP + 2;
constexpr UINT kRunScenario = WM_APP + 3;

// The engine that ViewProc works for, as a window procedure receives no engine pointer. It is
// cleared on destruction, so a message that arrives later finds null and does nothing.
TalvexEngine_* g_engine = nullptr;
HHOOK g_showHook = nullptr;

// Null is spelled out, so the log tells a path that was not given from an empty one.
std::string Narrow(const wchar_t* text) {
  if (text == nullptr) {
    return "(null)";
  }
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(length > 0 ? length - 1 : 0, '\0');
  if (length > 1) {
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
  }
  return utf8;
}

// Two digits for each byte, so arguments can be compared exactly whatever the log's encoding: the
// UTF-8 bytes C3 A9 become "c3a9". The unsigned char keeps bytes above 7F from giving a negative
// index.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// Records every top-level window that becomes visible, so a test can tell that none was shown.
LRESULT CALLBACK ShowHook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lparam);
    // A nonzero wParam means the window is being shown. The parent test drops child windows, among
    // them the view itself.
    if (message->message == WM_SHOWWINDOW && message->wParam != 0 && ::GetParent(message->hwnd) == nullptr) {
      const std::string windowClass = ClassOf(message->hwnd);
      // This class belongs to the scenario's helper window, which is shown on purpose and says
      // nothing about the host.
      if (windowClass != "TalvexTestEngineOther") {
        Log("shown class=%s", windowClass.c_str());
      }
    }
  }
  // The message is passed on in every case, so other hooks on the thread still receive it.
  return ::CallNextHookEx(g_showHook, code, wparam, lparam);
}

LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  TestEngine* engine = g_engine;
  switch (message) {
    case kRunApp:
      if (engine != nullptr) {
        RunAppEntry(*engine);
      }
      return 0;
    case kRender:
      if (engine != nullptr) {
        engine->PresentFrame();
      }
      return 0;
    case kRunScenario:
      if (engine != nullptr) {
        RunScenario(*engine);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // BeginPaint also validates the update region; without it Windows would keep sending
      // WM_PAINT.
      HDC dc = ::BeginPaint(window, &paint);
      HBRUSH brush = ::CreateSolidBrush(RGB(0x2B, 0x62, 0xE2));
      ::FillRect(dc, &paint.rcPaint, brush);
      ::DeleteObject(brush);
      ::EndPaint(window, &paint);
      return 0;
    }
    case WM_SETFOCUS: Log("view_focus"); return 0;
    default: return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

// Runs once per process, as registering a class name a second time fails. The view needs ViewProc
// for the private messages; the parking window does nothing of its own.
void RegisterClasses() {
  static bool registered = false;
  if (registered) {
    return;
  }
  WNDCLASSW viewClass{};
  viewClass.lpfnWndProc = ViewProc;
  viewClass.hInstance = ::GetModuleHandleW(nullptr);
  viewClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  viewClass.lpszClassName = kViewClass;
  ::RegisterClassW(&viewClass);
  WNDCLASSW parkingClass{};
  parkingClass.lpfnWndProc = ::DefWindowProcW;
  parkingClass.hInstance = ::GetModuleHandleW(nullptr);
  parkingClass.lpszClassName = kParkingClass;
  ::RegisterClassW(&parkingClass);
  registered = true;
}

}  // namespace

// An unset, an empty and a too long value all give an empty string: for a value that does not fit,
// Windows returns the size needed, which is not below the buffer size. Callers that test for empty
// treat any text as set, even "0".
std::string Env(const char* name) {
  char value[1024] = {};
  const DWORD length = ::GetEnvironmentVariableA(name, value, sizeof(value));
  return length > 0 && length < sizeof(value) ? std::string(value, length) : std::string();
}

}  // namespace talvex::test

using talvex::test::ClassOf;
using talvex::test::Log;

// Climbs from the view to the root of its parent chain. That is the parking window until the host
// adopts the view and the host's window afterwards, so the result must not be kept across the
// adoption.
HWND TalvexEngine_::TopLevel() const { return view != nullptr ? ::GetAncestor(view, GA_ROOT) : nullptr; }

// Renders one frame, logs it, then runs the host's next-frame callback and finally, after the
// first frame, starts the scenario. Visibility is logged before and after the callback, so a test
// can tell whether the window was shown too early or by the callback.
void TalvexEngine_::PresentFrame() {
  // The "frame": the view's contents drawn into memory, as an engine renders off screen.
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  // Made from the screen's context, because a new memory context holds a monochrome bitmap and
  // would give another one.
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 8, 8);
  // The previous bitmap is kept to be selected again before the clean-up, since a bitmap cannot be
  // deleted while it is selected into a context.
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  RECT area{0, 0, 8, 8};
  HBRUSH brush = ::CreateSolidBrush(RGB(0x2B, 0x62, 0xE2));
  ::FillRect(memory, &area, brush);
  ::DeleteObject(brush);
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);

  ++framesPresented;
  HWND top = TopLevel();
  Log("frame_presented n=%d toplevel_visible=%d", framesPresented, top != nullptr && ::IsWindowVisible(top) ? 1 : 0);
  // The callback is copied and cleared before it runs. It fires once per registration, and one
  // that registers a follow-up from inside does not have it wiped afterwards.
  TalvexVoidCallback callback = frameCallback;
  void* data = frameCallbackData;
  frameCallback = nullptr;
  frameCallbackData = nullptr;
  if (callback != nullptr) {
    callback(data);
    // Looked up again, because the callback may have changed the window's place or visibility.
    top = TopLevel();
    Log("next_frame_callback_returned toplevel_visible=%d", top != nullptr && ::IsWindowVisible(top) ? 1 : 0);
  }
  // Only the first frame starts the scenario; the redraws the scenario causes would otherwise
  // start it again.
  if (framesPresented == 1 && !scenario.empty()) {
    ::PostMessageW(view, talvex::test::kRunScenario, 0, 0);
  }
}

bool TalvexEngine_::Claims(UINT message) const {
  for (UINT claimed : claimedMessages) {
    if (claimed == message) {
      return true;
    }
  }
  return false;
}

bool TalvexEngine_::Invoke(const std::string& interfaceName, const std::string& method, const std::string& args,
                           std::string* reply) {
  auto found = interfaces.find(interfaceName);
  if (found == interfaces.end()) {
    Log("invoke %s.%s %s -> missing", interfaceName.c_str(), method.c_str(), args.c_str());
    return false;
  }
  // Filled in by the reply function below, which is a plain function without captures and
  // therefore reaches this object through the data pointer.
  struct Answer {
    bool done = false;
    bool ok = false;
    std::string text;
  } answer;
  found->second.first(
      found->second.second, method.c_str(), args.c_str(),
      [](void* data, bool ok, const char* text) {
        auto* target = static_cast<Answer*>(data);
        target->done = true;
        target->ok = ok;
        target->text = text != nullptr ? text : "";
      },
      &answer);
  // Plug-ins may answer later on the UI thread: pump until they do, within a generous bound.
  const ULONGLONG deadline = ::GetTickCount64() + 10000;
  // Everything queued for this thread is dispatched while waiting, so frames, host messages and
  // other plug-in work can run inside an Invoke. A handler that replied at once skips the loop.
  while (!answer.done && ::GetTickCount64() < deadline) {
    MSG message;
    if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    } else {
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
  }
  Log("invoke %s.%s %s -> %s %s", interfaceName.c_str(), method.c_str(), args.c_str(),
      !answer.done ? "timeout" : (answer.ok ? "ok" : "error"), answer.text.c_str());
  // The text is handed over for errors too, and is empty after a timeout, so callers must go by
  // the return value before they trust it.
  if (reply != nullptr) {
    *reply = answer.text;
  }
  return answer.done && answer.ok;
}

namespace talvex::test {

// Turns an entry of TALVEX_TEST_CLAIM into a message number, by name for the messages listed here.
UINT MessageByName(const std::string& name) {
  static const struct {
    const char* name;
    UINT value;
  } known[] = {{"WM_DESTROY", WM_DESTROY},
               {"WM_SIZE", WM_SIZE},
               {"WM_ACTIVATE", WM_ACTIVATE},
               {"WM_FONTCHANGE", WM_FONTCHANGE},
               {"WM_DPICHANGED", WM_DPICHANGED},
               {"WM_CLOSE", WM_CLOSE},
               {"WM_GETMINMAXINFO", WM_GETMINMAXINFO},
               {"WM_DWMCOLORIZATIONCOLORCHANGED", WM_DWMCOLORIZATIONCOLORCHANGED}};
  for (const auto& entry : known) {
    if (name == entry.name) {
      return entry.value;
    }
  }
  // Base 0 accepts decimal and hexadecimal, so "16" and "0x10" both mean WM_CLOSE. A name that is
  // neither known nor numeric becomes 0, which is WM_NULL.
  return static_cast<UINT>(std::strtoul(name.c_str(), nullptr, 0));
}

}  // namespace talvex::test

using talvex::test::g_engine;

// Holds the engine the controller took over; destroying the controller destroys that engine as
// well.
struct TalvexViewController_ {
  TalvexEngine_* engine;
};

extern "C" {

// Logs what the host passed in, then reads the environment into a new engine. The properties are
// logged before a refusal, so a test of the failure path can still check them.
TalvexEngineRef TalvexEngineCreate(const TalvexEngineProperties* properties) {
  using talvex::test::Env;
  using talvex::test::Hex;
  using talvex::test::Narrow;
  // Installed once, for the calling thread only, and ahead of the refusal, so windows shown after
  // a failed start are recorded too. Windows on other threads are not seen.
  if (talvex::test::g_showHook == nullptr) {
    talvex::test::g_showHook =
        ::SetWindowsHookExW(WH_CALLWNDPROC, talvex::test::ShowHook, nullptr, ::GetCurrentThreadId());
  }
  Log("engine_create struct_size_ok=%d assets=%s icu=%s app=%s entrypoint=%s argc=%d argv=%s options=%d,%d,%d,%d",
      properties->struct_size == sizeof(TalvexEngineProperties) ? 1 : 0, Narrow(properties->assets_path).c_str(),
      Narrow(properties->icu_data_path).c_str(), Narrow(properties->app_library_path).c_str(),
      properties->entrypoint == nullptr ? "(null)" : properties->entrypoint, properties->entrypoint_argc,
      properties->entrypoint_argv == nullptr ? "null" : "list", properties->reserved_options[0],
      properties->reserved_options[1], properties->reserved_options[2], properties->reserved_options[3]);
  if (!Env("TALVEX_TEST_REFUSE_ENGINE").empty()) {
    Log("engine_create -> refused");
    return nullptr;
  }
  auto* engine = new TalvexEngine_();
  // The strings are copied, so the host's argument list need not outlive this call.
  for (int i = 0; i < properties->entrypoint_argc; ++i) {
    engine->arguments.emplace_back(properties->entrypoint_argv[i]);
    Log("engine_argument index=%d hex=%s", i, Hex(engine->arguments.back()).c_str());
  }
  engine->refuseView = !Env("TALVEX_TEST_REFUSE_VIEW").empty();
  engine->app = Env("TALVEX_TEST_APP");
  engine->scenario = Env("TALVEX_TEST_SCENARIO");
  std::string claims = Env("TALVEX_TEST_CLAIM");
  // Splits the list at commas and skips empty entries. For "WM_SIZE,,0x10" the commas are at 7 and
  // 8: the first entry is characters 0 to 6, the empty one is dropped, and the last runs from 9 to
  // the end at 13.
  size_t start = 0;
  while (start < claims.size()) {
    size_t comma = claims.find(',', start);
    if (comma == std::string::npos) {
      comma = claims.size();
    }
    if (comma > start) {
      engine->claimedMessages.push_back(talvex::test::MessageByName(claims.substr(start, comma - start)));
    }
    start = comma + 1;
  }
  g_engine = engine;
  return engine;
}

// Frees the engine together with its registrars, so registrar pointers handed to plug-ins end
// here. An engine that belongs to a view controller is destroyed through that controller and must
// not be passed here as well.
bool TalvexEngineDestroy(TalvexEngineRef engine) {
  Log("engine_destroy");
  if (g_engine == engine) {
    g_engine = nullptr;
  }
  delete engine;
  return true;
}

// Takes ownership of the engine. On success the controller holds it; on refusal it is destroyed
// before null is returned, so the host must not touch it after either outcome.
TalvexViewControllerRef TalvexViewControllerCreate(int width, int height, TalvexEngineRef engine) {
  if (engine == nullptr || engine->refuseView) {
    Log("view_controller_create width=%d height=%d -> refused", width, height);
    if (engine != nullptr) {
      TalvexEngineDestroy(engine);  // ownership passed, also on failure
    }
    return nullptr;
  }
  talvex::test::RegisterClasses();
  // A child window needs a parent from the start. The parking window is never shown, so the view
  // stays invisible despite its WS_VISIBLE style until it is moved into the host's window.
  engine->parking = ::CreateWindowExW(0, talvex::test::kParkingClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                      ::GetModuleHandleW(nullptr), nullptr);
  engine->view = ::CreateWindowExW(0, talvex::test::kViewClass, L"view", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                   width, height, engine->parking, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  Log("view_controller_create width=%d height=%d -> ok", width, height);
  // The application's entry runs from the event loop, after the host has registered the plug-ins.
  ::PostMessageW(engine->view, talvex::test::kRunApp, 0, 0);
  return new TalvexViewController_{engine};
}

void TalvexViewControllerDestroy(TalvexViewControllerRef controller) {
  TalvexEngine_* engine = controller->engine;
  // Uses the window remembered from the offered messages, since the view may already be gone and
  // could no longer lead to its top-level window.
  const HWND top = engine->topLevelSeen;
  Log("view_controller_destroy toplevel_alive=%d", top != nullptr && ::IsWindow(top) ? 1 : 0);
  // Destroying a window destroys its children, so the view may have gone with the host's window;
  // hence the check. The windows go first and the engine last, because its members are needed
  // until then.
  if (::IsWindow(engine->view)) {
    ::DestroyWindow(engine->view);
  }
  if (::IsWindow(engine->parking)) {
    ::DestroyWindow(engine->parking);
  }
  engine->view = nullptr;
  delete controller;
  TalvexEngineDestroy(engine);
}

TalvexEngineRef TalvexViewControllerGetEngine(TalvexViewControllerRef controller) {
  Log("view_controller_get_engine");
  return controller->engine;
}

TalvexViewRef TalvexViewControllerGetView(TalvexViewControllerRef controller) {
  Log("view_controller_get_view");
  // The view handle is the engine pointer under another type. TalvexViewGetNativeWindow casts it
  // back, so the two must change together.
  return reinterpret_cast<TalvexViewRef>(controller->engine);
}

void* TalvexViewGetNativeWindow(TalvexViewRef view) {
  Log("view_get_native_window");
  return reinterpret_cast<TalvexEngine_*>(view)->view;
}

// Offers a top-level message first to the claims from the environment and then to the plug-ins'
// delegates. True means the host should return the result as it is; with false the result is left
// untouched and the host handles the message itself.
bool TalvexViewControllerHandleTopLevelWindowMessage(TalvexViewControllerRef controller, void* hwnd,
                                                     unsigned int message, uintptr_t wparam, intptr_t lparam,
                                                     intptr_t* result) {
  TalvexEngine_* engine = controller->engine;
  engine->topLevelSeen = static_cast<HWND>(hwnd);
  // For this message lparam points to a WINDOWPOS, whose flags tell apart a move, a resize,
  // showing and a z-order change. For other messages lparam can be something else and is not read.
  if (message == WM_WINDOWPOSCHANGING) {
    const auto* position = reinterpret_cast<const WINDOWPOS*>(lparam);
    Log("offer message=0x%04x flags=0x%04x", message, position->flags);
  } else {
    Log("offer message=0x%04x", message);
  }
  // A claim wins over the delegates: they do not see a claimed message at all.
  if (engine->Claims(message)) {
    Log("claimed message=0x%04x", message);
    *result = 0;
    if (message == WM_DESTROY) {
      // The host never sees this destroy, so it cannot end its loop: end it here.
      ::PostQuitMessage(0);
    }
    return true;
  }
  // Delegates are asked in the order they were added, and the first one to return true ends the
  // search.
  for (const auto& [delegate, data] : engine->delegates) {
    intptr_t delegateResult = 0;
    if (delegate(hwnd, message, wparam, lparam, data, &delegateResult)) {
      Log("delegate_handled message=0x%04x", message);
      *result = delegateResult;
      return true;
    }
  }
  return false;
}

// Only posts the request. The frame is drawn when the event loop reaches it, so a callback
// registered after this call but before that point still runs with this frame.
void TalvexViewControllerForceRedraw(TalvexViewControllerRef controller) {
  Log("force_redraw");
  ::PostMessageW(controller->engine->view, talvex::test::kRender, 0, 0);
}

// There is one slot: a second registration before the next frame replaces the first, whose
// callback then never runs. The host keeps user_data valid until the callback has run.
void TalvexEngineSetNextFrameCallback(TalvexEngineRef engine, TalvexVoidCallback callback, void* user_data) {
  Log("set_next_frame_callback");
  engine->frameCallback = callback;
  engine->frameCallbackData = user_data;
}

void TalvexEngineReloadSystemFonts(TalvexEngineRef) { Log("reload_system_fonts"); }

TalvexPluginRegistrarRef TalvexEngineGetPluginRegistrar(TalvexEngineRef engine, const char* plugin_name) {
  Log("get_plugin_registrar name=%s", plugin_name);
  // The lookup creates an empty entry for a new name, filled just below; the same name later gives
  // the same registrar. The map holds pointers, so a registrar handed out keeps its address when
  // others are added.
  auto& registrar = engine->registrars[plugin_name];
  if (!registrar) {
    registrar = std::make_unique<TalvexPluginRegistrar_>(TalvexPluginRegistrar_{engine, plugin_name});
  }
  return registrar.get();
}

unsigned int TalvexGetDpiForMonitor(void* monitor) {
  UINT dpiX = 96;
  UINT dpiY = 96;
  // On failure 96 is restored, since the call may have written to the variable; 96 DPI is 100%
  // scaling.
  if (FAILED(::GetDpiForMonitor(static_cast<HMONITOR>(monitor), MDT_EFFECTIVE_DPI, &dpiX, &dpiY))) {
    dpiX = 96;
  }
  Log("dpi_for_monitor dpi=%u", dpiX);
  return dpiX;
}

void TalvexResyncOutputStreams(void) { Log("resync_output_streams"); }

void TalvexViewPlaceAsTopLevel(TalvexViewRef, int x, int y, const char*) { Log("view_place_as_top_level %d %d", x, y); }

void TalvexViewReveal(TalvexViewRef) { Log("view_reveal"); }

// Returns 0 at once and dispatches nothing, so posted work such as kRunApp depends on a message
// loop elsewhere.
int TalvexRunEventLoop(void) {
  Log("run_event_loop");
  return 0;
}

void* TalvexPluginRegistrarGetNativeView(TalvexPluginRegistrarRef registrar) { return registrar->engine->view; }

// The answer follows the view: a plug-in that asks before the host has adopted the view gets the
// parking window.
void* TalvexPluginRegistrarGetNativeTopLevel(TalvexPluginRegistrarRef registrar) {
  return registrar->engine->TopLevel();
}

void* TalvexPluginRegistrarGetToolkitView(TalvexPluginRegistrarRef) { return nullptr; }

// Adds to the end of the list, which fixes the order in which messages are offered. The delegate
// stays registered as long as the engine exists, so user_data must too.
void TalvexPluginRegistrarAddWindowProcDelegate(TalvexPluginRegistrarRef registrar, TalvexWindowProcDelegate delegate,
                                                void* user_data) {
  Log("add_window_proc_delegate registrar=%s", registrar->name.c_str());
  registrar->engine->delegates.emplace_back(delegate, user_data);
}

// Makes the handler reachable by name for Invoke and for calls from the host. Publishing the same
// name again replaces the earlier handler, whichever registrar it came from.
void TalvexPluginRegistrarPublish(TalvexPluginRegistrarRef registrar, const char* interface_name,
                                  TalvexMethodHandler handler, void* handler_data) {
  Log("publish registrar=%s interface=%s", registrar->name.c_str(), interface_name);
  registrar->engine->interfaces[interface_name] = {handler, handler_data};
}

// Host-side call of a published interface; answers like the application's invoke.
__declspec(dllexport) bool TalvexEngineInvokeInterface(TalvexEngineRef engine, const char* interface_name,
                                                       const char* method, const char* args_json, TalvexReplyFn reply,
                                                       void* reply_data) {
  Log("engine_invoke_interface %s.%s", interface_name, method);
  auto found = engine->interfaces.find(interface_name != nullptr ? interface_name : "");
  if (found == engine->interfaces.end()) {
    return false;
  }
  // Unlike Invoke, this neither pumps nor waits. True means only that the handler was called;
  // success or failure arrives through reply, possibly after the return, so reply_data must last
  // until then.
  found->second.first(found->second.second, method, args_json, reply, reply_data);
  return true;
}

}  // extern "C"
