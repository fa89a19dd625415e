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
class Spinner;

// The WhatsApp daemon's state, pairing QR code, unpairing and a test message.
class WhatsAppPage : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    BridgeApiService* apiService = nullptr;
    WhatsAppServiceStatus whatsAppStatus;
    std::function<void()> onRefresh;
  };
  // What the 220 x 220 pairing box holds.
  enum class QrContent { Spinner, Image, Code, Placeholder };

  explicit WhatsAppPage(Inputs inputs, QWidget* parent = nullptr);
  void setInputs(Inputs inputs);

  QCoro::Task<> _fetchQr();
  QCoro::Task<> _sendTestMessage();
  QCoro::Task<> _handleLogout();

  // Test hook: the answer the next unpair dialog gives without being shown (true = "Logout").
  static void setNextUnpairAnswer(std::optional<bool> answer);

  [[nodiscard]] QrContent qrContent() const { return qrContent_; }
  [[nodiscard]] const std::optional<QString>& qrCode() const { return _qrCode; }
  [[nodiscard]] bool isLoadingQr() const { return _isLoadingQr; }

 private:
  void render();
  void renderQrBox();
  bool askUnpair();

  Inputs inputs_;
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
