// Browser access: which origin forms a browser sends, how policy patterns match them, block lists over allow
// lists, and the one change the manager makes (values kept, only ours removed), over an in-memory registry.
#include "services/browser/browser_access.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <iostream>

#include "services/browser/browser_access_service.h"
#include "services/support/support_log.h"
#include "support/fake_policy_store.h"
#include "support/run_task.h"

using namespace talvex;
using talvex::test::FakePolicyStore;
using talvex::test::runTask;

namespace {

// The list the manager writes to. The broader one below is read when access is judged, but the
// manager leaves it alone.
const QString kLoopback = QString::fromLatin1(browser_policy::loopbackAllowed);
const QString kBroad = QString::fromLatin1(browser_policy::localNetworkAllowed);
const QString kPos = QStringLiteral("https://pos.example.com");
// A subdomain of the host in kPos. "[*.]example.com" covers both, while a pattern naming just the
// one host does not cover the other.
const QString kBranch = QStringLiteral("https://branch1.pos.example.com");

struct FormCase {
  const char* origin;
  OriginForm form;
  const char* reason;  // part of the reason, for malformed ones
  // False by default, so only the loopback rows set it.
  bool onThisDevice = false;
};

// An origin is accepted only in the exact spelling a browser uses. That is why a trailing slash,
// capitals or a default port make it malformed although they would lead to the same server: :443
// is refused for https and :80 for http, while :8443 is part of the origin and stays.
TEST(BrowserOrigin, FormsABrowserSendsAndTheOnesItNeverDoes) {
  const FormCase cases[] = {
      {"https://pos.example.com", OriginForm::https, ""},
      {"https://pos.example.com:8443", OriginForm::https, ""},
      {"http://till2.local:8080", OriginForm::http, ""},
      {"http://localhost:3000", OriginForm::http, "", true},
      {"https://127.0.0.1:5001", OriginForm::https, "", true},
      {"https://[::1]:8443", OriginForm::https, "", true},
      {"https://pos.example.com/", OriginForm::malformed, "trailing slash"},
      {"https://pos.example.com/till", OriginForm::malformed, "a path"},
      {"https://pos.example.com?till=2", OriginForm::malformed, "query"},
      {"https://pos.example.com#x", OriginForm::malformed, "query or fragment"},
      {"till2.local:8080", OriginForm::malformed, "no scheme"},
      {"pos.example.com", OriginForm::malformed, "no scheme"},
      {"//pos.example.com", OriginForm::malformed, "no scheme"},
      {"https://*.example.com", OriginForm::malformed, "wildcard"},
      {"*", OriginForm::malformed, "wildcard"},
      {"https://POS.Example.com", OriginForm::malformed, "upper-case letters in the host"},
      {"HTTPS://pos.example.com", OriginForm::malformed, "upper-case scheme"},
      {"https://pos.example.com:443", OriginForm::malformed, "default port :443"},
      {"http://pos.example.com:80", OriginForm::malformed, "default port :80"},
      {"https://pos.example.com:0", OriginForm::malformed, "port"},
      {"https://pos.example.com:99999", OriginForm::malformed, "port"},
      {"https://pos.example.com:", OriginForm::malformed, "port"},
      {"https://user@pos.example.com", OriginForm::malformed, "user name"},
      {"ftp://pos.example.com", OriginForm::malformed, "scheme ftp"},
      {" https://pos.example.com", OriginForm::malformed, "white space"},
      {"https://", OriginForm::malformed, "no host"},
      {"https://pos_till.example.com", OriginForm::malformed, "not a host name"},
      {"https://kassé.example.com", OriginForm::malformed, "punycode"},
      {"", OriginForm::malformed, "empty"},
  };
  for (const auto& c : cases) {
    // Decoded as UTF-8 because one row has a letter outside ASCII in its host.
    const OriginCheck check = checkOrigin(QString::fromUtf8(c.origin));
    EXPECT_EQ(check.form, c.form) << c.origin;
    // The reason has a meaning only for malformed origins and the device flag only for well-formed
    // ones, so each row is checked for the one that applies.
    if (c.form == OriginForm::malformed)
      EXPECT_TRUE(check.reason.contains(QLatin1String(c.reason))) << c.origin << ": " << check.reason.toStdString();
    else EXPECT_EQ(check.onThisDevice, c.onThisDevice) << c.origin;
  }
}

struct PatternCase {
  const char* pattern;
  const char* origin;
  PatternMatch match;
};

// A pattern may leave out the scheme or the port, which then match whatever the origin has; a port
// that is given must equal the origin's real one, so :443 matches an https origin without a port.
// "[*.]" covers the host itself and its subdomains, but only at a dot, so badexample.com is no
// match. Unreadable is kept apart from no, so that odd entries can be reported instead of passing
// for a mismatch.
TEST(BrowserOrigin, PolicyPatternsAgainstOrigins) {
  const PatternCase cases[] = {
      {"https://pos.example.com", "https://pos.example.com", PatternMatch::yes},
      {"https://pos.example.com", "http://pos.example.com", PatternMatch::no},
      {"https://pos.example.com", "https://pos.example.com:8443", PatternMatch::yes},  // no port: every port
      {"https://pos.example.com:443", "https://pos.example.com", PatternMatch::yes},
      {"https://pos.example.com:443", "https://pos.example.com:8443", PatternMatch::no},
      {"https://pos.example.com:*", "https://pos.example.com:8443", PatternMatch::yes},
      {"pos.example.com", "http://pos.example.com", PatternMatch::yes},  // no scheme: any
      {"https://POS.example.com", "https://pos.example.com", PatternMatch::yes},
      {"https://pos.example.com/", "https://pos.example.com", PatternMatch::yes},
      {"https://pos.example.com/*", "https://pos.example.com", PatternMatch::yes},
      {"https://pos.example.com/till", "https://pos.example.com", PatternMatch::unreadable},
      {"[*.]example.com", "https://branch1.pos.example.com", PatternMatch::yes},
      {"[*.]example.com", "https://example.com", PatternMatch::yes},
      {"[*.]example.com", "https://badexample.com", PatternMatch::no},
      {"https://example.com", "https://pos.example.com", PatternMatch::no},
      {"*", "https://pos.example.com", PatternMatch::yes},
      {"https://*", "https://pos.example.com", PatternMatch::yes},
      {"https://*", "http://pos.example.com", PatternMatch::no},
      {"https://p*s.example.com", "https://pos.example.com", PatternMatch::unreadable},
      {"", "https://pos.example.com", PatternMatch::unreadable},
      {"chrome-extension://abc", "https://pos.example.com", PatternMatch::no},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(patternMatches(QString::fromUtf8(c.pattern), QString::fromUtf8(c.origin)), c.match)
        << c.pattern << " vs " << c.origin;
  }
}

// Finds the verdict for one origin in one browser, or null when the report lists no such pair. The
// pointer leads into the report, so the report must be a named variable and the pointer must not
// be used after that variable is assigned again.
const OriginAccess* accessOf(const BrowserAccessReport& r, Browser b, const QString& origin) {
  for (const auto& ba : r.browsers) {
    if (ba.policies.browser != b) continue;
    for (const auto& o : ba.origins) {
      if (o.origin == origin) return &o;
    }
  }
  return nullptr;
}

TEST(BrowserAccessReading, BlockListsBeatAllowListsInEitherSpelling) {
  for (const char* block : {"LoopbackNetworkBlockedForUrls", "LoopbackNetworkAccessBlockedForUrls",
                            "LocalNetworkAccessBlockedForUrls", "LocalNetworkBlockedForUrls"}) {
    FakePolicyStore store;
    // Chrome is allowed twice over here, by the exact origin and by "*". The block pattern added
    // next is less exact than the first and must still win, under each of the four policy names.
    store.install(Browser::chrome).put(Browser::chrome, kLoopback, "1", kPos).put(Browser::chrome, kBroad, "1", "*");
    store.put(Browser::chrome, QString::fromLatin1(block), "1", "[*.]example.com");
    const auto report = evaluateBrowserAccess({kPos}, store.read());
    const auto* a = accessOf(report, Browser::chrome, kPos);
    ASSERT_NE(a, nullptr) << block;
    EXPECT_EQ(a->state, AccessState::blocked) << block;
    // The verdict names the list and the pattern that decided it, so the operator can find the
    // entry.
    EXPECT_EQ(a->policy, QString::fromLatin1(block));
    EXPECT_EQ(a->pattern, QStringLiteral("[*.]example.com"));
    EXPECT_FALSE(report.allAllowed());
  }
}

TEST(BrowserAccessReading, EachOriginInEachInstalledBrowser) {
  FakePolicyStore store;
  // One version below 146, the first in which Edge reads the loopback list, according to the note
  // checked below.
  store.install(Browser::chrome).install(Browser::edge, QStringLiteral("145.0.3800.70"));
  store.put(Browser::chrome, kLoopback, "1", kPos);
  store.put(Browser::edge, kLoopback, "1", kPos);
  store.put(Browser::edge, kBroad, "1", kBranch);
  // Three well-formed origins and two malformed ones. The malformed ones are gathered once for the
  // whole report, not for each browser.
  const QStringList origins{kPos, kBranch, QStringLiteral("http://localhost:3000"),
                            QStringLiteral("https://pos.example.com/"), QStringLiteral("till2.local:8080")};
  const auto report = evaluateBrowserAccess(origins, store.read());
  // An ASSERT, because the notes are read from browsers[1] further down.
  ASSERT_EQ(report.browsers.size(), 2);
  EXPECT_EQ(accessOf(report, Browser::chrome, kPos)->state, AccessState::allowed);
  EXPECT_EQ(accessOf(report, Browser::chrome, kBranch)->state, AccessState::willAsk);
  // Allowed without an entry in any list, since the page itself comes from this device.
  EXPECT_EQ(accessOf(report, Browser::chrome, QStringLiteral("http://localhost:3000"))->state,
            AccessState::onThisDevice);
  // Edge 145 does not know the loopback list yet; the broader list it does.
  EXPECT_EQ(accessOf(report, Browser::edge, kPos)->state, AccessState::willAsk);
  EXPECT_TRUE(accessOf(report, Browser::edge, kPos)->detail.contains(QLatin1String("update")));
  EXPECT_EQ(accessOf(report, Browser::edge, kBranch)->state, AccessState::allowed);
  EXPECT_TRUE(report.browsers[1].notes.join('\n').contains(QLatin1String("needs an update to version 146")));
  ASSERT_EQ(report.malformed.size(), 2);
  EXPECT_EQ(report.malformed[0].origin, QStringLiteral("https://pos.example.com/"));
  EXPECT_EQ(report.malformed[1].origin, QStringLiteral("till2.local:8080"));

  // Not installed: not listed at all.
  FakePolicyStore none;
  none.put(Browser::chrome, kLoopback, "1", kPos);
  EXPECT_TRUE(evaluateBrowserAccess({kPos}, none.read()).browsers.isEmpty());
}

TEST(BrowserAccessReading, MachineListsOverUserListsAndOddValuesReported) {
  FakePolicyStore store;
  store.install(Browser::chrome);
  // The scope is given because put() otherwise writes to the machine list.
  store.put(Browser::chrome, kLoopback, "1", kPos, PolicyScope::user);
  auto report = evaluateBrowserAccess({kPos}, store.read());
  // With no machine list in place, the user's list is in force, and a note names HKCU as its
  // source.
  EXPECT_EQ(accessOf(report, Browser::chrome, kPos)->state, AccessState::allowed);
  EXPECT_TRUE(report.browsers[0].notes.join('\n').contains(QLatin1String("HKCU")));
  // A machine list replaces the user's whole list.
  store.put(Browser::chrome, kLoopback, "1", kBranch);
  report = evaluateBrowserAccess({kPos}, store.read());
  // The user's entry for kPos is still there but no longer counts, because the new machine list
  // names only the branch.
  EXPECT_EQ(accessOf(report, Browser::chrome, kPos)->state, AccessState::willAsk);

  // Allowing writes the machine list, which the user's then gives way to: said, not hidden.
  FakePolicyStore userOnly;
  userOnly.install(Browser::chrome).put(Browser::chrome, kLoopback, "1", kPos, PolicyScope::user);
  const PolicyPlan plan = planAllow({kPos, kBranch}, userOnly.read());
  // Two edits although the user's list already holds kPos: once a machine list exists the user's
  // is ignored, so kPos has to be written there too or it would lose its access.
  EXPECT_EQ(plan.edits.size(), 2);
  EXPECT_TRUE(plan.skipped.join('\n').contains(
      QLatin1String("this user's LoopbackNetworkAllowedForUrls (HKCU) stops applying")));

  // Three oddities, each reported in its own way: a value that is not text, a text that is not a
  // usable pattern, and a list that could not be read at all.
  store.put(Browser::chrome, kLoopback, "2", "", PolicyScope::machine, QStringLiteral("REG_DWORD"));
  store.put(Browser::chrome, kLoopback, "3", QStringLiteral("https://pos.example.com/till"));
  store.browser(Browser::chrome).machine[kBroad].problem = QStringLiteral("error 5: Access is denied.");
  report = evaluateBrowserAccess({kPos}, store.read());
  // Joined into one text so the checks do not depend on the order of the entries.
  const QString odd = report.oddValues.join('\n');
  EXPECT_TRUE(odd.contains(QLatin1String("\"2\" is REG_DWORD, not text; left alone"))) << odd.toStdString();
  EXPECT_TRUE(odd.contains(QLatin1String("\"3\" (https://pos.example.com/till) is not a pattern")))
      << odd.toStdString();
  EXPECT_TRUE(odd.contains(QLatin1String("could not be read (error 5"))) << odd.toStdString();
}

TEST(BrowserAccessChange, AllowAddsOnlyMissingHttpsOriginsUnderFreeNamesAndKeepsTheRest) {
  FakePolicyStore store;
  store.install(Browser::chrome).install(Browser::edge);
  // Someone else's values, with a gap at "2" and a value that is not text.
  store.put(Browser::chrome, kLoopback, "1", QStringLiteral("https://office.example.org"));
  store.put(Browser::chrome, kLoopback, "3", kPos);
  store.put(Browser::chrome, kLoopback, "4", "", PolicyScope::machine, QStringLiteral("REG_DWORD"));
  // A block in Edge for the branch, so allowing it there would have no effect and must be skipped
  // with a reason.
  store.put(Browser::edge, QStringLiteral("LocalNetworkAccessBlockedForUrls"), "1", kBranch);
  // The branch appears twice and must still give one edit. The http origin, the wildcard and the
  // trailing slash must give none.
  const QStringList origins{kPos,
                            kBranch,
                            QStringLiteral("http://till2.local:8080"),
                            QStringLiteral("https://*.example.com"),
                            QStringLiteral("https://pos.example.com/"),
                            kBranch};
  const PolicyPlan plan = planAllow(origins, store.read());
  // In Chrome kPos already sits at "3", so only the branch is added, under "2", the first free
  // name between the existing values. Edge has an empty list, so kPos gets "1", and the blocked
  // branch is left out.
  const QList<PolicyEdit> expected{
      {.browser = Browser::chrome, .name = "2", .data = kBranch},
      {.browser = Browser::edge, .name = "1", .data = kPos},
  };
  EXPECT_EQ(plan.edits, expected);
  const QString skipped = plan.skipped.join('\n');
  EXPECT_TRUE(skipped.contains(QLatin1String("http://till2.local:8080: plain http is never added")));
  EXPECT_TRUE(skipped.contains(QLatin1String("Microsoft Edge: https://branch1.pos.example.com is blocked by policy")));

  const PolicyApplyResult result = applyPolicyPlan(store, plan);
  EXPECT_TRUE(result.ok);
  // The fake lists values in the order they were written, so the new "2" comes last. The three
  // values that were there before are unchanged, including the one that is not text.
  const QList<std::pair<QString, QString>> chrome{
      {"1", "https://office.example.org"}, {"3", kPos}, {"4", ""}, {"2", kBranch}};
  EXPECT_EQ(store.machineValues(Browser::chrome, kLoopback), chrome);
  // Nothing but the loopback list is ever written.
  for (const auto& w : store.writes) EXPECT_TRUE(w.contains(kLoopback + QLatin1Char('\\'))) << w.toStdString();
  EXPECT_TRUE(store.machineValues(Browser::chrome, kBroad).isEmpty());
  // Done once, a second allow has nothing to add.
  EXPECT_TRUE(planAllow(origins, store.read()).edits.isEmpty());
}

TEST(BrowserAccessChange, ManagedBrowsersAndUnreadableListsAreLeftAlone) {
  FakePolicyStore store;
  store.install(Browser::chrome).install(Browser::edge);
  store.browser(Browser::chrome).managedBy = QStringLiteral("Group Policy");
  // With the list unreadable, the names already in use are unknown, so no free name can be chosen
  // for a new value.
  store.browser(Browser::edge).machine[kLoopback].problem = QStringLiteral("error 5");
  const PolicyPlan plan = planAllow({kPos}, store.read());
  EXPECT_TRUE(plan.edits.isEmpty());
  EXPECT_TRUE(
      plan.skipped.join('\n').contains(QLatin1String("Google Chrome: managed by your organisation (Group Policy)")));
  EXPECT_TRUE(plan.skipped.join('\n').contains(
      QLatin1String("Microsoft Edge: LoopbackNetworkAllowedForUrls could not be read")));
  const auto report = evaluateBrowserAccess({kPos}, store.read());
  EXPECT_TRUE(report.browsers[0].notes.join('\n').contains(
      QLatin1String("Your organisation manages LoopbackNetworkAllowedForUrls (Group Policy)")));
  // The value is exactly one the manager could have written, yet removal leaves it, because the
  // rule for managed browsers holds in both directions.
  store.put(Browser::chrome, kLoopback, "1", kPos);
  EXPECT_TRUE(planRemove({kPos}, store.read()).edits.isEmpty());
}

// A value is taken out only when its text equals one of the given origins and that origin is a
// well-formed https one, the only kind that allowing writes. The pattern at "3" covers kPos but is
// not equal to it. The values at "4" and "5" equal given origins, but one is malformed and the
// other is plain http. The same origin in the broader list stays as well.
TEST(BrowserAccessChange, RemoveTakesOutExactlyOurValues) {
  FakePolicyStore store;
  store.install(Browser::chrome);
  store.put(Browser::chrome, kLoopback, "1", QStringLiteral("https://office.example.org"));
  store.put(Browser::chrome, kLoopback, "2", kPos);
  store.put(Browser::chrome, kLoopback, "3", QStringLiteral("[*.]example.com"));
  store.put(Browser::chrome, kLoopback, "4", QStringLiteral("https://pos.example.com/"));
  store.put(Browser::chrome, kLoopback, "5", QStringLiteral("http://till2.local:8080"));
  store.put(Browser::chrome, kBroad, "1", kPos);
  const QStringList origins{kPos, QStringLiteral("https://pos.example.com/"),
                            QStringLiteral("http://till2.local:8080")};
  const PolicyPlan plan = planRemove(origins, store.read());
  const QList<PolicyEdit> expected{{.browser = Browser::chrome, .name = "2", .data = kPos, .remove = true}};
  EXPECT_EQ(plan.edits, expected);
  // Must succeed before the remaining values say anything about the removal.
  ASSERT_TRUE(applyPolicyPlan(store, plan).ok);
  const QList<std::pair<QString, QString>> left{{"1", "https://office.example.org"},
                                                {"3", "[*.]example.com"},
                                                {"4", "https://pos.example.com/"},
                                                {"5", "http://till2.local:8080"}};
  EXPECT_EQ(store.machineValues(Browser::chrome, kLoopback), left);
  EXPECT_EQ(store.machineValues(Browser::chrome, kBroad).size(), 1);
}

TEST(BrowserAccessChange, ARefusedWriteStopsAndIsReported) {
  FakePolicyStore store;
  store.install(Browser::chrome).install(Browser::edge);
  store.refuseWrites = true;
  // Refusing writes does not affect read(), so the plan is complete: two origins in two browsers
  // make four edits. One is tried and fails, and the other three are not attempted.
  const PolicyApplyResult result = applyPolicyPlan(store, planAllow({kPos, kBranch}, store.read()));
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.denied);
  EXPECT_EQ(result.failed.size(), 1);  // stopped at the first refusal
  EXPECT_TRUE(result.done.isEmpty());
}

