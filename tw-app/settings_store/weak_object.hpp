// A weak reference to a GObject that closures can own: it never keeps the object alive.
#pragma once

#include <glib-object.h>

#include "tw-core/base/gobject.hpp"

namespace tw {

template <typename T>
class WeakObject {
 public:
  WeakObject() { g_weak_ref_init(&ref_, nullptr); }
  explicit WeakObject(T* object) { g_weak_ref_init(&ref_, object); }
  WeakObject(const WeakObject& other) {
    g_weak_ref_init(&ref_, nullptr);
    Ref<T> object = other.lock();
    g_weak_ref_set(&ref_, object.get());
  }
  WeakObject& operator=(const WeakObject& other) {
    if (this != &other) {
      Ref<T> object = other.lock();
      g_weak_ref_set(&ref_, object.get());
    }
    return *this;
  }
  ~WeakObject() { g_weak_ref_clear(&ref_); }

  // A strong reference while the object exists, else empty.
  [[nodiscard]] Ref<T> lock() const {
    return Ref<T>::adopt(static_cast<T*>(g_weak_ref_get(const_cast<GWeakRef*>(&ref_))));
  }
  void reset() { g_weak_ref_set(&ref_, nullptr); }

 private:
  GWeakRef ref_;
};

}  // namespace tw
