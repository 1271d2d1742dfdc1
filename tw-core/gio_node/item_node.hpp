// The item reference every item operation passes around. GioNode is its one implementation;
// the operations keep this order, and other code refers to them by these names.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/gio_node/item_state.hpp"
#include "tw-core/gio_node/node_streams.hpp"

namespace tw {

struct FilesystemFacts {
  std::optional<std::uint64_t> free_bytes;
  std::optional<std::string> fs_type;
  std::optional<std::string> fs_id;
};

struct FilesystemSpace {
  std::uint64_t free = 0;
  std::uint64_t total = 0;
  friend bool operator==(const FilesystemSpace&, const FilesystemSpace&) = default;
};

// Bytes done, bytes in total.
using CopyProgressCallback = std::function<void(std::uint64_t, std::uint64_t)>;
// Given the URI of each item before it is deleted; its failure ends the deletion.
using DeleteObserver = std::function<NodeResult<void>(const std::string& uri)>;

// What a permanent deletion knows of its top item before it starts.
struct RemovalRequest {
  std::optional<ItemIdentity> expected;
  ItemKind kind = ItemKind::Unknown;
};

class ItemNode {
 public:
  virtual ~ItemNode() = default;

  [[nodiscard]] virtual std::string gfile_uri_string() const = 0;
  [[nodiscard]] virtual std::string item_file_name() const = 0;
  [[nodiscard]] virtual std::string item_name() const = 0;
  [[nodiscard]] virtual std::optional<std::string> local_path() const = 0;
  // An implementation keeps its own typed child, parent and folder test under these names, so
  // the interface's forms go through the protected slots below.
  [[nodiscard]] std::unique_ptr<ItemNode> child(std::string_view name) const {
    return child_node(name);
  }
  [[nodiscard]] std::unique_ptr<ItemNode> parent() const { return parent_node(); }
  [[nodiscard]] virtual bool exists(GCancellable* cancellable) const = 0;
  [[nodiscard]] virtual NodeResult<ItemState> query_item_state(GCancellable* cancellable) const = 0;
  [[nodiscard]] NodeResult<bool> is_folder(GCancellable* cancellable) const {
    return folder_check(cancellable);
  }
  [[nodiscard]] virtual NodeResult<std::vector<std::unique_ptr<ItemNode>>>
  enumerate_transfer_folder(GCancellable* cancellable) const = 0;
  [[nodiscard]] virtual NodeResult<void> make_folder(GCancellable* cancellable) const = 0;
  [[nodiscard]] virtual NodeResult<void> copy_to(const ItemNode& destination,
                                                 GCancellable* cancellable,
                                                 const CopyProgressCallback& progress) const = 0;
  [[nodiscard]] virtual NodeResult<NodeReader> open_read(GCancellable* cancellable) const = 0;
  [[nodiscard]] virtual NodeResult<NodeWriter> create_write(GCancellable* cancellable) const = 0;
  [[nodiscard]] virtual NodeResult<NodeReader> open_read_at(std::uint64_t offset,
                                                            GCancellable* cancellable) const = 0;
  [[nodiscard]] virtual bool is_local() const = 0;
  [[nodiscard]] virtual NodeResult<NodeWriter> reopen_partial_write(
      std::uint64_t offset, GCancellable* cancellable) const = 0;
  [[nodiscard]] virtual NodeResult<bool> copy_attributes_to(const ItemNode& destination,
                                                            GCancellable* cancellable) const = 0;
  [[nodiscard]] virtual NodeResult<void> sync_file_data(GCancellable* cancellable) const = 0;
  [[nodiscard]] virtual NodeResult<void> move_to(const ItemNode& destination,
                                                 GCancellable* cancellable) const = 0;
  [[nodiscard]] virtual NodeResult<void> native_move(const ItemNode& destination,
                                                     GCancellable* cancellable) const = 0;
  [[nodiscard]] virtual NodeResult<void> move_replacing(const ItemNode& destination,
                                                        GCancellable* cancellable) const = 0;
  [[nodiscard]] virtual NodeResult<void> delete_single() const = 0;
  [[nodiscard]] virtual NodeResult<void> trash(GCancellable* cancellable) const = 0;
  [[nodiscard]] virtual NodeResult<bool> query_can_trash(GCancellable* cancellable) const = 0;
  [[nodiscard]] virtual NodeResult<void> delete_permanently(GCancellable* cancellable,
                                                            const DeleteObserver& observer) const = 0;
  [[nodiscard]] virtual NodeResult<void> delete_permanently_as(
      ItemKind kind, GCancellable* cancellable, const DeleteObserver& observer) const = 0;
  [[nodiscard]] virtual NodeResult<void> delete_permanently_checked(
      const RemovalRequest& request, GCancellable* cancellable,
      const DeleteObserver& observer) const = 0;
  [[nodiscard]] virtual bool tree_is_listable(GCancellable* cancellable) const = 0;
  [[nodiscard]] virtual NodeResult<void> delete_tree(std::optional<ItemIdentity> expected) const = 0;
  [[nodiscard]] virtual bool is_mtp() const = 0;
  [[nodiscard]] virtual bool same_mtp_device(const ItemNode& other) const = 0;
  [[nodiscard]] virtual NodeResult<void> prepare_listing(GCancellable* cancellable) const = 0;
  [[nodiscard]] virtual NodeResult<FilesystemFacts> filesystem_facts(
      GCancellable* cancellable) const = 0;
  [[nodiscard]] virtual NodeResult<void> sync_and_verify_identity(
      std::span<const ItemIdentity> published) const = 0;

