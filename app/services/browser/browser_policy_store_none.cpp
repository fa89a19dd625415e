// Elsewhere than Windows the browsers take their policies from files this manager does not manage: no browser
// is reported, and nothing is written.
#include <QtGlobal>
#ifndef Q_OS_WIN
#include "services/browser/browser_access.h"

namespace talvex {

namespace {

class NoPolicyStore : public BrowserPolicyStore {
 public:
  QList<BrowserPolicies> read() override {
    QList<BrowserPolicies> out;
    for (const Browser browser : kBrowsers) out << BrowserPolicies{.browser = browser};
    return out;
  }
  StoreWrite setValue(Browser, const QString&, const QString&, const QString&) override { return StoreWrite::failed; }
  StoreWrite deleteValue(Browser, const QString&, const QString&) override { return StoreWrite::failed; }
};

}  // namespace

std::unique_ptr<BrowserPolicyStore> systemBrowserPolicyStore() { return std::make_unique<NoPolicyStore>(); }

}  // namespace talvex

#endif  // Q_OS_WIN
