#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <cstdio>

#include "services/http/bridge_api_service.h"
#include "support/own_folders.h"
#include "shell/system_clipboard.h"

int main(int argc, char** argv) {
  const talvex::test::OwnFolders folders;  // before Qt reads either variable
  // Headless unless a caller chose a platform (test discovery runs without the CTest environment).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // As the application's entry does.
  talvex::SystemClipboard clipboard;
  talvex::Clipboard::setInstance(&clipboard);
  ::testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  // Widgets still alive (and the clients they own) go first; then every network manager must be gone, as its
  // HTTP thread may crash if it outlives the application object.
  QList<QPointer<QWidget>> leftovers;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->parentWidget()) leftovers << widget;
  }
  for (const QPointer<QWidget>& widget : leftovers) delete widget.data();
  if (!talvex::finishNetworkClients(std::chrono::seconds(30))) {
    std::fprintf(stderr, "network managers still alive at exit: %d\n", talvex::liveNetworkManagers());
    result = 1;
  }
  return result;
}
