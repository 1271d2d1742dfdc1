// Extracting into a new folder beside others: members land in a private staging folder (a
// random hidden name, mode 0700), which takes the new folder's name only when everything is
// out, by a rename that never replaces. A failure removes the staging folder, as long as it is
// still the folder that was made; what cannot be removed is named in the failure.
#pragma once

#include <fcntl.h>
#include <gio/gio.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/gio_node/item_ref.hpp"
#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/transfer/staged_name.hpp"

namespace tw {

// A fresh token for a private name, its failure as the archive jobs report it.
[[nodiscard]] std::expected<std::string, ArchiveError> archive_staging_token();
// ".tidewell-extract-", the digits of a fresh token, then ".part".
[[nodiscard]] std::expected<std::string, ArchiveError> extract_staging_name();

// A reserved staging folder, with what it must still be when it is published.
struct StagingFolder {
  ItemRef folder;
  std::optional<ItemIdentity> identity;  // local folders only, taken once it was made private
  StagingNameRewriter rewriter{{}, {}};
  // Local folders only: the destination folder and the staging folder, open, so that the
  // unpacking and the publication go by descriptors.
  UniqueFd parent;
  std::string parent_path;
  UniqueFd root;
  std::string name;
  std::string record;  // the start-up record that outlives a killed process; empty when none
};

// Makes the private folder in `destination`; failures name `folder_name` in place of the
// private name. With `refuse_links` the rewriter holds the destination's own name as well.
[[nodiscard]] std::expected<StagingFolder, ArchiveError> reserve_staging_folder(const ItemRef& destination,
                                                                                const std::string& folder_name,
                                                                                bool refuse_links,
                                                                                GCancellable* cancellable);
// Makes a folder the job's own: a local one owner-only (0700), opened without following a
// link (by its name in the folder open at `parent` when one is given), with its identity and,
// when asked, the open folder in `opened`; an administrator location gets the mode through GIO;
// anything else is left as it is and has no identity.
[[nodiscard]] NodeResult<std::optional<ItemIdentity>> prepare_private_folder(const ItemRef& folder,
                                                                             int parent = AT_FDCWD,
                                                                             UniqueFd* opened = nullptr);
// A local staging folder is reopened without following a link; when it is not the folder that
// was made, fails naming `shown_path`, else gets `mode`. Other places pass untouched.
[[nodiscard]] std::expected<void, ArchiveError> check_not_replaced_and_set_mode(const StagingFolder& staging,
                                                                                const std::string& shown_path,
                                                                                std::uint32_t mode);
// Opens the folder `name` in `parent` without following a final link and gives it `mode`; a
// failure closes it.
[[nodiscard]] std::expected<UniqueFd, IoError> open_folder_no_follow(int parent, const std::string& name,
                                                                     std::uint32_t mode);
// Removes the staging folder after `failure`; the error to report.
[[nodiscard]] ArchiveError discard_staging(StagingFolder& staging, ArchiveError failure);
// The staging folder has taken its public name: it no longer needs its start-up record.
void forget_staging_record(StagingFolder& staging);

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

// True only when the removal of `item` failed as "not found" and the item is surely absent: its
// folder, listed, holds no entry of its name, or, without a folder to ask, it is still not found.
[[nodiscard]] bool is_confirmed_gone(const GioNode& item, const NodeError& failure);

}  // namespace tw
