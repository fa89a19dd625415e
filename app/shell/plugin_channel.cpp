#include "shell/plugin_channel.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QObject>
#include <cstddef>
#include <string>

namespace talvex::plugin_channel {

namespace {

using InvokeFn = decltype(TalvexAppContext::invoke);
using HasInterfaceFn = decltype(TalvexAppContext::has_interface);

struct Binding {
  InvokeFn invoke = nullptr;
  HasInterfaceFn hasInterface = nullptr;
};

Binding& binding() {
  static Binding b;
  return b;
}

// Lives from the call until the plug-in answers, even when the caller gave up waiting: the plug-in
// still holds its address and must find it valid. One that never answers is reclaimed with the application.
class PendingReply : public QObject {
  Q_OBJECT
 public:
  PendingReply() : QObject(QCoreApplication::instance()) {}

  bool done = false;
  bool ok = false;
  // Set on timeout; from then on onReply() is responsible for the deletion.
  bool abandoned = false;
  std::string payload;

 signals:
  void finished();
};

void onReply(void* data, bool ok, const char* jsonOrError) {
  auto* pending = static_cast<PendingReply*>(data);
  if (pending->done) return;  // a second answer is a plug-in fault; the first one stands
  pending->done = true;
  pending->ok = ok;
  // Copied, so the text need only live as long as this callback; null becomes an empty payload.
  pending->payload = jsonOrError ? jsonOrError : "";
  if (pending->abandoned) {
    pending->deleteLater();
    return;
  }
  emit pending->finished();  // may resume the awaiting coroutine right here
}

}  // namespace

void bind(const TalvexAppContext* context) {
  Binding b;
  if (context) {
    b.invoke = context->invoke;
    // A host built against a shorter struct has no such field; it is read only when struct_size
    // covers it to its last byte.
    if (context->struct_size >= offsetof(TalvexAppContext, has_interface) + sizeof(HasInterfaceFn)) {
      b.hasInterface = context->has_interface;
    }
  }
  // Replaces both pointers together, so nothing from an earlier bind() survives, and nullptr
  // unbinds.
  binding() = b;
}

bool isBound() { return binding().invoke != nullptr; }

bool hasInterface(const QString& interfaceName) {
  const Binding& b = binding();
  return b.hasInterface && b.hasInterface(interfaceName.toUtf8().constData());
}

QCoro::Task<nlohmann::json> invoke(QString interfaceName, QString method, nlohmann::json args,
                                   std::chrono::milliseconds timeout) {
  const QString where = interfaceName + QLatin1Char('.') + method;
  InvokeFn call = binding().invoke;
  if (!call) throw PluginError("no plug-in interfaces in this process (" + where.toStdString() + ")");

  auto* pending = new PendingReply;
  const std::string argsText = args.dump();
  const bool found =
      call(interfaceName.toUtf8().constData(), method.toUtf8().constData(), argsText.c_str(), &onReply, pending);
  if (!found) {
    if (!pending->done) delete pending;  // nobody holds it
    else pending->deleteLater();
    throw PluginError("no plug-in interface named " + interfaceName.toStdString());
  }
  if (!pending->done) {
    auto signalled = co_await qCoro(pending, &PendingReply::finished, timeout);
    if (!signalled.has_value() && !pending->done) {
      pending->abandoned = true;
      throw PluginError(where.toStdString() + " did not answer in time");
    }
  }
  const bool ok = pending->ok;
  const std::string payload = std::move(pending->payload);
  pending->deleteLater();
  if (!ok) throw PluginError(where.toStdString() + ": " + payload);
  if (payload.empty()) co_return nlohmann::json();
  auto parsed = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) throw PluginError(where.toStdString() + " answered with malformed JSON");
  co_return parsed;
}

}  // namespace talvex::plugin_channel

#include "plugin_channel.moc"
