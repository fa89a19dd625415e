#pragma once

#include <QCoro/QCoroTask>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/service_status.h"

class QLabel;
class QLineEdit;
class QStackedLayout;

namespace talvex {

class FramedBox;

class ActionButton;
class BridgeApiService;
class Card;
class InlineNotice;
class QrView;
class ShellController;
class Spinner;

// The WhatsApp daemon's state, pairing QR code, unpairing and a test message.
class WhatsAppPage : public QWidget {
  Q_OBJECT
 public:
  // What the 220 x 220 pairing box holds.
  enum class QrContent { Spinner, Image, Code, Placeholder };

  // Shows the controller's daemon status; the QR code, the test message and unpairing go through its client.
  explicit WhatsAppPage(ShellController& controller, QWidget* parent = nullptr);
  // Every part set from the controller and the page's own state: the first render, and a test's.
  void renderAll();

  QCoro::Task<> _fetchQr();
  QCoro::Task<> _sendTestMessage();
  QCoro::Task<> _handleLogout();

  // Test hook: the answer the next unpair dialog gives without being shown (true = "Logout").
  static void setNextUnpairAnswer(std::optional<bool> answer);

  [[nodiscard]] QrContent qrContent() const { return qrContent_; }
  [[nodiscard]] const std::optional<QString>& qrCode() const { return _qrCode; }
  [[nodiscard]] bool isLoadingQr() const { return _isLoadingQr; }

 private:
  // The three cards, top to bottom.
  QWidget* buildStatusCard(QWidget* content);
  QWidget* buildPairingCard(QWidget* content);
  QWidget* buildQrBox(QWidget* card);
  QWidget* buildTestCard(QWidget* content);

  void renderStatus();
  void renderQr();
  void renderQrBox();
  void renderTest();
  void refreshStatus();
  bool askUnpair();

  ShellController& controller_;
  QPointer<BridgeApiService> api_;

  std::optional<QString> _qrCode;
  bool _isLoadingQr = false;  // cleared by the first fetch to complete
  bool _isSending = false;
  std::optional<QString> _testResult;
  QLineEdit* _phoneController;

  QrContent qrContent_ = QrContent::Placeholder;
  QString decodedFor_;
  QPixmap decoded_;

  QLabel* stateIcon_;
  QLabel* stateLabel_;
  QLabel* stateDetail_;
  FramedBox* stateBox_;
  ActionButton* unpairButton_;
  Card* pairingCard_;
  QWidget* qrBox_;
  QStackedLayout* qrStack_;
  Spinner* qrSpinner_;
  QLabel* qrImage_;
  QrView* qrView_;
  QWidget* qrPlaceholder_;
  ActionButton* refreshQrButton_;
  ActionButton* sendButton_;
  InlineNotice* testNotice_;
};

}  // namespace talvex
