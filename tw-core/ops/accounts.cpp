/*
 * Reads colon-separated account files into pairs of name and number, and works out the groups of
 * the running process. Text goes from read_account_file through parse_account_text to
 * parse_account_line, which turns down a malformed line without affecting the others.
 * read_own_groups joins the process's group ids to the entries of the group file.
 */
#include "tw-core/ops/accounts.hpp"

#include <glib.h>
#include <unistd.h>

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tw {

std::optional<AccountName> parse_account_line(std::string_view line) {
  const auto first = line.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view name = line.substr(0, first);
  const auto second = line.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;  // no third field
  std::string_view id = line.substr(second + 1);
  // Later fields are cut off, so "audio:x:29:" leaves "29"; a line that ends right after the
  // number is accepted too.
  if (const auto end = id.find(':'); end != std::string_view::npos) id = id.substr(0, end);
  if (id.starts_with('+')) id.remove_prefix(1);
  if (id.empty() || name.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : id) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after each digit keeps the 64-bit value from overflowing, since it is at most
    // 4294967295 before the next multiplication. 4294967296 is refused here.
    if (value > 4294967295u) return std::nullopt;
  }
  return AccountName{std::string(name), static_cast<std::uint32_t>(value)};
}

std::vector<AccountName> parse_account_text(std::string_view text) {
  std::vector<AccountName> accounts;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.starts_with('#')) continue;
    if (auto account = parse_account_line(line)) accounts.push_back(std::move(*account));
  }
  return accounts;
}

std::vector<AccountName> read_account_file(const char* path) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path, &contents, &length, nullptr)) return {};
  auto accounts = parse_account_text(std::string_view(contents, length));
  g_free(contents);
  return accounts;
}

std::vector<AccountName> system_users() { return read_account_file("/etc/passwd"); }

std::vector<AccountName> own_groups_from(std::span<const std::uint32_t> ids, std::span<const AccountName> entries) {
  std::unordered_map<std::uint32_t, const AccountName*> first;
  // emplace keeps the first entry of an id. The map points into `entries`, so the groups returned
  // are copies.
  for (const AccountName& entry : entries) first.emplace(entry.id, &entry);
  std::unordered_set<std::uint32_t> taken;
  std::vector<AccountName> groups;
  for (const std::uint32_t id : ids) {
    // The effective group may come back among the supplementary ids: 100, 27, 100 gives 100, 27.
    if (!taken.insert(id).second) continue;
    const auto found = first.find(id);
    groups.push_back(found != first.end() ? *found->second : AccountName{std::to_string(id), id});
  }
  return groups;
}

std::vector<AccountName> read_own_groups() {
  std::vector<std::uint32_t> ids{static_cast<std::uint32_t>(::getegid())};
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> supplementary(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, supplementary.data());
    if (got > 0) ids.insert(ids.end(), supplementary.begin(), supplementary.begin() + got);
  }
  return own_groups_from(ids, read_account_file("/etc/group"));
}

}  // namespace tw
