// talvexctl restore and diff on the kept settings file, and the support log the
// commands write.
#include <gtest/gtest.h>

#include <QDir>

#include "build_settings.h"
#include "ctl_rig.h"

using talvex::test::CtlSandbox;

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct Folder {
  QString settings, kept, logs;
};

Folder folderOf(const CtlSandbox& box) {
  const QString folder = box.programData() + "/TALVEX Terminal Bridge";
  return {folder + "/appsettings.terminal.json", folder + "/appsettings.terminal.previous.json", folder + "/logs"};
}

QString allLogText(const QString& logs) {
  QString text;
  for (const QString& name : QDir(logs).entryList(QDir::Files)) text += QString::fromUtf8(readAll(logs + '/' + name));
  return text;
}

}  // namespace

TEST(CtlRestore, DiffThenRestoreTheShopSetupAfterASaveOfDefaults) {
  CtlSandbox box;
  const Folder f = folderOf(box);
  ASSERT_EQ(box.run({"save", "--set", "printerName=POS-80", "--set", "extraAllowedOrigins=https://till.example",
                     "--set", "registrationKey=SHOP-SECRET-4711"})
                .exitCode,
            0);
  const QByteArray shop = readAll(f.settings);
  ASSERT_EQ(box.run({"save", "--set", "footerText=New footer"}).exitCode, 0);
  const QByteArray defaults = readAll(f.settings);
  EXPECT_EQ(readAll(f.kept), shop);

  const auto diff = box.run({"diff"});
  EXPECT_EQ(diff.exitCode, 0) << diff.err.toStdString();
  EXPECT_EQ(diff.out, QStringLiteral("Kept:  %1\nSaved: %2\n").arg(f.kept, f.settings) +
                          "Printing.PrinterName: \"POS-80\" -> \"\"\n"
                          "TerminalSecurity.RegistrationKey: changed (values not shown)\n"
                          "TerminalSecurity.ExtraAllowedOrigins: "
                          "[\"https://till.example\"] -> []\n"
                          "ReceiptLayout.FooterText: \"Thank you for shopping with us!\" "
                          "-> \"New footer\"\n");

  const auto restored = box.run({"restore"});
  EXPECT_EQ(restored.exitCode, 0) << restored.err.toStdString();
  EXPECT_TRUE(restored.out.startsWith(QStringLiteral("Restored %1 from the kept file %2.\n").arg(f.settings, f.kept)));
  EXPECT_EQ(readAll(f.settings), shop);
  EXPECT_EQ(readAll(f.kept), defaults);

  // The support log: start and exit of each run with the version, the saves and
  // the restore; never the key.
  const QString log = allLogText(f.logs);
  EXPECT_TRUE(log.contains(QString("talvexctl " + QString::fromLatin1(talvex::build::versionWithBuild) + " started (save)"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QString("talvexctl " + QString::fromLatin1(talvex::build::versionWithBuild) + " started (restore)")));
  EXPECT_TRUE(log.contains(QString("talvexctl " + QString::fromLatin1(talvex::build::versionWithBuild) + " exited with code 0")));
  EXPECT_EQ(log.count("save: wrote " + f.settings), 2);
  EXPECT_TRUE(log.contains("restore: wrote " + f.settings + " from " + f.kept));
  EXPECT_FALSE(log.contains("SHOP-SECRET-4711"));
}

TEST(CtlRestore, WithoutAKeptFileSaysWhereItLookedAndChangesNothing) {
  CtlSandbox box;
  const Folder f = folderOf(box);
  ASSERT_EQ(box.run({"save"}).exitCode, 0);
  const QByteArray saved = readAll(f.settings);
  for (const char* command : {"restore", "diff"}) {
    const auto r = box.run({command});
    EXPECT_EQ(r.exitCode, 1) << command;
    EXPECT_EQ(r.out, "") << command;
    EXPECT_TRUE(r.err.startsWith("No kept settings file was found. Looked for:\n  " + f.kept + "\n"))
        << r.err.toStdString();
    EXPECT_EQ(readAll(f.settings), saved) << command;
    EXPECT_FALSE(QFile::exists(f.kept)) << command;
  }
}
