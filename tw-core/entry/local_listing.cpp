#include "tw-core/entry/local_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/entry/name_globs.hpp"
#include "tw-core/entry/sort_key.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/entry/write_access.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

// Which bytes GIO leaves unescaped in a local address, learnt from GIO itself once.
const std::array<bool, 256>& plain_bytes() {
  static const std::array<bool, 256> table = [] {
    std::array<bool, 256> t{};
    for (int b = 0x21; b < 0x7F; ++b) {
      char path[4] = {'/', static_cast<char>(b), 0, 0};
      char* uri = g_filename_to_uri(path, nullptr, nullptr);
      t[b] = uri != nullptr && std::string_view(uri) == std::string("file:///") + static_cast<char>(b);
      g_free(uri);
    }
    return t;
  }();
  return table;
}

struct TypeFacts {
  std::string content_type;
  VariantRef icon;
  // The name alone does not settle the type: GIO reads the start of such a file, and so do we.
  bool uncertain = false;
  // For plain files of this key: the type after the empty-file rule, and its label.
  std::optional<std::string> file_type{};
  std::string file_label{};
};

// Per thread: content type and serialised icon of each extension.
class TypeCache {
 public:
  const TypeFacts& for_name(std::string_view name, bool empty_file, const NameGlobs& globs) {
    std::size_t dot = name.rfind('.');
    std::string key;
    // A name some glob reads whole ("todo.txt", "a.tar.gz") is keyed whole, below: its
    // type is not that of every name with its extension.
    if (dot != std::string_view::npos && dot != 0 && globs.extension_decides(name)) {
      std::string_view ext = name.substr(dot);
      bool ascii = true;
      for (char c : ext) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
      // As written: some globs tell case apart ("*.C" is C++, "*.c" is C).
      if (ascii) key.assign(ext);
      else key = lowercase_text(ext);
    }
    // Names without an extension guess as a whole (README, Makefile): keyed by the name. One
    // that no glob of the database can match gets the one answer GIO gives every such name,
    // and so the same facts (its label cannot come from an extension either).
    if (key.empty() && globs.no_glob_matches(name)) {
      std::optional<TypeFacts>& facts = unmatched_[empty_file ? 1 : 0];
      if (!facts) {
        bool certain = true;
        const std::string type =
            empty_file ? std::string("application/x-zerosize") : guess_type_from_name(name, &certain);
        facts.emplace(TypeFacts{type, icon_of(type), !certain});
      }
      return *facts;
    }
    if (key.empty()) key = "\x01" + std::string(name);
    if (empty_file) key.insert(0, "\x02");
    auto found = by_key_.find(key);
    if (found != by_key_.end()) return found->second;
    if (auto named = by_name_.find(key); named != by_name_.end()) return named->second;
    std::string type;
    bool certain = true;
    if (empty_file) {
      type = "application/x-zerosize";
    } else {
      type = guess_type_from_name(name, &certain);
    }
    // Whole names (no extension) are many and seldom repeat: they are kept apart, so a folder of
    // them cannot push out the extensions every listing needs.
    auto& map = key[0] == '\x01' || (key.size() > 1 && key[1] == '\x01') ? by_name_ : by_key_;
    if (map.size() > 4096) map.clear();
    return map.emplace(std::move(key), TypeFacts{type, icon_of(type), !certain}).first->second;
  }
  // A file whose type came from its contents: one set of facts per type and name key, as the
  // label may read the extension.
  const TypeFacts& sniffed(const std::string& type, std::string_view name) {
    const std::size_t dot = name.rfind('.');
    std::string key = "\x03" + type + '\0';
    if (dot != std::string_view::npos && dot != 0) key += lowercase_text(name.substr(dot));
    if (auto found = sniffed_.find(key); found != sniffed_.end()) return found->second;
    if (sniffed_.size() > 4096) sniffed_.clear();
    return sniffed_.emplace(std::move(key), TypeFacts{type, icon_of(type)}).first->second;
  }
  const TypeFacts& fixed(const char* type) {
    auto found = by_key_.find(type);
    if (found != by_key_.end()) return found->second;
    return by_key_.emplace(type, TypeFacts{type, icon_of(type)}).first->second;
  }

