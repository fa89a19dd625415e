#include "services/support/support_log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>

#include "build_settings.h"
#include "services/settings/protected_folder.h"

namespace talvex {

namespace {

constexpr qsizetype kMaxEventChars = 2000;

std::mutex& installMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<SupportLog>& installed() {
  static std::shared_ptr<SupportLog> log;
  return log;
}

QString oneLine(QString text) {
  for (QChar& c : text) {
    if (c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029)) c = u' ';
  }
  if (text.size() > kMaxEventChars) text = text.left(kMaxEventChars) + QStringLiteral("...");
  return text;
}

QString programVersion(const QString& program) { return program + u' ' + QString::fromLatin1(build::versionWithBuild); }

}  // namespace

SupportLog::SupportLog(QString folder, QString program, SupportLogLimits limits)
    : folder_(std::move(folder)), program_(std::move(program)), limits_(limits) {}

QString SupportLog::filePath(int generation) const {
  const QString name = generation == 0 ? QStringLiteral("talvex.log") : QStringLiteral("talvex.%1.log").arg(generation);
  return QDir(folder_).filePath(name);
}

void SupportLog::rotate() const {
  QFile::remove(filePath(limits_.rotatedFiles));
  for (int g = limits_.rotatedFiles - 1; g >= 0; --g) {
    if (QFileInfo::exists(filePath(g))) QFile::rename(filePath(g), filePath(g + 1));
  }
  if (limits_.rotatedFiles <= 0) QFile::remove(filePath(0));
}

void SupportLog::write(const QString& event) const {
  const QString stamp = QDateTime::currentDateTime()
                            .toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                            .toString(Qt::ISODateWithMs);
  const QByteArray line = (stamp + u' ' + program_ + u'[' + QString::number(QCoreApplication::applicationPid()) +
                           QStringLiteral("] ") + oneLine(event) + u'\n')
                              .toUtf8();
  // Only "logs" itself is made: the settings folder is made by the installer or a save, with its own rights.
  if (!QFileInfo(folder_).isDir() &&
      (!QFileInfo(QFileInfo(folder_).absolutePath()).isDir() || !createProtectedFolder(folder_))) {
    return;
  }
  const QFileInfo current(filePath(0));
  if (current.exists() && current.size() + line.size() > limits_.maxFileBytes) rotate();
  QFile file(filePath(0));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  file.write(line);
}

QString supportLogFolderFor(const SettingsFileEnvironment& env) {
  const QString folder = settingsFolderPath(env);
  return folder + (folder.contains(u'\\') ? QStringLiteral("\\logs") : QStringLiteral("/logs"));
}

void installSupportLog(std::shared_ptr<SupportLog> log) {
  const std::lock_guard lock(installMutex());
  installed() = std::move(log);
}

std::shared_ptr<SupportLog> installedSupportLog() {
  const std::lock_guard lock(installMutex());
  return installed();
}

void logSupportEvent(const QString& event) {
  if (const auto log = installedSupportLog()) log->write(event);
}

void openSupportLog(const QString& program, const QString& purpose) {
  installSupportLog(std::make_shared<SupportLog>(supportLogFolderFor(SettingsFileEnvironment::fromProcess()), program));
  logSupportEvent(programVersion(program) + QStringLiteral(" started") +
                  (purpose.isEmpty() ? QString() : QStringLiteral(" (") + purpose + u')'));
}

void logProgramExit(const QString& program, const QString& how) {
  logSupportEvent(programVersion(program) + u' ' + how);
}

void logChildProcessTimedOut(const QString& program, std::chrono::milliseconds limit) {
  logSupportEvent(
      QStringLiteral("process: %1 did not finish within %2 ms and was ended")
          .arg(QFileInfo(QString(program).replace(u'\\', u'/')).fileName(), QString::number(limit.count())));
}

}  // namespace talvex
