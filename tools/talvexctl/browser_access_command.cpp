/*
 * Checks whether Chrome and Edge let the bridge's allowed origins call it without a prompt, and
 * adds or removes the policy values that decide this. browserAccessMain parses the command line,
 * opens the support log and blocks on the runBrowserAccess coroutine, whose result becomes the
 * exit code. That coroutine gathers the origins, makes a requested change, hands what was refused
 * to an elevated step, then reads the policies afresh and reports them as text or JSON. After an
 * elevated step the plan is computed anew from the store, so the failed edits are those still
 * pending there.
 */
#include "browser_access_command.h"

#include <QFile>
#include <nlohmann/json.hpp>

#include "models/bridge_settings.h"
#include "services/system/elevation.h"
#include "services/system/process_runner.h"
#include "services/settings/settings_file.h"
#include "services/support/support_log.h"

namespace talvex::ctl {

namespace {

using ojson = nlohmann::ordered_json;

// The JSON library expects UTF-8 in std::string, which toStdString yields; printReport streams
// each QString directly and does not need this.
std::string utf8(const QString& text) { return text.toStdString(); }

// The extra origins of the first settings file a save would write, when one is there and readable.
QStringList savedExtraOrigins() {
  // The first file that opens decides, even when it is broken or names no extra origins: the list
  // is then empty and later paths are not tried.
  for (const QString& path : settingsFilePaths(SettingsFileEnvironment::fromProcess())) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    // With exceptions off, broken text gives a discarded value instead of a throw; that is not an
    // object, so the checks below leave the list empty.
    const auto doc = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    QStringList out;
    // contains has to come before operator[], which must not be used with a missing key on a const
    // object; value() in turn throws on anything but an object, hence the second is_object.
    if (doc.is_object() && doc.contains("TerminalSecurity") && doc["TerminalSecurity"].is_object()) {
      const auto& list = doc["TerminalSecurity"].value("ExtraAllowedOrigins", nlohmann::json::array());
      if (list.is_array()) {
        for (const auto& item : list) {
          // Entries of another type are dropped one by one, so a list of two strings and a number
          // gives two origins.
          if (item.is_string()) out << QString::fromStdString(item.get<std::string>());
        }
      }
    }
    return out;
  }
  return {};
}

// The ordered JSON type keeps keys in the order they are assigned here. Lists start as
// ojson::array() so that an empty one is written as [] and not as null.
ojson reportJson(const QStringList& origins, const BrowserAccessReport& report) {
  ojson j;
  j["origins"] = ojson::array();
  for (const auto& o : origins) j["origins"].push_back(utf8(o));
  j["browsers"] = ojson::array();
  for (const auto& b : report.browsers) {
    ojson bj;
    // Anything other than Browser::chrome is written as edge, so a further enum value would need
    // its own key here.
    bj["browser"] = b.policies.browser == Browser::chrome ? "chrome" : "edge";
    bj["name"] = utf8(browserName(b.policies.browser));
    bj["executable"] = utf8(b.policies.executable);
    // version and managedBy are present in every browser entry, null when unknown, whereas policy
    // and pattern below are left out when empty; a reader of the JSON has to allow for both.
    bj["version"] = b.policies.version ? ojson(utf8(b.policies.version->toString())) : ojson(nullptr);
    bj["managedBy"] = b.policies.managedBy ? ojson(utf8(*b.policies.managedBy)) : ojson(nullptr);
    bj["origins"] = ojson::array();
    for (const auto& o : b.origins) {
      ojson oj;
      oj["origin"] = utf8(o.origin);
      oj["state"] = utf8(accessStateKey(o.state));
      if (!o.policy.isEmpty()) oj["policy"] = utf8(o.policy);
      if (!o.pattern.isEmpty()) oj["pattern"] = utf8(o.pattern);
      oj["detail"] = utf8(o.detail);
      bj["origins"].push_back(oj);
    }
    bj["notes"] = ojson::array();
    for (const auto& n : b.notes) bj["notes"].push_back(utf8(n));
    j["browsers"].push_back(bj);
  }
  j["malformed"] = ojson::array();
  for (const auto& m : report.malformed)
    j["malformed"].push_back({{"origin", utf8(m.origin)}, {"reason", utf8(m.reason)}});
  j["oddValues"] = ojson::array();
  for (const auto& v : report.oddValues) j["oddValues"].push_back(utf8(v));
  // The same call gives runBrowserAccess its exit code when no change is asked for, so the field
  // and the exit status agree then.
  j["allAllowed"] = report.allAllowed();
  return j;
}

void printReport(QTextStream& out, const BrowserAccessReport& report) {
  if (report.browsers.isEmpty()) out << "Neither Google Chrome nor Microsoft Edge is installed (no App Paths entry).\n";
  for (const auto& b : report.browsers) {
    out << browserName(b.policies.browser);
    if (b.policies.version) out << ' ' << b.policies.version->toString();
    out << " (" << b.policies.executable << ")\n";
    for (const auto& o : b.origins) {
      // leftJustified pads but does not cut: a 20-character origin gets 16 blanks, while one
      // longer than 36 is printed whole and pushes the later columns right.
      out << "  " << o.origin.leftJustified(36) << ' ' << accessStateKey(o.state).leftJustified(8) << ' ' << o.detail
          << '\n';
    }
    for (const auto& n : b.notes) out << "  note: " << n << '\n';
  }
  if (!report.malformed.isEmpty()) {
    out << "Never matched by the bridge or a browser:\n";
    for (const auto& m : report.malformed) out << "  " << m.origin << ": " << m.reason << '\n';
  }
  if (!report.oddValues.isEmpty()) {
    out << "Policy values this check does not use:\n";
    for (const auto& v : report.oddValues) out << "  " << v << '\n';
  }
}

// Shared by isBrowserAccessCommand and the parser, which must agree on which options consume the
// next word; otherwise an option's value could be taken for the command.
bool takesValue(const QString& arg) {
  return arg == QLatin1String("--bridge-url") || arg == QLatin1String("--daemon-url") ||
         arg == QLatin1String("--origin");
}

}  // namespace

