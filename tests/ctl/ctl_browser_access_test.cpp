// talvexctl browser-access: its command line, the table and JSON over an in-memory registry, exit codes, the
// change from a prompt, and the origins it takes from the saved settings file (the built program).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <nlohmann/json.hpp>

#include "browser_access_command.h"
#include "ctl_rig.h"
#include "models/bridge_settings.h"
#include "support/fake_policy_store.h"
#include "support/run_task.h"

using namespace talvex;
using namespace talvex::ctl;
using talvex::test::FakePolicyStore;
using talvex::test::runTask;

namespace {

const QString kLoopback = QString::fromLatin1(browser_policy::loopbackAllowed);

TEST(CtlBrowserAccessCli, CommandLines) {
  EXPECT_TRUE(isBrowserAccessCommand({"browser-access"}));
  EXPECT_TRUE(isBrowserAccessCommand({"--bridge-url", "http://127.0.0.1:1", "browser-access", "--json"}));
  EXPECT_TRUE(isBrowserAccessCommand({"--", "browser-access"}));
  EXPECT_FALSE(isBrowserAccessCommand({"status", "browser-access"}));
  EXPECT_FALSE(isBrowserAccessCommand({"--bridge-url", "browser-access", "status"}));

  struct Case {
    QStringList args;
    const char* error;  // empty: parses
  };
  const Case cases[] = {
      {{"browser-access", "--json", "--allow", "--origin", "https://a.example", "--origin=https://b.example"}, ""},
      {{"browser-access", "--remove", "--daemon-url=http://127.0.0.1:9"}, ""},
      // The administrator step is "talvexctl elevated browser-access ...", not an option of this command.
      {{"browser-access", "--allow", "--elevated"}, "unknown option '--elevated' for 'browser-access'"},
      {{"browser-access", "--allow", "--remove"}, "--allow and --remove exclude each other"},
      {{"browser-access", "--json=yes"}, "--json takes no value"},
      {{"browser-access", "--origin"}, "--origin needs a value"},
      {{"browser-access", "--set", "x=y"}, "unknown option '--set' for 'browser-access'"},
      {{"browser-access", "extra"}, "'browser-access' does not take 'extra'"},
  };
  for (const auto& c : cases) {
    const auto parsed = parseBrowserAccessArguments(c.args);
    EXPECT_EQ(parsed.error, QString::fromLatin1(c.error)) << c.args.join(' ').toStdString();
  }
  const auto inv = *parseBrowserAccessArguments(cases[0].args).invocation;
  EXPECT_TRUE(inv.json);
  EXPECT_EQ(inv.change, BrowserAccessChange::allow);
  EXPECT_EQ(inv.origins, (QStringList{"https://a.example", "https://b.example"}));
  EXPECT_EQ(browserAccessOriginsFor(inv), BridgeSettings::defaultAllowedOrigins() + inv.origins);
}

struct CtlRun {
  int code;
  QString out;
  QString err;
};

CtlRun run(const QStringList& args, std::shared_ptr<FakePolicyStore> store, Elevator elevator = {}) {
  QString out, err;
  QTextStream o(&out), e(&err);
  const auto parsed = parseBrowserAccessArguments(QStringList{"browser-access"} + args);
  if (!parsed.invocation) return {kExitUsage, {}, parsed.error};
  const int code = runTask(runBrowserAccess(*parsed.invocation, Io{&o, &e}, store, std::move(elevator)));
  o.flush();
  e.flush();
  return {code, out, err};
}

TEST(CtlBrowserAccess, JsonTableAndExitCodes) {
  auto store = std::make_shared<FakePolicyStore>();
  store->install(Browser::chrome);
  store->put(Browser::chrome, QStringLiteral("LoopbackNetworkBlockedForUrls"), "1",
             QStringLiteral("https://blocked.example"));
  const QStringList origins{"--origin", "https://pos.example.com", "--origin", "https://blocked.example",
                            "--origin", "till2.local:8080"};
  CtlRun r = run(QStringList{"--json"} + origins, store);
  EXPECT_EQ(r.code, kExitFailed);
  const auto j = nlohmann::json::parse(r.out.toStdString());
  ASSERT_EQ(j["browsers"].size(), 1u);
  EXPECT_EQ(j["browsers"][0]["browser"], "chrome");
  EXPECT_EQ(j["browsers"][0]["version"], "146.0.7680.0");
  // The system origins come first.
  EXPECT_EQ(j["origins"].size(), 5u);
  std::map<std::string, std::string> states;
  for (const auto& o : j["browsers"][0]["origins"]) states[o["origin"]] = o["state"];
  EXPECT_EQ(states["https://pos.example.com"], "ask");
  EXPECT_EQ(states["https://blocked.example"], "blocked");
  ASSERT_EQ(j["malformed"].size(), 1u);
  EXPECT_EQ(j["malformed"][0]["origin"], "till2.local:8080");
  EXPECT_FALSE(j["allAllowed"].get<bool>());

  // --allow from an elevated prompt: written, blocked one left alone, exit 0 as every change was made.
  r = run(QStringList{"--allow"} + origins, store);
  EXPECT_EQ(r.code, kExitOk) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(
      QLatin1String("changed: Google Chrome LoopbackNetworkAllowedForUrls\\1 = https://pos.norvane.cloud added")))
      << r.out.toStdString();
  EXPECT_TRUE(r.out.contains(QLatin1String("left alone: Google Chrome: https://blocked.example is blocked by policy")));
  EXPECT_EQ(store->machineValues(Browser::chrome, kLoopback).size(), 3);
  // The table now: every valid origin but the blocked one allowed, so still 1.
  EXPECT_EQ(run(origins, store).code, kExitFailed);
  EXPECT_EQ(run({"--origin", "https://pos.example.com"}, store).code, kExitOk);

