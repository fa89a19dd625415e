// The kept earlier settings files: what a save keeps (the last ten), history,
// restore and diff, what a save would replace, and that a save replaces
// atomically.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QProcess>

#include "services/settings/settings_file.h"
#include "services/settings/settings_generations.h"
#include "support/files.h"
#include "support/settings_sandbox.h"

using namespace talvex;

namespace {

// Exercises the earlier settings files that a save keeps beside the one it replaces. Tests save
// records that differ mostly in their footer, then read the folder back through generations(),
// where number 1 is the newest, and compare contents, permissions and names. Restore, diff,
// history and the preview of a save all start from the same candidate list that a save goes
// through. The sandbox holds the state: a test may swap in a new one, and must note a file it
// makes immutable so that TearDown can release it.
class KeptSettings : public ::testing::Test {
 protected:
  // Also called by hand after a test swaps in a new sandbox, which then needs its program folders.
  void SetUp() override {
    ASSERT_TRUE(sandbox_.isValid());
    ASSERT_TRUE(sandbox_.makeProgramFolders());
  }
  void TearDown() override {
    if (!immutable_.isEmpty()) QProcess::execute("chattr", {"-i", immutable_});
  }

  SettingsFileEnvironment env() const { return sandbox_.environment(); }
  QString settingsPath() const { return sandbox_.settingsPath(); }
  QString folder() const { return sandbox_.folder(); }
  QString legacyKeptPath() const { return folder() + "/appsettings.terminal.previous.json"; }
  // Reads the folder afresh on every call, so numbers and paths shift after a save or restore.
  // Listing also turns a leftover file of the earlier scheme into a kept one.
  std::vector<SettingsGeneration> generations() const { return settingsGenerations(settingsPath()); }
  // The newest kept file (generation 1); "<none>" when nothing is kept.
  QString keptPath(int number = 1) const {
    const auto all = generations();
    // Numbers count from 1, so generation 1 is element 0; a number past the end gives the marker
    // instead of a path.
    return number <= static_cast<int>(all.size()) ? all[static_cast<size_t>(number - 1)].path : QString("<none>");
  }
  // Whole contents, newest first, so one comparison checks both order and bytes.
  QStringList keptBytes() const {
    QStringList out;
    for (const auto& g : generations()) out << QString::fromUtf8(read(g.path));
    return out;
  }
  // Hidden files are included so that a leftover temporary file shows, and sorting by name makes
  // two listings comparable.
  QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
  QStringList candidates() const { return settingsFilePaths(env()); }

  static BridgeSettings withFooter(const QString& footer) {
    return BridgeSettings(BridgeSettingsInit{.footerText = footer});
  }
  // True also when a later candidate took the file, so tests that care about the first one read it
  // back.
  bool save(const BridgeSettings& settings) const { return saveSettingsFile(settings, env()); }

  static QByteArray read(const QString& path) { return test::readFile(path); }
  static void write(const QString& path, const QByteArray& bytes) { test::writeFile(path, bytes); }

