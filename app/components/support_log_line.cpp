#include "components/support_log_line.h"

#include <QDir>
#include <QLabel>

#include "components/long_text.h"
#include "components/text_style.h"
#include "services/support/support_log.h"
#include "theme/talvex_theme.h"

namespace talvex {

QLabel* makeSupportLogLine(QWidget* parent) {
  const auto log = installedSupportLog();
  if (!log) return nullptr;
  auto* line = textLabel(QStringLiteral("Support log folder: ") + QDir::toNativeSeparators(log->folder()),
                         TextRole::subtitle, Ink::muted, parent);
  line->setObjectName(QStringLiteral("supportLogFolder"));
  line->setTextFormat(Qt::PlainText);
  line->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A deep ProgramData path keeps both its ends.
  elideLongText(line, Qt::ElideMiddle);
  return line;
}

}  // namespace talvex
