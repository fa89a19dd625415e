// Saving settings through the client changes the simulator's receipt preview; checked as HTML and in Chromium.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "services/http/bridge_api_service.h"
#include "sim_process.h"
#include "support/run_task.h"
#include "support/settings_sandbox.h"

using namespace talvex;
using talvex::test::runTask;
using talvex::test::SimProcess;

namespace {

// The manager and the simulator agree on the settings file through ProgramData alone.
class PreviewFollowsSettings : public ::testing::Test {
 protected:
  // ProgramData reaches the simulator through its process environment and the client through its
  // config, and both must lead to the same sandbox folder. The assertions come first, because a
  // process started on a broken sandbox would only produce misleading failures later.
  void SetUp() override {
    ASSERT_TRUE(sandbox_.isValid());
    ASSERT_TRUE(QDir().mkpath(sandbox_.programData()));  // a machine's ProgramData is there before any program
    // The whole environment is copied and one variable is overridden, since a process given only
    // ProgramData would start without PATH and the rest.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ProgramData"), sandbox_.programData());
    sim_ = std::make_unique<SimProcess>(QStringList{}, env);

    // The simulator has to be running by now: its URLs are known only after the SimProcess
    // constructor has read them from the child's output.
    BridgeApiConfig config = sim_->clientConfig();
    config.settingsEnvironment = sandbox_.environment();
    api_ = std::make_unique<BridgeApiService>(config);
  }

  // Fetches the page anew on each call. A failed connection throws, because there is no response
  // to inspect; a wrong status or content type is only recorded, so the caller's own checks still
  // run on the body.
  std::string preview() {
    const auto res = sim_->raw("GET", "/preview/receipt");
    if (!res) throw std::runtime_error("no preview");
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    return res->body;
  }

  static bool has(const std::string& html, const std::string& part) { return html.find(part) != std::string::npos; }

  // Members are destroyed in reverse order: the client first, then the simulator process, and the
  // sandbox last, so the sandbox outlives both of its users.
  test::SettingsSandbox sandbox_;
  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<BridgeApiService> api_;
};

// One footer tests two things: the bytes E2 80 94 (a dash) and C3 A9 (an accented e) need the
// right charset, while &, the quotes and < need HTML escaping. A space follows each byte sequence,
// so the hex escape cannot swallow a letter.
const char* kFooter = "Shukuriyyaa \xE2\x80\x94 Mal\xC3\xA9 & \"friends\" <3";
const char* kFooterEscaped = "Shukuriyyaa \xE2\x80\x94 Mal\xC3\xA9 &amp; &quot;friends&quot; &lt;3";

// The switches differ from what the first preview shows by default, so each one leaves a visible
// trace in the page. Fields not named here keep the value of a default BridgeSettings.
BridgeSettings savedLayout() {
  return BridgeSettings().copyWith({
      .charsPerLine = 32,
      .showLogo = false,
      .showBranchName = false,
      .showLineNumbers = true,
      .compactLineSpacing = true,
      .discountDisplay = QStringLiteral("PERCENTAGE"),
      .footerText = QString::fromUtf8(kFooter),
  });
}

}  // namespace

TEST_F(PreviewFollowsSettings, SaveThenPreviewShowsTheSavedSwitchesAndFooter) {
  // The baseline proves that these ids exist while nothing is saved. Without it, their absence
  // after the save could just mean that the page never had them.
  const std::string before = preview();
  EXPECT_TRUE(has(before, "id=\"branch-name\""));
  EXPECT_TRUE(has(before, "id=\"logo\""));
  EXPECT_TRUE(has(before, "id=\"discount-summary\""));
  EXPECT_TRUE(has(before, "Thank you for shopping with us!"));
  EXPECT_TRUE(has(before, "the default settings"));

  ASSERT_TRUE(runTask(api_->saveLocalSettings(savedLayout())));
  // The save supplies the layout and the print supplies the receipt; the preview below needs both.
  ASSERT_TRUE(runTask(api_->sendTestPrint()));

  const std::string after = preview();
  EXPECT_TRUE(has(after, "TEST-1001")) << "the preview shows the last test receipt";
  EXPECT_TRUE(has(after, "TALVEX System Diagnostic Print OK"));
  EXPECT_FALSE(has(after, "id=\"branch-name\""));
  EXPECT_FALSE(has(after, "id=\"logo\""));
  // The address stays, so hiding the branch name must not take the rest of the branch block with
  // it.
  EXPECT_TRUE(has(after, "id=\"branch-address\""));
  EXPECT_TRUE(has(after, "1. TALVEX Terminal Bridge")) << "line numbers";
  EXPECT_TRUE(has(after, "id=\"discount-percentage\""));
  // PERCENTAGE replaces the summary line and does not add a second discount line.
  EXPECT_FALSE(has(after, "id=\"discount-summary\""));
  EXPECT_TRUE(has(after, "<body class=\"compact\">"));
  EXPECT_TRUE(has(after, "width:32ch"));
  EXPECT_TRUE(has(after, kFooterEscaped)) << "footer as saved, escaped for HTML";
  EXPECT_TRUE(has(after, sandbox_.programData().toStdString())) << "the preview names the file it read";

  // Each preview reads the file again: a second save is followed at once.
  ASSERT_TRUE(
      runTask(api_->saveLocalSettings(BridgeSettings().copyWith({.discountDisplay = QStringLiteral("ITEM_LINE")}))));
  // The second save starts from defaults again, so the branch name and stock footer must come
  // back, while ITEM_LINE moves the discount from the percentage line to the items.
  const std::string again = preview();
  EXPECT_TRUE(has(again, "id=\"branch-name\""));
  EXPECT_TRUE(has(again, "class=\"row item-discount\""));
  EXPECT_FALSE(has(again, "id=\"discount-percentage\""));
  EXPECT_TRUE(has(again, "Thank you for shopping with us!"));
}

