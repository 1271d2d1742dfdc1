/*
 * Reads and writes the colour tags kept as comma-separated names in an extended attribute, and
 * decides whether an item counts as hidden. For tags, the value is split into names, and each
 * known colour sets one bit of a ColourTags mask; a change rewrites the list and leaves other
 * programs' names in it. For hiding, item_is_hidden tries the leading dot, then the mount root's
 * own folder, then the ".hidden" list beside the item, whose names are cached per thread. Tag
 * writes are serialised by one mutex, and an atomic switch turns the reading into entries on or
 * off.
 */
#include "tw-core/entry/colour_tags.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>

#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/system_error/io_error.hpp"

namespace tw {

namespace {

// The position is the tag's number and its bit, so the order must stay that of ColourTag: Red is
// index 0 and bit 1, Blue index 4 and bit 16.
constexpr std::array<std::string_view, 7> kCanonical{"Red",    "Orange", "Yellow", "Green",
                                                     "Blue",   "Purple", "Gray"};
// The first size that is refused: a value of 65536 bytes is still read, one of 65537 holds no
// tags.
constexpr std::size_t kTagValueLimit = 65537;

std::atomic<bool> tags_enabled{true};

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// For EOPNOTSUPP the failure carries no text, which lets a caller tell "no attributes here" from
// an error worth showing.
TagFailure failure_of(int error_number) { return TagFailure{xattr_error_text(error_number)}; }

}  // namespace

ColourTag colour_tag_from_name(std::string_view name) {
  name = trim(name);
  for (std::size_t i = 0; i < kCanonical.size(); ++i)
    if (name.size() == kCanonical[i].size() &&
        g_ascii_strncasecmp(name.data(), kCanonical[i].data(), name.size()) == 0)
      return static_cast<ColourTag>(i);
  // The other spelling is read as Gray, but colour_tag_name writes only "Gray".
  if (name.size() == 4 && g_ascii_strncasecmp(name.data(), "grey", 4) == 0) return ColourTag::Gray;
  return ColourTag::None;
}

std::string_view colour_tag_name(ColourTag tag) {
  auto i = static_cast<std::size_t>(tag);
  return i < kCanonical.size() ? kCanonical[i] : std::string_view();
}

std::vector<std::string> parse_tag_names(std::string_view value) {
  std::vector<std::string> names;
  if (value.size() >= kTagValueLimit) return names;
  char* valid = g_utf8_make_valid(value.data(), static_cast<gssize>(value.size()));
  std::string_view text(valid);
  std::size_t start = 0;
  // `<=` allows the empty piece after a trailing comma, which is then dropped. " Red , ,Work"
  // gives "Red" and "Work".
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    std::string_view piece = trim(text.substr(start, comma == std::string_view::npos
                                                         ? std::string_view::npos
                                                         : comma - start));
    if (!piece.empty()) names.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  g_free(valid);
  return names;
}

// Names that are no colour add no bit, and a repeated colour sets the same bit again: Red, Blue
// and Work give 1 | 16 = 17.
ColourTags colour_tags_of_names(std::span<const std::string> names) {
  ColourTags tags = 0;
  for (const auto& name : names) {
    ColourTag tag = colour_tag_from_name(name);
    if (tag != ColourTag::None) tags |= static_cast<ColourTags>(1u << static_cast<unsigned>(tag));
  }
  return tags;
}

std::optional<std::string> xattr_error_text(int error_number) {
  if (error_number == EOPNOTSUPP) return std::nullopt;
  // The system's own wording with its number, as every system error is told.
  return IoError::from_errno(error_number).description();
}

std::expected<std::vector<std::string>, TagFailure> read_tag_names(const char* path) {
  std::string buffer(256, '\0');
  while (true) {
    // Most values fit the first 256 bytes, so one call is usually enough. On ERANGE the size is
    // asked for and the read tried again in a loop, because the value may grow between the two
    // calls.
    ssize_t n = lgetxattr(path, kColourTagsAttribute.data(), buffer.data(), buffer.size());
    if (n >= 0) {
      buffer.resize(static_cast<std::size_t>(n));
      return parse_tag_names(buffer);
    }
    if (errno == ENODATA) return std::vector<std::string>{};
    if (errno != ERANGE) return std::unexpected(failure_of(errno));
    ssize_t needed = lgetxattr(path, kColourTagsAttribute.data(), nullptr, 0);
    if (needed < 0) {
      // The attribute may have been removed since the first call; that is an item without tags,
      // not a failure.
      if (errno == ENODATA) return std::vector<std::string>{};
      return std::unexpected(failure_of(errno));
    }
    // A value past the limit holds no names; do not read it whole.
    if (static_cast<std::size_t>(needed) >= kTagValueLimit) return std::vector<std::string>{};
    buffer.assign(static_cast<std::size_t>(needed) + 1, '\0');
  }
}

std::expected<ColourTags, TagFailure> colour_tags_of_path(const char* path) {
  auto names = read_tag_names(path);
  if (!names) return std::unexpected(names.error());
  return colour_tags_of_names(*names);
}

namespace {

// The raw value of the attribute: none when missing, empty past the limit (it holds no tags).
std::expected<std::string, TagFailure> read_tag_value(const char* path) {
  std::string buffer(256, '\0');
  while (true) {
    const ssize_t n = lgetxattr(path, kColourTagsAttribute.data(), buffer.data(), buffer.size());
    if (n >= 0) {
      buffer.resize(static_cast<std::size_t>(n));
      if (buffer.size() >= kTagValueLimit) buffer.clear();
      return buffer;
    }
    if (errno == ENODATA) return std::string();
    if (errno != ERANGE) return std::unexpected(failure_of(errno));
    const ssize_t needed = lgetxattr(path, kColourTagsAttribute.data(), nullptr, 0);
    if (needed < 0) {
      if (errno == ENODATA) return std::string();
      return std::unexpected(failure_of(errno));
    }
    if (static_cast<std::size_t>(needed) >= kTagValueLimit) return std::string();
    buffer.assign(static_cast<std::size_t>(needed) + 1, '\0');
  }
}

// The pieces as stored, white space around each trimmed and empty ones dropped; the bytes of
// a piece are never changed, so other programs' pieces survive a rewrite whatever they hold.
std::vector<std::string> raw_pieces(std::string_view value) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= value.size()) {
    const std::size_t comma = value.find(',', start);
    const std::string_view piece =
        trim(value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (!piece.empty()) pieces.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return pieces;
}

// Which tag a stored piece names, read as text with invalid bytes replaced.
ColourTag tag_of_piece(std::string_view piece) {
  GLibPtr<char> valid{g_utf8_make_valid(piece.data(), static_cast<gssize>(piece.size()))};
  return colour_tag_from_name(valid.get());
}

// One read-modify-write of an attribute at a time, so two quick toggles both land.
std::mutex& tag_write_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

// A link's tag is the link's own (the l* calls never follow it); where the system keeps
// attributes off links, its refusal is the answer.
std::expected<ColourTags, TagFailure> set_colour_tag(const char* path, ColourTag tag, bool on) {
  // Held from the read to the write, so a second toggle in this process starts from the first
  // one's result. Other processes are not held off.
  std::lock_guard hold(tag_write_lock());
  auto value = read_tag_value(path);
  if (!value) return std::unexpected(value.error());
  const std::vector<std::string> before = raw_pieces(*value);
  std::vector<std::string> pieces;
  ColourTags tags = 0;
  for (const std::string& piece : before) {
    const ColourTag named = tag_of_piece(piece);
    // Drops every piece that names this colour, whatever its spelling or case, so switching on
    // leaves exactly one. Storing Gray over "Work,grey,Red" gives "Work,Red,Gray" and the mask 1 |
    // 64 = 65. `tag` has to be a real colour, because foreign pieces read as ColourTag::None.
    if (named == tag) continue;
    pieces.push_back(piece);
    if (named != ColourTag::None) tags |= ColourTags(1u << static_cast<unsigned>(named));
  }
  if (on) {
    pieces.emplace_back(colour_tag_name(tag));
    tags |= ColourTags(1u << static_cast<unsigned>(tag));
  }
  // Nothing is written when the list would stay the same, for example when a colour that was not
  // there is switched off.
  if (pieces == before) return tags;
  if (pieces.empty()) {
    // With no piece left the attribute is removed instead of being stored empty. ENODATA means it
    // is already gone, which is the wanted state.
    if (lremovexattr(path, kColourTagsAttribute.data()) != 0 && errno != ENODATA)
      return std::unexpected(failure_of(errno));
    return ColourTags{0};
  }
  std::string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined.push_back(',');
    joined += pieces[i];
  }
  // Flags of 0 create the attribute or replace it, so both cases take one call.
  if (lsetxattr(path, kColourTagsAttribute.data(), joined.data(), joined.size(), 0) != 0)
    return std::unexpected(failure_of(errno));
  return tags;
}

std::string colour_tags_text(ColourTags tags) {
  std::string out;
  for (std::size_t i = 0; i < kCanonical.size(); ++i) {
    if ((tags & (1u << i)) == 0) continue;
    if (!out.empty()) out += ", ";
    out += translate(kCanonical[i]);
  }
  return out;
}

void set_colour_tags_enabled(bool enabled) noexcept { tags_enabled.store(enabled); }
bool colour_tags_enabled() noexcept { return tags_enabled.load(); }

void read_colour_tags_into_entry(Entry& entry, GFile* file) {
  if (!colour_tags_enabled() || !entry.uri.starts_with("file:")) return;
  char* path = g_file_get_path(file);
  if (path == nullptr) return;
  // A failed read is passed over and leaves the entry's tags as they were, so a file system
  // without attributes does not spoil the entry.
  if (auto tags = colour_tags_of_path(path)) entry.meta.colour_tags = *tags;
  g_free(path);
}

std::optional<std::string> dot_hidden_file_of(std::string_view address) {
  std::string copy(address);
  GFile* file = g_file_new_for_uri(copy.c_str());
  char* scheme = g_file_get_uri_scheme(file);
  const bool is_file = scheme != nullptr && std::strcmp(scheme, "file") == 0;
  g_free(scheme);
  char* path = is_file ? g_file_get_path(file) : nullptr;
  g_object_unref(file);
  if (path == nullptr) return std::nullopt;
  std::string p(path);
  g_free(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p == "/" || p.empty()) return std::nullopt;
  std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  std::string parent = slash == 0 ? std::string("/") : p.substr(0, slash);
  return parent == "/" ? "/.hidden" : parent + "/.hidden";
}

std::optional<std::string> read_dot_hidden_file(int dir_fd, const char* path) {
  // A link is followed to its file, as GIO reads the list. Only a regular file is opened, and
  // O_NONBLOCK keeps a FIFO put there meanwhile from holding the caller; at most 1 MiB is read,
  // since the Properties windows read the list while they are built.
  struct stat target{};
  if (fstatat(dir_fd, path, &target, 0) != 0 || !S_ISREG(target.st_mode)) return std::nullopt;
  int fd = openat(dir_fd, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  // Checked again on the open descriptor, since the path may lead to another file by now. The size
  // limit is also tested here, before any memory is taken for the text.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > kDotHiddenLimit) {
    close(fd);
    return std::nullopt;
  }
  std::string text;
  // The extra byte lets a file of exactly the limit show that it has grown: `filled` can then
  // exceed kDotHiddenLimit.
  text.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t filled = 0;
  while (filled < text.size()) {
    ssize_t n = read(fd, text.data() + filled, text.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    // End of file and a read error both stop here, and what was read until then is used.
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  close(fd);
  if (filled > kDotHiddenLimit) return std::nullopt;  // grew past the limit while being read
  text.resize(filled);
  return text;
}

// Blank lines are passed on too, and `visit` ends the walk by returning false. A "\r" is dropped
// only before a newline, so a last line without one keeps it.
void for_each_hidden_name(std::string_view text, const std::function<bool(std::string_view)>& visit) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!visit(line)) return;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

bool is_listed_in_dot_hidden(const char* hidden_path, std::string_view name) {
  auto text = read_dot_hidden_file(AT_FDCWD, hidden_path);
  // The list is taken whole or not at all: one invalid byte anywhere means no name is listed.
  if (!text || !g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr)) return false;
  bool listed = false;
  for_each_hidden_name(*text, [&](std::string_view line) {
    listed = line == name;
    return !listed;
  });
  return listed;
}

std::unordered_set<std::string> hidden_names_in(std::string_view text) {
  std::unordered_set<std::string> names;
  for_each_hidden_name(text, [&](std::string_view line) {
    if (!line.empty()) names.emplace(line);
    return true;
  });
  return names;
}

namespace {

// The names of the last list read on this thread, kept while the file is the same one unchanged.
struct ListedNames {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  // No file has a negative size, so a fresh record matches nothing and the first call reads the
  // list.
  off_t size = -1;
  timespec changed{};
  timespec modified{};
  std::unordered_set<std::string> names;
};

bool same_file(const ListedNames& kept, const std::string& path, const struct stat& st) {
  // The change time is compared as well as the modification time, because a program can set the
  // latter back after an edit.
  return kept.path == path && kept.device == st.st_dev && kept.inode == st.st_ino && kept.size == st.st_size &&
         kept.changed.tv_sec == st.st_ctim.tv_sec && kept.changed.tv_nsec == st.st_ctim.tv_nsec &&
         kept.modified.tv_sec == st.st_mtim.tv_sec && kept.modified.tv_nsec == st.st_mtim.tv_nsec;
}

bool listed_in(const std::string& hidden_path, const std::string& name) {
  // One list per thread needs no lock and suits a folder whose items are asked about in turn. A
  // list from another folder replaces it.
  thread_local ListedNames kept;
  struct stat st{};
  // A status never opens the file: a FIFO or a missing list costs nothing more.
  if (stat(hidden_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (!same_file(kept, hidden_path, st)) {
    // The status was taken before the read, so an edit made in between shows up as a difference at
    // the next call. When the read fails, the empty set is kept until the file's status changes.
    kept = ListedNames{hidden_path, st.st_dev, st.st_ino, st.st_size, st.st_ctim, st.st_mtim, {}};
    if (auto text = read_dot_hidden_file(AT_FDCWD, hidden_path.c_str())) kept.names = hidden_names_in(*text);
  }
  return kept.names.contains(name);
}

}  // namespace

bool is_mount_root(int dir_fd, const char* path) {
  struct statx st{};
  // An empty path asks about dir_fd itself, which the kernel accepts only with AT_EMPTY_PATH. No
  // fields are requested, as the attribute bits come with any reply.
  if (statx(dir_fd, path, AT_SYMLINK_NOFOLLOW | (*path == '\0' ? AT_EMPTY_PATH : 0), 0, &st) != 0) return false;
  // The mask tells whether the kernel reports this attribute at all; where it does not, the answer
  // is false.
  return (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

bool item_is_hidden(GFile* file, const char* name) {
  GLibPtr<char> base;
  if (name == nullptr) {
    base.reset(g_file_get_basename(file));
    name = base.get();
  }
  if (name == nullptr || *name == '\0') return false;
  // Names with a leading dot are hidden on every kind of location; the tests after the scheme
  // check need a local file.
  if (*name == '.') return true;
  if (!g_file_has_uri_scheme(file, "file")) return false;
  // This name hides only a real folder, not a link to one, that lies directly in the root of a
  // mount. Anywhere else it goes on to the ".hidden" test like any other name.
  if (name == kLostAndFound) {
    GLibPtr<char> path{g_file_get_path(file)};
    struct stat st{};
    if (path && lstat(path.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
      const std::string parent = std::filesystem::path(path.get()).parent_path().string();
      if (is_mount_root(AT_FDCWD, parent.c_str())) return true;
    }
  }
  GLibPtr<char> uri{g_file_get_uri(file)};
  const std::optional<std::string> list = dot_hidden_file_of(uri.get());
  return list && listed_in(*list, name);
}

}  // namespace tw
