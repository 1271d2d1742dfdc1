#include "tw-core/archive/member_names.hpp"

#include <glib.h>

namespace tw {

bool is_safe_member_path(std::string_view path) {
  if (path.find('\\') != std::string_view::npos) return false;
  for (char c : path) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return false;
  }
  if (!g_utf8_validate_len(path.data(), path.size(), nullptr)) return false;
  if (g_utf8_strlen(path.data(), static_cast<gssize>(path.size())) > 4096) return false;
  if (path.empty() || path.front() == '/') return false;
  std::string_view trimmed = path;
  while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  bool first = true;
  std::size_t i = 0;
  while (i <= trimmed.size()) {
    std::size_t slash = trimmed.find('/', i);
    if (slash == std::string_view::npos) slash = trimmed.size();
    std::string_view segment = trimmed.substr(i, slash - i);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (first && segment.find(':') != std::string_view::npos) return false;
    first = false;
    i = slash + 1;
  }
  return true;
}

}  // namespace tw
