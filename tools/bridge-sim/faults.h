#pragma once

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvex::sim {

enum class Side { bridge, daemon };

const char* sideName(Side side);

// What a fault does to the response bytes. The first three change the body while the handler still runs; the
// two bad-chunk faults answer instead of the handler with chunked framing that is broken (a chunk size that is
// not hexadecimal, or a chunk shorter than its size) and close the connection.
enum class BodyFault { none, malformed, nonObject, empty, badChunkSize, badChunkShort };

// One injected fault. It hits requests of its side ("any" = both) whose path equals `path`
// (empty = every API path); admin paths are never hit.
struct FaultRule {
  std::string target = "any";  // bridge, daemon or any
  std::string path;
  int latencyMs = 0;          // added before answering
  std::optional<int> status;  // answer with this code instead; the handler does not run
  BodyFault body = BodyFault::none;
  std::string charset;    // non-empty: Content-Type claims this charset, bytes stay UTF-8
  bool stall = false;     // hold the request until the client leaves or the fault is cleared
  bool drop = false;      // close the connection without answering; the handler does not run
  bool truncate = false;  // send the headers and half the body, then close
  int times = -1;         // requests still to hit; -1 = until cleared
};

// The combined effect of every rule that hit one request.
struct FaultEffect {
  int latencyMs = 0;
  std::optional<int> status;
  BodyFault body = BodyFault::none;
  std::string charset;
  bool stall = false;
  bool drop = false;
  bool truncate = false;
};

// "TARGET[PATH]:FIELD[=VALUE][,FIELD[=VALUE]...]", e.g. "bridge/health:status=503",
// "daemon:stall", "any:latencyMs=2000,times=3". Same field names as the admin JSON.
std::optional<FaultRule> parseFaultSpec(std::string_view spec, std::string* error);
std::optional<FaultRule> faultFromJson(const nlohmann::json& object, std::string* error);
nlohmann::ordered_json faultToJson(const FaultRule& rule);

class FaultTable {
 public:
  void add(FaultRule rule);
  void clear();
  // Collects the rules that hit this request and uses up one of their `times`.
  FaultEffect take(Side side, const std::string& path);
  nlohmann::ordered_json toJson() const;
  // Bumped on every clear, so stalled requests can tell that they were released.
  uint64_t generation() const;

 private:
  mutable std::mutex mutex_;
  std::vector<FaultRule> rules_;
  uint64_t generation_ = 0;
};

}  // namespace talvex::sim