TEST_F(PreviewFollowsSettings, RendersInHeadlessChromium) {
  const QString chromium = QStringLiteral(TALVEX_CHROMIUM_PATH);
  if (!QFileInfo(chromium).isExecutable()) GTEST_SKIP() << "chromium is not installed";
  ASSERT_TRUE(runTask(api_->saveLocalSettings(savedLayout())));
  ASSERT_TRUE(runTask(api_->sendTestPrint()));

  // Serves as both HOME and the browser's data folder, so the run neither reads nor changes the
  // user's own profile.
  QTemporaryDir profile;
  ASSERT_TRUE(profile.isValid());
  QDir().mkpath(QStringLiteral(TALVEX_SCREENSHOT_DIR));
  const QString shot = QStringLiteral(TALVEX_SCREENSHOT_DIR "/preview_receipt.png");
  // A picture left by an earlier run would otherwise let a failed screenshot pass.
  QFile::remove(shot);
  const QString url = sim_->bridgeUrl + QStringLiteral("/preview/receipt");
  // Runs the browser once on the preview URL and waits for it to end. False means a timeout, a
  // failed start, a crash or a non-zero exit code; `out` may be null when the output is not
  // wanted.
  const auto runChromium = [&](const QStringList& extra, QByteArray* out) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), profile.path());
    p.setProcessEnvironment(env);
    p.start(chromium, QStringList{"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                  "--disable-dev-shm-usage", "--user-data-dir=" + profile.filePath("data")} +
                          extra + QStringList{url});
    if (!p.waitForFinished(90000)) {
      // After the kill the process is waited for again, so the QProcess is not destroyed while its
      // child still runs.
      p.kill();
      p.waitForFinished();
      return false;
    }
    if (out) *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  };

  QByteArray dom;
  ASSERT_TRUE(runChromium({"--dump-dom"}, &dom));
  const std::string text = dom.toStdString();
  // What the browser built from the page: the charset held (the footer's UTF-8 survived) and the switches apply.
  EXPECT_NE(text.find("Shukuriyyaa \xE2\x80\x94 Mal\xC3\xA9"), std::string::npos) << text.substr(0, 400);
  EXPECT_EQ(text.find("id=\"logo\""), std::string::npos);
  EXPECT_EQ(text.find("id=\"branch-name\""), std::string::npos);
  EXPECT_NE(text.find("id=\"discount-percentage\""), std::string::npos);

  ASSERT_TRUE(runChromium({"--window-size=600,1000", "--screenshot=" + shot}, nullptr));
  QImage image(shot);
  ASSERT_FALSE(image.isNull()) << "no screenshot at " << shot.toStdString();
  EXPECT_EQ(image.size(), QSize(600, 1000));
  // Every second pixel in both directions is sampled: 300 x 500 = 150000 samples, so 5000 is about
  // 3.3 % of them and 300 is 0.2 %.
  int paper = 0, ink = 0, backdrop = 0;
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) {
      const QColor c = image.pixelColor(x, y);
      // The three classes cannot overlap: the backdrop's red stays between 226 and 236, below
      // paper's 250 and above ink's 90. Blended pixels at the edges of letters may count as none
      // of them.
      if (c.red() > 250 && c.green() > 250 && c.blue() > 250) ++paper;
      else if (c.red() < 90 && c.green() < 90 && c.blue() < 90) ++ink;
      else if (qAbs(c.red() - 0xe7) < 6 && qAbs(c.green() - 0xe2) < 6 && qAbs(c.blue() - 0xdc) < 6) ++backdrop;
    }
  }
  // A white receipt with dark text on the page's backdrop, not a blank or error page.
  EXPECT_GT(paper, 5000);
  // Text covers far less area than paper or backdrop, hence the lower bound.
  EXPECT_GT(ink, 300);
  EXPECT_GT(backdrop, 5000);
}
