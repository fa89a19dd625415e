/*
 * Builds the page that chooses what a customer receipt prints: ten on/off chips made from one
 * table, a discount dropdown and a footer text box. An edit runs from the widget's signal through
 * change() to the controller as a whole settings object. Values come back the other way:
 * settingsChanged names a field, and showField() redraws what is bound to it. The footer box is
 * filled once in build() and stays out of that return path.
 */
#include "pages/layout_page.h"

#include <QHBoxLayout>

#include "components/action_button.h"
#include "components/card.h"
#include "components/card_heading.h"
#include "components/divider.h"
#include "components/flow_layout.h"
#include "components/labelled_field.h"
#include "components/page_column.h"
#include "components/toggle_chip.h"
#include "core/shell_controller.h"
#include "models/domain_options.h"
#include "services/system/url_launcher.h"

namespace talvex {

// Each row ties a chip to one setting in three ways: the key that settingsChanged reports, the
// member to read, and the optional member to fill for an edit. All three must name the same
// setting, or a chip would show one field and change another.
const QList<LayoutPage::Switch>& LayoutPage::switches() {
  using S = BridgeSettings;
  using C = BridgeSettingsChanges;
  using F = SettingsField;
  // Built once, on the first call, and shared by later ones, so references and row numbers stay
  // valid. build() cuts the list by position: rows 0 to 4 go to the first card, 5 to 9 to the
  // second.
  static const QList<Switch> list{
      {"showLogoChip", QStringLiteral("Business Logo"), QStringLiteral("image"), F::showLogo, &S::showLogo,
       &C::showLogo},
      {"showBranchNameChip", QStringLiteral("Branch Name"), QStringLiteral("storefront"), F::showBranchName,
       &S::showBranchName, &C::showBranchName},
      {"showBranchAddressChip", QStringLiteral("Branch Address"), QStringLiteral("location_on"), F::showBranchAddress,
       &S::showBranchAddress, &C::showBranchAddress},
      {"showBranchPhoneChip", QStringLiteral("Phone Number"), QStringLiteral("phone"), F::showBranchPhone,
       &S::showBranchPhone, &C::showBranchPhone},
      {"showBarcodeChip", QStringLiteral("Invoice Barcode"), QStringLiteral("qr_code"), F::showBarcode, &S::showBarcode,
       &C::showBarcode},
      {"showSalesmanChip", QStringLiteral("Salesman Name"), QStringLiteral("badge"), F::showSalesman, &S::showSalesman,
       &C::showSalesman},
      {"showCashierChip", QStringLiteral("Cashier Name"), QStringLiteral("person"), F::showCashier, &S::showCashier,
       &C::showCashier},
      {"showWalkInCustomerChip", QStringLiteral("Show \"Walk-in\" Customer"), QStringLiteral("directions_walk"),
       F::showWalkInCustomer, &S::showWalkInCustomer, &C::showWalkInCustomer},
      {"showLineNumbersChip", QStringLiteral("Row Line Numbers"), QStringLiteral("format_list_numbered"),
       F::showLineNumbers, &S::showLineNumbers, &C::showLineNumbers},
      {"compactLineSpacingChip", QStringLiteral("Compact Line Spacing"), QStringLiteral("compress"),
       F::compactLineSpacing, &S::compactLineSpacing, &C::compactLineSpacing},
  };
  return list;
}

// build() comes first because renderAll() writes to widgets it creates. The signal is connected
// last, when the pointers showField() uses are set.
LayoutPage::LayoutPage(ShellController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("layoutPage"));
  build();
  renderAll();
  connect(&controller_, &ShellController::settingsChanged, this, &LayoutPage::showField);
}

