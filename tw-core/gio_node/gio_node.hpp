// The node of one location for the transfer engine and the item operations: a GIO file and an
// optional stored name. Local paths go through descriptors; everything else through GIO.
// Every operation blocks and runs on a worker thread.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/gio_node/item_node.hpp"
#include "tw-core/gio_node/item_state.hpp"
#include "tw-core/gio_node/node_streams.hpp"

namespace tw {

// What the engine must know of a location's device beyond GIO's own answers. MTP devices
// (phones, cameras) have no usable staging folder, cannot move and rename in one step and
// replace nothing in one step.
struct DeviceRules {
  bool mtp = false;
  std::string device;  // the device's name: the host part of an "mtp" URI
  bool moves_between_folders = true;
};

// A stand-in MTP device over a local folder: locations at or below `root_uri` follow the MTP
// rules of device `device` (for tests and tools that have no real device at hand).
void add_mtp_stand_in(std::string root_uri, std::string device, bool moves_between_folders = true);
void remove_mtp_stand_in(std::string_view root_uri);

// The last component of an address as text (bad bytes as U+FFFD); GIO's parse name of the whole
// address when it has no base name. Does no I/O.
[[nodiscard]] std::string address_display_basename(std::string_view address);
// GIO's parse name of an address: the path of a local item, else the address unescaped where
// that gives valid text. Does no I/O.
[[nodiscard]] std::string address_parse_name(std::string_view address);

// A GFile and a name fetched once. Its own members (uri, file_name, native_copy ...) came
// first; the ItemNode operations forward to them.
class GioNode final : public ItemNode {
 public:
  explicit GioNode(Ref<GFile> file, std::optional<std::string> stored_name = std::nullopt);
  // node_from_uri
  [[nodiscard]] static GioNode from_uri(std::string_view uri);
  [[nodiscard]] static GioNode from_path(const std::string& path);

  [[nodiscard]] GFile* file() const noexcept { return file_.get(); }
  [[nodiscard]] std::string uri() const;
  // The stored name, else the base name, else the URI: raw bytes.
  [[nodiscard]] std::string file_name() const;
  // The same as text, bad bytes as U+FFFD.
  [[nodiscard]] std::string item_name() const override;
  [[nodiscard]] std::optional<std::string> local_path() const override;
  [[nodiscard]] bool is_local_path() const;
  [[nodiscard]] DeviceRules device_rules() const;
  [[nodiscard]] bool is_mtp() const override;
  [[nodiscard]] bool same_mtp_device(const ItemNode& other) const override;
  [[nodiscard]] GioNode child(std::string_view name) const;
  [[nodiscard]] std::optional<GioNode> parent() const;
  [[nodiscard]] bool equals(const GioNode& other) const;

  [[nodiscard]] bool exists(GCancellable* cancellable) const override;
  [[nodiscard]] NodeResult<ItemState> query_state(GCancellable* cancellable) const;
  [[nodiscard]] bool is_folder(GCancellable* cancellable) const;
  // The same, following links, with the failure of the query kept.
  [[nodiscard]] NodeResult<bool> query_is_folder(GCancellable* cancellable) const;
  [[nodiscard]] NodeResult<std::vector<GioNode>> enumerate(GCancellable* cancellable) const;
  // Facts of what could be read; fails only when cancelled or when nothing could be read.
  [[nodiscard]] NodeResult<FilesystemFacts> filesystem_facts(GCancellable* cancellable) const override;
  [[nodiscard]] NodeResult<void> make_directory(GCancellable* cancellable) const;
  // Owner-only (0700) while a copy fills it; gives the folder's identity for a local folder.
  [[nodiscard]] NodeResult<std::optional<ItemIdentity>> make_private_folder() const;

  [[nodiscard]] NodeResult<NodeReader> open_read(GCancellable* cancellable) const override;
  [[nodiscard]] NodeResult<NodeReader> open_read_at(std::uint64_t offset,
                                                    GCancellable* cancellable) const override;
  // A new file, created exclusively (owner-only until its attributes are copied).
  [[nodiscard]] NodeResult<NodeWriter> create_new(GCancellable* cancellable) const;
  // An existing file for writing at offset, cut to that length.
  [[nodiscard]] NodeResult<NodeWriter> open_write_at(std::uint64_t offset,
                                                     GCancellable* cancellable) const;

