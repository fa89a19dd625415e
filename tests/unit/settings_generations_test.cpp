// The kept previous settings file: what a save keeps, restore and diff, and
// that a save replaces atomically.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "services/settings_file.h"
#include "services/settings_generations.h"

using namespace talvex;

namespace {

class KeptSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    for (const char* dir : {"app", "cwd"}) ASSERT_TRUE(QDir(root_.path()).mkpath(dir));
  }
  void TearDown() override {
    if (!immutable_.isEmpty()) QProcess::execute("chattr", {"-i", immutable_});
  }

  SettingsFileEnvironment env() const {
    const QString pd = root_.filePath("pd");
    return {[pd](const QString&) -> std::optional<QString> { return pd; }, root_.filePath("app/x.exe"),
            root_.filePath("cwd")};
  }
  QString settingsPath() const { return root_.filePath("pd/TALVEX Terminal Bridge/appsettings.terminal.json"); }
  QString keptPath() const { return root_.filePath("pd/TALVEX Terminal Bridge/appsettings.terminal.previous.json"); }
  QStringList candidates() const { return settingsFilePaths(env()); }

  static BridgeSettings withFooter(const QString& footer) {
    return BridgeSettings(BridgeSettingsInit{.footerText = footer});
  }
  bool save(const BridgeSettings& settings) const { return saveSettingsFile(settings, env()); }

  static QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  static void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  QTemporaryDir root_;
  QString immutable_;
};

TEST_F(KeptSettings, EachSaveKeepsTheFileItReplaces) {
  const BridgeSettings first = withFooter("first"), second = withFooter("second"), third = withFooter("third");
  ASSERT_TRUE(save(first));
  EXPECT_FALSE(QFile::exists(keptPath())) << "nothing was replaced";
  ASSERT_TRUE(save(second));
  EXPECT_EQ(read(keptPath()), settingsDocument(first));
  EXPECT_EQ(read(settingsPath()), settingsDocument(second)) << "the save's own bytes are unchanged";
  ASSERT_TRUE(save(third));
  EXPECT_EQ(read(keptPath()), settingsDocument(second)) << "one generation";
  // Saving the same settings again replaces nothing, so the kept generation
  // survives it.
  ASSERT_TRUE(save(third));
  EXPECT_EQ(read(keptPath()), settingsDocument(second));
  // Only the two files, no temporary ones.
  EXPECT_EQ(QDir(root_.filePath("pd/TALVEX Terminal Bridge")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{"appsettings.terminal.json", "appsettings.terminal.previous.json"}));
  EXPECT_EQ(QFile::permissions(keptPath()), QFile::permissions(settingsPath()));
}

// The kept file holds what the settings file held, the registration key included, so nobody may read it who
// could not read that file: it takes the replaced file's permissions, not the ones a new file gets.
TEST_F(KeptSettings, TheKeptFileTakesThePermissionsOfTheFileItKeeps) {
  struct UmaskScope {
    mode_t before = ::umask(022);  // new files readable by everyone, so a kept file left as made shows
    ~UmaskScope() { ::umask(before); }
  } umaskScope;
  using P = QFileDevice;
  struct Row {
    const char* name;
    QFileDevice::Permissions settingsFile;
  };
  const Row rows[] = {
      {"owner only", P::ReadOwner | P::WriteOwner},
      {"owner and the group reading", P::ReadOwner | P::WriteOwner | P::ReadGroup},
  };
  ASSERT_TRUE(save(withFooter("installed")));
  int generation = 0;
  for (const Row& row : rows) {
    ASSERT_TRUE(QFile::setPermissions(settingsPath(), row.settingsFile)) << row.name;
    const QFileDevice::Permissions replaced = QFile::permissions(settingsPath());
    ASSERT_TRUE(save(withFooter(QStringLiteral("generation %1").arg(++generation)))) << row.name;
    EXPECT_EQ(QFile::permissions(keptPath()), replaced) << row.name;
    EXPECT_FALSE(QFile::permissions(keptPath()) & P::ReadOther) << row.name << ": the key readable by others";
  }
}

