/*
 * Merges the access choices for owner, group and others into a file mode, and reads the process
 * umask. merge_permission_bits cuts the mode into three-bit classes, runs each through merge_class
 * and puts the results back beside the set-id and sticky bits. process_umask passes the text of
 * /proc/self/status to umask_from_status_text, and both give 0022 when no usable value is found.
 */
#include "tw-core/permissions/permission_bits.hpp"

#include <glib.h>

#include <cstring>
#include <string_view>

namespace tw {

namespace {

// The three bits of one class (shifted to the low end) after the merge.
std::uint32_t merge_class(AccessLevel level, std::uint32_t current, FlagChoice executable,
                          bool is_folder) {
  // The executable choice has no say on folders: both viewing levels include the search bit,
  // without which the entries could not be reached.
  if (is_folder) {
    switch (level) {
      case AccessLevel::NoAccess: return 0;
      case AccessLevel::CanOnlyView: return 05;
      case AccessLevel::CanViewAndModify: return 07;
      case AccessLevel::Varying: return current;
    }
    return current;
  }
  const std::uint32_t execute = executable == FlagChoice::Keep  ? (current & 01)
                                : executable == FlagChoice::Set ? 01u
                                                                : 0u;
  switch (level) {
    case AccessLevel::NoAccess: return 0;
    case AccessLevel::CanOnlyView: return 04 | execute;
    case AccessLevel::CanViewAndModify: return 06 | execute;
    case AccessLevel::Varying:
      // A class that keeps its bits gains execute only if it can read: with Set, 04 becomes 05 but
      // 02 stays 02; with Clear, 05 becomes 04.
      if (executable == FlagChoice::Keep) return current;
      return (current & 06) | ((current & 04) != 0 ? execute : 0u);
  }
  return current;
}

}  // namespace

std::uint32_t merge_permission_bits(const PermissionChoices& choices, std::uint32_t current_mode,
                                    bool is_folder) {
  const FlagChoice executable =
      choices.scope == kScopeBelow ? FlagChoice::Keep : choices.executable;
  std::uint32_t mode = current_mode & 06000;
  if (is_folder) {
    const bool sticky = choices.sticky == FlagChoice::Set ||
                        (choices.sticky == FlagChoice::Keep && (current_mode & 01000) != 0);
    if (sticky) mode |= 01000;
  } else {
    mode |= current_mode & 01000;
  }
  // For a file at 0754 with owner Varying, group CanOnlyView, others NoAccess and executable Keep,
  // the classes give 07, 05 and 0, so the result is 0750.
  mode |= merge_class(choices.owner, (current_mode >> 6) & 07, executable, is_folder) << 6;
  mode |= merge_class(choices.group, (current_mode >> 3) & 07, executable, is_folder) << 3;
  mode |= merge_class(choices.others, current_mode & 07, executable, is_folder);
  return mode & 07777;
}

std::uint32_t umask_from_status_text(const char* text) {
  constexpr std::uint32_t kFallback = 0022;
  if (text == nullptr) return kFallback;
  for (std::string_view rest = text; !rest.empty();) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!line.starts_with("Umask:")) continue;
    line.remove_prefix(6);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
      line.remove_suffix(1);
    }
    // Eight octal digits need 24 bits, so the length limit keeps the sum below from overflowing.
    if (line.empty() || line.size() > 8) return kFallback;
    std::uint32_t value = 0;
    for (char c : line) {
      if (c < '0' || c > '7') return kFallback;
      value = value * 8 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
  }
  return kFallback;
}

std::uint32_t process_umask() {
  gchar* contents = nullptr;
  if (!g_file_get_contents("/proc/self/status", &contents, nullptr, nullptr)) return 0022;
  const std::uint32_t value = umask_from_status_text(contents);
  g_free(contents);
  return value;
}

}  // namespace tw
