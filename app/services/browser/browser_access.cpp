#include "services/browser/browser_access.h"

#include <QRegularExpression>
#include <QSet>
#include <array>

namespace talvex {

QString browserName(Browser browser) {
  return browser == Browser::chrome ? QStringLiteral("Google Chrome") : QStringLiteral("Microsoft Edge");
}

QString browserPolicyKey(Browser browser) {
  return browser == Browser::chrome ? QStringLiteral("SOFTWARE\\Policies\\Google\\Chrome")
                                    : QStringLiteral("SOFTWARE\\Policies\\Microsoft\\Edge");
}

QString browserExecutableName(Browser browser) {
  return browser == Browser::chrome ? QStringLiteral("chrome.exe") : QStringLiteral("msedge.exe");
}

int loopbackPolicyVersion(Browser) { return 146; }
int localNetworkPolicyVersion(Browser browser) { return browser == Browser::chrome ? 139 : 140; }

QStringList browserAllowPolicies() {
  return {QString::fromLatin1(browser_policy::loopbackAllowed),
          QString::fromLatin1(browser_policy::localNetworkAllowed)};
}

QStringList browserBlockPolicies() {
  return {QStringLiteral("LoopbackNetworkBlockedForUrls"), QStringLiteral("LoopbackNetworkAccessBlockedForUrls"),
          QStringLiteral("LocalNetworkAccessBlockedForUrls"), QStringLiteral("LocalNetworkBlockedForUrls")};
}

QString scopeName(PolicyScope scope) {
  return scope == PolicyScope::machine ? QStringLiteral("HKLM") : QStringLiteral("HKCU");
}

// --- origins -------------------------------------------------------------------------------------------------

namespace {

struct HostPort {
  QString host;
  QString port;  // as written, empty when absent
  bool hasColon = false;
};

// "host:port" or "[v6]:port"; nullopt when a bracket is left open.
std::optional<HostPort> splitHostPort(const QString& authority) {
  HostPort out;
  if (authority.startsWith(QLatin1Char('['))) {
    const auto close = authority.indexOf(QLatin1Char(']'));
    if (close < 0) return std::nullopt;
    out.host = authority.left(close + 1);
    const QString rest = authority.mid(close + 1);
    if (rest.isEmpty()) return out;
    if (!rest.startsWith(QLatin1Char(':'))) return std::nullopt;
    out.hasColon = true;
    out.port = rest.mid(1);
    return out;
  }
  const auto colon = authority.lastIndexOf(QLatin1Char(':'));
  if (colon < 0) {
    out.host = authority;
    return out;
  }
  out.host = authority.left(colon);
  out.hasColon = true;
  out.port = authority.mid(colon + 1);
  return out;
}

bool isLoopbackHost(const QString& host) {
  if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))) return true;
  if (host == QLatin1String("[::1]")) return true;
  static const QRegularExpression v4(QStringLiteral("^127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
  return v4.match(host).hasMatch();
}

int defaultPort(const QString& scheme) { return scheme == QLatin1String("https") ? 443 : 80; }

OriginCheck malformed(const QString& reason) { return {OriginForm::malformed, reason, false}; }

}  // namespace

