#include "shell/chrome/status_pill.h"

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>

#include "components/rounded_frame.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {
constexpr int kPadLeft = 12;
constexpr int kPadRight = 12;
constexpr int kPadV = 7;
constexpr int kDot = 8;
constexpr int kGap = 8;
constexpr double kGlowBlur = 6.0;
constexpr double kGlowSpread = 1.0;
// A four-second glow moves its opacity by under 5 % a frame at 6 frames a second, which reads as smooth on an
// 8-pixel dot; each frame costs a round trip to the display server, so fewer frames is most of the idle cost.
constexpr int kPulseFrameMs = 160;
}  // namespace

// One clock and one timer for every pulsing pill: the pills of a window share the phase and repaint in the
// same frame, and nothing wakes while no pill pulses.
class PulseBeat {
 public:
  static PulseBeat& instance() {
    static PulseBeat beat;
    return beat;
  }

  [[nodiscard]] int phaseMs() const { return static_cast<int>(clock_.elapsed() % (2 * StatusPill::pulseHalfPeriodMs)); }
  [[nodiscard]] bool isRunning() const { return timer_.isActive(); }

  // Returns the phase the pills on the beat show now, for the joining pill's first frame.
  int join(StatusPill* pill) {
    if (!timer_.isActive()) {
      shownPhase_ = phaseMs();
      timer_.start();
    }
    if (!pills_.contains(pill)) pills_.append(pill);
    return shownPhase_;
  }

  void leave(StatusPill* pill) {
    pills_.removeOne(pill);
    if (pills_.isEmpty()) timer_.stop();
  }

 private:
  PulseBeat() {
    clock_.start();
    timer_.setInterval(kPulseFrameMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      shownPhase_ = phaseMs();
      for (StatusPill* pill : std::as_const(pills_)) pill->advancePulse(shownPhase_);
    });
  }

  QElapsedTimer clock_;
  QTimer timer_;
  QList<StatusPill*> pills_;
  int shownPhase_ = 0;
};

StatusPill::StatusPill(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_StyledBackground, false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  // 0 -> 1 over 2 s, then back to 0 over 2 s: one linear ping-pong pulse of 4 s, repeated by the beat's clock.
  anim_.setStartValue(0.0);
  anim_.setKeyValueAt(0.5, 1.0);
  anim_.setEndValue(0.0);
  anim_.setDuration(2 * pulseHalfPeriodMs);
  anim_.setEasingCurve(QEasingCurve::Linear);
}

StatusPill::~StatusPill() {
  if (pulsing_) PulseBeat::instance().leave(this);
}

bool StatusPill::isBeatRunning() { return PulseBeat::instance().isRunning(); }

void StatusPill::updatePulsing() {
  const bool pulse = active_ && shown_;
  if (pulse == pulsing_) return;
  pulsing_ = pulse;
  if (pulse) {
    anim_.setCurrentTime(PulseBeat::instance().join(this));  // in phase from its first frame
    update(dotArea());
  } else {
    PulseBeat::instance().leave(this);
  }
}

void StatusPill::advancePulse(int phaseMs) {
  anim_.setCurrentTime(phaseMs);
  update(dotArea());
}

void StatusPill::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  shown_ = true;
  updatePulsing();
}

void StatusPill::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  shown_ = false;
  updatePulsing();
}

void StatusPill::setLabel(const QString& label) {
  if (label == label_) return;
  label_ = label;
  setAccessibleName(label_);
  changed();
}

void StatusPill::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  changed();
}

void StatusPill::setActiveRole(ColorRole role) {
  if (role == activeRole_) return;
  activeRole_ = role;
  changed();
}

void StatusPill::changed() {
  updatePulsing();
  updateGeometry();
  update();
}

QColor StatusPill::effectiveColor() const { return TalvexTheme::current().color(effectiveRole()); }

double StatusPill::pulse() const {
  const QVariant v = anim_.currentValue();
  return v.isValid() ? v.toDouble() : 0.0;
}

QColor StatusPill::dotFill() const {
  const QColor c = effectiveColor();
  return active_ ? withOpacity(c, 0.4 + 0.6 * pulse()) : withOpacity(c, 1.0);
}

QColor StatusPill::dotGlow() const {
  return active_ ? withOpacity(effectiveColor(), 0.5 * pulse()) : QColor(Qt::transparent);
}

QColor StatusPill::frameBackground() const { return TalvexStyle::pillFill(effectiveColor()); }

