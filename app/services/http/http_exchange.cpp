#include "services/http/http_exchange.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringConverter>
#include <QStringDecoder>
#include <QTimer>
#include <atomic>

namespace talvex {

namespace {

using std::chrono::milliseconds;

constexpr qint64 kMaxBodyBytes = 1024 * 1024;  // a local service never needs more; protects memory

// One reply and the connections this file makes to it. Ending it cuts only those connections, never all of
// the reply's: abort() reaches the network thread through a connection of Qt's own, and a reply whose abort
// never arrives keeps its place among the six connections Qt allows a host, for the manager's whole life.
class ReplyHandle {
 public:
  explicit ReplyHandle(QNetworkReply* reply) : reply_(reply) {}
  ReplyHandle(const ReplyHandle&) = delete;
  ReplyHandle& operator=(const ReplyHandle&) = delete;
  ~ReplyHandle() {
    QObject::disconnect(reply_, nullptr, &watchers_, nullptr);  // nothing may reach a finished coroutine
    if (!reply_->isFinished()) reply_->abort();
    reply_->deleteLater();
  }
  QNetworkReply* get() const { return reply_; }
  QNetworkReply* operator->() const { return reply_; }
  // The context of every connection this file makes to the reply.
  QObject* watchers() { return &watchers_; }

 private:
  QNetworkReply* reply_;
  QObject watchers_;
};

QString timedOutText(milliseconds limit) { return QStringLiteral("Request timed out after %1 ms").arg(limit.count()); }
QString tooLargeText() { return QStringLiteral("Response body larger than 1 MiB"); }

// Errors of the transport rather than of the HTTP status: the answer is unusable whatever its status.
bool isTransportError(QNetworkReply::NetworkError error) {
  const int code = static_cast<int>(error);
  return (code >= 1 && code <= 199) || (code >= 301 && code <= 399);
}

QNetworkReply* send(QNetworkAccessManager& http, const HttpCall& call) {
  QNetworkRequest request(call.url);
  if (call.jsonBody) {
    request.setRawHeader("Content-Type", "application/json");
    return http.sendCustomRequest(request, call.verb, *call.jsonBody);
  }
  if (call.verb == "GET") return http.sendCustomRequest(request, call.verb, static_cast<QIODevice*>(nullptr));
  // A POST without a body still says so: a server that sees neither a length nor chunks may wait for a
  // body until the time limit, or refuse the request outright.
  request.setHeader(QNetworkRequest::ContentLengthHeader, 0);
  return http.sendCustomRequest(request, call.verb, QByteArray());
}

// Only the body of a 200 that is parsed is kept, and only up to the cap; any other body is drained as it
// arrives, so its size can neither hide the status nor fill memory.
bool keepsBody(QNetworkReply* reply, const HttpCall& call) {
  return call.parsesBody && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

void watchBody(ReplyHandle& handle, const HttpCall& call, bool* tooLarge) {
  QNetworkReply* reply = handle.get();
  const bool parses = call.parsesBody;
  QObject::connect(reply, &QNetworkReply::readyRead, handle.watchers(), [reply, parses, tooLarge] {
    if (!(parses && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)) {
      reply->skip(reply->bytesAvailable());
    } else if (reply->bytesAvailable() > kMaxBodyBytes) {
      *tooLarge = true;
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, handle.watchers(), [reply, parses, tooLarge] {
    const bool kept = parses && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (kept && length.isValid() && length.toLongLong() > kMaxBodyBytes) {
      *tooLarge = true;
      reply->abort();
    }
  });
}

HttpAnswer answerFrom(QNetworkReply* reply, const HttpCall& call, bool finished, bool tooLarge, qint64 elapsedMs) {
  const milliseconds limit = call.limit;
  HttpAnswer answer;
  answer.elapsedMs = elapsedMs;
  if (!finished) {
    answer.failure = timedOutText(limit);
    return answer;
  }
  if (tooLarge) {
    answer.failure = tooLargeText();
    return answer;
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (isTransportError(reply->error()) || !status.isValid()) {
    answer.failure = reply->errorString();
    return answer;
  }
  answer.status = status.toInt();
  answer.contentType = reply->rawHeader("Content-Type");
  if (!keepsBody(reply, call)) return answer;
  answer.body = reply->read(kMaxBodyBytes + 1);
  if (answer.body.size() > kMaxBodyBytes) answer.failure = tooLargeText();
  return answer;
}

std::atomic<int> liveManagers{0};

QNetworkAccessManager* newCountedManager() {
  auto* manager = new QNetworkAccessManager;
  ++liveManagers;
  QObject::connect(manager, &QObject::destroyed, [] { --liveManagers; });
  return manager;
}

}  // namespace

std::shared_ptr<QNetworkAccessManager> newLoopbackHttp() {
  std::shared_ptr<QNetworkAccessManager> http(newCountedManager(), [](QNetworkAccessManager* m) { m->deleteLater(); });
  // Loopback only: no system or environment proxy may sit in between.
  http->setProxy(QNetworkProxy::NoProxy);
  // Only a 200 counts; a redirect is an answer like any other, never followed.
  http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  return http;
}

QCoro::Task<HttpAnswer> exchange(std::shared_ptr<QNetworkAccessManager> http, HttpCall call) {
  QElapsedTimer clock;
  clock.start();
  ReplyHandle reply(send(*http, call));
  bool tooLarge = false;
  watchBody(reply, call, &tooLarge);
  bool finished = reply->isFinished();
  if (!finished) {
    const auto signalled = co_await qCoro(reply.get(), &QNetworkReply::finished, call.limit);
    finished = signalled.has_value();
  }
  co_return answerFrom(reply.get(), call, finished, tooLarge, clock.elapsed());
}

void cutExchangesShort(QNetworkAccessManager& http) {
  QList<QPointer<QNetworkReply>> replies;
  for (QNetworkReply* reply : http.findChildren<QNetworkReply*>()) {
    replies << reply;
    if (!reply->isFinished()) reply->abort();
  }
  // The finished signal resumes its coroutine through a queued call; deliver exactly those calls.
  for (const QPointer<QNetworkReply>& reply : replies) {
    if (reply) QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
  }
}

QString decodeBody(const QByteArray& body, const QByteArray& contentType) {
  const QList<QByteArray> parts = contentType.split(';');
  const QByteArray mediaType = parts.value(0).trimmed().toLower();
  std::optional<QByteArray> charset;
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QByteArray param = parts[i].trimmed();
    const qsizetype eq = param.indexOf('=');
    if (eq <= 0 || param.left(eq).trimmed().toLower() != "charset") continue;
    QByteArray value = param.mid(eq + 1).trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
    charset = value;
  }
  if (!charset && mediaType == "application/json") return QString::fromUtf8(body);
  if (charset) {
    const auto encoding = QStringConverter::encodingForName(charset->constData());
    if (encoding && *encoding != QStringConverter::System) {
      QStringDecoder decoder(*encoding);
      return decoder.decode(body);
    }
  }
  return QString::fromLatin1(body);
}

int liveNetworkManagers() { return liveManagers.load(); }

bool finishNetworkClients(std::chrono::milliseconds limit) {
  QElapsedTimer clock;
  clock.start();
  const auto done = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return liveManagers.load() == 0 || clock.elapsed() >= limit.count();
  };
  if (!done()) {
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (done()) loop.quit();
    });
    poll.start();
    loop.exec();
  }
  return liveManagers.load() == 0;
}

}  // namespace talvex
