#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace talvex::sim {

// What the receipt preview takes from the terminal settings file; defaults match a fresh manager.
struct ReceiptLayout {
  std::string layoutMode = "Auto";
  int charsPerLine = 48;
  int printWidthDots = 576;
  bool showLogo = true;
  bool showBranchName = true;
  bool showBranchAddress = true;
  bool showBranchPhone = true;
  bool showBarcode = true;
  bool showSalesman = true;
  bool showCashier = true;
  bool showWalkInCustomer = true;
  bool showLineNumbers = false;
  bool compactLineSpacing = false;
  std::string discountDisplay = "SUMMARY";
  std::string footerText = "Thank you for shopping with us!";
  std::string source;              // the file read, or empty for the defaults
  std::vector<std::string> notes;  // what could not be used, for the page's caption
};

struct SettingsLookup {
  std::function<std::optional<std::string>(const std::string&)> getEnv;
  std::string executableDir;
  std::string currentDir;
};

// The files the manager's writer tries, in its order: the "TALVEX Terminal Bridge" folder under
// ProgramData (C:\ProgramData on Windows, the user's data folder elsewhere when it is not set), the
// program's folder, the working folder.
std::vector<std::string> settingsCandidates(const SettingsLookup& lookup);

// The first candidate that exists is read (or `overridePath` when given); anything unusable in it
// keeps the default and is noted.
ReceiptLayout loadReceiptLayout(const std::optional<std::string>& overridePath, const SettingsLookup& lookup);
ReceiptLayout layoutFromSettingsJson(const nlohmann::json& document, std::vector<std::string>* notes);

// A receipt to show before any test print arrived.
nlohmann::json sampleReceipt();

// A self-contained HTML page (UTF-8, no outside resources) of one receipt as the printer would lay it out.
std::string renderReceiptHtml(const nlohmann::json& receipt, const ReceiptLayout& layout, bool isSample);

std::string htmlEscape(const std::string& text);

}  // namespace talvex::sim
