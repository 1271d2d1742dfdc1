// The folders other programs' dialogs start in and ended in, remembered per calling
// application in dialog-folders.json, and the order of a picker's start folders.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

inline constexpr std::size_t kRememberedDialogApps = 50;

struct AppFolders {
  std::string app;
  std::string initial;  // what the application first proposed, or empty
  std::string last;     // where its last dialog ended
  bool operator==(const AppFolders&) const = default;
};

struct ReadDialogFolders {
  std::vector<AppFolders> apps;
  bool changed = false;  // records were dropped or their folders rewritten
};
[[nodiscard]] std::optional<ReadDialogFolders> read_dialog_folders(const std::filesystem::path& file);

// The bytes a store last read or wrote, with the records they read as.
struct WrittenDialogFolders {
  std::string bytes;
  std::vector<AppFolders> apps;
};

struct DialogFolders {
  std::filesystem::path path;
  std::vector<AppFolders> apps;
  mutable std::shared_ptr<const WrittenDialogFolders> written;
  // The bytes read when reading cleaned them and the cleaned records are not written yet.
  std::optional<std::string> cleaned_from;

  // Rewrites the file at once when reading cleaned it.
  [[nodiscard]] static DialogFolders load(const std::filesystem::path& settings_folder);
  // Reads only; a cleaned list is left for write_back_cleaned, which a caller on the main
  // thread runs on a worker.
  [[nodiscard]] static DialogFolders read(const std::filesystem::path& settings_folder);
  // Writes the cleaned records, unless the file changed since they were read (a remember has
  // written it meanwhile, cleaned as well).
  [[nodiscard]] PrivateResult<void> write_back_cleaned() const;
  [[nodiscard]] PrivateResult<void> save() const;
  [[nodiscard]] PrivateResult<void> remember(std::string_view app, const std::optional<std::string>& proposed,
                                             std::string_view chosen);
  [[nodiscard]] const AppFolders* find(std::string_view app) const;
};

struct StartPath {
  std::string path;
  bool operator==(const StartPath&) const = default;
};
struct StartLocation {
  std::string location;
  bool operator==(const StartLocation&) const = default;
};
using StartCandidate = std::variant<StartPath, StartLocation>;

[[nodiscard]] std::vector<StartCandidate> start_folder_candidates(const std::optional<std::string>& start,
                                                                  const std::optional<std::string>& proposed,
                                                                  const AppFolders* record,
                                                                  const std::vector<std::string>& standard);

// The form in which dialog folders are compared and stored: a known scheme, no credentials,
// FUSE paths as their network places.
[[nodiscard]] std::optional<std::string> normalise_dialog_location(std::string_view text);
[[nodiscard]] std::string file_uri_or_empty(const std::string& path);

// A location written without a user name, rewritten with the user of the one mounted share
// that covers it; none when no mount covers it or mounts of different users do.
[[nodiscard]] std::optional<std::string> mount_uri_for_location(std::string_view location,
                                                                const std::vector<std::string>& mount_roots);
// A local path whose URI names a user (a FUSE path of a signed-in share) is opened as the path;
// any other URI as it is.
[[nodiscard]] std::string location_of_local_path(const std::string& uri, const std::string& path);

}  // namespace tw
