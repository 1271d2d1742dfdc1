// The object path GLib exports an application's actions under, computed from its id: a running
// instance is asked at the path its own id gives.
#pragma once

// Header-only: the program asks a running instance before it loads any module.
#include <algorithm>
#include <string>
#include <string_view>

namespace tw {

// "-" becomes "_", and a leading digit gets "_" in front.
[[nodiscard]] inline std::string object_path_segment(std::string_view piece) {
  std::string out(piece);
  std::ranges::replace(out, '-', '_');
  if (!out.empty() && out.front() >= '0' && out.front() <= '9') out.insert(out.begin(), '_');
  return out;
}

// "io.example.App" gives "/io/example/App"; every dot starts a segment, empty ones too.
[[nodiscard]] inline std::string application_object_path(std::string_view application_id) {
  if (application_id.empty()) return "/";
  std::string path;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = application_id.find('.', start);
    path += '/';
    path += object_path_segment(application_id.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return path;
    start = dot + 1;
  }
}

}  // namespace tw
