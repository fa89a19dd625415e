// A launcher for tests: starts the real engine, plug-ins and application like talvex_manager, with a few
// knobs (initial window state, plug-ins left out, calls and resizes after start-up), and prints one
// "PROBE {json}" line describing the window once the application has prepared it.
//
// Options come before "--"; what follows goes to the application as its arguments.
//   --app=PATH             application library (default data/app.so beside the program)
//   --initial-state=S      normal | maximized | minimized | fullscreen, applied before the first frame
//   --skip=PLUGIN          leave a plug-in unregistered (repeatable)
//   --resize=WxH           after start-up, resize the window directly and through window_manager.setSize
//   --call=IFACE.METHOD=JSON  after start-up, call a plug-in interface and report the answer (repeatable)
//   --watch-repaints       with each call, also report whether the whole window was repainted after it
//   --toggle-theme=N       after start-up, toggle the theme N times and wait for the cross-fade to end
//   --screenshot=PATH      finally, save the window as a PNG

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPaintEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "screen_info_plugin.h"
#include "talvex_engine.h"
#include "url_launcher_plugin.h"
#include "window_manager_plugin.h"

namespace {

using json = nlohmann::json;

const QString kTitle = QStringLiteral("TALVEX Terminal Bridge Manager");

struct Options {
  std::wstring app = L"data/app.so";
  std::string initialState = "normal";
  std::vector<std::string> skip;
  QSize resize;
  std::vector<std::string> calls;
  int toggles = 0;
  QString screenshot;
  bool watchRepaints = false;
  std::vector<std::string> appArguments;
};

Options parse(int argc, char** argv) {
  Options o;
  bool appArgs = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* prefix) -> const char* {
      const size_t n = std::char_traits<char>::length(prefix);
      return a.compare(0, n, prefix) == 0 ? a.c_str() + n : nullptr;
    };
    if (appArgs) {
      o.appArguments.push_back(a);
    } else if (a == "--") {
      appArgs = true;
    } else if (const char* v = value("--app=")) {
      o.app = QString::fromUtf8(v).toStdWString();
    } else if (const char* v = value("--initial-state=")) {
      o.initialState = v;
    } else if (const char* v = value("--skip=")) {
      o.skip.emplace_back(v);
    } else if (const char* v = value("--resize=")) {
      const QStringList parts = QString::fromUtf8(v).split(QLatin1Char('x'));
      if (parts.size() == 2) o.resize = QSize(parts[0].toInt(), parts[1].toInt());
    } else if (const char* v = value("--call=")) {
      o.calls.emplace_back(v);
    } else if (const char* v = value("--toggle-theme=")) {
      o.toggles = std::atoi(v);
    } else if (a == "--watch-repaints") {
      o.watchRepaints = true;
    } else if (const char* v = value("--screenshot=")) {
      o.screenshot = QString::fromUtf8(v);
    }
  }
  return o;
}

bool skipped(const Options& o, const char* plugin) {
  for (const auto& s : o.skip) {
    if (s == plugin) return true;
  }
  return false;
}

struct CallResult {
  bool answered = false;
  bool ok = false;
  std::string payload;
};

void collect(void* data, bool ok, const char* text) {
  auto* r = static_cast<CallResult*>(data);
  r->answered = true;
  r->ok = ok;
  r->payload = text ? text : "";
}

// Runs the event loop until `done` holds or `ms` have passed; returns whether it held.
template <typename Pred>
bool waitFor(Pred done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return done();
}

// Counts paints of the whole window (a part, such as a pill's pulse, does not count).
class FullRepaints : public QObject {
 public:
  explicit FullRepaints(QWidget* window) : window_(window) { window->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Paint &&
        static_cast<QPaintEvent*>(event)->rect().contains(window_->rect())) {
      ++count;
    }
    return false;
  }

 private:
  QWidget* window_;
};

