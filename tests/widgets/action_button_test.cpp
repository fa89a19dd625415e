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
