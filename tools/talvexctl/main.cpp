// talvexctl: the manager's operations for support staff and scripts, without the window.
#include <QCoreApplication>
#include <QTextStream>
#include <chrono>
#include <cstdio>
#include <unistd.h>

#include "browser_access_command.h"
#include "cli.h"
#include "commands.h"
#include "services/bridge_api_service.h"
#include "services/support_log.h"

int main(int argc, char** argv) {
  using namespace talvex::ctl;
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("talvexctl"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TALVEXCTL_VERSION));
  QTextStream out(stdout);
  QTextStream err(stderr);

  const QStringList args = QCoreApplication::arguments().mid(1);
  if (isBrowserAccessCommand(args)) return browserAccessMain(args, out, err);
  const ParsedArguments parsed = parseArguments(args);
  if (!parsed.invocation) {
    err << "talvexctl: " << parsed.error << "\nRun 'talvexctl --help' for usage.\n";
    return kExitUsage;
  }
  const Invocation& inv = *parsed.invocation;
  if (inv.help) {
    out << (inv.command == Command::none ? programHelp() + browserAccessHelpAddendum() : commandHelp(inv.command));
    return kExitOk;
  }
  if (inv.version) {
    out << QCoreApplication::applicationVersion() << '\n';
    return kExitOk;
  }
  const QString program = QStringLiteral("talvexctl");
  talvex::openSupportLog(program, commandName(inv.command));
  const int code = QCoro::waitFor(runCommand(inv, Io{&out, &err, ::isatty(STDOUT_FILENO) == 1}));
  talvex::logProgramExit(program, QStringLiteral("exited with code %1").arg(code));
  // The client's network manager and its thread end here, not after the application object.
  talvex::finishNetworkClients(std::chrono::seconds(5));
  out.flush();
  err.flush();
  return code;
}
