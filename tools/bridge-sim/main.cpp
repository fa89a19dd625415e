// talvex_bridge_sim: the print bridge and the WhatsApp daemon on loopback, for demos and tests.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <random>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

#include "simulator.h"

namespace {

// The defaults quoted here are plain text and do not follow SimulatorOptions, so a changed default
// or a new option has to be edited here as well.
const char* kUsage = R"(Usage: talvex_bridge_sim [options]

Serves on 127.0.0.1 the print bridge's API (/health, /whatsapp/status, /whatsapp/qr, /print/receipt,
/preview/receipt) and the WhatsApp daemon's API (/api/status, /api/qr, /api/send-test, /api/logout).
Once both ports listen it prints one line: "listening bridge=http://HOST:PORT daemon=http://HOST:PORT".

Options:
  --bridge-port N        print bridge port (default 17890; 0 = any free port)
  --daemon-port N        WhatsApp daemon port (default 3100; 0 = any free port)
  --settings FILE        read the receipt layout from FILE instead of the manager's settings file
  --pair-after SECONDS   pair by itself this long after showing a QR (default 45; 0 = only on request)
  --qr-refresh SECONDS   renew the QR this often while unpaired (default 20)
  --phone NUMBER         the number a pairing links (default 9607771234)
  --default-printer NAME printer that /health reports (default POS-80C)
  --bridge-version TEXT  version that /health reports (default 1.1.8)
  --seed N               fixed seed for QR texts (default: random)
  --fault SPEC           inject a fault (repeatable): TARGET[PATH]:FIELD[=VALUE][,FIELD[=VALUE]...]
                         TARGET bridge, daemon or any; FIELDs latencyMs=N, status=N,
                         body=malformed|non-object|empty|badchunk|badchunk-short, charset=NAME, stall,
                         drop, truncate, times=N
                         badchunk answers "Transfer-Encoding: chunked" with a chunk size that is not
                         hexadecimal, badchunk-short with a chunk shorter than its size; both then close
                         the connection (the handler does not run)
                         e.g. --fault bridge/health:status=503  --fault daemon:stall  --fault any:body=badchunk
  --exit-with-parent     stop when the process that started the simulator ends
  --quiet                do not log requests to standard error
  --help                 show this text

Admin API on both ports (never faulted):
  GET /admin/state, GET /admin/receipts, GET /admin/messages,
  POST /admin/fault (JSON object or list, same fields as --fault plus "target" and "path"),
  DELETE /admin/fault or POST /admin/fault/clear, POST /admin/pair {"phone": "..."}, POST /admin/reset
)";

