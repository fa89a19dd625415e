#include "services/bridge_api_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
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
#include "services/paths.h"

// Note: GCC 12 mishandles some string literals inside coroutine bodies, so the coroutines below only
// combine texts built by plain helpers.

namespace talvex {

namespace {

using std::chrono::milliseconds;

constexpr qint64 kMaxBodyBytes = 1024 * 1024;  // a local service never needs more; protects memory
constexpr milliseconds kHealthLimit{1200};
constexpr milliseconds kStatusLimit{1500};
constexpr milliseconds kQrLimit{3000};
constexpr milliseconds kPrintLimit{8000};
constexpr milliseconds kSendTestLimit{10000};
constexpr milliseconds kLogoutLimit{5000};

// ---- one HTTP exchange ----

struct ReplyDeleter {
  void operator()(QNetworkReply* reply) const {
    reply->disconnect();  // nothing may reach a finished coroutine
    if (!reply->isFinished()) reply->abort();
    reply->deleteLater();
  }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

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

void watchBody(QNetworkReply* reply, const HttpCall& call, bool* tooLarge) {
  const bool parses = call.parsesBody;
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, parses, tooLarge] {
    if (!(parses && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)) {
      reply->skip(reply->bytesAvailable());
    } else if (reply->bytesAvailable() > kMaxBodyBytes) {
      *tooLarge = true;
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, parses, tooLarge] {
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
  ReplyPtr reply(send(*http, call));
  bool tooLarge = false;
  watchBody(reply.get(), call, &tooLarge);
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

std::optional<QString> textAt(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return jsonValueToText(*it);
}

std::optional<QString> firstQrValue(const nlohmann::json& object) {
  for (const char* key : {"qr", "qrCode", "code"}) {
    if (auto value = textAt(object, key)) return value;
  }
  return std::nullopt;
}

BridgeServiceStatus healthFrom(const HttpAnswer& answer) {
  if (answer.failure) return BridgeServiceStatus::offline(*answer.failure);
  if (answer.status != 200) return BridgeServiceStatus::offline(QStringLiteral("HTTP ") + QString::number(answer.status));
  const JsonObject parsed = parseObject(answer);
  if (!parsed.object) return BridgeServiceStatus::offline(parsed.failure);
  return BridgeServiceStatus::online(textAt(*parsed.object, "version").value_or(QStringLiteral("1.1.8")),
                                     textAt(*parsed.object, "defaultPrinter").value_or(QStringLiteral("None")),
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

// ---- the settings file ----

QString nativeSeparator() {
#ifdef Q_OS_WIN
  return QStringLiteral("\\");
#else
  return QStringLiteral("/");
#endif
}

QString defaultProgramData() {
#ifdef Q_OS_WIN
  return QStringLiteral("C:\\ProgramData");
#else
  // No ProgramData here: the user's data folder stands in, so demos and tests can write.
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
}

const QString kSettingsFileName = QStringLiteral("appsettings.terminal.json");

// The candidates in order, or nothing when the settings folder is missing and cannot be made.
std::optional<QStringList> settingsCandidates(const SettingsFileEnvironment& env) {
  const std::optional<QString> programData = env.getEnv ? env.getEnv(QStringLiteral("ProgramData")) : std::nullopt;
  const QString folder = programData.value_or(defaultProgramData()) + nativeSeparator() +
                         QStringLiteral("TALVEX Terminal Bridge");
  if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) return std::nullopt;
  QStringList candidates{folder + nativeSeparator() + kSettingsFileName};
  if (const auto exeDir = parentFolderOf(env.executablePath)) candidates << *exeDir + u'/' + kSettingsFileName;
  candidates << (env.currentDir.isEmpty() ? kSettingsFileName : QDir(env.currentDir).filePath(kSettingsFileName));
  return candidates;
}

// Written through a temporary file and a rename, so the bridge never reads a torn file. Only where the folder
// forbids new files but the file itself may be written (an installer-made file with its own rights) is it
// written in place, since that file is the one the bridge reads.
bool writeWhole(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  file.setDirectWriteFallback(true);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

QStringList fallbackPrinters() {
  return {QStringLiteral("POS-80C"), QStringLiteral("XP-80C"), QStringLiteral("EPSON TM-T20III"),
          QStringLiteral("Generic / Text Only")};
}

QStringList printerQueryArguments() {
  return {QStringLiteral("-NoProfile"), QStringLiteral("-Command"),
          QStringLiteral("Get-Printer | Select-Object -ExpandProperty Name")};
}

QString printerQueryProgram() {
#ifdef _WIN32
  return systemProgram(QStringLiteral("WindowsPowerShell\\v1.0\\powershell.exe"));
#else
  return QStringLiteral("powershell");
#endif
}

QStringList printersFrom(const ProcessResult& result) {
  QStringList names;
  if (!result.startError && result.exitCode == 0) {
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    for (const QString& piece : result.stdOut.split(lineBreak)) {
      const QString name = piece.trimmed();
      if (!name.isEmpty()) names << name;
    }
  }
  return names.isEmpty() ? fallbackPrinters() : names;
}

QString closingText() { return QStringLiteral("Cancelled: the manager is closing"); }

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

SettingsFileEnvironment SettingsFileEnvironment::fromProcess() {
  return {
      [](const QString& name) -> std::optional<QString> {
        if (!qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) return std::nullopt;
        return qEnvironmentVariable(name.toLocal8Bit().constData());
      },
      runningExecutablePath(),
      QDir::currentPath(),
  };
}

BridgeApiService::BridgeApiService(BridgeApiConfig config, QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      http_(newCountedManager(), [](QNetworkAccessManager* m) { m->deleteLater(); }),
      controller_(std::make_unique<WindowsServiceController>(config_.runner, config_.executablePath)) {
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
  const HttpAnswer answer = co_await exchange(http_, getCall(config_.bridgeBaseUrl, "/health", kHealthLimit));
  if (guard.gone()) co_return BridgeServiceStatus::offline(closingText());
  co_return healthFrom(answer);
}

QCoro::Task<WhatsAppServiceStatus> BridgeApiService::checkWhatsAppStatus() {
  Guard guard(alive_);
  const HttpAnswer viaBridge =
      co_await exchange(http_, getCall(config_.bridgeBaseUrl, "/whatsapp/status", kStatusLimit));
  if (guard.gone()) co_return WhatsAppServiceStatus::offline();
  if (const auto object = okObject(viaBridge)) co_return WhatsAppServiceStatus::fromJson(*object);
  const HttpAnswer direct = co_await exchange(http_, getCall(config_.daemonBaseUrl, "/api/status", kStatusLimit));
  if (guard.gone()) co_return WhatsAppServiceStatus::offline();
  co_return daemonStatusFrom(direct);
}

QCoro::Task<std::optional<QString>> BridgeApiService::getWhatsAppQr() {
  Guard guard(alive_);
  const HttpAnswer viaBridge = co_await exchange(http_, getCall(config_.bridgeBaseUrl, "/whatsapp/qr", kQrLimit));
  if (guard.gone()) co_return std::nullopt;
  if (const auto object = okObject(viaBridge)) {
    const std::optional<QString> qr = firstQrValue(*object);
    if (qr && !qr->isEmpty()) co_return qr;
  }
  const HttpAnswer direct = co_await exchange(http_, getCall(config_.daemonBaseUrl, "/api/qr", kQrLimit));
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
                      kPrintLimit));
  if (guard.gone()) co_return false;
  co_return !answer.failure && answer.status == 200;
}

QCoro::Task<bool> BridgeApiService::sendTestWhatsApp(QString phone) {
  Guard guard(alive_);
  const HttpAnswer answer =
      co_await exchange(http_, postCall(config_.daemonBaseUrl, "/api/send-test", phoneBody(phone), kSendTestLimit));
  if (guard.gone()) co_return false;
  co_return !answer.failure && answer.status == 200;
}

QCoro::Task<bool> BridgeApiService::logoutWhatsApp() {
  Guard guard(alive_);
  const HttpAnswer answer =
      co_await exchange(http_, postCall(config_.daemonBaseUrl, "/api/logout", std::nullopt, kLogoutLimit));
  if (guard.gone()) co_return false;
  co_return !answer.failure && answer.status == 200;
}

QCoro::Task<QStringList> BridgeApiService::listSystemPrinters() {
  Guard guard(alive_);
  const ProcessResult result = co_await runCatching(config_.runner, printerQueryProgram(), printerQueryArguments());
  if (guard.gone()) co_return fallbackPrinters();
  co_return printersFrom(result);
}

QByteArray BridgeApiService::_settingsDocument(const BridgeSettings& s) {
  nlohmann::ordered_json origins = nlohmann::ordered_json::array();
  for (const QString& origin : s.extraAllowedOrigins) origins.push_back(origin.toStdString());
  nlohmann::ordered_json doc;
  doc["Printing"] = {
      {"PrinterName", s.printerName.toStdString()},   {"DriverMode", s.driverMode.toStdString()},
      {"LayoutMode", s.layoutMode.toStdString()},     {"CharsPerLine", s.charsPerLine},
      {"PrintWidthDots", s.printWidthDots},           {"LineSpacingDots", s.lineSpacingDots()},
  };
  doc["WhatsApp"] = {{"ServiceUrl", s.whatsAppServiceUrl().toStdString()}};
  doc["TerminalSecurity"] = {{"RegistrationKey", s.registrationKey.toStdString()}, {"ExtraAllowedOrigins", origins}};
  doc["ReceiptLayout"] = {
      {"ShowLogo", s.showLogo},
      {"ShowBranchName", s.showBranchName},
      {"ShowBranchAddress", s.showBranchAddress},
      {"ShowBranchPhone", s.showBranchPhone},
      {"ShowBarcode", s.showBarcode},
      {"ShowSalesman", s.showSalesman},
      {"ShowCashier", s.showCashier},
      {"ShowWalkInCustomer", s.showWalkInCustomer},
      {"ShowLineNumbers", s.showLineNumbers},
      {"CompactLineSpacing", s.compactLineSpacing},
      {"DiscountDisplay", s.discountDisplay.toStdString()},
      {"FooterText", s.footerText.toStdString()},
  };
  return QByteArray::fromStdString(doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

QCoro::Task<bool> BridgeApiService::saveLocalSettings(BridgeSettings settings) {
  co_return _saveSettingsFile(settings, config_.settingsEnvironment.value_or(SettingsFileEnvironment::fromProcess()));
}

bool BridgeApiService::_saveSettingsFile(const BridgeSettings& settings, const SettingsFileEnvironment& env) {
  const std::optional<QStringList> candidates = settingsCandidates(env);
  if (!candidates) return false;
  const QByteArray bytes = _settingsDocument(settings);
  for (const QString& path : *candidates) {
    if (writeWhole(path, bytes)) return true;
  }
  return false;
}

// The controller's actions work on their own copies, so they finish (and report what really happened)
// even when this service is destroyed meanwhile.
QCoro::Task<ServiceControlResult> BridgeApiService::startAllServices() { return controller_->start(); }

QCoro::Task<ServiceControlResult> BridgeApiService::stopAllServices() { return controller_->stop(); }

QCoro::Task<ServiceControlResult> BridgeApiService::restartAllServices() { return controller_->restart(); }

}  // namespace talvex
