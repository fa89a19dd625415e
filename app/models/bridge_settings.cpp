#include "models/bridge_settings.h"

#include "build_settings.h"

namespace talvex {

namespace {
nlohmann::ordered_json toJsonList(const QStringList& list) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& s : list) out.push_back(s.toStdString());
  return out;
}
}  // namespace

QString BridgeSettings::defaultRegistrationKey() { return QString::fromUtf8(build::defaultRegistrationKey); }

QStringList BridgeSettings::defaultAllowedOrigins() {
  return {QString::fromUtf8(build::defaultPosOrigin), QString::fromUtf8(build::defaultSiteOrigin)};
}

BridgeSettings::BridgeSettings(const BridgeSettingsInit& i)
    : printerName(i.printerName.value_or(QString())),
      driverMode(i.driverMode.value_or(QStringLiteral("Auto"))),
      layoutMode(i.layoutMode.value_or(QStringLiteral("Auto"))),
      charsPerLine(i.charsPerLine.value_or(48)),
      printWidthDots(i.printWidthDots.value_or(576)),
      registrationKey(i.registrationKey.value_or(defaultRegistrationKey())),
      allowedOrigins(i.allowedOrigins.value_or(defaultAllowedOrigins())),
      extraAllowedOrigins(i.extraAllowedOrigins.value_or(QStringList())),
      showLogo(i.showLogo.value_or(true)),
      showBranchName(i.showBranchName.value_or(true)),
      showBranchAddress(i.showBranchAddress.value_or(true)),
      showBranchPhone(i.showBranchPhone.value_or(true)),
      showBarcode(i.showBarcode.value_or(true)),
      showSalesman(i.showSalesman.value_or(true)),
      showCashier(i.showCashier.value_or(true)),
      showWalkInCustomer(i.showWalkInCustomer.value_or(true)),
      showLineNumbers(i.showLineNumbers.value_or(false)),
      compactLineSpacing(i.compactLineSpacing.value_or(false)),
      discountDisplay(i.discountDisplay.value_or(QStringLiteral("SUMMARY"))),
      footerText(i.footerText.value_or(QStringLiteral("Thank you for shopping with us!"))) {}

BridgeSettings BridgeSettings::copyWith(const BridgeSettingsChanges& c) const {
  // QStringList copies are value copies: the new record never sees later edits of this one's lists.
  return BridgeSettings(BridgeSettingsInit{
      .printerName = c.printerName.value_or(printerName),
      .driverMode = c.driverMode.value_or(driverMode),
      .layoutMode = c.layoutMode.value_or(layoutMode),
      .charsPerLine = c.charsPerLine.value_or(charsPerLine),
      .printWidthDots = c.printWidthDots.value_or(printWidthDots),
      .registrationKey = c.registrationKey.value_or(registrationKey),
      .allowedOrigins = allowedOrigins,
      .extraAllowedOrigins = c.extraAllowedOrigins.value_or(extraAllowedOrigins),
      .showLogo = c.showLogo.value_or(showLogo),
      .showBranchName = c.showBranchName.value_or(showBranchName),
      .showBranchAddress = c.showBranchAddress.value_or(showBranchAddress),
      .showBranchPhone = c.showBranchPhone.value_or(showBranchPhone),
      .showBarcode = c.showBarcode.value_or(showBarcode),
      .showSalesman = c.showSalesman.value_or(showSalesman),
      .showCashier = c.showCashier.value_or(showCashier),
      .showWalkInCustomer = c.showWalkInCustomer.value_or(showWalkInCustomer),
      .showLineNumbers = c.showLineNumbers.value_or(showLineNumbers),
      .compactLineSpacing = c.compactLineSpacing.value_or(compactLineSpacing),
      .discountDisplay = c.discountDisplay.value_or(discountDisplay),
      .footerText = c.footerText.value_or(footerText),
  });
}

nlohmann::ordered_json BridgeSettings::toJson() const {
  nlohmann::ordered_json j;
  j["printerName"] = printerName.toStdString();
  j["driverMode"] = driverMode.toStdString();
  j["layoutMode"] = layoutMode.toStdString();
  j["charsPerLine"] = charsPerLine;
  j["printWidthDots"] = printWidthDots;
  j["lineSpacingDots"] = lineSpacingDots();
  j["whatsAppServiceUrl"] = whatsAppServiceUrl().toStdString();
  j["registrationKey"] = registrationKey.toStdString();
  j["allowedOrigins"] = toJsonList(allowedOrigins);
  j["extraAllowedOrigins"] = toJsonList(extraAllowedOrigins);
  j["showLogo"] = showLogo;
  j["showBranchName"] = showBranchName;
  j["showBranchAddress"] = showBranchAddress;
  j["showBranchPhone"] = showBranchPhone;
  j["showBarcode"] = showBarcode;
  j["showSalesman"] = showSalesman;
  j["showCashier"] = showCashier;
  j["showWalkInCustomer"] = showWalkInCustomer;
  j["showLineNumbers"] = showLineNumbers;
  j["compactLineSpacing"] = compactLineSpacing;
  j["discountDisplay"] = discountDisplay.toStdString();
  j["footerText"] = footerText.toStdString();
  return j;
}

}  // namespace talvex
