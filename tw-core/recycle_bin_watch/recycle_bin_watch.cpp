/*
 * Keeps one monitor on the bin alive for the process and counts the bin's items by listing them.
 * Each count first makes sure that the watch thread has been started and has tried its monitor.
 * The listing after a removal is such a count with its result thrown away, run on a thread of its
 * own so that the caller can stop waiting for it.
 */
#include "tw-core/recycle_bin_watch/recycle_bin_watch.hpp"

#include <pthread.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

constexpr const char* kListingAttributes = "standard::name,standard::display-name";

// Holds a monitor of the bin for the rest of the process, on a context of its own: the back end
// keeps its picture of the trash directories current while someone watches.
void watch_thread(std::promise<bool> started) {
  GMainContext* context = g_main_context_new();
  if (!g_main_context_acquire(context)) {
    g_main_context_unref(context);
    started.set_value(false);
    return;
  }
  // Made the thread's default before the monitor is created, since a monitor reports to the
  // default context of the thread that creates it.
  g_main_context_push_thread_default(context);
  GFile* bin = g_file_new_for_uri(kRecycleBinUri);
  GFileMonitor* monitor = g_file_monitor_directory(bin, G_FILE_MONITOR_NONE, nullptr, nullptr);
  started.set_value(monitor != nullptr);
  // With a monitor this loop never ends; the cleanup below is reached only when none could be
  // made.
  if (monitor != nullptr)
    for (;;) g_main_context_iteration(context, TRUE);
  g_object_unref(bin);
  g_main_context_pop_thread_default(context);
  g_main_context_release(context);
  g_main_context_unref(context);
}

// Linux takes at most 15 characters for a thread name and refuses longer ones, hence the cut names
// passed in.
void name_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace

void ensure_recycle_bin_watch() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::promise<bool> started;
    std::future<bool> ready = started.get_future();
    try {
      std::thread([started = std::move(started)]() mutable {
        name_thread("recycle-bin-wat");
        watch_thread(std::move(started));
      }).detach();
    } catch (const std::system_error&) {
      // A normal return marks the flag as done, so a thread that could not start is not tried
      // again.
      return;
    }
    ready.wait();
  });
}

void forget_removed_bin_items() {
  // Shared with the thread, which may outlive the wait below and still has to set the value.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> listed = done->get_future();
  try {
    std::thread([done] {
      name_thread("recycle-bin-for");
      auto cancellable = adopt(g_cancellable_new());
      (void)count_bin_children(kListingAttributes, cancellable.get(), nullptr);
      done->set_value();
    }).detach();
  } catch (const std::system_error&) {
    return;
  }
  // A back end that does not answer delays the end of the operation by this much at most.
  listed.wait_for(std::chrono::seconds(3));
}

std::optional<std::uint64_t> count_bin_children(const char* attributes, GCancellable* cancellable,
                                                GError** error) {
  ensure_recycle_bin_watch();
  auto bin = adopt(g_file_new_for_uri(kRecycleBinUri));
  GFileEnumerator* children = g_file_enumerate_children(
      bin.get(), attributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, error);
  if (children == nullptr) return std::nullopt;
  std::optional<std::uint64_t> count = 0;
  for (;;) {
    // Checked before each step; a count broken off by cancellation or an error is dropped, not
    // returned as a partial number.
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) {
      count.reset();
      break;
    }
    GError* step = nullptr;
    GFileInfo* info = g_file_enumerator_next_file(children, cancellable, &step);
    if (info == nullptr) {
      if (step != nullptr) {
        count.reset();
        g_propagate_error(error, step);
      }
      break;
    }
    g_object_unref(info);
    ++*count;
  }
  // Closed with no cancellable, so that a cancelled listing is closed too.
  g_file_enumerator_close(children, nullptr, nullptr);
  g_object_unref(children);
  return count;
}

}  // namespace tw
