/*
 * Turns typed text into an address text, finds local paths for addresses and prepares command
 * texts. Typed text is expanded from the process environment in one pass from left to right. The
 * path lookups normalise the address, ask GIO first and try the SMB mounts only when GIO has no
 * path; a file address meant for sharing skips the normalising. Commands exist in two forms, one
 * to show and one to run, which fill in codes with the same function but at different moments.
 */
#include "tw-core/location/typed/typed.hpp"

#include <gio/gio.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/plural.hpp"  // trim_white_space
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/network/server_address.hpp"
#include "tw-core/places/place_address.hpp"

extern char** environ;

namespace tw {

using namespace location_detail;

namespace {

bool is_name_char(char c) {
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '_';
}

// Trailing and repeated slashes do not make a path different.
std::string comparable(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Adds the path as written, then its resolved form if that differs by more than slashes. A path
// that realpath cannot resolve, such as one not made yet, stays in the list as written.
void add_with_resolved(std::vector<std::string>& list, const char* path) {
  if (!path) return;
  list.emplace_back(path);
  char resolved[PATH_MAX];
  if (realpath(path, resolved) && comparable(resolved) != comparable(path))
    list.emplace_back(resolved);
}

}  // namespace

// Parentheses are accepted after the first character, for names such as "ProgramFiles(x86)". The
// plain $NAME scan stops before them, so they work only in the ${NAME} and %NAME% forms.
bool is_env_name(std::string_view text) noexcept {
  if (text.empty() || !(text.front() == '_' || is_ascii_alpha(text.front()))) return false;
  for (char c : text.substr(1))
    if (!is_name_char(c) && c != '(' && c != ')') return false;
  return true;
}

// An exact match ends the search at once, even when its value is not valid UTF-8 and nothing is
// returned. Otherwise the first match that ignores case is used, which is why it is only
// remembered until the whole environment has been seen.
std::optional<std::string> env_value(std::string_view name, bool ignore_ascii_case) {
  std::optional<std::string_view> loose;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view e(*entry);
    std::size_t eq = e.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = e.substr(0, eq);
    if (!is_valid_utf8(key)) continue;
    std::string_view value = e.substr(eq + 1);
    if (key == name) {
      if (!is_valid_utf8(value)) return std::nullopt;
      return std::string(value);
    }
    if (ignore_ascii_case && !loose && ascii_iequals(key, name)) loose = value;
  }
  if (loose && is_valid_utf8(*loose)) return std::string(*loose);
  return std::nullopt;
}

// Quotes go only as a pair, together with the white space outside them; unquoted text keeps its
// white space. Values are appended to the output and not scanned again, so a "$" inside a value
// stays as it is.
std::string typed_address_text(std::string_view text) {
  std::string_view trimmed = trim_white_space(text);
  if (trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"')
    text = trimmed.substr(1, trimmed.size() - 2);
  if (text.find_first_of("$%") == std::string_view::npos) return std::string(text);

  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '$' && i + 1 < text.size() && text[i + 1] == '{') {
      std::size_t close = text.find('}', i + 2);
      if (close != std::string_view::npos) {
        std::string_view name = text.substr(i + 2, close - i - 2);
        if (is_env_name(name)) {
          if (auto value = env_value(name, false)) {
            out.append(*value);
            i = close + 1;
            continue;
          }
        }
      }
    } else if (c == '$') {
      std::size_t end = i + 1;
      while (end < text.size() && is_name_char(text[end])) ++end;
      std::string_view name = text.substr(i + 1, end - i - 1);
      // The name must run up to a slash or the end: "$HOME/x" is expanded, "$HOME-x" is left
      // alone.
      if ((end == text.size() || text[end] == '/') && is_env_name(name)) {
        if (auto value = env_value(name, false)) {
          out.append(*value);
          i = end;
          continue;
        }
      }
    } else if (c == '%') {
      // Percent escapes share this sign. In "/a%20b%20c" the text between the signs is "20b",
      // which starts with a digit and so is no variable name; the escapes are kept.
      std::size_t close = text.find('%', i + 1);
      if (close != std::string_view::npos) {
        std::string_view name = text.substr(i + 1, close - i - 1);
        if (is_env_name(name)) {
          auto value = env_value(name, true);
          // Lets the Windows spelling of the home folder work when no such variable is set.
          if (!value && ascii_iequals(name, "USERPROFILE")) value = env_value("HOME", false);
          if (value) {
            out.append(*value);
            i = close + 1;
            continue;
          }
        }
      }
    }
    // Reached when nothing was expanded: one character is copied and the scan goes on right after
    // it, so a later sign can still begin a variable.
    out.push_back(c);
    ++i;
  }
  return out;
}

