// Renders the whole shell to PNG for visual review: TALVEX_SCREENSHOT_DIR=docs/screenshots widget_tests
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QTest>

#include "screenshot_test.h"
#include "shell/main_shell.h"
#include "support/http_responder.h"
#include "support/run_task.h"
#include "support/settings_sandbox.h"

using namespace talvex;
using talvex::test::HttpResponder;

namespace {

// Each picture gets its own shell, while the responder and the settings sandbox belong to the
// fixture and so outlive every shell that uses them.
class ShellScreenshots : public test::ScreenshotTest {
 protected:
  void SetUp() override {
    ScreenshotTest::SetUp();
    // A skip inside the base SetUp returns only from that function, so it has to be asked for
    // again here.
    if (IsSkipped()) return;
    bridge_.route("/health", test::json(R"({"version":"2.4.1","defaultPrinter":"EPSON TM-T20III Receipt"})"));
    bridge_.route("/whatsapp/status", test::json(R"({"status":"READY","phone":"+44 7700 900123"})"));
  }

  void shoot(const QString& name, bool dark, bool online, int page, bool withNotice = false) {
    applyTheme(dark);
    MainShell::Options options;
    // Offline means a loopback port that nothing listens on, so the probe fails without leaving
    // the machine.
    options.api.bridgeBaseUrl = online ? bridge_.baseUrl()
                                       : QStringLiteral("http://127.0.0.1:%1").arg(test::unusedLoopbackPort());
    options.api.daemonBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(test::unusedLoopbackPort());
    options.api.settingsEnvironment = tmp_.environment();
    MainShell shell(nullptr, options);
    ShellController& controller = *shell.controller();
    shell.resize(1180, 760);
    shell.show();
    // The periodic refresh is stopped first, so that the one run by hand below decides the status
    // in the picture.
    controller.statusTimer()->stop();
    test::runTask(controller._refreshAllStatus());
    controller._select(page);
    if (withNotice) test::runTask(controller._handleSave());
    QTest::qWait(400);  // past the 200 ms selection fade
    save(shell, name, dark);
  }

  HttpResponder bridge_;
  test::SettingsSandbox tmp_;
};

}  // namespace

// Three states in two themes give six pictures. The notice state saves the settings first, on page
// 2.
TEST_F(ShellScreenshots, BridgeOnlineAndOffline) {
  for (bool dark : {false, true}) {
    shoot(QStringLiteral("shell-online"), dark, true, 0);
    shoot(QStringLiteral("shell-offline"), dark, false, 4);
    shoot(QStringLiteral("shell-notice"), dark, true, 2, true);
  }
}
