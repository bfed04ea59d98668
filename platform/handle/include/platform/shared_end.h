#pragma once
// One end of a state shared with another party (a call's answer, a signal, a channel): move-only,
// and it tells the state when it lets go, whether destroyed or overwritten by a move, so the other
// party never waits for an end that is gone.

#include <memory>
#include <utility>

namespace platform {

// `on_drop` is called once with the state when this end lets go of it; it must not throw. The
// state may be an incomplete type wherever the end is only moved or dropped.
template <class State, auto on_drop>
class SharedEnd {
 public:
  explicit SharedEnd(std::shared_ptr<State> state) : state_(std::move(state)) {}
  SharedEnd(SharedEnd&&) noexcept = default;
  SharedEnd& operator=(SharedEnd&& other) noexcept {
    if (this != &other) {
      drop();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~SharedEnd() { drop(); }

  State* operator->() const { return state_.get(); }

  // Gives up the state without dropping it: for an end that completes otherwise, e.g. by firing.
  std::shared_ptr<State> release() { return std::exchange(state_, nullptr); }

 private:
  void drop() noexcept {
    if (auto state = release()) on_drop(*state);
  }

  std::shared_ptr<State> state_;
};

}  // namespace platform
