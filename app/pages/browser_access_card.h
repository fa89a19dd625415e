#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "components/card.h"
#include "services/browser/browser_access_service.h"

class QVBoxLayout;

namespace talvex {

class ActionButton;
class InlineNotice;

// Whether Chrome and Edge let the bridge's origins call this device without asking staff, and the one
// elevated step that allows the missing ones. It only tells: the origins themselves stay as the page has them.
class BrowserAccessCard : public Card {
  Q_OBJECT
 public:
  explicit BrowserAccessCard(std::shared_ptr<BrowserAccessService> service, QWidget* parent = nullptr);

  // Reads the policies again when the origins differ from the ones shown.
  void setOrigins(const QStringList& origins);
  void refresh();
  QCoro::Task<> _handleChange(BrowserAccessChange change);

  [[nodiscard]] const BrowserAccessReport& report() const { return report_; }

 private:
  void rebuild();
  void setBusy(bool busy);

  std::shared_ptr<BrowserAccessService> service_;
  QStringList origins_;
  bool shown_ = false;
  bool busy_ = false;
  BrowserAccessReport report_;
  QWidget* body_;
  QVBoxLayout* bodyRows_;
  ActionButton* allowButton_;
  ActionButton* removeButton_;
  ActionButton* recheckButton_;
  InlineNotice* notice_;
};

}  // namespace talvex
