/*
 * Builds and paints the left column, and turns one set of inputs into the state of its children.
 * The constructor lays out the widgets once, with blank navigation entries, and ends with
 * setInputs(), which fills them; later updates reuse the same widgets. A click travels from the
 * entry through its onTap to the sidebar's onSelect with the entry's index. Nothing here changes
 * the selection by itself, so the look follows only when setInputs() is called with a new
 * selectedIndex. Colours that depend on the theme are read at paint time.
 */
#include "components/sidebar.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

#include "components/icon.h"
#include "theme/assets.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {

const QColor kWhite65 = withOpacity(Qt::white, 0.65);
const QColor kWhite60 = withOpacity(Qt::white, 0.60);
const QColor kWhite70 = withOpacity(Qt::white, 0.70);

// Mixes alpha along with the colour channels. Between 65 % white and opaque white only alpha
// moves: t = 0.5 gives about 82.5 % white. Callers pass the selection value, which stays within 0
// to 1 because the easing curve does not overshoot.
QColor lerp(const QColor& a, const QColor& b, double t) {
  const auto mix = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
  return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                          mix(a.alphaF(), b.alphaF()));
}

QFont brandFont(int px, QFont::Weight weight) {
  QFont f(QString::fromLatin1(fontFamily));
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

// The colour goes into the sheet as #AARRGGBB, since the plain name would drop the alpha of the
// translucent whites. The sheet names no family, so setFont() supplies that, with size and weight
// repeated to match.
QLabel* makeLabel(const QString& text, int px, int weight, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);  // the bridge's version shows here; never markup
  l->setText(text);
  // A widget's own sheet wins over the application sheet, which sets the theme's ink for every widget.
  l->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: %2px; font-weight: %3; background: transparent; }")
                       .arg(color.name(QColor::HexArgb))
                       .arg(px)
                       .arg(weight));
  l->setFont(brandFont(px, static_cast<QFont::Weight>(weight)));
  return l;
}

// Ease-out: cubic Bezier (0, 0) (0.58, 1) (not the standard "ease", (0.25, 0.1) (0.25, 1)).
QEasingCurve easeOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
  return curve;
}

struct NavEntry {
  const char* label;
  const char* icon;
};
// The position here is the entry's identity: it is compared with selectedIndex, passed to onSelect
// and used for the same slot in kNavObjectNames and items_. Reordering means changing the object
// names and kWhatsAppIndex too. An array with fewer than itemCount initializers still compiles and
// ends in null pointers.
constexpr NavEntry kNavEntries[Sidebar::itemCount] = {
    {"Printer Setup", "print"},
    {"Receipt Layout", "receipt_long"},
    {"WhatsApp Service", "chat"},
    {"Security & Origins", "shield"},
    {"Diagnostics & Logs", "monitor_heart"},
};
constexpr const char* kNavObjectNames[Sidebar::itemCount] = {"navPrinter", "navLayout", "navWhatsApp",
                                                             "navSecurity", "navDiagnostics"};
constexpr int kWhatsAppIndex = 2;

// The daemon status box: black at 20 %, a 1-pixel rule border, radius 14.
class StatusBox : public QWidget {
 public:
  explicit StatusBox(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(palette::sidebarRule), 1));
    p.setBrush(withOpacity(Qt::black, 0.20));
    // The half-pixel inset centres the 1-pixel line on whole pixels and keeps it inside the
    // widget; on the plain rect() half of it would be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  }
};

class Dot : public QWidget {
 public:
  Dot(int size, QColor color, QWidget* parent) : QWidget(parent), color_(std::move(color)) { setFixedSize(size, size); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(QRectF(rect()));
  }

 private:
  QColor color_;
};

class Rule : public QWidget {
 public:
  explicit Rule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor::fromRgba(palette::sidebarRule)); }
};

}  // namespace

// ---- NavItem ----

NavItem::NavItem(Inputs inputs, QWidget* parent) : QAbstractButton(parent), inputs_(std::move(inputs)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(inputs_.label);
  setText(inputs_.label);
  selection_ = inputs_.selected ? 1.0 : 0.0;
  anim_.setDuration(animationMs);
  anim_.setEasingCurve(easeOut());
  // While a fade runs, its steps alone write selection_; each one repaints, and the colours,
  // border and icon opacity all derive from that one value.
  connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    selection_ = v.toDouble();
    update();
  });
  connect(this, &QAbstractButton::clicked, this, [this] {
    // A copy: the callback re-renders the sidebar, which replaces these inputs while it runs.
    if (auto call = inputs_.onTap) call();
  });
}

