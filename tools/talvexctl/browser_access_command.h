#pragma once

#include <QStringList>
#include <optional>

#include "commands.h"
#include "services/browser/browser_access.h"
#include "services/browser/browser_access_service.h"

namespace talvex::ctl {

// talvexctl browser-access [--json] [--allow | --remove] [--origin URL ...]: its own command line, kept apart
// from the other commands'.
struct BrowserAccessInvocation {
  bool json = false;
  std::optional<BrowserAccessChange> change;
  QStringList origins;  // --origin, in order
  bool help = false;
};

struct BrowserAccessParse {
  std::optional<BrowserAccessInvocation> invocation;
  QString error;
};

// Whether `args` (without the program name) name the browser-access command.
bool isBrowserAccessCommand(const QStringList& args);
BrowserAccessParse parseBrowserAccessArguments(const QStringList& args);
QString browserAccessHelp();
QString browserAccessHelpAddendum();  // after the program's help

// The whole run of `talvexctl browser-access ...` from main: parse, support log, run, exit code.
int browserAccessMain(const QStringList& args, QTextStream& out, QTextStream& err);

// The origins checked: the build's system origins, then `--origin`s, or else the saved settings' extra origins.
QStringList browserAccessOriginsFor(const BrowserAccessInvocation& inv);

// `store` null: the system's registry. A change the registry refuses (an ordinary prompt) is made once more through
// the consent prompt, by `elevator` (empty: runElevatedCommand) starting talvexctl's administrator step.
QCoro::Task<int> runBrowserAccess(BrowserAccessInvocation inv, Io io,
                                  std::shared_ptr<BrowserPolicyStore> store = nullptr, Elevator elevator = {});

}  // namespace talvex::ctl
