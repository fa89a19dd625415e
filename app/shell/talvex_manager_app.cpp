/*
 * Fills the root widget with the main shell and runs the theme toggle as a cross-fade. A toggle
 * request from the shell reaches toggleTheme, which grabs the window as it looks, switches the
 * style's theme and passes the picture to crossFadeFrom. There the picture lies over the newly
 * themed shell while one animation, reused for each fade, takes its opacity from 1 to 0.
 */
#include "shell/talvex_manager_app.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include "shell/main_shell.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

namespace talvex {

TalvexManagerApp::TalvexManagerApp(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("talvexManagerApp"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  fade_ = new QPropertyAnimation(this);
  fade_->setPropertyName("opacity");
  fade_->setDuration(kThemeFadeMs);
  fade_->setStartValue(1.0);
  fade_->setEndValue(0.0);
  fade_->setEasingCurve(QEasingCurve::Linear);
  connect(fade_, &QPropertyAnimation::finished, this, [this] {
    if (fadeOverlay_) fadeOverlay_->deleteLater();
  });

  // setTheme installs the application style when there is none yet, so it runs before MainShell
  // builds its widgets.
  TalvexStyle::setTheme(false);
  shell_ = new MainShell(this);
  connect(shell_, &MainShell::themeToggleRequested, this, &TalvexManagerApp::toggleTheme);
  layout->addWidget(shell_);
}

TalvexManagerApp::~TalvexManagerApp() = default;

void TalvexManagerApp::toggleTheme() {
  // Snapshot before the change: it is what the operator sees until the fade has run.
  const QPixmap oldLook = isVisible() ? grab() : QPixmap();
  TalvexStyle::setTheme(!isDark());
  // A hidden window leaves the snapshot null, and the theme then changes without a fade.
  if (!oldLook.isNull()) crossFadeFrom(oldLook);
}

bool TalvexManagerApp::isDark() const { return TalvexStyle::isDark(); }

void TalvexManagerApp::crossFadeFrom(const QPixmap& oldLook) {
  // Qt refuses a new target while the animation runs, so it stops first. stop() does not emit
  // finished, so an overlay cut off in mid-fade is deleted here instead.
  fade_->stop();
  if (fadeOverlay_) fadeOverlay_->deleteLater();

  auto* overlay = new QLabel(this);
  overlay->setObjectName(QStringLiteral("themeCrossFade"));
  overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
  overlay->setPixmap(oldLook);
  overlay->setGeometry(rect());
  auto* opacity = new QGraphicsOpacityEffect(overlay);
  opacity->setOpacity(1.0);
  // The overlay now owns the effect, and deleting the overlay deletes both.
  overlay->setGraphicsEffect(opacity);
  overlay->show();
  overlay->raise();
  fadeOverlay_ = overlay;

  fade_->setTargetObject(opacity);
  fade_->start();
}

void TalvexManagerApp::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), TalvexTheme::current().scaffold);
}

void TalvexManagerApp::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (fadeOverlay_) fadeOverlay_->setGeometry(rect());
}

}  // namespace talvex
