/*
 * Keeps the process-wide UrlLauncher and supplies two kinds: one that refuses everything and one
 * that forwards to the plug-in over plugin_channel. UrlLauncher::instance() gives the refusing one
 * until setInstance() stores another, so callers need no null check. registerPluginUrlLauncher()
 * stores the forwarding one, and has to run after plugin_channel::bind().
 */
#include "shell/url_launcher.h"

#include "shell/plugin_channel.h"

namespace talvex {

namespace {

// In force until the entry installs the plug-in's launcher: nothing can be opened.
class NoUrlLauncher final : public UrlLauncher {
 public:
  QCoro::Task<bool> canLaunch(QString) override { co_return false; }
  QCoro::Task<bool> launch(QString) override { co_return false; }
};

class PluginUrlLauncher final : public UrlLauncher {
 public:
  QCoro::Task<bool> canLaunch(QString url) override { return ask(QStringLiteral("canLaunch"), std::move(url)); }
  QCoro::Task<bool> launch(QString url) override { return ask(QStringLiteral("launch"), std::move(url)); }

 private:
  static QCoro::Task<bool> ask(QString method, QString url) {
    nlohmann::json args = nlohmann::json::object();
    args["url"] = url.toStdString();
    const QString name = QString::fromLatin1(TALVEX_URL_LAUNCHER_PLUGIN);
    try {
      const nlohmann::json result = co_await plugin_channel::invoke(name, method, args, plugin_channel::defaultTimeout);
      // The type is tested first because get<bool>() throws on a value that is not a boolean.
      co_return result.is_boolean() && result.get<bool>();
    } catch (const std::exception&) {
      co_return false;
    }
  }
};

// The slot does not own its launcher: whatever is stored must outlive its use, and nullptr brings
// the fallback back.
UrlLauncher*& installed() {
  static UrlLauncher* launcher = nullptr;
  return launcher;
}

}  // namespace

UrlLauncher& UrlLauncher::instance() {
  static NoUrlLauncher fallback;
  return installed() ? *installed() : fallback;
}

void UrlLauncher::setInstance(UrlLauncher* launcher) { installed() = launcher; }

void registerPluginUrlLauncher() {
  // Registration needs the native half: without it the application would open nothing, silently.
  const QString name = QString::fromLatin1(TALVEX_URL_LAUNCHER_PLUGIN);
  if (!plugin_channel::hasInterface(name)) throw PluginError("no plug-in interface named " + name.toStdString());
  // Static, since only its address is stored.
  static PluginUrlLauncher launcher;
  UrlLauncher::setInstance(&launcher);
}

}  // namespace talvex