  // GIO's own copy of a file, or of a link itself; never replaces. `attributes_lost` learns
  // whether modes, times or extended attributes could not all be kept.
  [[nodiscard]] NodeResult<void> native_copy(const GioNode& target, GCancellable* cancellable,
                                             const CopyProgressCallback& progress,
                                             bool* attributes_lost = nullptr) const;
  // A file last seen as a regular file, copied as native_copy does without looking at it again
  // first: comes back with the state of what was copied, or with none when the item is no
  // longer a regular file (nothing is copied then).
  [[nodiscard]] NodeResult<std::optional<ItemState>> copy_seen_file(const GioNode& target,
                                                                   GCancellable* cancellable,
                                                                   bool* attributes_lost) const;
  // Whether the attributes that go with the item were applied to `destination`.
  [[nodiscard]] NodeResult<bool> copy_attributes(const GioNode& destination,
                                                 GCancellable* cancellable) const;

  // Moves or renames in one step, never replacing, never copying (NotSupported across devices).
  [[nodiscard]] NodeResult<void> move_to(const ItemNode& target,
                                         GCancellable* cancellable) const override;
  [[nodiscard]] NodeResult<void> native_move(const ItemNode& target,
                                             GCancellable* cancellable) const override;
  // Puts this item in place of `existing` in one step.
  [[nodiscard]] NodeResult<void> move_replacing(const ItemNode& existing,
                                                GCancellable* cancellable = nullptr) const override;

  // A file, link or empty folder ("delete").
  [[nodiscard]] NodeResult<void> delete_item() const;
  // The item and everything below it; a local top item must still be `expected`.
  [[nodiscard]] NodeResult<void> delete_tree(std::optional<ItemIdentity> expected) const override;
  [[nodiscard]] NodeResult<void> trash(GCancellable* cancellable) const override;
  // "access::can-trash" of the item itself, links not followed. Every failure of the query is
  // returned: only an answer of the file system may say the item cannot go to the bin.
  [[nodiscard]] NodeResult<bool> query_can_trash(GCancellable* cancellable) const override;
  // Removes the item and its tree, deepest first, telling `before` each location's URI before
  // it goes; a failure of `before` stops the deletion with that failure.
  [[nodiscard]] NodeResult<void> delete_permanently(GCancellable* cancellable,
                                                    const DeleteObserver& before) const override;
  // Whether the count is known, and the number of items in the tree (the item included).
  [[nodiscard]] std::pair<bool, std::uint64_t> count_tree_items() const;

  [[nodiscard]] NodeResult<void> sync_and_drop_cache(GCancellable* cancellable) const;
  // Lists an MTP device folder again, so the device's view of it is current; elsewhere nothing.
  void refresh_listing() const;

  // The ItemNode operations under their own names.
  [[nodiscard]] std::string gfile_uri_string() const override { return uri(); }
  [[nodiscard]] std::string item_file_name() const override { return file_name(); }
  [[nodiscard]] NodeResult<ItemState> query_item_state(GCancellable* cancellable) const override {
    return query_state(cancellable);
  }
  [[nodiscard]] NodeResult<std::vector<std::unique_ptr<ItemNode>>> enumerate_transfer_folder(
      GCancellable* cancellable) const override;
  [[nodiscard]] NodeResult<void> make_folder(GCancellable* cancellable) const override {
    return make_directory(cancellable);
  }
  // Into an administrator location from elsewhere: streamed by copy_into_admin.
  [[nodiscard]] NodeResult<void> copy_to(const ItemNode& destination, GCancellable* cancellable,
                                         const CopyProgressCallback& progress) const override;
  [[nodiscard]] NodeResult<NodeWriter> create_write(GCancellable* cancellable) const override {
    return create_new(cancellable);
  }
  [[nodiscard]] bool is_local() const override { return is_local_path(); }
  [[nodiscard]] NodeResult<NodeWriter> reopen_partial_write(
      std::uint64_t offset, GCancellable* cancellable) const override {
    return open_write_at(offset, cancellable);
  }
  [[nodiscard]] NodeResult<bool> copy_attributes_to(const ItemNode& destination,
                                                    GCancellable* cancellable) const override;
  [[nodiscard]] NodeResult<void> sync_file_data(GCancellable* cancellable) const override {
    return sync_and_drop_cache(cancellable);
  }
  [[nodiscard]] NodeResult<void> delete_single() const override { return delete_item(); }
  [[nodiscard]] NodeResult<void> delete_permanently_as(
      ItemKind kind, GCancellable* cancellable, const DeleteObserver& observer) const override;
  [[nodiscard]] NodeResult<void> delete_permanently_checked(
      const RemovalRequest& request, GCancellable* cancellable,
      const DeleteObserver& observer) const override;
  // False at administrator locations (they are deleted whole); else whether the tree can be
  // counted by listing it.
  [[nodiscard]] bool tree_is_listable(GCancellable* cancellable) const override;
  [[nodiscard]] NodeResult<void> prepare_listing(GCancellable* cancellable) const override;
  // Makes a published local item durable; `published` are the identities recorded at
  // publication: the item must be one of them, on its folder's device, before and after the flush.
  [[nodiscard]] NodeResult<void> sync_and_verify_identity(
      std::span<const ItemIdentity> published) const override;

