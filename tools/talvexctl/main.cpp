// talvexctl: the manager's operations for support staff and scripts, without the window.
#include <QCoreApplication>
#include <QTextStream>
#include <chrono>
#include <cstdio>
#include <unistd.h>

#include "browser_access_command.h"
#include "cli.h"
#include "commands.h"
#include "elevated.h"
#include "services/http/bridge_api_service.h"
#include "services/support/support_log.h"

int main(int argc, char** argv) {
  using namespace talvex::ctl;
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("talvexctl"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TALVEXCTL_VERSION));
  QTextStream out(stdout);
  QTextStream err(stderr);

  const QStringList arguments = QCoreApplication::arguments().mid(1);
  if (arguments.value(0) == QLatin1String(kElevatedCommand)) {
    // Started through the consent prompt: no console of the operator's, no output to write to.
    talvex::openSupportLog(QStringLiteral("talvexctl"), QStringLiteral("elevated"));
    const int code = runElevatedStep(arguments.mid(1));
    talvex::logProgramExit(QStringLiteral("talvexctl"), QStringLiteral("exited with code %1").arg(code));
    return code;
  }
  if (isBrowserAccessCommand(arguments)) return browserAccessMain(arguments, out, err);
  const ParsedArguments parsed = parseArguments(arguments);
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
  // status is a probe, and probes write no lines: a monitoring task that runs it every minute would
  // otherwise rotate every other event out of the support log within days.
  const bool logged = inv.command != Command::status;
  if (logged) talvex::openSupportLog(program, commandName(inv.command));
  const int code = QCoro::waitFor(runCommand(inv, Io{&out, &err, ::isatty(STDOUT_FILENO) == 1}));
  if (logged) talvex::logProgramExit(program, QStringLiteral("exited with code %1").arg(code));
  // The client's network manager and its thread end here, not after the application object.
  talvex::finishNetworkClients(std::chrono::seconds(5));
  out.flush();
  err.flush();
  return code;
}
