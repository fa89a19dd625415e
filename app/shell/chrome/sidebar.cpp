/*
 * Builds the sidebar as one vertical column and keeps its status displays current. The constructor
 * creates the widgets and wires the signals; after that, state enters through setSelectedIndex,
 * setBridgeStatus and setWhatsAppStatus, which pass it on to the entries and pills. Clicks travel
 * the other way, as the selected and refreshRequested signals, and change nothing here themselves.
 * An entry's position in the list given to the constructor is its index throughout.
 */
#include "shell/chrome/sidebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "build_settings.h"

#include "components/divider.h"
#include "components/dot.h"
#include "components/framed_box.h"
#include "components/icon.h"
#include "components/rounded_frame.h"
#include "components/text_style.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {

const QColor kWhite65 = withOpacity(Qt::white, 0.65);
const QColor kWhite60 = withOpacity(Qt::white, 0.60);
const QColor kWhite70 = withOpacity(Qt::white, 0.70);

QLabel* makeLabel(const QString& text, TextRole role, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);  // the bridge's version shows here; never markup
  l->setText(text);
  // White inks on the sidebar, which stays dark in both themes.
  setTextColor(l, color);
  l->setFont(TalvexStyle::font(role));
  return l;
}

// The daemon box's round refresh button: a white wash under the mouse and a stronger one pressed.
class RoundIconButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  // The base class paint is not called, so only the wash and the icon appear. A radius of half the
  // height makes the wash a circle when the button is square: at 22 by 22 the radius is 11, and a
  // 14 px glyph sits at (4, 4).
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const ControlState state = isDown()       ? ControlState::pressed
                               : underMouse() ? ControlState::hover
                                              : ControlState::normal;
    const QColor wash = TalvexStyle::wash(Qt::white, state, TalvexStyle::Wash::bright);
    if (wash.alpha()) paintRoundedFrame(p, rect(), height() / 2.0, wash);
    const QSize size = iconSize();
    const QRect glyph(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    icon().paint(&p, glyph, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
  }
};

}  // namespace

// ---- Sidebar ----

Sidebar::Sidebar(const QList<NavEntry>& entries, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("sidebar"));
  setFixedWidth(fixedWidth);
  setAttribute(Qt::WA_StyledBackground, false);

  // The navigation list reaches 3 px further out than the rest, so the keyboard ring drawn around an entry
  // stays inside the scroll area's viewport, which clips; every other section is inset by as much.
  constexpr int ring = TalvexStyle::focusMargin;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16 - ring, 22, 16 - ring, 16);
  column->setSpacing(0);
  // Wraps a section in a row that gives back the margin the column gave up: 13 + 3 = 16 px on each
  // side. It takes a layout, so a lone widget such as the divider or the status box first needs a
  // layout of its own.
  const auto inset = [ring](QLayout* inner) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(ring, 0, ring, 0);
    row->setSpacing(0);
    row->addLayout(inner);
    return row;
  };

  // Brand block.
  auto* brand = new QHBoxLayout;
  brand->setSpacing(12);
  logo_ = new LogoTile(this);
  brand->addWidget(logo_);
  auto* names = new QVBoxLayout;
  names->setSpacing(1);
  auto* title = makeLabel(QStringLiteral("TALVEX"), TextRole::brandTitle, Qt::white, this);
  title->setObjectName(QStringLiteral("brandTitle"));
  auto* subtitle = makeLabel(QStringLiteral("Terminal Bridge"), TextRole::caption, kWhite65, this);
  subtitle->setObjectName(QStringLiteral("brandSubtitle"));
  // The equal stretches above and below keep the two lines vertically centred beside the logo.
  names->addStretch();
  names->addWidget(title);
  names->addWidget(subtitle);
  names->addStretch();
  brand->addLayout(names, 1);
  column->addLayout(inset(brand));
  column->addSpacing(22);
  auto* rule = new QVBoxLayout;
  rule->addWidget(new Divider(this, TalvexTheme::current().sidebarRule));
  column->addLayout(inset(rule));
  // The list's own top margin supplies the missing ring, so the visible gap is still 16 px. The
  // spacing below the scroll area makes up its 12 px the same way.
  column->addSpacing(16 - ring);

  // Navigation: takes the height left over, scrolls when it does not fit.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("navScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFocusPolicy(Qt::NoFocus);  // the items are the Tab stops; the area itself shows no focus
  // The style leaves scroll areas see-through: the sidebar shows behind the entries.
  auto* list = new QWidget(scroll);
  auto* listLayout = new QVBoxLayout(list);
  listLayout->setContentsMargins(ring, ring, ring, ring);
  listLayout->setSpacing(6);
  for (int i = 0; i < entries.size(); ++i) {
    const NavEntry& entry = entries[i];
    auto* item = new NavItem(entry.icon, entry.label, list);
    // The entries are not visible yet, so the first one takes its selected look without a fade.
    item->setSelected(i == 0);
    item->setObjectName(entry.objectName);
    // Remembers which entry carries the status dot. It stays -1 when no entry asks for one, and
    // the last wins if several do.
    if (entry.showsWhatsAppDot) whatsAppItem_ = i;
    // The click reports the index but does not move the highlight; that takes a call to
    // setSelectedIndex. The captured i stays valid because items_ is only filled here, in the same
    // order.
    connect(item, &QAbstractButton::clicked, this, [this, i] { emit selected(i); });
    listLayout->addWidget(item);
    items_.append(item);
  }
  // Takes up spare height so that the entries stay packed at the top.
  listLayout->addStretch();
  // The list must have its layout before it is handed to the scroll area, which then owns it.
  scroll->setWidget(list);
  column->addWidget(scroll, 1);
  column->addSpacing(12 - ring);

  // Daemon status box.
  auto* box = new FramedBox(14, withOpacity(Qt::black, 0.20), &TalvexTheme::sidebarRule, this);
  box->setObjectName(QStringLiteral("daemonStatusBox"));
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(12, 10, 12, 12);
  boxLayout->setSpacing(8);
  auto* boxHeader = new QHBoxLayout;
  auto* heading = makeLabel(QStringLiteral("DAEMON STATUS"), TextRole::smallBadge, kWhite60, box);
  heading->setObjectName(QStringLiteral("daemonStatusHeading"));
  boxHeader->addWidget(heading, 1);
  refresh_ = new RoundIconButton(box);
  refresh_->setObjectName(QStringLiteral("refreshStatusButton"));
  refresh_->setAccessibleName(QStringLiteral("Refresh status"));
  refresh_->setToolTip(QStringLiteral("Refresh status"));
  refresh_->setCursor(Qt::PointingHandCursor);
  refresh_->setAutoRaise(true);
  refresh_->setIcon(themedIcon(QStringLiteral("refresh"), kWhite65, 14));
  refresh_->setIconSize(QSize(14, 14));
  refresh_->setFixedSize(22, 22);
  // paintEvent reads underMouse(), so the button has to repaint when the mouse enters or leaves;
  // this attribute causes that.
  refresh_->setAttribute(Qt::WA_Hover);
  connect(refresh_, &QToolButton::clicked, this, &Sidebar::refreshRequested);
  boxHeader->addWidget(refresh_);
  boxLayout->addLayout(boxHeader);
  bridgePill_ = new StatusPill(box);
  bridgePill_->setActiveRole(ColorRole::success);
  bridgePill_->setObjectName(QStringLiteral("bridgePill"));
  whatsAppPill_ = new StatusPill(box);
  whatsAppPill_->setActiveRole(ColorRole::whatsApp);
  whatsAppPill_->setObjectName(QStringLiteral("whatsAppPill"));
  boxLayout->addWidget(bridgePill_);
  boxLayout->addWidget(whatsAppPill_);
  auto* boxRow = new QVBoxLayout;
  boxRow->addWidget(box);
  column->addLayout(inset(boxRow));
  column->addSpacing(14);

  // Footer.
  auto* footer = new QHBoxLayout;
  footer->setSpacing(8);
  footer->setContentsMargins(4, 0, 0, 0);
  footer->addWidget(new Dot(6, ColorRole::brand, this), 0, Qt::AlignVCenter);
  auto* version = new ElidedLabel(QStringLiteral("v%1 • Norvane Cloud").arg(QLatin1String(build::version)),
                                  textStyle(TextRole::caption).font(), kWhite70, this);
  version->setObjectName(QStringLiteral("versionFooter"));
  footer->addWidget(version, 1);
  column->addLayout(inset(footer));

  // Default records go through the normal setters, so the pills have a label before the first real
  // status arrives. These calls must stay after the entries and pills are created, because the
  // setters dereference them.
  setBridgeStatus({});
  setWhatsAppStatus({});
}

