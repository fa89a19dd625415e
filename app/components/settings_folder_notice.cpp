#include "components/settings_folder_notice.h"

#include "components/text_style.h"
#include "services/settings/settings_file.h"
#include "services/support/support_log.h"
#include "theme/talvex_theme.h"

namespace talvex {

QLabel* makeSettingsFolderNotice(const SettingsFolderState& state, QWidget* parent) {
  const std::optional<QString> advice = settingsFolderAdvice(state);
  if (!advice) return nullptr;
  logSupportEvent(QStringLiteral("settings folder: ") + *advice);
  auto* notice = textLabel(*advice, TextRole::subtitle, Ink::warning, parent);
  notice->setObjectName(QStringLiteral("settingsFolderNotice"));
  notice->setTextFormat(Qt::PlainText);
  notice->setWordWrap(true);
  // The command is there to be copied into an administrator's prompt.
  notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return notice;
}

QLabel* makeSettingsFolderNotice(QWidget* parent) {
  return makeSettingsFolderNotice(readSettingsFolderState(settingsFolderPath(SettingsFileEnvironment::fromProcess())),
                                  parent);
}

}  // namespace talvex