// The first word that is neither an option nor an option's value decides: '--json browser-access'
// matches, 'status browser-access' does not.
bool isBrowserAccessCommand(const QStringList& args) {
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--")) return i + 1 < args.size() && args[i + 1] == QLatin1String("browser-access");
    if (a.startsWith(QLatin1Char('-'))) {
      // Only the two-word form reaches this, because '--origin=URL' is not equal to a bare option
      // name and is skipped as one word. At the end of the list the extra step just ends the loop.
      if (takesValue(a)) ++i;
      continue;
    }
    return a == QLatin1String("browser-access");
  }
  return false;
}

// Stops at the first error and returns it without an invocation. The command word may stand
// anywhere among the options, but only once, and its absence is no error here.
BrowserAccessParse parseBrowserAccessArguments(const QStringList& args) {
  BrowserAccessInvocation inv;
  bool seenCommand = false;
  const auto fail = [](const QString& e) { return BrowserAccessParse{std::nullopt, e}; };
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    if (!arg.startsWith(QLatin1Char('-'))) {
      if (!seenCommand && arg == QLatin1String("browser-access")) {
        seenCommand = true;
        continue;
      }
      return fail(QStringLiteral("'browser-access' does not take '%1'").arg(arg));
    }
    QString name = arg;
    std::optional<QString> value;
    // Splits at the first '=' only, so an origin containing another one stays whole.
    if (const auto eq = arg.indexOf(QLatin1Char('=')); eq > 0 && arg.startsWith(QLatin1String("--"))) {
      name = arg.left(eq);
      value = arg.mid(eq + 1);
    }
    // Leaves the target alone and returns false when a value was attached; the shared test after
    // the chain turns that into the message, so '--json=1' is refused.
    const auto flag = [&](bool* target) {
      if (value) return false;
      *target = true;
      return true;
    };
    bool ok = true;
    if (name == QLatin1String("--json")) ok = flag(&inv.json);
    else if (name == QLatin1String("--help") || name == QLatin1String("-h")) ok = flag(&inv.help);
    else if (name == QLatin1String("--allow") || name == QLatin1String("--remove")) {
      if (value) ok = false;
      const auto change = name == QLatin1String("--allow") ? BrowserAccessChange::allow : BrowserAccessChange::remove;
      // Repeating the same change is accepted; only the opposite one is refused, in whichever
      // order they come.
      if (inv.change && *inv.change != change) return fail(QStringLiteral("--allow and --remove exclude each other"));
      inv.change = change;
    } else if (takesValue(name)) {
      if (!value) {
        if (i + 1 >= args.size()) return fail(QStringLiteral("%1 needs a value").arg(name));
        // The next word is taken as it is, even if it starts with '-'. Advancing i keeps the loop
        // from reading it again as an option.
        value = args[++i];
      }
      // The services' addresses mean nothing here; they are accepted so one set of options fits every command.
      if (name == QLatin1String("--origin")) inv.origins << *value;
    } else {
      return fail(QStringLiteral("unknown option '%1' for 'browser-access'").arg(name));
    }
    if (!ok) return fail(QStringLiteral("%1 takes no value").arg(name));
  }
  return BrowserAccessParse{inv, {}};
}

