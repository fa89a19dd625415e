/*
 * Replaces secret values in settings documents and in free text with a fixed mark and reports what
 * was replaced. Valid JSON is walked member by member; bytes that do not parse go through two
 * regular expressions that look for name and value pairs. Either way redactSettingsDocument also
 * hands back the values it took out, so a caller can pass them to scrubSecrets and find them in
 * other texts where no telling name stands beside them.
 */
#include "services/support/secret_redaction.h"

#include <QRegularExpression>
#include <nlohmann/json.hpp>

namespace talvex {

namespace {

using ojson = nlohmann::ordered_json;

const QString kRedacted = QStringLiteral("<redacted>");
constexpr qsizetype kShortestScrubbedSecret = 4;  // shorter values would blank ordinary words

// Member names whose string values are secrets, whatever file they appear in.
bool isSecretName(const std::string& name) {
  // The words match anywhere in a name, so "AccessTokenLifetime" counts as secret, while "qr" must
  // be the whole name and "qrCount" does not match.
  static const QRegularExpression pattern(
      QStringLiteral("registrationkey|password|passwd|secret|token|apikey|api_key|^qr$"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern.match(QString::fromStdString(name)).hasMatch();
}

void redactJson(ojson& value, const QString& path, const QString& shippedKey, RedactedDocument& out) {
  if (value.is_object()) {
    for (auto& [key, member] : value.items()) {
      const QString memberPath = path.isEmpty() ? QString::fromStdString(key)
                                                : path + u'.' + QString::fromStdString(key);
      if (isSecretName(key) && !member.is_object() && !member.is_array()) {
        // A number is taken as its JSON text, so 48213 is recorded as "48213" and can be found
        // again in other files.
        const QString text = member.is_string() ? QString::fromStdString(member.get<std::string>())
                                                : QString::fromStdString(member.dump());
        QString note = memberPath;
        if (key == "RegistrationKey") {
          note += text.isEmpty()       ? QStringLiteral(" (empty)")
                  : text == shippedKey ? QStringLiteral(" (equals the key this build ships with)")
                                       : QStringLiteral(" (differs from the key this build ships with)");
        }
        // The note holds the member's path and never its value, because notes are meant to be
        // shown.
        out.notes << note;
        if (!text.isEmpty()) out.secretValues << text;
        member = kRedacted.toStdString();
      } else {
        redactJson(member, memberPath, shippedKey, out);
      }
    }
  } else if (value.is_array()) {
    for (auto& element : value) redactJson(element, path, shippedKey, out);
  }
}

// Text that is not JSON: "name": "value" and name=value pairs of secret-looking names lose their values.
QString redactLooseText(QString text, QStringList* notes, QStringList* secretValues) {
  static const QRegularExpression quoted(QStringLiteral("(\"[^\"]*(?:registrationkey|password|passwd|secret|token|"
                                                        "apikey)[^\"]*\"\\s*:\\s*)\"((?:[^\"\\\\]|\\\\.)*)\""),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression assigned(
      QStringLiteral("(\\b(?:registrationkey|password|passwd|pwd|secret|token|apikey)\\s*[=:]\\s*)([^\\s\",;]+)"),
      QRegularExpression::CaseInsensitiveOption);
  // The second pattern runs over the result of the first, so values already marked there come by
  // again and are skipped.
  for (const QRegularExpression* pattern : {&quoted, &assigned}) {
    QString result;
    qsizetype from = 0;
    for (auto it = pattern->globalMatch(text); it.hasNext();) {
      const auto m = it.next();
      // Skipping leaves `from` where it is, so the mark is copied along with the next untouched
      // stretch and no second note is made.
      if (m.captured(2) == kRedacted) continue;
      // For "token=abc;x" group 1 is "token=" and group 2 is "abc", which gives
      // "token=<redacted>;x".
      result += text.mid(from, m.capturedStart(2) - from) + kRedacted;
      from = m.capturedEnd(2);
      if (secretValues && !m.captured(2).isEmpty()) *secretValues << m.captured(2);
      if (notes) *notes << m.captured(1).trimmed();
    }
    text = result + text.mid(from);
  }
  return text;
}

}  // namespace

QString redactedMark() { return kRedacted; }

RedactedDocument redactSettingsDocument(const QByteArray& bytes, const QString& shippedKey) {
  RedactedDocument out;
  // With exceptions switched off, a parse failure comes back as a discarded value instead of a
  // throw.
  ojson doc = ojson::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (doc.is_discarded()) {
    // Not JSON (torn, hand-edited): the secret-looking pairs are still found as text.
    QStringList notes;
    out.bytes = redactLooseText(QString::fromUtf8(bytes), &notes, &out.secretValues).toUtf8();
    for (const QString& n : notes)
      out.notes << QStringLiteral("the value of ") + n + QStringLiteral(" (the file is not valid JSON)");
    return out;
  }
  redactJson(doc, QString(), shippedKey, out);
  // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
  // throw.
  out.bytes = QByteArray::fromStdString(doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
  return out;
}

QByteArray scrubSecrets(const QByteArray& text, const QStringList& secretValues, int* replaced) {
  QByteArray out = text;
  int count = 0;
  for (const QString& secret : secretValues) {
    if (secret.size() < kShortestScrubbedSecret || secret == kRedacted) continue;
    const QByteArray needle = secret.toUtf8();
    // The search resumes behind the inserted mark: a hit at byte 5 continues at 15, since the mark
    // is 10 ASCII characters and so 10 bytes.
    for (qsizetype at = out.indexOf(needle); at >= 0; at = out.indexOf(needle, at + kRedacted.size())) {
      out.replace(at, needle.size(), kRedacted.toUtf8());
      ++count;
    }
  }
  if (replaced) *replaced = count;
  return out;
}

QString redactSecretLookingText(const QString& text, QStringList* notes) {
  return redactLooseText(text, notes, nullptr);
}

}  // namespace talvex
