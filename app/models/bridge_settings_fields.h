#pragma once

// The settings record's fields, written once. Each use site defines the three macros it needs:
//   FIELD(type, name, default, fileSection, fileKey)  a field the operator edits
//   FIXED(name, fileSection, fileKey)                 the same in every record (an accessor of that name)
//   SYSTEM(type, name, default)                       kept in the record, never edited and never in the file
// The order is the order of the record's JSON form and of the settings file.
#define TALVEX_BRIDGE_SETTINGS_FIELDS(FIELD, FIXED, SYSTEM)                                         \
  FIELD(QString, printerName, QString(), "Printing", "PrinterName")                                 \
  FIELD(QString, driverMode, QStringLiteral("Auto"), "Printing", "DriverMode")                      \
  FIELD(QString, layoutMode, QStringLiteral("Auto"), "Printing", "LayoutMode")                      \
  FIELD(int64_t, charsPerLine, 48, "Printing", "CharsPerLine")                                      \
  FIELD(int64_t, printWidthDots, 576, "Printing", "PrintWidthDots")                                 \
  FIXED(lineSpacingDots, "Printing", "LineSpacingDots")                                             \
  FIXED(whatsAppServiceUrl, "WhatsApp", "ServiceUrl")                                               \
  FIELD(QString, registrationKey, defaultRegistrationKey(), "TerminalSecurity", "RegistrationKey")  \
  SYSTEM(QStringList, allowedOrigins, defaultAllowedOrigins())                                      \
  FIELD(QStringList, extraAllowedOrigins, QStringList(), "TerminalSecurity", "ExtraAllowedOrigins") \
  FIELD(bool, showLogo, true, "ReceiptLayout", "ShowLogo")                                          \
  FIELD(bool, showBranchName, true, "ReceiptLayout", "ShowBranchName")                              \
  FIELD(bool, showBranchAddress, true, "ReceiptLayout", "ShowBranchAddress")                        \
  FIELD(bool, showBranchPhone, true, "ReceiptLayout", "ShowBranchPhone")                            \
  FIELD(bool, showBarcode, true, "ReceiptLayout", "ShowBarcode")                                    \
  FIELD(bool, showSalesman, true, "ReceiptLayout", "ShowSalesman")                                  \
  FIELD(bool, showCashier, true, "ReceiptLayout", "ShowCashier")                                    \
  FIELD(bool, showWalkInCustomer, true, "ReceiptLayout", "ShowWalkInCustomer")                      \
  FIELD(bool, showLineNumbers, false, "ReceiptLayout", "ShowLineNumbers")                           \
  FIELD(bool, compactLineSpacing, false, "ReceiptLayout", "CompactLineSpacing")                     \
  FIELD(QString, discountDisplay, QStringLiteral("SUMMARY"), "ReceiptLayout", "DiscountDisplay")    \
  FIELD(QString, footerText, QStringLiteral("Thank you for shopping with us!"), "ReceiptLayout", "FooterText")

// Expands to nothing: for the uses that skip a kind of field.
#define TALVEX_SETTINGS_SKIP(...)
