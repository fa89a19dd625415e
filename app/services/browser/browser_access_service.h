#pragma once

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "services/browser/browser_access.h"
#include "services/system/elevation.h"

namespace talvex {

enum class BrowserAccessChange { allow, remove };

// Reads the store again, plans and applies the change, one support-log line per edit.
PolicyApplyResult writeBrowserAccess(BrowserPolicyStore& store, BrowserAccessChange change, const QStringList& origins);

// The administrator step: "talvexctl.exe elevated browser-access allow|remove --origin URL ...". The origins are
// values, so the elevated side takes only well-formed https origins and can only add them to, or take them from,
// the one fixed loopback allow list.
struct ElevatedBrowserAccessRequest {
  BrowserAccessChange change = BrowserAccessChange::allow;
  QStringList origins;
  bool operator==(const ElevatedBrowserAccessRequest&) const = default;
};

// The request for a plan: the distinct origins its edits touch, in order (nothing else needs the prompt).
ElevatedBrowserAccessRequest elevatedBrowserAccessRequest(BrowserAccessChange change, const PolicyPlan& plan);
// The arguments after "elevated" (the first is "browser-access"), and back.
QStringList elevatedBrowserAccessArguments(const ElevatedBrowserAccessRequest& request);
std::optional<ElevatedBrowserAccessRequest> parseElevatedBrowserAccessArguments(const QStringList& arguments);
// The whole command, for talvexctl at `program`.
ElevatedCommand browserAccessElevatedCommand(const QString& program, const ElevatedBrowserAccessRequest& request,
                                             std::chrono::milliseconds timeLimit = std::chrono::seconds(120));
// Why the command cannot go through one consent prompt (too long for ShellExecuteEx), or nothing.
std::optional<QString> browserAccessCommandProblem(const ElevatedCommand& command);

// Exit codes of the elevated step besides 0 (done) and 87 (arguments not understood).
constexpr int kBrowserAccessDenied = 5;         // ERROR_ACCESS_DENIED: the registry refused
constexpr int kBrowserAccessNotWritten = 1013;  // ERROR_CANTWRITE: a value could not be written or removed
// The step's work in the elevated process: a fresh plan from `store`, applied, logged; its exit code.
int runElevatedBrowserAccess(const ElevatedBrowserAccessRequest& request, BrowserPolicyStore& store);

// talvexctl beside the running program (where the installer puts both).
QString companionProgram();

struct BrowserAccessOutcome {
  bool success = false;
  bool declined = false;
  QString message;  // "✅ ..." on success
};

struct BrowserAccessSystem {
  std::shared_ptr<BrowserPolicyStore> store;  // null: the system's
  Elevator elevator;                          // empty: runElevatedCommand
  QString talvexctl;                          // empty: companionProgram()
  std::chrono::milliseconds timeLimit{120000};
};

// What the card asks: the reading, and the one elevated step that changes it.
class BrowserAccessService {
 public:
  explicit BrowserAccessService(BrowserAccessSystem system = {});

  [[nodiscard]] BrowserAccessReport check(const QStringList& origins) const;
  // Plans from a fresh reading; with nothing to change no prompt is shown.
  QCoro::Task<BrowserAccessOutcome> apply(BrowserAccessChange change, QStringList origins);

 private:
  BrowserAccessSystem system_;
};

}  // namespace talvex
