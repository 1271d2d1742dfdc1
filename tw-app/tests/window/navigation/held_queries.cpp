/*
 * Defines GIO's g_file_query_info_async in the test program itself, so that calls resolve here
 * first: a query directly in the held folder is stored as a closure, others go straight to GIO,
 * and answering ends the hold before running the closures in order.
 */
#include "tw-app/tests/window/navigation/held_queries.hpp"

#include <dlfcn.h>
#include <gio/gio.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tw::testing {
namespace {

std::string slow_folder;
std::vector<std::function<void()>> held_queries;

}  // namespace

void hold_queries_in(const std::filesystem::path& folder) { slow_folder = folder.string(); }

void answer_held_queries() {
  slow_folder.clear();
  for (auto& query : std::exchange(held_queries, {})) query();
}

std::size_t held_query_count() { return held_queries.size(); }

}  // namespace tw::testing

// Every asynchronous query of the program comes through here before GIO's own.
extern "C" void g_file_query_info_async(GFile* file, const char* attributes, GFileQueryInfoFlags flags,
                                        int io_priority, GCancellable* cancellable, GAsyncReadyCallback callback,
                                        gpointer user_data) {
  using Query = void (*)(GFile*, const char*, GFileQueryInfoFlags, int, GCancellable*, GAsyncReadyCallback, gpointer);
  // RTLD_NEXT finds the definition after this one; an ordinary lookup could return this function
  // and recurse.
  static const Query real = reinterpret_cast<Query>(dlsym(RTLD_NEXT, "g_file_query_info_async"));
  GFile* parent = g_file_get_parent(file);
  char* folder = parent != nullptr ? g_file_get_path(parent) : nullptr;
  // Paths must match exactly: with /t/a held, /t/a/x waits, but /t/a and /t/a/x/y do not.
  const bool held = !tw::testing::slow_folder.empty() && folder != nullptr && tw::testing::slow_folder == folder;
  g_free(folder);
  if (parent != nullptr) g_object_unref(parent);
  if (!held) return real(file, attributes, flags, io_priority, cancellable, callback, user_data);
  // The caller may release its objects and attribute string after this returns, so the closure
  // keeps references and a copy.
  g_object_ref(file);
  if (cancellable != nullptr) g_object_ref(cancellable);
  tw::testing::held_queries.emplace_back([=, attributes = std::string(attributes)] {
    real(file, attributes.c_str(), flags, io_priority, cancellable, callback, user_data);
    g_object_unref(file);
    if (cancellable != nullptr) g_object_unref(cancellable);
  });
}