// ---- the administrator step: talvexctl.exe elevated browser-access allow|remove --origin URL ... ----

TEST(ElevatedBrowserAccess, ArgumentsRoundTripAndAnythingElseIsRefused) {
  const ElevatedBrowserAccessRequest rows[] = {
      {BrowserAccessChange::allow, {kPos}},
      {BrowserAccessChange::remove, {kPos, kBranch, QStringLiteral("https://127.0.0.1:5001")}},
  };
  // Spelled out once in full, because the round trip below would also pass if both sides agreed on
  // some other form.
  EXPECT_EQ(elevatedBrowserAccessArguments(rows[0]),
            (QStringList{"browser-access", "allow", "--origin", "https://pos.example.com"}));
  for (const auto& row : rows) {
    EXPECT_EQ(parseElevatedBrowserAccessArguments(elevatedBrowserAccessArguments(row)), row)
        << elevatedBrowserAccessArguments(row).join(' ').toStdString();
  }
  // The elevated side takes nothing it would not write itself.
  const QStringList refused[] = {
      {},
      {"browser-access"},
      {"browser-access", "allow"},
      {"browser-access", "add", "--origin", kPos},
      {"services", "allow", "--origin", kPos},
      {"browser-access", "allow", "--origin"},
      {"browser-access", "allow", "--origin=" + kPos},
      {"browser-access", "allow", kPos},
      {"browser-access", "allow", "--origin", kPos, "--policy", "LocalNetworkAccessAllowedForUrls"},
      {"browser-access", "allow", "--origin", "http://till2.local:8080"},
      {"browser-access", "allow", "--origin", "https://*.example.com"},
      {"browser-access", "allow", "--origin", "*"},
      {"browser-access", "allow", "--origin", "https://pos.example.com/"},
      {"browser-access", "allow", "--origin", "https://POS.example.com"},
      {"browser-access", "allow", "--origin", "https://pos.example.com/x\" /v 1 /d evil"},
      {"browser-access", "remove", "--origin", kPos, "--origin", "--origin"},
  };
  // A bad argument refuses the whole request, even when a good origin stands before it, as in the
  // last row. Origins are held to the same spelling rules as above, and plain http is refused too,
  // so the parser does not depend on its caller having filtered them.
  for (const QStringList& args : refused) {
    EXPECT_EQ(parseElevatedBrowserAccessArguments(args), std::nullopt) << args.join(' ').toStdString();
  }
}

