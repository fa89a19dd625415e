#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "faults.h"
#include "preview.h"
#include "sim_state.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace talvex::sim {

struct SimulatorOptions {
  std::string host = "127.0.0.1";
  int bridgePort = 17890;
  int daemonPort = 3100;
  SessionOptions session;
  std::string defaultPrinter = "POS-80C";
  std::string bridgeVersion = "1.1.8";
  std::optional<std::string> settingsPath;  // overrides the candidate lookup
  SettingsLookup settingsLookup;
  std::vector<FaultRule> faults;
  bool logRequests = true;
};

// Both simulated services: the print bridge and the WhatsApp daemon, each on its own loopback port,
// plus /admin/... on both for faults, pairing and inspection.
class Simulator {
 public:
  explicit Simulator(SimulatorOptions options);
  ~Simulator();

  // Binds both ports (0 = any free one); false with `error` set when a port is taken.
  bool bind(std::string* error);
  [[nodiscard]] int bridgePort() const { return bridgePort_; }
  [[nodiscard]] int daemonPort() const { return daemonPort_; }
  void start();
  // Releases stalled requests and stops both servers.
  void stop();

  SimState& state() { return state_; }
  FaultTable& faults() { return faults_; }

 private:
  using Handler = void (Simulator::*)(const httplib::Request&, httplib::Response&);
  using Route = std::function<void(const httplib::Request&, httplib::Response&)>;
  void route(httplib::Server& server, Side side, const char* method, const std::string& path, Handler handler);
  void addAdminRoutes(httplib::Server& server);
  void post(httplib::Server& server, const std::string& path, Route route);
  void acceptBodilessPosts(httplib::Server& server);
  void serve(Side side, Handler handler, const httplib::Request& req, httplib::Response& res);
  // Waits `ms`, or less when stopping; false when stopping.
  bool pause(int ms);
  void stall(const httplib::Request& req);
  bool sendBrokenChunks(const httplib::Request& req, const FaultEffect& fx);

  void health(const httplib::Request&, httplib::Response&);
  void whatsAppStatus(const httplib::Request&, httplib::Response&);
  void qr(const httplib::Request&, httplib::Response&);
  void printReceipt(const httplib::Request&, httplib::Response&);
  void previewReceipt(const httplib::Request&, httplib::Response&);
  void sendTest(const httplib::Request&, httplib::Response&);
  void logout(const httplib::Request&, httplib::Response&);

  SimulatorOptions options_;
  SimState state_;
  FaultTable faults_;
  std::unique_ptr<httplib::Server> bridge_;
  std::unique_ptr<httplib::Server> daemon_;
  // POST routes by server and path, for requests that announce no body at all (see acceptBodilessPosts).
  std::map<const httplib::Server*, std::map<std::string, Route>> posts_;
  int bridgePort_ = 0;
  int daemonPort_ = 0;
  std::vector<std::thread> threads_;
  // Set when a server's listening loop has returned: stop() waits for the loop to have begun or ended, as the
  // HTTP library's stop() does nothing before it has begun (and its loop would then never end).
  std::atomic<bool> bridgeEnded_{false};
  std::atomic<bool> daemonEnded_{false};
  std::mutex waitMutex_;
  std::condition_variable wake_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> stalled_{0};  // requests held by a stall right now
};

// The socket of the connection a request arrived on, found by its two ports; -1 when not found.
int connectionSocket(const httplib::Request& req);

}  // namespace talvex::sim
