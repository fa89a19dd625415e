#pragma once

// A stand-in for the engine's plug-in interfaces: records every call and answers as a test scripts it.

#include <QTimer>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "talvex_engine.h"

namespace talvex::test {

struct RecordedCall {
  std::string interfaceName;
  std::string method;
  nlohmann::json args;
};

class FakePlugins {
 public:
  // How one method answers: ok + JSON result, or an error text; never answering models a hung plug-in.
  struct Answer {
    bool ok = true;
    nlohmann::json result;
    std::string error;
    bool never = false;
  };

  FakePlugins() {
    current() = this;
    context_.struct_size = sizeof(context_);
    context_.invoke = &invoke;
    context_.has_interface = &hasInterface;
  }
  ~FakePlugins() { current() = nullptr; }

  const TalvexAppContext* context() const { return &context_; }
  void publish(const std::string& name) { interfaces_[name] = true; }
  void answer(const std::string& method, Answer a) { answers_[method] = std::move(a); }
  // Answers from the event loop instead of before invoke returns.
  void setAsynchronous(bool async) { async_ = async; }
  const std::vector<RecordedCall>& calls() const { return calls_; }
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const auto& c : calls_) out.push_back(c.method);
    return out;
  }

 private:
  static FakePlugins*& current() {
    static FakePlugins* fake = nullptr;
    return fake;
  }

  static bool hasInterface(const char* name) { return current() && current()->interfaces_.count(name) > 0; }

  static bool invoke(const char* interfaceName, const char* method, const char* argsJson, TalvexReplyFn reply,
                     void* replyData) {
    FakePlugins* self = current();
    if (!self || !self->interfaces_.count(interfaceName)) return false;
    self->calls_.push_back({interfaceName, method, nlohmann::json::parse(argsJson)});
    Answer a = self->answers_.count(method) ? self->answers_[method] : Answer{};
    if (a.never) return true;
    auto send = [a, reply, replyData] {
      const std::string body = a.ok ? a.result.dump() : a.error;
      reply(replyData, a.ok, body.c_str());
    };
    if (self->async_) {
      QTimer::singleShot(1, send);
    } else {
      send();
    }
    return true;
  }

  TalvexAppContext context_{};
  std::map<std::string, bool> interfaces_;
  std::map<std::string, Answer> answers_;
  std::vector<RecordedCall> calls_;
  bool async_ = false;
};

}  // namespace talvex::test
