/*
 * Turns talvexctl's command line into a checked Invocation and builds its help texts, without
 * running a command or printing anything. One constant table ties each Command value to its typed
 * name and help wording; parsing finds rows by name, while help and messages find them by value.
 * parseArguments first loops over the words, stopping at the first error, and then tests which
 * options fit the command, since options may precede it. A failure comes back as a result with no
 * invocation and an error text.
 */
#include "cli.h"

#include <QUrl>
#include <array>

namespace talvex::ctl {

namespace {

// One row of the command table. The members point at string literals, so rows own nothing and
// pointers to them stay valid for the whole run.
struct CommandInfo {
  Command command;
  // The exact word typed on the command line, also quoted in error messages.
  const char* name;
  // Used in both helps; its length decides in programHelp whether the summary fits on the same
  // line.
  const char* synopsis;
  // Has no final full stop, because commandHelp adds one and programHelp prints it bare.
  const char* summary;
  // Ends with a line break; commandHelp adds another, which makes the blank line before its
  // closing sentence.
  const char* details;
};

// The order of the rows is the order in the program help. The size must be kept equal to the
// number of rows: a larger one would leave an empty row that programHelp lists as a blank line.
// Command::none has no row, so a lookup of it gives null. Option rules are not read from these
// texts; parseArguments states them separately.
const std::array<CommandInfo, 15> kCommands{{
    {Command::status, "status", "status [--json [--with-qr] | --prometheus]",
     "Probe the print bridge, then the WhatsApp daemon",
     "Prints the fields of both status records. With --json prints one JSON object with the records under\n"
     "\"bridge\" and \"whatsApp\" (absent optional fields left out), then \"time\", \"computer\",\n"
     "\"managerVersion\" (with its build) and \"settingsFile\" (path, exists, size, modified: the first place a\n"
     "save considers that has the file). The pairing QR text is left out unless --with-qr is given.\n"
     "With --prometheus prints the same in the Prometheus text format, for the Windows exporter's textfile\n"
     "collector: talvex_bridge_up, talvex_daemon_up, talvex_bridge_latency_seconds, talvex_whatsapp_paired,\n"
     "talvex_settings_file_present, talvex_settings_file_age_seconds and talvex_manager_info.\n"
     "Exit status: 0 when the print bridge is online, 1 when it is not.\n"},
    {Command::start, "start", "start", "Start both services (print bridge first)",
     "Runs sc.exe as the current user, then one elevated PowerShell script when administrator rights or\n"
     "registration are needed. Prints the result's message. Exit status: 0 on success, 1 on failure.\n"},
    {Command::stop, "stop", "stop", "Stop both services",
     "Like start, with the verb stop. Exit status: 0 on success, 1 on failure.\n"},
    {Command::restart, "restart", "restart", "Stop, then start both services",
     "Stops both services; when that worked, waits 800 ms and starts them. Prints the result's message.\n"
     "Exit status: 0 on success, 1 on failure.\n"},
    {Command::printers, "printers", "printers", "List the printers installed in Windows",
     "One printer name per line, in the order Windows lists them; the common receipt printer names\n"
     "when none can be found.\n"},
    {Command::report, "report", "report", "Print the diagnostic report for the support team",
     "The report of the diagnostics page, for the default settings and freshly probed statuses.\n"},
    {Command::testPrint, "test-print", "test-print", "Send the test receipt through the print bridge",
     "Exit status: 0 when the bridge accepted the receipt, 1 otherwise.\n"},
    {Command::testMessage, "test-message", "test-message PHONE", "Send a test WhatsApp message to PHONE",
     "PHONE is an international number such as +9607999999 (white space at both ends is ignored).\n"
     "Exit status: 0 when the daemon accepted the message, 1 otherwise.\n"},
    {Command::logout, "logout", "logout", "Unpair the linked WhatsApp account",
     "Exit status: 0 when the daemon confirmed the logout, 1 otherwise.\n"},
    {Command::qr, "qr", "qr [--text]", "Show the WhatsApp pairing QR code",
     "Draws the QR code with block characters; --text prints the raw QR text instead.\n"
     "Exit status: 1 when there is no QR code (already paired, or the services cannot be reached).\n"},
    {Command::save, "save", "save [--from FILE] [--set KEY=VALUE ...] [--key-stdin | --key-file FILE]",
     "Write the terminal settings file",
     "Writes appsettings.terminal.json from the default settings with the given fields changed and prints\n"
     "which file was written. --from FILE reads the fields from a file first: KEY=VALUE lines (blank lines\n"
     "and lines starting with # are skipped) or one JSON object of the same keys (extraAllowedOrigins as an\n"
     "array); --set assignments apply after it. --key-stdin reads the registration key from standard input,\n"
     "--key-file FILE from a file (one line; surrounding white space is dropped), so it never shows in the\n"
     "process list. KEY is a settings field name:\n"
     "  printerName, registrationKey, footerText          any text\n"
     "  driverMode       Auto, EscPos, WindowsDriver, DotMatrix\n"
     "  layoutMode       Auto, Roll80, Roll58, Roll76, A4, Custom; stores the preset's charsPerLine and\n"
     "                   printWidthDots too (Roll58 32/384, Roll76 40/512, A4 80/1200, the others 48/576);\n"
     "                   a later --set of either number overrides it, as typing it on the page does\n"
     "  discountDisplay  NONE, SUMMARY, ITEM_LINE, PERCENTAGE\n"
     "  charsPerLine, printWidthDots                      a whole number greater than 0 (decimal, or\n"
     "                   hexadecimal after 0x; a sign and surrounding white space are allowed)\n"
     "  showLogo, showBranchName, showBranchAddress, showBranchPhone, showBarcode, showSalesman,\n"
     "  showCashier, showWalkInCustomer, showLineNumbers, compactLineSpacing     true or false\n"
     "  extraAllowedOrigins   one origin; repeat --set to add more\n"
     "An unknown key, a bad value, an unreadable --from or key file, an empty key or a key given twice\n"
     "writes nothing and exits with status 2. Exit status 1 when no candidate file could be written.\n"},
    {Command::history, "history", "history", "List the kept earlier settings files",
     "Each save that replaces a different settings file keeps the file it replaces beside it, under a\n"
     "timestamped name (terminal-settings.<UTC time>.kept); the last ten are kept. history lists them,\n"
     "newest first, numbered from 1, with the time each was kept and how many keys differ from the\n"
     "saved file. The bridge reads none of them.\n"
     "Exit status: 1 when there is no kept file.\n"},
    {Command::restore, "restore", "restore [N]", "Put a kept earlier settings file back",
     "Writes kept file number N of 'talvexctl history' (default 1, the newest) back (atomically) in the\n"
     "first place a save would write that has kept files, and keeps the file it replaces as the newest,\n"
     "so 'talvexctl restore' right after undoes a restore. Prints what it restored.\n"
     "Exit status: 1 when there is no such kept file or it cannot be read or is broken; nothing is\n"
     "changed then.\n"},
    {Command::diff, "diff", "diff [N]", "Show how the saved settings differ from a kept file",
     "Key by key, \"Section.Key: kept -> saved\", against kept file number N of 'talvexctl history'\n"
     "(default 1, the newest). The registration key's values are never shown, only whether it changed.\n"
     "Exit status: 0 when both files could be compared, 1 otherwise.\n"},
    {Command::bundle, "bundle", "bundle [--out FOLDER]", "Write a support bundle (one zip) for the support team",
     "Writes talvex-support-<computer>-<yyyymmdd-hhmmss>.zip to the Desktop, or to FOLDER (made when\n"
     "missing): the diagnostic report, the settings files and their kept generations (keys redacted), the\n"
     "support log, the printers, both services as the service manager has them, the event log entries that\n"
     "name them, their status answers and the system's version, locale and code pages. README.txt inside\n"
     "lists every file, what was redacted and what could not be read. Prints where the file went.\n"
     "Exit status: 0 when the bundle was written, 1 when it could not be.\n"},
}};

// Exact, case-sensitive match: 'status' is found, 'Status' gives null and so an unknown command
// error.
const CommandInfo* findCommand(const QString& name) {
  for (const auto& c : kCommands) {
    if (name == QLatin1String(c.name)) return &c;
  }
  return nullptr;
}

// Null for a value without a row, such as Command::none; both callers test for it.
const CommandInfo* infoOf(Command command) {
  for (const auto& c : kCommands) {
    if (c.command == command) return &c;
  }
  return nullptr;
}

// Base URLs are joined with paths as text, so a trailing "/" would double up.
std::optional<QString> checkedBaseUrl(QString value) {
  while (value.endsWith(QLatin1Char('/'))) value.chop(1);
  const QUrl url(value, QUrl::StrictMode);
  // A query or fragment is refused because a path appended as text would become part of it and not
  // of the URL's path.
  if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
      url.host().isEmpty() || url.hasQuery() || url.hasFragment()) {
    return std::nullopt;
  }
  // Returns the text as typed less its trailing slashes, not QUrl's own form; a path prefix is
  // kept, so a base ending in '/a/' becomes one ending in '/a'.
  return value;
}

}  // namespace

