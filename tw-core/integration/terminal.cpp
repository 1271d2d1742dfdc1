#include "tw-core/integration/terminal.hpp"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace tw {
namespace {

namespace fs = std::filesystem;

fs::path under_root(std::string_view root, const fs::path& host_path) {
  return fs::path(root) / host_path.relative_path();
}

// Follows the link chain of a host path inside the root (at most 39 links).
std::optional<fs::path> resolve_in_host_root(std::string_view root, fs::path current) {
  for (int links = 0; links < 40; ++links) {
    std::error_code error;
    const fs::path seen = under_root(root, current);
    if (!fs::is_symlink(fs::symlink_status(seen, error))) return current;
    const fs::path target = fs::read_symlink(seen, error);
    if (error) return current;
    if (!current.has_parent_path()) return std::nullopt;
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return std::nullopt;
}

}  // namespace

std::string host_root_prefix(bool sandboxed) { return sandboxed ? "/run/host" : "/"; }

std::optional<std::string> find_program(std::string_view root, std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
    return std::nullopt;
  for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const fs::path candidate = fs::path(folder) / name;
    const auto resolved = resolve_in_host_root(root, candidate);
    if (!resolved) continue;
    const fs::path seen = under_root(root, *resolved);
    std::error_code error;
    if (!fs::is_regular_file(fs::status(seen, error))) continue;
    if (::access(seen.c_str(), X_OK) != 0) continue;
    return candidate.string();
  }
  return std::nullopt;
}

}  // namespace tw
