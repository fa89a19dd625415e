#pragma once

// The browsers' policy registry in memory: what the real store reads (installed browsers, machine and user
// lists with their value types, management) and the machine writes it is asked for, with a switch that refuses
// them as a non-elevated process is refused.
#include <QVersionNumber>

#include "services/browser/browser_access.h"

namespace talvex::test {

class FakePolicyStore : public BrowserPolicyStore {
 public:
  FakePolicyStore() {
    for (const Browser b : kBrowsers) browsers_ << BrowserPolicies{.browser = b};
  }

  BrowserPolicies& browser(Browser b) { return browsers_[b == Browser::chrome ? 0 : 1]; }
  FakePolicyStore& install(Browser b, const QString& version = QStringLiteral("146.0.7680.0")) {
    auto& p = browser(b);
    p.installed = true;
    p.executable = b == Browser::chrome
                       ? QStringLiteral("C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe")
                       : QStringLiteral("C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe");
    p.version = version.isEmpty() ? std::nullopt : std::optional(QVersionNumber::fromString(version));
    return *this;
  }
  // A string value, or one of another type ("REG_DWORD").
  FakePolicyStore& put(Browser b, const QString& policy, const QString& name, const QString& data,
                       PolicyScope scope = PolicyScope::machine, const QString& type = QStringLiteral("REG_SZ")) {
    auto& lists = scope == PolicyScope::machine ? browser(b).machine : browser(b).user;
    auto& values = lists[policy].values;
    for (auto& v : values) {
      if (v.name == name) {
        v = PolicyValue{name, data, type == QLatin1String("REG_SZ"), type};
        return *this;
      }
    }
    values << PolicyValue{name, type == QLatin1String("REG_SZ") ? data : QString(), type == QLatin1String("REG_SZ"),
                          type};
    return *this;
  }
  // name -> data of one machine list, in value order.
  QList<std::pair<QString, QString>> machineValues(Browser b, const QString& policy) {
    QList<std::pair<QString, QString>> out;
    for (const auto& v : browser(b).machine.value(policy).values) out.append({v.name, v.data});
    return out;
  }

  QList<BrowserPolicies> read() override {
    ++reads;
    QList<BrowserPolicies> out = browsers_;
    // As the registry answers: lists without values are not there.
    for (auto& b : out) {
      for (auto* lists : {&b.machine, &b.user}) {
        for (auto it = lists->begin(); it != lists->end();) {
          it = it->values.isEmpty() && it->problem.isEmpty() ? lists->erase(it) : std::next(it);
        }
      }
    }
    return out;
  }
  StoreWrite setValue(Browser b, const QString& policy, const QString& name, const QString& data) override {
    if (refuseWrites) return StoreWrite::denied;
    writes << QStringLiteral("set %1 %2 %3").arg(browserName(b), policy + QLatin1Char('\\') + name, data);
    put(b, policy, name, data);
    return StoreWrite::ok;
  }
  StoreWrite deleteValue(Browser b, const QString& policy, const QString& name) override {
    if (refuseWrites) return StoreWrite::denied;
    writes << QStringLiteral("delete %1 %2").arg(browserName(b), policy + QLatin1Char('\\') + name);
    auto& values = browser(b).machine[policy].values;
    values.removeIf([&](const PolicyValue& v) { return v.name == name; });
    return StoreWrite::ok;
  }

  bool refuseWrites = false;
  QStringList writes;
  int reads = 0;

 private:
  QList<BrowserPolicies> browsers_;
};

}  // namespace talvex::test
