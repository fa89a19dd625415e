/*
 * Shows buttons under the application's style, grabs them into images and compares chosen pixels
 * with the theme's colours, next to direct checks of text, size hint and focus policy. The fixture
 * sets the light theme before a test and clears the application-wide style sheet and palette after
 * it. fillAt, shows and blends read colours at three levels of strictness: one exact pixel, an
 * exact pixel anywhere, and a mix within rounding. Tests that cover both themes switch the theme
 * first and build their buttons afterwards, so the expected colours and the painted ones come from
 * the same theme.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyle>

#include "components/action_button.h"
#include "shell/chrome/header_button.h"
#include "theme/talvex_theme.h"
#include "theme/talvex_style.h"

using namespace talvex;

namespace {

// Samples the middle column three pixels down: row 0 would hit an outline, while the centre rows
// would hit the glyph or the text.
QRgb fillAt(QPushButton& button) {
  const QImage image = button.grab().toImage();
  return image.pixel(image.width() / 2, 3);
}

class ActionButtonRoles : public ::testing::Test {
 protected:
  void SetUp() override { TalvexStyle::setTheme(false); }
  // Style sheet and palette belong to the whole process, so without this reset they would leak
  // into tests that run later.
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
  // No role stands for the button's own default, which for a filled button is the primary colour.
  const Row rows[] = {{std::nullopt, t.primary},
                      {ColorRole::whatsApp, t.whatsApp},
                      {ColorRole::success, t.success},
                      {ColorRole::failure, t.failure}};
  // Lives across the loop and so enters a row still wearing the previous role. A colour fixed when
  // the button was first shown would pass on the fresh button below and fail on this one.
  ActionButton moving(ActionButton::Kind::Filled, {}, QStringLiteral("Send"));
  moving.resize(moving.sizeHint());
  moving.show();
  for (const auto& row : rows) {
    ActionButton button(ActionButton::Kind::Filled, {}, QStringLiteral("Send"));
    button.setColorRole(row.role);
    button.resize(button.sizeHint());
    button.show();
    EXPECT_EQ(fillAt(button), row.fill.rgb());
    // A button already on screen takes a new role.
    moving.setColorRole(row.role);
    EXPECT_EQ(fillAt(moving), row.fill.rgb());
  }
}

TEST_F(ActionButtonRoles, AnIconButtonsGlyphTakesItsRoleAndTheDisabledColourWhenDisabled) {
  ActionButton bin(ActionButton::Kind::Icon, QStringLiteral("delete_outline"), {});
  bin.setColorRole(ColorRole::failure);
  bin.resize(bin.sizeHint());
  bin.show();
  // The glyph as the button shows it: its most opaque pixel.
  const auto glyph = [&bin] {
    // Starts fully transparent, so any pixel with some alpha replaces it. If no label shows a
    // pixmap it stays 0, the result is black, and the comparison fails unless the theme colour is
    // black too.
    QRgb best = 0;
    for (const IconLabel* label : bin.findChildren<IconLabel*>()) {
      if (label->isHidden() || label->shownPixmap().isNull()) continue;
      const QImage image = label->shownPixmap().toImage().convertToFormat(QImage::Format_ARGB32);
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          // The strict comparison keeps the first of several equally opaque pixels. Antialiased
          // edges lose to the solid middle of a stroke.
          if (qAlpha(image.pixel(x, y)) > qAlpha(best)) best = image.pixel(x, y);
        }
      }
    }
    // Drops the alpha, because the theme colour it is compared with is opaque.
    return QColor(qRed(best), qGreen(best), qBlue(best));
  };
  EXPECT_EQ(glyph(), TalvexTheme::current().failure);
  // The failure role is still set here, so the next check proves that the disabled colour wins
  // over a role.
  bin.setAvailable(false);
  EXPECT_EQ(glyph(), TalvexTheme::current().disabled);
}

namespace {

// Whether the image shows `color` exactly somewhere (a glyph's solid middle, a text's stems).
bool shows(const QImage& image, const QColor& color) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // rgb() carries full alpha and the match is exact, so blended edge pixels do not count; one
      // solid pixel is enough.
      if (image.pixel(x, y) == color.rgb()) return true;
    }
  }
  return false;
}

// `wash` over `under`, as a translucent fill lands on an opaque one (within rounding).
bool blends(QRgb seen, const QColor& under, const QColor& wash) {
  // With a at 0.08, a channel of 255 under a wash channel of 0 gives 255 * 0.92 = 234.6; 234 to
  // 236 pass, 233 and 237 do not.
  const double a = wash.alphaF();
  const auto near = [&](int s, int u, int w) { return qAbs(s - (u * (1 - a) + w * a)) <= 1.5; };
  return near(qRed(seen), under.red(), wash.red()) && near(qGreen(seen), under.green(), wash.green()) &&
         near(qBlue(seen), under.blue(), wash.blue());
}

// The button as the style paints it under the mouse, on `under`.
QImage hovered(ActionButton& button, const QColor& under) {
  QImage image(button.size(), QImage::Format_ARGB32);
  // The hover fill can be translucent, so the result depends on what lies below; a known colour
  // makes it predictable.
  image.fill(under);
  QStyleOptionButton option;
  option.initFrom(&button);
  // No real pointer is involved: the hover flag is added by hand to the state that initFrom copied
  // from the button.
  option.state |= QStyle::State_MouseOver;
  option.text = button.text();
  QPainter p(&image);
  button.style()->drawControl(QStyle::CE_PushButton, &option, &p, &button);
  return image;
}

}  // namespace

TEST_F(ActionButtonRoles, ACompactOutlinedButtonKeepsTheCardsOutlinedLookInEitherTheme) {
  for (const bool dark : {false, true}) {
    TalvexStyle::setTheme(dark);
    const TalvexTheme& t = TalvexTheme::current();
    ActionButton plain(ActionButton::Kind::CompactOutlined, QStringLiteral("refresh"), QStringLiteral("Re-Probe"));
    ActionButton red(ActionButton::Kind::CompactOutlined, QStringLiteral("logout"), QStringLiteral("Unpair WhatsApp"));
    red.setColorRole(ColorRole::failure);
    // The surface in the outline, the glyph and text in the ink (or the role), a wash of the brand colour (or
    // the role) under the mouse.
    for (auto [button, ink] : {std::pair{&plain, t.ink}, std::pair{&red, t.failure}}) {
      button->resize(button->sizeHint().width(), 40);
      const QImage look = button->grab().toImage();
      EXPECT_EQ(look.pixel(look.width() / 2, 0), t.outline.rgb()) << dark;
      EXPECT_EQ(look.pixel(look.width() / 2, 3), t.surface.rgb()) << dark;
      EXPECT_TRUE(shows(look, ink)) << dark;
      const QImage hover = hovered(*button, t.cardColor);
      // The plain button's wash is the primary colour although its glyph and text use the ink, so
      // the ink from the pair cannot serve for both checks.
      const QColor wash = withOpacity(button == &plain ? t.primary : t.failure, 0.08);
      EXPECT_TRUE(blends(hover.pixel(hover.width() / 2, 3), t.cardColor, wash)) << dark;
    }
    // The push button itself draws text and icon: no labels, no spinner, its own size.
    EXPECT_EQ(red.text(), QStringLiteral("Unpair WhatsApp"));
    EXPECT_EQ(red.accessibleName(), QStringLiteral("Unpair WhatsApp"));
    EXPECT_FALSE(red.icon().isNull());
    EXPECT_EQ(red.iconSize(), QSize(18, 18));
    EXPECT_TRUE(red.findChildren<QLabel*>().isEmpty());
    EXPECT_FALSE(red.showsSpinner());
    EXPECT_EQ(red.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(red.sizePolicy().horizontalPolicy(), QPushButton().sizePolicy().horizontalPolicy());
    // The qualified call bypasses any override, so this holds only while a compact button keeps
    // the size QPushButton computes.
    EXPECT_EQ(red.sizeHint(), red.QPushButton::sizeHint());
  }
}

TEST_F(ActionButtonRoles, ACompactFilledButtonIsFilledInItsRoleAndFollowsANewOne) {
  const TalvexTheme& t = TalvexTheme::current();
  ActionButton copy(ActionButton::Kind::CompactFilled, QStringLiteral("content_copy"), QStringLiteral("Copy Report"));
  copy.resize(copy.sizeHint().width(), 40);
  copy.show();
  EXPECT_EQ(fillAt(copy), t.primary.rgb());
  EXPECT_TRUE(shows(copy.grab().toImage(), Qt::white));
  // A step darker under the mouse.
  EXPECT_EQ(hovered(copy, t.cardColor).pixel(copy.width() / 2, 3), t.primary.darker(108).rgb());
  // Icon, label and role change on the button already shown, without a new resize, so the sampled
  // middle column stays the same.
  copy.setIconName(QStringLiteral("check"));
  copy.setLabel(QStringLiteral("Copied!"));
  copy.setColorRole(ColorRole::success);
  EXPECT_EQ(fillAt(copy), t.success.rgb());
  EXPECT_EQ(copy.shownText(), QStringLiteral("Copied!"));
  EXPECT_EQ(copy.accessibleName(), QStringLiteral("Copied!"));
  // Busy: the busy text, and no press.
  copy.setIconName({});
  copy.setLabel(QStringLiteral("Copy Report"));
  copy.setColorRole(std::nullopt);
  copy.setBusyLabel(QStringLiteral("Copying..."));
  copy.setBusy(true);
  EXPECT_EQ(copy.text(), QStringLiteral("Copying..."));
  EXPECT_FALSE(copy.isEnabled());
}

TEST_F(ActionButtonRoles, AHeaderOutlinedButtonPaintsItsGlyphInItsRoleOrInkAndIsFocusedByTabOnly) {
  for (const bool dark : {false, true}) {
    const TalvexTheme& t = TalvexTheme::of(dark);
    TalvexStyle::setTheme(dark);
    HeaderButton stop(HeaderButton::Kind::Outlined, QStringLiteral("stop"), QStringLiteral("Stop"));
    stop.setColorRole(ColorRole::failure);
    HeaderButton restart(HeaderButton::Kind::Outlined, QStringLiteral("restart_alt"), QStringLiteral("Restart"));
    EXPECT_EQ(stop.iconColor(), t.failure) << dark;
    EXPECT_EQ(restart.iconColor(), t.ink) << dark;
    EXPECT_EQ(restart.labelColor(), t.strongInk) << dark;
    EXPECT_EQ(stop.focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(stop.sizeHint().height(), 38);
    EXPECT_TRUE(stop.findChildren<QLabel*>().isEmpty());
    // Overrides the failure role for the glyph and also greys the label.
    stop.setAvailable(false);
    EXPECT_EQ(stop.iconColor(), t.disabled) << dark;
    EXPECT_EQ(stop.labelColor(), t.disabled) << dark;
    // Painted on the surface inside the outline.
    stop.resize(stop.sizeHint());
    const QImage image = stop.grab().toImage();
    EXPECT_EQ(QColor(image.pixel(image.width() / 2, 0)), t.outline) << dark;
    // Four pixels from the right edge at mid-height lies inside the border and to the right of the
    // label.
    EXPECT_EQ(QColor(image.pixel(image.width() - 4, image.height() / 2)), t.surface) << dark;
  }
  // The loop ends on the dark theme, and TearDown resets just the style sheet and palette, so the
  // light theme is put back here.
  TalvexStyle::setTheme(false);
}

TEST_F(ActionButtonRoles, AHeaderFilledButtonTurnsBusyWithoutChangingItsWidth) {
  HeaderButton save(HeaderButton::Kind::Filled, QStringLiteral("save"), QStringLiteral("Save Settings"));
  // Set before the width is measured, so both size hints compared below are taken with the two
  // labels known.
  save.setBusyLabel(QStringLiteral("Saving..."));
  save.resize(save.sizeHint());
  save.show();
  const int width = save.sizeHint().width();
  EXPECT_EQ(fillAt(save), TalvexTheme::current().primary.rgb());
  EXPECT_FALSE(save.showsSpinner());
  save.setBusy(true);
  EXPECT_EQ(save.shownText(), QStringLiteral("Saving..."));
  EXPECT_EQ(save.accessibleName(), QStringLiteral("Saving..."));
  EXPECT_TRUE(save.showsSpinner());
  EXPECT_FALSE(save.isEnabled());
  // The label and the spinner have both changed by now; an equal hint means that neighbours in a
  // layout do not shift when saving starts.
  EXPECT_EQ(save.sizeHint().width(), width);
  save.setBusy(false);
  EXPECT_EQ(save.shownText(), QStringLiteral("Save Settings"));
  EXPECT_FALSE(save.showsSpinner());
}
