/*
 * Answers whether a URL can be opened, and opens it, by sending an object with the single key
 * "url" to the plug-in over plugin_channel; the two requests differ only in the method name.
 * registerPluginUrlLauncher() needs plugin_channel::bind() to have run.
 */
#include "shell/plugin_url_launcher.h"

#include "shell/plugin_channel.h"

namespace talvex {

namespace {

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
      // Anything but a JSON true, null included, counts as no.
      co_return result.is_boolean() && result.get<bool>();
    } catch (const std::exception&) {
      // A missing interface, an error answer and a timeout all read as false.
      co_return false;
    }
  }
};

}  // namespace

void registerPluginUrlLauncher() {
  // Registration needs the native half: without it the application would open nothing, silently.
  const QString name = QString::fromLatin1(TALVEX_URL_LAUNCHER_PLUGIN);
  if (!plugin_channel::hasInterface(name)) throw PluginError("no plug-in interface named " + name.toStdString());
  static PluginUrlLauncher launcher;
  UrlLauncher::setInstance(&launcher);
}

}  // namespace talvex
