#include "components/dropdown.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QListView>
#include <QScrollBar>
#include <QPainter>
#include <QStylePainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include "components/icon.h"
#include "components/long_text.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {

// Qt's combo box interface names a combo box by its current entry on Linux (it leaves the label to a relation),
// so the accessibility bus read "EPSON TM-T20III" where the field is "Printer Device". Ours is named by its
// label (its accessible name, or its buddy label's text) everywhere; the entry is its value.
class DropdownAccessible : public QAccessibleWidget {
 public:
  explicit DropdownAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    const auto* box = static_cast<const QComboBox*>(widget());
    if (t == QAccessible::Value) return box->currentText();
    const QString own = QAccessibleWidget::text(t);
    return t == QAccessible::Name && own.isEmpty() ? box->currentText() : own;
  }

  QStringList actionNames() const override { return QAccessibleWidget::actionNames() << showMenuAction(); }

  void doAction(const QString& action) override {
    if (action == showMenuAction() || action == pressAction()) {
      static_cast<QComboBox*>(widget())->showPopup();
      return;
    }
    QAccessibleWidget::doAction(action);
  }
};

QAccessibleInterface* dropdownAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String(Dropdown::staticMetaObject.className()) && object && object->isWidgetType()) {
    return new DropdownAccessible(static_cast<QComboBox*>(object));
  }
  return nullptr;
}

// The list's entries: at least 30 pixels tall, 8 pixels in from the sides, the one under the mouse (the current
// one) in the brand colour with white text.
class EntryDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    return {base.width() + 2 * kPad, qMax(base.height(), kMinHeight)};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const TalvexTheme& t = TalvexStyle::theme();
    const bool chosen = option.state & QStyle::State_Selected;
    if (chosen) painter->fillRect(option.rect, t.primary);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect room = option.rect.adjusted(kPad, 0, -kPad, 0);
    painter->save();
    painter->setFont(option.font);
    painter->setPen(chosen ? t.onPrimary : (option.state & QStyle::State_Enabled ? t.ink : t.disabled));
    painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(text, Qt::ElideRight, qMax(room.width(), 0)));
    painter->restore();
  }

 private:
  static constexpr int kPad = 8;
  static constexpr int kMinHeight = 30;
};

}  // namespace

Dropdown::Dropdown(QWidget* parent) : QComboBox(parent) {
  static const bool accessibleInstalled = (QAccessible::installFactory(&dropdownAccessible), true);
  (void)accessibleInstalled;
  setProperty("talvexRole", "dropdown");
  setMinimumContentsLength(6);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  // Focus by click or Tab only: a wheel passing over must not pick it up on its way down the page.
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && index < options_.size()) emit chosen(options_[index].value);
  });
}

// While a page is built, each move of a widget up the tree restyles it, and a combo box answers a restyle by
// building its popup's frame and list. Until the dropdown is first polished (in its place, before it is laid
// out or shown) those restyles are left to that polish, which restyles it once, after the style has polished
// it; the size policy, whose setting builds the popup too, is set then as well.
bool Dropdown::event(QEvent* event) {
  const bool handled = QComboBox::event(event);
  if (event->type() == QEvent::Polish) {
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    QEvent restyle(QEvent::StyleChange);
    QComboBox::changeEvent(&restyle);
  }
  return handled;
}

void Dropdown::changeEvent(QEvent* event) {
  if (event->type() == QEvent::StyleChange && !testAttribute(Qt::WA_WState_Polished)) return;
  QComboBox::changeEvent(event);
}

void Dropdown::showPopup() {
  // A plain list view with our entries. Made when the list first opens: most lists never do, and building it
  // was a good part of building a page.
  if (!listView_) {
    listView_ = new QListView(this);
    setView(listView_);
    setItemDelegate(new EntryDelegate(listView_));
  }
  QComboBox::showPopup();
}

void Dropdown::setOptions(const QList<Option>& options) {
  if (options == options_) return;
  const QSignalBlocker block(this);
  const auto shown = value();
  options_ = options;
  clear();
  for (const auto& o : options_) addItem(o.label, o.value);
  describeComboEntries(this);
  setValue(shown);
}

void Dropdown::setValue(const std::optional<QString>& value) {
  int index = -1;
  if (value) {
    for (int i = 0; i < options_.size(); ++i) {
      if (options_[i].value == *value) {
        index = i;
        break;
      }
    }
  }
  if (index == currentIndex()) return;
  const QSignalBlocker block(this);
  setCurrentIndex(index);
}

std::optional<QString> Dropdown::value() const {
  const int i = currentIndex();
  if (i < 0 || i >= options_.size()) return std::nullopt;
  return options_[i].value;
}

// Handed to the scroll area around the page, so the page scrolls instead of the value changing. Handed over
// directly: Qt does not pass an ignored wheel event on to the parents reliably.
void Dropdown::wheelEvent(QWheelEvent* event) {
  for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor)) {
      const bool sideways = qAbs(event->angleDelta().x()) > qAbs(event->angleDelta().y());
      QCoreApplication::sendEvent(sideways ? area->horizontalScrollBar() : area->verticalScrollBar(), event);
      return;
    }
  }
  event->ignore();
}

void Dropdown::paintEvent(QPaintEvent*) {
  {
    // QComboBox::paintEvent, but a text too long for the box ends in an ellipsis instead of being cut off.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = elidedComboText(this, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
  }
  // Our own chevron in the drop-down area, which the style leaves empty.
  const auto& t = TalvexStyle::theme();
  const QColor color = isEnabled() ? t.muted : t.disabled;
  const int size = 20;
  QPainter p(this);
  const QPixmap chevron = iconPixmap(QStringLiteral("expand_more"), color, size, devicePixelRatioF());
  p.drawPixmap(QPoint(width() - size - 10, (height() - size) / 2), chevron);
}

}  // namespace talvex
