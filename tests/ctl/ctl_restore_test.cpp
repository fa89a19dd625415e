// talvexctl history, restore and diff on the kept settings files, and the
// support log the commands write.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "build_settings.h"
#include "ctl_rig.h"
#include "support/files.h"

using talvex::test::CtlSandbox;
using talvex::test::readFile;

namespace {

// The three paths are fixed, but kept() lists the folder again on each call, so its result follows
// every save and restore made in between.
struct Folder {
  QString folder, settings, logs;
  // The kept files, newest first.
  QStringList kept() const {
    QStringList out;
    // Names are sorted ascending and each is put in front, so "a", "b" becomes "b", "a". This
    // gives newest first as long as the names sort by age, and index 0 then matches number 1 on
    // the command line.
    for (const QString& name : QDir(folder).entryList({"terminal-settings.*.kept"}, QDir::Files, QDir::Name))
      out.prepend(folder + '/' + name);
    return out;
  }
};

// Only builds paths and touches no disk, so it can be called before the first save has created the
// folder.
Folder folderOf(const CtlSandbox& box) {
  return {box.settingsFolder(), box.settingsPath(), box.settingsFolder() + "/logs"};
}

// Joins the log files into one text. A missing folder gives an empty string, so a check that
// something is absent means little unless another check finds expected text first.
QString allLogText(const QString& logs) {
  QString text;
  for (const QString& name : QDir(logs).entryList(QDir::Files)) text += QString::fromUtf8(readFile(logs + '/' + name));
  return text;
}

}  // namespace

// The steps build on each other: the first save finds no file to keep, the second keeps the shop
// setup, and restore swaps the two. The numbers and sizes checked later depend on exactly this
// sequence.
TEST(CtlRestore, DiffThenRestoreTheShopSetupAfterASaveOfDefaults) {
  CtlSandbox box;
  const Folder f = folderOf(box);
  ASSERT_EQ(box.run({"save", "--set", "printerName=POS-80", "--set", "extraAllowedOrigins=https://till.example",
                     "--set", "registrationKey=SHOP-SECRET-4711"})
                .exitCode,
            0);
  const QByteArray shop = readFile(f.settings);
  // A save starts from the defaults and not from the saved file, so this one also drops the
  // printer, the key and the origin.
  ASSERT_EQ(box.run({"save", "--set", "footerText=New footer"}).exitCode, 0);
  const QByteArray defaults = readFile(f.settings);
  // Must be an ASSERT, since first() on an empty list is not allowed.
  ASSERT_EQ(f.kept().size(), 1);
  const QString kept = f.kept().first();
  EXPECT_EQ(readFile(kept), shop);

  const auto history = box.run({"history"});
  EXPECT_EQ(history.exitCode, 0) << history.err.toStdString();
  EXPECT_TRUE(history.out.startsWith(QStringLiteral("Kept settings of %1, newest first:\n").arg(f.settings)));
  // The four keys are printer name, registration key and extra origins, set by the first save and
  // dropped by the second, plus the footer text, which only the second save set.
  EXPECT_TRUE(history.out.contains(QFileInfo(kept).fileName() + "  4 keys differ from the saved file\n"))
      << history.out.toStdString();

  const auto diff = box.run({"diff"});
  EXPECT_EQ(diff.exitCode, 0) << diff.err.toStdString();
  // The arrows run from the kept file to the saved one. The registration key is reported as
  // changed without either value.
  EXPECT_EQ(diff.out, QStringLiteral("Kept:  %1\nSaved: %2\n").arg(kept, f.settings) +
                          "Printing.PrinterName: \"POS-80\" -> \"\"\n"
                          "TerminalSecurity.RegistrationKey: changed (values not shown)\n"
                          "TerminalSecurity.ExtraAllowedOrigins: "
                          "[\"https://till.example\"] -> []\n"
                          "ReceiptLayout.FooterText: \"Thank you for shopping with us!\" "
                          "-> \"New footer\"\n");

  const auto restored = box.run({"restore"});
  EXPECT_EQ(restored.exitCode, 0) << restored.err.toStdString();
  EXPECT_TRUE(restored.out.startsWith(QStringLiteral("Restored %1 from the kept file %2.\n").arg(f.settings, kept)));
  EXPECT_EQ(readFile(f.settings), shop);
  // Restore keeps the file it replaces: the list is now the defaults first and the shop setup
  // second. That is why number 2 below equals the saved file.
  ASSERT_EQ(f.kept().size(), 2);
  EXPECT_EQ(readFile(f.kept().first()), defaults);
  // restore 2 is the shop setup again: nothing to do.
  const auto again = box.run({"restore", "2"});
  EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
  EXPECT_TRUE(again.out.contains("nothing to restore")) << again.out.toStdString();
  EXPECT_EQ(box.run({"diff", "1"}).exitCode, 0);

  // The support log: start and exit of each run with the version, the saves and
  // the restore; never the key.
  const QString log = allLogText(f.logs);
  EXPECT_TRUE(
      log.contains(QString("talvexctl " + QString::fromLatin1(talvex::build::versionWithBuild) + " started (save)")))
      << log.toStdString();
  EXPECT_TRUE(log.contains(
      QString("talvexctl " + QString::fromLatin1(talvex::build::versionWithBuild) + " started (restore)")));
  EXPECT_TRUE(log.contains(
      QString("talvexctl " + QString::fromLatin1(talvex::build::versionWithBuild) + " exited with code 0")));
  // Two saves ran, so the line appears twice; the restore logs its write under its own word.
  EXPECT_EQ(log.count("save: wrote " + f.settings), 2);
  EXPECT_TRUE(log.contains("restore: wrote " + f.settings + " from " + kept));
  // The key was given as an argument to the first save, so logging the arguments as they came
  // would fail here.
  EXPECT_FALSE(log.contains("SHOP-SECRET-4711"));
}

