#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QStyle>

#include "components/action_button.h"
#include "theme/talvex_theme.h"

using namespace talvex;

namespace {

QRgb fillAt(ActionButton& button) {
  const QImage image = button.grab().toImage();
  return image.pixel(image.width() / 2, 3);
}

class ActionButtonRoles : public ::testing::Test {
 protected:
  void SetUp() override { applyTheme(false); }
  void TearDown() override {
    qApp->setStyleSheet({});
    QApplication::setPalette(QApplication::style()->standardPalette());
  }
};

}  // namespace

TEST_F(ActionButtonRoles, AFilledButtonIsFilledInItsRoleAndFollowsANewRole) {
  const TalvexTheme& t = TalvexTheme::current();
  struct Row {
    std::optional<ColorRole> role;
    QColor fill;
  };
  const Row rows[] = {{std::nullopt, t.primary},
                      {ColorRole::whatsApp, t.whatsApp},
                      {ColorRole::success, t.success},
                      {ColorRole::failure, t.failure}};
  ActionButton moving(ActionButton::Kind::Filled, {.text = QStringLiteral("Send")});
  moving.resize(moving.sizeHint());
  moving.show();
  for (const auto& row : rows) {
    ActionButton button(ActionButton::Kind::Filled, {.text = QStringLiteral("Send"), .role = row.role});
    button.resize(button.sizeHint());
    button.show();
    EXPECT_EQ(fillAt(button), row.fill.rgb());
    // A button already on screen takes a new role from its inputs.
    moving.setInputs({.text = QStringLiteral("Send"), .role = row.role});
    EXPECT_EQ(fillAt(moving), row.fill.rgb());
  }
}

TEST_F(ActionButtonRoles, AnIconButtonsGlyphTakesItsRoleAndTheDisabledColourWhenDisabled) {
  ActionButton bin(ActionButton::Kind::Icon, {.icon = QStringLiteral("delete_outline"), .role = ColorRole::failure});
  bin.resize(bin.sizeHint());
  bin.show();
  // The glyph as the button shows it: its most opaque pixel.
  const auto glyph = [&bin] {
    QRgb best = 0;
    for (const QLabel* label : bin.findChildren<QLabel*>()) {
      if (label->isHidden() || label->pixmap().isNull()) continue;
      const QImage image = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          if (qAlpha(image.pixel(x, y)) > qAlpha(best)) best = image.pixel(x, y);
        }
      }
    }
    return QColor(qRed(best), qGreen(best), qBlue(best));
  };
  EXPECT_EQ(glyph(), TalvexTheme::current().failure);
  bin.setInputs({.icon = QStringLiteral("delete_outline"), .enabled = false, .role = ColorRole::failure});
  EXPECT_EQ(glyph(), TalvexTheme::current().disabled);
}

namespace {

QString hex(const QColor& c) { return c.name(QColor::HexArgb); }

// The sheets the cards' header buttons had when each page wrote its own.
QString outlinedCardSheet(const QColor& text, const QColor& wash) {
  const TalvexTheme& t = TalvexTheme::current();
  return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 10px;"
                        " padding: 0 16px; }QPushButton:hover { background: %4; }")
      .arg(hex(text), hex(t.surface), hex(t.outline), hex(withOpacity(wash, 0.08)));
}

QString filledCardSheet(const QColor& fill) {
  return QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 10px;"
                        " padding: 0 18px; }QPushButton:hover { background: %2; }")
      .arg(hex(fill), hex(fill.darker(108)));
}

}  // namespace

