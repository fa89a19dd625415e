// The shared loopback responder behaves as its header says; other suites lean on it.
#include "support/http_responder.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest/QTest>
#include <memory>

using talvex::test::HttpResponder;
using talvex::test::HttpRoute;

namespace {

// Plain copies of what the tests check, taken before the reply and its manager are destroyed at
// the end of fetch.
struct Fetched {
  int status = 0;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QByteArray body;
  QByteArray contentType;
  qint64 elapsedMs = 0;
};

// Sends one request and blocks in a local event loop until the reply finishes or ten seconds pass.
// A timeout is recorded as a test failure but does not stop the test, so the fields are still
// filled from whatever the reply holds.
Fetched fetch(const QString& url, const QByteArray& method = "GET", const QByteArray& body = {}) {
  QNetworkAccessManager nam;
  // A proxy set for the system or the application could otherwise take the loopback request away
  // from the responder.
  nam.setProxy(QNetworkProxy::NoProxy);
  QNetworkRequest request{QUrl(url)};
  if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
  QElapsedTimer clock;
  clock.start();
  std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(request, method, body));
  // The spy is attached after sending without missing the signal, because the reply finishes
  // through the event loop, which first runs inside wait.
  QSignalSpy finished(reply.get(), &QNetworkReply::finished);
  EXPECT_TRUE(finished.wait(10000));
  Fetched out;
  out.elapsedMs = clock.elapsed();
  out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  out.error = reply->error();
  out.body = reply->readAll();
  out.contentType = reply->rawHeader("Content-Type");
  return out;
}

TEST(HttpResponder, AnswersRoutesAndRecordsRequests) {
  HttpResponder server;
  server.route("/a", {.status = 503, .headers = {{"Content-Type", "application/json"}}, .body = "{\"x\":1}"});
  const Fetched a = fetch(server.baseUrl() + "/a", "POST", "hello");
  EXPECT_EQ(a.status, 503);
  EXPECT_EQ(a.body, "{\"x\":1}");
  EXPECT_EQ(a.contentType, "application/json");
  EXPECT_EQ(fetch(server.baseUrl() + "/unknown").status, 404);

  // The indexing below needs both requests to be there, so this one stops the test. The 404 for
  // the unknown path is recorded as well, which makes two.
  ASSERT_EQ(server.requests().size(), 2);
  const auto& first = server.requests()[0];
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.path, "/a");
  EXPECT_EQ(first.body, "hello");
  EXPECT_EQ(first.header("content-type"), "text/plain");
  EXPECT_FALSE(first.hasHeader("X-Absent"));
  EXPECT_EQ(server.requestsFor("/unknown").size(), 1);
}

TEST(HttpResponder, DelaysAndDrips) {
  HttpResponder server;
  server.route("/slow", {.body = "x", .delayMs = 300});
  server.route("/drip", {.body = "abcdef", .dripBytes = 2, .dripIntervalMs = 150});
  const Fetched slow = fetch(server.baseUrl() + "/slow");
  EXPECT_EQ(slow.body, "x");
  // The bound sits 50 ms under the 300 ms delay to leave room for coarse timers.
  EXPECT_GE(slow.elapsedMs, 250);
  const Fetched drip = fetch(server.baseUrl() + "/drip");
  EXPECT_EQ(drip.body, "abcdef");
  EXPECT_GE(drip.elapsedMs, 250);  // two pauses between three pieces
}

TEST(HttpResponder, ClosesEarlyAndSendsRawBytes) {
  HttpResponder server;
  server.route("/cut", {.body = "0123456789", .closeAfterBytes = 0});
  // closeAfterBytes counts the head as well as the body. Taking 50 from the encoded size of the
  // same answer sends the whole head and 50 of the 100 body bytes, so the client sees a cut body.
  server.route("/half", {.body = QByteArray(100, 'z'),
                         .closeAfterBytes = int(HttpResponder::encode({.body = QByteArray(100, 'z')}).size()) - 50});
  server.route("/raw", {.raw = QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")});
  EXPECT_NE(fetch(server.baseUrl() + "/cut").error, QNetworkReply::NoError);
  EXPECT_NE(fetch(server.baseUrl() + "/half").error, QNetworkReply::NoError);
  EXPECT_EQ(fetch(server.baseUrl() + "/raw").body, "ok");
}

TEST(HttpResponder, StallNeverAnswers) {
  HttpResponder server;
  server.route("/stall", {.stall = true});
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, server.port());
  ASSERT_TRUE(socket.waitForConnected(5000));
  socket.write("GET /stall HTTP/1.1\r\nHost: x\r\n\r\n");
  // The request is still in the socket's write buffer here and leaves when wait runs the event
  // loop, so the signal cannot come before the spy.
  QSignalSpy received(&server, &HttpResponder::requestReceived);
  ASSERT_TRUE(received.wait(5000));
  EXPECT_FALSE(socket.waitForReadyRead(300));
  // waitForReadyRead also returns false when the peer closes, so the state is what tells a stall
  // from a closed connection.
  EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
}

}  // namespace
