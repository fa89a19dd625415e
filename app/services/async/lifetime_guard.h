#pragma once

#include <memory>

namespace talvex {

// An object's life as seen from its coroutines. The object holds a shared flag and resets it as its destructor
// begins (a QPointer still reads as alive while members are being torn down, and a client destroyed then may
// resume an await); a guard taken from that flag before an await tells after it whether the object is gone.
class LifetimeGuard {
 public:
  explicit LifetimeGuard(const std::shared_ptr<bool>& alive) : alive_(alive) {}
  [[nodiscard]] bool gone() const { return alive_.expired(); }

 private:
  std::weak_ptr<bool> alive_;
};

}  // namespace talvex