TEST_F(ActionButtonRoles, ACompactOutlinedButtonKeepsTheCardsOutlinedSheetInEitherTheme) {
  for (const bool dark : {false, true}) {
    applyTheme(dark);
    const TalvexTheme& t = TalvexTheme::current();
    ActionButton plain(ActionButton::Kind::CompactOutlined, {.icon = QStringLiteral("refresh"), .text = QStringLiteral("Re-Probe")});
    EXPECT_EQ(plain.styleSheet(), outlinedCardSheet(t.ink, t.primary)) << dark;
    ActionButton red(ActionButton::Kind::CompactOutlined,
                     {.icon = QStringLiteral("logout"), .text = QStringLiteral("Unpair WhatsApp"), .role = ColorRole::failure});
    EXPECT_EQ(red.styleSheet(), outlinedCardSheet(t.failure, t.failure)) << dark;
    // The push button itself draws text and icon: no labels, no spinner, its own size.
    EXPECT_EQ(red.text(), QStringLiteral("Unpair WhatsApp"));
    EXPECT_EQ(red.accessibleName(), QStringLiteral("Unpair WhatsApp"));
    EXPECT_FALSE(red.icon().isNull());
    EXPECT_EQ(red.iconSize(), QSize(18, 18));
    EXPECT_TRUE(red.findChildren<QLabel*>().isEmpty());
    EXPECT_FALSE(red.showsSpinner());
    EXPECT_EQ(red.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(red.sizePolicy().horizontalPolicy(), QPushButton().sizePolicy().horizontalPolicy());
    EXPECT_EQ(red.sizeHint(), red.QPushButton::sizeHint());
  }
}

TEST_F(ActionButtonRoles, ACompactFilledButtonIsFilledInItsRoleAndFollowsANewOne) {
  const TalvexTheme& t = TalvexTheme::current();
  ActionButton copy(ActionButton::Kind::CompactFilled, {.icon = QStringLiteral("content_copy"), .text = QStringLiteral("Copy Report")});
  copy.resize(copy.sizeHint().width(), 40);
  copy.show();
  EXPECT_EQ(copy.styleSheet(), filledCardSheet(t.primary));
  EXPECT_EQ(fillAt(copy), t.primary.rgb());
  copy.setInputs({.icon = QStringLiteral("check"), .text = QStringLiteral("Copied!"), .role = ColorRole::success});
  EXPECT_EQ(copy.styleSheet(), filledCardSheet(t.success));
  EXPECT_EQ(fillAt(copy), t.success.rgb());
  EXPECT_EQ(copy.shownText(), QStringLiteral("Copied!"));
  EXPECT_EQ(copy.accessibleName(), QStringLiteral("Copied!"));
  // Busy: the busy text, and no press.
  copy.setInputs({.text = QStringLiteral("Copy Report"), .busy = true, .busyText = QStringLiteral("Copying...")});
  EXPECT_EQ(copy.text(), QStringLiteral("Copying..."));
  EXPECT_FALSE(copy.isEnabled());
}

TEST_F(ActionButtonRoles, AHeaderOutlinedButtonPaintsItsGlyphInItsRoleOrInkAndIsFocusedByTabOnly) {
  for (const bool dark : {false, true}) {
    const TalvexTheme& t = TalvexTheme::of(dark);
    TalvexTheme::setCurrent(dark);
    ActionButton stop(ActionButton::Kind::HeaderOutlined,
                      {.icon = QStringLiteral("stop"), .text = QStringLiteral("Stop"), .role = ColorRole::failure});
    ActionButton restart(ActionButton::Kind::HeaderOutlined,
                         {.icon = QStringLiteral("restart_alt"), .text = QStringLiteral("Restart")});
    EXPECT_EQ(stop.iconColor(), t.failure) << dark;
    EXPECT_EQ(restart.iconColor(), t.ink) << dark;
    EXPECT_EQ(restart.labelColor(), t.strongInk) << dark;
    EXPECT_EQ(stop.focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(stop.sizeHint().height(), 38);
    EXPECT_TRUE(stop.findChildren<QLabel*>().isEmpty());
    stop.setInputs({.icon = QStringLiteral("stop"), .text = QStringLiteral("Stop"), .enabled = false,
                    .role = ColorRole::failure});
    EXPECT_EQ(stop.iconColor(), t.disabled) << dark;
    EXPECT_EQ(stop.labelColor(), t.disabled) << dark;
    // Painted on the surface inside the outline.
    stop.resize(stop.sizeHint());
    const QImage image = stop.grab().toImage();
    EXPECT_EQ(QColor(image.pixel(image.width() / 2, 0)), t.outline) << dark;
    EXPECT_EQ(QColor(image.pixel(image.width() - 4, image.height() / 2)), t.surface) << dark;
  }
  TalvexTheme::setCurrent(false);
}

TEST_F(ActionButtonRoles, AHeaderFilledButtonTurnsBusyWithoutChangingItsWidth) {
  const ActionButton::Inputs idle{.icon = QStringLiteral("save"), .text = QStringLiteral("Save Settings"),
                                  .busyText = QStringLiteral("Saving...")};
  ActionButton save(ActionButton::Kind::HeaderFilled, idle);
  save.resize(save.sizeHint());
  save.show();
  const int width = save.sizeHint().width();
  EXPECT_EQ(fillAt(save), TalvexTheme::current().primary.rgb());
  EXPECT_FALSE(save.showsSpinner());
  auto busy = idle;
  busy.busy = true;
  save.setInputs(busy);
  EXPECT_EQ(save.shownText(), QStringLiteral("Saving..."));
  EXPECT_EQ(save.accessibleName(), QStringLiteral("Saving..."));
  EXPECT_TRUE(save.showsSpinner());
  EXPECT_FALSE(save.isEnabled());
  EXPECT_EQ(save.sizeHint().width(), width);
  save.setInputs(idle);
  EXPECT_EQ(save.shownText(), QStringLiteral("Save Settings"));
  EXPECT_FALSE(save.showsSpinner());
}
