/*
 * Runs the print bridge and the WhatsApp daemon as two HTTP servers over one shared state and one
 * set of fault rules. The constructor registers the routes, then bind, start and stop must follow
 * in that order; the destructor stops and joins the threads. Service requests go through serve,
 * which takes the fault effect for the path, may delay, stall or break the connection, and
 * otherwise runs the handler and alters its answer. Admin routes bypass serve, so faults do not
 * apply to the calls that set and clear them. Delayed and stalled requests wait on one condition
 * variable, which stop wakes.
 */
#include "simulator.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace talvex::sim {

namespace {

using httplib::Request;
using httplib::Response;
using ojson = nlohmann::ordered_json;

void sendJson(Response& res, int status, const ojson& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void sendError(Response& res, int status, const std::string& message) {
  sendJson(res, status, ojson{{"success", false}, {"error", message}});
}

// Ports are stored in network byte order, hence ntohs. Other families, such as Unix sockets, give
// -1, which matches no real port.
int portOf(const sockaddr_storage& addr) {
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
  return -1;
}

// A prefix test, so "Application/JSON; charset=utf-8" matches "application/json". The casts matter
// because tolower is undefined for negative char values.
bool startsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// Half the body, then the connection closes under the client.
void truncateResponse(Response& res) {
  std::string body = res.body.empty() ? std::string(R"({"status":"truncated by the simulator"})") : res.body;
  std::string type = res.get_header_value("Content-Type");
  if (type.empty()) type = "application/json";
  res.body.clear();
  // Read before the capture below moves the string away. The full size is announced but half is
  // written: the 39-byte default body sends 19 bytes.
  const std::size_t size = body.size();
  res.set_content_provider(size, type,
                           [body = std::move(body)](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                             if (offset == 0) sink.write(body.data(), body.size() / 2);
                             return false;
                           });
}

bool isBadChunk(BodyFault body) { return body == BodyFault::badChunkSize || body == BodyFault::badChunkShort; }

}  // namespace

// Finds the request's socket, which the library does not hand to handlers, by matching its two
// ports against this process's open descriptors. Returns -1 when none matches. The descriptor
// still belongs to the library, so callers may shut it down but must not close it.
int connectionSocket(const Request& req) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  int found = -1;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips "." and ".." and any other name that is not wholly a number.
    if (end == entry->d_name || *end != '\0') continue;
    sockaddr_storage local{}, peer{};
    socklen_t localLen = sizeof local, peerLen = sizeof peer;
    // Fails for files and pipes, which are passed over. A listening socket shares the local port
    // but has no peer, so the getpeername call below rules it out.
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
    if (portOf(local) != req.local_port) continue;
    if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
    if (portOf(peer) != req.remote_port) continue;
    found = static_cast<int>(fd);
    break;
  }
  ::closedir(dir);
  return found;
}

