#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace talvex {

// What replaces a secret: "<redacted>".
QString redactedMark();

// A settings document with every secret-looking member's value replaced: RegistrationKey (noted with whether it
// equals `shippedKey`, the key the build ships with), members named like a password, secret or token. A file
// that is not JSON is searched as text for the same names.
struct RedactedDocument {
  QByteArray bytes;
  QStringList notes;         // "TerminalSecurity.RegistrationKey (differs from the key this build ships with)"
  QStringList secretValues;  // the values replaced, to scrub from every other part
};
RedactedDocument redactSettingsDocument(const QByteArray& bytes, const QString& shippedKey);

// Text with "name": "value" and name=value pairs of secret-looking names blanked; `notes` gets each name.
QString redactSecretLookingText(const QString& text, QStringList* notes);

// Every occurrence of each of `secretValues` (four characters or more) replaced; `replaced` counts them.
QByteArray scrubSecrets(const QByteArray& text, const QStringList& secretValues, int* replaced);

}  // namespace talvex
