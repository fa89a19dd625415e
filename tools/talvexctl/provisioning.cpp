#include "provisioning.h"

#include <QFile>
#include <nlohmann/json.hpp>

#include "models/bridge_settings.h"

namespace talvex::ctl {

namespace {

std::optional<QStringList> assignmentsFromJson(const nlohmann::json& doc, QString* error) {
  QStringList out;
  for (const auto& [key, value] : doc.items()) {
    const QString name = QString::fromStdString(key);
    const auto one = [&](const nlohmann::json& v) -> std::optional<QString> {
      if (v.is_string()) return QString::fromStdString(v.get<std::string>());
      if (v.is_boolean() || v.is_number_integer()) return QString::fromStdString(v.dump());
      return std::nullopt;
    };
    if (value.is_array()) {
      if (name != QLatin1String("extraAllowedOrigins")) {
        *error = QStringLiteral("--from: %1 takes one value, not a list").arg(name);
        return std::nullopt;
      }
      for (const auto& element : value) {
        const auto text = one(element);
        if (!text || !element.is_string()) {
          *error = QStringLiteral("--from: extraAllowedOrigins must be a list of texts");
          return std::nullopt;
        }
        out << name + u'=' + *text;
      }
      continue;
    }
    const auto text = one(value);
    if (!text) {
      *error = QStringLiteral("--from: %1 must be a text, a whole number or true/false").arg(name);
      return std::nullopt;
    }
    out << name + u'=' + *text;
  }
  return out;
}

std::optional<QByteArray> readFile(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot read %1 (%2)").arg(path, file.errorString());
    return std::nullopt;
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    *error = QStringLiteral("cannot read %1 (%2)").arg(path, file.errorString());
    return std::nullopt;
  }
  return bytes;
}

bool setsKey(const QStringList& assignments) {
  for (const QString& a : assignments) {
    if (a.startsWith(QLatin1String("registrationKey="))) return true;
  }
  return false;
}

}  // namespace

std::optional<QStringList> assignmentsFromFile(const QByteArray& bytes, QString* error) {
  QString text = QString::fromUtf8(bytes);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);  // Notepad's byte order mark
  if (text.trimmed().startsWith(u'{')) {
    const QByteArray utf8 = text.toUtf8();
    const auto doc = nlohmann::json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
      *error = QStringLiteral("--from: the file starts like JSON but is not one JSON object");
      return std::nullopt;
    }
    return assignmentsFromJson(doc, error);
  }
  QStringList out;
  const QStringList lines = text.split(u'\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    if (line.endsWith(u'\r')) line.chop(1);
    if (line.trimmed().isEmpty() || line.trimmed().startsWith(u'#')) continue;
    const auto eq = line.indexOf(u'=');
    if (eq <= 0 || line.left(eq).trimmed().isEmpty()) {
      *error = QStringLiteral("--from: line %1 is not KEY=VALUE").arg(i + 1);
      return std::nullopt;
    }
    out << line.left(eq).trimmed() + u'=' + line.mid(eq + 1);
  }
  return out;
}

std::optional<QString> registrationKeyFrom(const QByteArray& bytes, QString* error) {
  QString key = QString::fromUtf8(bytes);
  if (key.startsWith(QChar(0xFEFF))) key.remove(0, 1);
  key = key.trimmed();
  if (key.isEmpty()) {
    *error = QStringLiteral("the registration key is empty");
    return std::nullopt;
  }
  for (const QChar c : key) {
    if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029)) {
      *error = c == u'\n' || c == u'\r' ? QStringLiteral("the registration key must be one line")
                                        : QStringLiteral("the registration key holds a control character");
      return std::nullopt;
    }
  }
  return key;
}

SettingsEdit provisionedSettings(const Invocation& inv, const std::function<QByteArray()>& readStdin) {
  QString error;
  QStringList assignments;
  if (inv.fromFile) {
    const auto bytes = readFile(*inv.fromFile, &error);
    const auto fromFile = bytes ? assignmentsFromFile(*bytes, &error) : std::nullopt;
    if (!fromFile) return {std::nullopt, bytes ? error : QStringLiteral("--from: ") + error};
    assignments = *fromFile;
  }
  assignments += inv.assignments;
  if (inv.keyStdin || inv.keyFile) {
    if (setsKey(assignments))
      return {std::nullopt, QStringLiteral("the registration key is given twice (in --from or --set, and by %1)")
                                .arg(inv.keyStdin ? QStringLiteral("--key-stdin") : QStringLiteral("--key-file"))};
    std::optional<QByteArray> bytes;
    if (inv.keyStdin) {
      bytes = readStdin ? readStdin() : QByteArray();
    } else {
      bytes = readFile(*inv.keyFile, &error);
      if (!bytes) return {std::nullopt, QStringLiteral("--key-file: ") + error};
    }
    const auto key = registrationKeyFrom(*bytes, &error);
    if (!key) return {std::nullopt, error};
    assignments << QStringLiteral("registrationKey=") + *key;
  }
  return applySettingAssignments(BridgeSettings(), assignments);
}

}  // namespace talvex::ctl