OriginCheck checkOrigin(const QString& origin) {
  if (origin.isEmpty()) return malformed(QStringLiteral("empty"));
  for (const QChar c : origin) {
    if (c.isSpace()) return malformed(QStringLiteral("contains white space"));
  }
  if (origin.contains(QLatin1Char('*')))
    return malformed(QStringLiteral("a wildcard: a browser sends one exact origin"));
  const auto sep = origin.indexOf(QLatin1String("://"));
  if (sep <= 0) return malformed(QStringLiteral("no scheme: a browser sends https:// or http:// before the host"));
  const QString scheme = origin.left(sep);
  const QString lower = scheme.toLower();
  if (lower != QLatin1String("https") && lower != QLatin1String("http"))
    return malformed(QStringLiteral("the scheme %1: only web pages (https, http) send an origin").arg(scheme));
  if (scheme != lower) return malformed(QStringLiteral("an upper-case scheme: a browser sends it in lower case"));

  const QString rest = origin.mid(sep + 3);
  const auto end = rest.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
  const QString authority = end < 0 ? rest : rest.left(end);
  const QString tail = end < 0 ? QString() : rest.mid(end);
  if (authority.contains(QLatin1Char('@'))) return malformed(QStringLiteral("a user name: an origin has none"));
  const auto hp = splitHostPort(authority);
  if (!hp || hp->host.isEmpty()) return malformed(QStringLiteral("no host"));
  const QString& host = hp->host;

  if (!host.startsWith(QLatin1Char('['))) {
    for (const QChar c : host) {
      if (c.unicode() > 0x7f)
        return malformed(QStringLiteral("a host with non-ASCII letters: a browser sends its xn-- (punycode) form"));
    }
    if (host != host.toLower())
      return malformed(QStringLiteral("upper-case letters in the host: a browser sends it in lower case"));
    static const QRegularExpression name(
        QStringLiteral("^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*$"));
    if (!name.match(host).hasMatch()) return malformed(QStringLiteral("not a host name"));
  } else {
    static const QRegularExpression v6(QStringLiteral("^\\[[0-9a-f:.]+\\]$"));
    if (!v6.match(host).hasMatch()) return malformed(QStringLiteral("not an IPv6 address in lower case"));
  }
  if (hp->hasColon) {
    bool ok = false;
    const int port = hp->port.toInt(&ok);
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!ok || !digits.match(hp->port).hasMatch() || port < 1 || port > 65535)
      return malformed(QStringLiteral("not a port number after the colon"));
    if (hp->port.startsWith(QLatin1Char('0'))) return malformed(QStringLiteral("a port with a leading zero"));
    if (port == defaultPort(scheme))
      return malformed(QStringLiteral("the default port :%1 written out: a browser leaves it out").arg(port));
  }
  if (tail == QLatin1String("/"))
    return malformed(QStringLiteral("a trailing slash: a browser sends the origin without it"));
  if (tail.startsWith(QLatin1Char('/')))
    return malformed(QStringLiteral("a path: an origin is scheme, host and port only"));
  if (!tail.isEmpty()) return malformed(QStringLiteral("a query or fragment: an origin is scheme, host and port only"));

  return {scheme == QLatin1String("https") ? OriginForm::https : OriginForm::http, QString(), isLoopbackHost(host)};
}

// --- policy patterns ------------------------------------------------------------------------------------------

PatternMatch patternMatches(const QString& rawPattern, const QString& origin) {
  const QString pattern = rawPattern.trimmed();
  if (pattern.isEmpty()) return PatternMatch::unreadable;
  if (pattern == QLatin1String("*")) return PatternMatch::yes;

  // The origin is well formed: scheme://host[:port].
  const auto osep = origin.indexOf(QLatin1String("://"));
  const QString oscheme = origin.left(osep);
  const auto ohp = splitHostPort(origin.mid(osep + 3));
  if (!ohp) return PatternMatch::no;
  const int oport = ohp->hasColon ? ohp->port.toInt() : defaultPort(oscheme);

  QString rest = pattern;
  QString scheme;  // empty: any
  if (const auto sep = rest.indexOf(QLatin1String("://")); sep >= 0) {
    scheme = rest.left(sep).toLower();
    rest = rest.mid(sep + 3);
    if (scheme == QLatin1String("*")) scheme.clear();
    else if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return PatternMatch::no;
  }
  QString path;
  if (const auto slash = rest.indexOf(QLatin1Char('/')); slash >= 0) {
    path = rest.mid(slash);
    rest = rest.left(slash);
  }
  if (!path.isEmpty() && path != QLatin1String("/") && path != QLatin1String("/*")) return PatternMatch::unreadable;
  if (rest.contains(QLatin1Char('?')) || rest.contains(QLatin1Char('#')) || rest.contains(QLatin1Char('@')))
    return PatternMatch::unreadable;

  bool subdomains = false;
  if (rest.startsWith(QLatin1String("[*.]"))) {
    subdomains = true;
    rest = rest.mid(4);
  }
  const auto hp = splitHostPort(rest);
  if (!hp || hp->host.isEmpty()) return PatternMatch::unreadable;
  const QString host = hp->host.toLower();
  if (host.contains(QLatin1Char('*')) && host != QLatin1String("*")) return PatternMatch::unreadable;

  if (!scheme.isEmpty() && scheme != oscheme) return PatternMatch::no;
  // A pattern without a port covers every port.
  if (hp->hasColon && hp->port != QLatin1String("*")) {
    bool ok = false;
    const int port = hp->port.toInt(&ok);
    if (!ok || port < 1 || port > 65535) return PatternMatch::unreadable;
    if (port != oport) return PatternMatch::no;
  }
  if (host == QLatin1String("*")) return PatternMatch::yes;
  if (ohp->host == host) return PatternMatch::yes;
  if (subdomains && ohp->host.endsWith(QLatin1Char('.') + host)) return PatternMatch::yes;
  return PatternMatch::no;
}