// A single save creates the settings file but has nothing older to keep, which is the state all
// three commands must report with exit code 1 and no output.
TEST(CtlRestore, WithoutAKeptFileSaysWhereItLookedAndChangesNothing) {
  CtlSandbox box;
  const Folder f = folderOf(box);
  ASSERT_EQ(box.run({"save"}).exitCode, 0);
  const QByteArray saved = readFile(f.settings);
  for (const char* command : {"history", "restore", "diff"}) {
    const auto r = box.run({command});
    EXPECT_EQ(r.exitCode, 1) << command;
    EXPECT_EQ(r.out, "") << command;
    EXPECT_TRUE(r.err.startsWith("No kept settings file was found. Looked in:\n  " + f.folder + "/\n"))
        << r.err.toStdString();
    EXPECT_EQ(readFile(f.settings), saved) << command;
    EXPECT_TRUE(f.kept().isEmpty()) << command;
  }
}

// Two saves leave exactly one kept file, so 2 is the first number past the end. A well-formed
// number without a file exits with 1; a malformed or surplus argument exits with 2.
TEST(CtlRestore, ANumberMustBeAKeptFile) {
  CtlSandbox box;
  const Folder f = folderOf(box);
  ASSERT_EQ(box.run({"save", "--set", "footerText=one"}).exitCode, 0);
  ASSERT_EQ(box.run({"save", "--set", "footerText=two"}).exitCode, 0);
  const QByteArray saved = readFile(f.settings);
  struct Row {
    QStringList args;
    int exitCode;
    QString err;
  };
  // "+1" is refused although a number parser could read it as 1.
  const Row rows[] = {
      {{"restore", "2"}, 1, "There is no kept settings file number 2; 1 is kept ('talvexctl history' lists them).\n"},
      {{"diff", "2"}, 1, "There is no kept settings file number 2; 1 is kept ('talvexctl history' lists them).\n"},
      {{"restore", "0"}, 2, "'restore' takes the number of a kept file (1 = the newest), not '0'"},
      {{"restore", "first"}, 2, "'restore' takes the number of a kept file (1 = the newest), not 'first'"},
      {{"diff", "+1"}, 2, "'diff' takes the number of a kept file (1 = the newest), not '+1'"},
      {{"restore", "1", "2"}, 2, "'restore' does not take '2'"},
      {{"history", "1"}, 2, "'history' does not take '1'"},
  };
  for (const Row& row : rows) {
    const auto r = box.run(row.args);
    EXPECT_EQ(r.exitCode, row.exitCode) << row.args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains(row.err)) << r.err.toStdString();
    EXPECT_EQ(readFile(f.settings), saved);
    // A count still at 1 shows that a refused restore did not set the current file aside first.
    EXPECT_EQ(f.kept().size(), 1);
  }
}
