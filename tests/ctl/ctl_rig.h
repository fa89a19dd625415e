/*
 * Starts the real command-line program as a child process against temporary folders and returns
 * its exit code and both output streams. The constructor writes the fake system tools and prepares
 * the environment; each run passes that environment to the child, and the fakes append their calls
 * to a log that calls() reads back. The environment is public and read at every run, so a test
 * sets a fake's answer or moves ProgramData between construction and the run. Folders and log are
 * shared by all runs of one sandbox and vanish with it.
 */
#pragma once

// Runs the built talvexctl in a sandbox: ProgramData in a temp folder, fake sc.exe / powershell.exe /
// powershell first on PATH that log their arguments and answer as the test says.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>
#include <ostream>
#include <stdexcept>

#if __has_include("support/printers.h")
#include "support/printers.h"
#else
// Google Test finds PrintTo by argument-dependent lookup, so it has to sit in QString's own
// namespace, which these macros open when Qt is built inside one.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE
#endif

namespace talvex::test {

struct CtlResult {
  // Stays -1 when the child crashes, so it cannot be mistaken for a real exit code.
  int exitCode = -1;
  QString out;
  QString err;
};

class CtlSandbox {
 public:
  CtlSandbox() {
    // QTemporaryDir reports failure only through isValid(), so it is checked before any path is
    // used.
    if (!bin_.isValid() || !programData_.isValid() || !work_.isValid()) throw std::runtime_error("no temp folders");
    // Each fake logs "name arg1|arg2|..." and takes its answer from the environment.
    writeFake(QStringLiteral("sc.exe"),
              QStringLiteral("verb=$1\n"
                             "code_var=FAKE_SC_$(echo \"$verb\" | tr a-z A-Z)\n"
                             "eval code=\\${$code_var:-0}\n"
                             "[ -n \"$FAKE_SC_STDOUT\" ] && printf '%s\\n' \"$FAKE_SC_STDOUT\"\n"
                             "exit $code\n"));
    writeFake(QStringLiteral("powershell.exe"), QStringLiteral("exit ${FAKE_PS_EXE_EXIT:-0}\n"));
    // %b expands backslash escapes, so FAKE_PRINTERS set to A\nB prints two lines.
    writeFake(QStringLiteral("powershell"), QStringLiteral("printf '%b' \"$FAKE_PRINTERS\"\n"
                                                           "exit ${FAKE_PRINTERS_EXIT:-0}\n"));
    env = QProcessEnvironment::systemEnvironment();
    // The fakes go first to hide real tools of the same name; the old PATH stays because the
    // scripts need commands such as tr.
    env.insert(QStringLiteral("PATH"), bin_.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("ProgramData"), programData_.path());
    env.insert(QStringLiteral("FAKE_LOG"), bin_.filePath(QStringLiteral("calls.log")));
  }

  CtlResult run(const QStringList& args, int timeoutMs = 60000) const {
    return runWithInput(args, std::nullopt, timeoutMs);
  }

  // `input` is written to standard input, which is then closed; none leaves it open and empty.
  CtlResult runWithInput(const QStringList& args, const std::optional<QByteArray>& input, int timeoutMs = 60000) const {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(work_.path());
    p.start(QStringLiteral(TALVEXCTL_PATH), args);
    if (!p.waitForStarted(10000)) throw std::runtime_error("talvexctl did not start");
    // Closing the channel gives the child its end of input; without it, a read to the end would
    // wait until the timeout.
    if (input) {
      p.write(*input);
      p.closeWriteChannel();
    }
    if (!p.waitForFinished(timeoutMs)) {
      p.kill();
      p.waitForFinished();
      throw std::runtime_error("talvexctl hung: " + args.join(' ').toStdString());
    }
    CtlResult r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
  }

  // The fakes' calls, one "name args" line each.
  QStringList calls() const {
    QFile f(bin_.filePath(QStringLiteral("calls.log")));
    // The log appears with the first fake call, so no file means no calls.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  QString programData() const { return programData_.path(); }
  QString settingsFolder() const { return programData() + QStringLiteral("/TALVEX Terminal Bridge"); }
  QString settingsPath() const { return settingsFolder() + QStringLiteral("/appsettings.terminal.json"); }
  QString workDir() const { return work_.path(); }

  QProcessEnvironment env;

 private:
  // Puts a logging header before the body. Each argument follows a space, so sc.exe called with
  // "query" and "X" logs "sc.exe query X"; an argument containing spaces cannot be told from
  // several.
  void writeFake(const QString& name, const QString& body) {
    QFile f(bin_.filePath(name));
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write a fake");
    f.write(("#!/bin/sh\nprintf '%s' \"" + name +
             "\" >> \"$FAKE_LOG\"\n"
             "for a in \"$@\"; do printf ' %s' \"$a\" >> \"$FAKE_LOG\"; done\n"
             "printf '\\n' >> \"$FAKE_LOG\"\n")
                .toUtf8() +
            body.toUtf8());
    f.close();
    // The execute bits are needed for the PATH lookup to accept the script.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
  }

  QTemporaryDir bin_;
  QTemporaryDir programData_;
  QTemporaryDir work_;
};

}  // namespace talvex::test
