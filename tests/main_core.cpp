#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>

#include "services/http/bridge_api_service.h"
#include "support/own_folders.h"

int main(int argc, char** argv) {
  const talvex::test::OwnFolders folders;  // before Qt reads either variable
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  // A network manager left to a deferred delete keeps its HTTP thread past main, which can crash at exit.
  if (!talvex::finishNetworkClients(std::chrono::seconds(30))) {
    std::fprintf(stderr, "network managers still alive at exit: %d\n", talvex::liveNetworkManagers());
    result = 1;
  }
  return result;
}