UserBaseDirs user_base_dirs() {
  UserBaseDirs dirs;
  add_with_resolved(dirs.home, g_get_home_dir());
  add_with_resolved(dirs.others, g_get_user_data_dir());
  add_with_resolved(dirs.others, g_get_user_config_dir());
  add_with_resolved(dirs.others, g_get_user_cache_dir());
  add_with_resolved(dirs.others, g_get_user_state_dir());
  add_with_resolved(dirs.others, g_get_user_runtime_dir());
  return dirs;
}

std::optional<std::string> local_path_for_sharing(std::string_view address) {
  const auto scheme = address_scheme(address);
  if (!scheme || scheme->scheme != "file") return local_or_fuse_path(address);
  auto file = Ref<GFile>::adopt(g_file_new_for_uri(std::string(address).c_str()));
  char* path = g_file_get_path(file.get());
  if (path == nullptr) return std::nullopt;
  std::string out(path);
  g_free(path);
  return out;
}

std::optional<std::string> local_or_fuse_path(std::string_view address) {
  auto normal = normalise_location(address);
  if (!normal) return std::nullopt;
  // An unreadable mount table counts as an empty one; the GIO path and the GVfs folder can still
  // be found.
  auto mounts = read_mountinfo();
  std::vector<MountRecord> none;
  return local_or_fuse_path(
      *normal, mounts ? std::span<const MountRecord>(*mounts) : std::span<const MountRecord>(none));
}

std::optional<std::string> local_or_fuse_path(std::string_view address,
                                              std::span<const MountRecord> mounts) {
  auto normal = normalise_location(address);
  if (!normal) return std::nullopt;
  {
    auto file = Ref<GFile>::adopt(g_file_new_for_uri(normal->c_str()));
    // GIO gives null when it knows no local path; otherwise the string belongs to the caller and
    // is freed after copying.
    if (char* path = g_file_get_path(file.get())) {
      std::string out(path);
      g_free(path);
      return out;
    }
  }
  auto scheme = address_scheme(*normal);
  if (!scheme || location_scheme_kind(scheme->scheme) != SchemeKind::Smb) return std::nullopt;
  // A kernel mount is preferred to the GVfs folder.
  if (auto kernel = smb_mount_path(*normal, mounts)) return kernel;
  return gvfs_fuse_path(*normal, std::filesystem::path(g_get_user_runtime_dir()) / "gvfs");
}

std::string shell_quote(std::string_view text) {
  // Empty text is not plain, so it becomes '' and still counts as an argument.
  bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return is_ascii_alpha(c) || is_ascii_digit(c) ||
           std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
  });
  if (plain) return std::string(text);
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out.append("'\"'\"'");
    else
      out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

std::string expand_percent_codes(std::string_view command_template,
                                 std::span<const PercentCode> codes) {
  std::string out;
  out.reserve(command_template.size());
  for (std::size_t i = 0; i < command_template.size(); ++i) {
    char c = command_template[i];
    if (c == '%' && i + 1 < command_template.size()) {
      char code = command_template[i + 1];
      auto found = std::find_if(codes.begin(), codes.end(),
                                [&](const PercentCode& p) { return p.code == code; });
      if (found != codes.end()) {
        out.append(found->replacement);
        // Steps over the code letter as well. The replacement is not scanned again, so a "%" in a
        // file name is not taken for a code.
        ++i;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

std::expected<std::vector<std::string>, std::string> expand_percent_codes_to_arguments(
    std::string_view command_template, std::span<const PercentCode> codes) {
  std::string text(command_template);
  gint argc = 0;
  gchar** argv = nullptr;
  GError* error = nullptr;
  // Fails for an unclosed quote and for a template with no words; the message is copied before the
  // error is freed.
  if (!g_shell_parse_argv(text.c_str(), &argc, &argv, &error)) {
    std::string message = error->message;
    g_error_free(error);
    return std::unexpected(std::move(message));
  }
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  // The split is already done here: with "a b.txt" for the code f, the template "app %f" gives the
  // two arguments "app" and "a b.txt".
  for (gint i = 0; i < argc; ++i) arguments.push_back(expand_percent_codes(argv[i], codes));
  g_strfreev(argv);
  return arguments;
}

}  // namespace tw
