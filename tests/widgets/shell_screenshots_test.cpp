// Renders the whole shell to PNG for visual review: TALVEX_SCREENSHOT_DIR=docs/screenshots widget_tests
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QTest>

#include "support/http_responder.h"
#include "support/run_task.h"
#include "shell/main_shell.h"
#include "screenshot_test.h"

using namespace talvex;
using talvex::test::HttpResponder;
using talvex::test::HttpRoute;

namespace {

class ShellScreenshots : public test::ScreenshotTest {
 protected:
  void SetUp() override {
    ScreenshotTest::SetUp();
    // A skip raised in the base SetUp only returns from that function, so this override must stop
    // by itself before it registers any routes.
    if (IsSkipped()) return;
    HttpRoute health;
    health.headers = {{"Content-Type", "application/json"}};
    health.body = R"({"version":"2.4.1","defaultPrinter":"EPSON TM-T20III Receipt"})";
    bridge_.route("/health", health);
    HttpRoute whatsApp = health;
    whatsApp.body = R"({"status":"READY","phone":"+44 7700 900123"})";
    bridge_.route("/whatsapp/status", whatsApp);
  }

  void shoot(const QString& name, bool dark, bool online, int page, bool withNotice = false) {
    applyTheme(dark);
    MainShell::Options options;
    // The offline look comes from a bridge URL on an unused loopback port. The daemon URL points
    // at such a port in both cases, even in the online shots.
    options.api.bridgeBaseUrl = online ? bridge_.baseUrl()
                                       : QStringLiteral("http://127.0.0.1:%1").arg(test::unusedLoopbackPort());
    options.api.daemonBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(test::unusedLoopbackPort());
    // The lookup answers whatever variable name it is asked for with the temporary folder, so
    // settings paths built from it, such as those used by the save below, stay inside that folder.
    options.api.settingsEnvironment = SettingsFileEnvironment{
        [this](const QString&) -> std::optional<QString> { return tmp_.path(); }, tmp_.filePath("app/x.exe"),
        tmp_.path()};
    MainShell shell(nullptr, options);
    ShellController& controller = *shell.controller();
    shell.resize(1180, 760);
    shell.show();
    // With the timer stopped, the one awaited refresh decides what the picture shows; a tick
    // during the later wait could start another round and change it.
    controller.statusTimer()->stop();
    test::runTask(controller._refreshAllStatus());
    controller._select(page);
    if (withNotice) test::runTask(controller._handleSave());
    QTest::qWait(400);  // past the 200 ms selection fade
    save(shell, name, dark);
  }

  HttpResponder bridge_;
  QTemporaryDir tmp_;
};

}  // namespace

TEST_F(ShellScreenshots, BridgeOnlineAndOffline) {
  // Three scenes in two themes make six pictures: page 0 online, page 4 offline, and page 2 after
  // a save.
  for (bool dark : {false, true}) {
    shoot(QStringLiteral("shell-online"), dark, true, 0);
    shoot(QStringLiteral("shell-offline"), dark, false, 4);
    shoot(QStringLiteral("shell-notice"), dark, true, 2, true);
  }
}
