#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace talvex::sim {

using Clock = std::chrono::steady_clock;

struct SessionOptions {
  int pairAfterSeconds = 45;  // 0 = only a pairing request pairs
  int qrRefreshSeconds = 20;  // the QR text renews this often while unpaired
  std::string phone = "9607771234";
  uint64_t seed = 0;
};

// The WhatsApp daemon's session: unpaired with a QR that renews, paired with a phone after a
// pairing request or a delay, and back to a fresh QR after a logout. Time is read lazily, so
// no timer thread is needed. Not thread-safe; the simulator guards it.
class WhatsAppSession {
 public:
  explicit WhatsAppSession(SessionOptions options, Clock::time_point now);

  [[nodiscard]] bool isPaired(Clock::time_point now) const;
  [[nodiscard]] std::optional<std::string> qr(Clock::time_point now) const;
  [[nodiscard]] std::optional<std::string> phone(Clock::time_point now) const;
  // The daemon's status answer: "status", "isReady", and "phone" or "qr".
  [[nodiscard]] nlohmann::ordered_json statusJson(Clock::time_point now) const;

  void pair(std::optional<std::string> phone, Clock::time_point now);
  void logout(Clock::time_point now);

 private:
  SessionOptions options_;
  Clock::time_point qrSince_;
  uint64_t sessionCount_ = 0;  // new QR family after every logout
  std::optional<std::string> pairedPhone_;
};

// "+960 777-1234" style: digits with optional leading + and spaces or hyphens; 7 to 15 digits.
bool isValidPhone(const std::string& phone);

// Checks a receipt the way a bridge would before spooling it; nullopt when it is fine.
std::optional<std::string> receiptProblem(const nlohmann::json& receipt);

struct StoredReceipt {
  uint64_t jobId = 0;
  std::string receivedAt;  // local ISO time
  nlohmann::json receipt;
};

struct SentMessage {
  uint64_t id = 0;
  std::string phone;
  std::string sentAt;
};

// Everything the two simulated services remember, behind one lock.
class SimState {
 public:
  SimState(SessionOptions session, std::string defaultPrinter, std::string bridgeVersion);

  nlohmann::ordered_json health();
  nlohmann::ordered_json whatsAppStatus();
  nlohmann::ordered_json qrAnswer();
  // nullopt = stored; otherwise the HTTP status and error text.
  std::optional<std::pair<int, std::string>> sendTestMessage(const std::string& phone, uint64_t* id);
  void logout();
  void pair(std::optional<std::string> phone);
  uint64_t storeReceipt(nlohmann::json receipt);
  std::optional<StoredReceipt> lastReceipt();
  nlohmann::ordered_json receipts();
  nlohmann::ordered_json messages();
  nlohmann::ordered_json snapshot();
  void reset();

  [[nodiscard]] const std::string& defaultPrinter() const { return defaultPrinter_; }

 private:
  std::mutex mutex_;
  SessionOptions sessionOptions_;
  WhatsAppSession session_;
  std::string defaultPrinter_;
  std::string bridgeVersion_;
  Clock::time_point startedAt_;
  std::deque<StoredReceipt> receipts_;
  std::deque<SentMessage> messages_;
  uint64_t nextJob_ = 1;
  uint64_t nextMessage_ = 1;
};

std::string localIsoNow();

}  // namespace talvex::sim