json callInterface(TalvexEngineRef engine, const std::string& spec, FullRepaints* repaints = nullptr) {
  // IFACE.METHOD=JSON
  const size_t dot = spec.find('.');
  const size_t eq = spec.find('=', dot == std::string::npos ? 0 : dot);
  const std::string iface = spec.substr(0, dot);
  const std::string method = spec.substr(dot + 1, eq == std::string::npos ? std::string::npos : eq - dot - 1);
  const std::string args = eq == std::string::npos ? "" : spec.substr(eq + 1);
  auto* result = new CallResult;  // a plug-in that never answers keeps it
  json out = {{"call", spec}};
  if (!TalvexEngineInvokeInterface(engine, iface.c_str(), method.c_str(), args.c_str(), &collect, result)) {
    out["missing"] = true;
    delete result;
    return out;
  }
  waitFor([&] { return result->answered; }, 5000);
  out["answered"] = result->answered;
  out["ok"] = result->ok;
  if (result->ok) {
    out["result"] = json::parse(result->payload, nullptr, false);
  } else {
    out["error"] = result->payload;
  }
  if (result->answered) delete result;
  if (repaints) {
    // A repaint asked for by the call comes within a frame or two; 500 ms is ample on a busy machine.
    const int before = repaints->count;
    out["repainted"] = waitFor([&] { return repaints->count > before; }, 500);
  }
  return out;
}

// The toolkit's style before the application's style sheet wraps it.
std::string styleAtStart;

json describe(QWidget* w) {
  const QRect frame = w->frameGeometry();
  const QRect avail = w->screen() ? w->screen()->availableGeometry() : QRect();
  const QWidget* app = w->findChild<QWidget*>(QStringLiteral("talvexManagerApp"));
  return {{"title", w->windowTitle().toStdString()},
          {"visible", w->isVisible()},
          {"active", w->isActiveWindow()},
          {"maximized", w->isMaximized()},
          {"minimized", w->isMinimized()},
          {"fullScreen", w->isFullScreen()},
          {"width", w->width()},
          {"height", w->height()},
          {"minWidth", w->minimumWidth()},
          {"minHeight", w->minimumHeight()},
          {"centerDx", frame.center().x() - avail.center().x()},
          {"centerDy", frame.center().y() - avail.center().y()},
          {"appBuilt", app != nullptr},
          {"platform", QGuiApplication::platformName().toStdString()},
          {"style", styleAtStart},
          {"rightToLeft", QGuiApplication::isRightToLeft()},
          {"isDark", app ? app->property("isDark").toBool() : false}};
}