 private:
  VariantRef icon_of(const std::string& type) {
    auto found = icons_.find(type);
    if (found != icons_.end()) return found->second;
    GIcon* icon = g_content_type_get_icon(type.c_str());
    VariantRef v = icon != nullptr ? VariantRef::adopt(g_icon_serialize(icon)) : VariantRef{};
    if (icon != nullptr) g_object_unref(icon);
    icons_.emplace(type, v);
    return v;
  }
  std::unordered_map<std::string, TypeFacts> by_key_;
  std::unordered_map<std::string, TypeFacts> by_name_;
  std::unordered_map<std::string, TypeFacts> sniffed_;
  std::optional<TypeFacts> unmatched_[2];  // of files with content, of empty files
  std::unordered_map<std::string, VariantRef> icons_;
};

class NameCache {
 public:
  // A folder's entries mostly share one owner and group: the last answer is kept at hand.
  const std::optional<std::string>& user(uid_t uid) {
    if (last_user_ != nullptr && last_uid_ == uid) return *last_user_;
    last_uid_ = uid;
    last_user_ = &user_lookup(uid);
    return *last_user_;
  }
  const std::optional<std::string>& group(gid_t gid) {
    if (last_group_ != nullptr && last_gid_ == gid) return *last_group_;
    last_gid_ = gid;
    last_group_ = &group_lookup(gid);
    return *last_group_;
  }

 private:
  const std::optional<std::string>& user_lookup(uid_t uid) {
    auto f = users_.find(uid);
    if (f != users_.end()) return f->second;
    std::optional<std::string> name;
    struct passwd pw{};
    struct passwd* out = nullptr;
    char buf[4096];
    if (getpwuid_r(uid, &pw, buf, sizeof buf, &out) == 0 && out != nullptr) name = std::string(out->pw_name);
    else name = std::to_string(uid);
    return users_.emplace(uid, std::move(name)).first->second;
  }
  const std::optional<std::string>& group_lookup(gid_t gid) {
    auto f = groups_.find(gid);
    if (f != groups_.end()) return f->second;
    std::optional<std::string> name;
    struct group gr{};
    struct group* out = nullptr;
    char buf[4096];
    if (getgrgid_r(gid, &gr, buf, sizeof buf, &out) == 0 && out != nullptr) name = std::string(out->gr_name);
    else name = std::to_string(gid);
    return groups_.emplace(gid, std::move(name)).first->second;
  }

  // Map nodes stay put, so the pointers outlive later insertions.
  uid_t last_uid_ = 0;
  gid_t last_gid_ = 0;
  const std::optional<std::string>* last_user_ = nullptr;
  const std::optional<std::string>* last_group_ = nullptr;
  std::unordered_map<uid_t, std::optional<std::string>> users_;
  std::unordered_map<gid_t, std::optional<std::string>> groups_;
};

// The attribute read relative to the open folder (getxattrat, Linux 6.13): no walk of the
// whole path per entry. Older kernels, and sandboxes that refuse the call, take the path.
#if defined(SYS_getxattrat)
constexpr long kGetxattrat = SYS_getxattrat;
#elif defined(__x86_64__) || defined(__aarch64__) || defined(__riscv) || defined(__i386__) || defined(__arm__)
constexpr long kGetxattrat = 464;
#else
constexpr long kGetxattrat = -1;
#endif

struct XattrArgs {
  std::uint64_t value;
  std::uint32_t size;
  std::uint32_t flags;
};

std::atomic<bool> xattr_at_usable{kGetxattrat >= 0};

ssize_t read_child_attribute(int dir, const char* name, const char* path, const char* attribute, char* value,
                             std::size_t size) {
  if (xattr_at_usable.load(std::memory_order_relaxed)) {
    XattrArgs args{reinterpret_cast<std::uintptr_t>(value), static_cast<std::uint32_t>(size), 0};
    const long got = syscall(kGetxattrat, dir, name, AT_SYMLINK_NOFOLLOW, attribute, &args, sizeof args);
    const int first = errno;
    if (got >= 0 || (first != ENOSYS && first != EPERM && first != EINVAL)) return got;
    // What may be the call itself refused is asked again by path; an answer the path read
    // does not share means it is.
    const ssize_t again = lgetxattr(path, attribute, value, size);
    if (again >= 0 || errno != first) xattr_at_usable.store(false, std::memory_order_relaxed);
    return again;
  }
  return lgetxattr(path, attribute, value, size);
}

// Nearly every name is plain ASCII, which needs no walk through GLib's validator.
bool is_utf8(std::string_view name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) return g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr);
  return true;
}

