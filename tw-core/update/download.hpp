// Downloading the checked release's installer into a private folder of its own while its size
// and SHA-256 are checked, checking its package fields, and fingerprinting an installed folder.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/update/identity.hpp"
#include "tw-core/update/package_run.hpp"
#include "tw-core/update/release.hpp"

namespace tw {

// The installer in its "release-" folder; the folder goes, with everything in it, with this.
class DownloadedInstaller {
 public:
  DownloadedInstaller(UniqueFd downloads, std::string folder_name, std::filesystem::path folder,
                      std::string file_name);
  ~DownloadedInstaller();
  DownloadedInstaller(const DownloadedInstaller&) = delete;
  DownloadedInstaller& operator=(const DownloadedInstaller&) = delete;
  [[nodiscard]] std::filesystem::path file() const { return folder_ / file_name_; }
  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

 private:
  UniqueFd downloads_;
  std::string folder_name_;
  std::filesystem::path folder_;
  std::string file_name_;
};

// The user's cache folder, "orvalend", "updates".
[[nodiscard]] std::filesystem::path update_download_folder();

// Writes the body into a new release folder under `downloads`, stopping at the first chunk
// past the release's size; anything but the exact size and digest is ChecksumMismatch. Release
// folders an earlier attempt left behind go first.
[[nodiscard]] std::expected<std::unique_ptr<DownloadedInstaller>, UpdateError> save_installer(
    BodyReader& body, const Release& release, const std::filesystem::path& downloads, GCancellable* cancellable);
[[nodiscard]] std::expected<std::unique_ptr<DownloadedInstaller>, UpdateError> download_installer(
    const HttpFetcher& fetcher, const Release& release, const std::filesystem::path& downloads,
    GCancellable* cancellable);

// dpkg-deb's fields must be exactly Package tidewell, the version and Architecture all.
[[nodiscard]] std::expected<void, UpdateError> check_package_fields(const PackageOutput& output,
                                                                    const Version& version);

// The digest of a script installation: its *.py files, then ui/ with its page files.
[[nodiscard]] std::expected<RuntimeIdentity, IoError> folder_fingerprint(const std::filesystem::path& folder,
                                                                         std::string_view version);

}  // namespace tw