void NavItem::setInputs(Inputs inputs) {
  // Compared before the move, which overwrites the old state. When the selection is unchanged, a
  // fade already running is left to finish, so frequent status updates do not restart it.
  const bool selectionChanged = inputs.selected != inputs_.selected;
  inputs_ = std::move(inputs);
  setAccessibleName(inputs_.label);
  setText(inputs_.label);
  if (selectionChanged) {
    const double target = inputs_.selected ? 1.0 : 0.0;
    anim_.stop();
    // The sidebar's constructor fills its entries before they are shown, so the first selection
    // takes the direct branch.
    if (isVisible()) {
      // Starts from the value on screen, so a reversal in mid-fade does not jump: deselected at
      // 0.6, the entry fades from 0.6 to 0, still over the full 200 ms.
      anim_.setStartValue(selection_);
      anim_.setEndValue(target);
      anim_.start();
    } else {
      selection_ = target;  // nothing on screen to animate
    }
  }
  update();
}

QColor NavItem::labelColor() const { return lerp(kWhite65, Qt::white, selection_); }
QColor NavItem::iconColor() const { return lerp(kWhite65, QColor::fromRgba(palette::brandOrange), selection_); }
QColor NavItem::background() const { return withOpacity(QColor::fromRgba(palette::brandOrange), 0.18 * selection_); }
QColor NavItem::border() const { return withOpacity(QColor::fromRgba(palette::brandOrange), 0.40 * selection_); }

QSize NavItem::sizeHint() const { return {200, 44}; }

void NavItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, 12, 12);

  // Later layers cover earlier ones: selection fill, press or hover tint, border, icon, dot,
  // label. A pressed entry gets only the stronger tint, not both.
  p.fillPath(shape, background());
  // The tap feedback stays inside the rounded corners.
  if (isDown()) p.fillPath(shape, withOpacity(Qt::white, 0.10));
  else if (underMouse()) p.fillPath(shape, withOpacity(Qt::white, 0.04));
  if (selection_ > 0.0) {
    p.setPen(QPen(border(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
  }

  constexpr int pad = 14;
  constexpr int iconSize = 20;
  const qreal dpr = devicePixelRatioF();
  const QRect iconRect(pad, (height() - iconSize) / 2, iconSize, iconSize);
  // Cross-fade two tinted icons instead of tinting per frame, so the icon cache stays small.
  if (selection_ < 1.0) {
    // At selection 0.25 the white icon is drawn at 75 % and the orange one at 25 %; at either end
    // only one of the two is drawn.
    p.setOpacity(1.0 - selection_);
    p.drawPixmap(iconRect, iconPixmap(inputs_.icon, kWhite65, iconSize, dpr));
  }
  if (selection_ > 0.0) {
    p.setOpacity(selection_);
    p.drawPixmap(iconRect, iconPixmap(inputs_.icon, QColor::fromRgba(palette::brandOrange), iconSize, dpr));
  }
  // Without this the dot and the label would inherit the icon's fading opacity.
  p.setOpacity(1.0);

  // Right limit of the label, moved left when there is a dot. At a width of 218 it is 204; a dot
  // spans 197 to 204 and the limit becomes 187, 10 pixels clear of it.
  int right = width() - pad;
  if (inputs_.dotColor) {
    constexpr int dot = 7;
    p.setPen(Qt::NoPen);
    p.setBrush(*inputs_.dotColor);
    p.drawEllipse(QRectF(right - dot, (height() - dot) / 2.0, dot, dot));
    right -= dot + 10;
  }

  // The weight follows the inputs at once while the colour fades. The same font measures the
  // elided text below, because the two weights can differ in width.
  const QFont font = brandFont(13, inputs_.selected ? QFont::DemiBold : QFont::Normal);
  p.setFont(font);
  p.setPen(labelColor());
  // QRect::right() is the last pixel inside, hence the + 1; the text starts at 14 + 20 + 12 = 46.
  // With a dot at width 218 that leaves 187 - 46 = 141 pixels.
  const int x = iconRect.right() + 1 + 12;
  const QRect textRect(x, 0, qMax(0, right - x), height());
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(font).elidedText(inputs_.label, Qt::ElideRight, textRect.width()));
}

// ---- LogoTile ----

LogoTile::LogoTile(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("logoTile"));
  setFixedSize(38, 38);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(withOpacity(QColor::fromRgba(palette::brandOrange), 0.30));
  shadow->setOffset(0, 3);
  shadow->setBlurRadius(8);
  setGraphicsEffect(shadow);

  // Rendered once here and kept as a pixmap, so painting never parses the SVG. A file that fails
  // to load leaves logo_ null, and paintEvent() draws the icon instead.
  QSvgRenderer renderer(assetPath(QStringLiteral("images/logo.svg")));
  if (renderer.isValid()) {
    constexpr int px = 22 * 3;  // sharp on high-density screens
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(&p, QRectF(0, 0, px, px));
    p.end();
    logo_ = QPixmap::fromImage(image);
  }
}

void LogoTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QLinearGradient g(rect().topLeft(), rect().bottomRight());
  g.setColorAt(0, QColor::fromRgba(palette::logoGradientStart));
  g.setColorAt(1, QColor::fromRgba(palette::logoGradientEnd));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(rect()), 10, 10);
  if (!logo_.isNull()) {
    p.drawPixmap(QRect((width() - 22) / 2, (height() - 22) / 2, 22, 22), logo_);
  } else {
    p.drawPixmap(QRect((width() - 20) / 2, (height() - 20) / 2, 20, 20),
                 iconPixmap(QStringLiteral("point_of_sale"), Qt::white, 20, devicePixelRatioF()));
  }
}

// ---- ElidedLabel ----

ElidedLabel::ElidedLabel(QString text, QFont font, QColor color, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), color_(std::move(color)) {
  setFont(font);
  setAccessibleName(text_);
  // Ignored lets the layout set any width whatever sizeHint() asks for, so a long text is elided
  // instead of pushing the row wider. The height stays that of one line.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QString ElidedLabel::shownText() const { return fontMetrics().elidedText(text_, Qt::ElideRight, width()); }
QSize ElidedLabel::sizeHint() const { return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()}; }
QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(color_);
  p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

// ---- Sidebar ----

Sidebar::Sidebar(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("sidebar"));
  setFixedWidth(fixedWidth);
  setAttribute(Qt::WA_StyledBackground, false);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 22, 16, 16);
  column->setSpacing(0);

  // Brand block.
  auto* brand = new QHBoxLayout;
  brand->setSpacing(12);
  logo_ = new LogoTile(this);
  brand->addWidget(logo_);
  auto* names = new QVBoxLayout;
  names->setSpacing(1);
  auto* title = makeLabel(QStringLiteral("TALVEX"), 16, 800, Qt::white, this);
  title->setObjectName(QStringLiteral("brandTitle"));
  auto* subtitle = makeLabel(QStringLiteral("Terminal Bridge"), 11, 400, kWhite65, this);
  subtitle->setObjectName(QStringLiteral("brandSubtitle"));
  names->addStretch();
  names->addWidget(title);
  names->addWidget(subtitle);
  names->addStretch();
  brand->addLayout(names, 1);
  column->addLayout(brand);
  column->addSpacing(22);
  column->addWidget(new Rule(this));
  column->addSpacing(16);

  // Navigation: takes the height left over, scrolls when it does not fit.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("navScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Clears the area, its viewport and the list, so the sidebar's own painted background shows
  // through.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* list = new QWidget(scroll);
  auto* listLayout = new QVBoxLayout(list);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(6);
  for (int i = 0; i < itemCount; ++i) {
    // Created blank; the setInputs() call that ends the constructor supplies icon, label and
    // callback.
    auto* item = new NavItem({}, list);
    item->setObjectName(QString::fromLatin1(kNavObjectNames[i]));
    listLayout->addWidget(item);
    items_[static_cast<size_t>(i)] = item;
  }
  listLayout->addStretch();
  scroll->setWidget(list);
  column->addWidget(scroll, 1);
  column->addSpacing(12);

  // Daemon status box.
  auto* box = new StatusBox(this);
  box->setObjectName(QStringLiteral("daemonStatusBox"));
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(12, 10, 12, 12);
  boxLayout->setSpacing(8);
  auto* boxHeader = new QHBoxLayout;
  auto* heading = makeLabel(QStringLiteral("DAEMON STATUS"), 10, 700, kWhite60, box);
  heading->setObjectName(QStringLiteral("daemonStatusHeading"));
  boxHeader->addWidget(heading, 1);
  refresh_ = new QToolButton(box);
  refresh_->setObjectName(QStringLiteral("refreshStatusButton"));
  refresh_->setAccessibleName(QStringLiteral("Refresh status"));
  refresh_->setToolTip(QStringLiteral("Refresh status"));
  refresh_->setCursor(Qt::PointingHandCursor);
  refresh_->setAutoRaise(true);
  refresh_->setIcon(themedIcon(QStringLiteral("refresh"), kWhite65, 14));
  refresh_->setIconSize(QSize(14, 14));
  refresh_->setFixedSize(22, 22);
  refresh_->setStyleSheet(QStringLiteral(
      "QToolButton { border: none; border-radius: 11px; background: transparent; }"
      "QToolButton:hover { background: rgba(255,255,255,20); }"
      "QToolButton:pressed { background: rgba(255,255,255,40); }"));
  connect(refresh_, &QToolButton::clicked, this, [this] {
    // Looked up at click time, so setInputs() can change the callback without reconnecting. The
    // copy keeps it alive if it calls setInputs() and replaces inputs_.
    if (auto call = inputs_.onRefresh) call();
  });
  boxHeader->addWidget(refresh_);
  boxLayout->addLayout(boxHeader);
  bridgePill_ = new StatusPill(bridgePillInputs(inputs_.bridgeStatus), box);
  bridgePill_->setObjectName(QStringLiteral("bridgePill"));
  whatsAppPill_ = new StatusPill(whatsAppPillInputs(inputs_.whatsAppStatus), box);
  whatsAppPill_->setObjectName(QStringLiteral("whatsAppPill"));
  boxLayout->addWidget(bridgePill_);
  boxLayout->addWidget(whatsAppPill_);
  column->addWidget(box);
  column->addSpacing(14);

  // Footer.
  auto* footer = new QHBoxLayout;
  footer->setSpacing(8);
  footer->setContentsMargins(4, 0, 0, 0);
  footer->addWidget(new Dot(6, QColor::fromRgba(palette::brandOrange), this), 0, Qt::AlignVCenter);
  auto* version = new ElidedLabel(QStringLiteral("v1.1.8 • Norvane Cloud"), brandFont(11, QFont::Normal), kWhite70, this);
  version->setObjectName(QStringLiteral("versionFooter"));
  footer->addWidget(version, 1);
  column->addLayout(footer);

  // Must come after the widgets are built: it uses items_ and both pills. inputs_ is passed by
  // value, so the move back into it works on a copy.
  setInputs(inputs_);
}