ActionError errno_error(int number, const std::string& path) {
  char* display = g_filename_display_name(path.c_str());
  GError* error = g_error_new(G_IO_ERROR, g_io_error_from_errno(number), "Error opening directory “%s”: %s",
                              display, g_strerror(number));
  g_free(display);
  return gio_error_text(error);
}

// The type GIO gives a file whose name does not settle it: GIO reads the start of the file, as
// for a text file without an extension. None when the file cannot be asked about.
std::optional<std::string> content_type_by_gio(std::string_view child_base, std::string_view name) {
  thread_local std::string path;
  path.assign(child_base);
  path.append(name);
  GFile* file = g_file_new_for_path(path.c_str());
  GFileInfo* info =
      g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  g_object_unref(file);
  if (info == nullptr) return std::nullopt;
  std::optional<std::string> type;
  if (const char* read = g_file_info_get_content_type(info); read != nullptr && *read != '\0') type = read;
  g_object_unref(info);
  return type;
}

}  // namespace

std::string child_uri(std::string_view folder_uri, std::string_view name) {
  const auto& plain = plain_bytes();
  static constexpr char hex[] = "0123456789ABCDEF";
  // Sized exactly in one pass and written in a second: one allocation, no appends.
  std::size_t escaped = 0;
  for (const char c : name) escaped += plain[static_cast<unsigned char>(c)] ? 0 : 1;
  const bool slash = folder_uri.empty() || folder_uri.back() != '/';
  const std::size_t size = folder_uri.size() + (slash ? 1 : 0) + name.size() + 2 * escaped;
  std::string uri;
  uri.resize_and_overwrite(size, [&](char* out, std::size_t) {
    std::memcpy(out, folder_uri.data(), folder_uri.size());
    char* at = out + folder_uri.size();
    if (slash) *at++ = '/';
    if (escaped == 0) {
      std::memcpy(at, name.data(), name.size());
      return size;
    }
    for (const char ch : name) {
      const auto c = static_cast<unsigned char>(ch);
      if (plain[c]) {
        *at++ = ch;
      } else {
        *at++ = '%';
        *at++ = hex[c >> 4];
        *at++ = hex[c & 15];
      }
    }
    return size;
  });
  return uri;
}

std::unordered_set<std::string> read_dot_hidden_names(int folder_fd) {
  if (auto text = read_dot_hidden_file(folder_fd, ".hidden")) return hidden_names_in(*text);
  return {};
}

bool run_local_listing(const std::string& path, std::string_view folder_uri, ListingChannel& channel,
                       GCancellable* cancellable) {
  return list_local_folder(
      path, folder_uri, cancellable,
      [&](ListingMessage message) { return channel.send(std::move(message)); }, true,
      listing_helper_threads());
}

namespace {

// Whether the folder's drive has a Recycle Bin its items can go to, as GIO answers it: the same
// for every item the user may remove there, so it is asked of the first one only.
class TrashAnswer {
 public:
  bool of(std::string_view child_path) {
    std::lock_guard lock(mutex_);
    if (known_) return *known_;
    GFile* file = g_file_new_for_path(std::string(child_path).c_str());
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH,
                                        G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
    g_object_unref(file);
    // An item gone before the question asks again at the next one.
    if (info == nullptr) return false;
    known_ = g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH) != FALSE;
    g_object_unref(info);
    return *known_;
  }

 private:
  std::mutex mutex_;
  std::optional<bool> known_;
};

// What every entry of one listing reads: the folder's own facts, taken once.
struct FolderFacts {
  int dir = -1;
  std::string_view folder_uri;
  std::string_view child_base;  // the folder's path with a trailing slash
  const NameGlobs* globs = nullptr;
  const std::unordered_set<std::string>* hidden = nullptr;
  bool mount_root = false;  // its "lost+found" folder is hidden
  bool folder_writable = false;
  bool sticky = false;
  uid_t me = 0;
  uid_t folder_uid = 0;
  TrashAnswer* trash = nullptr;
  WriteAccessFacts write_facts;
  bool tags = false;
  std::string shortcut_label;
  std::string folder_label;
};