 protected:
  [[nodiscard]] std::unique_ptr<ItemNode> child_node(std::string_view name) const override;
  [[nodiscard]] std::unique_ptr<ItemNode> parent_node() const override;
  [[nodiscard]] NodeResult<bool> folder_check(GCancellable* cancellable) const override;

 private:
  // The name some back ends (Google Drive) give an item instead of its base name: looked up
  // once, on first need, by one thread while the others wait.
  struct LazyName {
    std::once_flag once;
    std::optional<std::string> name;
  };
  [[nodiscard]] const std::optional<std::string>& stored_name() const;

  Ref<GFile> file_;
  std::optional<std::string> stored_name_;
  std::shared_ptr<LazyName> lazy_name_;
};

// The node an ItemNode stands for: itself when it is one, else a node of its URI.
[[nodiscard]] GioNode as_gio_node(const ItemNode& node);

// The stored name from the two names a back end gives (none: the base name serves).
[[nodiscard]] std::optional<std::string> stored_name_from(const char* copy_name,
                                                          const char* display_name);

// The whole administrator folder deletion, set by the program (the companion lies above this
// module): a folder under admin:// is handed to it whole.
using AdminFolderDeleter = std::function<NodeResult<void>(
    const std::string& uri, ItemIdentity identity, std::optional<ItemIdentity> expected,
    GCancellable* cancellable, const DeleteObserver& observer)>;
void set_admin_folder_deleter(AdminFolderDeleter deleter);

// The number of items below `item` by GIO listing (saturating); deeper than the nesting limit
// fails.
[[nodiscard]] NodeResult<std::uint64_t> count_tree_by_listing(const GioNode& item,
                                                              GCancellable* cancellable,
                                                              int depth = 0);

// A move of an ordinary item into an administrator location is refused before GIO is asked:
// such items are copied, then their originals removed.
[[nodiscard]] NodeResult<void> refuse_move_into_admin(const GioNode& source,
                                                      const GioNode& destination);
// One step of GIO or the system, never copying; `replace` puts the source in place of `target`.
[[nodiscard]] NodeResult<void> move_or_rename(const GioNode& source, const GioNode& target,
                                              GCancellable* cancellable, bool replace);
// The error of GIO's one-step move (the GError is consumed).
[[nodiscard]] NodeError native_move_error(GError* error, bool replace);
// "An item named “{name}” already exists. Nothing was overwritten."
[[nodiscard]] NodeError existing_item_error(const GioNode& destination);

// A file-system root, or a location no file operation may take, is refused before any change.
[[nodiscard]] NodeResult<void> refuse_filesystem_root(const GioNode& item);

// The tree of an item without a local path, removed through GIO without a cancellable: each
// folder emptied before it goes, 130 levels below the item at most. A failure leaves the items
// not yet removed.
[[nodiscard]] NodeResult<void> delete_tree_by_listing(const GioNode& item, int depth = 0);

// Whether a query's not-found failure means the item is really gone: on an MTP device its
// parent's listing must not name it (a device answers stale queries); elsewhere a second
// query must find nothing too. Any other failure is not absence.
[[nodiscard]] bool confirm_absent(const GioNode& node, const NodeError& failure);

// The children of a real folder (links to folders are refused), in listing order.
// Runs between the flush and the second identity check of `sync_and_verify_identity`, so a test
// can swap the item there; empty in the program.
void set_sync_checkpoint_for_tests(std::function<void()> checkpoint);

[[nodiscard]] NodeResult<std::vector<GioNode>> enumerate_transfer_folder(
    const GioNode& node, GCancellable* cancellable);
// The kind of a listed or queried type (links not followed).
[[nodiscard]] ItemKind kind_of_type(GFileType type);
// `file` is the folder's child of the listed name, or null when the listing was asked for
// without files (the caller makes the ones it needs with `g_file_get_child`).
struct ListedChild {
  Ref<GFile> file;
  Ref<GFileInfo> info;
};
[[nodiscard]] NodeResult<std::vector<ListedChild>> list_children(GFile* folder,
                                                                 const char* attributes,
                                                                 GCancellable* cancellable,
                                                                 bool with_files = true);
[[nodiscard]] inline NodeResult<ItemState> query_item_state(const GioNode& node,
                                                            GCancellable* cancellable) {
  return node.query_state(cancellable);
}

}  // namespace tw
