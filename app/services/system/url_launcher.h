#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace talvex {

// Opens addresses with the system's default handler (the browser for http/https).
// Pages use UrlLauncher::instance(); tests install their own with setInstance().
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;

  // True when some handler can open `url`; false on any failure.
  virtual QCoro::Task<bool> canLaunch(QString url) = 0;
  // True when the handler was started; false on any failure. Never throws.
  virtual QCoro::Task<bool> launch(QString url) = 0;

  // The launcher in force: the one installed last, else one that answers false to everything.
  static UrlLauncher& instance();
  // Not owned; nullptr restores the default. The entry installs the url_launcher plug-in's launcher.
  static void setInstance(UrlLauncher* launcher);
};

}  // namespace talvex