TEST(ElevatedBrowserAccess, TheStepCarriesOnlyTheOriginsItsPlanChanges) {
  FakePolicyStore store;
  store.install(Browser::chrome).install(Browser::edge);
  // Chrome already allows kPos and blocks the branch, so the two browsers need different edits and
  // the request has to merge them without repeats.
  store.put(Browser::chrome, kLoopback, "1", kPos);
  store.put(Browser::chrome, QStringLiteral("LocalNetworkAccessBlockedForUrls"), "1", kBranch);
  const QStringList origins{kPos, kBranch, QStringLiteral("http://till2.local:8080"),
                            QStringLiteral("https://pos.example.com/"), QStringLiteral("https://a.example")};
  // In the plan's order, Chrome's edits first: a.example for both (once), kPos and kBranch (blocked in Chrome) for
  // Edge only; never the http or the malformed one.
  EXPECT_EQ(elevatedBrowserAccessRequest(BrowserAccessChange::allow, planAllow(origins, store.read())).origins,
            (QStringList{QStringLiteral("https://a.example"), kPos, kBranch}));
  // Only kPos has an entry to take out, and only in Chrome.
  EXPECT_EQ(elevatedBrowserAccessRequest(BrowserAccessChange::remove, planRemove(origins, store.read())).origins,
            QStringList{kPos});
  // A plan without edits gives a request without origins, so there is nothing to start a step for.
  EXPECT_TRUE(elevatedBrowserAccessRequest(BrowserAccessChange::remove, PolicyPlan{}).origins.isEmpty());
}

