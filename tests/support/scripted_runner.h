#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "services/process_runner.h"

namespace talvex::test {

struct ProcessCall {
  QString executable;
  QStringList arguments;
  qint64 atMs = 0;  // when the call was made, from the runner's creation
};

// A ProcessRunner for tests: records every call and answers through `answer` (default: exit 0, no
// output) after `delayMs` (0: at once). Copies of runner() share the record with this object.
//
//   ScriptedRunner fake([](const QString& exe, const QStringList& args) {
//     return ProcessResult{.exitCode = args.value(0) == "start" ? 1056 : 0};
//   });
//   WindowsServiceController controller(fake.runner());
class ScriptedRunner {
 public:
  using Answer = std::function<ProcessResult(const QString& executable, const QStringList& arguments)>;

  explicit ScriptedRunner(Answer answer = {}, int delayMs = 0);

  [[nodiscard]] ProcessRunner runner() const;
  [[nodiscard]] const QList<ProcessCall>& calls() const { return state_->calls; }
  [[nodiscard]] QList<ProcessCall> callsTo(const QString& executable) const;
  void setAnswer(Answer answer) { state_->answer = std::move(answer); }
  void setDelayMs(int delayMs) { state_->delayMs = delayMs; }

  struct State {
    Answer answer;
    int delayMs = 0;
    QList<ProcessCall> calls;
    QElapsedTimer clock;
  };

 private:
  std::shared_ptr<State> state_;
};

}  // namespace talvex::test
