#include "tw-core/clipboard/pasted_file.hpp"

namespace tw {

std::string pasted_picture_name(std::string_view extension, GDateTime* when) {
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

}  // namespace tw
