// The record of one listed file or folder, made by every lister of the program and read by
// the views, sorting, grouping, file operations, properties and previews. Plain values and one
// shared GVariant: made on the listing thread and moved to the main thread.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tw-core/entry/rare_string.hpp"

namespace tw {

// Not GIO's numbering: stored and compared in this order.
enum class EntryKind : std::uint8_t {
  Directory = 0,
  File = 1,
  Symlink = 2,
  Special = 3,
  Mountable = 4,
  Shortcut = 5,
  Unknown = 6,
};

enum class FolderClass : std::uint8_t {
  FileFolder = 0,
  NetworkShare = 1,
  NetworkLocation = 2,
  Computer = 3,
  NotFolder = 4,
};

// One byte, bit n for colour tag n (Red 0 ... Gray 6).
using ColourTags = std::uint8_t;

// An owned reference to an immutable GVariant (a serialised icon).
class VariantRef {
 public:
  VariantRef() noexcept = default;
  static VariantRef adopt(GVariant* v) noexcept {
    VariantRef r;
    r.value_ = v;
    return r;
  }
  VariantRef(const VariantRef& o) noexcept : value_(o.value_ ? g_variant_ref(o.value_) : nullptr) {}
  VariantRef(VariantRef&& o) noexcept : value_(std::exchange(o.value_, nullptr)) {}
  VariantRef& operator=(VariantRef o) noexcept {
    std::swap(value_, o.value_);
    return *this;
  }
  ~VariantRef() {
    if (value_ != nullptr) g_variant_unref(value_);
  }
  [[nodiscard]] GVariant* get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != nullptr; }
  friend bool operator==(const VariantRef& a, const VariantRef& b) noexcept {
    if (a.value_ == b.value_) return true;
    if (a.value_ == nullptr || b.value_ == nullptr) return false;
    return g_variant_equal(a.value_, b.value_) != FALSE;
  }

 private:
  GVariant* value_ = nullptr;
};

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct EntryMeta {
  std::optional<std::int64_t> created;
  std::optional<std::int64_t> accessed;
  std::optional<std::string> owner;
  std::optional<std::string> group;
  std::optional<std::uint32_t> permissions;  // masked with 0o7777
  RareString link_target;
  std::optional<std::int64_t> recent_used;
  RareString recent_target;
  RareString trash_file;
  RareString web_target;
  std::optional<std::uint64_t> taken;
  std::optional<PixelSize> pixel_size;
  std::optional<ColourTags> colour_tags;

  // rwsr-xr-x style, empty without permissions.
  [[nodiscard]] std::string permissions_text() const;
  friend bool operator==(const EntryMeta&, const EntryMeta&) = default;
};

struct Entry {
  std::string uri;
  std::string name;
  EntryKind kind = EntryKind::Unknown;
  bool is_dir = false;
  bool is_virtual = false;
  bool can_operate = false;
  // The flags sit together so that they pack into one word.
  bool is_hidden = false;
  bool is_symlink = false;
  std::optional<bool> can_rename;
  std::optional<bool> can_trash;
  std::optional<bool> can_delete;
  std::optional<bool> can_write;
  RareString target_uri;
  std::optional<std::uint64_t> size;
  std::string type_label;
  std::optional<std::string> content_type;
  std::optional<std::int64_t> modified;
  RareString trash_orig_path;  // bytes in the file system's encoding
  std::optional<std::int64_t> trash_deletion_date;
  VariantRef serialized_icon;
  EntryMeta meta;

  [[nodiscard]] static Entry from_file_info(GFile* file, GFileInfo* info);
  [[nodiscard]] static Entry from_parts(std::string_view address, std::string_view name,
                                        bool is_folder, std::optional<std::uint64_t> size,
                                        bool has_time, std::int64_t time);
  [[nodiscard]] static Entry virtual_place(std::string_view address, std::string_view name,
                                           FolderClass folder_class, const char* icon_name);
  [[nodiscard]] Entry clone() const { return *this; }

  [[nodiscard]] bool is_shortcut_link() const;
  [[nodiscard]] bool is_network_computer() const;
  // Characters of the name before its extension, which inline rename preselects.
  [[nodiscard]] std::size_t extension_text() const;

  friend bool operator==(const Entry&, const Entry&) = default;
};

// The one attribute list of every lister and single-item query that makes entries.
inline constexpr std::string_view ENTRY_ATTRIBUTES =
    "standard::name,standard::display-name,standard::type,standard::is-hidden,"
    "standard::is-symlink,standard::size,standard::content-type,standard::target-uri,"
    "standard::fast-content-type,standard::is-virtual,standard::icon,time::modified,"
    "time::created,owner::user,unix::mode,access::can-rename,access::can-trash,"
    "access::can-delete,access::can-write,trash::orig-path,trash::deletion-date,"
    "time::created,time::access,owner::user,owner::group,unix::mode,standard::symlink-target";
// The same without "standard::is-hidden", for local files: GIO reads a local ".hidden" for it
// with a plain blocking open, so a FIFO there would hold the query and, behind GIO's lock, every
// later one of the process. Their hidden state is the program's own reading (item_is_hidden).
inline constexpr std::string_view LOCAL_ENTRY_ATTRIBUTES =
    "standard::name,standard::display-name,standard::type,"
    "standard::is-symlink,standard::size,standard::content-type,standard::target-uri,"
    "standard::fast-content-type,standard::is-virtual,standard::icon,time::modified,"
    "time::created,owner::user,unix::mode,access::can-rename,access::can-trash,"
    "access::can-delete,access::can-write,trash::orig-path,trash::deletion-date,"
    "time::created,time::access,owner::user,owner::group,unix::mode,standard::symlink-target";
// The list to ask for the file (or the address) with: the local one for file: addresses.
[[nodiscard]] std::string entry_attributes(GFile* file);
[[nodiscard]] std::string entry_attributes(std::string_view address);
inline constexpr std::string_view RECENT_ATTRIBUTES_SUFFIX = ",recent::modified";

[[nodiscard]] EntryKind entry_kind_from_gio(GFileType type) noexcept;
[[nodiscard]] bool is_shortcut_link(std::string_view address, std::string_view name,
                                    bool is_link, bool is_virtual);
// The extension that may be hidden in shown names, as a slice of `name` from its dot.
[[nodiscard]] std::optional<std::string_view> hideable_extension(std::string_view name);
[[nodiscard]] std::string folder_class_label(FolderClass folder_class);
[[nodiscard]] bool is_local_file_uri(std::string_view address);
// The entry lies on a network location: its address, its target or the target of a recent item
// is remote (the Recycle Bin and Recent files themselves are not).
[[nodiscard]] bool is_remote_location(const Entry& entry);
// GIO's guess from the name alone, never from contents.
[[nodiscard]] std::string guess_type_from_name(std::string_view name, bool* certain = nullptr);

}  // namespace tw
