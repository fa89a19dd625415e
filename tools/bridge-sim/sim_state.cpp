/*
 * Keeps what the simulated print bridge and WhatsApp daemon remember, and checks phones and
 * receipts on their way in. The session derives pairing and QR text from the time passed to it, so
 * reading it changes nothing; pairing, logout and reset do. SimState locks its one mutex around
 * the session and the two lists, and supplies the clock reading. Callers must run receiptProblem
 * before storeReceipt, which keeps whatever it is given, while sendTestMessage checks its phone
 * itself.
 */
#include "sim_state.h"

#include <cctype>
#include <ctime>
#include <random>
#include <regex>

namespace talvex::sim {

namespace {

// The 51st receipt pushes out the oldest, so memory stays bounded; job ids keep counting.
constexpr std::size_t kKeptReceipts = 50;
constexpr std::size_t kKeptMessages = 50;

// The alphabet has 64 characters, so the remainder picks each one evenly. Draws advance the
// caller's generator, so a second call continues the sequence instead of repeating it.
std::string randomSegment(std::mt19937_64& rng, std::size_t length) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) out += alphabet[rng() % 64];
  return out;
}

}  // namespace

// Wall-clock local time without a zone offset, for display only; the session and the uptime use
// the steady clock, which clock changes do not move.
std::string localIsoNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

WhatsAppSession::WhatsAppSession(SessionOptions options, Clock::time_point now)
    : options_(std::move(options)), qrSince_(now) {}

bool WhatsAppSession::isPaired(Clock::time_point now) const {
  if (pairedPhone_) return true;
  // With a delay of 45, second 44 is unpaired and second 45 is paired. Zero or less leaves pairing
  // to pair() alone.
  return options_.pairAfterSeconds > 0 && now - qrSince_ >= std::chrono::seconds(options_.pairAfterSeconds);
}

std::optional<std::string> WhatsAppSession::phone(Clock::time_point now) const {
  if (pairedPhone_) return pairedPhone_;
  // Pairing by delay never fills pairedPhone_, so the configured phone stands in for it.
  if (isPaired(now)) return options_.phone;
  return std::nullopt;
}

std::optional<std::string> WhatsAppSession::qr(Clock::time_point now) const {
  if (isPaired(now)) return std::nullopt;
  // At least one second, because the next line divides by it.
  const auto refresh = std::chrono::seconds(std::max(1, options_.qrRefreshSeconds));
  // Counts whole refresh periods: at 20 seconds each, second 19 gives 0 and second 20 gives 1. It
  // goes into the generator's seed, so repeated reads within one period return the same text.
  const uint64_t generation = static_cast<uint64_t>((now - qrSince_) / refresh);
  // Same shape as a WhatsApp Web pairing payload: a reference and three keys, comma-separated.
  std::mt19937_64 rng(options_.seed ^ (sessionCount_ * 0x9E3779B97F4A7C15ull) ^ (generation * 0xC2B2AE3D27D4EB4Full));
  return "2@" + randomSegment(rng, 60) + "," + randomSegment(rng, 44) + "," + randomSegment(rng, 44) + "," +
         randomSegment(rng, 24);
}

nlohmann::ordered_json WhatsAppSession::statusJson(Clock::time_point now) const {
  nlohmann::ordered_json j;
  // One `now` serves each call here; otherwise pairing could fall due in between and the
  // dereferenced optional would be empty.
  if (isPaired(now)) {
    j["status"] = "READY";
    j["isReady"] = true;
    j["phone"] = *phone(now);
  } else {
    j["status"] = "QR_READY";
    j["isReady"] = false;
    j["qr"] = *qr(now);
  }
  return j;
}

void WhatsAppSession::pair(std::optional<std::string> phone, Clock::time_point) {
  pairedPhone_ = phone && !phone->empty() ? *phone : options_.phone;
}

