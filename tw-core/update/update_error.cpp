/*
 * Builds the values that describe a failed or refused update step, and turns them into a
 * translated sentence for the user or a line of names and values for debugging. The factories go
 * through of(), which sets the kind and leaves the other fields at their defaults, then fill in
 * the fields that kind carries. Both text methods switch on the kind and read just those fields,
 * so a value given its kind by hand needs the matching fields too. Storage and system errors
 * travel inside the value and supply their own wording.
 */
#include "tw-core/update/update_error.hpp"

#include <array>
#include <format>
#include <utility>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

using Kind = UpdateError::Kind;

// Indexed by the numeric value of Kind, so the order must be that of the enum: CheckRefused is
// value 10 and the eleventh name here. A kind inserted in one place alone shifts the names after
// it, and a name left out of the 35 leaves an empty entry at the end instead of a compile error.
constexpr std::array<std::string_view, 35> kNames{
    "NoStableRelease",   "InvalidTag",          "UnsupportedVersion", "InvalidAssetList",
    "MissingInstaller",  "MissingDigest",       "InvalidInstallerSize", "UntrustedLocation",
    "ResponseTooLarge",  "InvalidResponse",     "CheckRefused",       "DownloadRefused",
    "Unreachable",       "TaskRunning",         "Cancelled",          "NotConfirmed",
    "NotChecked",        "InstallUnavailable",  "InstallerTooLarge",  "ChecksumMismatch",
    "MetadataMismatch",  "InstallFailed",       "InstallNotConfirmed", "PackageToolFailed",
    "PackageToolTimedOut", "Refused",           "Io",                 "UpdateRunning",
    "RestartRequired",   "WorkInProgress",      "NoRestartPending",   "WritesRunning",
    "WindowsBlocked",    "CloseRefused",        "QuitRefused",
};

// Flatpak and other packages get advice naming the tool that updates them; the remaining kinds
// break out of the switch to the general sentence below it.
std::string unavailable_text(Installation installation) {
  switch (installation) {
    case Installation::Flatpak:
      return translate("This build is a Flatpak. Update Tidewell with GNOME Software or flatpak update.");
    case Installation::OtherPackage:
      return translate(
          "This build was installed by a system package manager. Update Tidewell with it, for example in GNOME "
          "Software.");
    // Named one by one instead of with a default, so a compiler that warns about unhandled
    // enumerators points here when a kind is added.
    case Installation::DebianPackage:
    case Installation::DebianPackageWithoutTools:
    case Installation::Unpackaged:
      break;
  }
  return translate(
      "In-app installation requires the installed Debian package and polkit. Use GitHub Releases for this build.");
}

std::string_view installation_name(Installation installation) {
  switch (installation) {
    case Installation::DebianPackage: return "DebianPackage";
    case Installation::DebianPackageWithoutTools: return "DebianPackageWithoutTools";
    case Installation::Flatpak: return "Flatpak";
    case Installation::OtherPackage: return "OtherPackage";
    case Installation::Unpackaged: return "Unpackaged";
  }
  // Reached just by a value outside the enumerators, such as one made by a cast.
  return "Unpackaged";
}

}  // namespace

std::string_view update_error_kind_name(UpdateError::Kind kind) {
  const auto index = static_cast<std::size_t>(kind);
  // The bound check covers a value cast from a number outside the enum: 34 gives QuitRefused, 35
  // gives Unknown.
  return index < kNames.size() ? kNames[index] : "Unknown";
}

// Used alone for a kind with fields, this yields their defaults: CheckRefused would read as HTTP
// 0.
UpdateError UpdateError::of(Kind kind) {
  UpdateError error;
  error.kind = kind;
  return error;
}

UpdateError UpdateError::check_refused(std::uint32_t status) {
  UpdateError error = of(Kind::CheckRefused);
  error.http_status = status;
  return error;
}

UpdateError UpdateError::download_refused(std::uint32_t status) {
  UpdateError error = of(Kind::DownloadRefused);
  error.http_status = status;
  return error;
}

UpdateError UpdateError::install_unavailable(Installation installation) {
  UpdateError error = of(Kind::InstallUnavailable);
  error.installation = installation;
  return error;
}

UpdateError UpdateError::install_failed(std::string details) {
  UpdateError error = of(Kind::InstallFailed);
  error.details = std::move(details);
  return error;
}

// The program name is copied into the error's own string, so the view need not outlive the call.
UpdateError UpdateError::package_tool_failed(std::string_view program, std::int32_t status) {
  UpdateError error = of(Kind::PackageToolFailed);
  error.program = program;
  error.exit_status = status;
  return error;
}

UpdateError UpdateError::package_tool_timed_out(std::string_view program, std::chrono::duration<std::uint64_t> limit) {
  UpdateError error = of(Kind::PackageToolTimedOut);
  error.program = program;
  error.limit = limit;
  return error;
}

UpdateError UpdateError::from_storage(PrivateStorageError storage) {
  // The kind is chosen before the storage error is moved from below. Whatever is not a refusal
  // becomes Io, so message() can treat both kinds alike.
  UpdateError error =
      of(std::holds_alternative<PrivateStorageError::Refused>(storage.value) ? Kind::Refused : Kind::Io);
  error.storage = std::move(storage);
  return error;
}

// Wrapped as a System storage error, which from_storage does not see as Refused, so the kind comes
// out as Io and the path stays with it.
UpdateError UpdateError::io(std::filesystem::path path, IoError io_error) {
  return from_storage(PrivateStorageError{PrivateStorageError::System{std::move(io_error), std::move(path)}});
}