Simulator::Simulator(SimulatorOptions options)
    : options_(std::move(options)),
      state_(options_.session, options_.defaultPrinter, options_.bridgeVersion),
      bridge_(std::make_unique<httplib::Server>()),
      daemon_(std::make_unique<httplib::Server>()) {
  for (const auto& f : options_.faults) faults_.add(f);

  // Both servers share the status and QR handlers under different paths; the side passed along
  // tells the fault rules which service was asked.
  route(*bridge_, Side::bridge, "GET", "/health", &Simulator::health);
  route(*bridge_, Side::bridge, "GET", "/whatsapp/status", &Simulator::whatsAppStatus);
  route(*bridge_, Side::bridge, "GET", "/whatsapp/qr", &Simulator::qr);
  route(*bridge_, Side::bridge, "POST", "/print/receipt", &Simulator::printReceipt);
  route(*bridge_, Side::bridge, "GET", "/preview/receipt", &Simulator::previewReceipt);
  route(*daemon_, Side::daemon, "GET", "/api/status", &Simulator::whatsAppStatus);
  route(*daemon_, Side::daemon, "GET", "/api/qr", &Simulator::qr);
  route(*daemon_, Side::daemon, "POST", "/api/send-test", &Simulator::sendTest);
  route(*daemon_, Side::daemon, "POST", "/api/logout", &Simulator::logout);

  for (auto* server : {bridge_.get(), daemon_.get()}) {
    addAdminRoutes(*server);
    acceptBodilessPosts(*server);
    // The library writes an answer's head and body separately; with Nagle on, the body waits for the peer's
    // delayed ACK of the head (40 ms) on kept-alive connections. The setter, not the library's compile-time
    // default: Debian's httplib is a compiled library, so a define before the include changes nothing.
    server->set_tcp_nodelay(true);
    // Room for stalled requests beside the live ones.
    server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Fills only empty bodies, so the messages written by sendError survive.
    server->set_error_handler([](const Request&, Response& res) {
      if (res.body.empty())
        res.set_content(
            ojson{{"error", res.status == 404 ? std::string("Not found") : "HTTP " + std::to_string(res.status)}}
                .dump(),
            "application/json");
    });
    const char* name = server == bridge_.get() ? "bridge" : "daemon";
    if (options_.logRequests) {
      server->set_logger([name](const Request& req, const Response& res) {
        std::fprintf(stderr, "[%s] %s %s -> %d\n", name, req.method.c_str(), req.path.c_str(), res.status);
      });
    }
  }
}

// Stopping comes first: the threads return only when their servers stop listening, so joining
// earlier would hang.
Simulator::~Simulator() {
  stop();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
}

bool Simulator::bind(std::string* error) {
  const auto bindOne = [&](httplib::Server& server, int port, int& out, const char* what) {
    // Port 0 takes any free port. `out` receives the port in use, or a negative value on failure,
    // while the error text names the port asked for.
    if (port == 0) {
      out = server.bind_to_any_port(options_.host);
    } else {
      out = server.bind_to_port(options_.host, port) ? port : -1;
    }
    if (out <= 0) {
      if (error)
        *error = std::string("cannot listen for the ") + what + " on " + options_.host + ":" + std::to_string(port);
      return false;
    }
    return true;
  };
  // The daemon is tried only once the bridge is bound, so `error` describes the first failure.
  return bindOne(*bridge_, options_.bridgePort, bridgePort_, "print bridge") &&
         bindOne(*daemon_, options_.daemonPort, daemonPort_, "WhatsApp daemon");
}

// Needs a successful bind. The ended flags are set when listening returns for whatever reason, so
// stop() does not wait forever for a server that has already finished.
void Simulator::start() {
  threads_.emplace_back([this] {
    bridge_->listen_after_bind();
    bridgeEnded_ = true;
  });
  threads_.emplace_back([this] {
    daemon_->listen_after_bind();
    daemonEnded_ = true;
  });
}

