#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "cli.h"
#include "settings_args.h"

namespace talvex::ctl {

// The assignments of a --from file: KEY=VALUE lines (blank and # lines skipped), or one JSON object of the
// same keys whose values are texts, numbers, booleans or (extraAllowedOrigins) an array of texts. Empty with
// `error` set when the file is neither; errors name the line or key, never a value.
std::optional<QStringList> assignmentsFromFile(const QByteArray& bytes, QString* error);

// The registration key read from standard input or a key file: one line, white space around it dropped.
// Empty with `error` set when it is empty, holds more than one line or a control character.
std::optional<QString> registrationKeyFrom(const QByteArray& bytes, QString* error);

// The settings a save writes: the defaults, then the --from file, then --set, then the key from
// `readStdin` or the key file. The first problem stops everything before anything is written.
SettingsEdit provisionedSettings(const Invocation& invocation, const std::function<QByteArray()>& readStdin);

}  // namespace talvex::ctl
