// The application library's entry: the engine calls talvex_app_main from its event loop once the host has
// registered the native plug-ins.

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>
#include <exception>

#include "services/support/support_log.h"
#include "shell/plugin_channel.h"
#include "shell/talvex_manager_app.h"
#include "shell/plugin_url_launcher.h"
#include "shell/system_clipboard.h"
#include "shell/well_known_folders.h"
#include "shell/window_preparation.h"
#include "talvex_engine.h"
#include "theme/assets.h"
#include "theme/talvex_theme.h"

namespace {

using namespace talvex;

void registerPlugin(const QString& name, void (*registration)()) {
  try {
    registration();
  } catch (const std::exception& e) {
    reportPluginFailure(name, QString::fromUtf8(e.what()));
  } catch (...) {
    reportPluginFailure(name, QStringLiteral("unknown error"));
  }
}

// Plus Jakarta Sans for every text role; until (or unless) it loads, Qt falls back to a system face.
void registerFonts() {
  const QDir fonts(assetPath(QStringLiteral("fonts")));
  for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
    QFontDatabase::addApplicationFont(fonts.filePath(file));
  }
  QFont base(QString::fromLatin1(fontFamily));
  base.setPixelSize(TalvexTheme::current().text.bodyMedium.pixelSize);
  QApplication::setFont(base);
}

QCoro::Task<void> runWindowPreparation() {
  try {
    co_await prepareWindow();
  } catch (const std::exception& e) {
    reportPluginFailure(QString::fromLatin1(TALVEX_WINDOW_MANAGER_PLUGIN), QString::fromUtf8(e.what()));
  }
}

void runRoot(QWidget* view) {
  // The engine made the view before the application font was set; what is built in it starts from that font.
  view->setFont(QApplication::font());
  QLayout* layout = view->layout();
  if (!layout) {
    layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  // The support log's start line, and its exit line when the window (and with it the root) goes.
  openSupportLog(QStringLiteral("manager"));
  auto* root = new TalvexManagerApp(view);
  layout->addWidget(root);
  QObject::connect(root, &QObject::destroyed,
                   [] { logProgramExit(QStringLiteral("manager"), QStringLiteral("exited")); });
}

QCoro::Task<void> startUp(QPointer<QWidget> view) {
  // Initialise the window manager and wait for it; without it the window keeps the host's geometry.
  bool windowManagerReady = false;
  try {
    const QString windowManager = QString::fromLatin1(TALVEX_WINDOW_MANAGER_PLUGIN);
    const nlohmann::json none = nlohmann::json::object();
    co_await plugin_channel::invoke(windowManager, QStringLiteral("ensureInitialized"), none,
                                    plugin_channel::defaultTimeout);
    windowManagerReady = true;
  } catch (const std::exception& e) {
    reportPluginFailure(QString::fromLatin1(TALVEX_WINDOW_MANAGER_PLUGIN), QString::fromUtf8(e.what()));
  }
  if (!view) co_return;
  // Not awaited: the first frames are built while the window is being prepared.
  if (windowManagerReady) runWindowPreparation();
  runRoot(view);
}

}  // namespace

extern "C" TALVEX_PLUGIN_EXPORT int talvex_app_main(const TalvexAppContext* context) {
  if (!context || !context->toolkit_view) return 1;
  // The binding to the engine: plug-in calls, the asset folder, the locale and the typeface.
  plugin_channel::bind(context);
  if (context->assets_dir_utf8 && context->assets_dir_utf8[0]) {
    setAssetsDir(QString::fromUtf8(context->assets_dir_utf8));
  }
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  registerFonts();

  static SystemClipboard clipboard;
  Clipboard::setInstance(&clipboard);
  registerPlugin(QStringLiteral("well_known_folders"), &registerWellKnownFolders);
  registerPlugin(QString::fromLatin1(TALVEX_URL_LAUNCHER_PLUGIN), &registerPluginUrlLauncher);

  startUp(QPointer<QWidget>(static_cast<QWidget*>(context->toolkit_view)));
  return 0;
}