// --- the reading ----------------------------------------------------------------------------------------------

namespace {

// Each state's key in the report's JSON and its words on the page, in one row.
struct AccessStateWords {
  AccessState state;
  const char* key;
  const char* description;
};
constexpr std::array<AccessStateWords, 4> kAccessStateWords{{
    {AccessState::allowed, "allowed", "Allowed without asking"},
    {AccessState::blocked, "blocked", "Blocked by policy"},
    {AccessState::willAsk, "ask", "Staff will be asked"},
    {AccessState::onThisDevice, "local", "Served by this device: no prompt"},
}};

const AccessStateWords* wordsOf(AccessState state) {
  for (const AccessStateWords& words : kAccessStateWords) {
    if (words.state == state) return &words;
  }
  return nullptr;
}

}  // namespace

QString accessStateKey(AccessState state) {
  const AccessStateWords* words = wordsOf(state);
  return words ? QString::fromUtf8(words->key) : QString();
}

QString describeAccess(const OriginAccess& access) {
  const AccessStateWords* words = wordsOf(access.state);
  return words ? QString::fromUtf8(words->description) : QString();
}

bool BrowserAccessReport::allAllowed() const {
  for (const auto& b : browsers) {
    for (const auto& o : b.origins) {
      if (o.state != AccessState::allowed && o.state != AccessState::onThisDevice) return false;
    }
  }
  return true;
}

namespace {

// Chrome and Edge take a policy from the machine when it is set there, from the user otherwise.
const PolicyList* effectiveList(const BrowserPolicies& b, const QString& policy, PolicyScope* scope = nullptr) {
  if (const auto it = b.machine.find(policy); it != b.machine.end() && it->present()) {
    if (scope) *scope = PolicyScope::machine;
    return &*it;
  }
  if (const auto it = b.user.find(policy); it != b.user.end() && it->present()) {
    if (scope) *scope = PolicyScope::user;
    return &*it;
  }
  return nullptr;
}

const PolicyValue* firstMatch(const PolicyList* list, const QString& origin) {
  if (!list) return nullptr;
  for (const auto& v : list->values) {
    if (v.isText && patternMatches(v.data, origin) == PatternMatch::yes) return &v;
  }
  return nullptr;
}

bool olderThan(const std::optional<QVersionNumber>& version, int major) {
  return version && !version->isNull() && version->majorVersion() < major;
}

OriginAccess accessOf(const BrowserPolicies& b, const QString& origin, const OriginCheck& check) {
  OriginAccess a{.origin = origin};
  for (const QString& policy : browserBlockPolicies()) {
    if (const auto* v = firstMatch(effectiveList(b, policy), origin)) {
      a.state = AccessState::blocked;
      a.policy = policy;
      a.pattern = v->data;
      a.detail = QStringLiteral("Blocked by policy (%1: %2); the manager leaves it as it is.").arg(policy, v->data);
      return a;
    }
  }
  const QString broad = QString::fromLatin1(browser_policy::localNetworkAllowed);
  const QString loopback = QString::fromLatin1(browser_policy::loopbackAllowed);
  for (const QString& policy : {loopback, broad}) {
    const auto* v = firstMatch(effectiveList(b, policy), origin);
    if (!v) continue;
    const int needed = policy == loopback ? loopbackPolicyVersion(b.browser) : localNetworkPolicyVersion(b.browser);
    a.policy = policy;
    a.pattern = v->data;
    if (olderThan(b.version, needed)) {
      a.state = AccessState::willAsk;
      a.detail = QStringLiteral("Listed in %1, which %2 honours from version %3: update the browser.")
                     .arg(policy, browserName(b.browser))
                     .arg(needed);
    } else {
      a.state = AccessState::allowed;
      a.detail = QStringLiteral("Allowed without asking (%1: %2).").arg(policy, v->data);
    }
    if (a.state == AccessState::allowed || policy == broad) return a;
  }
  if (a.state == AccessState::willAsk && !a.detail.isEmpty()) return a;
  if (check.onThisDevice) {
    a.state = AccessState::onThisDevice;
    a.detail = QStringLiteral("Served by this device itself: the browser does not ask.");
    return a;
  }
  a.state = AccessState::willAsk;
  a.detail =
      check.form == OriginForm::http
          ? QStringLiteral("Staff will be asked. Plain http is never added to a policy: serve the POS over https.")
          : QStringLiteral("Staff will be asked the first time this site calls the bridge.");
  return a;
}

void collectOddValues(const BrowserPolicies& b, const QStringList& origins, QStringList* out) {
  const auto scan = [&](const QMap<QString, PolicyList>& lists, PolicyScope scope) {
    for (auto it = lists.begin(); it != lists.end(); ++it) {
      const QString where = QStringLiteral("%1 %2\\%3\\%4")
                                .arg(browserName(b.browser), scopeName(scope), browserPolicyKey(b.browser), it.key());
      if (!it->problem.isEmpty())
        *out << QStringLiteral("%1 could not be read (%2); left alone.").arg(where, it->problem);
      for (const auto& v : it->values) {
        if (!v.isText) {
          *out << QStringLiteral("%1 value \"%2\" is %3, not text; left alone.").arg(where, v.name, v.typeName);
          continue;
        }
        bool unreadable = false;
        for (const auto& o : origins) unreadable = unreadable || patternMatches(v.data, o) == PatternMatch::unreadable;
        if (origins.isEmpty())
          unreadable = patternMatches(v.data, QStringLiteral("https://a.invalid")) == PatternMatch::unreadable;
        if (unreadable)
          *out << QStringLiteral("%1 value \"%2\" (%3) is not a pattern this check can read; left alone.")
                      .arg(where, v.name, v.data);
      }
    }
  };
  scan(b.machine, PolicyScope::machine);
  scan(b.user, PolicyScope::user);
}

}  // namespace

