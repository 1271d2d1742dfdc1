/*
 * Turns an application id into an object path, one segment for each piece between dots.
 */
#include "tw-core/archive/object_path.hpp"

#include <algorithm>

namespace tw {

std::string object_path_segment(std::string_view piece) {
  std::string out(piece);
  std::ranges::replace(out, '-', '_');
  if (!out.empty() && out.front() >= '0' && out.front() <= '9') out.insert(out.begin(), '_');
  return out;
}

// "org.7-zip.App" gives "/org/_7_zip/App": object_path_segment swaps the dash and guards the
// leading digit.
std::string application_object_path(std::string_view application_id) {
  if (application_id.empty()) return "/";
  std::string path;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = application_id.find('.', start);
    path += '/';
    // Without a further dot the length is npos, which takes the rest of the id.
    path += object_path_segment(application_id.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return path;
    start = dot + 1;
  }
}

}  // namespace tw
