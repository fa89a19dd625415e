#include "pages/diagnostics_page.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "components/card.h"
#include "components/divider.h"
#include "components/icon.h"
#include "components/page_column.h"
#include "components/text_style.h"
#include "shell/clipboard.h"
#include "theme/platform_fonts.h"
#include "theme/talvex_theme.h"

namespace talvex {

// One service's health: coloured by its state, with a port or state badge and, online, the ping.
class HealthCard : public Card {
 public:
  struct Inputs {
    QString title;
    QString subtitle;
    QString port;
    bool isOnline = false;
    std::optional<int64_t> latencyMs;
    std::optional<QString> stateLabel;
    QColor accentColor;
  };

  explicit HealthCard(QWidget* parent) : Card(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(14);
    tile_ = new IconTile(52, 28, this);
    row->addWidget(tile_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = textLabel({}, 14, 700, this);
    title_->setObjectName(QStringLiteral("healthTitle"));
    subtitle_ = textLabel({}, 11, 400, this);
    subtitle_->setObjectName(QStringLiteral("healthSubtitle"));
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    badge_ = textLabel({}, 11, 700, this);
    badge_->setObjectName(QStringLiteral("healthBadge"));
    badge_->setAlignment(Qt::AlignCenter);
    ping_ = textLabel({}, 10, 400, this);
    ping_->setObjectName(QStringLiteral("healthPing"));
    ping_->setAlignment(Qt::AlignRight);
    badge_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    right->addStretch(1);
    right->addWidget(badge_, 0, Qt::AlignRight);
    right->addWidget(ping_, 0, Qt::AlignRight);
    right->addStretch(1);
    row->addLayout(right);
  }

  void setInputs(const Inputs& in) {
    const auto& theme = TalvexTheme::current();
    const QColor color = in.isOnline ? in.accentColor : QColor::fromRgba(palette::failureRed);
    color_ = color;
    tile_->set(in.isOnline ? QStringLiteral("check_circle") : QStringLiteral("error"), color);
    title_->setText(in.title);
    setTextColor(title_, theme.ink);
    subtitle_->setText(in.subtitle);
    setTextColor(subtitle_, theme.muted);
    badge_->setText(!in.isOnline ? QStringLiteral("STOPPED")
                                 : in.stateLabel.value_or(QStringLiteral("PORT ") + in.port));
    badge_->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
                                         " padding: 4px 10px;")
                              .arg(css(color), css(withOpacity(color, 0.12)), css(withOpacity(color, 0.30))));
    const bool showPing = in.isOnline && in.latencyMs.has_value();
    ping_->setText(showPing ? QStringLiteral("%1ms ping").arg(*in.latencyMs) : QString());
    ping_->setVisible(showPing);
    setTextColor(ping_, theme.muted);
    setAccessibleName(in.title);
  }

  [[nodiscard]] QColor color() const { return color_; }

 private:
  IconTile* tile_;
  QLabel* title_;
  QLabel* subtitle_;
  QLabel* badge_;
  QLabel* ping_;
  QColor color_;
};

// The report: monospace on a dark panel, selectable with the mouse, no caret, as tall as its text.
class ReportBox : public QTextEdit {
 public:
  explicit ReportBox(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setFrameShape(QFrame::NoFrame);
    // Where none of the named fixed-pitch faces exists, the system picks its own fixed-pitch one.
    QFont fixed = font();
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    setFont(fixed);
    document()->setDocumentMargin(16);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this](const QSizeF& size) { setFixedHeight(qCeil(size.height()) + 2 * frameWidth()); });
  }

  void setReport(const QString& text, bool dark) {
    setStyleSheet(QStringLiteral("QTextEdit { background: %1; color: #E6E0D8; border: none; border-radius: 12px;"
                                 " font-family: %2; font-size: 12px;"
                                 " selection-background-color: #5A4A3E; selection-color: #FFFFFF; }")
                      .arg(dark ? QStringLiteral("#100E0C") : QStringLiteral("#1E1A17"), monospaceFamilyCss()));
    if (text == toPlainText()) return;
    // The report is regenerated on every probe; keep what the operator has selected.
    const QTextCursor old = textCursor();
    const int anchor = old.anchor();
    const int position = old.position();
    setPlainText(text);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    all.mergeBlockFormat(spacing);
    const int end = qMax(0, document()->characterCount() - 1);
    QTextCursor restored(document());
    restored.setPosition(qMin(anchor, end));
    restored.setPosition(qMin(position, end), QTextCursor::KeepAnchor);
    setTextCursor(restored);
  }
};

