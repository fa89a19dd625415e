/*
 * Draws a receipt as an HTML page, laid out by the settings file found on this machine.
 * loadReceiptLayout picks the file, parses it and hands the JSON to layoutFromSettingsJson, which
 * overrides the defaults one setting at a time; renderReceiptHtml then combines that layout with
 * the receipt's JSON. Bad input does not stop the preview: unusable settings keep their defaults
 * and leave a note that the page prints at the bottom, and missing receipt fields get a fallback.
 * No state is kept between calls, so an edited settings file takes effect at the next load.
 */
#include "preview.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace talvex::sim {

namespace {

constexpr const char* kFileName = "appsettings.terminal.json";

// stat follows symbolic links, so a link to a regular file counts, while a folder of that name
// does not and the search goes on.
bool isFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Two decimals are always written, so 35 becomes "35.00". An extremely large value is cut to fit
// the buffer.
std::string money(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  return buf;
}

// The key is checked before it is read because operator[] on a const object must not be given a
// missing key. A number sent as a string, such as "35.0", counts as missing and gives the
// fallback.
double number(const nlohmann::json& object, const char* key, double fallback = 0.0) {
  if (object.is_object() && object.contains(key) && object[key].is_number()) return object[key].get<double>();
  return fallback;
}

// Works like number: null, numbers and a non-object parent all give the fallback, but an empty
// string is returned as it is.
std::string text(const nlohmann::json& object, const char* key, const std::string& fallback = {}) {
  if (object.is_object() && object.contains(key) && object[key].is_string()) return object[key].get<std::string>();
  return fallback;
}

// One "label ..... value" row, the way a receipt printer pads columns.
std::string row(const std::string& cls, const std::string& label, const std::string& value,
                const std::string& id = {}) {
  // Label and value are escaped here, so callers pass raw text. The class and id go in unescaped
  // and must be fixed names.
  std::string out = "<div class=\"row " + cls + "\"";
  if (!id.empty()) out += " id=\"" + id + "\"";
  out += "><span>" + htmlEscape(label) + "</span><span>" + htmlEscape(value) + "</span></div>\n";
  return out;
}

// Drawn bars from the invoice number's bytes: it shows where the barcode goes, it is not meant to be scanned.
std::string barcodeSvg(const std::string& value) {
  std::string bars;
  int x = 0;
  // Blank bars draw nothing but still advance x, which is what makes the gaps.
  const auto bar = [&](int width, bool ink) {
    if (ink)
      bars += "<rect x=\"" + std::to_string(x) + "\" y=\"0\" width=\"" + std::to_string(width) + "\" height=\"40\"/>";
    x += width;
  };
  bar(2, true), bar(1, false), bar(1, true), bar(1, false);
  for (unsigned char c : value) {
    for (int bit = 0; bit < 4; ++bit) {
      // Each byte is read as four bit pairs from the low end: the even bit makes the bar 1 or 3
      // wide, the odd bit makes the gap 1 or 2. The character "1" (0x31) gives bar and gap 3+1,
      // 1+1, 3+2 and 1+1, 13 units in all.
      bar(1 + ((c >> (bit * 2)) & 1) * 2, true);
      bar(1 + ((c >> (bit * 2 + 1)) & 1), false);
    }
  }
  bar(2, true), bar(1, false), bar(1, true);
  // By now x is the full width, so the viewBox fits any length of text: one "1" gives 5 + 13 + 4 =
  // 22 units. With the aspect ratio off, the drawing stretches to the width set in the page's
  // styles.
  return "<svg class=\"barcode\" viewBox=\"0 0 " + std::to_string(x) +
         " 40\" preserveAspectRatio=\"none\" role=\"img\" "
         "aria-label=\"barcode " +
         htmlEscape(value) + "\">" + bars + "</svg>";
}

const char* kLogoSvg =
    "<svg viewBox=\"0 0 120 36\" width=\"120\" height=\"36\" role=\"img\" aria-label=\"logo\">"
    "<rect x=\"0\" y=\"2\" width=\"32\" height=\"32\" rx=\"8\" fill=\"#111\"/>"
    "<path d=\"M8 12h16v4h-6v12h-4V16H8z\" fill=\"#fff\"/>"
    "<text x=\"40\" y=\"25\" font-family=\"monospace\" font-size=\"16\" font-weight=\"700\" fill=\"#111\">TALVEX</text>"
    "</svg>";

}  // namespace