// The step's exit code: 0 done, 5 when the registry refuses (final: the step never asks again), 87 unknown.
TEST(ElevatedBrowserAccess, TheStepWritesOnlyTheLoopbackListAndGivesAnExitCode) {
  FakePolicyStore store;
  store.install(Browser::chrome).install(Browser::edge);
  EXPECT_EQ(runElevatedBrowserAccess({BrowserAccessChange::allow, {kPos}}, store), 0);
  // The fake records each write as text: the action, the browser, the list with the value's name,
  // and the data.
  EXPECT_EQ(store.writes, (QStringList{"set Google Chrome " + kLoopback + "\\1 " + kPos,
                                       "set Microsoft Edge " + kLoopback + "\\1 " + kPos}));
  EXPECT_EQ(runElevatedBrowserAccess({BrowserAccessChange::allow, {kPos}}, store), 0);  // nothing left to do
  // Still two: the repeated step found nothing to do and returned 0 without writing again.
  EXPECT_EQ(store.writes.size(), 2);
  store.refuseWrites = true;
  EXPECT_EQ(runElevatedBrowserAccess({BrowserAccessChange::remove, {kPos}}, store), kBrowserAccessDenied);
  // The refused removal has left Edge's value where it was.
  EXPECT_EQ(store.machineValues(Browser::edge, kLoopback).size(), 1);
}

