#include "shell/shell_notice.h"

#include <QEvent>
#include <QPainter>

#include "components/rounded_frame.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {
constexpr int kMarginH = 15;
constexpr int kMarginBottom = 14;
}  // namespace

ShellNotice::ShellNotice(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("shellNotice"));
  setAccessibleName(QStringLiteral("Notice"));
  setWordWrap(true);
  setTextFormat(Qt::PlainText);  // results quote sc.exe's own output
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  setFont(TalvexStyle::font(TextRole::banner));
  setContentsMargins(18, 14, 18, 14);
  // White on the band's success or failure colour, by day and night.
  TalvexStyle::setTextColor(this, Qt::white);
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);  // a coarse timer may end the 4 seconds up to 5 % early
  // A loaded machine has been seen to end the wait early even on a precise timer; the deadline decides.
  connect(&timer_, &QTimer::timeout, this, [this] {
    const qint64 left = deadline_.remainingTime();
    if (left > 0) {
      timer_.start(static_cast<int>(left));
      return;
    }
    hide();
  });
  if (parent) parent->installEventFilter(this);
  hide();
}

void ShellNotice::showNotice(const QString& text, const QColor& background) {
  setText(text);
  setAccessibleDescription(text);
  background_ = background;
  place();
  show();
  raise();
  update();
  deadline_.setRemainingTime(durationMs, Qt::PreciseTimer);
  timer_.start(durationMs);
}

void ShellNotice::place() {
  auto* host = parentWidget();
  if (!host) return;
  const int w = qMax(0, host->width() - 2 * kMarginH);
  const int h = heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height();
  setGeometry(kMarginH, host->height() - h - kMarginBottom, w, h);
}

bool ShellNotice::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return false;
}

void ShellNotice::paintEvent(QPaintEvent* event) {
  {
    QPainter p(this);
    // A soft shadow under the band so it floats over the page.
    paintRoundedFrame(p, QRectF(rect()).adjusted(1, 3, -1, 0), 10, withOpacity(Qt::black, 0.12));
    paintRoundedFrame(p, QRectF(rect()).adjusted(0, 0, 0, -2), 10, background_);
  }
  QLabel::paintEvent(event);
}

}  // namespace talvex