// Covers both quote characters as well, so the result fits element text and quoted attributes
// alike. One pass over the input keeps the new ampersands from being escaped again, so apply it
// just once per text. Other bytes pass through, which leaves UTF-8 intact.
std::string htmlEscape(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  for (char c : in) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The order is the priority, since loadReceiptLayout takes the first candidate that is a regular
// file: shared data folder, program folder, current folder.
std::vector<std::string> settingsCandidates(const SettingsLookup& lookup) {
  // A lookup without a getEnv function behaves as if every variable were unset.
  const auto env = [&](const char* name) { return lookup.getEnv ? lookup.getEnv(name) : std::nullopt; };
  std::vector<std::string> out;
#ifdef _WIN32
  out.push_back(env("ProgramData").value_or("C:\\ProgramData") + "\\TALVEX Terminal Bridge\\" + kFileName);
#else
  // Without ProgramData the manager falls back to the user's data folder, as Qt finds it.
  std::string base;
  // A relative XDG_DATA_HOME is ignored, as the XDG rules require. With HOME=/home/pos and neither
  // other variable set, the base is /home/pos/.local/share.
  if (const auto pd = env("ProgramData")) base = *pd;
  else if (const auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/') base = *xdg;
  else base = env("HOME").value_or("") + "/.local/share";
  out.push_back(base + "/TALVEX Terminal Bridge/" + kFileName);
#endif
  if (!lookup.executableDir.empty()) out.push_back(lookup.executableDir + "/" + kFileName);
  // With no known current folder the bare name is used, which the system resolves against the
  // working directory itself.
  out.push_back(lookup.currentDir.empty() ? std::string(kFileName) : lookup.currentDir + "/" + kFileName);
  return out;
}

// Starts from the defaults and replaces a value only when the file has a valid one, so one bad
// setting does not cost the others. A missing key is normal and leaves no note; a wrong type or
// range does. A null notes drops the messages.
ReceiptLayout layoutFromSettingsJson(const nlohmann::json& doc, std::vector<std::string>* notes) {
  ReceiptLayout layout;
  const auto note = [&](std::string s) {
    if (notes) notes->push_back(std::move(s));
  };
  if (!doc.is_object()) {
    note("the settings file is not a JSON object");
    return layout;
  }
  // The pointer refers into doc and is valid only as long as doc is. Null stands for a missing or
  // unusable section, and the three readers below accept it and leave their defaults.
  const auto section = [&](const char* name) -> const nlohmann::json* {
    if (!doc.contains(name)) return nullptr;
    if (!doc[name].is_object()) {
      note(std::string(name) + " is not an object");
      return nullptr;
    }
    return &doc[name];
  };
  // Only a JSON true or false counts; 1 or "true" is noted and the default stays.
  const auto flag = [&](const nlohmann::json* s, const char* key, bool& out) {
    if (!s || !s->contains(key)) return;
    if ((*s)[key].is_boolean()) out = (*s)[key].get<bool>();
    else note(std::string(key) + " is not true or false");
  };
  const auto str = [&](const nlohmann::json* s, const char* key, std::string& out) {
    if (!s || !s->contains(key)) return;
    if ((*s)[key].is_string()) out = (*s)[key].get<std::string>();
    else note(std::string(key) + " is not a string");
  };
  // The value is compared as 64 bits before the cast, so a huge number cannot wrap into the range.
  // A CharsPerLine of 12 keeps the default and notes "CharsPerLine is not an integer from 16 to
  // 200".
  const auto integer = [&](const nlohmann::json* s, const char* key, int& out, int lo, int hi) {
    if (!s || !s->contains(key)) return;
    const auto& v = (*s)[key];
    if (v.is_number_integer() && v.get<int64_t>() >= lo && v.get<int64_t>() <= hi)
      out = static_cast<int>(v.get<int64_t>());
    else note(std::string(key) + " is not an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
  };
  const auto* printing = section("Printing");
  str(printing, "LayoutMode", layout.layoutMode);
  integer(printing, "CharsPerLine", layout.charsPerLine, 16, 200);
  integer(printing, "PrintWidthDots", layout.printWidthDots, 100, 5000);
  const auto* r = section("ReceiptLayout");
  flag(r, "ShowLogo", layout.showLogo);
  flag(r, "ShowBranchName", layout.showBranchName);
  flag(r, "ShowBranchAddress", layout.showBranchAddress);
  flag(r, "ShowBranchPhone", layout.showBranchPhone);
  flag(r, "ShowBarcode", layout.showBarcode);
  flag(r, "ShowSalesman", layout.showSalesman);
  flag(r, "ShowCashier", layout.showCashier);
  flag(r, "ShowWalkInCustomer", layout.showWalkInCustomer);
  flag(r, "ShowLineNumbers", layout.showLineNumbers);
  flag(r, "CompactLineSpacing", layout.compactLineSpacing);
  str(r, "DiscountDisplay", layout.discountDisplay);
  str(r, "FooterText", layout.footerText);
  return layout;
}

// An override is used without checking that it exists, so a wrong path shows up as a note instead
// of silently falling back to another file.
ReceiptLayout loadReceiptLayout(const std::optional<std::string>& overridePath, const SettingsLookup& lookup) {
  std::string path;
  if (overridePath) {
    path = *overridePath;
  } else {
    for (const auto& candidate : settingsCandidates(lookup)) {
      if (isFile(candidate)) {
        path = candidate;
        break;
      }
    }
  }
  // Finding no file is not an error: source stays empty, and the page then names the default
  // settings.
  if (path.empty()) return ReceiptLayout{};
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ReceiptLayout layout;
    layout.notes.push_back("cannot read " + path);
    return layout;
  }
  std::stringstream bytes;
  // An empty file gives an empty string here, which the parser rejects, so it ends in the catch
  // like any other broken JSON.
  bytes << in.rdbuf();
  std::vector<std::string> notes;
  ReceiptLayout layout;
  try {
    // If parsing throws, the assignment does not happen and the layout keeps its defaults. The
    // notes are collected outside the layout because this assignment would overwrite a list kept
    // inside it.
    layout = layoutFromSettingsJson(nlohmann::json::parse(bytes.str()), &notes);
  } catch (const std::exception& e) {
    notes.push_back(std::string("not valid JSON: ") + e.what());
  }
  // The source is set after a parse error too, so the page shows which file the notes are about.
  layout.source = path;
  layout.notes = std::move(notes);
  return layout;
}

// The figures agree with each other: the lines give 70.00 + 48.50 = 118.50, and 118.50 + 9.48 tax
// - 5.00 discount = 122.98. The empty customer takes the walk-in branch, and the second item has
// no discount key, which reads as 0.
nlohmann::json sampleReceipt() {
  return nlohmann::json::parse(R"({
    "invoiceNumber": "SAMPLE-0001", "date": "2026-01-15", "time": "09:30",
    "cashier": "Aishath", "salesman": "Ibrahim", "customer": "",
    "items": [
      {"name": "Iced Coffee 350ml", "quantity": 2, "unitPrice": 35.0, "total": 70.0, "discount": 5.0},
      {"name": "Tuna Sandwich", "quantity": 1, "unitPrice": 48.5, "total": 48.5}
    ],
    "subtotal": 118.5, "tax": 9.48, "discount": 5.0, "total": 122.98,
    "paymentMethod": "CASH", "footer": "Sample receipt: no test print has arrived yet"
  })");
}

// Amounts are printed as the receipt states them, and no total is recalculated. isSample changes
// only the source line at the bottom.
std::string renderReceiptHtml(const nlohmann::json& receipt, const ReceiptLayout& layout, bool isSample) {
  const std::string invoice = text(receipt, "invoiceNumber", "-");
  const std::string display = layout.discountDisplay;
  const double subtotal = number(receipt, "subtotal");
  const double discount = number(receipt, "discount");
  std::ostringstream h;
  // Styles and drawings are inline, so the page needs no other file. One ch is the width of a "0",
  // so with a monospace font charsPerLine is the number of characters that fit across; content-box
  // keeps the padding out of that width.
  h << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    << "<title>Receipt preview " << htmlEscape(invoice) << "</title>\n<style>\n"
    << "body{margin:0;padding:24px;background:#e7e2dc;font-family:'DejaVu Sans Mono',monospace;color:#111}\n"
    << ".receipt{box-sizing:content-box;width:" << layout.charsPerLine << "ch;margin:0 auto;padding:16px 12px;"
    << "background:#fff;box-shadow:0 2px 10px rgba(0,0,0,.2);font-size:13px;line-height:1.5}\n"
    << ".compact .receipt{line-height:1.15}\n"
    << ".center{text-align:center}.logo{text-align:center;margin-bottom:6px}\n"
    << ".branch-name{font-weight:700;font-size:15px}\n"
    << ".row{display:flex;justify-content:space-between;gap:1ch}\n"
    << ".rule{border-top:1px dashed #111;margin:6px 0}\n"
    << ".item .name{flex:1}.qty{padding-left:2ch}.item-discount{padding-left:2ch;color:#444}\n"
    << ".total{font-weight:700;font-size:15px}\n"
    << ".barcode{display:block;width:80%;height:40px;margin:8px auto 2px}\n"
    << ".source{max-width:60ch;margin:16px auto 0;font:12px sans-serif;color:#555;text-align:center}\n"
    << "</style>\n</head>\n<body class=\"" << (layout.compactLineSpacing ? "compact" : "regular") << "\">\n"
    << "<main class=\"receipt\" id=\"receipt\" data-layout-mode=\"" << htmlEscape(layout.layoutMode)
    << "\" data-chars-per-line=\"" << layout.charsPerLine << "\" data-discount-display=\"" << htmlEscape(display)
    << "\">\n";

  if (layout.showLogo) h << "<div class=\"logo\" id=\"logo\">" << kLogoSvg << "</div>\n";
  if (layout.showBranchName) h << "<div class=\"center branch-name\" id=\"branch-name\">TALVEX Demo Store</div>\n";
  // The two escapes are the UTF-8 bytes of an accented e, matching the charset declared in the
  // head. A hex escape runs on through any hex digits, so the space after it is needed to end it.
  if (layout.showBranchAddress)
    h << "<div class=\"center\" id=\"branch-address\">Majeedhee Magu, Mal\xC3\xA9 20026</div>\n";
  if (layout.showBranchPhone) h << "<div class=\"center\" id=\"branch-phone\">Tel: +960 330 1234</div>\n";
  h << "<div class=\"rule\"></div>\n";
  h << row("meta", "Invoice", invoice, "invoice");
  h << row("meta", "Date", text(receipt, "date") + " " + text(receipt, "time"), "date");
  if (layout.showSalesman) h << row("meta", "Salesman", text(receipt, "salesman", "-"), "salesman");
  if (layout.showCashier) h << row("meta", "Cashier", text(receipt, "cashier", "-"), "cashier");
  const std::string customer = text(receipt, "customer");
  // An absent name and these two exact spellings count as walk-in. A named customer is always
  // shown, while the walk-in row depends on the layout.
  const bool walkIn = customer.empty() || customer == "Walk-in" || customer == "Walk-in Customer";
  if (!walkIn) h << row("meta", "Customer", customer, "customer");
  else if (layout.showWalkInCustomer) h << row("meta", "Customer", "Walk-in", "customer");
  h << "<div class=\"rule\"></div>\n<div id=\"items\">\n";

  int lineNo = 0;
  // Without an items array the list stays empty and the rest of the receipt is still drawn.
  if (receipt.is_object() && receipt.contains("items") && receipt["items"].is_array()) {
    for (const auto& item : receipt["items"]) {
      // Entries of the wrong type are counted too; one that is not an object prints as "?" with
      // amounts of 0.00.
      ++lineNo;
      std::string name = text(item, "name", "?");
      if (layout.showLineNumbers) name = std::to_string(lineNo) + ". " + name;
      char qty[64];
      // %g drops needless zeros, so 2 prints as "2 x 35.00" and 1.5 as "1.5 x 35.00". The result
      // holds only formatted numbers, so it goes into the page unescaped.
      std::snprintf(qty, sizeof qty, "%g x %s", number(item, "quantity"), money(number(item, "unitPrice")).c_str());
      h << "<div class=\"item\"><div class=\"row\"><span class=\"name\">" << htmlEscape(name) << "</span><span>"
        << money(number(item, "total")) << "</span></div><div class=\"row qty\"><span>" << qty << "</span></div>\n";
      // In this mode the discount stands under each item, and the summary below leaves it out.
      if (display == "ITEM_LINE")
        h << "<div class=\"row item-discount\"><span>Discount</span><span>-" << money(number(item, "discount"))
          << "</span></div>\n";
      h << "</div>\n";
    }
  }
  h << "</div>\n<div class=\"rule\"></div>\n";
  h << row("sum", "Subtotal", money(subtotal), "subtotal");
  // NONE and ITEM_LINE print no discount in the summary. Any other value, including one this code
  // does not know, falls through to the plain discount row.
  if (display == "PERCENTAGE") {
    // The test avoids a division by zero on an empty receipt. The sample gives 5 * 100 / 118.5,
    // shown as "Discount (4.2%)".
    const double pct = subtotal > 0 ? discount * 100.0 / subtotal : 0.0;
    char label[64];
    std::snprintf(label, sizeof label, "Discount (%.1f%%)", pct);
    h << row("sum", label, "-" + money(discount), "discount-percentage");
  } else if (display != "NONE" && display != "ITEM_LINE") {
    h << row("sum", "Discount", "-" + money(discount), "discount-summary");
  }
  h << row("sum", "Tax", money(number(receipt, "tax")), "tax");
  h << row("total", "TOTAL", money(number(receipt, "total")), "total");
  h << row("sum", "Paid by", text(receipt, "paymentMethod", "-"), "payment");
  if (layout.showBarcode)
    h << "<div id=\"barcode\">" << barcodeSvg(invoice) << "<div class=\"center\">" << htmlEscape(invoice)
      << "</div></div>\n";
  h << "<div class=\"rule\"></div>\n";
  // The receipt's own footer appears only when it has text; the layout's footer element is written
  // even when empty.
  if (const auto f = text(receipt, "footer"); !f.empty())
    h << "<div class=\"center\" id=\"receipt-footer\">" << htmlEscape(f) << "</div>\n";
  h << "<div class=\"center\" id=\"footer-text\">" << htmlEscape(layout.footerText) << "</div>\n";
  h << "</main>\n<p class=\"source\" id=\"source\">"
    << (isSample ? "Sample receipt (no test print yet). " : "Last test receipt. ") << "Layout from "
    << htmlEscape(layout.source.empty() ? std::string("the default settings") : layout.source) << ".";
  // Notes can hold a file path or parser text quoting the settings file, so they are escaped like
  // receipt data.
  for (const auto& n : layout.notes) h << "<br>Ignored: " << htmlEscape(n) << ".";
  h << "</p>\n</body>\n</html>\n";
  return h.str();
}

}  // namespace talvex::sim
