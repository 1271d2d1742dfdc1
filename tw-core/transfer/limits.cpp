/*
 * Works out what a destination can take before and during a transfer: file system rules, storable
 * names, free space, a vanished device and the number of parallel workers. The file system type,
 * as destination_fs_type finds it, selects the rules in fs_limits. While items are copied,
 * TransferRun carries those rules together with the user's lasting answers, and destination_name
 * reads and updates both. It relies on note_same_file_system having set the flag for the item's
 * file system. The space check adds up sizes through measure_item, which walks local trees by
 * descriptors and others through GIO.
 */
#include "tw-core/transfer/limits.hpp"

#include <blkid.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>

#include "tw-core/format/number_text.hpp"
#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/gio_node/mount_identity.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/drives/drive_speed.hpp"
#include "tw-core/drives/mount_table.hpp"

namespace tw {

namespace {

constexpr std::uint64_t kSaturated = ~std::uint64_t{0};

// Stops at the largest value instead of wrapping round to a small one, which would make a huge
// tree seem to fit. With b = 5, any a above kSaturated - 5 gives kSaturated.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > kSaturated - b ? kSaturated : a + b;
}

// Changes only A to Z, whatever the locale; other bytes stay as they are.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Bytes from 128 up pass, so multi-byte UTF-8 characters are neither refused nor cut apart by
// storable_name.
bool forbidden_byte(unsigned char c) {
  return c < 32 || c == 127 || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' ||
         c == '?' || c == '\\' || c == '|';
}

// Replaces invalid bytes, since names on disk need not be UTF-8 while case folding and the
// question to the user need text. The result is for testing and showing, not for naming a file.
std::string valid_text(std::string_view bytes) {
  char* text = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(text);
  g_free(text);
  return out;
}

std::vector<MountRecord> mount_table() {
  auto records = read_mountinfo();
  return records ? std::move(*records) : std::vector<MountRecord>{};
}

// The type a block device carries, from the udev database or by probing it.
std::optional<std::string> block_device_fs_type(const std::string& source) {
  struct stat status{};
  // The udev entry is found by device number: device 8:1 is read from "/run/udev/data/b8:1". A
  // source that is no block device, such as an image file, goes straight to the probe below.
  if (::stat(source.c_str(), &status) == 0 && S_ISBLK(status.st_mode)) {
    std::ifstream udev("/run/udev/data/b" + std::to_string(major(status.st_rdev)) + ":" +
                       std::to_string(minor(status.st_rdev)));
    for (std::string line; std::getline(udev, line);)
      if (line.starts_with("E:ID_FS_TYPE=")) return line.substr(13);
  }
  if (!source.starts_with('/')) return std::nullopt;
  if (char* type = blkid_get_tag_value(nullptr, "TYPE", source.c_str())) {
    std::string result(type);
    std::free(type);
    return result;
  }
  return std::nullopt;
}

}  // namespace

// An unknown type, or none, gets the default limits. The comparison ignores ASCII case.
FsLimits fs_limits(std::optional<std::string_view> type) {
  FsLimits limits;
  if (!type) return limits;
  const std::string t = lower_ascii(*type);
  if (t == "fat" || t == "vfat" || t == "msdos" || t == "fat32") {
    // FAT keeps a file's size in 32 bits, so the largest file is one byte short of 4 GiB. The
    // exFAT branch shares the other rules but sets no such limit.
    limits.max_file_size = 4294967295ULL;
    limits.windows_names = true;
    limits.links_storable = false;
    limits.fat_dates = true;
  } else if (t == "exfat") {
    limits.windows_names = true;
    limits.links_storable = false;
    limits.fat_dates = true;
  } else if (t == "ntfs" || t == "ntfs3" || t == "fuseblk") {
    // "fuseblk" gets here when mounted_fs_type could not learn what the device holds; the stricter
    // name rules then apply.
    limits.windows_names = true;
  }
  return limits;
}

