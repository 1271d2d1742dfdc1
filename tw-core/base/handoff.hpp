// Hand-offs between threads that ThreadSanitizer cannot see on its own: GLib's worker pool,
// its main-context sources and object references synchronise through futexes and atomics
// inside a library built without the sanitizer. A release on one side and an acquire on the
// other, with the same key, tell it that the hand-off orders the two. Nothing in other builds.
#pragma once

#include <gio/gio.h>

#if defined(__SANITIZE_THREAD__)
#define TW_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TW_THREAD_SANITIZER 1
#endif
#endif

#ifdef TW_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace tw {

inline void handoff_release([[maybe_unused]] const void* key) noexcept {
#ifdef TW_THREAD_SANITIZER
  __tsan_release(const_cast<void*>(key));
#endif
}

inline void handoff_acquire([[maybe_unused]] const void* key) noexcept {
#ifdef TW_THREAD_SANITIZER
  __tsan_acquire(const_cast<void*>(key));
#endif
}

// GTask with its hand-offs marked: the task is the key. The thread that drops the last
// reference (the worker's or the main context's) sees everything both sides wrote, so the
// task data may be freed there. In other builds these are GLib's own calls.
#ifdef TW_THREAD_SANITIZER
namespace detail {
struct TaskReply {
  GAsyncReadyCallback callback;
  gpointer data;
};
}  // namespace detail
#endif

inline GTask* task_new(gpointer source, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
#ifdef TW_THREAD_SANITIZER
  GTask* task = nullptr;
  if (callback == nullptr) {
    task = g_task_new(source, cancellable, nullptr, data);
  } else {
    task = g_task_new(source, cancellable, +[](GObject* object, GAsyncResult* result, gpointer reply) {
      auto* r = static_cast<detail::TaskReply*>(reply);
      handoff_acquire(result);
      r->callback(object, result, r->data);
      delete r;
      handoff_release(result);
    }, new detail::TaskReply{callback, data});
  }
  g_object_weak_ref(G_OBJECT(task), +[](gpointer key, GObject*) { handoff_acquire(key); }, task);
  return task;
#else
  return g_task_new(source, cancellable, callback, data);
#endif
}

inline void task_run_in_thread(GTask* task, GTaskThreadFunc work) {
#ifdef TW_THREAD_SANITIZER
  static const GQuark key = g_quark_from_static_string("tw-task-work");
  g_object_set_qdata(G_OBJECT(task), key, reinterpret_cast<gpointer>(work));
  handoff_release(task);
  g_task_run_in_thread(task, +[](GTask* t, gpointer source, gpointer data, GCancellable* cancellable) {
    handoff_acquire(t);
    reinterpret_cast<GTaskThreadFunc>(g_object_get_qdata(G_OBJECT(t), key))(t, source, data, cancellable);
    handoff_release(t);
  });
#else
  g_task_run_in_thread(task, work);
#endif
}

inline void task_return_boolean(GTask* task, gboolean value) {
  handoff_release(task);
  g_task_return_boolean(task, value);
}

inline void task_return_int(GTask* task, gssize value) {
  handoff_release(task);
  g_task_return_int(task, value);
}

inline void task_return_pointer(GTask* task, gpointer value, GDestroyNotify release) {
  handoff_release(task);
  g_task_return_pointer(task, value, release);
}

}  // namespace tw