QString commandName(Command command) {
  const auto* info = infoOf(command);
  return info ? QString::fromLatin1(info->name) : QString();
}

// Returns either an invocation that passed the checks or an error, not both. When an option with a
// single value is repeated, the last one wins, while --set adds up.
ParsedArguments parseArguments(const QStringList& args) {
  Invocation inv;
  bool optionsEnded = false;
  const auto fail = [](const QString& error) { return ParsedArguments{std::nullopt, error}; };

  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    // A lone '-' counts as a plain word, and so does anything after '--', which is how an argument
    // starting with '-' can be given.
    if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
      // The first plain word must be a command; later ones are only collected, as in 'restore 2',
      // and judged after the loop.
      if (inv.command == Command::none) {
        const auto* info = findCommand(arg);
        if (!info) return fail(QStringLiteral("unknown command '%1'").arg(arg));
        inv.command = info->command;
      } else {
        inv.arguments << arg;
      }
      continue;
    }
    // Only the first '--' is swallowed; a second one is a plain word by then.
    if (arg == QLatin1String("--")) {
      optionsEnded = true;
      continue;
    }
    QString name = arg;
    std::optional<QString> inlineValue;
    // Splits at the first '=', so '--set=footerText=Hi' gives the name '--set' and the value
    // 'footerText=Hi'. Single-dash words are not split, which makes '-h=1' an unknown option.
    if (const auto eq = arg.indexOf(QLatin1Char('=')); eq > 0 && arg.startsWith(QLatin1String("--"))) {
      name = arg.left(eq);
      inlineValue = arg.mid(eq + 1);
    }
    // Prefers the attached value and otherwise consumes the next word, even one starting with '-'.
    // It moves the loop's index, so it must be called at most once per option; empty means the
    // line ended too early.
    const auto takeValue = [&]() -> std::optional<QString> {
      if (inlineValue) return inlineValue;
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    // Options without a value must check this, or '--json=false' would switch the option on.
    const auto noValue = [&]() { return !inlineValue.has_value(); };

    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
      if (!noValue()) return fail(QStringLiteral("%1 takes no value").arg(name));
      // Only noted here: the loop goes on, so a later unknown option is still an error. After the
      // loop, help or version ends the checks early, which lets '--help' stand without a command
      // or beside options of another one.
      inv.help = true;
    } else if (name == QLatin1String("--version")) {
      if (!noValue()) return fail(QStringLiteral("--version takes no value"));
      inv.version = true;
    } else if (name == QLatin1String("--bridge-url") || name == QLatin1String("--daemon-url")) {
      const auto value = takeValue();
      if (!value) return fail(QStringLiteral("%1 needs a URL").arg(name));
      // An empty value, as from '--bridge-url=', has no host and is refused here too.
      const auto url = checkedBaseUrl(*value);
      if (!url) return fail(QStringLiteral("%1: '%2' is not an http:// or https:// base URL").arg(name, *value));
      (name == QLatin1String("--bridge-url") ? inv.bridgeUrl : inv.daemonUrl) = *url;
    } else if (name == QLatin1String("--json")) {
      if (!noValue()) return fail(QStringLiteral("--json takes no value"));
      inv.json = true;
    } else if (name == QLatin1String("--prometheus") || name == QLatin1String("--with-qr") ||
               name == QLatin1String("--key-stdin")) {
      if (!noValue()) return fail(QStringLiteral("%1 takes no value").arg(name));
      (name == QLatin1String("--prometheus") ? inv.prometheus
       : name == QLatin1String("--with-qr")  ? inv.withQr
                                             : inv.keyStdin) = true;
    } else if (name == QLatin1String("--from") || name == QLatin1String("--key-file") ||
               name == QLatin1String("--out")) {
      const auto value = takeValue();
      // An attached but empty value, as in '--out=', is refused like a missing one.
      if (!value || value->isEmpty())
        return fail(QStringLiteral("%1 needs a %2")
                        .arg(name, name == QLatin1String("--out") ? QStringLiteral("folder") : QStringLiteral("file")));
      (name == QLatin1String("--from")       ? inv.fromFile
       : name == QLatin1String("--key-file") ? inv.keyFile
                                             : inv.outFolder) = *value;
    } else if (name == QLatin1String("--text")) {
      if (!noValue()) return fail(QStringLiteral("--text takes no value"));
      inv.text = true;
    } else if (name == QLatin1String("--set")) {
      const auto value = takeValue();
      if (!value) return fail(QStringLiteral("--set needs KEY=VALUE"));
      // Kept in the order given and not examined here, not even for the '='.
      inv.assignments << *value;
    } else {
      return fail(QStringLiteral("unknown option '%1'").arg(name));
    }
  }

  // Command-bound options are checked once the command is known.
  if (inv.help || inv.version) return ParsedArguments{inv, {}};
  // Comes before the option checks, so '--json' alone is reported as a missing command and not as
  // a misplaced option.
  if (inv.command == Command::none) return fail(QStringLiteral("no command given"));
  const QString cmd = commandName(inv.command);
  if (inv.json && inv.command != Command::status)
    return fail(QStringLiteral("--json is an option of 'status', not of '%1'").arg(cmd));
  if (inv.prometheus && inv.command != Command::status)
    return fail(QStringLiteral("--prometheus is an option of 'status', not of '%1'").arg(cmd));
  // Reached only for status, since the two tests above have refused either option with another
  // command.
  if (inv.prometheus && inv.json) return fail(QStringLiteral("--json and --prometheus cannot be combined"));
  // One message covers both mistakes: another command, and status without --json.
  if (inv.withQr && (inv.command != Command::status || !inv.json))
    return fail(QStringLiteral("--with-qr is an option of 'status --json'"));
  // The three options share a test and a message, so the message names them all whichever was
  // used.
  if ((inv.fromFile || inv.keyStdin || inv.keyFile) && inv.command != Command::save)
    return fail(QStringLiteral("--from, --key-stdin and --key-file are options of 'save', not of '%1'").arg(cmd));
  if (inv.keyStdin && inv.keyFile) return fail(QStringLiteral("--key-stdin and --key-file cannot be combined"));
  if (inv.outFolder && inv.command != Command::bundle)
    return fail(QStringLiteral("--out is an option of 'bundle', not of '%1'").arg(cmd));
  if (inv.text && inv.command != Command::qr)
    return fail(QStringLiteral("--text is an option of 'qr', not of '%1'").arg(cmd));
  if (!inv.assignments.isEmpty() && inv.command != Command::save)
    return fail(QStringLiteral("--set is an option of 'save', not of '%1'").arg(cmd));
  // These two take an optional number, unlike the other commands, whose argument count is fixed;
  // they therefore return from this block and skip the count checks below.
  if (inv.command == Command::restore || inv.command == Command::diff) {
    if (inv.arguments.size() > 1) return fail(QStringLiteral("'%1' does not take '%2'").arg(cmd, inv.arguments.at(1)));
    if (!inv.arguments.isEmpty()) {
      bool ok = false;
      const int number = inv.arguments.first().toInt(&ok);
      // toInt accepts a leading '+', so that is refused separately: '2' passes, while '0', '+2'
      // and 'two' do not. '-1' gets here only after '--', as it would otherwise be read as an
      // option.
      if (!ok || number < 1 || inv.arguments.first().startsWith(u'+'))
        return fail(QStringLiteral("'%1' takes the number of a kept file (1 = the newest), not '%2'")
                        .arg(cmd, inv.arguments.first()));
      // Without an argument, generation keeps the value Invocation starts with. Whether a kept
      // file of that number exists is not checked here.
      inv.generation = number;
    }
    return ParsedArguments{inv, {}};
  }
  // test-message needs exactly one argument and the commands still left here take none.
  const qsizetype wanted = inv.command == Command::testMessage ? 1 : 0;
  // Can only be true for test-message, as a size is never below 0; that is why the message may
  // speak of a phone number.
  if (inv.arguments.size() < wanted) return fail(QStringLiteral("'%1' needs a phone number").arg(cmd));
  // Names the first word too many: in 'status x' that is 'x', in 'test-message A B' it is 'B'.
  if (inv.arguments.size() > wanted)
    return fail(QStringLiteral("'%1' does not take '%2'").arg(cmd, inv.arguments.at(wanted)));
  return ParsedArguments{inv, {}};
}