// Moving qrSince_ restarts both the pairing delay and the QR periods. The period count falls back
// to 0, so without the new session count the first QR would repeat.
void WhatsAppSession::logout(Clock::time_point now) {
  pairedPhone_.reset();
  qrSince_ = now;
  ++sessionCount_;
}

// Only digits count towards the length, and a plus is accepted only in first place: "+960 7999999"
// has 10 digits and passes, an empty text has 0 and fails.
bool isValidPhone(const std::string& phone) {
  int digits = 0;
  for (std::size_t i = 0; i < phone.size(); ++i) {
    const char c = phone[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      ++digits;
    } else if (c == '+' && i == 0) {
    } else if (c != ' ' && c != '-') {
      return false;
    }
  }
  return digits >= 7 && digits <= 15;
}

// Reports the first problem found. Each lookup follows a contains() check, because indexing a
// const JSON object with a missing key is undefined.
std::optional<std::string> receiptProblem(const nlohmann::json& r) {
  if (!r.is_object()) return "the receipt must be a JSON object";
  const auto isText = [&](const char* key) { return r.contains(key) && r[key].is_string(); };
  // An absent key passes, but one present as null fails the type test.
  const auto badIfPresent = [&](const char* key, bool (nlohmann::json::*test)() const noexcept) {
    return r.contains(key) && !(r[key].*test)();
  };
  if (!isText("invoiceNumber") || r["invoiceNumber"].get_ref<const std::string&>().empty())
    return "invoiceNumber must be a non-empty string";
  for (const char* key : {"date", "time", "cashier", "customer", "salesman", "paymentMethod", "footer"}) {
    if (badIfPresent(key, &nlohmann::json::is_string)) return std::string(key) + " must be a string";
  }
  // Compiled once, on first use. They check the shape and not the ranges, so "99:99" passes as a
  // time.
  static const std::regex date(R"(\d{4}-\d{2}-\d{2})");
  static const std::regex time(R"(\d{2}:\d{2})");
  if (isText("date") && !std::regex_match(r["date"].get_ref<const std::string&>(), date))
    return "date must look like YYYY-MM-DD";
  if (isText("time") && !std::regex_match(r["time"].get_ref<const std::string&>(), time))
    return "time must look like HH:MM";
  for (const char* key : {"subtotal", "tax", "discount"}) {
    if (badIfPresent(key, &nlohmann::json::is_number)) return std::string(key) + " must be a number";
  }
  if (!r.contains("total") || !r["total"].is_number()) return "total must be a number";
  if (!r.contains("items") || !r["items"].is_array() || r["items"].empty()) return "items must be a non-empty list";
  std::size_t index = 0;
  for (const auto& item : r["items"]) {
    const std::string where = "items[" + std::to_string(index++) + "]";
    if (!item.is_object()) return where + " must be an object";
    if (!item.contains("name") || !item["name"].is_string()) return where + ".name must be a string";
    for (const char* key : {"quantity", "unitPrice", "total"}) {
      if (!item.contains(key) || !item[key].is_number()) return where + "." + key + " must be a number";
    }
    if (item.contains("discount") && !item["discount"].is_number()) return where + ".discount must be a number";
  }
  return std::nullopt;
}

SimState::SimState(SessionOptions session, std::string defaultPrinter, std::string bridgeVersion)
    : sessionOptions_(session),
      session_(session, Clock::now()),
      defaultPrinter_(std::move(defaultPrinter)),
      bridgeVersion_(std::move(bridgeVersion)),
      startedAt_(Clock::now()) {}

nlohmann::ordered_json SimState::health() {
  std::lock_guard lock(mutex_);
  nlohmann::ordered_json j;
  j["status"] = "ok";
  j["version"] = bridgeVersion_;
  j["defaultPrinter"] = defaultPrinter_;
  j["uptimeSeconds"] = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - startedAt_).count();
  // Ids start at 1, so this counts each receipt stored since construction: after 60 it says 60
  // while the list holds 50. A reset does not lower it.
  j["printedReceipts"] = nextJob_ - 1;
  return j;
}

