#pragma once

#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

#include "services/process_runner.h"

namespace talvex {

enum class ServiceAction { start, stop };

struct ServiceControlResult {
  bool success = false;
  QString message;
  // "ServiceControlResult(true, ...)"
  [[nodiscard]] QString toString() const;
  bool operator==(const ServiceControlResult&) const = default;
};

// Starts, stops and restarts the two services: sc.exe as the current user first, then one elevated
// PowerShell script for whatever needs administrator rights or registration.
class WindowsServiceController {
 public:
  static const QStringList& serviceNames();  // bridge first, then the WhatsApp daemon

  // `executablePath` overrides the running executable's resolved path (tests); empty = the real one.
  explicit WindowsServiceController(ProcessRunner runner = _defaultRunner,
                                    std::optional<QString> executablePath = std::nullopt);

  QCoro::Task<ServiceControlResult> start();
  QCoro::Task<ServiceControlResult> stop();
  QCoro::Task<ServiceControlResult> restart();

  [[nodiscard]] std::optional<QString> resolvedAppDir() const;

  static QString buildElevatedScript(ServiceAction action, const QStringList& needsElevation,
                                     const std::optional<QString>& appDir, const QStringList& installable);
  static QString encodePowerShell(const QString& text);

  // Internals, public for tests.
  QCoro::Task<ServiceControlResult> _apply(ServiceAction action);
  QCoro::Task<bool> _runElevated(ServiceAction action, QStringList needsElevation, std::optional<QString> appDir,
                                 QStringList installable);
  static bool _checkFile(const QString& path);
  static QString _describe(const ProcessResult& result);
  static QCoro::Task<ProcessResult> _defaultRunner(QString executable, QStringList arguments);

  ProcessRunner runner;

 private:
  // The coroutines work on copies of the runner and the path, never on `this` after an await, so an
  // action in flight survives its controller being destroyed.
  static QCoro::Task<ServiceControlResult> applyWith(ProcessRunner runner, std::optional<QString> executablePath,
                                                     ServiceAction action);
  static QCoro::Task<bool> runElevatedWith(ProcessRunner runner, ServiceAction action, QStringList needsElevation,
                                           std::optional<QString> appDir, QStringList installable);
  static std::optional<QString> appDirFor(const std::optional<QString>& executablePath);

  std::optional<QString> executablePathOverride_;
};

}  // namespace talvex