// std::stol throws when there are no digits or the number overflows, and stops quietly at trailing
// text; the catch and the check on used turn all of these into false. On failure out keeps its old
// value.
bool parseInt(const std::string& text, int lo, int hi, int& out) {
  try {
    std::size_t used = 0;
    const long v = std::stol(text, &used);
    if (used != text.size() || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
  } catch (...) {
    return false;
  }
}

// Exit code 2 marks a bad command line, while a failed bind returns 1, so a calling script can
// tell them apart.
int usageError(const std::string& message) {
  std::cerr << "talvex_bridge_sim: " << message << "\nRun 'talvex_bridge_sim --help' for usage.\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace talvex::sim;
  SimulatorOptions options;
  // The random seed is set before the options are read so that --seed can replace it.
  options.session.seed = std::random_device{}();
  bool exitWithParent = false;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasValue = false;
    // Only the first equals sign splits, because a value may hold more of them:
    // "--fault=bridge:status=503" gives the option --fault and the value "bridge:status=503".
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    }
    // A value joined with an equals sign wins, even an empty one. Otherwise the next argument is
    // consumed by advancing i, whatever it looks like, so the loop does not read it again as an
    // option.
    const auto next = [&](std::string& out) {
      if (hasValue) {
        out = value;
        return true;
      }
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    int n = 0;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--quiet") {
      options.logRequests = false;
    } else if (arg == "--exit-with-parent") {
      exitWithParent = true;
    } else if (arg == "--bridge-port" || arg == "--daemon-port") {
      if (!next(v) || !parseInt(v, 0, 65535, n)) return usageError(arg + " needs a port from 0 to 65535");
      (arg == "--bridge-port" ? options.bridgePort : options.daemonPort) = n;
    } else if (arg == "--pair-after") {
      if (!next(v) || !parseInt(v, 0, 86400, n)) return usageError("--pair-after needs seconds (0 to 86400)");
      options.session.pairAfterSeconds = n;
    } else if (arg == "--qr-refresh") {
      if (!next(v) || !parseInt(v, 1, 86400, n)) return usageError("--qr-refresh needs seconds (1 to 86400)");
      options.session.qrRefreshSeconds = n;
    } else if (arg == "--seed") {
      if (!next(v) || !parseInt(v, 0, 2147483647, n)) return usageError("--seed needs a number");
      options.session.seed = static_cast<uint64_t>(n);
    } else if (arg == "--settings") {
      if (!next(v) || v.empty()) return usageError("--settings needs a file");
      options.settingsPath = v;
    } else if (arg == "--phone") {
      if (!next(v) || !isValidPhone(v)) return usageError("--phone needs an international number");
      options.session.phone = v;
    } else if (arg == "--default-printer") {
      if (!next(v)) return usageError("--default-printer needs a name");
      options.defaultPrinter = v;
    } else if (arg == "--bridge-version") {
      if (!next(v)) return usageError("--bridge-version needs a text");
      options.bridgeVersion = v;
    } else if (arg == "--fault") {
      if (!next(v)) return usageError("--fault needs a spec");
      std::string error;
      // The parser's own message goes to the user, and one bad spec stops the program before any
      // port is opened.
      auto rule = parseFaultSpec(v, &error);
      if (!rule) return usageError(error);
      options.faults.push_back(std::move(*rule));
    } else {
      return usageError("unknown option '" + arg + "'");
    }
  }
  // Zero asks for any free port, so both services may use it; only equal fixed ports clash.
  if (options.bridgePort != 0 && options.bridgePort == options.daemonPort)
    return usageError("the two services need different ports");

  // The death signal covers only a parent that ends after the prctl call, so the parent is checked
  // after it. In the other order, a parent ending between the two steps would go unnoticed.
  if (exitWithParent) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() == 1) return 0;  // the parent is already gone
  }

  std::error_code ec;
  // An unset variable gives nullopt and an empty one gives an empty string; settingsCandidates
  // tells the two apart.
  options.settingsLookup.getEnv = [](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  // With an error_code these lookups do not throw on failure but give an empty path.
  // settingsCandidates then leaves out the program's folder, or uses the bare file name for the
  // current one.
  options.settingsLookup.executableDir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
  options.settingsLookup.currentDir = std::filesystem::current_path(ec).string();

  // A client that hangs up mid-answer must not kill the simulator; stop signals are taken by sigwait below.
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  // The mask must be set before the simulator starts threads, because new threads inherit it. A
  // thread with these signals unblocked could receive one, and its default action would end the
  // process before sigwait saw it.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  Simulator simulator(options);
  std::string error;
  // Binding comes before start so that a port in use is reported with exit code 1 and the
  // "listening" line is not printed.
  if (!simulator.bind(&error)) {
    std::cerr << "talvex_bridge_sim: " << error << "\n";
    return 1;
  }
  simulator.start();
  // The ports come from the simulator rather than the options, since a requested 0 has become a
  // real port by now. std::endl flushes, so a program reading this through a pipe gets the line at
  // once.
  std::cout << "listening bridge=http://" << options.host << ":" << simulator.bridgePort() << " daemon=http://"
            << options.host << ":" << simulator.daemonPort() << std::endl;

  int signal = 0;
  // The main thread waits here for the rest of the run. Any of the three signals leads to the same
  // orderly stop.
  sigwait(&stopSignals, &signal);
  simulator.stop();
  // Idle keep-alive connections may hold the workers a few seconds more; nothing is left to save.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // _Exit skips destructors and exit handlers, so it ends the process even while the main thread
    // is still waiting in one. The thread is detached because nothing joins it.
    std::_Exit(0);
  }).detach();
  // Returning destroys the simulator. If that takes longer than the 1.5 seconds above, the timer
  // ends the process first, also with code 0.
  return 0;
}
