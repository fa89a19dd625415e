// The notice under the diagnostic report when the settings folder is not protected.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "components/settings_folder_notice.h"
#include "services/support/support_log.h"

namespace {

const QString kFolder = QStringLiteral("C:/ProgramData/TALVEX Terminal Bridge");
const QString kAces = QStringLiteral("(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200ab;;;IU)(A;OIIO;0x13019f;;;IU)");

// Both calls pass the same folder and flags, and their descriptors differ only in the closing
// entry for OW. With that entry the function returns null; without it, it returns a label, so the
// entry alone decides the result here.
TEST(SettingsFolderNotice, ShownUnderTheReportOnlyWhenThereIsSomethingToDoAndLogged) {
  QTemporaryDir dir;
  talvex::installSupportLog(std::make_shared<talvex::SupportLog>(dir.filePath("logs"), QStringLiteral("manager")));
  QWidget parent;
  EXPECT_EQ(talvex::makeSettingsFolderNotice({kFolder, true, false, "O:SYD:P" + kAces + "(A;OICI;RC;;;OW)"}, &parent),
            nullptr);
  QLabel* notice = talvex::makeSettingsFolderNotice({kFolder, true, false, "O:SYD:P" + kAces}, &parent);
  // The log is taken out before the first ASSERT, because a failing ASSERT returns from the test
  // at once and would leave a log installed whose temporary folder is being deleted.
  talvex::installSupportLog(nullptr);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->objectName(), QStringLiteral("settingsFolderNotice"));
  EXPECT_TRUE(notice->text().contains("Reinstall TALVEX Terminal Bridge Manager"));
  EXPECT_TRUE(notice->wordWrap());
  EXPECT_TRUE(notice->textInteractionFlags() & Qt::TextSelectableByMouse);
  QFile log(dir.filePath("logs/talvex.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains(
      "settings folder: The settings folder C:/ProgramData/TALVEX Terminal Bridge is not protected"));
}

}  // namespace