QString browserAccessHelpAddendum() {
  return QStringLiteral(
      "\n"
      "Browser access (talvexctl browser-access --help for its options):\n"
      "  browser-access [--json] [--allow|--remove]\n"
      "                             Which origins Chrome and Edge let call the bridge without asking\n");
}

// Usage errors and help return before the support log is opened, so only real runs are logged.
int browserAccessMain(const QStringList& args, QTextStream& out, QTextStream& err) {
  const BrowserAccessParse parsed = parseBrowserAccessArguments(args);
  if (!parsed.invocation) {
    err << "talvexctl: " << parsed.error << "\nRun 'talvexctl browser-access --help' for usage.\n";
    return kExitUsage;
  }
  if (parsed.invocation->help) {
    out << browserAccessHelp();
    return kExitOk;
  }
  const QString program = QStringLiteral("talvexctl");
  openSupportLog(program, QStringLiteral("browser-access"));
  // Blocks in a local event loop until the coroutine ends, so the stream pointers in Io stay valid
  // for the whole run.
  const int code = QCoro::waitFor(runBrowserAccess(*parsed.invocation, Io{&out, &err, false}));
  logProgramExit(program, QStringLiteral("exited with code %1").arg(code));
  out.flush();
  err.flush();
  return code;
}

// Fixed text that is not derived from the parser, so an option added to
// parseBrowserAccessArguments has to be described here by hand.
QString browserAccessHelp() {
  return QStringLiteral(
      "Usage: talvexctl browser-access [--json] [--allow | --remove] [--origin URL ...]\n"
      "\n"
      "Chrome and Edge ask staff before a web page may call this device. For each installed browser and\n"
      "each origin the bridge allows (the system origins, then the --origin ones, or else the extra origins\n"
      "of the saved settings file), prints whether it is allowed without asking, blocked by policy, or will\n"
      "be asked; entries that are not an origin a browser sends are listed with the reason.\n"
      "\n"
      "  --json     one JSON object instead of the table\n"
      "  --allow    add the missing https origins to LoopbackNetworkAllowedForUrls of each installed\n"
      "             browser (HKLM); existing values are kept, block lists are never overridden, browsers\n"
      "             your organisation manages are left alone. Asks for administrator rights when needed.\n"
      "  --remove   take out exactly the values --allow adds for these origins\n"
      "  --origin URL   an extra origin to check (repeatable)\n"
      "\n"
      "Exit status: without --allow/--remove, 0 when every valid origin is allowed in every installed\n"
      "browser, 1 otherwise; with them, 0 when every change was made, 1 otherwise; 2 on a wrong command line.\n");
}

// A single --origin replaces the saved extra origins rather than adding to them, and the settings
// file is then not read at all.
QStringList browserAccessOriginsFor(const BrowserAccessInvocation& inv) {
  return browserAccessOrigins(BridgeSettings::defaultAllowedOrigins(),
                              inv.origins.isEmpty() ? savedExtraOrigins() : inv.origins);
}

