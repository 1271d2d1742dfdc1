/*
 * Turns the text of mountinfo, fstab and utab into records, and answers from them which mount
 * holds a path and which folders lie on a network. The parsers cut a text into lines and a line
 * into words before undoing octal escapes, so an escaped space cannot split a field.
 * read_mountinfo keeps one parsed table behind a mutex and hands out copies of it. mount_holding
 * combines such a copy with lstat calls, while mount_for_path uses nothing but the records it is
 * given. The remaining readers open their file on every call and share no state.
 */
#include "tw-core/drives/mount_table.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <mutex>
#include <optional>
#include <ranges>
#include <utility>

#include <glib.h>

namespace tw {

namespace {

// Runs of spaces count as one break and yield no empty word, so an index such as before[4] stays
// right on a padded line. The words are views into `line` and live no longer than its text.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t end = line.find(' ', i);
    if (end == std::string_view::npos) end = line.size();
    if (end > i) out.push_back(line.substr(i, end - i));
    i = end;
  }
  return out;
}

// Decimal digits with an optional "+", nothing else, no overflow.
template <typename Number>
std::optional<Number> strict_number(std::string_view text) {
  // Only one sign is dropped: "+8" reads as 8, while "+" alone and "++8" give none.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  Number value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<Number>(c - '0');
    // Tested before the multiplication, since unsigned arithmetic would wrap silently. In 32 bits,
    // with value 429496729, a digit 5 gives the bound 429496729 and passes (4294967295, the
    // maximum), while a digit 6 gives 429496728 and is refused.
    if (value > (std::numeric_limits<Number>::max() - digit) / 10) return std::nullopt;
    value = static_cast<Number>(value * 10 + digit);
  }
  return value;
}

std::string valid_text(std::string_view bytes) {
  gchar* text = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(text);
  g_free(text);
  return out;
}

