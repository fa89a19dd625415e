// Drives BridgeApiService the way the main shell does and reports what it costs.
//   bench_client probe   --bridge URL --count N                 sequential health probes
//   bench_client refresh --bridge URL --daemon URL --count N    sequential refreshes (health, then WhatsApp)
//   bench_client stall   --bridge URL --daemon URL --seconds S [--interval MS]
//                        a refresh every 4 s (like the main shell); a 1 ms timer measures the event loop's gaps
// Prints one line of key=value pairs (times in microseconds) for bench/bench.py.
#include <sys/resource.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "services/http/bridge_api_service.h"

namespace {

using talvex::BridgeApiConfig;
using talvex::BridgeApiService;

long long cpuMicros() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

struct Run {
  int count = 0;
  int online = 0;
  long long wallUs = 0;
  long long cpuUs = 0;
};

// Free coroutines: their arguments live in the frame for the whole run.
QCoro::Task<Run> probeLoop(BridgeApiService* api, int count, bool fullRefresh) {
  Run run;
  run.count = count;
  // One untimed round first: connection set-up is not what a probe every 4 s costs.
  co_await api->checkBridgeHealth();
  if (fullRefresh) co_await api->checkWhatsAppStatus();
  QElapsedTimer wall;
  wall.start();
  const long long cpu0 = cpuMicros();
  for (int i = 0; i < count; ++i) {
    const auto health = co_await api->checkBridgeHealth();
    run.online += health.isOnline ? 1 : 0;
    if (fullRefresh) co_await api->checkWhatsAppStatus();
  }
  run.cpuUs = cpuMicros() - cpu0;
  run.wallUs = wall.nsecsElapsed() / 1000;
  co_return run;
}

QCoro::Task<void> refreshOnce(BridgeApiService* api, int* finished) {
  co_await api->checkBridgeHealth();
  co_await api->checkWhatsAppStatus();
  ++*finished;
}

int runStall(BridgeApiService& api, int seconds, int intervalMs) {
  std::vector<qint64> gaps;
  gaps.reserve(size_t(seconds) * 1000 + 16);
  QElapsedTimer clock;
  qint64 last = -1;
  int started = 0;
  int finished = 0;

  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    if (last >= 0) gaps.push_back(now - last);
    last = now;
  });
  QTimer refresh;
  refresh.setInterval(intervalMs);
  QObject::connect(&refresh, &QTimer::timeout, [&] {
    ++started;
    refreshOnce(&api, &finished);
  });
  QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);

  if (intervalMs > 0) {
    // One untimed refresh first: the manager pays the network stack's one-time set-up (plug-in loading,
    // first sockets) at start-up, not in the steady state measured here.
    int warmed = 0;
    refreshOnce(&api, &warmed);
    while (warmed == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }

  clock.start();
  const long long cpu0 = cpuMicros();
  tick.start();
  if (intervalMs > 0) {  // 0: the timer alone, the floor of this machine's scheduling
    refresh.start();
    ++started;
    refreshOnce(&api, &finished);
  }
  QCoreApplication::exec();
  const long long cpu = cpuMicros() - cpu0;

  std::sort(gaps.begin(), gaps.end());
  const auto at = [&](double q) { return gaps.empty() ? 0 : gaps[size_t(q * double(gaps.size() - 1))] / 1000; };
  std::printf(
      "ticks=%zu max_gap_us=%lld p99_gap_us=%lld median_gap_us=%lld refreshes_started=%d refreshes_done=%d cpu_us=%lld\n",
      gaps.size(), gaps.empty() ? 0LL : (long long)(gaps.back() / 1000), (long long)at(0.99), (long long)at(0.5),
      started, finished, cpu);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addPositionalArgument("mode", "probe, refresh or stall");
  parser.addOption({"bridge", "print bridge base URL", "url"});
  parser.addOption({"daemon", "WhatsApp daemon base URL", "url", "http://127.0.0.1:1"});
  parser.addOption({"count", "probes or refreshes", "n", "200"});
  parser.addOption({"seconds", "length of the stall run", "s", "60"});
  parser.addOption({"interval", "ms between refreshes in the stall run (0 = none)", "ms", "4000"});
  parser.process(app);
  const QString mode = parser.positionalArguments().value(0);

  BridgeApiConfig config;
  config.bridgeBaseUrl = parser.value("bridge");
  config.daemonBaseUrl = parser.value("daemon");
  BridgeApiService api(config);

  if (mode == "stall") return runStall(api, parser.value("seconds").toInt(), parser.value("interval").toInt());
  if (mode != "probe" && mode != "refresh") {
    std::fprintf(stderr, "bench_client: mode must be probe, refresh or stall\n");
    return 2;
  }
  std::optional<Run> result;
  QCoro::connect(probeLoop(&api, parser.value("count").toInt(), mode == "refresh"), &app, [&](Run run) {
    result = run;
    QCoreApplication::quit();
  });
  QCoreApplication::exec();
  if (!result) return 1;
  std::printf("count=%d online=%d wall_us=%lld cpu_us=%lld\n", result->count, result->online, result->wallUs,
              result->cpuUs);
  return result->online == result->count ? 0 : 1;
}