nlohmann::ordered_json SimState::whatsAppStatus() {
  std::lock_guard lock(mutex_);
  return session_.statusJson(Clock::now());
}

nlohmann::ordered_json SimState::qrAnswer() {
  std::lock_guard lock(mutex_);
  const auto now = Clock::now();
  nlohmann::ordered_json j;
  const auto qr = session_.qr(now);
  j["qr"] = qr ? nlohmann::ordered_json(*qr) : nlohmann::ordered_json(nullptr);
  j["status"] = session_.isPaired(now) ? "READY" : "QR_READY";
  return j;
}

// The phone is checked before locking, as that needs no shared state. `id` is written only on
// success, and a refused message uses up no number.
std::optional<std::pair<int, std::string>> SimState::sendTestMessage(const std::string& phone, uint64_t* id) {
  if (!isValidPhone(phone))
    return std::pair{400, std::string("phone must be an international number, e.g. +960 7999999")};
  std::lock_guard lock(mutex_);
  if (!session_.isPaired(Clock::now()))
    return std::pair{409, std::string("WhatsApp is not paired; scan the QR code first")};
  messages_.push_back({nextMessage_, phone, localIsoNow()});
  if (id) *id = nextMessage_;
  ++nextMessage_;
  if (messages_.size() > kKeptMessages) messages_.pop_front();
  return std::nullopt;
}

void SimState::logout() {
  std::lock_guard lock(mutex_);
  session_.logout(Clock::now());
}

void SimState::pair(std::optional<std::string> phone) {
  std::lock_guard lock(mutex_);
  session_.pair(std::move(phone), Clock::now());
}

uint64_t SimState::storeReceipt(nlohmann::json receipt) {
  std::lock_guard lock(mutex_);
  const uint64_t id = nextJob_++;
  receipts_.push_back({id, localIsoNow(), std::move(receipt)});
  if (receipts_.size() > kKeptReceipts) receipts_.pop_front();
  return id;
}

// Returns a copy, so the caller can render it after the lock is released while other requests add
// or drop receipts.
std::optional<StoredReceipt> SimState::lastReceipt() {
  std::lock_guard lock(mutex_);
  if (receipts_.empty()) return std::nullopt;
  return receipts_.back();
}

nlohmann::ordered_json SimState::receipts() {
  std::lock_guard lock(mutex_);
  auto list = nlohmann::ordered_json::array();
  for (const auto& r : receipts_) {
    nlohmann::ordered_json j;
    j["jobId"] = r.jobId;
    j["receivedAt"] = r.receivedAt;
    j["receipt"] = r.receipt;
    list.push_back(std::move(j));
  }
  return list;
}

nlohmann::ordered_json SimState::messages() {
  std::lock_guard lock(mutex_);
  auto list = nlohmann::ordered_json::array();
  for (const auto& m : messages_) list.push_back({{"id", m.id}, {"phone", m.phone}, {"sentAt", m.sentAt}});
  return list;
}

// health() and whatsAppStatus() lock for themselves and std::mutex is not recursive, so holding
// the lock around them would deadlock. The parts may therefore come from slightly different
// moments.
nlohmann::ordered_json SimState::snapshot() {
  nlohmann::ordered_json j;
  j["health"] = health();
  j["whatsApp"] = whatsAppStatus();
  {
    std::lock_guard lock(mutex_);
    j["receiptCount"] = receipts_.size();
    j["messageCount"] = messages_.size();
  }
  return j;
}

// The new session counts from zero with the same seed, so its QR texts repeat those from start-up.
// Job and message ids and the uptime carry on.
void SimState::reset() {
  std::lock_guard lock(mutex_);
  session_ = WhatsAppSession(sessionOptions_, Clock::now());
  receipts_.clear();
  messages_.clear();
}

}  // namespace talvex::sim
