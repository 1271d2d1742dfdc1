// The node of one location for the transfer engine and the item operations: a GIO file and an
// optional stored name. Local paths go through descriptors; everything else through GIO.
// Every operation blocks and runs on a worker thread.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/gio_node/item_state.hpp"
#include "tw-core/gio_node/node_streams.hpp"

namespace tw {

struct FilesystemFacts {
  std::optional<std::uint64_t> free_bytes;
  std::optional<std::string> type;
  std::optional<std::string> id;
};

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

// Bytes done, bytes in total.
using CopyProgressCallback = std::function<void(std::uint64_t, std::uint64_t)>;

class GioNode {
 public:
  explicit GioNode(Ref<GFile> file, std::optional<std::string> stored_name = std::nullopt)
      : file_(std::move(file)), stored_name_(std::move(stored_name)) {}
  // node_from_uri
  [[nodiscard]] static GioNode from_uri(std::string_view uri);
  [[nodiscard]] static GioNode from_path(const std::string& path);

  [[nodiscard]] GFile* file() const noexcept { return file_.get(); }
  [[nodiscard]] std::string uri() const;
  // The stored name, else the base name, else the URI: raw bytes.
  [[nodiscard]] std::string file_name() const;
  // The same as text, bad bytes as U+FFFD.
  [[nodiscard]] std::string item_name() const;
  [[nodiscard]] std::optional<std::string> local_path() const;
  [[nodiscard]] bool is_local_path() const;
  [[nodiscard]] DeviceRules device_rules() const;
  [[nodiscard]] bool is_mtp() const;
  [[nodiscard]] bool same_mtp_device(const GioNode& other) const;
  [[nodiscard]] GioNode child(std::string_view name) const;
  [[nodiscard]] std::optional<GioNode> parent() const;
  [[nodiscard]] bool equals(const GioNode& other) const;

  [[nodiscard]] bool exists(GCancellable* cancellable) const;
  [[nodiscard]] NodeResult<ItemState> query_state(GCancellable* cancellable) const;
  [[nodiscard]] bool is_folder(GCancellable* cancellable) const;
  [[nodiscard]] NodeResult<std::vector<GioNode>> enumerate(GCancellable* cancellable) const;
  [[nodiscard]] NodeResult<FilesystemFacts> filesystem_facts(GCancellable* cancellable) const;
  [[nodiscard]] NodeResult<void> make_directory(GCancellable* cancellable) const;
  // Owner-only (0700) while a copy fills it; gives the folder's identity for a local folder.
  [[nodiscard]] NodeResult<std::optional<ItemIdentity>> make_private_folder() const;

  [[nodiscard]] NodeResult<NodeReader> open_read(GCancellable* cancellable) const;
  [[nodiscard]] NodeResult<NodeReader> open_read_at(std::uint64_t offset,
                                                    GCancellable* cancellable) const;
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
  // Whether the attributes that go with the item were applied to `destination`.
  [[nodiscard]] NodeResult<bool> copy_attributes(const GioNode& destination,
                                                 GCancellable* cancellable) const;

  // Moves or renames in one step, never replacing, never copying (NotSupported across devices).
  [[nodiscard]] NodeResult<void> move_to(const GioNode& target, GCancellable* cancellable) const;
  [[nodiscard]] NodeResult<void> native_move(const GioNode& target,
                                             GCancellable* cancellable) const;
  // Puts this item in place of `existing` in one step.
  [[nodiscard]] NodeResult<void> move_replacing(const GioNode& existing) const;

  // A file, link or empty folder ("delete").
  [[nodiscard]] NodeResult<void> delete_item() const;
  // The item and everything below it; a local top item must still be `expected`.
  [[nodiscard]] NodeResult<void> delete_tree(std::optional<ItemIdentity> expected) const;
  [[nodiscard]] NodeResult<void> trash(GCancellable* cancellable) const;
  // "access::can-trash" of the item itself, links not followed. Every failure of the query is
  // returned: only an answer of the file system may say the item cannot go to the bin.
  [[nodiscard]] NodeResult<bool> query_can_trash(GCancellable* cancellable) const;
  // Removes the item and its tree, deepest first, telling `before` each location's URI before
  // it goes; a failure of `before` stops the deletion with that failure.
  [[nodiscard]] NodeResult<void> delete_permanently(
      GCancellable* cancellable,
      const std::function<NodeResult<void>(const std::string& uri)>& before) const;
  // Whether the count is known, and the number of items in the tree (the item included).
  [[nodiscard]] std::pair<bool, std::uint64_t> count_tree_items() const;

  // Makes a published local item durable; `published` are the identities recorded at
  // publication (the item must still be the first one).
  [[nodiscard]] NodeResult<void> sync_to_device(std::span<const ItemIdentity> published) const;
  [[nodiscard]] NodeResult<void> sync_and_drop_cache(GCancellable* cancellable) const;
  // Lists an MTP device folder again, so the device's view of it is current; elsewhere nothing.
  void refresh_listing() const;

 private:
  Ref<GFile> file_;
  std::optional<std::string> stored_name_;
};

// A move of an ordinary item into an administrator location is refused before GIO is asked:
// such items are copied, then their originals removed.
[[nodiscard]] NodeResult<void> refuse_move_into_admin(const GioNode& source,
                                                      const GioNode& destination);
// "An item named “{name}” already exists. Nothing was overwritten."
[[nodiscard]] NodeError existing_item_error(const GioNode& destination);

// A file-system root, or a location no file operation may take, is refused before any change.
[[nodiscard]] NodeResult<void> refuse_filesystem_root(const GioNode& item);

// The children of a real folder (links to folders are refused), in listing order.
[[nodiscard]] NodeResult<std::vector<GioNode>> enumerate_transfer_folder(
    const GioNode& node, GCancellable* cancellable);
struct ListedChild {
  Ref<GFile> file;
  Ref<GFileInfo> info;
};
[[nodiscard]] NodeResult<std::vector<ListedChild>> list_children(GFile* folder,
                                                                 const char* attributes,
                                                                 GCancellable* cancellable);
[[nodiscard]] inline NodeResult<ItemState> query_item_state(const GioNode& node,
                                                            GCancellable* cancellable) {
  return node.query_state(cancellable);
}

}  // namespace tw
