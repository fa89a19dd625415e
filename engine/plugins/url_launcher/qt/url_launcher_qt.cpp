// URL launcher over Qt: QDesktopServices hands the address to the desktop's default handler.

#include <QDesktopServices>
#include <QUrl>

#include "../../common/method_table.h"
#include "../../common/plugin_methods.h"
#include "../../common/plugin_support.h"
#include "url_launcher_plugin.h"

namespace {

namespace pl = talvex::plugins;

// Absolute addresses with a scheme every desktop has a handler for; http and https need a host.
bool launchable(const std::string& text) {
  // Strict mode makes QUrl reject malformed text, where the tolerant default would try to repair
  // it.
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  // An address without a scheme counts as relative, so "example.com/page" is refused here.
  if (text.empty() || !url.isValid() || url.isRelative()) return false;
  const QString scheme = url.scheme().toLower();
  // "https:page" has a scheme but no host and is refused. The schemes below need no host, and any
  // scheme not named here, such as ftp, gives false.
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
  return scheme == QLatin1String("mailto") || scheme == QLatin1String("file");
}

using Handler = void (*)(const pl::json& args, TalvexReplyFn reply, void* replyData);

// The lambdas capture nothing and so convert to plain Handler pointers, which lets the whole table
// be constexpr and be checked below.
constexpr pl::Method<Handler> kMethods[] = {
    {"canLaunch",
     [](const pl::json& args, TalvexReplyFn reply, void* replyData) {
       const bool launches = launchable(pl::text(args, "url"));
       pl::replyResult(reply, replyData, launches);
     }},
    {"launch",
     [](const pl::json& args, TalvexReplyFn reply, void* replyData) {
       const std::string url = pl::text(args, "url");
       // The same test as canLaunch runs first, and && keeps a refused address from reaching the
       // desktop. A refusal and a failed opening both answer false, not an error.
       const bool opened = launchable(url) && QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
       pl::replyResult(reply, replyData, opened);
     }},
};
static_assert(pl::namesExactly(kMethods, pl::kUrlLauncherMethods));

void handleCall(void*, const char* method, const char* argsJson, TalvexReplyFn reply, void* replyData) {
  // A null method becomes the empty name, which is not in the table and so is answered as unknown.
  const std::string name = method ? method : "";
  pl::answerCall(reply, replyData, [&] {
    const pl::json args = pl::parseArguments(argsJson);
    const Handler* handler = pl::findMethod(kMethods, name);
    if (!handler) return pl::replyUnknownMethod(reply, replyData, name);
    (*handler)(args, reply, replyData);
  });
}

}  // namespace

extern "C" void TalvexUrlLauncherPluginRegister(TalvexPluginRegistrarRef registrar) {
  // The handlers keep nothing between calls, so no data pointer is passed.
  TalvexPluginRegistrarPublish(registrar, TALVEX_URL_LAUNCHER_PLUGIN, &handleCall, nullptr);
}