BrowserAccessReport evaluateBrowserAccess(const QStringList& origins, const QList<BrowserPolicies>& browsers) {
  BrowserAccessReport report;
  QStringList wellFormed;
  QList<OriginCheck> checks;
  for (const QString& origin : origins) {
    const OriginCheck check = checkOrigin(origin);
    if (check.form == OriginForm::malformed) {
      report.malformed << MalformedOrigin{origin, check.reason};
    } else {
      wellFormed << origin;
      checks << check;
    }
  }
  for (const auto& b : browsers) {
    if (!b.installed) continue;
    BrowserAccess access{.policies = b};
    for (qsizetype i = 0; i < wellFormed.size(); ++i) access.origins << accessOf(b, wellFormed[i], checks[i]);
    if (!b.version) {
      access.notes << QStringLiteral("The version of %1 could not be read.")
                          .arg(b.executable.isEmpty() ? browserExecutableName(b.browser) : b.executable);
    } else if (olderThan(b.version, loopbackPolicyVersion(b.browser))) {
      access.notes << QStringLiteral("%1 %2 needs an update to version %3 or later for loopback-only access.")
                          .arg(browserName(b.browser), b.version->toString())
                          .arg(loopbackPolicyVersion(b.browser));
    }
    if (b.managedBy) {
      access.notes << QStringLiteral(
                          "Your organisation manages %1 (%2): the manager does not change it. "
                          "Ask your administrator to add the origins there.")
                          .arg(QString::fromLatin1(browser_policy::loopbackAllowed), *b.managedBy);
    }
    for (const QString& policy : browserAllowPolicies() + browserBlockPolicies()) {
      PolicyScope scope = PolicyScope::machine;
      if (effectiveList(b, policy, &scope) && scope == PolicyScope::user)
        access.notes << QStringLiteral(
                            "%1 comes from this user's policies (HKCU); a machine-wide list would take its place.")
                            .arg(policy);
    }
    collectOddValues(b, wellFormed, &report.oddValues);
    report.browsers << access;
  }
  return report;
}

// --- the change -----------------------------------------------------------------------------------------------

namespace {

QString nextFreeName(QSet<QString>* used) {
  for (int n = 1;; ++n) {
    const QString name = QString::number(n);
    if (!used->contains(name)) {
      used->insert(name);
      return name;
    }
  }
}

QStringList ourOrigins(const QStringList& origins) {
  QStringList out;
  for (const auto& o : origins) {
    if (checkOrigin(o).form == OriginForm::https && !out.contains(o)) out << o;
  }
  return out;
}

}  // namespace

