// Answers the real BridgeApiService with fuzzed HTTP responses from a loopback responder in the same process:
// the status line, the Content-Type (and so the charset decoding) and the body of /health, /whatsapp/status,
// /api/status and the QR endpoints. Checks that every answer becomes a well-formed record, in time.
//
// The responder answers from this process within milliseconds, so the client runs with short limits: an input
// that Qt never finishes (broken chunked framing) costs a quarter second, not the product's seconds, and
// libFuzzer runs such an input twice for its leak check. Every input must reach the responder: a client that
// kept connections of given-up exchanges would send nothing more once a host's six were taken.
//
// Input layout: byte 0 picks the operation and whether the rest is sent verbatim (the HTTP layer itself);
// otherwise byte 1 picks the status code, the bytes up to the first newline are the Content-Type and the
// remainder is the body.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "support/http_responder.h"
#include "models/json_text.h"
#include "support/run_task.h"
#include "services/http/bridge_api_service.h"

namespace {

using talvex::test::HttpResponder;
using talvex::test::HttpRoute;

struct Rig {
  std::unique_ptr<QCoreApplication> app;
  std::unique_ptr<HttpResponder> server;
  std::unique_ptr<talvex::BridgeApiService> api;
};
Rig* rig = nullptr;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_client_answer: %s\n", what);
  std::abort();
}

const int kStatuses[] = {200, 200, 200, 200, 200, 200, 201, 204, 301, 404, 500, 503};

// The version the health probe must report for a plain JSON answer, or nothing when the answer is not one.
std::optional<QString> expectedVersion(const QByteArray& contentType, const QByteArray& body) {
  if (contentType != "application/json") return std::nullopt;
  const auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const auto it = json.find("version");
  if (it == json.end() || it->is_null()) return QStringLiteral("1.1.8");
  return talvex::jsonValueToText(*it);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_LOGGING_RULES", "*.debug=false;qt.network.*=false");
  qputenv("no_proxy", "*");
  rig = new Rig;
  rig->app = std::make_unique<QCoreApplication>(*argc, *argv);
  rig->server = std::make_unique<HttpResponder>();
  talvex::BridgeApiConfig config;
  config.bridgeBaseUrl = rig->server->baseUrl();
  config.daemonBaseUrl = rig->server->baseUrl();
  constexpr std::chrono::milliseconds kLimit{250};
  config.limits = {kLimit, kLimit, kLimit, kLimit, kLimit, kLimit};
  config.logOnlineChanges = false;
  rig->api = std::make_unique<talvex::BridgeApiService>(config);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t op = data[0] % 3;
  const bool verbatim = data[0] & 0x80;
  const QByteArray rest(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

  HttpRoute route;
  QByteArray contentType;
  if (verbatim) {
    route.raw = QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  } else {
    route.status = kStatuses[data[1] % std::size(kStatuses)];
    const qsizetype newline = rest.indexOf('\n');
    contentType = newline < 0 ? QByteArray() : rest.left(newline).trimmed();
    route.body = newline < 0 ? rest : rest.mid(newline + 1);
    if (contentType.contains('\r')) return 0;  // one header line, not a header injection
    if (!contentType.isEmpty()) route.headers = {{"Content-Type", contentType}};
  }
  for (const char* path : {"/health", "/whatsapp/status", "/api/status", "/whatsapp/qr", "/api/qr"}) {
    rig->server->route(path, route);
  }
  rig->server->clearRequests();

  try {
    if (op == 0) {
      const auto s = talvex::test::runTask(rig->api->checkBridgeHealth(), 15000);
      if (s.isOnline == s.error.has_value()) fail("health: online exactly when there is no error");
      if (!s.isOnline && (s.latencyMs != 0 || !s.version.isEmpty() || !s.defaultPrinter.isEmpty()))
        fail("health: an offline record carries no version, printer or latency");
      if (s.latencyMs < 0) fail("health: negative latency");
      if (!verbatim && route.status != 200 && s.error != QStringLiteral("HTTP %1").arg(route.status))
        fail("health: a status other than 200 reads \"HTTP <code>\"");
      if (!verbatim && route.status == 200) {
        const auto version = expectedVersion(contentType, route.body);
        if (version && (!s.isOnline || s.version != *version)) fail("health: a JSON object answer decides the version");
      }
    } else if (op == 1) {
      const auto s = talvex::test::runTask(rig->api->checkWhatsAppStatus(), 15000);
      if (!s.isOnline && (s.isReady || s.status != QLatin1String("DISCONNECTED") || s.phone || s.qr))
        fail("whatsapp: an offline record is disconnected and holds nothing");
    } else {
      const auto qr = talvex::test::runTask(rig->api->getWhatsAppQr(), 15000);
      if (qr && !verbatim && route.status != 200) fail("qr: a value from an answer that was not 200");
    }
    if (rig->server->requests().isEmpty()) fail("no request left the client: its connections are used up");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_client_answer: %s\n", e.what());
    std::abort();  // a hang past every time limit, or an exception out of an operation that must not throw
  }
  return 0;
}