// A hard link to the old file still holds the old bytes after a save only when
// the save put a new file in its place (a rename); a rewrite in place would
// change what the link reads, and a bridge reading meanwhile could see a torn
// file.
TEST_F(KeptSettings, ASaveReplacesTheFileAtomicallyNeverInPlace) {
  ASSERT_TRUE(save(withFooter("old")));
  const QString link = root_.filePath("held-by-a-reader.json");
  ASSERT_EQ(::link(settingsPath().toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
  ASSERT_TRUE(save(withFooter("new")));
  EXPECT_EQ(read(link), settingsDocument(withFooter("old")));
  EXPECT_EQ(read(settingsPath()), settingsDocument(withFooter("new")));
  // The kept file is written the same way.
  const QString keptLink = root_.filePath("kept-held.json");
  ASSERT_EQ(::link(keptPath().toLocal8Bit().constData(), keptLink.toLocal8Bit().constData()), 0);
  ASSERT_TRUE(save(withFooter("newer")));
  EXPECT_EQ(read(keptLink), settingsDocument(withFooter("old")));
  EXPECT_EQ(read(keptPath()), settingsDocument(withFooter("new")));
}

TEST_F(KeptSettings, RestoreRoundTrips) {
  const QByteArray first = settingsDocument(withFooter("shop setup"));
  const QByteArray second = settingsDocument(withFooter("defaults but the footer"));
  ASSERT_TRUE(save(withFooter("shop setup")));
  ASSERT_TRUE(save(withFooter("defaults but the footer")));

  const SettingsToolResult restored = restoreKeptSettings(candidates());
  EXPECT_TRUE(restored.ok) << restored.text.toStdString();
  EXPECT_EQ(restored.text, QStringLiteral("Restored %1 from the kept file %2.\nThe settings "
                                          "it replaced are kept there "
                                          "now: 'talvexctl restore' again brings them back.\n")
                               .arg(settingsPath(), keptPath()));
  EXPECT_EQ(read(settingsPath()), first);
  EXPECT_EQ(read(keptPath()), second);

  EXPECT_TRUE(restoreKeptSettings(candidates()).ok);
  EXPECT_EQ(read(settingsPath()), second);
  EXPECT_EQ(read(keptPath()), first);
}

TEST_F(KeptSettings, ABadOrMissingKeptFileChangesNothing) {
  struct Row {
    const char* name;
    std::function<void(const QString& kept)> prepare;
    const char* message;  // the text's start, after the kept path where it names it
  };
  const Row rows[] = {
      {"missing", [](const QString&) {}, "No kept settings file was found. Looked for:\n"},
      {"unreadable (a folder)", [](const QString& kept) { QDir().mkpath(kept); },
       "The kept settings file %1 could not be read: "},
      {"torn", [](const QString& kept) { write(kept, "{\n  \"Printing\": {\n    \"Printer"); },
       "The kept settings file %1 is not a settings document (no JSON "
       "object).\nNothing was changed.\n"},
      {"empty", [](const QString& kept) { write(kept, ""); },
       "The kept settings file %1 is not a settings document (no JSON "
       "object).\nNothing was changed.\n"},
      {"not an object", [](const QString& kept) { write(kept, "[1, 2]"); },
       "The kept settings file %1 is not a settings document (no JSON "
       "object).\nNothing was changed.\n"},
  };
  for (const Row& row : rows) {
    QTemporaryDir fresh;
    root_.swap(fresh);
    SetUp();
    ASSERT_TRUE(save(withFooter("current")));
    row.prepare(keptPath());
    const QFileInfo keptBefore(keptPath());
    const QByteArray keptBytes = keptBefore.isFile() ? read(keptPath()) : QByteArray();

    const SettingsToolResult restored = restoreKeptSettings(candidates());
    EXPECT_FALSE(restored.ok) << row.name;
    const QString message = QString::fromUtf8(row.message);
    const QString expected = message.contains("%1") ? message.arg(keptPath()) : message;
    EXPECT_TRUE(restored.text.startsWith(expected)) << row.name << ": " << restored.text.toStdString();
    EXPECT_EQ(read(settingsPath()), settingsDocument(withFooter("current"))) << row.name;
    EXPECT_EQ(QFileInfo::exists(keptPath()), keptBefore.exists()) << row.name;
    if (keptBefore.isFile()) {
      EXPECT_EQ(read(keptPath()), keptBytes) << row.name;
    }
    EXPECT_EQ(QDir(root_.filePath("pd/TALVEX Terminal Bridge")).entryList(QDir::Files | QDir::Hidden).size(),
              keptBefore.isFile() ? 2 : 1)
        << row.name << ": no temporary file left";
  }
}

TEST_F(KeptSettings, ASaveThatFailsLeavesTheKeptFileAsItWas) {
  ASSERT_TRUE(save(withFooter("first")));
  ASSERT_TRUE(save(withFooter("second")));
  // The settings file refuses writing (permission bits do not bind root; the
  // immutable flag does): the next candidate takes the save, and the kept file
  // beside the refusing one is what it was.
  if (geteuid() == 0) {
    if (QProcess::execute("chattr", {"+i", settingsPath()}) != 0) GTEST_SKIP() << "no chattr on this file system";
    immutable_ = settingsPath();
  } else {
    ASSERT_TRUE(QFile::setPermissions(settingsPath(), QFile::ReadOwner));
  }
  ASSERT_TRUE(save(withFooter("third")));
  EXPECT_EQ(read(settingsPath()), settingsDocument(withFooter("second")));
  EXPECT_EQ(read(keptPath()), settingsDocument(withFooter("first")));
  EXPECT_EQ(read(root_.filePath("app/appsettings.terminal.json")), settingsDocument(withFooter("third")));
}

TEST_F(KeptSettings, DiffShowsEachChangedKeyButNeverTheRegistrationKey) {
  const BridgeSettings before(BridgeSettingsInit{.printerName = "EPSON TM-T20III",
                                                 .layoutMode = "Roll58",
                                                 .charsPerLine = 32,
                                                 .printWidthDots = 384,
                                                 .registrationKey = "KEY-BEFORE-1234",
                                                 .extraAllowedOrigins = QStringList{"https://till.example"},
                                                 .showLogo = false,
                                                 .footerText = "Thank you, \"come again\""});
  ASSERT_TRUE(save(before));
  ASSERT_TRUE(save(BridgeSettings(BridgeSettingsInit{.registrationKey = "KEY-AFTER-5678"})));
  const SettingsToolResult diff = diffKeptSettings(candidates());
  ASSERT_TRUE(diff.ok) << diff.text.toStdString();
  EXPECT_EQ(diff.text, QStringLiteral("Kept:  %1\nSaved: %2\n").arg(keptPath(), settingsPath()) +
                           "Printing.PrinterName: \"EPSON TM-T20III\" -> \"\"\n"
                           "Printing.LayoutMode: \"Roll58\" -> \"Auto\"\n"
                           "Printing.CharsPerLine: 32 -> 48\n"
                           "Printing.PrintWidthDots: 384 -> 576\n"
                           "TerminalSecurity.RegistrationKey: changed (values not shown)\n"
                           "TerminalSecurity.ExtraAllowedOrigins: [\"https://till.example\"] -> "
                           "[]\n"
                           "ReceiptLayout.ShowLogo: false -> true\n"
                           "ReceiptLayout.FooterText: \"Thank you, \\\"come again\\\"\" -> "
                           "\"Thank you for shopping with us!\"\n");
  EXPECT_FALSE(diff.text.contains("KEY-BEFORE")) << diff.text.toStdString();
  EXPECT_FALSE(diff.text.contains("KEY-AFTER")) << diff.text.toStdString();
}

TEST(SettingsDocumentDifferences, KeysOnlyInOneFileAndIdenticalFiles) {
  QString which;
  const auto lines = settingsDocumentDifferences(
      R"({"Printing": {"PrinterName": "a", "Old": 1}, "Gone": {"X": true}, "TerminalSecurity": {"RegistrationKey": "s"}})",
      R"({"Printing": {"PrinterName": "a", "New": [1]}, "TerminalSecurity": {}})", &which);
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (QStringList{"Printing.New: (absent) -> [1]", "Printing.Old: 1 -> (absent)",
                                 "TerminalSecurity.RegistrationKey: (value not shown) -> (absent)",
                                 "Gone: {\"X\":true} -> (absent)"}));
  EXPECT_EQ(settingsDocumentDifferences("{\"A\": {}}", "{\"A\": {}}", nullptr), QStringList());
  EXPECT_FALSE(settingsDocumentDifferences("{}", "{torn", &which));
  EXPECT_EQ(which, "saved");
}

}  // namespace