// Reads the entry of `child` into `e`; false when it went between the read and the look. Safe
// on several threads at once: the caches are per thread, the folder's facts only read.
bool read_entry(const FolderFacts& f, const char* child, Entry& e) {
  thread_local TypeCache types;
  thread_local NameCache owners;
  const int dir = f.dir;
  const std::string_view name(child);
  struct statx sx{};
  if (statx(dir, child, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
            STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID, &sx) != 0)
    return false;
  const bool is_link = S_ISLNK(sx.stx_mode);
  // A link's entry reads its target's status; anything else reads its own.
  struct statx followed;
  bool broken = false;
  if (is_link &&
      statx(dir, child, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &followed) != 0)
    broken = true;
  const struct statx& target = is_link && !broken ? followed : sx;
  e.uri = child_uri(f.folder_uri, name);
  if (is_utf8(name)) {
    e.name = name;
  } else {
    char* shown = g_filename_display_name(child);
    e.name = shown;
    g_free(shown);
  }
  const mode_t mode = target.stx_mode;
  const TypeFacts* facts = nullptr;
  if (broken) {
    e.kind = EntryKind::Symlink;
    facts = &types.fixed("inode/symlink");
  } else if (S_ISDIR(mode)) {
    e.kind = EntryKind::Directory;
    facts = &types.fixed("inode/directory");
  } else if (S_ISREG(mode)) {
    e.kind = EntryKind::File;
    facts = &types.for_name(name, target.stx_size == 0, *f.globs);
    if (facts->uncertain)
      if (std::optional<std::string> read = content_type_by_gio(f.child_base, name)) facts = &types.sniffed(*read, name);
  } else {
    e.kind = EntryKind::Special;
    facts = &types.fixed(S_ISCHR(mode)    ? "inode/chardevice"
                         : S_ISBLK(mode)  ? "inode/blockdevice"
                         : S_ISFIFO(mode) ? "inode/fifo"
                                          : "inode/socket");
  }
  // An empty file takes its name's type when the guess is certain; its label reads the
  // guess either way, so `label_type` keeps it and the name is guessed once, not twice
  // (a guess for a name without an extension walks every glob of the type database).
  auto final_type = [&](std::string_view from, std::optional<std::string>* label_type = nullptr) {
    std::string type(from);
    if (type == "application/x-zerosize") {
      bool certain = false;
      std::string guess = guess_type_from_name(name, &certain);
      if (certain && !guess.empty()) type = guess;
      if (label_type != nullptr) *label_type = std::move(guess);
    }
    return type;
  };
  e.is_dir = e.kind == EntryKind::Directory;
  e.can_operate = e.kind != EntryKind::Special;
  e.is_symlink = is_link;
  const FolderClass cls = e.is_dir ? FolderClass::FileFolder : FolderClass::NotFolder;
  if (!is_link && e.kind == EntryKind::File) {
    // One type and one label per extension: the same for every file of that kind.
    auto* mutable_facts = const_cast<TypeFacts*>(facts);
    if (!mutable_facts->file_type) {
      std::optional<std::string> guessed;
      mutable_facts->file_type = final_type(facts->content_type, &guessed);
      // The label's own reading of an empty file is the same guess of the same name.
      const bool same_name = std::string_view(e.name) == name;
      mutable_facts->file_label = friendly_type_name_for_mime(
          cls, guessed && same_name ? guessed : mutable_facts->file_type, e.name);
    }
    e.content_type = facts->file_type;
    e.type_label = facts->file_label;
  } else {
    std::optional<std::string> content_type = final_type(facts->content_type);
    if (is_link && !hideable_extension(e.name)) {
      e.type_label = f.shortcut_label;
    } else if (e.is_dir) {
      e.type_label = f.folder_label;
    } else {
      std::optional<std::string> type_for_label = content_type;
      if (is_link && *content_type == "inode/symlink")
        type_for_label = guess_type_from_name(e.name);
      e.type_label = friendly_type_name_for_mime(cls, type_for_label, e.name);
    }
    e.content_type = std::move(content_type);
  }
  if (!e.is_dir) e.size = target.stx_size;
  e.is_hidden = name.front() == '.' || (!f.hidden->empty() && f.hidden->contains(std::string(name))) ||
                (f.mount_root && e.kind == EntryKind::Directory && name == kLostAndFound);
  e.modified = target.stx_mtime.tv_sec;
  switch (derive_write_access(f.write_facts, sx)) {
    case WriteAnswer::Yes:
      e.can_write = true;
      break;
    case WriteAnswer::No:
      e.can_write = false;
      break;
    case WriteAnswer::Ask:
      e.can_write = faccessat(dir, child, W_OK, AT_EACCESS) == 0;
      break;
  }
  const bool removable =
      f.folder_writable && (!f.sticky || sx.stx_uid == f.me || f.folder_uid == f.me);
  e.can_rename = removable;
  e.can_delete = removable;
  if (removable) {
    thread_local std::string child_path;
    child_path.assign(f.child_base);
    child_path.append(name);
    e.can_trash = f.trash->of(child_path);
  } else {
    e.can_trash = false;
  }
  e.serialized_icon = facts->icon;
  e.meta.permissions = mode & 07777u;
  if (target.stx_mask & STATX_BTIME) e.meta.created = target.stx_btime.tv_sec;
  e.meta.accessed = target.stx_atime.tv_sec;
  e.meta.owner = owners.user(target.stx_uid);
  e.meta.group = owners.group(target.stx_gid);
  if (is_link) {
    char link[4096];
    ssize_t len = readlinkat(dir, child, link, sizeof link);
    if (len >= 0)
      e.meta.link_target =
          location_detail::make_valid_utf8(std::string_view(link, static_cast<std::size_t>(len)));
    // A shortcut link shows its own size and time.
    if (e.is_shortcut_link()) {
      e.size = sx.stx_size;
      e.modified = sx.stx_mtime.tv_sec;
    }
  }
  if (f.tags) {
    // The path is only for kernels without the read relative to the folder, and long lists.
    thread_local std::string child_path;
    child_path.assign(f.child_base);
    child_path.append(name);
    char tag_value[512];
    ssize_t got = read_child_attribute(dir, child, child_path.c_str(), kColourTagsAttribute.data(),
                                       tag_value, sizeof tag_value);
    if (got >= 0) {
      std::vector<std::string> names =
          parse_tag_names(std::string_view(tag_value, static_cast<std::size_t>(got)));
      e.meta.colour_tags = colour_tags_of_names(names);
    } else if (errno == ENODATA) {
      e.meta.colour_tags = ColourTags{0};
    } else if (errno == ERANGE) {
      if (auto read = colour_tags_of_path(child_path.c_str())) e.meta.colour_tags = *read;
    }
  }
  return true;
}