  test::SettingsSandbox sandbox_;
  QString immutable_;
};

TEST_F(KeptSettings, EachSaveKeepsTheFileItReplacesUpToTen) {
  const auto doc = [](const QString& footer) { return QString::fromUtf8(settingsDocument(withFooter(footer))); };
  ASSERT_TRUE(save(withFooter("first")));
  EXPECT_TRUE(generations().empty()) << "nothing was replaced";
  ASSERT_TRUE(save(withFooter("second")));
  EXPECT_EQ(keptBytes(), QStringList{doc("first")});
  EXPECT_EQ(read(settingsPath()), settingsDocument(withFooter("second"))) << "the save's own bytes are unchanged";
  ASSERT_TRUE(save(withFooter("third")));
  EXPECT_EQ(keptBytes(), (QStringList{doc("second"), doc("first")})) << "newest first";
  // Saving the same settings again replaces nothing, so nothing more is kept.
  ASSERT_TRUE(save(withFooter("third")));
  EXPECT_EQ(generations().size(), 2u);
  EXPECT_EQ(QFile::permissions(keptPath()), QFile::permissions(settingsPath()));

  for (int n = 4; n <= 14; ++n) ASSERT_TRUE(save(withFooter(QString::number(n))));
  // Thirteen replaced (first, second, third, 4 to 13), the last ten kept.
  QStringList expected;
  // With 14 current, 13 down to 4 are the ten newest replaced; first, second and third have
  // dropped out.
  for (int n = 13; n >= 4; --n) expected << doc(QString::number(n));
  EXPECT_TRUE(keptBytes() == expected);
  // Timestamped, newest first, and nothing a bridge could take for its settings: only the bridge's own file
  // is appsettings.*, nothing else is *.json, and no temporary file is left.
  const QStringList names = files();
  EXPECT_EQ(names.size(), 11) << names.join(", ").toStdString();
  for (const QString& name : names) {
    if (name == "appsettings.terminal.json") continue;
    EXPECT_TRUE(QRegularExpression(R"(^terminal-settings\.\d{8}T\d{6}\.\d{3}Z(-\d+)?\.kept$)").match(name).hasMatch())
        << name.toStdString();
  }
  const auto all = generations();
  // Equal times are allowed, since saves in quick succession may carry the same stamp.
  for (size_t i = 1; i < all.size(); ++i) EXPECT_GE(all[i - 1].keptAt, all[i].keptAt);
  EXPECT_LE(qAbs(all.front().keptAt.secsTo(QDateTime::currentDateTimeUtc())), 60);
}

// The kept file holds what the settings file held, the registration key included, so nobody may read it who
// could not read that file: it takes the replaced file's permissions, not the ones a new file gets.
TEST_F(KeptSettings, TheKeptFileTakesThePermissionsOfTheFileItKeeps) {
  // The umask belongs to the whole process, so it is put back by a destructor, which also runs
  // when an ASSERT leaves the test early.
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
  // Gives each save a different footer; saving equal settings would replace nothing and keep
  // nothing.
  int generation = 0;
  for (const Row& row : rows) {
    ASSERT_TRUE(QFile::setPermissions(settingsPath(), row.settingsFile)) << row.name;
    // Read back instead of using the row's value, because Qt adds flags for the current user to
    // what it reports.
    const QFileDevice::Permissions replaced = QFile::permissions(settingsPath());
    ASSERT_TRUE(save(withFooter(QStringLiteral("generation %1").arg(++generation)))) << row.name;
    EXPECT_EQ(QFile::permissions(keptPath()), replaced) << row.name;
    // Under the umask above a newly made file may be readable by others, so this fails if the kept
    // copy stays with the permissions it was created with.
    EXPECT_FALSE(QFile::permissions(keptPath()) & P::ReadOther) << row.name << ": the key readable by others";
  }
}

// A hard link to the old file still holds the old bytes after a save only when
// the save put a new file in its place (a rename); a rewrite in place would
// change what the link reads, and a bridge reading meanwhile could see a torn
// file.
TEST_F(KeptSettings, ASaveReplacesTheFileAtomicallyNeverInPlace) {
  ASSERT_TRUE(save(withFooter("old")));
  const QString link = sandbox_.path("held-by-a-reader.json");
  // The link must exist before the second save, and it lies in the sandbox because a hard link
  // cannot cross file systems.
  ASSERT_EQ(::link(settingsPath().toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
  ASSERT_TRUE(save(withFooter("new")));
  EXPECT_EQ(read(link), settingsDocument(withFooter("old")));
  EXPECT_EQ(read(settingsPath()), settingsDocument(withFooter("new")));
}

// The earlier scheme kept one file as appsettings.terminal.previous.json, which
// a bridge loading appsettings.*.json would read: it becomes a timestamped kept
// file, with its bytes and time.
TEST_F(KeptSettings, TheEarlierKeptFileBecomesAGeneration) {
  ASSERT_TRUE(save(withFooter("current")));
  write(legacyKeptPath(), settingsDocument(withFooter("day one")));
  const QDateTime legacyTime = QDateTime::currentDateTimeUtc().addSecs(-3600);
  {
    QFile f(legacyKeptPath());
    // ReadWrite keeps the content, where WriteOnly alone would truncate it. Leaving the block
    // closes the file before anything lists the folder.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(legacyTime, QFileDevice::FileModificationTime));
  }
  // This listing is what converts the old file; no save has happened since it was written.
  EXPECT_EQ(keptBytes(), QStringList{QString::fromUtf8(settingsDocument(withFooter("day one")))});
  EXPECT_FALSE(QFile::exists(legacyKeptPath()));
  EXPECT_LE(qAbs(generations().front().keptAt.secsTo(legacyTime)), 1);
  ASSERT_TRUE(save(withFooter("next")));
  // "current" was replaced just now and the converted file carries a time an hour back, so it
  // sorts second.
  EXPECT_EQ(keptBytes(), (QStringList{QString::fromUtf8(settingsDocument(withFooter("current"))),
                                      QString::fromUtf8(settingsDocument(withFooter("day one")))}));
}

TEST_F(KeptSettings, RestoreRoundTrips) {
  const QByteArray first = settingsDocument(withFooter("shop setup"));
  const QByteArray second = settingsDocument(withFooter("defaults but the footer"));
  ASSERT_TRUE(save(withFooter("shop setup")));
  ASSERT_TRUE(save(withFooter("defaults but the footer")));

  // Taken now because the restore keeps the replaced settings as a new generation 1, after which
  // this file is number 2.
  const QString firstKept = keptPath();
  const SettingsToolResult restored = restoreKeptSettings(candidates());
  EXPECT_TRUE(restored.ok) << restored.text.toStdString();
  EXPECT_EQ(restored.text, QStringLiteral("Restored %1 from the kept file %2.\nThe settings "
                                          "it replaced are kept as the newest generation: "
                                          "'talvexctl restore' brings them back.\n")
                               .arg(settingsPath(), firstKept));
  EXPECT_EQ(read(settingsPath()), first);
  EXPECT_EQ(read(keptPath()), second);

  // The replaced settings are now generation 1, so restoring a second time swaps back. The kept
  // list grows from (second, first) to (first, second, first), since a restored file also stays in
  // the list.
  EXPECT_TRUE(restoreKeptSettings(candidates()).ok);
  EXPECT_EQ(read(settingsPath()), second);
  EXPECT_EQ(read(keptPath()), first);

  // An older one by its number; a number that is not kept changes nothing.
  ASSERT_TRUE(save(withFooter("third")));  // kept: second, first, second, first
  EXPECT_EQ(generations().size(), 4u);
  // Number 3 in that list of four is "second". The "third" it replaces is added at the front,
  // which makes five kept and explains the count in the message below.
  EXPECT_TRUE(restoreKeptSettings(candidates(), 3).ok);
  EXPECT_EQ(read(settingsPath()), second);
  // With five kept, 0 and 6 are the nearest numbers outside the range 1 to 5.
  for (int bad : {0, 6, -1}) {
    const QStringList before = keptBytes();
    const SettingsToolResult r = restoreKeptSettings(candidates(), bad);
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_EQ(r.text, QStringLiteral("There is no kept settings file number %1; 5 are kept ('talvexctl history' "
                                     "lists them).\nNothing was changed.\n")
                          .arg(bad));
    EXPECT_EQ(read(settingsPath()), second);
    EXPECT_EQ(keptBytes(), before);
  }
}

TEST_F(KeptSettings, ABadOrMissingKeptFileChangesNothing) {
  struct Row {
    const char* name;
    std::function<void(const QString& kept)> prepare;
    const char* message;  // the text's start, after the kept path where it names it
  };
  const Row rows[] = {
      {"missing", [](const QString&) {}, "No kept settings file was found. Looked in:\n"},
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
    test::SettingsSandbox fresh;
    sandbox_.swap(fresh);
    SetUp();
    ASSERT_TRUE(save(withFooter("current")));
    // The name follows the kept pattern, so the listing picks it up. The single save before it
    // replaced nothing, so no other generation exists.
    const QString kept = folder() + "/terminal-settings.20270101T080000.000Z.kept";
    row.prepare(kept);
    // QFileInfo caches what its first query finds, so the later checks on it still describe the
    // state before the restore.
    const QFileInfo keptBefore(kept);
    const QByteArray keptBytes = keptBefore.isFile() ? read(kept) : QByteArray();

    const SettingsToolResult restored = restoreKeptSettings(candidates());
    EXPECT_FALSE(restored.ok) << row.name;
    const QString message = QString::fromUtf8(row.message);
    const QString expected = message.contains("%1") ? message.arg(kept) : message;
    // A prefix match, because the "missing" text goes on with the places searched.
    EXPECT_TRUE(restored.text.startsWith(expected)) << row.name << ": " << restored.text.toStdString();
    EXPECT_EQ(read(settingsPath()), settingsDocument(withFooter("current"))) << row.name;
    EXPECT_EQ(QFileInfo::exists(kept), keptBefore.exists()) << row.name;
    if (keptBefore.isFile()) {
      EXPECT_EQ(read(kept), keptBytes) << row.name;
    }
    EXPECT_EQ(files().size(), keptBefore.isFile() ? 2 : 1) << row.name << ": no temporary file left";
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
  // Taken after the file was made to refuse writing and before the save, so that a kept copy of
  // "second" left behind by the refused attempt would show as an extra name.
  const QStringList keptBefore = files();
  ASSERT_TRUE(save(withFooter("third")));
  EXPECT_EQ(read(settingsPath()), settingsDocument(withFooter("second")));
  EXPECT_EQ(keptBytes(), QStringList{QString::fromUtf8(settingsDocument(withFooter("first")))});
  EXPECT_EQ(files(), keptBefore);
  EXPECT_EQ(read(sandbox_.path("app/appsettings.terminal.json")), settingsDocument(withFooter("third")));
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
  // Only the key is set here, so every value given above that is not a default shows up in the
  // diff.
  ASSERT_TRUE(save(BridgeSettings(BridgeSettingsInit{.registrationKey = "KEY-AFTER-5678"})));
  const SettingsToolResult diff = diffKeptSettings(candidates());
  ASSERT_TRUE(diff.ok) << diff.text.toStdString();
  // The arrow runs from the kept value to the saved one, and values are printed as JSON, so the
  // quotes in the footer appear escaped.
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
  // Equal values such as PrinterName give no line. Sections of the saved document come first, so
  // "Gone", which only the kept one has, comes last and as one line with its whole content. The
  // registration key is masked even when only one side has it.
  const auto lines = settingsDocumentDifferences(
      R"({"Printing": {"PrinterName": "a", "Old": 1}, "Gone": {"X": true}, "TerminalSecurity": {"RegistrationKey": "s"}})",
      R"({"Printing": {"PrinterName": "a", "New": [1]}, "TerminalSecurity": {}})", &which);
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (QStringList{"Printing.New: (absent) -> [1]", "Printing.Old: 1 -> (absent)",
                                 "TerminalSecurity.RegistrationKey: (value not shown) -> (absent)",
                                 "Gone: {\"X\":true} -> (absent)"}));
  // An empty list means no differences, while no value means a document could not be parsed;
  // "which" then names the side, here the second argument. The pointer may be null when both
  // parse.
  EXPECT_EQ(settingsDocumentDifferences("{\"A\": {}}", "{\"A\": {}}", nullptr), QStringList());
  EXPECT_FALSE(settingsDocumentDifferences("{}", "{torn", &which));
  EXPECT_EQ(which, "saved");
}

}  // namespace

namespace {

class SaveReplacementTest : public KeptSettings {};

TEST_F(SaveReplacementTest, TellsWhatASaveWouldReplaceWithoutChangingAnything) {
  // The bytes the pending save would write. Each row puts nothing, the same or something else at
  // the path, and the answer is judged against these.
  const QByteArray shown = settingsDocument(withFooter("shown"));
  struct Row {
    const char* name;
    std::function<void(const QString& path)> prepare;
    SaveReplacement::Kind kind;
    QStringList differences;
    // Set only by the last row: the folder at the first path is passed over, and the answer names
    // the next candidate.
    bool atSecondCandidate = false;
  };
  // The kind is decided on bytes and the differences on values: a trailing newline alone gives
  // "differs" with an empty list.
  const Row rows[] = {
      {"no file", [](const QString&) {}, SaveReplacement::Kind::noFile, {}},
      {"the same bytes", [&](const QString& p) { write(p, shown); }, SaveReplacement::Kind::same, {}},
      {"other values",
       [](const QString& p) {
         write(p, settingsDocument(BridgeSettings(BridgeSettingsInit{
                      .printerName = "POS-58", .registrationKey = "SECRET-1", .footerText = "day one"})));
       },
       SaveReplacement::Kind::differs,
       {"Printing.PrinterName: \"POS-58\" -> \"\"", "TerminalSecurity.RegistrationKey: changed (values not shown)",
        "ReceiptLayout.FooterText: \"day one\" -> \"shown\""}},
      {"the same values in another form",
       [&](const QString& p) { write(p, shown + "\n"); },
       SaveReplacement::Kind::differs,
       {}},
      {"torn", [](const QString& p) { write(p, "{\"Printing\": {"); }, SaveReplacement::Kind::notSettings, {}},
      {"not an object", [](const QString& p) { write(p, "[]"); }, SaveReplacement::Kind::notSettings, {}},
      // The save passes over what it cannot write, and so does the question.
      {"a folder in its place", [](const QString& p) { QDir().mkpath(p); }, SaveReplacement::Kind::noFile, {}, true},
  };
  for (const Row& row : rows) {
    test::SettingsSandbox fresh;
    sandbox_.swap(fresh);
    SetUp();
    // Nothing has been saved in this new sandbox, so the folder must be made before a row can
    // write into it.
    ASSERT_TRUE(QDir().mkpath(folder()));
    row.prepare(settingsPath());
    const QStringList before = files();
    const SaveReplacement r = describeSaveReplacement(candidates(), shown);
    EXPECT_EQ(r.kind, row.kind) << row.name;
    EXPECT_EQ(r.path, row.atSecondCandidate ? candidates().at(1) : settingsPath()) << row.name;
    EXPECT_EQ(r.differences, row.differences) << row.name;
    // True for differs and notSettings, where a file at the path would lose content other than
    // what is shown.
    EXPECT_EQ(r.replacesSomethingElse(),
              row.kind != SaveReplacement::Kind::noFile && row.kind != SaveReplacement::Kind::same)
        << row.name;
    EXPECT_EQ(files(), before) << row.name << ": nothing written";
  }
}

TEST_F(KeptSettings, HistoryListsTheKeptFilesNewestFirstWithWhatDiffers) {
  EXPECT_FALSE(settingsHistory(candidates()).ok);
  ASSERT_TRUE(save(BridgeSettings(BridgeSettingsInit{.printerName = "POS-58", .footerText = "day one"})));
  ASSERT_TRUE(save(withFooter("day two")));
  // Now "day three" is current. Generation 1, "day two", differs only in the footer; generation 2,
  // "day one", differs in the printer name too, which gives the counts 1 and 2 below.
  ASSERT_TRUE(save(withFooter("day three")));
  const SettingsToolResult history = settingsHistory(candidates());
  ASSERT_TRUE(history.ok) << history.text.toStdString();
  const QStringList lines = history.text.split('\n');
  // The heading, two entries, the hint, and the empty string after the last newline.
  ASSERT_EQ(lines.size(), 5) << history.text.toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("Kept settings of %1, newest first:").arg(settingsPath()));
  const QRegularExpression entry(R"(^ ([12])  \d{4}-\d\d-\d\d \d\d:\d\d:\d\d  (terminal-settings\.\S+\.kept)  (.*)$)");
  const auto first = entry.match(lines[1]), second = entry.match(lines[2]);
  ASSERT_TRUE(first.hasMatch()) << lines[1].toStdString();
  ASSERT_TRUE(second.hasMatch()) << lines[2].toStdString();
  EXPECT_EQ(first.captured(2), QFileInfo(keptPath(1)).fileName());
  EXPECT_EQ(first.captured(3), "1 key differs from the saved file");
  EXPECT_EQ(second.captured(3), "2 keys differ from the saved file");
  EXPECT_EQ(lines[3], "'talvexctl diff N' shows what differs; 'talvexctl restore N' puts number N back.");

  const SettingsToolResult diff2 = diffKeptSettings(candidates(), 2);
  EXPECT_TRUE(diff2.ok);
  // The text opens with the two paths, so only its end is compared.
  EXPECT_TRUE(
      diff2.text.endsWith("Printing.PrinterName: \"POS-58\" -> \"\"\n"
                          "ReceiptLayout.FooterText: \"day one\" -> \"day three\"\n"))
      << diff2.text.toStdString();
  EXPECT_FALSE(diffKeptSettings(candidates(), 3).ok);
}

}  // namespace
