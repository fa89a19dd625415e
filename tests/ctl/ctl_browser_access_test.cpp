// talvexctl browser-access: its command line, the table and JSON over an in-memory registry, exit codes, the
// change from a prompt, and the origins it takes from the saved settings file (the built program).
#include <gtest/gtest.h>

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
      {{"browser-access", "--remove", "--elevated", "--daemon-url=http://127.0.0.1:9"}, ""},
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

CtlRun run(const QStringList& args, std::shared_ptr<FakePolicyStore> store) {
  QString out, err;
  QTextStream o(&out), e(&err);
  const auto parsed = parseBrowserAccessArguments(QStringList{"browser-access"} + args);
  if (!parsed.invocation) return {kExitUsage, {}, parsed.error};
  const int code = runTask(runBrowserAccess(*parsed.invocation, Io{&o, &e}, store));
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

TEST(CtlBrowserAccess, ARefusalInTheElevatedStepIsFinal) {
  auto store = std::make_shared<FakePolicyStore>();
  store->install(Browser::edge);
  store->refuseWrites = true;
  const CtlRun r = run({"--allow", "--elevated"}, store);
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_TRUE(r.err.contains(QLatin1String("not changed: Microsoft Edge LoopbackNetworkAllowedForUrls\\1")));
}

TEST(CtlBrowserAccess, RefusedFromAnOrdinaryPromptItAsksForRightsOnce) {
  auto store = std::make_shared<FakePolicyStore>();
  store->install(Browser::chrome);
  store->refuseWrites = true;
  // No consent prompt exists here, so the elevated step cannot start: said, and nothing written.
  const CtlRun r = run({"--allow"}, store);
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_TRUE(r.err.contains(
      QLatin1String("the elevated step did not finish: administrator rights are asked for on Windows only")))
      << r.err.toStdString();
  EXPECT_TRUE(store->writes.isEmpty());
}

TEST(CtlBrowserAccess, TheBuiltProgramTakesTheSavedExtraOrigins) {
  talvex::test::CtlSandbox box;
  const QString folder = QDir(box.programData()).filePath(QStringLiteral("TALVEX Terminal Bridge"));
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
