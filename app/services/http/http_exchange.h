#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace talvex {

// One HTTP answer as the clients judge it.
struct HttpAnswer {
  std::optional<QString> failure;  // no usable HTTP answer: no connection, time limit, cut short, too big
  int status = 0;
  QByteArray body;
  QByteArray contentType;
  qint64 elapsedMs = 0;
};

struct HttpCall {
  QUrl url;
  QByteArray verb;
  std::optional<QByteArray> jsonBody;  // sent with Content-Type "application/json"; else an empty body
  std::chrono::milliseconds limit;
  bool parsesBody = true;  // false: only the status counts, the body is drained unread
};

// A network manager for the local services: no system or environment proxy in between, redirects never
// followed (only a 200 counts; a redirect is an answer like any other). Counted until it is deleted, which
// happens later, once no exchange holds it any more.
std::shared_ptr<QNetworkAccessManager> newLoopbackHttp();

// The whole exchange, request to last body byte, is bounded by the call's limit; a late answer is dropped.
// Only the body of a 200 that is parsed is kept, up to 1 MiB. `http` keeps the manager alive while this
// reply is in flight, even if its client is gone.
QCoro::Task<HttpAnswer> exchange(std::shared_ptr<QNetworkAccessManager> http, HttpCall call);

// Aborts the manager's replies in flight and delivers their finished signals now, so their exchanges end at
// once rather than at their time limits, even when no event loop runs after this (a program closing).
void cutExchangesShort(QNetworkAccessManager& http);

// Decodes by the Content-Type charset: JSON without one is UTF-8, a known charset is used, else Latin-1.
QString decodeBody(const QByteArray& body, const QByteArray& contentType);

// Network managers still alive, counting those waiting for a deferred delete.
int liveNetworkManagers();

// Runs the event loop until every client's network manager is deleted or `limit` has passed; true when none
// is left. A manager's HTTP thread must end before the application object does, or the process may crash
// at exit; programs call this before returning from main.
bool finishNetworkClients(std::chrono::milliseconds limit);

}  // namespace talvex
