/*
 * Watches focus events across the application and moves a single QFocusFrame to the control that
 * gained focus from the keyboard. eventFilter decides whether a ring is due, showOn creates, moves
 * or detaches the frame, and the style calls paint to draw it. The filter returns false
 * throughout, so the widgets still receive their focus events.
 */
#include "theme/focus_ring.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QStyleOption>

namespace talvex {

namespace {
bool fromKeyboard(Qt::FocusReason reason) {
  return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}
}  // namespace

// The frame is parented into the window it decorates and may be destroyed with it. The QPointer is
// null by then, which makes this delete harmless and lets showOn create a new frame.
KeyboardFocusRing::~KeyboardFocusRing() { delete frame_; }

void KeyboardFocusRing::watch(QApplication* app) { app->installEventFilter(this); }

void KeyboardFocusRing::unwatch(QApplication* app) { app->removeEventFilter(this); }

QWidget* KeyboardFocusRing::target() const { return frame_ && frame_->isVisible() ? frame_->widget() : nullptr; }

void KeyboardFocusRing::repaint() {
  if (frame_) frame_->update();
}

bool KeyboardFocusRing::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Focus moves to a widget's focus proxy; the ring goes where the focus is.
    if (widget && widget == QApplication::focusWidget()) {
      // Other reasons, such as a mouse click or setFocus() with its default reason, take the ring
      // off.
      showOn(fromKeyboard(static_cast<QFocusEvent*>(event)->reason()) ? widget : nullptr);
    }
  } else if (event->type() == QEvent::FocusOut && frame_ && watched == frame_->widget()) {
    showOn(nullptr);
  }
  return false;
}

void KeyboardFocusRing::showOn(QWidget* target) {
  if (!target) {
    if (frame_) frame_->setWidget(nullptr);
    return;
  }
  if (!frame_) frame_ = new QFocusFrame(target);
  frame_->setAttribute(Qt::WA_TransparentForMouseEvents);
  frame_->setWidget(target);
}

void KeyboardFocusRing::paint(QPainter* painter, const QStyleOption* option, const QWidget* frame,
                              const QColor& colour) {
  const auto* focusFrame = qobject_cast<const QFocusFrame*>(frame);
  const QWidget* target = focusFrame ? focusFrame->widget() : nullptr;
  const QVariant radius = target ? target->property(radiusProperty) : QVariant();
  // This is the radius of the stroke's centre line. With the default 10 it is 10 + 3 - 1 = 12, so
  // the 2-pixel stroke's outer edge curves at 13, the control's radius plus the margin.
  const qreal r = (radius.isValid() ? radius.toReal() : 10.0) + margin - width / 2.0;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QPen(colour, width));
  painter->setBrush(Qt::NoBrush);
  const qreal inset = width / 2.0;
  painter->drawRoundedRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset), r, r);
  painter->restore();
}

}  // namespace talvex