  r = run(QStringList{"--remove", "--json"} + origins, store);
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(nlohmann::json::parse(r.out.toStdString())["change"]["done"].size(), 3u);
  EXPECT_TRUE(store->machineValues(Browser::chrome, kLoopback).isEmpty());
}

// Refused from an ordinary prompt, the rest of the change goes once through the consent prompt, to talvexctl's
// administrator step beside this program; what the registry then holds decides the exit code and the lines.
TEST(CtlBrowserAccess, RefusedFromAnOrdinaryPromptItAsksForRightsOnce) {
  struct Row {
    const char* name;
    ElevatedResult answer;  // finished: the step runs on the fake registry with rights
    bool stepRefused;       // the registry refuses the step too
    int code;
    const char* err;  // part of the error output
    int written;      // values in Chrome's list afterwards
  } rows[] = {
      {"done", {ElevatedOutcome::finished, 0, {}}, false, kExitOk, "", 2},
      {"refused again: final",
       {ElevatedOutcome::finished, 0, {}},
       true,
       kExitFailed,
       "the administrator step ended with exit code 5; see the support log.",
       0},
      {"declined",
       {ElevatedOutcome::declined, -1, {}},
       false,
       kExitFailed,
       "The consent prompt was declined; nothing was changed.",
       0},
      {"not started",
       {ElevatedOutcome::notStarted, -1, "The system cannot find the file specified."},
       false,
       kExitFailed,
       "the administrator step could not start: The system cannot find the file specified.",
       0},
      {"no answer",
       {ElevatedOutcome::noAnswer, -1, {}},
       false,
       kExitFailed,
       "the administrator step did not answer within 120 seconds and may still complete; run 'talvexctl "
       "browser-access' again to see what it did.",
       0},
  };
  for (const Row& row : rows) {
    auto store = std::make_shared<FakePolicyStore>();
    store->install(Browser::chrome);
    store->refuseWrites = true;
    QList<ElevatedCommand> asked;
    const Elevator elevator = [&](ElevatedCommand command) -> QCoro::Task<ElevatedResult> {
      asked << command;
      ElevatedResult answer = row.answer;
      if (answer.outcome == ElevatedOutcome::finished) {
        store->refuseWrites = row.stepRefused;
        const auto request = parseElevatedBrowserAccessArguments(command.arguments.mid(1));
        answer.exitCode = request ? runElevatedBrowserAccess(*request, *store) : 87;
      }
      co_return answer;
    };
    const CtlRun r = run({"--allow", "--json"}, store, elevator);
    EXPECT_EQ(r.code, row.code) << row.name << ": " << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String(row.err))) << row.name << ": " << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QLatin1String("stopped"))) << row.name;
    ASSERT_EQ(asked.size(), 1) << row.name;
    EXPECT_EQ(asked[0].program, companionProgramIn(QCoreApplication::applicationDirPath())) << row.name;
    EXPECT_EQ(asked[0].arguments, (QStringList{"elevated", "browser-access", "allow", "--origin",
                                               "https://pos.norvane.cloud", "--origin", "https://norvane.cloud"}))
        << row.name;
    EXPECT_EQ(store->machineValues(Browser::chrome, kLoopback).size(), row.written) << row.name;
    // The JSON's change reports what the registry holds, not what was hoped for.
    const auto j = nlohmann::json::parse(r.out.toStdString());
    EXPECT_EQ(j["change"]["done"].size(), size_t(row.written)) << row.name;
    EXPECT_EQ(j["change"]["failed"].size(), size_t(2 - row.written)) << row.name;
  }

  // The real elevator: no consent prompt exists here, so the step cannot start; said, and nothing written.
  auto store = std::make_shared<FakePolicyStore>();
  store->install(Browser::chrome);
  store->refuseWrites = true;
  const CtlRun r = run({"--allow"}, store);
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_TRUE(r.err.contains(
      QLatin1String("the administrator step could not start: administrator rights are asked for on Windows only")))
      << r.err.toStdString();
  EXPECT_TRUE(store->writes.isEmpty());
}

TEST(CtlBrowserAccess, TheBuiltProgramTakesTheSavedExtraOrigins) {
  talvex::test::CtlSandbox box;
  const QString folder = box.settingsFolder();
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile file(QDir(folder).filePath(QStringLiteral("appsettings.terminal.json")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(
      R"({"TerminalSecurity":{"ExtraAllowedOrigins":["https://branch1.example.com","https://pos.example.com/"]}})");
  file.close();
  auto r = box.run({"browser-access", "--json"});
  // No registry here: no browser, so nothing waits on a prompt.
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  const auto j = nlohmann::json::parse(r.out.toStdString());
  EXPECT_EQ(j["origins"].size(), 4u);
  EXPECT_EQ(j["origins"][2], "https://branch1.example.com");
  ASSERT_EQ(j["malformed"].size(), 1u);
  EXPECT_EQ(j["malformed"][0]["origin"], "https://pos.example.com/");
  r = box.run({"browser-access", "--allow", "--remove"});
  EXPECT_EQ(r.exitCode, 2);
  r = box.run({"--help"});
  EXPECT_TRUE(r.out.contains(QLatin1String("browser-access [--json] [--allow|--remove]")));
}

}  // namespace
