#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <optional>

class QTcpSocket;

namespace talvex::test {

// How the responder answers one path. By default: 200, the given headers, Content-Length set from
// `body`, "Connection: close", everything at once.
struct HttpRoute {
  int status = 200;
  QList<QPair<QByteArray, QByteArray>> headers;  // e.g. {"Content-Type", "application/json"}
  QByteArray body;
  std::optional<QByteArray> raw;  // sent verbatim instead of status line + headers + body
  int delayMs = 0;                // wait this long after the request before answering
  bool stall = false;             // read the request, never answer, keep the connection open
  int dripBytes = 0;              // > 0: send the body this many bytes at a time ...
  int dripIntervalMs = 0;         // ... with this pause between the pieces
  int closeAfterBytes = -1;       // >= 0: close the connection after this many bytes of the whole answer
};

struct RecordedRequest {
  QByteArray method;
  QByteArray path;                               // as sent, with any query
  QList<QPair<QByteArray, QByteArray>> headers;  // in the order sent, names as sent
  QByteArray body;
  [[nodiscard]] QByteArray header(const QByteArray& name) const;  // case-insensitive; "" when absent
  [[nodiscard]] bool hasHeader(const QByteArray& name) const;
};

// A scriptable HTTP/1.1 server on 127.0.0.1 and an ephemeral port, for tests. Unknown paths get 404.
// Requests are matched by path alone (query included), whatever the method.
//
//   HttpResponder server;
//   server.route("/health", {.status = 200, .headers = {{"Content-Type", "application/json"}}, .body = "{}"});
//   ... client talks to server.baseUrl() ...
//   QTRY_COMPARE(server.requests().size(), 1);
class HttpResponder : public QObject {
  Q_OBJECT
 public:
  explicit HttpResponder(QObject* parent = nullptr);
  ~HttpResponder() override;

  void route(const QByteArray& path, HttpRoute answer);
  [[nodiscard]] quint16 port() const;
  [[nodiscard]] QString baseUrl() const;  // "http://127.0.0.1:<port>"
  [[nodiscard]] const QList<RecordedRequest>& requests() const { return requests_; }
  [[nodiscard]] QList<RecordedRequest> requestsFor(const QByteArray& path) const;
  void clearRequests() { requests_.clear(); }

  // Bytes sent in a complete answer for `route` (status line, headers, body).
  static QByteArray encode(const HttpRoute& route);

 signals:
  void requestReceived(const QByteArray& path);

 private:
  void onConnection();
  void onReadable(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const HttpRoute& route);
  void send(QTcpSocket* socket, QByteArray bytes, int dripBytes, int intervalMs, qint64 budget);

  QTcpServer server_;
  QHash<QByteArray, HttpRoute> routes_;
  QHash<QTcpSocket*, QByteArray> buffers_;
  QList<RecordedRequest> requests_;
};

// A JSON answer: `body` with "Content-Type: application/json", after `delayMs`.
HttpRoute json(const QByteArray& body, int status = 200, int delayMs = 0);

// A loopback port that nothing listens on (bound once, then released).
quint16 unusedLoopbackPort();

}  // namespace talvex::test