DiagnosticsPage::DiagnosticsPage(Inputs inputs, QWidget* parent)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      clock_([] { return std::chrono::system_clock::now(); }),
      scheduler_([this](int delayMs, std::function<void()> action) {
        QTimer::singleShot(delayMs, Qt::PreciseTimer, this, std::move(action));
      }) {
  setObjectName(QStringLiteral("diagnosticsPage"));
  QVBoxLayout* column = makeScrollingColumn(this);
  QWidget* content = column->parentWidget();

  auto* cards = new QHBoxLayout;
  cards->setSpacing(20);
  bridgeCard_ = new HealthCard(content);
  bridgeCard_->setObjectName(QStringLiteral("bridgeHealthCard"));
  whatsAppCard_ = new HealthCard(content);
  whatsAppCard_->setObjectName(QStringLiteral("whatsAppHealthCard"));
  cards->addWidget(bridgeCard_, 1);
  cards->addWidget(whatsAppCard_, 1);
  column->addLayout(cards);

  reportCard_ = new Card(content);
  reportCard_->setObjectName(QStringLiteral("reportCard"));
  auto* report = new QVBoxLayout(reportCard_);
  report->setContentsMargins(24, 22, 24, 24);
  report->setSpacing(16);
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(3);
  reportTitle_ = textLabel(QStringLiteral("System Health & Diagnostic Logs"), 16, 700, reportCard_);
  reportSubtitle_ =
      textLabel(QStringLiteral("Comprehensive runtime telemetry for Norvane customer support."), 12, 400, reportCard_);
  reportSubtitle_->setWordWrap(true);
  titles->addWidget(reportTitle_);
  titles->addWidget(reportSubtitle_);
  header->addLayout(titles, 1);

  reprobeButton_ = new QPushButton(QStringLiteral("Re-Probe"), reportCard_);
  reprobeButton_->setObjectName(QStringLiteral("reprobeButton"));
  reprobeButton_->setAccessibleName(QStringLiteral("Re-Probe"));
  reprobeButton_->setCursor(Qt::PointingHandCursor);
  connect(reprobeButton_, &QPushButton::clicked, this, [this] {
    if (inputs_.onRefresh) inputs_.onRefresh();
  });
  copyButton_ = new QPushButton(reportCard_);
  copyButton_->setObjectName(QStringLiteral("copyReportButton"));
  copyButton_->setCursor(Qt::PointingHandCursor);
  connect(copyButton_, &QPushButton::clicked, this, &DiagnosticsPage::_copyToClipboard);
  for (auto* b : {reprobeButton_, copyButton_}) {
    b->setIconSize(QSize(18, 18));
    b->setMinimumHeight(40);
    QFont f = b->font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    b->setFont(f);
  }
  header->addWidget(reprobeButton_, 0, Qt::AlignVCenter);
  header->addWidget(copyButton_, 0, Qt::AlignVCenter);
  report->addLayout(header);

  reportDivider_ = new Divider(reportCard_);
  report->addWidget(reportDivider_);
  reportBox_ = new ReportBox(reportCard_);
  reportBox_->setObjectName(QStringLiteral("reportBox"));
  reportBox_->setAccessibleName(QStringLiteral("Diagnostic report"));
  report->addWidget(reportBox_);
  column->addWidget(reportCard_);
  column->addStretch(1);

  render();
}

void DiagnosticsPage::setInputs(Inputs inputs) {
  inputs_ = std::move(inputs);
  render();
}

void DiagnosticsPage::setClock(Clock clock) {
  clock_ = std::move(clock);
  render();
}

void DiagnosticsPage::setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }

QString DiagnosticsPage::_generateReport() const {
  return generateDiagnosticReport(inputs_.settings, inputs_.bridgeStatus, inputs_.whatsAppStatus, clock_());
}

void DiagnosticsPage::_copyToClipboard() {
  copyPlainText(_generateReport(), this);
  _copied = true;
  render();
  // Every press schedules its own reset; an earlier one is never cancelled.
  QPointer<DiagnosticsPage> guard(this);
  scheduler_(copiedResetMs, [guard] {
    if (!guard) return;
    guard->_copied = false;
    guard->render();
  });
}

void DiagnosticsPage::render() {
  const auto& theme = TalvexTheme::current();
  bridgeCard_->setInputs({.title = QStringLiteral("Print Bridge Engine"),
                          .subtitle = QStringLiteral("REST API & ESC/POS Spooler"),
                          .port = QStringLiteral("17890"),
                          .isOnline = inputs_.bridgeStatus.isOnline,
                          .latencyMs = inputs_.bridgeStatus.latencyMs,
                          .stateLabel = std::nullopt,
                          .accentColor = QColor::fromRgba(palette::successGreen)});
  whatsAppCard_->setInputs({.title = QStringLiteral("WhatsApp Automation"),
                            .subtitle = QStringLiteral("Headless Chrome & Webhook"),
                            .port = QStringLiteral("3100"),
                            .isOnline = inputs_.whatsAppStatus.isOnline,
                            .latencyMs = std::nullopt,
                            .stateLabel = inputs_.whatsAppStatus.status,
                            .accentColor = QColor::fromRgba(palette::whatsAppGreen)});

  setTextColor(reportTitle_, theme.ink);
  setTextColor(reportSubtitle_, theme.muted);
  reprobeButton_->setIcon(themedIcon(QStringLiteral("refresh"), theme.ink, 18));
  reprobeButton_->setStyleSheet(
      QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 10px;"
                     " padding: 0 16px; }"
                     "QPushButton:hover { background: %4; }")
          .arg(css(theme.ink), css(theme.surface), css(theme.outline), css(withOpacity(theme.primary, 0.08))));

  const QColor copyColor = QColor::fromRgba(_copied ? palette::successGreen : palette::brandOrange);
  copyButton_->setText(_copied ? QStringLiteral("Copied!") : QStringLiteral("Copy Report"));
  copyButton_->setAccessibleName(copyButton_->text());
  copyButton_->setIcon(
      themedIcon(_copied ? QStringLiteral("check") : QStringLiteral("content_copy"), QColor(Qt::white), 18));
  copyButton_->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                            " border-radius: 10px; padding: 0 18px; }"
                                            "QPushButton:hover { background: %2; }")
                                 .arg(css(copyColor), css(copyColor.darker(108))));

  reportBox_->setReport(_generateReport(), theme.isDark);
}

}  // namespace talvex