// Ready is tested first and wins even if isOnline is false; online but not ready gives amber, and
// neither gives red.
QColor Sidebar::whatsAppDotColor(const WhatsAppServiceStatus& s) {
  if (s.isReady) return QColor::fromRgba(palette::whatsAppGreen);
  if (s.isOnline) return QColor::fromRgba(palette::amber);
  return QColor::fromRgba(palette::failureRed);
}

// Online with latencyMs 12 reads "Bridge: 12ms"; offline, the latency is not shown. The colour is
// the same in both cases, so only the text and the flag tell them apart.
StatusPill::Inputs Sidebar::bridgePillInputs(const BridgeServiceStatus& s) {
  if (s.isOnline) {
    return {QStringLiteral("Bridge: %1ms").arg(s.latencyMs), true, QColor::fromRgba(palette::successGreen)};
  }
  return {QStringLiteral("Bridge: Offline"), false, QColor::fromRgba(palette::successGreen)};
}

StatusPill::Inputs Sidebar::whatsAppPillInputs(const WhatsAppServiceStatus& s) {
  const QColor green = QColor::fromRgba(palette::whatsAppGreen);
  if (s.isReady) return {QStringLiteral("WhatsApp: Ready"), true, green};
  if (s.isOnline) return {QStringLiteral("WhatsApp: Scan QR"), false, green};
  return {QStringLiteral("WhatsApp: Offline"), false, green};
}

void Sidebar::setInputs(Inputs inputs) {
  inputs_ = std::move(inputs);
  for (int i = 0; i < itemCount; ++i) {
    NavItem::Inputs in;
    in.icon = QString::fromLatin1(kNavEntries[i].icon);
    in.label = QString::fromLatin1(kNavEntries[i].label);
    if (i == kWhatsAppIndex) in.dotColor = whatsAppDotColor(inputs_.whatsAppStatus);
    // An index outside 0 to 4 leaves every entry unselected.
    in.selected = i == inputs_.selectedIndex;
    // Captures the index and reads onSelect when clicked; the copy keeps the callback alive while
    // it runs, since it may replace inputs_ through setInputs(). An empty onSelect makes the click
    // do nothing.
    in.onTap = [this, i] {
      if (auto call = inputs_.onSelect) call(i);
    };
    items_[static_cast<size_t>(i)]->setInputs(std::move(in));
  }
  // The pills stay in place and only take new inputs, so their pulse keeps its phase.
  bridgePill_->setInputs(bridgePillInputs(inputs_.bridgeStatus));
  whatsAppPill_->setInputs(whatsAppPillInputs(inputs_.whatsAppStatus));
  update();
}

QColor Sidebar::backgroundColor() const {
  return QColor::fromRgba(TalvexTheme::current().isDark ? palette::sidebarNight : palette::sidebarDay);
}

QColor Sidebar::edgeColor() const {
  return QColor::fromRgba(TalvexTheme::current().isDark ? palette::nightOutline : palette::sidebarRule);
}

void Sidebar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), backgroundColor());
  // Drawn over the background in the last pixel column, x = 249 at the fixed width.
  p.fillRect(QRect(width() - 1, 0, 1, height()), edgeColor());
}

}  // namespace talvex
