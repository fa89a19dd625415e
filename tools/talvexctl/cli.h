#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace talvex::ctl {

enum class Command {
  none,
  status,
  start,
  stop,
  restart,
  printers,
  report,
  testPrint,
  testMessage,
  logout,
  qr,
  save,
  history,
  restore,
  diff,
  bundle
};

// Exit codes: the operation worked, the operation failed, the command line was wrong.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// One command line, understood. Options may stand before or after the command.
struct Invocation {
  Command command = Command::none;
  bool help = false;
  bool version = false;
  std::optional<QString> bridgeUrl;
  std::optional<QString> daemonUrl;
  bool json = false;                 // status
  bool prometheus = false;           // status
  bool withQr = false;               // status --json: the pairing QR text too
  bool text = false;                 // qr
  QStringList assignments;           // save: KEY=VALUE, in order
  std::optional<QString> fromFile;   // save: settings from a file
  bool keyStdin = false;             // save: the registration key from standard input
  std::optional<QString> keyFile;    // save: the registration key from a file
  std::optional<QString> outFolder;  // bundle
  QStringList arguments;             // after the command (test-message PHONE)
  int generation = 1;                // restore, diff: the kept file's number (1 = the newest)
};

struct ParsedArguments {
  std::optional<Invocation> invocation;
  QString error;  // one line when `invocation` is empty
};

// `args` without the program name.
ParsedArguments parseArguments(const QStringList& args);

QString commandName(Command command);
QString programHelp();
QString commandHelp(Command command);

}  // namespace talvex::ctl