// The invocation, store and elevator are taken by value so that they live in the coroutine across
// its suspension; references could outlive their targets.
QCoro::Task<int> runBrowserAccess(BrowserAccessInvocation inv, Io io, std::shared_ptr<BrowserPolicyStore> store,
                                  Elevator elevator) {
  if (!store) store = systemBrowserPolicyStore();
  if (!elevator) elevator = runElevatedCommand;
  const QStringList origins = browserAccessOriginsFor(inv);
  std::optional<PolicyApplyResult> change;
  QStringList skipped;
  int code = kExitOk;
  if (inv.change) {
    // Reads the store on each call, so the same lambda gives the edits still needed at that
    // moment: before the write, after a refusal and after the elevated step.
    const auto plan = [&] {
      const QList<BrowserPolicies> now = store->read();
      return *inv.change == BrowserAccessChange::allow ? planAllow(origins, now) : planRemove(origins, now);
    };
    skipped = plan().skipped;
    change = writeBrowserAccess(*store, *inv.change, origins);
    if (change->denied) {
      // An ordinary prompt: what is left, once more as the administrator step (its refusal is final).
      const PolicyPlan rest = plan();
      // Only the remaining edits are passed on; what the ordinary write already managed is no
      // longer in the plan.
      const ElevatedCommand command =
          browserAccessElevatedCommand(companionProgram(), elevatedBrowserAccessRequest(*inv.change, rest));
      std::optional<ElevatedResult> run;
      if (const auto problem = browserAccessCommandProblem(command)) {
        *io.err << "talvexctl: browser-access: " << *problem << ".\n";
      } else {
        // The switch that follows only words the outcome for the user; success is settled further
        // down, from the run and the new plan together.
        run = co_await elevator(command);
        switch (run->outcome) {
          case ElevatedOutcome::declined: *io.err << "The consent prompt was declined; nothing was changed.\n"; break;
          case ElevatedOutcome::notStarted:
            *io.err << "talvexctl: browser-access: the administrator step could not start: " << run->error << '\n';
            break;
          case ElevatedOutcome::noAnswer:
            *io.err << "talvexctl: browser-access: the administrator step did not answer within "
                    << limitText(command.timeLimit)
                    << " and may still complete; run 'talvexctl browser-access' again to see what it did.\n";
            break;
          case ElevatedOutcome::finished:
            if (run->exitCode != 0)
              *io.err << "talvexctl: browser-access: the administrator step ended with exit code " << run->exitCode
                      << "; see the support log.\n";
            break;
        }
      }
      // The registry says what was made, whatever the step answered.
      const PolicyPlan left = plan();
      // An edit counts as not made while an equal one, by browser, data and direction, is still
      // planned. With three edits handed over and one still planned, two go to done and one to
      // failed.
      const auto pending = [&left](const PolicyEdit& edit) {
        for (const PolicyEdit& e : left.edits) {
          if (e.browser == edit.browser && e.data == edit.data && e.remove == edit.remove) return true;
        }
        return false;
      };
      // Failures of the first attempt are judged again here, while the edits it did make stay in
      // done.
      change->failed.clear();
      for (const PolicyEdit& edit : rest.edits) (pending(edit) ? change->failed : change->done) << describeEdit(edit);
      // All conditions are needed: a run that was never started leaves run empty, and a non-zero
      // exit code counts as failure even when no edit is left.
      change->ok = run && run->outcome == ElevatedOutcome::finished && run->exitCode == 0 && change->failed.isEmpty();
    }
    if (!change->ok) code = kExitFailed;
  }
  const BrowserAccessReport report = evaluateBrowserAccess(origins, store->read());
  // With a change the report is still printed but does not alter the exit code, which then tells
  // only whether the change worked.
  if (!inv.change) code = report.allAllowed() ? kExitOk : kExitFailed;

  if (inv.json) {
    ojson j = reportJson(origins, report);
    if (change) {
      ojson c;
      c["done"] = ojson::array();
      for (const auto& l : change->done) c["done"].push_back(utf8(l));
      c["failed"] = ojson::array();
      for (const auto& l : change->failed) c["failed"].push_back(utf8(l));
      c["skipped"] = ojson::array();
      for (const auto& l : skipped) c["skipped"].push_back(utf8(l));
      j["change"] = c;
    }
    *io.out << QString::fromStdString(j.dump(2)) << '\n';
  } else {
    // Failed edits go to the error stream in this form; in the JSON form they are part of the one
    // object on the output stream.
    if (change) {
      for (const auto& l : change->done) *io.out << "changed: " << l << '\n';
      for (const auto& l : change->failed) *io.err << "not changed: " << l << '\n';
      for (const auto& l : skipped) *io.out << "left alone: " << l << '\n';
    }
    printReport(*io.out, report);
  }
  co_return code;
}

}  // namespace talvex::ctl
