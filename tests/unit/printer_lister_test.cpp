// The printer list read in the manager's own process (the spooler's list on Windows): the same rules for names
// and the fallback list as the PowerShell query, on a worker thread so a stuck spooler never holds the page.
#include <gtest/gtest.h>

#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "services/http/bridge_api_service.h"
#include "services/system/printer_discovery.h"
#include "support/run_task.h"
#include "support/scripted_runner.h"

using talvex::PrinterListing;
using talvex::test::runTask;
using namespace std::chrono_literals;

namespace {

const QStringList kFallback{"POS-80C", "XP-80C", "EPSON TM-T20III", "Generic / Text Only"};

struct ListerCase {
  const char* name;
  PrinterListing listing;
  QStringList expected;
};

class PrinterListerTable : public ::testing::TestWithParam<ListerCase> {};

TEST_P(PrinterListerTable, Names) {
  const ListerCase& c = GetParam();
  const talvex::PrinterQuery query = runTask(talvex::queryPrinters([&c] { return c.listing; }, 10s));
  EXPECT_EQ(query.names, c.expected);
  EXPECT_FALSE(query.timedOut);
  EXPECT_FALSE(query.problem.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Listings, PrinterListerTable,
    ::testing::Values(
        // Names no OEM code page holds arrive as the system has them.
        ListerCase{"NamesAsTheSystemHasThem",
                   {QStringList{"Küchen-Drucker", "Принтер-Касса", "厨房打印机", "\\\\till-srv\\Bar"}, {}},
                   {"Küchen-Drucker", "Принтер-Касса", "厨房打印机", "\\\\till-srv\\Bar"}},
        ListerCase{"TrimmedInOrderWithRepeats",
                   {QStringList{" EPSON TM-T20III ", "", "A", "A  B", "A"}, {}},
                   {"EPSON TM-T20III", "A", "A  B", "A"}},
        ListerCase{"NoPrinters", {QStringList{}, {}}, kFallback},
        ListerCase{"BlankNamesOnly", {QStringList{" ", "\t"}, {}}, kFallback},
        ListerCase{"TheSystemCouldNotList", {std::nullopt, "EnumPrintersW failed with error 1722"}, kFallback}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrinterLister, AStuckSpoolerGivesTheFallbackListAtTheLimitAndSaysWhy) {
  // The worker outlives the query: what it waits on is shared with it, not on this test's stack.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
  };
  auto gate = std::make_shared<Gate>();
  const talvex::PrinterQuery query = runTask(talvex::queryPrinters(
      [gate] {
        std::unique_lock lock(gate->mutex);
        gate->opened.wait(lock, [&] { return gate->open; });
        return PrinterListing{QStringList{"Late"}, {}};
      },
      200ms));
  EXPECT_EQ(query.names, kFallback);
  EXPECT_TRUE(query.timedOut);
  ASSERT_TRUE(query.problem.has_value());
  EXPECT_TRUE(query.problem->startsWith("The printer list did not arrive within 200 ms"))
      << query.problem->toStdString();
  {
    const std::lock_guard lock(gate->mutex);
    gate->open = true;
  }
  gate->opened.notify_all();
}

TEST(PrinterLister, TheServiceAsksTheListerAndStartsNoProcess) {
  talvex::test::ScriptedRunner fake([](const QString&, const QStringList&) {
    return talvex::ProcessResult{0, "Garbled \xEF\xBF\xBD\r\n", {}, {}};
  });
  talvex::BridgeApiConfig config;
  config.runner = fake.runner();
  config.printerLister = [] { return PrinterListing{QStringList{"Küchen-Drucker"}, {}}; };
  talvex::BridgeApiService api(config);
  EXPECT_EQ(runTask(api.listSystemPrinters()), QStringList{"Küchen-Drucker"});
  EXPECT_EQ(runTask(api.querySystemPrinters()).names, QStringList{"Küchen-Drucker"});
  EXPECT_TRUE(fake.calls().isEmpty());
}

}  // namespace