// isReady is tested first and decides alone. Online but not ready gives the warning colour, the
// state the pill labels "Scan QR"; neither flag gives the failure colour.
QColor Sidebar::whatsAppDotColor(const WhatsAppServiceStatus& s) {
  const auto& t = TalvexTheme::current();
  if (s.isReady) return t.whatsApp;
  if (s.isOnline) return t.warning;
  return t.failure;
}

void Sidebar::setSelectedIndex(int index) {
  // Every entry is told its state, and those already in it return early. An index outside the
  // list, such as -1, leaves nothing selected.
  for (int i = 0; i < items_.size(); ++i) items_[i]->setSelected(i == index);
}

// The pills stay in place and only take new inputs, so their pulse keeps its phase.
void Sidebar::setBridgeStatus(const BridgeServiceStatus& s) {
  // The latency is shown only while online: 42 gives "Bridge: 42ms". Unchanged values are ignored
  // by the pill, so repeated equal statuses cost no repaint.
  bridgePill_->setLabel(s.isOnline ? QStringLiteral("Bridge: %1ms").arg(s.latencyMs)
                                   : QStringLiteral("Bridge: Offline"));
  bridgePill_->setActive(s.isOnline);
}

void Sidebar::setWhatsAppStatus(const WhatsAppServiceStatus& s) {
  whatsAppPill_->setLabel(s.isReady    ? QStringLiteral("WhatsApp: Ready")
                          : s.isOnline ? QStringLiteral("WhatsApp: Scan QR")
                                       : QStringLiteral("WhatsApp: Offline"));
  // Only a ready service makes the pill active. While a scan is awaited it stays steady in the
  // failure colour, whereas the entry's dot shows the warning colour.
  whatsAppPill_->setActive(s.isReady);
  // Without the guard, a list with no dot entry would be indexed at -1.
  if (whatsAppItem_ >= 0) items_[whatsAppItem_]->setDotColor(whatsAppDotColor(s));
}

// Looked up at each call, so a repaint is enough to pick up a changed theme.
QColor Sidebar::backgroundColor() const { return TalvexTheme::current().sidebar; }

QColor Sidebar::edgeColor() const { return TalvexTheme::current().sidebarEdge; }

void Sidebar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), backgroundColor());
  // Drawn after the background, over its last pixel column: x = 249 at the fixed width of 250.
  p.fillRect(QRect(width() - 1, 0, 1, height()), edgeColor());
}

}  // namespace talvex
