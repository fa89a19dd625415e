#pragma once

#include <QComboBox>
#include <QList>
#include <QString>
#include <optional>

#include "models/domain_options.h"

class QListView;

namespace talvex {

// A themed dropdown of (value, label) entries. The page sets the entries and the shown value on every
// render; only the operator's choice emits `chosen`. With no entries it is blank and cannot be opened.
// The wheel never steps a closed dropdown: it scrolls the page it sits on.
class Dropdown : public QComboBox {
  Q_OBJECT
 public:
  using Option = DomainChoice;

  explicit Dropdown(QWidget* parent = nullptr);

  // Replaces the entries only when they differ, so an open list is not disturbed by a re-render.
  void setOptions(const QList<Option>& options);
  // Shows the entry with this value; nullopt or an unknown value shows nothing.
  void setValue(const std::optional<QString>& value);
  [[nodiscard]] std::optional<QString> value() const;
  [[nodiscard]] const QList<Option>& options() const { return options_; }
  void showPopup() override;

 signals:
  void chosen(const QString& value);

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QList<Option> options_;
  QListView* listView_ = nullptr;
};

}  // namespace talvex