void LayoutPage::build() {
  QVBoxLayout* column = makeScrollingColumn(this);

  // Takes the half-open range from..to of the table. chips_ grows by appending, so the calls must
  // start at 0 and follow on without a gap: after 0 to 5 the next chip lands at position 5, which
  // is row 5. renderChip() relies on that match.
  const auto addChips = [this](QVBoxLayout* card, int from, int to) {
    auto* tiles = new QWidget;
    auto* flow = new FlowLayout(tiles, 12, 12);
    for (int i = from; i < to; ++i) {
      const Switch& sw = switches()[i];
      // renderChip() gives it its value.
      auto* chip = new ToggleChip(sw.label, sw.icon);
      chip->setObjectName(QString::fromLatin1(sw.objectName));
      // The index is copied into the handler because the loop variable is gone by the time of a
      // click. Only the one optional is filled, so the change names a single setting.
      connect(chip, &ToggleChip::toggleRequested, this, [this, i](bool on) {
        BridgeSettingsChanges c;
        c.*(switches()[i].change) = on;
        change(c);
      });
      flow->addWidget(chip);
      chips_.append(chip);
    }
    card->addWidget(tiles);
  };

  // Card 1: header and business identity.
  QVBoxLayout* c1 = nullptr;
  column->addWidget(makeCard(&c1));
  auto* heading =
      new CardHeading(QStringLiteral("Receipt Header & Business Identity"),
                      QStringLiteral("Choose which store branding elements print on top of customer receipts."));
  heading->setIconName(QStringLiteral("style"));
  auto* preview =
      new ActionButton(ActionButton::Kind::Outlined, QStringLiteral("visibility"), QStringLiteral("Live HTML Preview"));
  preview->setObjectName(QStringLiteral("livePreviewButton"));
  // A QCoro task starts running at once and goes on after its handle is destroyed, so dropping it
  // here does not cancel the launch.
  connect(preview, &QPushButton::clicked, this, [this] { auto task = _openPreview(); });
  heading->addTrailing(preview);
  c1->addWidget(heading);
  c1->addWidget(new Divider);
  addChips(c1, 0, 5);

  // Card 2: line items and staff.
  QVBoxLayout* c2 = nullptr;
  column->addWidget(makeCard(&c2));
  c2->addWidget(new CardHeading(
      QStringLiteral("Line Items & Staff Attribution"),
      QStringLiteral("Configure item numbering, salesperson labels, cashier identification, and paper-saving mode.")));
  c2->addWidget(new Divider);
  addChips(c2, 5, 10);

  // Card 3: discounts and footer.
  QVBoxLayout* c3 = nullptr;
  column->addWidget(makeCard(&c3));
  c3->addWidget(new CardHeading(QStringLiteral("Discounts & Custom Footer Note")));
  c3->addWidget(new Divider);
  discountDropdown_ = new Dropdown;
  discountDropdown_->setObjectName(QStringLiteral("discountDropdown"));
  discountDropdown_->setOptions(domain::discountPresentations());
  connect(discountDropdown_, &Dropdown::chosen, this, [this](const QString& v) { change({.discountDisplay = v}); });
  // The footer takes its text from the settings once; after that it follows the operator.
  footerField_ = new QLineEdit(controller_.settings().footerText);
  footerField_->setObjectName(QStringLiteral("footerField"));
  footerField_->setProperty("talvexRole", "textField");
  footerField_->setPlaceholderText(
      QStringLiteral("e.g. Thank you for shopping with us! Returns accepted within 7 days."));
  connect(footerField_, &QLineEdit::textEdited, this, [this](const QString& t) { change({.footerText = t}); });
  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  row->addWidget(new LabelledField(QStringLiteral("Discount Presentation"), discountDropdown_), 1, Qt::AlignTop);
  row->addWidget(new LabelledField(QStringLiteral("Receipt Footer Note"), footerField_), 2, Qt::AlignTop);
  c3->addLayout(row);

  column->addStretch(1);
}

void LayoutPage::renderAll() {
  for (int i = 0; i < chips_.size(); ++i) renderChip(i);
  // No switch row has this key, so the call sets just the dropdown and the chips are not drawn
  // twice.
  showField(SettingsField::discountDisplay);
}

// The footer is not here: it takes the settings' text once and then follows the operator.
void LayoutPage::showField(SettingsField field) {
  if (field == SettingsField::discountDisplay) discountDropdown_->setValue(controller_.settings().discountDisplay);
  for (int i = 0; i < chips_.size(); ++i) {
    if (switches()[i].key == field) renderChip(i);
  }
}

void LayoutPage::renderChip(int i) {
  const Switch& sw = switches()[i];
  ToggleChip* chip = chips_[i];
  chip->setValue(controller_.settings().*sw.field);
}

void LayoutPage::change(const BridgeSettingsChanges& changes) {
  controller_._changeSettings(controller_.settings().copyWith(changes));
}

// Touches nothing of the page, so the browser opens even when the operator has moved to another page
// while the launcher was being asked.
QCoro::Task<> LayoutPage::_openPreview() {
  // The address is a local of the coroutine, so it outlives both waits. A refusal from canLaunch()
  // ends the task without a launch.
  const QString url = QString::fromLatin1(previewUrl);
  if (!co_await UrlLauncher::instance().canLaunch(url)) co_return;
  co_await UrlLauncher::instance().launch(url);  // its answer is ignored: nothing is shown either way
}

}  // namespace talvex
