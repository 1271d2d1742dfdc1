// Private names that stopped operations left in their folders. Each running operation keeps
// a locked record naming the folders it writes into; a record found unlocked at the next start
// is read, its folders' staging and backup names reported, and the record removed. The names
// themselves are never removed here: an interrupted move may have left the only copy there.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

// "orvalend/unfinished-operations" in the user cache folder.
[[nodiscard]] std::filesystem::path unfinished_operations_dir();

// A staging name or a replaced item's backup name.
[[nodiscard]] bool is_leftover_name(std::string_view name);

// Blocking.
[[nodiscard]] std::vector<std::string> scan_unfinished_leftovers(
    const std::filesystem::path& record_folder, std::span<const std::string> leave_out);
// Removes, keeping the order of the rest, every finding equal (as GIO files) to a location in
// use; a finding inside one is kept.
void drop_locations_in_use(std::vector<std::string>& findings, std::span<const Ref<GFile>> in_use);
// The URIs that still exist (or cannot be told apart from existing). Blocking.
[[nodiscard]] std::vector<std::string> existing_locations(std::span<const std::string> uris);
[[nodiscard]] std::string unfinished_operations_summary(std::span<const std::string> uris);
[[nodiscard]] std::string location_display_text(std::string_view uri);

// The record of a running operation: removed and closed at destruction.
class UnfinishedOperationRecord {
 public:
  UnfinishedOperationRecord(std::filesystem::path path, UniqueFd fd)
      : path_(std::move(path)), fd_(std::move(fd)) {}
  UnfinishedOperationRecord(UnfinishedOperationRecord&&) = default;
  UnfinishedOperationRecord& operator=(UnfinishedOperationRecord&&) = default;
  ~UnfinishedOperationRecord();
  [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
  [[nodiscard]] int fd() const noexcept { return fd_.get(); }

 private:
  std::filesystem::path path_;
  UniqueFd fd_;
};

// A record under a random name holding `lines` joined by line feeds, locked until it is
// destroyed. A record that cannot be written whole is removed again: left unlocked, the next
// start would take it for an interrupted operation.
[[nodiscard]] PrivateResult<UnfinishedOperationRecord> write_operation_record(
    const std::filesystem::path& record_folder, std::span<const std::string> lines);
// With a destination, a record for it in unfinished_operations_dir; otherwise or on failure none.
[[nodiscard]] std::optional<UnfinishedOperationRecord> unfinished_operation_record(
    std::optional<std::string_view> destination_uri);

}  // namespace tw