void reveal(void* view) { TalvexViewReveal(static_cast<TalvexViewRef>(view)); }

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  std::vector<const char*> appArgv;
  for (const auto& a : o.appArguments) appArgv.push_back(a.c_str());

  TalvexEngineProperties project{};
  project.struct_size = sizeof(project);
  project.assets_path = L"data/engine_assets";
  project.icu_data_path = L"data/icudtl.dat";
  project.app_library_path = o.app.c_str();
  project.entrypoint_argc = static_cast<int>(appArgv.size());
  project.entrypoint_argv = appArgv.empty() ? nullptr : appArgv.data();

  TalvexEngineRef engine = TalvexEngineCreate(&project);
  if (engine) styleAtStart = QApplication::style()->name().toStdString();
  TalvexViewControllerRef controller = engine ? TalvexViewControllerCreate(1180, 760, engine) : nullptr;
  TalvexViewRef view = controller ? TalvexViewControllerGetView(controller) : nullptr;
  if (!view) {
    std::fputs("Failed to create view controller.\n", stderr);
    return 1;
  }
  TalvexViewPlaceAsTopLevel(view, 10, 10, "probe");
  if (!skipped(o, TALVEX_SCREEN_INFO_PLUGIN)) {
    TalvexScreenInfoPluginRegister(TalvexEngineGetPluginRegistrar(engine, TALVEX_SCREEN_INFO_PLUGIN));
  }
  if (!skipped(o, TALVEX_URL_LAUNCHER_PLUGIN)) {
    TalvexUrlLauncherPluginRegister(TalvexEngineGetPluginRegistrar(engine, TALVEX_URL_LAUNCHER_PLUGIN));
  }
  if (!skipped(o, TALVEX_WINDOW_MANAGER_PLUGIN)) {
    TalvexWindowManagerPluginRegister(TalvexEngineGetPluginRegistrar(engine, TALVEX_WINDOW_MANAGER_PLUGIN));
  }
  auto* window =
      static_cast<QWidget*>(TalvexPluginRegistrarGetToolkitView(TalvexEngineGetPluginRegistrar(engine, "probe")));
  if (o.initialState == "maximized") window->setWindowState(Qt::WindowMaximized);
  if (o.initialState == "minimized") window->setWindowState(Qt::WindowMinimized);
  if (o.initialState == "fullscreen") window->setWindowState(Qt::WindowFullScreen);
  const bool initialStateApplied = o.initialState == "normal" ? window->windowState() == Qt::WindowNoState
                                                              : window->windowState() != Qt::WindowNoState;
  TalvexEngineSetNextFrameCallback(engine, &reveal, view);
  TalvexViewControllerForceRedraw(controller);

  // Start-up is over when the application has set the title and the window is shown and active; without a
  // window manager plug-in, when the root is built and the host has revealed the window.
  const bool withWindowManager = !skipped(o, TALVEX_WINDOW_MANAGER_PLUGIN);
  const bool started = waitFor(
      [&] {
        const bool built = window->findChild<QWidget*>(QStringLiteral("talvexManagerApp")) != nullptr;
        if (!withWindowManager) return built && window->isVisible();
        return built && window->windowTitle() == kTitle && window->isVisible() && window->isActiveWindow();
      },
      20000);
  waitFor([] { return false; }, 300);  // let late layout and state changes settle

  json report = describe(window);
  report["started"] = started;
  report["initialStateApplied"] = initialStateApplied;

  if (o.resize.isValid()) {
    window->resize(o.resize);
    QCoreApplication::processEvents();
    report["afterDirectResize"] = {{"width", window->width()}, {"height", window->height()}};
    const std::string spec =
        "window_manager.setSize=" + json{{"width", o.resize.width()}, {"height", o.resize.height()}}.dump();
    report["setSizeCall"] = callInterface(engine, spec);
    report["afterSetSize"] = {{"width", window->width()}, {"height", window->height()}};
  }
  json calls = json::array();
  std::unique_ptr<FullRepaints> repaints;
  if (o.watchRepaints) repaints = std::make_unique<FullRepaints>(window);
  for (const auto& spec : o.calls) calls.push_back(callInterface(engine, spec, repaints.get()));
  report["calls"] = calls;

  if (o.toggles > 0) {
    QWidget* app = window->findChild<QWidget*>(QStringLiteral("talvexManagerApp"));
    json fades = json::array();
    for (int i = 0; i < o.toggles && app; ++i) {
      QMetaObject::invokeMethod(app, "toggleTheme");
      const bool fading = app->findChild<QLabel*>(QStringLiteral("themeCrossFade")) != nullptr;
      const bool faded = waitFor([&] { return !app->findChild<QLabel*>(QStringLiteral("themeCrossFade")); }, 5000);
      fades.push_back({{"fading", fading}, {"faded", faded}, {"isDark", app->property("isDark").toBool()}});
    }
    report["toggles"] = fades;
    report["isDark"] = app ? app->property("isDark").toBool() : false;
  }
  if (!o.screenshot.isEmpty()) {
    waitFor([] { return false; }, 500);
    report["screenshotSaved"] = window->grab().save(o.screenshot, "PNG");
  }

  std::printf("PROBE %s\n", report.dump().c_str());
  std::fflush(stdout);
  TalvexViewControllerDestroy(controller);
  return 0;
}
