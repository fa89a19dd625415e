// The settings file's commit: put in place in one step, retried while another process holds the file, never
// through a junction or symbolic link, and the save's fallback only when the file truly cannot be written.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <vector>

#include "services/http/bridge_api_service.h"
#include "services/settings/file_commit.h"
#include "services/settings/settings_file.h"
#include "services/support/support_log.h"
#include "support/files.h"
#include "support/settings_sandbox.h"

using talvex::BridgeSettings;
using talvex::CommitOptions;
using talvex::CommitStep;
using talvex::SettingsFileEnvironment;
using talvex::test::readFile;
using talvex::test::writeFile;
using namespace std::chrono_literals;

namespace {

// The same name is used for the fallback file beside the program and for the file a link points
// to.
const QString kFile = QStringLiteral("appsettings.terminal.json");

// A replace that finds the file held by another process `busyFor` times, then does the real thing: a reader
// (the bridge reloading, a scan) that lets go after a while. The waits are recorded, not slept.
struct HeldFile {
  // Compared as plain text with the target handed to the replace, so it must be spelled exactly as
  // the save spells it.
  QString held;  // the file held; every other one is replaced at once
  int busyFor = 0;
  bool refuse = false;
  int calls = 0;
  std::vector<std::chrono::milliseconds> waits;

  // Both callbacks capture this, so the HeldFile must stay alive and in place for as long as the
  // returned options are used.
  CommitOptions options() {
    CommitOptions o;
    o.replace = [this](const QString& temporary, const QString& target) {
      // Other targets bypass the counter, so calls counts only attempts on the held file, and the
      // fallback save can succeed while the first file stays blocked.
      if (target != held) return talvex::systemReplace(temporary, target);
      ++calls;
      if (refuse) return CommitStep{CommitStep::Outcome::refused, QStringLiteral("error 5: Access is denied.")};
      // The counter was raised before this test, so busyFor = 1 gives busy on call 1 and the real
      // replace on call 2.
      if (calls <= busyFor) {
        return CommitStep{CommitStep::Outcome::busy,
                          QStringLiteral("error 32: The process cannot access the file because it is being used by "
                                         "another process.")};
      }
      return talvex::systemReplace(temporary, target);
    };
    // Since nothing sleeps, the sum of the recorded pauses stands in for elapsed time, and
    // waited() can be compared with the retry limit exactly.
    o.wait = [this](std::chrono::milliseconds pause) { waits.push_back(pause); };
    return o;
  }
  std::chrono::milliseconds waited() const {
    std::chrono::milliseconds sum{0};
    for (auto w : waits) sum += w;
    return sum;
  }
};

// The tests save through saveSettingsFile and then look at three places: first(), the settings
// path tried first, second(), the fallback beside the program, and the support log, which tells
// why a save moved on.
class SettingsCommit : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so no test works on a half-made
  // sandbox. The log is installed before any save because the tests read its file afterwards.
  void SetUp() override {
    ASSERT_TRUE(sandbox_.isValid());
    ASSERT_TRUE(sandbox_.makeProgramFolders());
    ASSERT_TRUE(QDir().mkpath(sandbox_.folder()));
    talvex::installSupportLog(std::make_shared<talvex::SupportLog>(path("logs"), QStringLiteral("manager")));
  }
  // The installed log is shared by the whole process. It is dropped here, before the sandbox
  // member is destroyed, so that later tests do not log into a folder that is gone.
  void TearDown() override { talvex::installSupportLog(nullptr); }

  QString path(const QString& relative) const { return sandbox_.path(relative); }
  SettingsFileEnvironment env(CommitOptions commit) const { return sandbox_.environment(std::move(commit)); }
  QString folder() const { return sandbox_.folder(); }
  QString first() const { return sandbox_.settingsPath(); }
  QString second() const { return path("app/" + kFile); }
  QString log() const { return QString::fromUtf8(readFile(path("logs/talvex.log"))); }
  // The Hidden flag is needed because QDir otherwise leaves out hidden files, and a forgotten
  // temporary file could be one.
  QStringList leftovers() const { return QDir(folder()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden); }

  talvex::test::SettingsSandbox sandbox_;
};

TEST_F(SettingsCommit, AFileHeldForAWhileIsStillTheOneSaved) {
  struct Row {
    const char* name;
    int busyFor;
  };
  for (const Row row : {Row{"free", 0}, Row{"held once", 1}, Row{"held for a second", 6}}) {
    writeFile(first(), "{\"old\": true}");
    // Clears the fallback file so that the check for its absence below speaks about this row
    // alone.
    QFile::remove(second());
    HeldFile held{first(), row.busyFor};
    const BridgeSettings settings;
    EXPECT_TRUE(talvex::saveSettingsFile(settings, env(held.options()))) << row.name;
    EXPECT_EQ(readFile(first()), talvex::settingsDocument(settings)) << row.name;
    EXPECT_FALSE(QFile::exists(second())) << row.name << ": the save moved beside the program";
    // Each busy answer costs one attempt and the successful replace is one more: a file held 6
    // times needs 7 calls.
    EXPECT_EQ(held.calls, row.busyFor + 1) << row.name;
    EXPECT_LE(held.waited(), talvex::kCommitRetryLimit) << row.name;
    EXPECT_EQ(leftovers(), QStringList{}) << row.name;
  }
  EXPECT_TRUE(log().contains("save: wrote " + first())) << log().toStdString();
}