PolicyPlan planAllow(const QStringList& origins, const QList<BrowserPolicies>& browsers) {
  PolicyPlan plan;
  const QString loopback = QString::fromLatin1(browser_policy::loopbackAllowed);
  for (const QString& o : origins) {
    const OriginCheck check = checkOrigin(o);
    if (check.form == OriginForm::malformed)
      plan.skipped << QStringLiteral("%1: not an origin a browser sends (%2)").arg(o, check.reason);
    else if (check.form == OriginForm::http) plan.skipped << QStringLiteral("%1: plain http is never added").arg(o);
  }
  const QStringList wanted = ourOrigins(origins);
  for (const auto& b : browsers) {
    if (!b.installed) continue;
    if (b.managedBy) {
      plan.skipped << QStringLiteral("%1: managed by your organisation (%2), left alone")
                          .arg(browserName(b.browser), *b.managedBy);
      continue;
    }
    const PolicyList list = b.machine.value(loopback);
    if (!list.problem.isEmpty()) {
      plan.skipped << QStringLiteral("%1: %2 could not be read (%3), left alone")
                          .arg(browserName(b.browser), loopback, list.problem);
      continue;
    }
    QSet<QString> used;
    for (const auto& v : list.values) used.insert(v.name);
    const qsizetype before = plan.edits.size();
    for (const QString& origin : wanted) {
      const OriginAccess access = accessOf(b, origin, checkOrigin(origin));
      if (access.state == AccessState::blocked) {
        plan.skipped << QStringLiteral("%1: %2 is blocked by policy (%3), not overridden")
                            .arg(browserName(b.browser), origin, access.policy);
        continue;
      }
      if (firstMatch(&list, origin)) continue;  // already listed
      plan.edits << PolicyEdit{.browser = b.browser, .name = nextFreeName(&used), .data = origin};
    }
    // The browsers take a policy from the machine or from the user, never both.
    if (plan.edits.size() > before && !list.present() && b.user.value(loopback).present())
      plan.skipped << QStringLiteral("%1: this user's %2 (HKCU) stops applying once the machine-wide list exists")
                          .arg(browserName(b.browser), loopback);
  }
  return plan;
}

PolicyPlan planRemove(const QStringList& origins, const QList<BrowserPolicies>& browsers) {
  PolicyPlan plan;
  const QString loopback = QString::fromLatin1(browser_policy::loopbackAllowed);
  const QStringList ours = ourOrigins(origins);
  for (const auto& b : browsers) {
    if (!b.installed) continue;
    if (b.managedBy) {
      plan.skipped << QStringLiteral("%1: managed by your organisation (%2), left alone")
                          .arg(browserName(b.browser), *b.managedBy);
      continue;
    }
    for (const auto& v : b.machine.value(loopback).values) {
      if (v.isText && ours.contains(v.data))
        plan.edits << PolicyEdit{.browser = b.browser, .name = v.name, .data = v.data, .remove = true};
    }
  }
  return plan;
}

QString describeEdit(const PolicyEdit& edit) {
  return QStringLiteral("%1 %2\\%3 = %4 %5")
      .arg(browserName(edit.browser), QString::fromLatin1(browser_policy::loopbackAllowed), edit.name, edit.data,
           edit.remove ? QStringLiteral("removed") : QStringLiteral("added"));
}

PolicyApplyResult applyPolicyPlan(BrowserPolicyStore& store, const PolicyPlan& plan) {
  PolicyApplyResult result;
  const QString loopback = QString::fromLatin1(browser_policy::loopbackAllowed);
  for (const auto& edit : plan.edits) {
    const StoreWrite w = edit.remove ? store.deleteValue(edit.browser, loopback, edit.name)
                                     : store.setValue(edit.browser, loopback, edit.name, edit.data);
    if (w == StoreWrite::ok) {
      result.done << describeEdit(edit);
      continue;
    }
    result.ok = false;
    result.failed << describeEdit(edit);
    if (w == StoreWrite::denied) {
      result.denied = true;
      break;
    }
  }
  return result;
}

QStringList browserAccessOrigins(const QStringList& system, const QStringList& extra) {
  QStringList out;
  for (const auto& o : system + extra) {
    if (!out.contains(o)) out << o;
  }
  return out;
}

}  // namespace talvex
