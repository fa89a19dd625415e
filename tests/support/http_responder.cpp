/*
 * Serves scripted HTTP/1.1 answers on loopback and records each complete request. Incoming bytes
 * collect per socket in buffers_ until the head and the body its Content-Length announces are
 * there; the entry is then removed, which marks the connection as served. The route is looked up
 * at that moment, so it must be set before the request completes. The answer passes through
 * answer() to send(), which writes it whole or in timed pieces and then closes. Everything runs in
 * slots and timers, so nothing is answered unless the event loop turns.
 */
#include "http_responder.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace talvex::test {

namespace {

QByteArray reasonFor(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

bool hasHeaderIn(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name) {
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// Headers of the route go first and suppress the defaults of the same name, so a test can announce
// a false length. With status 200, body "{}" and no headers, the head holds "Content-Length: 2"
// and "Connection: close".
QByteArray headOf(const HttpRoute& route) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + reasonFor(route.status) + "\r\n";
  for (const auto& [key, value] : route.headers) head += key + ": " + value + "\r\n";
  if (!hasHeaderIn(route.headers, "Content-Length")) {
    head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
  }
  if (!hasHeaderIn(route.headers, "Connection")) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

// Largest request the responder buffers; a longer one is dropped with the connection.
constexpr qsizetype kMaxRequestBytes = 16 * 1024 * 1024;

}  // namespace

QByteArray RecordedRequest::header(const QByteArray& name) const {
  // The first of several equal names wins. An empty value looks like an absent header here;
  // hasHeader() tells them apart.
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const { return hasHeaderIn(headers, name); }

HttpResponder::HttpResponder(QObject* parent) : QObject(parent) {
  connect(&server_, &QTcpServer::newConnection, this, &HttpResponder::onConnection);
  if (!server_.listen(QHostAddress::LocalHost, 0)) qFatal("HttpResponder: cannot listen on loopback");
}

HttpResponder::~HttpResponder() { server_.close(); }

// Replaces an earlier answer for the same path; an answer already delayed or dripping keeps its
// own copy.
void HttpResponder::route(const QByteArray& path, HttpRoute answer) { routes_.insert(path, std::move(answer)); }

quint16 HttpResponder::port() const { return server_.serverPort(); }

QString HttpResponder::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

QList<RecordedRequest> HttpResponder::requestsFor(const QByteArray& path) const {
  QList<RecordedRequest> out;
  for (const auto& r : requests_) {
    if (r.path == path) out << r;
  }
  return out;
}

QByteArray HttpResponder::encode(const HttpRoute& route) {
  if (route.raw) return *route.raw;
  return headOf(route) + route.body;
}

void HttpResponder::onConnection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    // A pending socket is a child of server_; as a child of the responder it no longer depends on
    // that member's lifetime.
    socket->setParent(this);
    buffers_.insert(socket, {});
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      buffers_.remove(socket);
      socket->deleteLater();
    });
  }
}

void HttpResponder::onReadable(QTcpSocket* socket) {
  if (!buffers_.contains(socket)) {
    socket->readAll();  // one request per connection; anything after it is ignored
    return;
  }
  QByteArray& buffer = buffers_[socket];
  buffer += socket->readAll();
  if (buffer.size() > kMaxRequestBytes) {
    buffers_.remove(socket);
    socket->abort();
    return;
  }
  const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
  // The head may arrive in pieces. Only the buffer is kept between calls, so parsing starts afresh
  // once the blank line is there.
  if (headEnd < 0) return;

  RecordedRequest request;
  const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
  // value() yields an empty string for a missing part, so a malformed request line does not read
  // out of range.
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  request.method = requestLine.value(0);
  request.path = requestLine.value(1);
  qsizetype contentLength = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) continue;
    const QByteArray name = line.left(colon).trimmed();
    const QByteArray value = line.mid(colon + 1).trimmed();
    request.headers.append({name, value});
    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) contentLength = value.toLongLong();
  }
  // With headEnd at 100 and a length of 20, the request is complete at 124 bytes. Without a
  // Content-Length it ends at the blank line.
  if (buffer.size() - (headEnd + 4) < contentLength) return;  // body still on its way
  request.body = buffer.mid(headEnd + 4, contentLength);
  // The body is copied out first because buffer refers into this hash entry and dangles after the
  // removal.
  buffers_.remove(socket);

  requests_.append(request);
  // Copied before the signal, so a slot that calls route() changes the next answer, not this one.
  const HttpRoute route = routes_.value(request.path, HttpRoute{.status = 404, .body = "not found"});
  emit requestReceived(request.path);
  if (route.stall) return;
  if (route.delayMs > 0) {
    // The socket is the timer's context: if it is deleted during the wait, the answer is dropped
    // instead of using a dead pointer.
    QTimer::singleShot(route.delayMs, socket, [this, socket, route] { answer(socket, route); });
  } else {
    answer(socket, route);
  }
}

void HttpResponder::answer(QTcpSocket* socket, const HttpRoute& route) {
  const qint64 budget = route.closeAfterBytes;
  if (route.dripBytes <= 0) {
    send(socket, encode(route), 0, 0, budget);
    return;
  }
  // Headers at once, then the body piece by piece (a raw answer drips as a whole).
  QByteArray head = route.raw ? QByteArray() : headOf(route);
  QByteArray rest = route.raw ? *route.raw : route.body;
  // The budget counts the head too. For an 80-byte head, a budget of 50 cuts inside it, while 100
  // leaves 20 bytes for the body.
  if (budget >= 0 && head.size() >= budget) {
    send(socket, head, 0, 0, budget);
    return;
  }
  if (!head.isEmpty()) socket->write(head);
  send(socket, rest, route.dripBytes, route.dripIntervalMs, budget < 0 ? -1 : budget - head.size());
}

void HttpResponder::send(QTcpSocket* socket, QByteArray bytes, int dripBytes, int intervalMs, qint64 budget) {
  // The cut is made before dripping starts, so later pieces pass -1. Twelve bytes with a budget of
  // 5 and pieces of 2 go out as 2, 2 and 1, then the connection closes.
  const bool truncated = budget >= 0 && bytes.size() >= budget;
  if (truncated) bytes.truncate(budget);
  if (dripBytes <= 0 || bytes.size() <= dripBytes) {
    socket->write(bytes);
    socket->disconnectFromHost();  // "Connection: close"; also ends a truncated answer early
    return;
  }
  socket->write(bytes.left(dripBytes));
  QByteArray rest = bytes.mid(dripBytes);
  QTimer::singleShot(intervalMs, socket,
                     [this, socket, rest, dripBytes, intervalMs] { send(socket, rest, dripBytes, intervalMs, -1); });
}

HttpRoute json(const QByteArray& body, int status, int delayMs) {
  return {.status = status, .headers = {{"Content-Type", "application/json"}}, .body = body, .delayMs = delayMs};
}

quint16 unusedLoopbackPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

}  // namespace talvex::test
