// Extracting into a new folder beside others: members land in a private staging folder (a
// random hidden name, mode 0700), which takes the new folder's name only when everything is
// out, by a rename that never replaces. A failure removes the staging folder, as long as it is
// still the folder that was made; what cannot be removed is named in the failure.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/archive/archive_extract.hpp"
#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/transfer/staged_name.hpp"

namespace tw {

// A fresh token for a private name, its failure as the archive jobs report it.
[[nodiscard]] std::expected<std::string, ArchiveError> archive_staging_token();
// ".tidewell-extract-", the digits of a fresh token, then ".part".
[[nodiscard]] std::expected<std::string, ArchiveError> extract_staging_name();

// A reserved staging folder, open, with what it must still be when it is published.
struct StagingFolder {
  UniqueFd parent;  // the destination folder
  std::string parent_path;
  std::string name;
  UniqueFd root;
  std::optional<ItemIdentity> identity;
  StagingNameRewriter rewriter{{}, {}};
  std::string record;  // the start-up record that outlives a killed process; empty when none

  [[nodiscard]] std::string path() const { return parent_path + "/" + name; }
};

// Makes the private folder in the local folder `destination`; failures name `folder_name`.
[[nodiscard]] std::expected<StagingFolder, ArchiveError> reserve_staging_folder(const std::string& destination,
                                                                                const std::string& folder_name,
                                                                                GCancellable* cancellable);
// Checks the staging folder is still the one made, gives it 0777 less the umask and renames it
// to `folder_name`, never replacing.
[[nodiscard]] std::expected<void, ArchiveError> publish_staging(StagingFolder& staging, const std::string& folder_name);
// Reopens the staging folder without following a link; when it is not the folder that was made,
// fails naming `shown_path`, else sets its mode.
[[nodiscard]] std::expected<void, ArchiveError> check_not_replaced_and_set_mode(const StagingFolder& staging,
                                                                                const std::string& shown_path,
                                                                                std::uint32_t mode);
// Opens the folder `name` in `parent` without following a final link and gives it `mode`; a
// failure closes it.
[[nodiscard]] std::expected<UniqueFd, IoError> open_folder_no_follow(int parent, const std::string& name,
                                                                     std::uint32_t mode);
// Removes `name` in `parent` and all it holds without following links, and only while it is
// still the item of `identity` when one is known; `path` names it in failures.
[[nodiscard]] NodeResult<void> remove_tree_if_same(int parent, const std::string& name, const std::string& path,
                                                   const std::optional<ItemIdentity>& identity);
// Removes the staging folder after `failure`; the error to report.
[[nodiscard]] ArchiveError discard_staging(StagingFolder& staging, ArchiveError failure);

// True only when the removal failed as "not found" and the folder that held `path` lists no
// entry of its name.
[[nodiscard]] bool is_confirmed_gone(const std::string& path, const NodeError& failure);

// Where running extractions note their staging folders, so that a process killed midway has
// its folder removed at the next start.
[[nodiscard]] std::string staging_records_dir();
void set_staging_records_dir_for_tests(std::string folder);
// Removes the staging folders of records whose process is gone, each only if it is still the
// folder that was made, and drops those records.
void remove_abandoned_staging_folders(const std::string& records_dir);

// A private local folder (0700) in the temporary folder where a job for a place without a local
// path does its work. Its name carries the process id and start time, so that the folder of a
// process killed midway is known as abandoned at the next start; it is removed when dropped.
class PrivateWorkFolder {
 public:
  // "tidewell-<role>-<pid>-<start>-XXXXXX" in `parent` (the temporary folder when empty).
  [[nodiscard]] static std::expected<PrivateWorkFolder, std::string> make(std::string_view role,
                                                                          const std::string& parent = {});
  PrivateWorkFolder(PrivateWorkFolder&& other) noexcept;
  PrivateWorkFolder& operator=(PrivateWorkFolder&&) = delete;
  ~PrivateWorkFolder();
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  PrivateWorkFolder() = default;
  std::string parent_;
  std::string name_;
  std::string path_;
  std::optional<ItemIdentity> identity_;
};
// Removes the work folders in `parent` (the temporary folder when empty) whose process is gone;
// only folders of this user, never through a link.
void remove_abandoned_work_folders(const std::string& parent = {});

// True only when the removal of `item` failed as "not found" and its folder, listed, holds no
// entry of its name.
[[nodiscard]] bool is_confirmed_gone(const GioNode& item, const NodeError& failure);

// Extracts the local `archive` into the new folder `name` of the local folder `parent`; a name
// that exists already, or is taken meanwhile, fails with nothing touched.
[[nodiscard]] std::expected<ExtractReport, ArchiveError> extract_into_new_folder(const std::string& archive,
                                                                                 const std::string& parent,
                                                                                 const std::string& name,
                                                                                 GCancellable* cancellable,
                                                                                 const ExtractLimits& limits = {});

}  // namespace tw