TEST_F(SettingsCommit, AFileHeldLongerThanTheRetriesMovesOnAndSaysWhy) {
  writeFile(first(), "{\"old\": true}");
  // 1000 busy answers are far more than the retries use up, so the first file never becomes free.
  // The save still returns true, because the fallback file was written.
  HeldFile held{first(), 1000};
  EXPECT_TRUE(talvex::saveSettingsFile(BridgeSettings(), env(held.options())));
  EXPECT_EQ(readFile(first()), "{\"old\": true}");
  EXPECT_EQ(readFile(second()), talvex::settingsDocument(BridgeSettings()));
  // About two seconds in all, in growing steps.
  EXPECT_EQ(held.waited(), talvex::kCommitRetryLimit);
  ASSERT_GE(held.waits.size(), 3u);
  // The first pause is compared with the third, so growth is required across the steps but not at
  // each single one.
  EXPECT_LT(held.waits.front(), held.waits[2]);
  EXPECT_EQ(leftovers(), QStringList{});
  EXPECT_TRUE(log().contains("save: could not write " + first() + ": still in use after")) << log().toStdString();
  EXPECT_TRUE(log().contains("being used by another process")) << log().toStdString();
  EXPECT_TRUE(log().contains("save: wrote " + second())) << log().toStdString();
}

TEST_F(SettingsCommit, ARefusedReplaceIsNotRetried) {
  writeFile(first(), "{\"old\": true}");
  // busyFor stays 0 here, so the refusal is the only thing that stops the replace. It must lead
  // straight to the fallback, with one call and no pause.
  HeldFile held{first()};
  held.refuse = true;
  EXPECT_TRUE(talvex::saveSettingsFile(BridgeSettings(), env(held.options())));
  EXPECT_EQ(held.calls, 1);
  EXPECT_TRUE(held.waits.empty());
  EXPECT_EQ(readFile(second()), talvex::settingsDocument(BridgeSettings()));
  EXPECT_EQ(leftovers(), QStringList{});
}

TEST_F(SettingsCommit, NothingIsWrittenThroughALinkedFolderOrFile) {
  struct Row {
    const char* name;
    bool linkFolder;
  };
  for (const Row row : {Row{"folder", true}, Row{"file", false}}) {
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(row.linkFolder ? "folder" : kFile);
    // The path must be free before a link can be made there, because QFile::link does not
    // overwrite an existing name.
    QDir(folder()).removeRecursively();
    QFile::remove(second());
    if (row.linkFolder) {
      ASSERT_TRUE(QDir().mkpath(target));
      ASSERT_TRUE(QFile::link(target, folder()));
    } else {
      ASSERT_TRUE(QDir().mkpath(folder()));
      writeFile(target, "{\"elsewhere\": true}");
      ASSERT_TRUE(QFile::link(target, first()));
    }
    EXPECT_TRUE(talvex::saveSettingsFile(BridgeSettings(), env({}))) << row.name;
    EXPECT_EQ(readFile(second()), talvex::settingsDocument(BridgeSettings())) << row.name;
    if (row.linkFolder) {
      // Hidden files are listed as well, so a temporary file left behind the link would also fail
      // the check, not just the finished settings file.
      EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList{}) << row.name;
    } else {
      EXPECT_EQ(readFile(target), "{\"elsewhere\": true}") << row.name;
    }
    EXPECT_TRUE(log().contains("junction, symbolic link or mount point")) << row.name << log().toStdString();
    // Removes the link itself and leaves what it points to. The next row needs this path for a
    // real folder.
    QFile::remove(row.linkFolder ? folder() : first());
  }
}

TEST(FileCommit, ANewFileIsMadeAndNoTemporaryFileSurvivesAFailure) {
  QTemporaryDir dir;
  const QString target = dir.filePath("new.json");
  const talvex::CommitResult made = talvex::commitFile(target, "{}");
  EXPECT_TRUE(made.ok) << made.error.toStdString();
  EXPECT_EQ(readFile(target), "{}");
  // A folder where the file should be cannot be replaced by a file.
  ASSERT_TRUE(QDir().mkpath(dir.filePath("blocked.json")));
  // The temporary file is in play before the replace fails on the folder, so this case shows that
  // the error path cleans up. The listing below covers both commits, as they share one directory.
  const talvex::CommitResult blocked = talvex::commitFile(dir.filePath("blocked.json"), "{}");
  EXPECT_FALSE(blocked.ok);
  EXPECT_FALSE(blocked.error.isEmpty());
  EXPECT_EQ(QDir(dir.path()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden), QStringList{});
}

}  // namespace
