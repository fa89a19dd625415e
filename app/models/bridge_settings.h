#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace talvex {

// Named, optional constructor arguments; an omitted one takes the default.
struct BridgeSettingsInit {
  std::optional<QString> printerName;
  std::optional<QString> driverMode;
  std::optional<QString> layoutMode;
  std::optional<int64_t> charsPerLine;
  std::optional<int64_t> printWidthDots;
  std::optional<QString> registrationKey;
  std::optional<QStringList> allowedOrigins;
  std::optional<QStringList> extraAllowedOrigins;
  std::optional<bool> showLogo;
  std::optional<bool> showBranchName;
  std::optional<bool> showBranchAddress;
  std::optional<bool> showBranchPhone;
  std::optional<bool> showBarcode;
  std::optional<bool> showSalesman;
  std::optional<bool> showCashier;
  std::optional<bool> showWalkInCustomer;
  std::optional<bool> showLineNumbers;
  std::optional<bool> compactLineSpacing;
  std::optional<QString> discountDisplay;
  std::optional<QString> footerText;
};

// What copyWith may change: everything but the system origins and the two fixed values.
struct BridgeSettingsChanges {
  std::optional<QString> printerName;
  std::optional<QString> driverMode;
  std::optional<QString> layoutMode;
  std::optional<int64_t> charsPerLine;
  std::optional<int64_t> printWidthDots;
  std::optional<QString> registrationKey;
  std::optional<QStringList> extraAllowedOrigins;
  std::optional<bool> showLogo;
  std::optional<bool> showBranchName;
  std::optional<bool> showBranchAddress;
  std::optional<bool> showBranchPhone;
  std::optional<bool> showBarcode;
  std::optional<bool> showSalesman;
  std::optional<bool> showCashier;
  std::optional<bool> showWalkInCustomer;
  std::optional<bool> showLineNumbers;
  std::optional<bool> compactLineSpacing;
  std::optional<QString> discountDisplay;
  std::optional<QString> footerText;
};

// The print bridge's configuration as the manager edits it. Plain value: copies never share lists.
class BridgeSettings {
 public:
  static constexpr int64_t fixedLineSpacingDots = 30;
  static QString fixedWhatsAppServiceUrl() { return QStringLiteral("http://127.0.0.1:3100"); }
  static QString defaultRegistrationKey();
  static QStringList defaultAllowedOrigins();

  explicit BridgeSettings(const BridgeSettingsInit& init = {});

  [[nodiscard]] BridgeSettings copyWith(const BridgeSettingsChanges& changes = {}) const;
  [[nodiscard]] nlohmann::ordered_json toJson() const;

  bool operator==(const BridgeSettings&) const = default;

  // Fixed for every record: read-only, so nothing outside can make a record that disagrees.
  [[nodiscard]] int64_t lineSpacingDots() const { return fixedLineSpacingDots; }
  [[nodiscard]] QString whatsAppServiceUrl() const { return fixedWhatsAppServiceUrl(); }

  QString printerName;
  QString driverMode;
  QString layoutMode;
  int64_t charsPerLine;
  int64_t printWidthDots;
  QString registrationKey;
  QStringList allowedOrigins;
  QStringList extraAllowedOrigins;
  bool showLogo;
  bool showBranchName;
  bool showBranchAddress;
  bool showBranchPhone;
  bool showBarcode;
  bool showSalesman;
  bool showCashier;
  bool showWalkInCustomer;
  bool showLineNumbers;
  bool compactLineSpacing;
  QString discountDisplay;
  QString footerText;
};

}  // namespace talvex