QColor StatusPill::frameBorder() const { return TalvexStyle::pillBorder(effectiveColor()); }

QFont StatusPill::labelFont() const {
  static const QFont font = textStyle(TextRole::notice).font();
  return font;
}

QSize StatusPill::sizeHint() const {
  const QFontMetrics fm(labelFont());
  return {kPadLeft + kDot + kGap + fm.horizontalAdvance(label_) + kPadRight, kPadV * 2 + qMax(fm.height(), kDot)};
}

QSize StatusPill::minimumSizeHint() const { return {kPadLeft + kDot + kGap + kPadRight, sizeHint().height()}; }

QPointF StatusPill::dotCenter() const { return {kPadLeft + kDot / 2.0, height() / 2.0}; }

QRect StatusPill::labelRect() const {
  const int x = kPadLeft + kDot + kGap;
  return {x, 0, qMax(0, width() - x - kPadRight), height()};
}

QRect StatusPill::dotArea() const {
  const int reach = static_cast<int>(kDot / 2.0 + kGlowSpread + kGlowBlur) + 1;
  const QPointF c = dotCenter();
  // Left of the label (the glow ends before it): a frame of the pulse then never lays out and draws the text.
  const QRect beforeLabel(0, 0, labelRect().x(), height());
  return QRect(qFloor(c.x()) - reach, qFloor(c.y()) - reach, 2 * reach + 1, 2 * reach + 1).intersected(beforeLabel);
}

QString StatusPill::shownLabel() const {
  // Eliding shapes the whole text; the pulse repaints many times a second, the label seldom changes.
  const int width = labelRect().width();
  if (width != elidedWidth_ || label_ != elidedFrom_) {
    elided_ = QFontMetrics(labelFont()).elidedText(label_, Qt::ElideRight, width);
    elidedFrom_ = label_;
    elidedWidth_ = width;
  }
  return elided_;
}

QPoint StatusPill::glowOrigin() const {
  const QPointF c = dotCenter();
  const double outer = kDot / 2.0 + kGlowSpread + kGlowBlur;
  return {qFloor(c.x() - outer), qFloor(c.y() - outer)};
}

const QImage& StatusPill::glowImage() const {
  const QColor glow = withOpacity(effectiveColor(), 0.5);
  const qreal dpr = devicePixelRatioF();
  const QPointF c = dotCenter() - QPointF(glowOrigin());
  if (glow_.isNull() || glowColor_ != glow || glow_.devicePixelRatio() != dpr || glowCenter_ != c) {
    // The halo around the dot, spread 1 and blurred over 6 pixels, at the origin's sub-pixel offset.
    const double inner = kDot / 2.0 + kGlowSpread;
    const double outer = inner + kGlowBlur;
    const int side = qCeil(2 * outer) + 2;
    glow_ = QImage(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
    glow_.setDevicePixelRatio(dpr);
    glow_.fill(Qt::transparent);
    QPainter g(&glow_);
    g.setRenderHint(QPainter::Antialiasing);
    QRadialGradient gradient(c, outer);
    QColor clear = glow;
    clear.setAlpha(0);
    gradient.setColorAt(0.0, glow);
    gradient.setColorAt(inner / outer, glow);
    gradient.setColorAt(1.0, clear);
    g.setPen(Qt::NoPen);
    g.setBrush(gradient);
    g.drawEllipse(c, outer, outer);
    glowColor_ = glow;
    glowCenter_ = c;
  }
  return glow_;
}

void StatusPill::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipRegion(event->region());

  const double radius = qMin(20.0, frameRect(rect()).height() / 2.0);
  paintRoundedFrame(p, rect(), radius, frameBackground(), QPen(frameBorder(), 1));

  const QPointF c = dotCenter();
  if (active_) {
    // The glow at its full strength is drawn once; each frame lays it down at the pulse's opacity (a gradient
    // filled anew each frame costs several times more, Qt spreading its spans over worker threads).
    const QImage& glow = glowImage();
    p.setOpacity(pulse());
    p.drawImage(glowOrigin(), glow);
    p.setOpacity(1.0);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(dotFill());
  p.drawEllipse(c, kDot / 2.0, kDot / 2.0);

  const QRect lr = labelRect();
  if (event->rect().intersects(lr)) {
    p.setFont(labelFont());
    p.setPen(effectiveColor());
    p.drawText(lr, Qt::AlignVCenter | Qt::AlignLeft, shownLabel());
  }
}

}  // namespace talvex
