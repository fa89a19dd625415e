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
  std::optional<QString> executablePathOverride_;
};

}  // namespace talvex
