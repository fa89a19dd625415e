#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVersionNumber>
#include <memory>
#include <optional>

namespace talvex {

// Chrome and Edge ask staff before a public web page may call this device (Local Network Access). Machine
// policies exempt named origins; this is the manager's reading of them and the one list it writes.
enum class Browser { chrome, edge };
inline constexpr Browser kBrowsers[] = {Browser::chrome, Browser::edge};

QString browserName(Browser browser);            // "Google Chrome", "Microsoft Edge"
QString browserPolicyKey(Browser browser);       // "SOFTWARE\Policies\Google\Chrome" (under HKLM or HKCU)
QString browserExecutableName(Browser browser);  // "chrome.exe", "msedge.exe" (their App Paths entries)
// The first version that honours the loopback-only allow list, and the broader one.
int loopbackPolicyVersion(Browser browser);      // 146
int localNetworkPolicyVersion(Browser browser);  // Chrome 139, Edge 140

namespace browser_policy {
// The only list the manager writes: requests from the listed origins to this device, nothing else.
inline constexpr const char* loopbackAllowed = "LoopbackNetworkAllowedForUrls";
// Read, never written: it exempts the origins' requests to the whole shop network too.
inline constexpr const char* localNetworkAllowed = "LocalNetworkAccessAllowedForUrls";
}  // namespace browser_policy

// Allow lists first, then the block lists (two spellings of the loopback one are in use).
QStringList browserAllowPolicies();
QStringList browserBlockPolicies();

// --- origins -------------------------------------------------------------------------------------------------

enum class OriginForm { https, http, malformed };
struct OriginCheck {
  OriginForm form = OriginForm::malformed;
  QString reason;             // malformed only: why no browser sends it in this form
  bool onThisDevice = false;  // localhost, 127.x, [::1]: a page served by this device
};
// Whether `origin` is written as a browser sends its Origin header: scheme://host[:port], lower-case scheme
// and host, no default port, no path, query, fragment, user or wildcard.
OriginCheck checkOrigin(const QString& origin);

// --- policy patterns ------------------------------------------------------------------------------------------

enum class PatternMatch { no, yes, unreadable };
// One value of a URL-pattern list ("https://pos.example.com", "[*.]example.com", "*") against a well-formed
// origin. A pattern with a path beyond "/" or "/*", or one that cannot be parsed, is unreadable: it is shown,
// and neither allows nor blocks in this reading.
PatternMatch patternMatches(const QString& pattern, const QString& origin);

// --- what the registry holds ----------------------------------------------------------------------------------

enum class PolicyScope { machine, user };
QString scopeName(PolicyScope scope);  // "HKLM", "HKCU"

struct PolicyValue {
  QString name;        // "1", "2", ...
  QString data;        // the text of a string value
  bool isText = true;  // REG_SZ; anything else is reported and left alone
  QString typeName;    // "REG_SZ", "REG_DWORD", ...
  bool operator==(const PolicyValue&) const = default;
};

struct PolicyList {
  QList<PolicyValue> values;
  QString problem;  // the key exists but could not be read
  [[nodiscard]] bool present() const { return !values.isEmpty(); }
  bool operator==(const PolicyList&) const = default;
};

struct BrowserPolicies {
  Browser browser = Browser::chrome;
  bool installed = false;
  QString executable;                     // from App Paths
  std::optional<QVersionNumber> version;  // the executable's file version, when readable
  // Who sets this browser's LoopbackNetworkAllowedForUrls ("Group Policy", "device management (MDM)"): they
  // rewrite it, so the manager leaves it to them.
  std::optional<QString> managedBy;
  QMap<QString, PolicyList> machine;  // by policy name
  QMap<QString, PolicyList> user;
};

// The registry behind a seam: the real one on Windows, a fake in tests.
enum class StoreWrite { ok, denied, failed };
class BrowserPolicyStore {
 public:
  virtual ~BrowserPolicyStore() = default;
  // Both browsers, Chrome first, whether installed or not.
  virtual QList<BrowserPolicies> read() = 0;
  // One string value in a machine-wide list; the key is created when missing.
  virtual StoreWrite setValue(Browser browser, const QString& policy, const QString& name, const QString& data) = 0;
  virtual StoreWrite deleteValue(Browser browser, const QString& policy, const QString& name) = 0;
};

// The Windows registry; elsewhere a store with no browsers that refuses writes.
std::unique_ptr<BrowserPolicyStore> systemBrowserPolicyStore();

// --- the reading the card and talvexctl show ----------------------------------------------------------------

enum class AccessState { allowed, blocked, willAsk, onThisDevice };
QString accessStateKey(AccessState state);  // "allowed", "blocked", "ask", "local"

struct OriginAccess {
  QString origin;
  AccessState state = AccessState::willAsk;
  QString policy;   // the list that decided (allowed, blocked)
  QString pattern;  // its matching value
  QString detail;   // one line for the operator
};

struct BrowserAccess {
  BrowserPolicies policies;
  QList<OriginAccess> origins;  // the well-formed origins, in the given order
  QStringList notes;            // version and management lines
};

struct MalformedOrigin {
  QString origin;
  QString reason;
};

struct BrowserAccessReport {
  QList<BrowserAccess> browsers;  // installed ones only
  QList<MalformedOrigin> malformed;
  QStringList oddValues;  // values that are not text, unreadable keys, patterns that cannot be read
  // Every well-formed origin allowed (or not gated) in every installed browser.
  [[nodiscard]] bool allAllowed() const;
};

BrowserAccessReport evaluateBrowserAccess(const QStringList& origins, const QList<BrowserPolicies>& browsers);
QString describeAccess(const OriginAccess& access);  // "Allowed without asking", ...

// --- the one change the manager makes -------------------------------------------------------------------------

struct PolicyEdit {
  Browser browser = Browser::chrome;
  QString name;  // the value's name
  QString data;
  bool remove = false;
  bool operator==(const PolicyEdit&) const = default;
};

struct PolicyPlan {
  QList<PolicyEdit> edits;
  QStringList skipped;  // one line per origin or browser left alone, and why
};

// Adds each well-formed https origin that the machine loopback list of an installed browser does not cover yet
// and no block list matches, under the lowest free value names; existing values keep their names. Browsers
// another administrator manages are left alone.
PolicyPlan planAllow(const QStringList& origins, const QList<BrowserPolicies>& browsers);
// Takes out exactly the machine loopback values planAllow would write for these origins.
PolicyPlan planRemove(const QStringList& origins, const QList<BrowserPolicies>& browsers);

struct PolicyApplyResult {
  bool ok = true;
  bool denied = false;  // the store refused for lack of rights
  QStringList done;     // one line per edit made, for the support log
  QStringList failed;
};
// Applies the plan in order; stops at the first refusal for lack of rights.
PolicyApplyResult applyPolicyPlan(BrowserPolicyStore& store, const PolicyPlan& plan);
QString describeEdit(const PolicyEdit& edit);  // "Google Chrome LoopbackNetworkAllowedForUrls\3 = https://..."

// The origins a check covers: the build's system origins, then `extra`, without duplicates.
QStringList browserAccessOrigins(const QStringList& system, const QStringList& extra);

}  // namespace talvex
