#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "services/system/process_runner.h"

namespace talvex::test {

struct ProcessCall {
  QString executable;
  QStringList arguments;
  qint64 atMs = 0;  // when the call was made, from the runner's creation
  ProcessOptions options;
};

// A ProcessRunner for tests: records every call and answers through `answer` (default: exit 0, no
// output) after `delayMs` (0: at once). A call that `hangs` selects never answers by itself: it ends at the
// call's time limit as a killed process does (timed out, exit code -1). Copies of runner() share the record
// with this object.
//
//   ScriptedRunner fake([](const QString& exe, const QStringList& args) {
//     return ProcessResult{.exitCode = args.value(0) == "start" ? 1056 : 0};
//   });
//   WindowsServiceController controller(fake.runner());
class ScriptedRunner {
 public:
  using Answer = std::function<ProcessResult(const QString& executable, const QStringList& arguments)>;
  using Hangs = std::function<bool(const QString& executable, const QStringList& arguments)>;

  explicit ScriptedRunner(Answer answer = {}, int delayMs = 0);

  [[nodiscard]] ProcessRunner runner() const;
  [[nodiscard]] const QList<ProcessCall>& calls() const { return state_->calls; }
  [[nodiscard]] QList<ProcessCall> callsTo(const QString& executable) const;
  void setAnswer(Answer answer) { state_->answer = std::move(answer); }
  void setDelayMs(int delayMs) { state_->delayMs = delayMs; }
  void setHangs(Hangs hangs) { state_->hangs = std::move(hangs); }

  struct State {
    Answer answer;
    Hangs hangs;
    int delayMs = 0;
    QList<ProcessCall> calls;
    QElapsedTimer clock;
  };

 private:
  std::shared_ptr<State> state_;
};

}  // namespace talvex::test
