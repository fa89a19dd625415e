// Screen information over Qt: every QScreen, the primary one first.

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "../../common/method_table.h"
#include "../../common/plugin_methods.h"
#include "../../common/plugin_support.h"
#include "screen_info_plugin.h"

namespace {

namespace pl = talvex::plugins;

// Callers pass a screen that is not null; `primary` is taken on trust and not checked against Qt.
// Where a screen reports no model, its name stands in for it, so "id" and "name" are then the
// same.
pl::json describe(const QScreen* screen, bool primary) {
  const QRect all = screen->geometry();
  const QRect work = screen->availableGeometry();
  // Both "scaleFactor" and "dpi" come from this ratio, with 96 dpi as scale 1: a ratio of 1.25
  // gives 96 * 1.25 = 120.
  const double scale = screen->devicePixelRatio();
  // Qt names are unique among the attached screens and stay while the screen does.
  return {{"id", screen->name().toStdString()},
          {"name", (screen->model().isEmpty() ? screen->name() : screen->model()).toStdString()},
          {"isPrimary", primary},
          {"x", all.x()},
          {"y", all.y()},
          {"width", all.width()},
          {"height", all.height()},
          {"workX", work.x()},
          {"workY", work.y()},
          {"workWidth", work.width()},
          {"workHeight", work.height()},
          {"scaleFactor", scale},
          {"dpi", static_cast<int>(std::lround(96.0 * scale))}};
}

using Handler = void (*)(const QScreen* primary, TalvexReplyFn reply, void* replyData);

constexpr pl::Method<Handler> kMethods[] = {
    {"getDisplays",
     [](const QScreen* primary, TalvexReplyFn reply, void* replyData) {
       pl::json displays = pl::json::array();
       // The primary goes in ahead of the loop, which skips it by pointer, so it comes first and
       // is listed once. Without a primary screen the loop alone fills the array, which may stay
       // empty.
       if (primary) displays.push_back(describe(primary, true));
       for (const QScreen* screen : QGuiApplication::screens()) {
         if (screen != primary) displays.push_back(describe(screen, false));
       }
       pl::replyResult(reply, replyData, displays);
     }},
    {"getPrimaryDisplay",
     [](const QScreen* primary, TalvexReplyFn reply, void* replyData) {
       // Unlike getDisplays, which can answer with an empty array, this method has no value for
       // "none" and answers with an error.
       if (!primary) return pl::replyError(reply, replyData, "no screen");
       pl::replyResult(reply, replyData, describe(primary, true));
     }},
};
// Checks the table against the shared method list at compile time, so a method added to or dropped
// from one side alone stops the build.
static_assert(pl::namesExactly(kMethods, pl::kScreenInfoMethods));

void handleCall(void*, const char* method, const char* argsJson, TalvexReplyFn reply, void* replyData) {
  const std::string name = method ? method : "";
  pl::answerCall(reply, replyData, [&] {
    (void)pl::parseArguments(argsJson);
    // Asked for on each call and not kept, since screens come and go while the program runs.
    const QScreen* primary = QGuiApplication::primaryScreen();
    const Handler* handler = pl::findMethod(kMethods, name);
    if (!handler) return pl::replyUnknownMethod(reply, replyData, name);
    (*handler)(primary, reply, replyData);
  });
}

}  // namespace

extern "C" void TalvexScreenInfoPluginRegister(TalvexPluginRegistrarRef registrar) {
  TalvexPluginRegistrarPublish(registrar, TALVEX_SCREEN_INFO_PLUGIN, &handleCall, nullptr);
}
