// The simulator's connections: kept-alive answers go out without waiting for the client's ACK.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <string>

#include "simulator.h"

using namespace talvex::sim;

namespace {

class Client {
 public:
  explicit Client(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Client() { ::close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  [[nodiscard]] bool connected() const { return connected_; }

  int localPort() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
  }

  // One GET on the kept-alive connection; the whole answer (head and Content-Length body), or "" on failure.
  std::string get(const std::string& path) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return {};
    std::string answer;
    std::size_t headEnd = std::string::npos;
    std::size_t total = std::string::npos;
    while (total == std::string::npos || answer.size() < total) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10000) != 1) return {};  // generous: a stuck answer fails, a slow machine does not
      char buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return {};
      answer.append(buffer, static_cast<std::size_t>(n));
      if (headEnd == std::string::npos && (headEnd = answer.find("\r\n\r\n")) != std::string::npos) {
        const auto at = answer.find("Content-Length: ");
        if (at == std::string::npos || at > headEnd) return {};
        total = headEnd + 4 + std::stoul(answer.substr(at + 16));
      }
    }
    return answer;
  }

 private:
  int fd_;
  bool connected_ = false;
};

struct Service {
  const char* name;
  const char* path;
  int (Simulator::*port)() const;
};

// Both services on ports the system picks, quiet.
SimulatorOptions onEphemeralPorts() {
  SimulatorOptions options;
  options.bridgePort = 0;
  options.daemonPort = 0;
  options.logRequests = false;
  return options;
}

class KeptAliveConnection : public ::testing::TestWithParam<Service> {};

TEST_P(KeptAliveConnection, AnswersEveryRequestAndSendsWithoutNagle) {
  const SimulatorOptions options = onEphemeralPorts();
  Simulator simulator(options);
  std::string error;
  ASSERT_TRUE(simulator.bind(&error)) << error;
  simulator.start();

  const int port = (simulator.*GetParam().port)();
  Client client(port);
  ASSERT_TRUE(client.connected());
  // Four: the HTTP library closes a connection after its fifth request, and the socket is looked at below.
  for (int i = 0; i < 4; ++i) {
    const std::string answer = client.get(GetParam().path);
    ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << "request " << i << ": " << answer;
  }

  // Nagle would hold each answer's body until the client's delayed ACK of its head (40 ms a request).
  httplib::Request served;
  served.local_port = port;
  served.remote_port = client.localPort();
  const int serverSide = connectionSocket(served);
  ASSERT_GE(serverSide, 0);
  int noDelay = 0;
  socklen_t len = sizeof noDelay;
  ASSERT_EQ(::getsockopt(serverSide, IPPROTO_TCP, TCP_NODELAY, &noDelay, &len), 0);
  EXPECT_NE(noDelay, 0);
}

// Stopped at once after its start, before its listening threads may have run: each stop must still end them
// (the destructor joins them; a lost stop hangs it for good).
TEST(SimulatorLifetime, aStopRightAfterTheStartEndsBothServers) {
  for (int i = 0; i < 300; ++i) {
    const SimulatorOptions options = onEphemeralPorts();
    Simulator simulator(options);
    std::string error;
    ASSERT_TRUE(simulator.bind(&error)) << error;
    simulator.start();
  }
}

INSTANTIATE_TEST_SUITE_P(Services, KeptAliveConnection,
                         ::testing::Values(Service{"bridge", "/health", &Simulator::bridgePort},
                                           Service{"daemon", "/api/status", &Simulator::daemonPort}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
