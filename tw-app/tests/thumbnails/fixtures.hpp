// Helpers of the thumbnail tests: a main loop to wait on, real pictures and cache files.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>

#include "tw-core/base/gobject.hpp"

namespace tw {

// The condition is tested before the deadline, so one that already holds gives true even with `ms`
// at 0. The main context is turned without blocking, which lets `done` depend on callbacks run
// from it.
inline bool wait_until(const std::function<bool()>& done, int ms = 10'000) {
  const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// The inner loop also looks at the clock, since a source that is ready again at once would
// otherwise keep it going past `ms`.
inline void spin(int ms = 50) {
  const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (g_get_monotonic_time() < end) {
    while (g_main_context_iteration(nullptr, FALSE) && g_get_monotonic_time() < end) {
    }
    g_usleep(1000);
  }
}

inline std::string make_dir(const char* name = "thumbs-XXXXXX") {
  GLibPtr<char> dir{g_dir_make_tmp(name, nullptr)};
  return dir.get();
}

inline std::string uri_of(const std::string& path) {
  GLibPtr<char> uri{g_filename_to_uri(path.c_str(), nullptr, nullptr)};
  return uri.get();
}

// The struct starts zeroed, so a path that cannot be read gives 0.
inline std::int64_t mtime_of(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mtime;
}

// A picture file, or a cache thumbnail when `uri` is given.
inline void write_picture(const std::string& path, int width, int height, const char* uri = nullptr,
                          const std::string& mtime = {}) {
  Ref<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  gdk_pixbuf_fill(pixbuf.get(), 0x3060d0ff);
  // `path` needs a slash: without one `rfind` gives npos and the whole name would be made as a
  // folder.
  g_mkdir_with_parents(std::string(path.substr(0, path.rfind('/'))).c_str(), 0700);
  GError* error = nullptr;
  if (uri != nullptr)
    gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", &error, "tEXt::Thumb::URI", uri, "tEXt::Thumb::MTime",
                    mtime.c_str(), nullptr);
  else
    gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", &error, nullptr);
  // The message is evaluated only on failure, when `error` is set. A failure returns from this
  // helper, not from the test that called it.
  ASSERT_EQ(error, nullptr) << error->message;
}

inline std::string cache_home() { return g_get_user_cache_dir(); }

}  // namespace tw