// The command list comes from the table, but the options are fixed text, so a new global option
// has to be added here by hand.
QString programHelp() {
  QString text = QStringLiteral(
      "Usage: talvexctl [options] COMMAND [command options]\n"
      "\n"
      "Operates the TALVEX terminal bridge without the manager's window: the print bridge (port 17890),\n"
      "the WhatsApp daemon (port 3100), their Windows services and the terminal settings file.\n"
      "\n"
      "Commands:\n");
  for (const auto& c : kCommands) {
    const QString synopsis = QString::fromLatin1(c.synopsis);
    // A long synopsis gets its summary on the next line, in the same column.
    const QString gap = synopsis.size() < 28 ? QString(28 - synopsis.size(), u' ')
                                             : QStringLiteral("\n") + QString(30, u' ');
    // Summaries start after 30 columns: 'start' has 5 characters and gets 23 blanks after the
    // indent of 2. A synopsis of 28 or more leaves no room for a gap, so its summary moves to a
    // new line behind 30 blanks.
    text += QStringLiteral("  ") + synopsis + gap + QString::fromLatin1(c.summary) + u'\n';
  }
  text += QStringLiteral(
      "\n"
      "Options (before or after the command, as --opt=value or --opt value):\n"
      "  --bridge-url URL   print bridge base URL (default http://127.0.0.1:17890)\n"
      "  --daemon-url URL   WhatsApp daemon base URL (default http://127.0.0.1:3100)\n"
      "  --help             this text; with a command, that command's help\n"
      "  --version          print the version with its build number\n"
      "\n"
      "Exit status: 0 done, 1 the operation failed, 2 the command line was wrong.\n");
  return text;
}

QString commandHelp(Command command) {
  const auto* info = infoOf(command);
  // Falls back to the program help for Command::none, which is what '--help' without a command
  // leaves in the invocation.
  if (!info) return programHelp();
  // Passing all three texts to one arg call fills the places in a single pass, so a percent sign
  // followed by a digit inside a text would not be taken for a place.
  return QStringLiteral(
             "Usage: talvexctl [options] %1\n\n%2.\n\n%3\nOptions --bridge-url URL and --daemon-url URL "
             "override the services' base URLs.\n")
      .arg(QString::fromLatin1(info->synopsis), QString::fromLatin1(info->summary), QString::fromLatin1(info->details));
}

}  // namespace talvex::ctl
