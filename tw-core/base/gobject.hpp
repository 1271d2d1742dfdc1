// Small RAII layer over GObject: owning references, scoped signal connections and a
// connect() that takes capturing lambdas. Use these instead of hand-written ref counting.
#pragma once

#include <glib-object.h>

#include <cstddef>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tw {

// Owning reference to a GObject (or subclass). Copying takes a reference, moving steals it.
template <typename T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}

  // Takes over a reference the caller already owns (a "transfer full" result).
  [[nodiscard]] static Ref adopt(T* object) noexcept {
    Ref ref;
    ref.object_ = object;
    return ref;
  }
  // Adds a reference of our own to an object someone else owns.
  [[nodiscard]] static Ref share(T* object) noexcept {
    if (object != nullptr) g_object_ref(object);
    return adopt(object);
  }
  // Sinks a floating reference (new widgets, GVariants are not GObjects) or adds one.
  [[nodiscard]] static Ref sink(T* object) noexcept {
    if (object != nullptr) g_object_ref_sink(object);
    return adopt(object);
  }

  Ref(const Ref& other) noexcept : object_(other.object_) {
    if (object_ != nullptr) g_object_ref(object_);
  }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(const Ref& other) noexcept {
    Ref copy(other);
    swap(copy);
    return *this;
  }
  Ref& operator=(Ref&& other) noexcept {
    Ref moved(std::move(other));
    swap(moved);
    return *this;
  }
  ~Ref() { reset(); }

  void reset() noexcept {
    if (T* old = std::exchange(object_, nullptr)) g_object_unref(old);
  }
  // Hands the reference back to C code that takes ownership.
  [[nodiscard]] T* release() noexcept { return std::exchange(object_, nullptr); }
  void swap(Ref& other) noexcept { std::swap(object_, other.object_); }

  T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.object_ == b.object_; }

 private:
  T* object_ = nullptr;
};

template <typename T>
[[nodiscard]] Ref<T> adopt(T* object) noexcept {
  return Ref<T>::adopt(object);
}
template <typename T>
[[nodiscard]] Ref<T> share(T* object) noexcept {
  return Ref<T>::share(object);
}

// A signal handler that is disconnected when this object goes, unless the instance went first.
class Connection {
 public:
  Connection() noexcept = default;
  Connection(gpointer instance, gulong handler_id) noexcept : handler_id_(handler_id) {
    g_weak_ref_init(&instance_, instance);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Connection(Connection&& other) noexcept : handler_id_(std::exchange(other.handler_id_, 0)) {
    g_weak_ref_init(&instance_, nullptr);
    if (handler_id_ != 0) {
      gpointer object = g_weak_ref_get(&other.instance_);
      g_weak_ref_set(&instance_, object);
      if (object != nullptr) g_object_unref(object);
      g_weak_ref_set(&other.instance_, nullptr);
    }
  }
  Connection& operator=(Connection&& other) noexcept {
    if (this != &other) {
      disconnect();
      handler_id_ = std::exchange(other.handler_id_, 0);
      gpointer object = g_weak_ref_get(&other.instance_);
      g_weak_ref_set(&instance_, object);
      if (object != nullptr) g_object_unref(object);
      g_weak_ref_set(&other.instance_, nullptr);
    }
    return *this;
  }
  ~Connection() {
    disconnect();
    g_weak_ref_clear(&instance_);
  }

  void disconnect() noexcept {
    if (handler_id_ == 0) return;
    if (gpointer object = g_weak_ref_get(&instance_)) {
      if (g_signal_handler_is_connected(object, handler_id_))
        g_signal_handler_disconnect(object, handler_id_);
      g_object_unref(object);
    }
    handler_id_ = 0;
    g_weak_ref_set(&instance_, nullptr);
  }
  // Leaves the handler connected for the instance's lifetime.
  gulong release() noexcept {
    g_weak_ref_set(&instance_, nullptr);
    return std::exchange(handler_id_, 0);
  }
  [[nodiscard]] bool connected() const noexcept { return handler_id_ != 0; }
  [[nodiscard]] gulong id() const noexcept { return handler_id_; }

 private:
  GWeakRef instance_{};
  gulong handler_id_ = 0;
};

namespace detail {

template <typename F>
struct CallableTraits : CallableTraits<decltype(&F::operator())> {};
template <typename C, typename R, typename... A>
struct CallableTraits<R (C::*)(A...) const> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <typename C, typename R, typename... A>
struct CallableTraits<R (C::*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};

template <typename F, typename R, typename Args>
struct Trampoline;
template <typename F, typename R, typename... A>
struct Trampoline<F, R, std::tuple<A...>> {
  static R call(A... args, gpointer data) { return (*static_cast<F*>(data))(args...); }
};

template <typename F>
void destroy_callable(gpointer data, GClosure*) {
  delete static_cast<F*>(data);
}

}  // namespace detail

// Connects a lambda whose parameters are the signal's C parameters without the trailing
// user data, e.g. connect(button, "clicked", [this](GtkButton*) { ... }).
template <typename F>
Connection connect(gpointer instance, const char* signal, F&& callback,
                   GConnectFlags flags = GConnectFlags(0)) {
  using Fn = std::decay_t<F>;
  using Traits = detail::CallableTraits<Fn>;
  using Tramp = detail::Trampoline<Fn, typename Traits::Result, typename Traits::Args>;
  auto* stored = new Fn(std::forward<F>(callback));
  gulong id = g_signal_connect_data(instance, signal, G_CALLBACK(&Tramp::call), stored,
                                    &detail::destroy_callable<Fn>,
                                    GConnectFlags(flags & ~G_CONNECT_SWAPPED));
  return Connection(instance, id);
}

// Frees a GLib-allocated value at scope end: GLibPtr<char> text{g_strdup("x")}.
struct GFreeDeleter {
  void operator()(void* p) const noexcept { g_free(p); }
};
template <typename T>
using GLibPtr = std::unique_ptr<T, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* e) const noexcept { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

}  // namespace tw