// Below this many names left in a read, sharing them out costs more than it saves.
constexpr std::size_t kShareFrom = 256;

// Reads names[from, to) into `out`, in order; false when the listing was cancelled.
bool read_entries(const FolderFacts& f, const std::vector<const char*>& names, std::size_t from,
                  std::size_t to, GCancellable* cancellable, std::vector<Entry>& out) {
  out.reserve(out.size() + (to - from));
  for (std::size_t i = from; i < to; ++i) {
    if (g_cancellable_is_cancelled(cancellable)) return false;
    Entry& e = out.emplace_back();
    if (!read_entry(f, names[i], e)) out.pop_back();
  }
  return true;
}

// Threads that read the entries of large folders beside the listing's own. They live as long
// as the process, so that their type and owner caches serve every listing, as the listing
// thread's do.
class EntryReaders {
 public:
  static EntryReaders& shared() {
    static auto* readers = new EntryReaders(listing_helper_threads());  // never joined
    return *readers;
  }
  std::future<bool> run(std::function<bool()> job) {
    std::packaged_task<bool()> task(std::move(job));
    std::future<bool> done = task.get_future();
    if (started_ == 0) {
      // No reader could be started: the caller's thread does the share itself.
      task();
      return done;
    }
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(task));
    }
    wake_.notify_one();
    return done;
  }

 private:
  explicit EntryReaders(unsigned count) {
    try {
      for (; started_ < count; ++started_) std::thread([this] { serve(); }).detach();
    } catch (const std::system_error&) {
      // Fewer threads than asked for: the jobs wait for the ones there are.
    }
  }
  void serve() {
    while (true) {
      std::packaged_task<bool()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return !jobs_.empty(); });
        task = std::move(jobs_.front());
        jobs_.pop_front();
      }
      task();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<bool()>> jobs_;
  unsigned started_ = 0;
};

struct WaitAll {
  std::vector<std::future<bool>>& running;
  ~WaitAll() {
    for (auto& one : running)
      if (one.valid()) one.wait();
  }
};

}  // namespace

unsigned listing_helper_threads() {
  // The per-entry cost is nearly all system calls, which run side by side on other cores. Read
  // once, so that every listing agrees with the readers started for the first one.
  static const unsigned count = [] {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 1 ? std::min(3u, cores - 1) : 0u;
  }();
  return count;
}

