// A one-shot channel whose receiving side is a callback on a main context. The receiver is gone
// once its cancellable is cancelled; a sender dropped without sending closes the channel, which
// the receiver sees as no value.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "tw-core/base/gobject.hpp"
#include "tw-core/base/main_context.hpp"

namespace tw {

template <class T>
class OneShotSender {
 public:
  using Receive = std::move_only_function<void(std::optional<T>)>;
  OneShotSender() = default;
  OneShotSender(GCancellable* cancellable, Receive receive)
      : state_(std::make_shared<State>(g_main_context_ref_thread_default(), share(cancellable), std::move(receive))) {}
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&& other) noexcept {
    close();
    state_ = std::move(other.state_);
    return *this;
  }
  ~OneShotSender() { close(); }

  [[nodiscard]] bool receiver_gone() const {
    return !state_ || (state_->cancellable && g_cancellable_is_cancelled(state_->cancellable.get()));
  }
  // False when the receiver is gone; the value is then dropped.
  bool send(T value) {
    if (receiver_gone()) {
      state_.reset();
      return false;
    }
    deliver(std::move(state_), std::optional<T>(std::move(value)));
    return true;
  }
  void close() {
    if (state_) deliver(std::move(state_), std::nullopt);
  }

 private:
  struct State {
    State(GMainContext* c, Ref<GCancellable> cancel, Receive r)
        : context(c), cancellable(std::move(cancel)), receive(std::move(r)) {}
    ~State() { g_main_context_unref(context); }
    GMainContext* context;
    Ref<GCancellable> cancellable;
    Receive receive;
  };
  static void deliver(std::shared_ptr<State> state, std::optional<T> value) {
    GMainContext* context = state->context;
    post_to_context(context, [state = std::move(state), value = std::move(value)]() mutable {
      if (state->cancellable && g_cancellable_is_cancelled(state->cancellable.get())) return;
      state->receive(std::move(value));
    });
  }
  std::shared_ptr<State> state_;
};

}  // namespace tw
