/*
 * Helps long texts fit narrow places: labels that elide themselves, break points inside long
 * words, and combo box entries whose whole text stays reachable. An event filter re-elides a label
 * whenever its size, font, style or text may have changed.
 */
#include "components/long_text.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace talvex {

namespace {

constexpr char16_t kZeroWidthSpace = 0x200B;

// Keeps the whole text and puts the elided form in the label at each resize.
class Elider : public QObject {
 public:
  // Parented to the label, so it lives exactly as long as the label needs it.
  Elider(QLabel* label, Qt::TextElideMode mode) : QObject(label), label_(label), mode_(mode), full_(label->text()) {
    label->installEventFilter(this);
    label->setWordWrap(false);
    // With the Ignored policy the layout may make the label narrower than its text, which is what
    // leaves something to elide.
    label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
    label->setMinimumWidth(0);
    label->setAccessibleName(full_);
    apply();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Paint too: a page may set a new whole text at any render.
    if (watched == label_ && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
                              event->type() == QEvent::StyleChange || event->type() == QEvent::Paint)) {
      apply();
    }
    // The event is only observed; the label still has to handle it.
    return false;
  }

 private:
  void apply() {
    if (!label_) return;
    // Set by someone else since: that is the whole text now.
    if (label_->text() != shown_) full_ = label_->text();
    const int room = label_->contentsRect().width() - 2 * label_->margin() - 2 * label_->indent();
    shown_ = label_->fontMetrics().elidedText(full_, mode_, std::max(room, 0));
    // This also runs on paint, and setText asks for a repaint, so setting an unchanged text would
    // repaint without end.
    if (label_->text() != shown_) label_->setText(shown_);
    label_->setToolTip(shown_ == full_ ? QString() : full_);
    if (label_->accessibleName() != full_) label_->setAccessibleName(full_);
  }

  QPointer<QLabel> label_;
  Qt::TextElideMode mode_;
  QString full_;
  QString shown_;
};

}  // namespace

void elideLongText(QLabel* label, Qt::TextElideMode mode) {
  if (label) new Elider(label, mode);
}

QString breakableText(const QString& text, int longestRun) {
  QString out;
  // The max keeps a longestRun of 0 from dividing by zero.
  out.reserve(text.size() + text.size() / std::max(longestRun, 1));
  int run = 0;
  for (const QChar c : text) {
    if (c.isSpace() || c == QChar(kZeroWidthSpace)) {
      run = 0;
    } else if (++run > longestRun) {
      // With longestRun 3, "abcdefg" gets a break before "d" and before "g". The run restarts at 1
      // because the current character already belongs to the new one.
      out += QChar(kZeroWidthSpace);
      run = 1;
    }
    out += c;
  }
  return out;
}

void describeComboEntries(QComboBox* box) {
  // Covers the entries present now; ones added later need another call.
  for (int i = 0; i < box->count(); ++i) {
    const QString text = box->itemText(i);
    box->setItemData(i, text, Qt::ToolTipRole);
    box->setItemData(i, text, Qt::AccessibleTextRole);
  }
}

QString elidedComboText(const QComboBox* box, const QStyleOptionComboBox& option) {
  // The style is asked for the text area, so the arrow and frame are already left out of the
  // width.
  const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
  return box->fontMetrics().elidedText(option.currentText, Qt::ElideRight, std::max(field.width(), 0));
}

}  // namespace talvex