// Whether one of the comma-separated options passes `wanted`.
template <typename Test>
bool any_option(std::string_view options, Test wanted) {
  // With `<=` the piece after a trailing comma, or the single empty piece of an empty text, is
  // tested too. `start` then becomes size + 1, which ends the loop.
  for (std::size_t start = 0; start <= options.size();) {
    std::size_t end = options.find(',', start);
    if (end == std::string_view::npos) end = options.size();
    if (wanted(options.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

bool has_user_option(std::string_view options) {
  return any_option(options, [](std::string_view o) { return o == "user" || o == "users" || o.starts_with("user="); });
}

// Words split at runs of spaces and tabs, as fstab writes them.
std::vector<std::string_view> table_words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

template <typename Each>
void each_line(std::string_view text, Each each) {
  // A last line without a newline is still passed on. The "\r" goes before the emptiness test, so
  // a line that holds nothing else counts as blank and is skipped.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    start = end + 1;
    if (!line.empty()) each(line);
  }
}

// Missing is kept apart from Failed because load_user_mount_tables takes an absent table as an
// empty one, but gives no answer when a table is there and unreadable.
enum class TableRead { Read, Missing, Failed };

TableRead read_table(const std::string& path, std::string& out) {
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  // On failure GLib sets `error` and hands over no contents, so the error is the one thing to
  // free, and `out` stays untouched.
  if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
    const bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    g_error_free(error);
    return missing ? TableRead::Missing : TableRead::Failed;
  }
  out.assign(contents, length);
  g_free(contents);
  return TableRead::Read;
}

}  // namespace

std::string decode_mount_escapes(std::string_view field, WideEscape wide) {
  const auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // The size test comes first and keeps the three look-ahead reads inside the field. "\040"
    // gives 0*64 + 4*8 + 0 = 32, a space. A backslash without three octal digits after it is
    // copied as it stands.
    if (field[i] == '\\' && field.size() - i >= 4 && octal(field[i + 1]) && octal(field[i + 2]) && octal(field[i + 3])) {
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      // Past 255 it stands for no byte: never a wrong one.
      if (value <= 255 || wide == WideEscape::Unknown) {
        // "\400" gives 256. Unknown writes a single "?" and steps over all four characters; Kept
        // does not enter this branch, so the backslash is copied below and the digits follow on
        // the next rounds.
        out.push_back(value <= 255 ? static_cast<char>(value) : '?');
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

std::optional<MountRecord> parse_mountinfo_line(std::string_view line, WideEscape wide) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  // A varying number of optional fields stands before this separator, so type and source are
  // counted from it and not from the start of the line. Spaces inside paths are written as \040,
  // so a path cannot contain the separator.
  const std::size_t separator = line.find(" - ");
  if (line.size() < 3 || separator == std::string_view::npos) return std::nullopt;
  const auto before = fields(line.substr(0, separator));
  const auto after = fields(line.substr(separator + 3));
  if (before.size() < 5 || after.size() < 2) return std::nullopt;
  const auto id = strict_number<std::uint64_t>(before[0]);
  const std::size_t colon = before[2].find(':');
  if (!id || colon == std::string_view::npos) return std::nullopt;
  const auto major = strict_number<std::uint32_t>(before[2].substr(0, colon));
  const auto minor = strict_number<std::uint32_t>(before[2].substr(colon + 1));
  if (!major || !minor) return std::nullopt;
  MountRecord record;
  record.root = decode_mount_escapes(before[3], wide);
  record.mount_point = decode_mount_escapes(before[4], wide);
  // Mount options here, and super options below, may be absent: the record then holds an empty
  // string and the line still counts.
  if (before.size() > 5) record.mount_options = std::string(before[5]);
  // Type and super options are made valid UTF-8 as text. Root, mount point and source keep their
  // exact bytes, because a Linux path need not be UTF-8 and a changed byte would no longer match
  // it.
  record.fs_type = valid_text(decode_mount_escapes(after[0], wide));
  record.source = decode_mount_escapes(after[1], wide);
  if (after.size() > 2) record.super_options = valid_text(after[2]);
  record.mount_id = *id;
  record.major = *major;
  record.minor = *minor;
  return record;
}

// The keys may come in any order and a repeated key replaces the earlier value, so the two user
// flags are joined only after the loop.
std::optional<UtabLine> parse_utab_entry(std::string_view line) {
  UtabLine entry;
  bool target = false;
  // The last OPTS decides whether the mount is a user's; ATTRS (where udisks puts its mark)
  // only adds to it.
  bool user_options = false;
  bool user_attributes = false;
  for (std::string_view piece : fields(line)) {
    if (piece.size() < 3) continue;
    if (piece.starts_with("ID=")) {
      const std::string_view rest = piece.substr(3);
      // An id that is not a plain number leaves mount_id empty but keeps the line; only a missing
      // TARGET rejects it.
      entry.mount_id = g_utf8_validate_len(rest.data(), rest.size(), nullptr) ? strict_number<std::uint64_t>(rest)
                                                                               : std::nullopt;
    } else if (piece.starts_with("TARGET=")) {
      entry.target = decode_mount_escapes(piece.substr(7));
      target = true;
    } else if (piece.starts_with("SRC=")) {
      entry.source = decode_mount_escapes(piece.substr(4));
    } else if (piece.starts_with("OPTS=")) {
      // Decoded before the split at commas, so an escaped comma (\054, 5*8 + 4 = 44) separates
      // options here like a plain one.
      const std::string options = decode_mount_escapes(piece.substr(5));
      user_options = has_user_option(options) ||
                     any_option(options, [](std::string_view o) { return o.starts_with("uhelper="); });
    } else if (piece.starts_with("ATTRS=")) {
      const std::string attributes = decode_mount_escapes(piece.substr(6));
      user_attributes = any_option(attributes, [](std::string_view o) { return o.starts_with("uhelper="); });
    }
  }
  if (!target) return std::nullopt;
  entry.for_user = user_options || user_attributes;
  return entry;
}

std::optional<UserMountEntry> parse_utab_line(std::string_view line) {
  auto entry = parse_utab_entry(line);
  if (!entry || !entry->for_user) return std::nullopt;
  return UserMountEntry{entry->mount_id, std::move(entry->target)};
}

std::optional<FstabUserLine> parse_fstab_user_line(std::string_view line) {
  const auto words = table_words(line);
  if (words.size() < 4 || words[0].starts_with('#')) return std::nullopt;
  // Options are compared whole and as written. "user=name" does not count here, although
  // has_user_option accepts it for utab.
  const bool for_users = any_option(words[3], [](std::string_view o) {
    return o == "user" || o == "users" || o == "owner" || o == "group" || o == "x-udisks-auth";
  });
  if (!for_users) return std::nullopt;
  FstabUserLine entry{decode_mount_escapes(words[0]), decode_mount_escapes(words[1])};
  // Entries without a place in the folder tree, such as swap with "none" as its mount point, are
  // dropped here.
  if (!entry.mount_point.starts_with('/')) return std::nullopt;
  return entry;
}

// The decoded mount point is compared as text, so a trailing "/" makes it a different place.
// Several lines may name the same place: they are tried in turn until one carries the option,
// after which `found` makes the rest return at once.
bool fstab_has_option(std::string_view fstab, std::string_view mount_point, std::string_view option) {
  bool found = false;
  each_line(fstab, [&](std::string_view line) {
    const auto words = table_words(line);
    if (found || words.size() < 4 || words[0].starts_with('#') || decode_mount_escapes(words[1]) != mount_point) return;
    found = any_option(words[3], [&](std::string_view o) { return o == option; });
  });
  return found;
}

// The utab side goes through parse_utab_entry and not parse_utab_line, so mounts not made for a
// user are listed too, with for_user false.
UserMountTables parse_user_mount_tables(std::string_view fstab, std::string_view utab) {
  UserMountTables tables;
  each_line(fstab, [&](std::string_view line) {
    if (auto entry = parse_fstab_user_line(line)) tables.fstab.push_back(std::move(*entry));
  });
  each_line(utab, [&](std::string_view line) {
    if (auto entry = parse_utab_entry(line)) tables.utab.push_back(std::move(*entry));
  });
  return tables;
}

std::optional<UserMountTables> load_user_mount_tables(const std::string& fstab_path, const std::string& utab_path) {
  std::string fstab, utab;
  // A missing table lists nothing; one that exists but cannot be read gives no answer.
  if (read_table(fstab_path, fstab) == TableRead::Failed || read_table(utab_path, utab) == TableRead::Failed)
    return std::nullopt;
  return parse_user_mount_tables(fstab, utab);
}

// No path through this function returns an error: lines that do not parse are dropped and an empty
// text gives an empty list. read_mount_entries relies on this when it dereferences the result
// unchecked.
std::expected<std::vector<MountRecord>, std::string> parse_mountinfo(std::string_view text, WideEscape wide) {
  std::vector<MountRecord> records;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    auto record = parse_mountinfo_line(line, wide);
    // One odd line must not hide every other mount; it is passed over without a word.
    if (!record) continue;
    records.push_back(std::move(*record));
  }
  return records;
}

// Asks less of a line than parse_mountinfo_line, so a mount with an odd id or no source is still
// listed. The type is stored as written, with its escapes.
std::vector<MountedType> parse_mounted_types(std::string_view bytes) {
  std::vector<MountedType> types;
  each_line(bytes, [&](std::string_view line) {
    const std::size_t separator = line.find(" - ");
    if (separator == std::string_view::npos) return;
    const auto before = fields(line.substr(0, separator));
    const auto after = fields(line.substr(separator + 3));
    if (before.size() < 5 || after.empty()) return;
    if (!g_utf8_validate_len(after[0].data(), after[0].size(), nullptr)) return;
    types.push_back({decode_mount_escapes(before[4]), std::string(after[0])});
  });
  return types;
}

// The pointer leads into `mounts`, so it holds only while that vector lives unchanged. It is null
// when no mount point holds the path.
const MountRecord* mount_for_path(const std::vector<MountRecord>& mounts, std::string_view path) {
  const MountRecord* best = nullptr;
  std::size_t best_length = 0;
  for (const MountRecord& mount : mounts) {
    std::string_view point = mount.mount_point;
    if (point.empty()) continue;
    while (!point.empty() && point.back() == '/') point.remove_suffix(1);
    // The character after the prefix must be "/": "/media/usb" holds "/media/usb/a" but not
    // "/media/usb2". The root "/" is stripped to an empty prefix, so it holds every absolute path,
    // and its length of 1 lets any deeper match win.
    const bool holds = path == mount.mount_point ||
                       (path.starts_with(point) && path.size() > point.size() && path[point.size()] == '/');
    // The later of two mounts on one point is stacked on top: it is the one in force.
    if (holds && mount.mount_point.size() >= best_length) {
      best = &mount;
      best_length = mount.mount_point.size();
    }
  }
  return best;
}

std::optional<std::string> fuse_driver_fs_type(std::string_view mount_type) {
  // The split is at the first dot and the part before it is not checked, so "fuse.ntfs-3g" and
  // "fuseblk.ntfs" both give "ntfs".
  const std::size_t dot = mount_type.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  // The driver's own name after the dot, as each driver calls itself.
  const std::string_view driver = mount_type.substr(dot + 1);
  if (driver == "ntfs" || driver == "ntfs3" || driver == "ntfs-3g") return "ntfs";
  if (driver == "vfat" || driver == "msdos" || driver == "fusefat") return "vfat";
  if (driver == "exfat" || driver == "exfat-fuse") return "exfat";
  return std::nullopt;
}

std::optional<std::string> effective_fs_type(std::optional<std::string_view> reported,
                                             std::optional<std::string_view> path,
                                             const std::vector<MountRecord>& mounts) {
  if (!reported) return std::nullopt;
  // Only a bare "fuse" is looked up in the table. With a mount of type "fuseblk.exfat" in force
  // the answer becomes "exfat"; with "fuse.sshfs" no driver matches and it stays "fuse".
  if (*reported != "fuse" || !path) return std::string(*reported);
  const MountRecord* mount = mount_for_path(mounts, *path);
  if (mount == nullptr) return "fuse";
  if (auto served = fuse_driver_fs_type(mount->fs_type)) return served;
  return mount->fs_type == "fuseblk" ? "fuseblk" : "fuse";
}

bool is_network_type(std::string_view type) {
  static constexpr std::string_view kTypes[] = {"9p",  "nfs",   "afs",   "cifs",  "smb3",   "nfs4",     "ceph",
                                                "coda", "fuse", "smbfs", "davfs", "ncpfs", "lustre", "glusterfs"};
  return std::ranges::find(kTypes, type) != std::end(kTypes) || (type.size() >= 5 && type.starts_with("fuse."));
}

namespace {

// The table as last read, shared by every caller. The kernel marks an open mountinfo file
// readable-with-priority once the table changes (the poll itself clears the mark), so the
// file is parsed again only after a change.
struct MountTableCache {
  // Held through the poll, the read and the parse. The poll clears the change mark, so without the
  // lock one caller could use up the mark while another returned the old records.
  std::mutex lock;
  int fd = -1;
  pid_t owner = 0;  // a forked child may sit in another mount namespace: it opens its own
  std::optional<std::vector<MountRecord>> records;
};

MountTableCache& mount_table_cache() {
  static MountTableCache* cache = new MountTableCache;  // never freed: used from any thread until exit
  return *cache;
}

// The errno of a failed read.
std::expected<std::string, int> read_whole(int fd) {
  std::string text;
  char buffer[16384];
  for (off_t offset = 0;;) {
    // Reading at an explicit offset leaves the descriptor's own position alone, so the cached file
    // can be read again from the top without a seek.
    const ssize_t got = pread(fd, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(errno);
    if (got == 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
}

// The whole table at `path`; the errno of a failed read.
std::expected<std::string, int> read_table_text(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  // `text` already carries any errno before the file is closed, so close cannot overwrite it.
  auto text = read_whole(fd);
  close(fd);
  return text;
}

}  // namespace

std::expected<std::vector<MountedType>, int> read_mounted_types(const char* path) {
  return read_table_text(path).transform([](const std::string& text) { return parse_mounted_types(text); });
}

std::expected<std::vector<MountRecord>, int> read_mount_entries(const char* path) {
  return read_table_text(path).transform([](const std::string& text) { return *parse_mountinfo(text); });
}

std::expected<std::vector<MountRecord>, std::string> read_mountinfo_file(const std::string& path) {
  std::string text;
  if (read_table(path, text) != TableRead::Read) return std::unexpected("Could not read " + path);
  return parse_mountinfo(text);
}

std::expected<std::vector<MountRecord>, std::string> read_mountinfo() {
  MountTableCache& cache = mount_table_cache();
  std::lock_guard held(cache.lock);
  // In a forked child this closes only the child's copy of the descriptor; the parent goes on
  // using its own.
  if (cache.fd >= 0 && cache.owner != getpid()) {
    close(cache.fd);
    cache.fd = -1;
  }
  if (cache.fd < 0) {
    cache.fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    cache.owner = getpid();
    if (cache.fd < 0) return std::unexpected(std::string(g_strerror(errno)));
    // Records read through an earlier descriptor say nothing about this one. With none kept, the
    // first call after an open reads the table whatever the poll reports.
    cache.records.reset();
  }
  pollfd changed{cache.fd, POLLPRI, 0};
  // The timeout of 0 asks without waiting. The poll has to come before the read: a change that
  // lands during the read then sets the mark again, and the next call parses anew.
  const bool moved = poll(&changed, 1, 0) != 0;  // an error counts as a change: read again
  if (cache.records && !moved) return *cache.records;
  auto text = read_whole(cache.fd);
  // The poll may already have cleared the mark, so the file and the records are both dropped; with
  // the records kept, the next call could return the old table as current.
  if (!text) {
    close(cache.fd);
    cache.fd = -1;
    cache.records.reset();
    return std::unexpected(std::string(g_strerror(text.error())));
  }
  auto records = parse_mountinfo(*text);
  if (records) cache.records = *records;
  return records;
}

namespace {

std::optional<MountRecord> last_mounted_at(const std::vector<MountRecord>& mounts, std::string_view folder) {
  // Searching from the back finds the topmost of several mounts on one folder. The text must match
  // exactly, trailing slash included.
  const auto found = std::ranges::find(mounts | std::views::reverse, folder, &MountRecord::mount_point);
  if (found == (mounts | std::views::reverse).end()) return std::nullopt;
  return *found;
}

// A path whose last name is a link, followed until it is not: only the last name, as GIO does,
// so a link above a mount point keeps the walk on the link's side.
std::string follow_last_link(std::string path) {
  // The bound ends a ring of links: after 40 steps the path reached so far is returned.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    gchar* target = g_file_read_link(path.c_str(), nullptr);
    if (target == nullptr) break;
    gchar* dir = g_path_get_dirname(path.c_str());
    // A relative target is resolved against the link's folder: "/home/a" pointing to "../srv"
    // becomes "/srv".
    gchar* joined = g_canonicalize_filename(target, dir);
    path = joined;
    g_free(joined);
    g_free(dir);
    g_free(target);
  }
  return path;
}

// The parent folder, its own link followed, and its device; none for "." or a parent that is gone.
std::optional<std::pair<std::string, dev_t>> resolved_parent(const std::string& path) {
  // With a slash left at the end, the dirname of "/a/b/" would be "/a/b" and not "/a". A lone "/"
  // is kept and is its own parent.
  std::string stripped = path;
  while (stripped.size() > 1 && stripped.ends_with('/')) stripped.pop_back();
  gchar* dir = g_path_get_dirname(stripped.c_str());
  std::string parent = dir;
  g_free(dir);
  if (parent == ".") return std::nullopt;
  parent = follow_last_link(std::move(parent));
  struct stat st {};
  if (lstat(parent.c_str(), &st) != 0) return std::nullopt;
  return std::pair{std::move(parent), st.st_dev};
}

}  // namespace

std::optional<MountRecord> mount_holding(const std::string& path) {
  auto mounts = read_mountinfo();
  if (!mounts) return std::nullopt;
  if (auto exact = last_mounted_at(*mounts, path)) return exact;
  auto start = resolved_parent(path);
  if (!start) return std::nullopt;
  // Up from the parent while the device stays the same: the last folder before it changes is
  // the mount point.
  auto [folder, device] = std::move(*start);
  // For "/home/u/x" with "/home" on its own device, the walk starts at "/home/u", moves to
  // "/home", and stops there because "/" has another device. The record of "/home" is then looked
  // up. Reaching "/" ends the loop, since it has no other parent.
  while (folder != "/") {
    auto up = resolved_parent(folder);
    if (!up || up->second != device) break;
    folder = std::move(up->first);
  }
  return last_mounted_at(*mounts, folder);
}

bool is_network_file_system(std::string_view type) {
  // Names are matched whole, so a FUSE type that is not listed, plain "fuse" included, does not
  // count, whereas is_network_type takes every type that begins "fuse.".
  static constexpr std::string_view kTypes[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "afs", "ceph",
                                                "glusterfs", "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "davfs",
                                                "fuse.gvfsd-fuse", "fuse.davfs2", "fuse.davfs", "fuse.curlftpfs"};
  for (std::string_view t : kTypes)
    if (type == t) return true;
  return false;
}

std::vector<std::string> network_mount_folders(std::string_view fuse_root, const std::vector<MountRecord>& mounts) {
  std::vector<std::string> out;
  auto add = [&out](std::string_view folder) {
    // The slash goes first, so "/mnt/nas/" and "/mnt/nas" are one folder to the repeat test below.
    if (folder.size() > 1 && folder.ends_with('/')) folder.remove_suffix(1);
    // The root is never a network folder as a whole: everything would count as on a share.
    if (folder.empty() || folder == "/" || !folder.starts_with('/')) return;
    if (std::ranges::find(out, folder) == out.end()) out.emplace_back(folder);
  };
  add(fuse_root);
  for (const MountRecord& mount : mounts)
    if (is_network_file_system(mount.fs_type)) add(mount.mount_point);
  return out;
}

}  // namespace tw