// An origin of the longest form a browser sends: a 253-character host name and a five-digit port.
QString longestOrigin(char letter) {
  QString host;
  // Builds labels of at most 63 characters, the longest a host name allows. Three of 63 with their
  // dots make 192, and the last takes the remaining 253 - 192 = 61. The dot is added before the
  // length is worked out, so it is counted.
  while (host.size() < 253) {
    if (!host.isEmpty()) host += u'.';
    host += QString(std::min<qsizetype>(63, 253 - host.size()), QChar::fromLatin1(letter));
  }
  // 8 characters of scheme, 253 of host and 6 of port make 267 in all.
  return QStringLiteral("https://") + host + QStringLiteral(":65535");
}

// ShellExecuteEx fails on command lines of about 2,048 characters and more, before any prompt shows.
TEST(ElevatedBrowserAccess, TheLongestCommandLineStaysUnderTheShellExecuteLimit) {
  const QString program = companionProgramIn(QStringLiteral("C:\\") + QString(197, u'x'));  // a 200-character folder
  // The build's two system origins and six extra origins of the longest form, to add.
  QStringList origins{QStringLiteral("https://pos.norvane.cloud"), QStringLiteral("https://norvane.cloud")};
  // A different letter for each, so that no two origins are equal.
  for (const char letter : {'a', 'b', 'c', 'd', 'e', 'f'}) origins << longestOrigin(letter);
  // Makes sure the long origins are ones the manager would accept; otherwise the length would be
  // measured on input that cannot occur.
  ASSERT_EQ(checkOrigin(origins.last()).form, OriginForm::https) << origins.last().toStdString();
  ASSERT_EQ(origins.last().size(), 267);
  ElevatedCommand command =
      browserAccessElevatedCommand(program, {BrowserAccessChange::remove, origins});  // "remove" is the longer
  // The six long origins alone take 6 * 267 = 1602 characters, before the program path, the flags
  // and the two short origins.
  const qsizetype longest = elevatedCommandLength(command);
  std::cout << "longest elevated browser-access command line: " << longest << " characters\n";
  EXPECT_LT(longest, kElevatedCommandLimit);
  EXPECT_EQ(browserAccessCommandProblem(command), std::nullopt);

  // One more is too long: said before any prompt, with the way round it.
  command =
      browserAccessElevatedCommand(program, {BrowserAccessChange::remove, origins + QStringList{longestOrigin('g')}});
  ASSERT_GE(elevatedCommandLength(command), kElevatedCommandLimit);
  const auto problem = browserAccessCommandProblem(command);
  ASSERT_TRUE(problem);
  EXPECT_TRUE(problem->startsWith(QStringLiteral("9 origins are too many for one administrator step")))
      << problem->toStdString();
}

