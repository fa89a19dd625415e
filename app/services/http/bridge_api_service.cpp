#include "services/http/bridge_api_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringConverter>
#include <QStringDecoder>
#include <QUrl>
#include <QCoro/QCoroSignal>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <exception>

#include "models/json_text.h"
#include "services/system/printer_discovery.h"
#include "services/system/system_programs.h"

namespace talvex {

namespace {

using std::chrono::milliseconds;

constexpr qint64 kMaxBodyBytes = 1024 * 1024;  // a local service never needs more; protects memory

// Spelled outside the coroutines (system_programs.h says why).
QString closingText() { return QStringLiteral("Cancelled: the manager is closing"); }

// ---- one HTTP exchange ----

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
  milliseconds limit;
  bool parsesBody = true;  // false: only the status counts, the body is drained unread
};

QString timedOutText(milliseconds limit) {
  return QStringLiteral("Request timed out after %1 ms").arg(limit.count());
}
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

// The whole exchange, request to last body byte, is bounded by the limit; a late answer is dropped.
// `http` keeps the manager alive while this reply is in flight, even if the service is gone.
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

// ---- bodies ----

// Decodes by the Content-Type charset: JSON without one is UTF-8, a known charset is used, else Latin-1.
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

struct JsonObject {
  std::optional<nlohmann::json> object;
  QString failure;
};

JsonObject parseObject(const HttpAnswer& answer) {
  JsonObject out;
  try {
    nlohmann::json value = nlohmann::json::parse(decodeBody(answer.body, answer.contentType).toStdString());
    if (value.is_object()) {
      out.object = std::move(value);
    } else {
      out.failure = QStringLiteral("Response is not a JSON object");
    }
  } catch (const std::exception& e) {
    out.failure = QString::fromUtf8(e.what());
  }
  return out;
}

// The object of a usable 200 answer, or nothing.
std::optional<nlohmann::json> okObject(const HttpAnswer& answer) {
  if (answer.failure || answer.status != 200) return std::nullopt;
  return parseObject(answer).object;
}

std::optional<QString> firstQrValue(const nlohmann::json& object) {
  for (const char* key : {"qr", "qrCode", "code"}) {
    if (auto value = optionalTextAt(object, key)) return value;
  }
  return std::nullopt;
}

BridgeServiceStatus healthFrom(const HttpAnswer& answer) {
  if (answer.failure) return BridgeServiceStatus::offline(*answer.failure);
  if (answer.status != 200) return BridgeServiceStatus::offline(QStringLiteral("HTTP ") + QString::number(answer.status));
  const JsonObject parsed = parseObject(answer);
  if (!parsed.object) return BridgeServiceStatus::offline(parsed.failure);
  return BridgeServiceStatus::online(optionalTextAt(*parsed.object, "version").value_or(QStringLiteral("1.1.8")),
                                     optionalTextAt(*parsed.object, "defaultPrinter").value_or(QStringLiteral("None")),
                                     answer.elapsedMs);
}

WhatsAppServiceStatus daemonStatusFrom(const HttpAnswer& answer) {
  const QString unreachable = QStringLiteral("Cannot connect to daemon on port 3100");
  if (answer.failure) return WhatsAppServiceStatus::offline(unreachable);
  if (answer.status != 200) return WhatsAppServiceStatus::offline();
  const JsonObject parsed = parseObject(answer);
  if (!parsed.object) return WhatsAppServiceStatus::offline(unreachable);
  return WhatsAppServiceStatus::fromJson(*parsed.object);
}

HttpCall getCall(const QString& base, const char* path, milliseconds limit) {
  return {QUrl(base + QLatin1String(path)), "GET", std::nullopt, limit, true};
}

// The answer to a POST is judged by its status alone.
HttpCall postCall(const QString& base, const char* path, std::optional<QByteArray> json, milliseconds limit) {
  return {QUrl(base + QLatin1String(path)), "POST", std::move(json), limit, false};
}

QByteArray phoneBody(const QString& phone) {
  nlohmann::ordered_json body;
  body["phone"] = phone.toStdString();
  return QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::atomic<int> liveManagers{0};

QNetworkAccessManager* newCountedManager() {
  auto* manager = new QNetworkAccessManager;
  ++liveManagers;
  QObject::connect(manager, &QObject::destroyed, [] { --liveManagers; });
  return manager;
}

// The client's life as seen from its coroutines: gone as soon as its destructor has begun.
class Guard {
 public:
  explicit Guard(const std::shared_ptr<bool>& alive) : alive_(alive) {}
  [[nodiscard]] bool gone() const { return alive_.expired(); }

 private:
  std::weak_ptr<bool> alive_;
};

}  // namespace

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

BridgeApiService::BridgeApiService(BridgeApiConfig config, QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      http_(newCountedManager(), [](QNetworkAccessManager* m) { m->deleteLater(); }),
      controller_(std::make_unique<WindowsServiceController>(config_.runner, config_.executablePath,
                                                             config_.serviceSystem)) {
  // Loopback only: no system or environment proxy may sit in between.
  http_->setProxy(QNetworkProxy::NoProxy);
  // Only a 200 counts; a redirect is an answer like any other, never followed.
  http_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

BridgeApiService::~BridgeApiService() {
  alive_.reset();  // exchanges resumed from here on return their failure value and send nothing
  // Cut exchanges in flight short and let their coroutines end now rather than at their time limits, so the
  // manager goes with the client even when no event loop runs after this (a program closing).
  QList<QPointer<QNetworkReply>> replies;
  for (QNetworkReply* reply : http_->findChildren<QNetworkReply*>()) {
    replies << reply;
    if (!reply->isFinished()) reply->abort();
  }
  // The finished signal resumes its coroutine through a queued call; deliver exactly those calls.
  for (const QPointer<QNetworkReply>& reply : replies) {
    if (reply) QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
  }
}

QCoro::Task<BridgeServiceStatus> BridgeApiService::checkBridgeHealth() {
  Guard guard(alive_);
  const HttpAnswer answer =
      co_await exchange(http_, getCall(config_.bridgeBaseUrl, "/health", config_.limits.health));
  if (guard.gone()) co_return BridgeServiceStatus::offline(closingText());
  BridgeServiceStatus status = healthFrom(answer);
  if (config_.logOnlineChanges) onlineLog_.observe(status);
  co_return status;
}

QCoro::Task<WhatsAppServiceStatus> BridgeApiService::checkWhatsAppStatus() {
  Guard guard(alive_);
  const HttpAnswer viaBridge =
      co_await exchange(http_, getCall(config_.bridgeBaseUrl, "/whatsapp/status", config_.limits.status));
  if (guard.gone()) co_return WhatsAppServiceStatus::offline();
  std::optional<WhatsAppServiceStatus> status;
  if (const auto object = okObject(viaBridge)) {
    status = WhatsAppServiceStatus::fromJson(*object);
  } else {
    const HttpAnswer direct =
        co_await exchange(http_, getCall(config_.daemonBaseUrl, "/api/status", config_.limits.status));
    if (guard.gone()) co_return WhatsAppServiceStatus::offline();
    status = daemonStatusFrom(direct);
  }
  if (config_.logOnlineChanges) onlineLog_.observe(*status);
  co_return *status;
}

QCoro::Task<std::optional<QString>> BridgeApiService::getWhatsAppQr() {
  Guard guard(alive_);
  const HttpAnswer viaBridge =
      co_await exchange(http_, getCall(config_.bridgeBaseUrl, "/whatsapp/qr", config_.limits.qr));
  if (guard.gone()) co_return std::nullopt;
  if (const auto object = okObject(viaBridge)) {
    const std::optional<QString> qr = firstQrValue(*object);
    if (qr && !qr->isEmpty()) co_return qr;
  }
  const HttpAnswer direct =
      co_await exchange(http_, getCall(config_.daemonBaseUrl, "/api/qr", config_.limits.qr));
  if (guard.gone()) co_return std::nullopt;
  if (const auto object = okObject(direct)) co_return firstQrValue(*object);
  co_return std::nullopt;
}

QByteArray BridgeApiService::_testReceiptJson(const QDateTime& now) {
  nlohmann::ordered_json item1 = {{"name", "TALVEX Terminal Bridge"}, {"quantity", 1}, {"unitPrice", 0.0}, {"total", 0.0}};
  nlohmann::ordered_json item2 = {
      {"name", "TALVEX Terminal Bridge Manager"}, {"quantity", 1}, {"unitPrice", 0.0}, {"total", 0.0}};
  nlohmann::ordered_json receipt;
  receipt["invoiceNumber"] = "TEST-1001";
  receipt["date"] = now.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
  receipt["time"] = now.toString(QStringLiteral("HH:mm")).toStdString();
  receipt["cashier"] = "Admin";
  receipt["customer"] = "Test Customer";
  receipt["items"] = nlohmann::ordered_json::array({item1, item2});
  receipt["subtotal"] = 0.0;
  receipt["tax"] = 0.0;
  receipt["discount"] = 0.0;
  receipt["total"] = 0.0;
  receipt["paymentMethod"] = "TEST";
  receipt["footer"] = "TALVEX System Diagnostic Print OK";
  return QByteArray::fromStdString(receipt.dump());
}

QCoro::Task<bool> BridgeApiService::sendTestPrint() {
  Guard guard(alive_);
  const HttpAnswer answer = co_await exchange(
      http_, postCall(config_.bridgeBaseUrl, "/print/receipt", _testReceiptJson(QDateTime::currentDateTime()),
                      config_.limits.print));
  if (guard.gone()) co_return false;
  co_return !answer.failure && answer.status == 200;
}

QCoro::Task<bool> BridgeApiService::sendTestWhatsApp(QString phone) {
  Guard guard(alive_);
  const HttpAnswer answer =
      co_await exchange(http_, postCall(config_.daemonBaseUrl, "/api/send-test", phoneBody(phone),
                                        config_.limits.sendTest));
  if (guard.gone()) co_return false;
  co_return !answer.failure && answer.status == 200;
}

QCoro::Task<bool> BridgeApiService::logoutWhatsApp() {
  Guard guard(alive_);
  const HttpAnswer answer =
      co_await exchange(http_, postCall(config_.daemonBaseUrl, "/api/logout", std::nullopt, config_.limits.logout));
  if (guard.gone()) co_return false;
  co_return !answer.failure && answer.status == 200;
}

QCoro::Task<QStringList> BridgeApiService::listSystemPrinters() {
  Guard guard(alive_);
  // One co_await per statement: GCC 12 miscompiles a co_await inside a conditional expression.
  PrinterQuery query;
  if (config_.printerLister) {
    query = co_await queryPrinters(config_.printerLister);
  } else {
    query = co_await queryPrinters(config_.runner);
  }
  if (guard.gone()) co_return fallbackPrinters();
  co_return query.names;
}

QCoro::Task<PrinterQuery> BridgeApiService::querySystemPrinters() {
  Guard guard(alive_);
  PrinterQuery query;
  if (config_.printerLister) {
    query = co_await queryPrinters(config_.printerLister);
  } else {
    query = co_await queryPrinters(config_.runner);
  }
  if (guard.gone()) co_return PrinterQuery{fallbackPrinters(), std::nullopt, false};
  co_return query;
}

QByteArray BridgeApiService::_settingsDocument(const BridgeSettings& settings) { return settingsDocument(settings); }

QCoro::Task<bool> BridgeApiService::saveLocalSettings(BridgeSettings settings) {
  co_return _saveSettingsFile(settings, config_.settingsEnvironment.value_or(SettingsFileEnvironment::fromProcess()));
}

QCoro::Task<SettingsSaveOutcome> BridgeApiService::saveLocalSettingsReporting(BridgeSettings settings) {
  co_return saveSettingsFileReporting(settings,
                                      config_.settingsEnvironment.value_or(SettingsFileEnvironment::fromProcess()));
}

QStringList BridgeApiService::settingsFileCandidates() const {
  return settingsFilePaths(config_.settingsEnvironment.value_or(SettingsFileEnvironment::fromProcess()));
}

bool BridgeApiService::_saveSettingsFile(const BridgeSettings& settings, const SettingsFileEnvironment& env) {
  return saveSettingsFile(settings, env);
}

// The controller's actions work on their own copies, so they finish (and report what really happened)
// even when this service is destroyed meanwhile.
QCoro::Task<ServiceControlResult> BridgeApiService::startAllServices() {
  return loggedServiceAction(QStringLiteral("start"), *controller_, &WindowsServiceController::start);
}

QCoro::Task<ServiceControlResult> BridgeApiService::stopAllServices() {
  return loggedServiceAction(QStringLiteral("stop"), *controller_, &WindowsServiceController::stop);
}

QCoro::Task<ServiceControlResult> BridgeApiService::restartAllServices() {
  return loggedServiceAction(QStringLiteral("restart"), *controller_, &WindowsServiceController::restart);
}

}  // namespace talvex
