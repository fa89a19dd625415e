#include "services/system/url_launcher.h"

namespace talvex {

namespace {

// In force until the entry installs the plug-in's launcher: nothing can be opened.
class NoUrlLauncher final : public UrlLauncher {
 public:
  QCoro::Task<bool> canLaunch(QString) override { co_return false; }
  QCoro::Task<bool> launch(QString) override { co_return false; }
};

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

}  // namespace talvex
