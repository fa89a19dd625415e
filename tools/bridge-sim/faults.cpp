/*
 * Turns fault descriptions from the command line or from JSON into rules, and works out which of
 * those rules hit a given request. Both readers pass their fields through applyField, so names,
 * ranges and messages agree, and both refuse a rule that would change nothing. The table keeps
 * accepted rules in the order they were added; take merges the matching ones into one effect and
 * counts down their limited uses. One mutex guards the list and the generation counter, so threads
 * may add, clear, list and take at the same time.
 */
#include "faults.h"

#include <cctype>
#include <charconv>

namespace talvex::sim {

const char* sideName(Side side) { return side == Side::bridge ? "bridge" : "daemon"; }

namespace {

const char* bodyName(BodyFault body) {
  switch (body) {
    case BodyFault::malformed: return "malformed";
    case BodyFault::nonObject: return "non-object";
    case BodyFault::empty: return "empty";
    case BodyFault::badChunkSize: return "badchunk";
    case BodyFault::badChunkShort: return "badchunk-short";
    case BodyFault::none: break;
  }
  return "none";
}

// The whole text must be one number that fits an int: "503" passes, while "", "12ms" and
// "99999999999" give nullopt. parseFaultSpec then keeps such text as a string, and an integer
// field refuses it with its own message.
std::optional<int> parseInt(std::string_view text) {
  int value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

// The constant false lets a caller set the message and leave in one return statement. A null error
// drops the message.
bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Applies one field; `value` is the raw text (CLI) already turned into JSON by the caller.
bool applyField(FaultRule& rule, const std::string& key, const nlohmann::json& value, std::string* error) {
  // The range is checked on 64 bits before narrowing. Cast first, a status of 4294967496 would
  // wrap to 200 and pass.
  const auto wantInt = [&](int lo, int hi, auto setter) {
    if (!value.is_number_integer()) return fail(error, key + " must be an integer");
    const auto v = value.get<int64_t>();
    if (v < lo || v > hi)
      return fail(error, key + " must be between " + std::to_string(lo) + " and " + std::to_string(hi));
    setter(static_cast<int>(v));
    return true;
  };
  const auto wantBool = [&](bool& out) {
    if (!value.is_boolean()) return fail(error, key + " must be true or false");
    out = value.get<bool>();
    return true;
  };
  if (key == "target") {
    if (!value.is_string()) return fail(error, "target must be bridge, daemon or any");
    const auto t = value.get<std::string>();
    if (t != "bridge" && t != "daemon" && t != "any") return fail(error, "target must be bridge, daemon or any");
    rule.target = t;
    return true;
  }
  if (key == "path") {
    if (!value.is_string()) return fail(error, "path must be a string");
    // An empty path is accepted and means every path; otherwise take compares the whole string, so
    // "/health" does not hit "/health/".
    const auto p = value.get<std::string>();
    if (!p.empty() && p.front() != '/') return fail(error, "path must start with /");
    rule.path = p;
    return true;
  }
  if (key == "latencyMs") return wantInt(0, 600000, [&](int v) { rule.latencyMs = v; });
  if (key == "status") return wantInt(200, 599, [&](int v) { rule.status = v; });
  // A times of 0 is stored as -1, the one value that faultToJson shows for an endless rule.
  if (key == "times") return wantInt(-1, 1000000, [&](int v) { rule.times = v == 0 ? -1 : v; });
  if (key == "stall") return wantBool(rule.stall);
  if (key == "drop") return wantBool(rule.drop);
  if (key == "truncate") return wantBool(rule.truncate);
  if (key == "charset") {
    if (!value.is_string()) return fail(error, "charset must be a string");
    const auto c = value.get<std::string>();
    // It lands in a header: keep it to a token.
    for (char ch : c) {
      // The cast matters because isalnum is undefined for negative char values, which bytes above
      // 127 can be.
      if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_' || ch == '.'))
        return fail(error, "charset must be a plain name such as utf-16");
    }
    rule.charset = c;
    return true;
  }
  if (key == "body") {
    const char* choices = "body must be malformed, non-object, empty, badchunk or badchunk-short";
    if (!value.is_string()) return fail(error, choices);
    const auto b = value.get<std::string>();
    if (b == "malformed") rule.body = BodyFault::malformed;
    else if (b == "non-object") rule.body = BodyFault::nonObject;
    else if (b == "empty") rule.body = BodyFault::empty;
    else if (b == "badchunk") rule.body = BodyFault::badChunkSize;
    else if (b == "badchunk-short") rule.body = BodyFault::badChunkShort;
    else if (b == "none") rule.body = BodyFault::none;
    else return fail(error, choices);
    return true;
  }
  return fail(error, "unknown fault field '" + key + "'");
}

// Target, path and times only say where and how often, so "bridge:times=3" or "bridge:latencyMs=0"
// counts as no effect.
bool hasEffect(const FaultRule& r) {
  return r.latencyMs > 0 || r.status || r.body != BodyFault::none || !r.charset.empty() || r.stall || r.drop ||
         r.truncate;
}

}  // namespace

// The first colon ends the target part. "bridge/health:status=503,times=2" gives target bridge,
// path /health, status 503 and two uses.
std::optional<FaultRule> parseFaultSpec(std::string_view spec, std::string* error) {
  const auto colon = spec.find(':');
  if (colon == std::string_view::npos) {
    fail(error, "fault '" + std::string(spec) + "' needs TARGET:FIELD, e.g. bridge/health:status=503");
    return std::nullopt;
  }
  FaultRule rule;
  const std::string_view where = spec.substr(0, colon);
  const auto slash = where.find('/');
  // Without a slash, substr up to npos takes the whole text as the target. With one, the slash
  // stays in the path, which applyField requires.
  if (!applyField(rule, "target", std::string(where.substr(0, slash)), error)) return std::nullopt;
  if (slash != std::string_view::npos && !applyField(rule, "path", std::string(where.substr(slash)), error))
    return std::nullopt;
  std::string_view fields = spec.substr(colon + 1);
  while (!fields.empty()) {
    const auto comma = fields.find(',');
    const std::string_view field = fields.substr(0, comma);
    // A trailing comma leaves nothing to read and ends the loop, but "drop,,stall" yields an empty
    // key, which is refused as unknown.
    fields = comma == std::string_view::npos ? std::string_view{} : fields.substr(comma + 1);
    const auto eq = field.find('=');
    const std::string key(field.substr(0, eq));
    nlohmann::json value = true;  // a bare field switches it on
    if (eq != std::string_view::npos) {
      const std::string raw(field.substr(eq + 1));
      // applyField checks JSON types strictly, so the text must get its type here: 503 becomes a
      // number, true a boolean, and utf-16 stays a string.
      if (const auto n = parseInt(raw)) value = *n;
      else if (raw == "true" || raw == "false") value = raw == "true";
      else value = raw;
    }
    if (!applyField(rule, key, value, error)) return std::nullopt;
  }
  if (!hasEffect(rule)) {
    fail(error, "fault '" + std::string(spec) + "' does nothing");
    return std::nullopt;
  }
  return rule;
}

std::optional<FaultRule> faultFromJson(const nlohmann::json& object, std::string* error) {
  if (!object.is_object()) {
    fail(error, "a fault is a JSON object");
    return std::nullopt;
  }
  FaultRule rule;
  // Each key sets its own member, so their order does not matter. The first bad field discards the
  // whole rule, and an absent target or path keeps its default.
  for (const auto& [key, value] : object.items()) {
    if (!applyField(rule, key, value, error)) return std::nullopt;
  }
  if (!hasEffect(rule)) {
    fail(error, "the fault does nothing");
    return std::nullopt;
  }
  return rule;
}

// Keys and body names match what applyField reads, so the output can be fed back in. The times
// value is what remains, not what was first asked for.
nlohmann::ordered_json faultToJson(const FaultRule& r) {
  nlohmann::ordered_json j;
  j["target"] = r.target;
  j["path"] = r.path;
  if (r.latencyMs) j["latencyMs"] = r.latencyMs;
  if (r.status) j["status"] = *r.status;
  if (r.body != BodyFault::none) j["body"] = bodyName(r.body);
  if (!r.charset.empty()) j["charset"] = r.charset;
  if (r.stall) j["stall"] = true;
  if (r.drop) j["drop"] = true;
  if (r.truncate) j["truncate"] = true;
  j["times"] = r.times;
  return j;
}

void FaultTable::add(FaultRule rule) {
  std::lock_guard lock(mutex_);
  rules_.push_back(std::move(rule));
}

void FaultTable::clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
  // The counter moves under the same lock as the emptying, so whoever sees the new number finds
  // the old rules gone. A rule that runs out in take does not move it.
  ++generation_;
}

uint64_t FaultTable::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

// Each call costs every matching rule one use, so call it once per request. Delays add up (200 and
// 300 give 500), flags combine, and for status, body and charset the rule added last wins.
FaultEffect FaultTable::take(Side side, const std::string& path) {
  std::lock_guard lock(mutex_);
  FaultEffect fx;
  for (auto it = rules_.begin(); it != rules_.end();) {
    const bool sideHit = it->target == "any" || it->target == sideName(side);
    const bool pathHit = it->path.empty() || it->path == path;
    if (!sideHit || !pathHit) {
      ++it;
      continue;
    }
    fx.latencyMs += it->latencyMs;
    if (it->status) fx.status = it->status;
    if (it->body != BodyFault::none) fx.body = it->body;
    if (!it->charset.empty()) fx.charset = it->charset;
    fx.stall = fx.stall || it->stall;
    fx.drop = fx.drop || it->drop;
    fx.truncate = fx.truncate || it->truncate;
    // The effect is merged before the count drops, so a rule with times=1 still hits this request
    // and is then erased. Endless rules, at -1, skip the countdown.
    if (it->times > 0 && --it->times == 0) {
      it = rules_.erase(it);
    } else {
      ++it;
    }
  }
  return fx;
}

nlohmann::ordered_json FaultTable::toJson() const {
  std::lock_guard lock(mutex_);
  auto list = nlohmann::ordered_json::array();
  for (const auto& r : rules_) list.push_back(faultToJson(r));
  return list;
}

}  // namespace talvex::sim