bool list_local_folder(const std::string& path, std::string_view folder_uri,
                       GCancellable* cancellable, const ListingDelivery& deliver,
                       bool read_colour_tags, unsigned helpers) {
  int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    deliver(errno_error(errno, path));
    return true;
  }
  const NameGlobs globs;
  const std::unordered_set<std::string> hidden = read_dot_hidden_names(dir);
  struct stat folder_st{};
  fstat(dir, &folder_st);
  std::string child_base = path;
  if (child_base.back() != '/') child_base.push_back('/');
  FolderFacts facts;
  facts.dir = dir;
  facts.folder_uri = folder_uri;
  facts.child_base = child_base;
  facts.globs = &globs;
  facts.hidden = &hidden;
  facts.mount_root = is_mount_root(dir, "");
  facts.folder_writable = faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) == 0;
  facts.sticky = (folder_st.st_mode & S_ISVTX) != 0;
  facts.me = geteuid();
  facts.folder_uid = folder_st.st_uid;
  TrashAnswer trash;
  facts.trash = &trash;
  facts.write_facts = write_access_facts(dir);
  facts.tags = read_colour_tags && colour_tags_enabled();
  facts.shortcut_label = translate("Shortcut");
  facts.folder_label = folder_class_label(FolderClass::FileFolder);

  std::vector<Entry> chunk;
  std::size_t limit = kFirstChunk;
  chunk.reserve(limit);
  // Hands the chunk over once full; false when the reader wants no more.
  auto hand_over_full = [&] {
    if (chunk.size() < limit) return true;
    if (!deliver(ListingBatch{std::move(chunk)})) return false;
    chunk = {};
    limit = kLaterChunk;
    chunk.reserve(limit);
    return true;
  };
  auto stop = [&](std::optional<ListingMessage> last) {
    if (last) deliver(std::move(*last));
    close(dir);
    return true;
  };
  std::vector<char> buf(1 << 16);
  std::vector<const char*> names;
  // The shared readers are as many as any listing asks for; one that asks for fewer uses fewer.
  if (helpers > 0) helpers = std::min(helpers, listing_helper_threads());
  EntryReaders* readers_at = helpers > 0 ? &EntryReaders::shared() : nullptr;
  std::vector<std::vector<Entry>> shares(helpers + 1);
  std::vector<std::future<bool>> running;
  while (true) {
    long n = syscall(SYS_getdents64, dir, buf.data(), buf.size());
    if (n < 0) return stop(errno_error(errno, path));
    if (n == 0) break;
    names.clear();
    for (long off = 0; off < n;) {
      auto* d = reinterpret_cast<LinuxDirent64*>(buf.data() + off);
      off += d->d_reclen;
      std::string_view name(d->d_name);
      if (name != "." && name != "..") names.push_back(d->d_name);
    }
    std::size_t next = 0;
    // The first chunk is read here alone, so that it arrives as soon as it would without help.
    while (next < names.size() &&
           (limit == kFirstChunk || helpers == 0 || names.size() - next < kShareFrom)) {
      if (g_cancellable_is_cancelled(cancellable)) return stop(ActionError::cancelled());
      Entry& e = chunk.emplace_back();
      if (!read_entry(facts, names[next++], e)) chunk.pop_back();
      if (!hand_over_full()) return stop(std::nullopt);
    }
    if (next == names.size()) continue;
    // The rest of this read is shared out in order: one share here, one on each helper.
    const std::size_t left = names.size() - next;
    const std::size_t parts = helpers + 1;
    auto bound = [&](std::size_t k) { return next + left * k / parts; };
    running.clear();
    bool whole = false;
    {
      // The helpers read this frame's names and shares: they finish before it unwinds.
      const WaitAll finished{running};
      for (std::size_t k = 1; k < parts; ++k) {
        shares[k].clear();
        running.push_back(readers_at->run([&, k] {
          return read_entries(facts, names, bound(k), bound(k + 1), cancellable, shares[k]);
        }));
      }
      shares[0].clear();
      whole = read_entries(facts, names, bound(0), bound(1), cancellable, shares[0]);
    }
    for (auto& share : running) whole = share.get() && whole;
    if (!whole) return stop(ActionError::cancelled());
    for (auto& share : shares)
      for (Entry& e : share) {
        if (g_cancellable_is_cancelled(cancellable)) return stop(ActionError::cancelled());
        chunk.push_back(std::move(e));
        if (!hand_over_full()) return stop(std::nullopt);
      }
  }
  close(dir);
  if (chunk.empty() || deliver(ListingBatch{std::move(chunk)})) deliver(ListingEnd{});
  return true;
}

}  // namespace tw
