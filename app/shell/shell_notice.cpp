#include "shell/shell_notice.h"

#include <QEvent>
#include <QPainter>
#include <QPushButton>

#include "components/rounded_frame.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {
constexpr int kMarginH = 15;
constexpr int kMarginBottom = 14;
constexpr int kTextMargin = 18;

// White text in a white outline, on the band's own colour by day and night.
class NoticeActionButton : public QPushButton {
 public:
  explicit NoticeActionButton(QWidget* parent) : QPushButton(parent) {}
  QSize sizeHint() const override {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 28, fm.height() + 14};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withOpacity(Qt::white, 0.85), 1));
    p.setBrush(withOpacity(Qt::white, isDown() ? 0.28 : underMouse() || hasFocus() ? 0.18 : 0.08));
    p.drawRoundedRect(r, 8, 8);
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};
}  // namespace

ShellNotice::ShellNotice(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("shellNotice"));
  setAccessibleName(QStringLiteral("Notice"));
  setWordWrap(true);
  setTextFormat(Qt::PlainText);  // results quote sc.exe's own output
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  setFont(TalvexStyle::font(TextRole::banner));
  setContentsMargins(kTextMargin, 14, kTextMargin, 14);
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
    // An operator reaching for "Undo" keeps the notice until the pointer or the focus leaves it.
    if (action_->isVisible() && (underMouse() || action_->hasFocus())) {
      timer_.start(500);
      return;
    }
    hide();
    dropAction();
  });
  action_ = new NoticeActionButton(this);
  action_->setObjectName(QStringLiteral("shellNoticeAction"));
  action_->setCursor(Qt::PointingHandCursor);
  action_->setFont(TalvexStyle::font(TextRole::button));
  action_->hide();
  connect(action_, &QPushButton::clicked, this, [this] {
    auto action = onAction_;
    hide();
    dropAction();
    if (action) action();
  });
  if (parent) parent->installEventFilter(this);
  hide();
}

void ShellNotice::showNotice(const QString& text, const QColor& background) {
  dropAction();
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

void ShellNotice::offerAction(const QString& label, std::function<void()> action) {
  onAction_ = std::move(action);
  action_->setText(label);
  action_->setAccessibleName(label);
  action_->adjustSize();
  setContentsMargins(kTextMargin, 14, kTextMargin + action_->sizeHint().width() + 12, 14);
  action_->show();
  place();
}

void ShellNotice::dropAction() {
  if (!action_ || !onAction_) return;
  onAction_ = nullptr;
  action_->hide();
  setContentsMargins(kTextMargin, 14, kTextMargin, 14);
}

void ShellNotice::place() {
  auto* host = parentWidget();
  if (!host) return;
  const int w = qMax(0, host->width() - 2 * kMarginH);
  const int h = heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height();
  setGeometry(kMarginH, host->height() - h - kMarginBottom, w, h);
  if (action_ && action_->isVisible()) {
    const QSize b = action_->sizeHint();
    action_->setGeometry(w - kTextMargin - b.width() + 6, (h - 2 - b.height()) / 2, b.width(), b.height());
  }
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