// The GLib error is reduced to its text under the kind Other, so code that wants the reason has
// that sentence to go by; the program's path takes the place of a failed file's path.
UpdateError UpdateError::from_spawn_error(std::filesystem::path program, const GError* error) {
  return io(std::move(program), IoError::with_text(IoErrorKind::Other, system_error_from_glib(error).text()));
}

std::string UpdateError::message() const {
  // No default here, for the same reason as in unavailable_text; the empty string after the switch
  // is for values outside the enumerators.
  switch (kind) {
    case Kind::NoStableRelease: return translate("No stable release is available.");
    case Kind::InvalidTag: return translate("The release tag is invalid.");
    case Kind::UnsupportedVersion: return translate("The release does not have a supported stable version.");
    case Kind::InvalidAssetList: return translate("The release asset list is invalid.");
    case Kind::MissingInstaller: return translate("The release is missing its expected Debian installer.");
    case Kind::MissingDigest:
      return translate("The release installer has no verified SHA-256 digest yet. Try again later.");
    case Kind::InvalidInstallerSize: return translate("The release installer size is invalid.");
    case Kind::UntrustedLocation: return translate("The update server returned an untrusted download location.");
    case Kind::ResponseTooLarge: return translate("The update response is too large.");
    case Kind::InvalidResponse: return translate("The update response is not valid JSON.");
    case Kind::CheckRefused:
      // The number goes in as text through a named placeholder, so a translation can move it
      // within the sentence.
      return translate_format("GitHub refused the update check (HTTP {status}). Try again later.",
                              {{"status", std::to_string(http_status)}});
    case Kind::DownloadRefused:
      return translate_format("GitHub could not provide the installer (HTTP {status}). Nothing was installed.",
                              {{"status", std::to_string(http_status)}});
    case Kind::Unreachable: return translate("Could not reach GitHub. Check your connection and try again.");
    case Kind::TaskRunning: return translate("An update task is already running.");
    case Kind::Cancelled: return translate("The update was cancelled. Nothing was installed.");
    case Kind::NotConfirmed: return translate("Confirm installation before updating.");
    case Kind::NotChecked: return translate("Check for updates again before installing.");
    case Kind::InstallUnavailable: return unavailable_text(installation);
    case Kind::InstallerTooLarge: return translate("The downloaded installer is larger than expected.");
    case Kind::ChecksumMismatch:
      return translate("The installer checksum or size did not match. Nothing was installed.");
    case Kind::MetadataMismatch:
      return translate("The installer metadata did not match this release. Nothing was installed.");
    case Kind::InstallFailed:
      return translate_format("Installation was cancelled or failed. {details}", {{"details", details}});
    case Kind::InstallNotConfirmed:
      return translate("The package manager did not confirm the expected installed version.");
    case Kind::PackageToolFailed:
      return translate_format("The package tool {program} failed (exit status {status}).",
                              {{"program", program}, {"status", std::to_string(exit_status)}});
    case Kind::PackageToolTimedOut:
      // The limit is held in whole seconds, so its count is the number shown: a limit of 90 reads
      // as 90 seconds.
      return translate_format("The package tool {program} did not finish within {seconds} seconds.",
                              {{"program", program}, {"seconds", std::to_string(limit.count())}});
    case Kind::Refused:
    // Both hold their cause in storage, whose own sentence stands for the whole message.
    case Kind::Io: return storage.message();
    case Kind::UpdateRunning:
      return translate("An application update is running. Wait for it to finish before using files.");
    case Kind::RestartRequired:
      return translate("Restart Tidewell to finish the application update before using files.");
    case Kind::WorkInProgress:
      return translate("Wait for file operations, folder loading and tab moves to finish, then try again.");
    case Kind::NoRestartPending: return translate("No installed update is waiting for restart.");
    case Kind::WritesRunning: return translate("Wait for file operations to finish before restarting.");
    case Kind::WindowsBlocked:
      return translate("Finish the application update and restart before opening another window.");
    case Kind::CloseRefused: return translate("Wait for the application update to finish before closing.");
    case Kind::QuitRefused: return translate("Wait for the application update to finish before quitting.");
  }
  return {};
}

// The doubled braces in the formats below print single ones: status 403 gives CheckRefused {
// status: 403 }. Kinds without fields fall to the default and print the bare name.
std::string UpdateError::debug_text() const {
  const std::string_view name = update_error_kind_name(kind);
  switch (kind) {
    case Kind::CheckRefused:
    case Kind::DownloadRefused: return std::format("{} {{ status: {} }}", name, http_status);
    case Kind::InstallUnavailable:
      return std::format("{} {{ installation: {} }}", name, installation_name(installation));
    case Kind::InstallFailed: return std::format("{} {{ details: \"{}\" }}", name, details);
    case Kind::PackageToolFailed:
      return std::format("{} {{ program: \"{}\", status: {} }}", name, program, exit_status);
    case Kind::PackageToolTimedOut:
      return std::format("{} {{ program: \"{}\", limit: {}s }}", name, program, limit.count());
    case Kind::Refused:
    // Prints the path beside the sentence, so the file can be told even where the sentence does
    // not name it.
    case Kind::Io: return std::format("{} {{ path: \"{}\", error: \"{}\" }}", name, storage.path().string(), storage.message());
    default: return std::string(name);
  }
}

}  // namespace tw