void Simulator::stop() {
  {
    // Set under the mutex so that a waiter cannot test the flag, miss the notification and then
    // sleep on.
    std::lock_guard lock(waitMutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Without threads no server will ever report running, so the wait below is skipped.
  const bool started = !threads_.empty();
  for (auto [server, ended] : {std::pair{bridge_.get(), &bridgeEnded_}, std::pair{daemon_.get(), &daemonEnded_}}) {
    // A busy machine may not have run the listening thread yet; stopping before it runs would be lost.
    while (started && !*ended && !server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server->stop();
  }
}

void Simulator::route(httplib::Server& server, Side side, const char* method, const std::string& path,
                      Handler handler) {
  // Captured by value because the wrapper outlives this call. Methods other than GET are
  // registered as POST.
  auto wrapped = [this, side, handler](const Request& req, Response& res) { serve(side, handler, req, res); };
  if (std::string(method) == "GET") server.Get(path, wrapped);
  else post(server, path, wrapped);
}

void Simulator::post(httplib::Server& server, const std::string& path, Route route) {
  // The copy for the table is made before the move on the next line, which leaves `route` empty.
  // acceptBodilessPosts reads this table, so a POST registered directly on the server would get
  // 404 there.
  posts_[&server][path] = route;
  server.Post(path, std::move(route));
}

// A POST that announces neither Content-Length nor Transfer-Encoding: the simulated services refuse it with
// 411, as servers in front of such services commonly do, so a client that forgets the framing sees it here.
// The admin routes take it as an empty body (RFC 9112 6.3), so `curl -X POST` works; the HTTP library would
// instead read until the connection closes, so such POSTs are answered before it tries.
void Simulator::acceptBodilessPosts(httplib::Server& server) {
  const auto* routes = &posts_[&server];
  server.set_pre_routing_handler([routes](const Request& req, Response& res) {
    if (req.method != "POST" || req.has_header("Content-Length") || req.has_header("Transfer-Encoding"))
      return httplib::Server::HandlerResponse::Unhandled;
    const auto it = routes->find(req.path);
    if (it == routes->end()) {
      sendError(res, 404, "Not found");
    } else if (req.path.rfind("/admin/", 0) != 0) {
      sendError(res, 411, "Length Required");
      res.set_header("Connection", "close");
    } else {
      // Runs the route here, since returning Handled ends the library's own dispatch.
      it->second(req, res);
    }
    return httplib::Server::HandlerResponse::Handled;
  });
}

// True after the full delay, false when stop() cut it short. The predicate keeps a spurious
// wake-up from ending the delay early.
bool Simulator::pause(int ms) {
  std::unique_lock lock(waitMutex_);
  return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

// Holds the request until the simulator stops, the fault generation changes or the client hangs
// up. Unless the simulator is stopping, serve then carries on with the rest of the effect, so a
// stalled receipt can still be stored.
void Simulator::stall(const Request& req) {
  ++stalled_;
  // Lowers the count on each way out, including the early return inside the loop.
  struct Release {
    std::atomic<int>& count;
    ~Release() { --count; }
  } release{stalled_};
  const int fd = connectionSocket(req);
  const uint64_t generation = faults_.generation();
  while (!stopping_ && faults_.generation() == generation) {
    // Without the socket a hang-up goes unnoticed, and only a stop or a new generation ends the
    // stall.
    if (fd >= 0) {
      // A zero timeout only looks. The peek leaves waiting bytes for the library, and a result of
      // 0 means the stream has ended.
      pollfd p{fd, POLLIN | POLLRDHUP, 0};
      if (::poll(&p, 1, 0) > 0) {
        char byte;
        // The client hung up (its time limit ran out): nobody is left to answer.
        if ((p.revents & (POLLRDHUP | POLLHUP | POLLERR)) || ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return;
      }
    }
    std::unique_lock lock(waitMutex_);
    // Nothing signals wake_ for a hang-up or a generation change, so the wait is cut into 100 ms
    // slices and both are checked again after each.
    wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_.load(); });
  }
}

void Simulator::serve(Side side, Handler handler, const Request& req, Response& res) {
  // Taken once, so all steps below act on the same effect. Their order matters: connection faults
  // come before the handler, changes to the answer after it.
  const FaultEffect fx = faults_.take(side, req.path);
  if (fx.latencyMs > 0 && !pause(fx.latencyMs)) return;
  if (fx.stall) {
    stall(req);
    if (stopping_) return;
  }
  if (fx.drop) {
    // The handler has not run, so a dropped receipt is not stored. The socket is shut down and not
    // closed, because the library still holds the descriptor.
    const int fd = connectionSocket(req);
    if (fd >= 0) {
      ::shutdown(fd, SHUT_RDWR);
      return;
    }
    std::fprintf(stderr, "[%s] cannot find the connection to drop; truncating instead\n", sideName(side));
    res.set_content(ojson{{"status", "dropped"}}.dump(), "application/json");
    truncateResponse(res);
    return;
  }
  if (isBadChunk(fx.body)) {
    // Also ahead of the handler: the raw answer replaces it, and nothing is stored.
    if (sendBrokenChunks(req, fx)) return;
    std::fprintf(stderr, "[%s] cannot find the connection for broken chunks; truncating instead\n", sideName(side));
    res.set_content(ojson{{"status", "badly chunked"}}.dump(), "application/json");
    truncateResponse(res);
    return;
  }
  // A status fault replaces the handler as well, so 503 answers "Simulated HTTP 503" and leaves
  // the state untouched.
  if (fx.status) {
    sendError(res, *fx.status, "Simulated HTTP " + std::to_string(*fx.status));
  } else {
    (this->*handler)(req, res);
  }
  // The handler's effects stand even when its answer is spoiled here. The two chunk cases returned
  // earlier and are listed only to name each value.
  switch (fx.body) {
    case BodyFault::malformed: res.body = R"({"status": "READY", "isReady": tru)"; break;
    case BodyFault::nonObject: res.body = R"(["READY", true])"; break;
    case BodyFault::empty: res.body.clear(); break;
    case BodyFault::badChunkSize:
    case BodyFault::badChunkShort:
    case BodyFault::none: break;
  }
  if (fx.body != BodyFault::none) {
    // Erased first because set_header adds a header beside an existing one.
    res.headers.erase("Content-Type");
    res.set_header("Content-Type", "application/json");
  }
  if (!fx.charset.empty()) {
    std::string type = res.get_header_value("Content-Type");
    // Drops existing parameters: "text/html; charset=utf-8" becomes "text/html". Without a
    // semicolon the whole text is kept.
    type = type.substr(0, type.find(';'));
    if (type.empty()) type = "application/json";
    // The bytes stay UTF-8: the header lies about them.
    res.headers.erase("Content-Type");
    res.set_header("Content-Type", type + "; charset=" + fx.charset);
  }
  // Last, so that it halves the final body and carries over the final Content-Type.
  if (fx.truncate) truncateResponse(res);
}

// The HTTP library frames every answer it sends correctly, so broken chunks go straight to the socket: a head
// that promises chunks, the broken framing, and the connection shut at once, so the client reads the bytes and
// the end of the stream together (a client that waits for a chunk's end then never finishes the answer).
bool Simulator::sendBrokenChunks(const Request& req, const FaultEffect& fx) {
  const int fd = connectionSocket(req);
  // False tells serve that nothing was sent, so it can fall back to a truncated answer.
  if (fd < 0) return false;
  const int status = fx.status.value_or(200);
  std::string bytes = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Simulated") +
                      "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  // "zz" is not a hexadecimal size. The other form announces 3 bytes for the 2 of "{}", so the
  // reader takes the carriage return as data and finds a bare line feed where the chunk should
  // end.
  bytes += fx.body == BodyFault::badChunkSize ? "zz\r\n" : "3\r\n{}\r\n0\r\n\r\n";
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_RDWR);
  return true;
}

void Simulator::health(const Request&, Response& res) { sendJson(res, 200, state_.health()); }

void Simulator::whatsAppStatus(const Request&, Response& res) { sendJson(res, 200, state_.whatsAppStatus()); }

void Simulator::qr(const Request&, Response& res) { sendJson(res, 200, state_.qrAnswer()); }

void Simulator::printReceipt(const Request& req, Response& res) {
  if (!startsWithNoCase(req.get_header_value("Content-Type"), "application/json"))
    return sendError(res, 415, "Content-Type must be application/json");
  nlohmann::json receipt;
  try {
    receipt = nlohmann::json::parse(req.body);
  } catch (const std::exception& e) {
    return sendError(res, 400, std::string("the body is not valid JSON: ") + e.what());
  }
  // Checked before the move into the state, so a refused receipt takes no job id.
  if (const auto problem = receiptProblem(receipt)) return sendError(res, 400, *problem);
  const uint64_t job = state_.storeReceipt(std::move(receipt));
  sendJson(res, 200, ojson{{"success", true}, {"jobId", job}, {"printer", state_.defaultPrinter()}});
}

void Simulator::previewReceipt(const Request&, Response& res) {
  // Loaded on each request, so an edited settings file shows on the next reload without a restart.
  const ReceiptLayout layout = loadReceiptLayout(options_.settingsPath, options_.settingsLookup);
  const auto last = state_.lastReceipt();
  res.status = 200;
  res.set_content(renderReceiptHtml(last ? last->receipt : sampleReceipt(), layout, !last), "text/html; charset=utf-8");
}

void Simulator::sendTest(const Request& req, Response& res) {
  nlohmann::json body;
  try {
    body = nlohmann::json::parse(req.body);
  } catch (const std::exception&) {
    return sendError(res, 400, "the body is not valid JSON");
  }
  // The tests run left to right, so the lookup happens only on an object that has the key. An
  // empty phone passes here and is refused with 400 by sendTestMessage.
  if (!body.is_object() || !body.contains("phone") || !body["phone"].is_string())
    return sendError(res, 400, "phone must be a string");
  uint64_t id = 0;
  if (const auto failure = state_.sendTestMessage(body["phone"].get<std::string>(), &id))
    return sendError(res, failure->first, failure->second);
  sendJson(res, 200, ojson{{"success", true}, {"messageId", id}});
}

void Simulator::logout(const Request&, Response& res) {
  state_.logout();
  sendJson(res, 200, ojson{{"success", true}});
}

// Called for both servers, so either port controls the same state and faults. POST routes go
// through post() so that they also work without a body.
void Simulator::addAdminRoutes(httplib::Server& server) {
  server.Get("/admin/state", [this](const Request&, Response& res) {
    auto j = state_.snapshot();
    j["bridgePort"] = bridgePort_;
    j["daemonPort"] = daemonPort_;
    j["faults"] = faults_.toJson();
    j["stalledRequests"] = stalled_.load();
    const ReceiptLayout layout = loadReceiptLayout(options_.settingsPath, options_.settingsLookup);
    j["settingsFile"] = layout.source.empty() ? ojson(nullptr) : ojson(layout.source);
    sendJson(res, 200, j);
  });
  post(server, "/admin/fault", [this](const Request& req, Response& res) {
    nlohmann::json body;
    try {
      body = nlohmann::json::parse(req.body);
    } catch (const std::exception&) {
      return sendError(res, 400, "the body is not valid JSON");
    }
    std::vector<FaultRule> rules;
    // A single rule is treated as a list of one. All are parsed before any is added, so a bad
    // second rule leaves the first unapplied too.
    for (const auto& item : body.is_array() ? body : nlohmann::json::array({body})) {
      std::string error;
      auto rule = faultFromJson(item, &error);
      if (!rule) return sendError(res, 400, error);
      rules.push_back(std::move(*rule));
    }
    for (auto& r : rules) faults_.add(std::move(r));
    sendJson(res, 200, ojson{{"faults", faults_.toJson()}});
  });
  const auto clear = [this](const Request&, Response& res) {
    faults_.clear();
    sendJson(res, 200, ojson{{"faults", ojson::array()}});
  };
  server.Delete("/admin/fault", clear);
  post(server, "/admin/fault/clear", clear);
  post(server, "/admin/pair", [this](const Request& req, Response& res) {
    // Stays empty when the body is empty or has no text phone, and pairing then uses the
    // configured number.
    std::optional<std::string> phone;
    if (!req.body.empty()) {
      try {
        const auto body = nlohmann::json::parse(req.body);
        if (body.is_object() && body.contains("phone") && body["phone"].is_string())
          phone = body["phone"].get<std::string>();
      } catch (const std::exception&) {
        return sendError(res, 400, "the body is not valid JSON");
      }
    }
    state_.pair(phone);
    sendJson(res, 200, state_.whatsAppStatus());
  });
  // Clears all faults, including those given in the options at start-up, which are not put back.
  post(server, "/admin/reset", [this](const Request&, Response& res) {
    faults_.clear();
    state_.reset();
    sendJson(res, 200, state_.snapshot());
  });
  server.Get("/admin/receipts", [this](const Request&, Response& res) { sendJson(res, 200, state_.receipts()); });
  server.Get("/admin/messages", [this](const Request&, Response& res) { sendJson(res, 200, state_.messages()); });
}

}  // namespace talvex::sim
