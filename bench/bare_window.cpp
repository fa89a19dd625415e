// The floors for start-up and memory: a plain Qt Widgets window of the manager's size, nothing in it; or, with
// --texts FONT_DIR, the same window drawing the texts of the manager's first frame in the manager's faces (the
// font files of FONT_DIR registered first), with no other widget, so the cost of text alone can be seen.
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QPainter>
#include <QWidget>
#include <cstring>
#include <memory>

namespace {

struct Text {
  int x, y, width, pixelSize, weight;
  bool wrap;
  const char* text;
};

// The manager's printer page as it first shows: sidebar, header and the three cards.
constexpr Text kTexts[] = {
    {66, 24, 170, 16, 800, false, "TALVEX"},
    {66, 44, 170, 11, 400, false, "Terminal Bridge"},
    {62, 112, 170, 14, 500, false, "Printer Setup"},
    {62, 162, 170, 14, 500, false, "Receipt Layout"},
    {62, 212, 170, 14, 500, false, "WhatsApp Service"},
    {62, 262, 170, 14, 500, false, "Security & Origins"},
    {62, 312, 170, 14, 500, false, "Diagnostics & Logs"},
    {28, 612, 170, 10, 700, false, "DAEMON STATUS"},
    {56, 645, 150, 13, 600, false, "Bridge: Offline"},
    {56, 682, 150, 13, 600, false, "WhatsApp: Offline"},
    {34, 730, 200, 11, 500, false, "v1.1.8 \u2022 Norvane Cloud"},
    {278, 20, 390, 20, 800, true, "Printer Setup & Alignment"},
    {278, 48, 390, 12, 400, true, "Configure ESC/POS, Dot Matrix, or Windows Spooler output hardware"},
    {722, 40, 60, 13, 700, false, "Start"},
    {812, 40, 60, 13, 700, false, "Stop"},
    {900, 40, 70, 13, 700, false, "Restart"},
    {1010, 40, 120, 13, 700, false, "Save Settings"},
    {364, 145, 600, 16, 700, true, "Target POS Printer"},
    {364, 170, 600, 12, 400, true, "Select the physical USB, Network, or Virtual Spooler printer used for receipts."},
    {302, 230, 300, 13, 600, false, "Printer Device"},
    {860, 230, 250, 13, 600, false, "Driver Engine"},
    {872, 268, 200, 13, 400, false, "Auto-Detect"},
    {302, 360, 600, 15, 700, true, "Roll Format & Geometry"},
    {302, 384, 600, 12, 400, true, "Configure receipt column width, dots resolution, and vertical line spacing."},
    {302, 440, 250, 13, 600, false, "Paper Preset"},
    {314, 478, 250, 13, 400, false, "Auto (Default 80mm)"},
    {582, 440, 250, 13, 600, false, "Chars Per Line"},
    {594, 478, 250, 13, 400, false, "48"},
    {862, 440, 250, 13, 600, false, "Width Dots"},
    {874, 478, 250, 13, 400, false, "576"},
    {302, 570, 560, 15, 700, true, "Hardware Alignment & Test Print"},
    {302, 594, 560, 12, 400, true,
     "Sends a formatted diagnostic receipt containing column grids, barcodes, and totals to verify hardware "
     "connectivity."},
    {940, 586, 160, 13, 700, false, "Print Test Receipt"},
};

class TextsWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    for (const Text& t : kTexts) {
      QFont font = this->font();
      font.setPixelSize(t.pixelSize);
      font.setWeight(static_cast<QFont::Weight>(t.weight));
      p.setFont(font);
      const int flags = Qt::AlignLeft | Qt::AlignTop | (t.wrap ? Qt::TextWordWrap : 0);
      p.drawText(QRect(t.x, t.y, t.width, 200), flags, QString::fromUtf8(t.text));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool texts = argc == 3 && std::strcmp(argv[1], "--texts") == 0;
  const std::unique_ptr<QWidget> window = texts ? std::make_unique<TextsWindow>() : std::make_unique<QWidget>();
  if (texts) {
    const QDir fonts(QString::fromLocal8Bit(argv[2]));
    for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
      QFontDatabase::addApplicationFont(fonts.filePath(file));
    }
    QFont base(QStringLiteral("Plus Jakarta Sans"));
    base.setPixelSize(14);
    QApplication::setFont(base);
  }
  window->setWindowTitle(QStringLiteral("bare window"));
  window->resize(1180, 760);
  window->show();
  return QApplication::exec();
}