// The service: one elevated step, whose fake runs the same write the elevated talvexctl runs.
class BrowserAccessServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so no test runs without a folder for its log.
    ASSERT_TRUE(logs_.isValid());
    // The log is installed for the whole process. TearDown takes it out again before logs_ removes
    // the folder, so later tests do not write to a path that is gone.
    installSupportLog(std::make_shared<SupportLog>(logs_.path(), QStringLiteral("manager")));
    // Shared by the service and the fake step, so a check after the step sees what the step wrote.
    store_ = std::make_shared<FakePolicyStore>();
    store_->install(Browser::chrome).install(Browser::edge);
  }
  void TearDown() override { installSupportLog(nullptr); }

  // `answer`: the step's outcome; finished runs the step's own code on the fake registry, as the elevated
  // talvexctl would with the same arguments.
  BrowserAccessService service(ElevatedOutcome answer) {
    // The step is a coroutine lambda, which reads its captures from the lambda object and not from
    // its own frame. The service holding it must therefore stay alive until the task has ended,
    // and the fixture must outlive both.
    return BrowserAccessService(
        {.store = store_,
         .elevator = [this, answer](ElevatedCommand command) -> QCoro::Task<ElevatedResult> {
           // Recorded before the outcome is looked at, so a declined or failed start counts as a
           // launch too.
           launches << command.program + QLatin1Char(' ') + command.arguments.join(' ');
           limits << command.timeLimit;
           // Ends here without touching the registry. The same error text goes with each of these
           // outcomes, though only the one that could not start shows it to the operator.
           if (answer != ElevatedOutcome::finished)
             co_return ElevatedResult{.outcome = answer, .error = QStringLiteral("The file name is too long.")};
           EXPECT_EQ(command.arguments.value(0), QStringLiteral("elevated"));
           // Drops the leading "elevated", which the parser does not expect, and checks the rest
           // as the real step would.
           const auto request = parseElevatedBrowserAccessArguments(command.arguments.mid(1));
           co_return ElevatedResult{.outcome = ElevatedOutcome::finished,
                                    .exitCode = request ? runElevatedBrowserAccess(*request, *store_) : 87};
         },
         .talvexctl = QStringLiteral("C:\\TALVEX\\talvexctl.exe")});
  }
  // Reads the file afresh on each call. If it cannot be opened the text is empty, and the
  // contains() checks then fail.
  QString log() const {
    QFile f(QDir(logs_.path()).filePath(QStringLiteral("talvex.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  QTemporaryDir logs_;
  std::shared_ptr<FakePolicyStore> store_;
  // One entry for each administrator step, so its size is the number of prompts the operator would
  // see.
  QStringList launches;
  QList<std::chrono::milliseconds> limits;
};

TEST_F(BrowserAccessServiceTest, AllowThroughOneElevatedStepThenRemove) {
  auto s = service(ElevatedOutcome::finished);
  const QStringList origins{kPos, QStringLiteral("http://till2.local:8080"),
                            QStringLiteral("https://pos.example.com/")};
  auto outcome = runTask(s.apply(BrowserAccessChange::allow, origins));
  EXPECT_TRUE(outcome.success) << outcome.message.toStdString();
  // One origin in two browsers makes two entries; the http and the malformed origin add nothing
  // and do not turn the result into a failure.
  EXPECT_EQ(outcome.message, QStringLiteral("✅ Added 2 entries to the browsers' loopback allow list."));
  // Only the https origin travels, to talvexctl's administrator step, with two minutes for prompt and work.
  EXPECT_EQ(launches,
            QStringList{"C:\\TALVEX\\talvexctl.exe elevated browser-access allow --origin https://pos.example.com"});
  EXPECT_EQ(limits, QList<std::chrono::milliseconds>{std::chrono::seconds(120)});
  // Reads the policies again, so the verdicts come from what the step wrote and not from the plan.
  const auto report = s.check(origins);
  EXPECT_EQ(accessOf(report, Browser::chrome, kPos)->state, AccessState::allowed);
  EXPECT_EQ(accessOf(report, Browser::edge, kPos)->state, AccessState::allowed);
  EXPECT_TRUE(log().contains(
      QLatin1String("Browser access: Google Chrome LoopbackNetworkAllowedForUrls\\1 = https://pos.example.com added")))
      << log().toStdString();

  // Nothing left to add: no prompt at all.
  outcome = runTask(s.apply(BrowserAccessChange::allow, origins));
  EXPECT_TRUE(outcome.success);
  // Still the one launch from before: an empty plan succeeds without starting the step.
  EXPECT_EQ(launches.size(), 1);

  outcome = runTask(s.apply(BrowserAccessChange::remove, origins));
  EXPECT_TRUE(outcome.success);
  // The two counted here are the same entries, one in each browser.
  EXPECT_EQ(outcome.message, QStringLiteral("✅ Removed 2 of the manager's entries."));
  EXPECT_TRUE(store_->machineValues(Browser::chrome, kLoopback).isEmpty());
  EXPECT_TRUE(log().contains(
      QLatin1String("Microsoft Edge LoopbackNetworkAllowedForUrls\\1 = https://pos.example.com removed")));
}

// What each way the administrator step can end means for the operator; none but "finished" has written anything.
TEST_F(BrowserAccessServiceTest, EveryOutcomeOfTheStepHasItsMessage) {
  // Each row pairs the operator's message with the log line. The error text loses its full stop
  // inside the brackets of the message but is logged as it came.
  struct Row {
    ElevatedOutcome answer;
    const char* message;
    const char* logLine;
  } rows[] = {
      {ElevatedOutcome::declined, "The consent prompt was declined; nothing was changed.",
       "Browser access: allow declined at the consent prompt; nothing changed"},
      {ElevatedOutcome::notStarted,
       "The administrator step could not start (The file name is too long); nothing was changed.",
       "Browser access: allow could not start: The file name is too long."},
      // Nothing ends an elevated process from here: it may still be at work, so never "stopped".
      {ElevatedOutcome::noAnswer,
       "The administrator step did not answer within 120 seconds and may still complete; check again to see what it "
       "did.",
       "Browser access: allow did not answer within 120 seconds; it may still complete"},
  };
  for (const Row& row : rows) {
    // The log and the launches carry over from row to row, as the fixture stays the same. The log
    // lines differ, so one row cannot pass on the line of another.
    auto s = service(row.answer);
    const auto outcome = runTask(s.apply(BrowserAccessChange::allow, {kPos}));
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.message.toStdString(), row.message);
    EXPECT_FALSE(outcome.message.contains(QLatin1String("stopped")));
    // The flag is set for a refusal at the prompt alone, which lets a caller tell the operator's
    // own choice from a failure.
    EXPECT_EQ(outcome.declined, row.answer == ElevatedOutcome::declined);
    EXPECT_TRUE(log().contains(QLatin1String(row.logLine))) << row.logLine;
    EXPECT_TRUE(store_->writes.isEmpty());
  }
  // One launch for each row: after a failed step the service does not try again by itself.
  EXPECT_EQ(launches.size(), 3);
}

TEST_F(BrowserAccessServiceTest, TooManyOriginsForOneStepAreSaidBeforeAnyPrompt) {
  auto s = service(ElevatedOutcome::finished);
  QStringList origins;
  // Eight origins of 267 characters come to 2136, which is over the limit of about 2,048 before
  // the program and the flags are counted.
  for (const char letter : {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}) origins << longestOrigin(letter);
  const auto outcome = runTask(s.apply(BrowserAccessChange::allow, origins));
  EXPECT_FALSE(outcome.success);
  EXPECT_TRUE(outcome.message.startsWith(
      QLatin1String("The browser policies could not be changed: 8 origins are too many for one administrator step")))
      << outcome.message.toStdString();
  // The length is checked before the elevator is called, so the operator is not asked to approve a
  // step that could not start.
  EXPECT_TRUE(launches.isEmpty());
  EXPECT_TRUE(store_->writes.isEmpty());
}

TEST_F(BrowserAccessServiceTest, AChildThatFailsIsJudgedByWhatTheRegistryHolds) {
  auto s = service(ElevatedOutcome::finished);
  // The step itself runs to its end here and returns its own exit code, unlike the outcomes in the
  // table above.
  store_->refuseWrites = true;
  const auto outcome = runTask(s.apply(BrowserAccessChange::allow, {kPos}));
  EXPECT_FALSE(outcome.success);
  // The two are the entries planned for Chrome and Edge. The refused write left neither in the
  // registry, so none counts as done, and the exit code is passed on in the message.
  EXPECT_TRUE(outcome.message.contains(QLatin1String("0 of 2 done, exit code 5"))) << outcome.message.toStdString();
}

}  // namespace
