/*
 * Runs the simulator as a child process for as long as a SimProcess object lives, and gives tests
 * its addresses. The constructor blocks until the child has printed its two URLs, so every later
 * call can rely on them. Admin calls and raw requests each open their own connection to the bridge
 * port, while clientConfig() hands both URLs to the client under test. deadUrl() serves the
 * opposite case, a service that cannot be reached.
 */
#pragma once

// Starts the built bridge simulator on two free loopback ports and talks to its admin API.
#include <httplib.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "services/http/bridge_api_service.h"

namespace talvex::test {

// Each object owns one child process, which is why it cannot be copied. If the constructor throws,
// the destructor below does not run, but destroying the QProcess member still kills the child.
class SimProcess {
 public:
  // `extra` goes after the defaults, so it may override them.
  explicit SimProcess(const QStringList& extra = {},
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    process_.setProgram(QStringLiteral(TALVEX_BRIDGE_SIM_PATH));
    // Port 0 lets the system choose, so tests running side by side do not collide; the real
    // numbers are known only from the child's output.
    process_.setArguments(QStringList{"--bridge-port", "0", "--daemon-port", "0", "--pair-after", "0", "--qr-refresh",
                                      "3600", "--seed", "11", "--quiet", "--exit-with-parent"} +
                          extra);
    process_.setProcessEnvironment(env);
    // Error text stays out of standard output, where it could break the match of the port line.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start();
    if (!process_.waitForStarted(10000)) throw std::runtime_error("the simulator did not start");
    QElapsedTimer clock;
    clock.start();
    QByteArray seen;
    // A read may bring only part of the line, so pieces are gathered until a newline, 15 s or the
    // end of the child. Output is read before the state is checked, so the last words of a child
    // that has ended are kept.
    while (!seen.contains('\n') && clock.elapsed() < 15000) {
      process_.waitForReadyRead(200);
      seen += process_.readAllStandardOutput();
      if (process_.state() == QProcess::NotRunning) break;
    }
    static const QRegularExpression line(
        QStringLiteral("^listening bridge=(http://[^ ]+:(\\d+)) daemon=(http://[^ ]+:(\\d+))"));
    const auto m = line.match(QString::fromUtf8(seen));
    if (!m.hasMatch())
      throw std::runtime_error("the simulator did not report its ports: " + seen.toStdString() +
                               process_.readAllStandardError().toStdString());
    bridgeUrl = m.captured(1);
    bridgePort = m.captured(2).toInt();
    daemonUrl = m.captured(3);
    daemonPort = m.captured(4).toInt();
  }

  ~SimProcess() {
    process_.terminate();
    // The child gets 5 s to end by itself before it is killed.
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(2000);
    }
  }

  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Admin calls (never faulted); throws when the simulator does not answer 200.
  nlohmann::json get(const std::string& path) const { return call("GET", path, {}); }
  nlohmann::json post(const std::string& path, const nlohmann::json& body = nlohmann::json::object()) const {
    return call("POST", path, body.dump());
  }
  // Any request, for the raw answer (status, headers, body).
  httplib::Result raw(const std::string& method, const std::string& path, const std::string& body = {},
                      const std::string& type = "application/json") const {
    // A failed connection gives an empty Result and does not throw, so callers must test it before
    // reading the status. Any method other than GET is sent as a POST.
    httplib::Client client("127.0.0.1", bridgePort);
    client.set_read_timeout(10);
    if (method == "GET") return client.Get(path.c_str());
    return client.Post(path.c_str(), body, type.c_str());
  }

  nlohmann::json state() const { return get("/admin/state"); }
  // Gives an empty string when the state has no "qr" key.
  std::string currentQr() const { return state()["whatsApp"].value("qr", std::string()); }
  void fault(const nlohmann::json& rule) const { post("/admin/fault", rule); }
  void pair() const { post("/admin/pair"); }

  // A client of this simulator's two services, with the program's defaults for the rest.
  BridgeApiConfig clientConfig() const {
    BridgeApiConfig config;
    config.bridgeBaseUrl = bridgeUrl;
    config.daemonBaseUrl = daemonUrl;
    return config;
  }

  QString bridgeUrl;
  QString daemonUrl;
  int bridgePort = 0;
  int daemonPort = 0;

 private:
  nlohmann::json call(const std::string& method, const std::string& path, const std::string& body) const {
    httplib::Client client("127.0.0.1", bridgePort);
    client.set_read_timeout(10);
    auto res = method == "GET" ? client.Get(path.c_str()) : client.Post(path.c_str(), body, "application/json");
    // The result is tested before the status, because after a transport failure there is no
    // response to read.
    if (!res || res->status != 200)
      throw std::runtime_error("admin " + method + " " + path + " failed" + (res ? ": " + res->body : std::string()));
    return nlohmann::json::parse(res->body);
  }

  mutable QProcess process_;
};

// A loopback base URL where nothing listens: the port was free a moment ago.
inline QString deadUrl() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("no free port");
  // The port must be read before the close, since a closed server reports port 0.
  const auto port = server.serverPort();
  server.close();
  return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

}  // namespace talvex::test
