#include "theme/talvex_style.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

namespace talvex {

namespace {
TalvexStyle* installed = nullptr;

bool fromKeyboard(Qt::FocusReason reason) {
  return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}
}  // namespace

// On the platform's own style, as the application had before it had a style of its own.
TalvexStyle::TalvexStyle() : theme_(&TalvexTheme::of(false)) {
  setObjectName(QStringLiteral("talvexStyle"));
  installed = this;
}

TalvexStyle::~TalvexStyle() {
  if (installed == this) installed = nullptr;
  delete ring_;
}

TalvexStyle* TalvexStyle::instance() { return installed; }

void TalvexStyle::setTheme(bool dark) {
  theme_ = &TalvexTheme::of(dark);
  if (ring_) ring_->update();
}

QColor TalvexStyle::color(ColorRole role, ControlState state) const {
  const QColor base = theme_->color(role);
  switch (state) {
    case ControlState::hover: return base.darker(108);
    case ControlState::pressed: return base.darker(116);
    case ControlState::disabled: return withOpacity(base, 0.6);
    case ControlState::normal:
    case ControlState::focus: break;
  }
  return base;
}

QColor TalvexStyle::focusColor() const { return color(ColorRole::brand, ControlState::focus); }

QWidget* TalvexStyle::focusRingTarget() const { return ring_ && ring_->isVisible() ? ring_->widget() : nullptr; }

void TalvexStyle::polish(QApplication* app) {
  QProxyStyle::polish(app);
  app->installEventFilter(this);
}

void TalvexStyle::unpolish(QApplication* app) {
  app->removeEventFilter(this);
  QProxyStyle::unpolish(app);
}

bool TalvexStyle::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Focus moves to a widget's focus proxy; the ring goes where the focus is.
    if (widget && widget == QApplication::focusWidget()) {
      showRingOn(fromKeyboard(static_cast<QFocusEvent*>(event)->reason()) ? widget : nullptr);
    }
  } else if (event->type() == QEvent::FocusOut && ring_ && watched == ring_->widget()) {
    showRingOn(nullptr);
  }
  return QProxyStyle::eventFilter(watched, event);
}

void TalvexStyle::showRingOn(QWidget* target) {
  if (!target) {
    if (ring_) ring_->setWidget(nullptr);
    return;
  }
  // One ring for the application: it follows the widget it is set on (moves, resizes, hides with it).
  if (!ring_) ring_ = new QFocusFrame(target);
  ring_->setAttribute(Qt::WA_TransparentForMouseEvents);
  ring_->setWidget(target);
}

void TalvexStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
  if (element != CE_FocusFrame) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  const auto* frame = qobject_cast<const QFocusFrame*>(widget);
  const QWidget* target = frame ? frame->widget() : nullptr;
  const QVariant radius = target ? target->property(focusRadiusProperty) : QVariant();
  const qreal r = (radius.isValid() ? radius.toReal() : 10.0) + focusMargin - focusWidth / 2.0;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QPen(focusColor(), focusWidth));
  painter->setBrush(Qt::NoBrush);
  const qreal inset = focusWidth / 2.0;
  painter->drawRoundedRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset), r, r);
  painter->restore();
}

void TalvexStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
  // The ring is the one focus indicator: the base style's dotted rectangles would show on a mouse click too.
  if (element == PE_FrameFocusRect) return;
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int TalvexStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin) return focusMargin;
  return QProxyStyle::pixelMetric(metric, option, widget);
}

}  // namespace talvex
