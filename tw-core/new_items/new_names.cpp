/*
 * Turns a wanted name and a count into the name to try.
 */
#include "tw-core/new_items/new_names.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/ops/rename.hpp"

namespace tw {

std::string numbered_new_name(std::string_view name, bool is_folder, int n) {
  if (n <= 1) return std::string(name);
  const std::string number = " (" + std::to_string(n) + ")";
  const std::size_t dot = is_folder ? std::string_view::npos : name.rfind('.');
  // A leading dot starts no extension: ".profile" gives ".profile (2)", "a.tar.gz" gives "a.tar
  // (2).gz".
  if (dot == std::string_view::npos || dot == 0) return std::string(name) + number;
  return std::string(name.substr(0, dot)) + number + std::string(name.substr(dot));
}

}  // namespace tw
