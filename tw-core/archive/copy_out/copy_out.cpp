/*
 * Supports taking archive members out as ordinary files: it checks a selection, splits member
 * paths, prepares the folder the copies go to, writes their addresses as a URI list and removes a
 * preview's folder afterwards. The folder is settled in a fixed order: its kind is looked at
 * without following a link, its mode is set through a descriptor, old copies are removed, and then
 * a new name is drawn. No state is kept between calls. Failures come back as text, except in the
 * preview cleanup, which just returns.
 */
#include "tw-core/archive/copy_out/copy_out.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <cstring>

#include "tw-core/archive/preview.hpp"
#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// In seconds: 24 × 3,600.
constexpr std::int64_t kCopyAge = 86'400;

// Empty segments are dropped, so "a//b/" gives {"a", "b"}, and "" or "/" gives an empty vector.
std::vector<std::string> segments_of(std::string_view member) {
  std::vector<std::string> out;
  while (!member.empty()) {
    const std::size_t slash = member.find('/');
    const std::string_view segment = member.substr(0, slash);
    if (!segment.empty()) out.emplace_back(segment);
    // The last segment has to leave here: npos + 1 wraps to 0, so the step below would remove
    // nothing and the loop would not end.
    if (slash == std::string_view::npos) break;
    member.remove_prefix(slash + 1);
  }
  return out;
}

}  // namespace

CopyOutResult CopyOutResult::copies(std::vector<std::string> uris, std::optional<std::string> note) {
  return CopyOutResult{Kind::Copies, std::move(uris), std::move(note), {}};
}

CopyOutResult CopyOutResult::failed(std::string text) { return CopyOutResult{Kind::Failure, {}, {}, std::move(text)}; }

CopyOutResult CopyOutResult::cancelled() { return CopyOutResult{Kind::Cancelled, {}, {}, {}}; }

std::string zip_copies_dir() {
  gchar* path = g_build_filename(g_get_user_cache_dir(), "orvalend", "zip-copies", nullptr);
  std::string out(path);
  g_free(path);
  return out;
}

std::expected<void, std::string> ensure_zip_copies_dir(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) {
    // Only a missing entry leads to creation; another failure, such as a parent that may not be
    // searched, is reported as it is.
    if (errno != ENOENT) return std::unexpected(std::string(std::strerror(errno)));
    if (g_mkdir_with_parents(path.c_str(), 0700) != 0) return std::unexpected(std::string(std::strerror(errno)));
    // A folder that was there already keeps its mode in mkdir: look again and settle it below.
    if (::lstat(path.c_str(), &st) != 0) return std::unexpected(std::string(std::strerror(errno)));
  }
  // lstat describes the link itself, so S_ISDIR would refuse a link too; testing for it first
  // gives it its own message.
  if (S_ISLNK(st.st_mode)) return std::unexpected(std::string("the folder for copies from ZIPs is a symlink"));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(std::string("the folder for copies from ZIPs is a file"));
  // Opened without following, so the mode lands on the folder that was looked at.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  const int changed = ::fchmod(fd, 0700);
  // Kept before close, which may overwrite errno.
  const int error = errno;
  ::close(fd);
  if (changed != 0) return std::unexpected(std::string(std::strerror(error)));
  return {};
}

std::expected<std::string, std::string> prepare_zip_copies_folder(const std::string& path) {
  if (auto ready = ensure_zip_copies_dir(path); !ready) return std::unexpected(std::move(ready.error()));
  // Comes after the check above, so a link or a file at this path has been refused before anything
  // is deleted.
  remove_stale_copy_folders(path, kCopyAge);
  auto name = new_copy_folder_name();
  if (!name) return std::unexpected(name.error().message());
  return std::move(*name);
}

std::string file_uri_of_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  out.reserve(out.size() + path.size());
  for (const char c : path) {
    // Unsigned, because a negative char shifted right would index before the start of kHex. "é" is
    // the bytes C3 A9 and becomes "%C3%A9"; a space becomes "%20".
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain && byte < 0x80) {
      out += c;
      continue;
    }
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
  return out;
}

std::string uri_list_bytes(std::span<const std::string> uris) {
  std::string out;
  for (const std::string& uri : uris) out += uri + "\r\n";
  return out;
}

void member_local_paths(std::string_view root, std::span<const std::string> members, std::vector<std::string>& out) {
  for (const std::string& member : members) out.push_back(member_path_under(root, member));
}

std::optional<std::string> left_out_links_text(std::uint64_t count) {
  if (count == 0) return std::nullopt;
  return fill_placeholders(translate_plural("1 link or special file inside was left out.",
                                            "{count} links or special files inside were left out.", count),
                           {{"count", group_digits(number_style(), count)}});
}

void remove_preview_copy_folder(const std::string& copy_path) {
  gchar* parent_text = g_path_get_dirname(copy_path.c_str());
  const std::string parent = parent_text;
  g_free(parent_text);
  // Without a usable parent g_path_get_dirname gives "/" or ".", and neither may be taken for a
  // copy's folder.
  if (parent == "/" || parent == "." || parent == copy_path) return;
  gchar* name_text = g_path_get_basename(parent.c_str());
  const std::string name = name_text;
  g_free(name_text);
  // The prefix limits what can be deleted: for "/data/u/a.txt" the parent's name is "u", and the
  // function returns with nothing touched.
  if (!g_utf8_validate(name.c_str(), -1, nullptr) || !name.starts_with("orvalend-zip-")) return;
  gchar* holder_text = g_path_get_dirname(parent.c_str());
  UniqueFd holder(::open(holder_text, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  g_free(holder_text);
  if (!holder) return;
  struct stat st{};
  if (::fstatat(holder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return;
  // The copy's folder may be read-only: give the owner's rights back on this very folder.
  UniqueFd folder(::openat(holder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat again{};
  // Device and inode must match the entry seen by fstatat, so a folder exchanged between the two
  // calls is left alone. The same identity is handed to the removal.
  if (!folder || ::fstat(folder.get(), &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino) return;
  (void)::fchmod(folder.get(), 0700);
  (void)remove_tree_at(holder.get(), name, identity_of(again));
}

std::optional<std::string> copy_members_refusal(std::span<const ArchiveMemberRef> members) {
  if (members.empty()) return translate("Select the items to copy.");
  // Addresses are compared as exact text with the first one, so two spellings of one archive's
  // address count as two archives.
  for (const ArchiveMemberRef& member : members)
    if (member.archive != members.front().archive) return translate("Copy items from one archive at a time.");
  return std::nullopt;
}

std::vector<std::vector<std::string>> member_selection(std::span<const ArchiveMemberRef> members) {
  std::vector<std::vector<std::string>> out;
  out.reserve(members.size());
  // One entry per member, in the same order, with duplicates kept.
  for (const ArchiveMemberRef& member : members) out.push_back(segments_of(member.member));
  return out;
}

}  // namespace tw