std::optional<std::string> mounted_fs_type(const std::string& path) {
  const auto table = mount_table();
  const MountRecord* mount = mount_for_path(table, path);
  if (mount == nullptr) return std::nullopt;
  std::string type = mount->fs_type;
  // A named subtype is mapped to the file system its driver serves; an unmapped one is returned
  // whole, prefix included.
  if (type.starts_with("fuse.") || type.starts_with("fuseblk.")) return fuse_driver_fs_type(type).value_or(type);
  if (type == "fuseblk" || type == "fuse") {
    // A driver that names no subtype: the device (or image) it serves says what it holds.
    if (auto carried = block_device_fs_type(mount->source)) return lower_ascii(*carried);
  }
  return type;
}

std::optional<std::string> destination_fs_type(const GioNode& folder, const FilesystemFacts& facts) {
  if (folder.is_local_path()) {
    // The mount table goes first for a local folder; the facts from GIO serve for other folders
    // and where the table gives no type.
    if (auto type = mounted_fs_type(*folder.local_path())) return type;
  }
  return facts.fs_type;
}

// Only the part before the first dot counts, without trailing spaces: "COM1.tar.gz" and "com1
// .txt" both fold to "com1" and are reserved. "com0" fails the digit range and "com10" the length.
bool is_reserved_device_name(std::string_view text) {
  std::string_view stem = text.substr(0, text.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  char* folded = g_utf8_casefold(stem.data(), static_cast<gssize>(stem.size()));
  const std::string f(folded);
  g_free(folded);
  if (f.size() == 3) return f == "con" || f == "prn" || f == "aux" || f == "nul";
  if (f.size() == 4 && f[3] >= '1' && f[3] <= '9')
    return f.starts_with("com") || f.starts_with("lpt");
  return false;
}

// Returns 3 for a name that can be stored, 0 for a forbidden character and 1 for a reserved name
// or a final dot or space. The character test comes first, so "con:" gives 0. The same numbers go
// to the user's question as its kind, where 2 stands for a link.
std::uint8_t name_problem(const TransferRun& run, std::string_view name) {
  if (!run.limits.windows_names) return 3;
  for (char c : name)
    if (forbidden_byte(static_cast<unsigned char>(c))) return 0;
  const std::string text = valid_text(name);
  if (is_reserved_device_name(text)) return 1;
  if (!text.empty() && (text.back() == '.' || text.back() == ' ')) return 1;
  return 3;
}

// Turns "a:b. " into "a_b__": first the colon, then each dot or space at the end. The reserved
// test comes last, on the changed text, so "nul." is already harmless as "nul_" while "con.txt"
// becomes "_con.txt".
std::string storable_name(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (forbidden_byte(static_cast<unsigned char>(c))) c = '_';
  for (auto it = out.rbegin(); it != out.rend() && (*it == '.' || *it == ' '); ++it) *it = '_';
  if (is_reserved_device_name(valid_text(out))) out.insert(out.begin(), '_');
  return out;
}

void note_same_file_system(TransferRun& run, const GioNode& item, GCancellable* cancellable) {
  // Cleared first, so that a value from an earlier item cannot survive a failed query or an
  // unknown id. The query itself is spared where no limit applies.
  run.same_file_system = false;
  const bool limited =
      run.limits.max_file_size || !run.limits.links_storable || run.limits.windows_names;
  if (!limited || !run.destination_fs_id) return;
  auto facts = item.filesystem_facts(cancellable);
  if (facts && facts->fs_id) run.same_file_system = *facts->fs_id == *run.destination_fs_id;
}

namespace {

NodeResult<NameAnswer> ask_name_question(TransferRun& run, std::string_view name,
                                         std::uint8_t kind, GCancellable* cancellable) {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  const std::uint8_t answer = run.name_question(valid_text(name), kind);
  // An answer out of range counts as Cancel. The cancellable is cancelled too, so that the whole
  // operation stops and not just this item.
  if (answer == static_cast<std::uint8_t>(NameAnswer::Cancel) || answer > 4) {
    g_cancellable_cancel(cancellable);
    return std::unexpected(NodeError::cancelled());
  }
  return static_cast<NameAnswer>(answer);
}

}  // namespace

// A name means store the item under it, an empty value means leave it out (already counted here),
// and an error means a cancelled question or a failed query.
NodeResult<std::optional<std::string>> destination_name(TransferRun& run, const GioNode& item,
                                                        std::optional<ItemKind> kind,
                                                        GCancellable* cancellable) {
  const std::string name = item.file_name();
  // An item on the same file system already exists there under this name, so no rule needs
  // testing.
  if (run.same_file_system) return std::optional<std::string>(name);
  if (!run.limits.links_storable && run.name_question) {
    if (!kind) {
      auto state = item.query_state(cancellable);
      if (!state) return std::unexpected(state.error());
      kind = state->kind;
    }
    if (*kind == ItemKind::Link) {
      if (!run.skip_all_links) {
        // Whatever the answer, short of Cancel, the link is left out; SkipAll only prevents
        // further questions. The flag is separate from the one for names, so skipping all links
        // does not skip bad names.
        auto answer = ask_name_question(run, name, 2, cancellable);
        if (!answer) return std::unexpected(answer.error());
        if (*answer == NameAnswer::SkipAll) run.skip_all_links = true;
      }
      ++run.left_out_count;
      return std::optional<std::string>();
    }
  }
  const std::uint8_t problem = name_problem(run, name);
  // Without a question to ask, the name is passed on unchanged, even one with a problem.
  if (!run.name_question || problem == 3) return std::optional<std::string>(name);
  if (run.rename_all) return std::optional<std::string>(storable_name(name));
  if (run.skip_all_names) {
    ++run.left_out_count;
    return std::optional<std::string>();
  }
  auto answer = ask_name_question(run, name, problem, cancellable);
  if (!answer) return std::unexpected(answer.error());
  switch (*answer) {
    case NameAnswer::Rename: return std::optional<std::string>(storable_name(name));
    case NameAnswer::RenameAll:
      run.rename_all = true;
      return std::optional<std::string>(storable_name(name));
    case NameAnswer::SkipAll: run.skip_all_names = true; [[fallthrough]];
    default: ++run.left_out_count; return std::optional<std::string>();
  }
}

// Taken while the device is present, so that device_gone can compare later. Anything but a local
// file URI leaves the facts empty, and device_gone then answers false.
DestinationDevice destination_device(std::optional<std::string_view> uri) {
  DestinationDevice facts;
  const auto table = mount_table();
  if (!uri || !uri->starts_with("file:")) return facts;
  const GioNode node = GioNode::from_uri(*uri);
  auto path = node.local_path();
  if (!path) return facts;
  facts.path = *path;
  if (!g_utf8_validate(path->data(), static_cast<gssize>(path->size()), nullptr)) return facts;
  if (const MountRecord* mount = mount_for_path(table, *path)) {
    // The root is always mounted, so its presence would tell nothing; only the path's own error
    // speaks then.
    if (mount->mount_point != "/") facts.mount_point = mount->mount_point;
    facts.remote = is_network_type(mount->fs_type);
  }
  return facts;
}

bool device_gone(const DestinationDevice& facts) {
  if (!facts.path) return false;
  const auto table = mount_table();
  std::optional<int> number;
  // A stat on a dead network mount can block for long, so a remote destination is judged by the
  // mount table alone. The error number is saved at once, before another call can change it.
  if (!facts.remote) {
    struct stat status{};
    if (::stat(facts.path->c_str(), &status) != 0) number = errno;
  }
  if (facts.mount_point) {
    const bool present = std::ranges::any_of(
        table, [&](const MountRecord& r) { return r.mount_point == *facts.mount_point; });
    if (!present) return true;
  }
  // ENOENT is not in this list: a deleted destination folder does not mean that its device is
  // gone.
  return number && (*number == EIO || *number == ENXIO || *number == ENODEV ||
                    *number == ENOTCONN || *number == ESHUTDOWN);
}

std::string device_gone_text() { return translate("A device which does not exist was specified."); }

bool is_device_gone_text(std::string_view text) { return text == device_gone_text(); }

// A pulled device shows up as one of several ordinary errors, so these are checked again and
// replaced if the device is gone. Other kinds, a cancel among them, pass through unchanged.
NodeError device_gone_failure(const DestinationDevice& facts, NodeError error) {
  using K = NodeError::Kind;
  switch (error.kind) {
    case K::NotFound:
    case K::NotMounted:
    case K::PermissionDenied:
    case K::NoSpace:
    case K::Busy:
    case K::Failed:
      if (device_gone(facts)) return {K::NotMounted, device_gone_text()};
      return error;
    default: return error;
  }
}

namespace {

using Measure = std::pair<std::uint64_t, std::uint64_t>;

Measure add_measure(Measure sums, const Measure& more) {
  return {add_saturating(sums.first, more.first), add_saturating(sums.second, more.second)};
}

// The sums of the GIO road below, by descriptors: only regular files count, an item that cannot
// be looked at or listed counts nothing, links are never followed, and drives mounted below are
// walked into as GIO does.
NodeResult<Measure> measure_entry(int dir, const std::string& name, int depth,
                                  GCancellable* cancellable, const std::function<void()>& tick) {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  auto status = stat_at(dir, name);
  if (!status) return Measure{0, 0};
  if (S_ISREG(status->st_mode))
    return Measure{status->st_size > 0 ? static_cast<std::uint64_t>(status->st_size) : 0, 1};
  if (!S_ISDIR(status->st_mode) || depth >= kMaxFolderDepth) return Measure{0, 0};
  if (tick) tick();
  Measure sums{0, 0};
  auto folder = open_folder_at(dir, name, identity_of(*status));
  if (!folder) return sums;
  auto names = folder_names(folder->get());
  if (!names) return sums;
  for (const std::string& child : *names) {
    auto measured = measure_entry(folder->get(), child, depth + 1, cancellable, tick);
    if (!measured) return measured;
    sums = add_measure(sums, *measured);
  }
  // Catches a cancel that came during the last child, which would otherwise return partial sums as
  // if complete.
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  return sums;
}

}  // namespace

NodeResult<std::pair<std::uint64_t, std::uint64_t>> measure_gio_item(
    const GioNode& node, int depth, GCancellable* cancellable, const std::function<void()>& tick) {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  auto state = node.query_state(cancellable);
  if (!state) {
    // Only a cancel is passed up; any other failure counts as nothing, so one unreadable item does
    // not stop the measuring.
    if (state.error().kind == NodeError::Kind::Cancelled) return std::unexpected(state.error());
    return Measure{0, 0};
  }
  if (state->kind == ItemKind::File) return Measure{state->size, 1};
  if (state->kind != ItemKind::Folder || depth >= kMaxFolderDepth) return Measure{0, 0};
  if (tick) tick();
  Measure sums{0, 0};
  auto children = node.enumerate(cancellable);
  if (!children) {
    if (children.error().kind == NodeError::Kind::Cancelled)
      return std::unexpected(children.error());
    return sums;
  }
  for (const GioNode& child : *children) {
    auto measured = measure_gio_item(child, depth + 1, cancellable, tick);
    if (!measured) return measured;
    sums = add_measure(sums, *measured);
  }
  return sums;
}

NodeResult<std::pair<std::uint64_t, std::uint64_t>> measure_item(
    const GioNode& node, int depth, GCancellable* cancellable, const std::function<void()>& tick) {
  // A local tree is walked by descriptors: GIO's queries cost several times the copy's own
  // system calls on runs of small files.
  if (node.is_local_path()) {
    // If the parent folder cannot be opened, the slower GIO walk below takes over.
    if (auto parent = open_parent_of(*node.local_path()))
      return measure_entry(parent->first.get(), parent->second, depth, cancellable, tick);
  }
  return measure_gio_item(node, depth, cancellable, tick);
}

namespace {

// Whether moving the item to the destination is one rename, which takes no room. Two mounts
// of one file system share its id, yet the kernel renames nothing between them: locally the
// mounts decide. `destination_mount` is the destination's, looked up once for all items.
bool moves_in_place(const GioNode& item, const FilesystemFacts& item_facts,
                    const std::optional<MountIdentity>& destination_mount, const FilesystemFacts& facts) {
  if (const auto item_path = item.local_path(); item_path && destination_mount) {
    // The item's own link is not followed, because a move renames the link itself. The
    // destination, in local_mount_of, is followed, as items go into the folder it points to.
    auto from = mount_identity_at(AT_FDCWD, item_path->c_str(), AT_SYMLINK_NOFOLLOW);
    if (from) return from->same_mount(*destination_mount);
  }
  // With either id unknown, the item is taken as moving in place and adds nothing to the need.
  return !item_facts.fs_id || !facts.fs_id || *item_facts.fs_id == *facts.fs_id;
}

std::optional<MountIdentity> local_mount_of(const GioNode& node) {
  const auto path = node.local_path();
  if (!path) return std::nullopt;
  auto mount = mount_identity_at(AT_FDCWD, path->c_str(), 0);
  return mount ? std::optional(*mount) : std::nullopt;
}

}  // namespace

// Adds up only what will really be written: moves in place and, under Skip, items whose name
// already exists at the destination are passed over. With 300 bytes needed and 200 free the result
// is FreeSpaceShort{300, 200}; exactly 300 free is enough.
NodeResult<FreeSpaceCheck> check_free_space(const FilesystemFacts& facts, TransferMode mode,
                                            ExistingItemPolicy policy, const GioNode& destination,
                                            const std::vector<std::string>& items,
                                            GCancellable* cancellable,
                                            const std::function<void()>& tick) {
  if (!facts.free_bytes) return FreeSpaceUnknown{};
  if (items.empty()) return FreeSpaceEnough{};
  std::uint64_t needed = 0;
  std::uint64_t counted = 0;
  const std::optional<MountIdentity> destination_mount =
      mode == TransferMode::Move ? local_mount_of(destination) : std::nullopt;
  for (const std::string& uri : items) {
    const GioNode item = GioNode::from_uri(uri);
    if (mode == TransferMode::Move) {
      auto own = item.filesystem_facts(cancellable);
      if (!own || moves_in_place(item, *own, destination_mount, facts)) continue;
    }
    if (policy == ExistingItemPolicy::Skip) {
      auto child = validate_child_name(destination, item.file_name());
      if (child && child->exists(cancellable)) continue;
    }
    auto measured = measure_item(item, 0, cancellable, tick);
    if (!measured) return std::unexpected(measured.error());
    needed = add_saturating(needed, measured->first);
    counted = add_saturating(counted, measured->second);
  }
  if (*facts.free_bytes < needed) return FreeSpaceShort{needed, *facts.free_bytes};
  return FreeSpaceEnough{needed, counted};
}

NodeError no_space_failure(std::uint64_t needed, std::uint64_t free,
                                std::string_view destination) {
  const std::string needed_text = format_size(needed);
  const std::string free_text = format_size(free);
  return {NodeError::Kind::NoSpace,
          translate_format("Not enough free space on {destination}: {needed} needed, {free} free.",
                           {{"destination", destination},
                            {"needed", needed_text},
                            {"free", free_text}})};
}

unsigned worker_count(const CopyOptions& options, const GioNode& source,
                      const GioNode& destination_folder) {
  // A set number wins over all tests below, with 0 raised to 1.
  if (options.workers) return std::max(1u, *options.workers);
  const auto local = [](const GioNode& node) {
    return node.uri().starts_with("file://") && node.local_path().has_value();
  };
  // Several workers are used only between local solid-state drives, as parallel access makes a
  // spinning disk seek back and forth.
  if (!local(source) || !local(destination_folder)) return 1;
  const auto table = mount_table();
  if (!is_solid_state(table, *source.local_path()) || !is_solid_state(table, *destination_folder.local_path()))
    return 1;
  // The processors this program may run on, not all the machine has.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // If the allowed set cannot be read, one worker is used. Otherwise 2 processors give 2 workers
  // and 16 give 4.
  const unsigned processors =
      ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? std::max(1, CPU_COUNT(&allowed)) : 1;
  return std::min(processors, 4u);
}

}  // namespace tw
