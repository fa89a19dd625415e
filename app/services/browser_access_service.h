#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

#include "services/browser_access.h"
#include "services/elevated_command.h"

namespace talvex {

enum class BrowserAccessChange { allow, remove };

// The elevated side: reads the store again, plans and applies the change, one support-log line per edit.
PolicyApplyResult writeBrowserAccess(BrowserPolicyStore& store, BrowserAccessChange change, const QStringList& origins);

// talvexctl's arguments for the elevated step; only the origins the change can touch are passed.
QStringList elevatedBrowserAccessArguments(BrowserAccessChange change, const QStringList& origins);

struct BrowserAccessOutcome {
  bool success = false;
  bool declined = false;
  QString message;  // "✅ ..." on success
};

struct BrowserAccessSystem {
  std::shared_ptr<BrowserPolicyStore> store;  // null: the system's
  ElevatedCommandRunner elevated;             // empty: launchElevatedAndWait
  QString talvexctl;                          // empty: beside the running program
};

// What the card asks: the reading, and the one elevated step that changes it.
class BrowserAccessService {
 public:
  explicit BrowserAccessService(BrowserAccessSystem system = {});

  [[nodiscard]] BrowserAccessReport check(const QStringList& origins) const;
  // Plans from a fresh reading; with nothing to change no prompt is shown.
  QCoro::Task<BrowserAccessOutcome> apply(BrowserAccessChange change, QStringList origins, quintptr ownerWindow);

 private:
  BrowserAccessSystem system_;
};

}  // namespace talvex