 protected:
  [[nodiscard]] virtual std::unique_ptr<ItemNode> child_node(std::string_view name) const = 0;
  [[nodiscard]] virtual std::unique_ptr<ItemNode> parent_node() const = 0;
  [[nodiscard]] virtual NodeResult<bool> folder_check(GCancellable* cancellable) const = 0;
};

// Free and total bytes of a file-system information, when it has both and a size.
[[nodiscard]] std::optional<FilesystemSpace> filesystem_space(GFileInfo* info);
// Whether a file system of this type (case ignored) can hold symbolic links; unknown types can.
[[nodiscard]] bool filesystem_allows_links(std::optional<std::string_view> type);
// Whether `name` in `dir` (not followed) is one of `identities` on `device`. A listed device
// matches the whole device number or its low 32 bits (GIO's "unix::device" is 32 bits wide).
[[nodiscard]] NodeResult<bool> entry_has_identity(int dir, const std::string& name,
                                                  std::span<const ItemIdentity> identities,
                                                  std::uint64_t device);

// Verdicts of probe_folder_writable.
inline constexpr int kFolderWritable = 0;
inline constexpr int kFolderReadOnly = 3;
inline constexpr int kFolderUnknown = 5;
[[nodiscard]] int probe_folder_writable(const std::string& path);
// The probe on GLib's worker pool; the verdict comes back through the task as an integer.
void probe_folder_writable_async(const std::string& path, GCancellable* cancellable,
                                 GAsyncReadyCallback done, gpointer data);
[[nodiscard]] int probe_folder_writable_finish(GAsyncResult* result);

// The failure lines of a deletion that left items: the first five, and how many more.
class ErrorLines {
 public:
  static constexpr std::size_t kKept = 5;
  void add(std::string_view item, std::string_view reason);
  [[nodiscard]] const std::vector<std::string>& lines() const noexcept { return lines_; }
  [[nodiscard]] std::uint64_t dropped() const noexcept { return dropped_; }

 private:
  std::vector<std::string> lines_;
  std::uint64_t dropped_ = 0;
};
// One call per item result: item, reason, and whether the item went (then nothing is kept).
using ErrorLineSink = std::function<void(std::string_view item, std::string_view reason, bool deleted)>;
[[nodiscard]] ErrorLineSink error_line_collector(ErrorLines& lines);

}  // namespace tw
