// FileItem (GObject type TwFileItem): the list-model object of one listed entry, with the keys
// and facts that sorters, filters and views read over and over, worked out once per item.
// Main thread only.
#pragma once

#include <gio/gio.h>
#include <glib-object.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/git/git_status_label.hpp"
#include "tw-core/entry/entry.hpp"
#include "tw-core/entry/sort_key.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/grouping/grouping.hpp"
#include "tw-core/sizes/folder_size_result.hpp"

G_BEGIN_DECLS
#define TW_TYPE_FILE_ITEM (tw_file_item_register_type())
G_DECLARE_FINAL_TYPE(TwFileItem, tw_file_item, TW, FILE_ITEM, GObject)
GType tw_file_item_register_type(void);
G_END_DECLS

namespace tw {

// What to draw for an item: a plain folder, one of the user's standard folders, a zip archive
// shown as a folder, a kind of file or a network place.
struct ItemArt {
  enum class Kind : std::uint8_t { Glyph, TintedGlyph, Folder, StandardFolder, RemovableDrive,
                                   SystemDrive, ZipFolder, ZipDocument, File, Network };
  enum class NetworkPlace : std::uint8_t { Share, MappedDrive, Server, Computer, KnownFolder };
  Kind kind = Kind::File;
  FileArtKind file = FileArtKind::Document;
  NetworkPlace place = NetworkPlace::Share;
  std::uint8_t standard_folder = 0;  // the StandardFolderKind of a StandardFolder
  bool disconnected = false;
  friend bool operator==(const ItemArt&, const ItemArt&) = default;
};

struct Emblems {
  bool link = false;
  bool read_only = false;
  friend bool operator==(const Emblems&, const Emblems&) = default;
};

struct FolderPath {
  std::string text;
  SortKey key;
};

struct AddressFacts {
  bool smb_share_root = false;
  bool read_only_by_path = false;
  bool recent_row = false;
};

struct PreparedEntry {
  std::string name_order;  // name_order_of_name(name): sorts compare these bytes
  std::shared_ptr<const SortKey> type_sort_key;  // one per distinct type label
  std::string lowercase_name;
  ItemArt art;
  Emblems emblems;
  Entry entry;
  // Worked out on first use; most items never need them, so they cost a pointer until then.
  struct Lazy {
    std::optional<FolderPath> folder_path;
    std::optional<FolderPath> original_location;
    std::optional<AddressFacts> address_facts;
    std::optional<std::optional<std::string>> canonical_uri;
  };
  mutable std::unique_ptr<Lazy> lazy;
  [[nodiscard]] Lazy& facts() const {
    if (!lazy) lazy = std::make_unique<Lazy>();
    return *lazy;
  }
};

[[nodiscard]] Emblems emblems_for_entry(const Entry& entry);
// An item whose name ends in ".zip" (any case) or whose content type is exactly one of the zip types.
[[nodiscard]] bool is_zip_archive_item(std::string_view name, const std::optional<std::string>& content_type);
// The art of a listed entry: a network computer, server or share for virtual places, the
// standard folder's art for a folder the known-folder table holds (known_folder_of), a zip
// folder by name or content type, else the file art of the entry's kind.
[[nodiscard]] ItemArt art_for_entry(const Entry& entry);


namespace file_item {

[[nodiscard]] TwFileItem* create(Entry entry);  // a new reference
[[nodiscard]] const PreparedEntry& entry(TwFileItem* item);
[[nodiscard]] const FolderPath& folder_path(TwFileItem* item);
[[nodiscard]] const FolderPath& original_location(TwFileItem* item);
[[nodiscard]] const AddressFacts& address_facts(TwFileItem* item);
[[nodiscard]] const std::optional<std::string>& canonical_uri(TwFileItem* item);
// The canonical address when there is one, else the entry's own.
[[nodiscard]] const std::string& comparable_uri(TwFileItem* item);
// What comparable_uri gives for an item of this address, worked out without an item to keep it.
[[nodiscard]] std::string comparable_uri_of(const std::string& uri);
[[nodiscard]] std::string shown_name(TwFileItem* item, bool show_extensions);
// The art the entry was listed with; what views show is this after the user's icon choices
// (shown_art_code).
[[nodiscard]] ItemArt stored_art(TwFileItem* item);
[[nodiscard]] std::optional<std::string> local_path(TwFileItem* item);

[[nodiscard]] std::optional<FolderSizeResult> folder_size(TwFileItem* item);
void set_folder_size(TwFileItem* item, std::optional<FolderSizeResult> result);
[[nodiscard]] std::optional<std::uint32_t> item_count(TwFileItem* item);
void set_item_count(TwFileItem* item, std::uint32_t count);
[[nodiscard]] std::optional<GitState> git_status(TwFileItem* item);
bool set_git_status(TwFileItem* item, std::optional<GitState> status);
// Whether any item alive holds a Git kind.
[[nodiscard]] bool any_git_status();

// The item's group, cached for as long as the grouping and its clocks stay the same.
[[nodiscard]] std::shared_ptr<const ItemGroup> group(TwFileItem* item, const Grouping& grouping,
                                                     const GroupClocks& clocks);

}  // namespace file_item

[[nodiscard]] std::vector<TwFileItem*> file_items_from_entries(std::vector<Entry> entries);
// Appends the entries as items at the end of the store in one splice.
void append_entries(GListStore* store, std::vector<Entry> entries);

// The group of an item for a grouping that is set.
[[nodiscard]] ItemGroup item_group(const Grouping& grouping, TwFileItem* item,
                                   const GroupClocks& clocks);
// The display path of an address: the decoded path, or \\host\path for SMB.
[[nodiscard]] std::string location_display_path(std::string_view address);

[[nodiscard]] std::string folder_size_text(const FolderSizeResult& result);
[[nodiscard]] std::string folder_size_tooltip(const FolderSizeResult& result);

}  // namespace tw
