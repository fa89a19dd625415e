/*
 * Changes the browsers' loopback allow list through one administrator step and reports how it
 * went. The calling side plans from a reading of the store, reduces the plan to its origins,
 * passes them as talvexctl arguments and awaits the elevator. The elevated side parses them, plans
 * again from its own reading, applies that plan and answers with an exit code. Only the origins
 * and the direction cross over, not value names. Afterwards the caller reads the store once more,
 * and the edits still outstanding decide the message.
 */
#include "services/browser/browser_access_service.h"

#include <QCoreApplication>
#include <QDir>

#include "services/system/process_runner.h"
#include "services/support/support_log.h"

namespace talvex {

namespace {

const QString kStep = QStringLiteral("browser-access");
const QString kOrigin = QStringLiteral("--origin");

// parseElevatedBrowserAccessArguments compares with the same words, so both places must change
// together.
QString changeKey(BrowserAccessChange change) {
  return change == BrowserAccessChange::allow ? QStringLiteral("allow") : QStringLiteral("remove");
}

PolicyPlan planFor(BrowserAccessChange change, const QStringList& origins, const QList<BrowserPolicies>& browsers) {
  return change == BrowserAccessChange::allow ? planAllow(origins, browsers) : planRemove(origins, browsers);
}

// The text goes in parentheses in the middle of a sentence, so "Access is denied." becomes "Access
// is denied". Several trailing full stops all go, and empty text stays empty.
QString withoutFullStop(QString text) {
  while (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text;
}

}  // namespace

PolicyApplyResult writeBrowserAccess(BrowserPolicyStore& store, BrowserAccessChange change,
                                     const QStringList& origins) {
  // The reading is taken here, so value names are chosen from what the lists hold now rather than
  // from a plan made before the consent prompt.
  const PolicyApplyResult result = applyPolicyPlan(store, planFor(change, origins, store.read()));
  for (const auto& line : result.done) logSupportEvent(QStringLiteral("Browser access: ") + line);
  for (const auto& line : result.failed)
    logSupportEvent(QStringLiteral("Browser access: could not write ") + line +
                    (result.denied ? QStringLiteral(" (access denied)") : QString()));
  return result;
}

ElevatedBrowserAccessRequest elevatedBrowserAccessRequest(BrowserAccessChange change, const PolicyPlan& plan) {
  ElevatedBrowserAccessRequest request{change, {}};
  for (const PolicyEdit& edit : plan.edits) {
    // One origin missing from both Chrome and Edge gives two edits but is passed once. Data that
    // is not a well-formed https origin is dropped, since the parser refuses the whole command
    // over a single such value.
    if (checkOrigin(edit.data).form == OriginForm::https && !request.origins.contains(edit.data))
      request.origins << edit.data;
  }
  return request;
}

QStringList elevatedBrowserAccessArguments(const ElevatedBrowserAccessRequest& request) {
  QStringList args{kStep, changeKey(request.change)};
  for (const QString& origin : request.origins) args << kOrigin << origin;
  return args;
}

std::optional<ElevatedBrowserAccessRequest> parseElevatedBrowserAccessArguments(const QStringList& arguments) {
  // QStringList::value gives an empty string past the end, so a list that is too short fails these
  // comparisons instead of reading out of range.
  if (arguments.value(0) != kStep) return std::nullopt;
  ElevatedBrowserAccessRequest request;
  if (arguments.value(1) == QLatin1String("allow")) request.change = BrowserAccessChange::allow;
  else if (arguments.value(1) == QLatin1String("remove")) request.change = BrowserAccessChange::remove;
  else return std::nullopt;
  // Pairs of "--origin URL" and nothing else; each URL an https origin exactly as a browser sends it.
  for (qsizetype i = 2; i < arguments.size(); i += 2) {
    // With four arguments the only pair is at 2 and 3; with three, the "--origin" at 2 has no URL
    // and the whole request is refused.
    if (arguments[i] != kOrigin || i + 1 >= arguments.size()) return std::nullopt;
    const QString& origin = arguments[i + 1];
    if (checkOrigin(origin).form != OriginForm::https) return std::nullopt;
    request.origins << origin;
  }
  if (request.origins.isEmpty()) return std::nullopt;
  return request;
}

ElevatedCommand browserAccessElevatedCommand(const QString& program, const ElevatedBrowserAccessRequest& request,
                                             std::chrono::milliseconds timeLimit) {
  return ElevatedCommand{program, QStringList{QStringLiteral("elevated")} + elevatedBrowserAccessArguments(request),
                         timeLimit};
}

std::optional<QString> browserAccessCommandProblem(const ElevatedCommand& command) {
  const qsizetype length = elevatedCommandLength(command);
  // A length equal to the limit is already too much. The text has no final full stop because apply
  // adds one.
  if (length < kElevatedCommandLimit) return std::nullopt;
  return QStringLiteral(
             "%1 origins are too many for one administrator step (its command line would be %2 characters; Windows "
             "takes fewer than %3). Set the policy centrally as the deployment guide describes")
      .arg(command.arguments.count(kOrigin))
      .arg(length)
      .arg(kElevatedCommandLimit);
}

int runElevatedBrowserAccess(const ElevatedBrowserAccessRequest& request, BrowserPolicyStore& store) {
  const PolicyApplyResult result = writeBrowserAccess(store, request.change, request.origins);
  if (result.ok) return 0;
  return result.denied ? kBrowserAccessDenied : kBrowserAccessNotWritten;
}

QString companionProgram() {
  return companionProgramIn(QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                         : QDir::currentPath());
}

// Fills the gaps so that check and apply can use the store and the elevator without testing them.
// An empty talvexctl stays empty and is resolved whenever apply builds a command.
BrowserAccessService::BrowserAccessService(BrowserAccessSystem system) : system_(std::move(system)) {
  if (!system_.store) system_.store = systemBrowserPolicyStore();
  if (!system_.elevator) system_.elevator = runElevatedCommand;
}

BrowserAccessReport BrowserAccessService::check(const QStringList& origins) const {
  return evaluateBrowserAccess(origins, system_.store->read());
}

// A coroutine: origins is taken by value so that the list survives the wait for the elevated step,
// and the service must outlive the task because system_ is used again afterwards.
QCoro::Task<BrowserAccessOutcome> BrowserAccessService::apply(BrowserAccessChange change, QStringList origins) {
  const bool allow = change == BrowserAccessChange::allow;
  const PolicyPlan plan = planFor(change, origins, system_.store->read());
  if (plan.edits.isEmpty()) {
    co_return BrowserAccessOutcome{
        .success = true,
        .message = allow ? QStringLiteral("✅ Nothing to add: every https origin is listed already, blocked by policy "
                                          "or left to your organisation.")
                         : QStringLiteral("✅ Nothing to remove: none of the manager's entries are there.")};
  }
  const QString what = changeKey(change);
  const ElevatedCommand command =
      browserAccessElevatedCommand(system_.talvexctl.isEmpty() ? companionProgram() : system_.talvexctl,
                                   elevatedBrowserAccessRequest(change, plan), system_.timeLimit);
  if (const auto problem = browserAccessCommandProblem(command)) {
    logSupportEvent(QStringLiteral("Browser access: %1 not asked for: %2").arg(what, *problem));
    co_return BrowserAccessOutcome{.message =
                                       QStringLiteral("The browser policies could not be changed: %1.").arg(*problem)};
  }
  const ElevatedResult run = co_await system_.elevator(command);
  switch (run.outcome) {
    case ElevatedOutcome::declined:
      logSupportEvent(QStringLiteral("Browser access: %1 declined at the consent prompt; nothing changed").arg(what));
      co_return BrowserAccessOutcome{
          .declined = true, .message = QStringLiteral("The consent prompt was declined; nothing was changed.")};
    case ElevatedOutcome::notStarted:
      logSupportEvent(QStringLiteral("Browser access: %1 could not start: %2").arg(what, run.error));
      co_return BrowserAccessOutcome{
          .message = QStringLiteral("The administrator step could not start (%1); nothing was changed.")
                         .arg(withoutFullStop(run.error))};
    case ElevatedOutcome::noAnswer:
      // Nothing was ended: the elevated step may still be at work (or its prompt still open).
      logSupportEvent(QStringLiteral("Browser access: %1 did not answer within %2; it may still complete")
                          .arg(what, limitText(command.timeLimit)));
      co_return BrowserAccessOutcome{
          .message = QStringLiteral("The administrator step did not answer within %1 and may still complete; check "
                                    "again to see what it did.")
                         .arg(limitText(command.timeLimit))};
    case ElevatedOutcome::finished: break;
  }
  // What the registry holds now decides the message, not the child's word alone.
  const PolicyPlan left = planFor(change, origins, system_.store->read());
  // Edits that a new plan still asks for did not take effect: with 4 planned and 1 left, 3 are
  // done.
  const qsizetype done = plan.edits.size() - left.edits.size();
  // Both conditions count: exit code 0 with edits left means the registry does not show the whole
  // change, and another code is reported even when no edits are left.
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
