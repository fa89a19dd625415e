#include "services/browser_access_service.h"

#include "services/support_log.h"

namespace talvex {

PolicyApplyResult writeBrowserAccess(BrowserPolicyStore& store, BrowserAccessChange change,
                                     const QStringList& origins) {
  const QList<BrowserPolicies> now = store.read();
  const PolicyPlan plan = change == BrowserAccessChange::allow ? planAllow(origins, now) : planRemove(origins, now);
  const PolicyApplyResult result = applyPolicyPlan(store, plan);
  for (const auto& line : result.done) logSupportEvent(QStringLiteral("Browser access: ") + line);
  for (const auto& line : result.failed)
    logSupportEvent(QStringLiteral("Browser access: could not write ") + line +
                    (result.denied ? QStringLiteral(" (access denied)") : QString()));
  return result;
}

QStringList elevatedBrowserAccessArguments(BrowserAccessChange change, const QStringList& origins) {
  QStringList args{QStringLiteral("browser-access"),
                   change == BrowserAccessChange::allow ? QStringLiteral("--allow") : QStringLiteral("--remove"),
                   QStringLiteral("--elevated")};
  for (const auto& o : origins) {
    // The "=" form: a value can never be taken for an option.
    if (checkOrigin(o).form == OriginForm::https) args << QStringLiteral("--origin=") + o;
  }
  return args;
}

BrowserAccessService::BrowserAccessService(BrowserAccessSystem system) : system_(std::move(system)) {
  if (!system_.store) system_.store = systemBrowserPolicyStore();
  if (!system_.elevated) {
    system_.elevated = [](QString program, QStringList arguments, quintptr owner) {
      return launchElevatedAndWait(std::move(program), std::move(arguments), owner);
    };
  }
}

BrowserAccessReport BrowserAccessService::check(const QStringList& origins) const {
  return evaluateBrowserAccess(origins, system_.store->read());
}

QCoro::Task<BrowserAccessOutcome> BrowserAccessService::apply(BrowserAccessChange change, QStringList origins,
                                                              quintptr ownerWindow) {
  const bool allow = change == BrowserAccessChange::allow;
  const QList<BrowserPolicies> before = system_.store->read();
  const PolicyPlan plan = allow ? planAllow(origins, before) : planRemove(origins, before);
  if (plan.edits.isEmpty()) {
    co_return BrowserAccessOutcome{
        .success = true,
        .message = allow ? QStringLiteral("✅ Nothing to add: every https origin is listed already, blocked by policy "
                                          "or left to your organisation.")
                         : QStringLiteral("✅ Nothing to remove: none of the manager's entries are there.")};
  }
  const QString program = system_.talvexctl.isEmpty() ? talvexctlBesideProgram() : system_.talvexctl;
  const ElevatedRun run =
      co_await system_.elevated(program, elevatedBrowserAccessArguments(change, origins), ownerWindow);
  const QString what = allow ? QStringLiteral("allow") : QStringLiteral("remove");
  switch (run.outcome) {
    case ElevatedLaunch::declined:
      logSupportEvent(QStringLiteral("Browser access: %1 declined at the consent prompt; nothing changed").arg(what));
      co_return BrowserAccessOutcome{
          .declined = true, .message = QStringLiteral("The consent prompt was declined; nothing was changed.")};
    case ElevatedLaunch::failed:
      logSupportEvent(QStringLiteral("Browser access: %1 could not start: %2").arg(what, run.error));
      co_return BrowserAccessOutcome{
          .message = QStringLiteral("The browser policies could not be changed: %1.").arg(run.error)};
    case ElevatedLaunch::timedOut:
      logSupportEvent(QStringLiteral("Browser access: %1 did not finish in time").arg(what));
      co_return BrowserAccessOutcome{
          .message = QStringLiteral("The change did not finish in time; the card shows what the registry holds now.")};
    case ElevatedLaunch::finished:
      break;
  }
  // What the registry holds now decides the message, not the child's word alone.
  const QList<BrowserPolicies> after = system_.store->read();
  const PolicyPlan left = allow ? planAllow(origins, after) : planRemove(origins, after);
  const qsizetype done = plan.edits.size() - left.edits.size();
  if (run.exitCode == 0 && left.edits.isEmpty()) {
    co_return BrowserAccessOutcome{
        .success = true,
        .message =
            allow ? QStringLiteral("✅ Added %1 %2 to the browsers' loopback allow list.")
                        .arg(done)
                        .arg(done == 1 ? "entry" : "entries")
                  : QStringLiteral("✅ Removed %1 of the manager's %2.").arg(done).arg(done == 1 ? "entry" : "entries")};
  }
  co_return BrowserAccessOutcome{
      .message = QStringLiteral(
                     "The browser policies were not all changed (%1 of %2 done, exit code %3); see the support log.")
                     .arg(done)
                     .arg(plan.edits.size())
                     .arg(run.exitCode)};
}

}  // namespace talvex
