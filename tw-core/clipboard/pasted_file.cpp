/*
 * Builds a time-stamped file name for a pasted picture and lists the folder addresses that a new
 * item touches; the two functions share no state.
 */
#include "tw-core/clipboard/pasted_file.hpp"

#include <algorithm>

#include "tw-core/location/titles.hpp"

namespace tw {

std::string pasted_picture_name(std::string_view extension, GDateTime* when) {
  // A time passed in gains a reference here, so the one unref below suits both branches and the
  // caller keeps its own reference.
  GDateTime* now = when != nullptr ? g_date_time_ref(when) : g_date_time_new_now_local();
  if (now == nullptr) now = g_date_time_new_now_utc();
  std::string stem = "Picture";
  if (now != nullptr) {
    if (gchar* text = g_date_time_format(now, "%Y-%m-%d %H-%M-%S")) {
      stem = text;
      g_free(text);
    }
    g_date_time_unref(now);
  }
  return stem + "." + std::string(extension);
}

std::vector<std::string> changed_locations(std::string_view folder, std::string_view item) {
  std::vector<std::string> out{std::string(folder)};
  if (auto parent = parent_location(item)) {
    // "file:///" stays itself; "file://" would be no location.
    while (parent->size() > 1 && parent->back() == '/' && (*parent)[parent->size() - 2] != '/')
      parent->pop_back();
    if (std::ranges::find(out, *parent) == out.end()) out.push_back(std::move(*parent));
  }
  return out;
}

}  // namespace tw
