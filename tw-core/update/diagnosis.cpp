#include "tw-core/update/diagnosis.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "tw-core/icon_files/bounded_file.hpp"

namespace tw {

namespace {

// The program's own files are a few lines each.
constexpr std::uint64_t kManagedFileLimit = 65536;

}  // namespace

ManagedFolders managed_folders(std::string app_config) {
  return ManagedFolders{std::move(app_config), g_get_user_config_dir(), g_get_user_data_dir()};
}

std::expected<ManagedFileState, ManagedFileFailure> check_managed_file(const ManagedFile& file) {
  struct stat st {};
  if (::lstat(file.path.c_str(), &st) != 0) {
    if (errno == ENOENT) return ManagedFileState::Missing;
    return std::unexpected(ManagedFileFailure{file.path, IoError::last_os_error()});
  }
  if (S_ISLNK(st.st_mode)) return ManagedFileState::Link;
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kManagedFileLimit)
    return ManagedFileState::Different;
  auto opened = BoundedFile::open(file.path.string());
  if (!opened) {
    if (opened.error().kind == BoundedFileError::NotRegular) return ManagedFileState::Different;
    return std::unexpected(
        ManagedFileFailure{file.path, IoError::with_text(IoErrorKind::Other, opened.error().text)});
  }
  if (opened->size() > kManagedFileLimit) return ManagedFileState::Different;
  auto bytes = opened->read_exact_at(0, static_cast<std::size_t>(opened->size()));
  if (!bytes)
    return std::unexpected(ManagedFileFailure{file.path, IoError::with_text(IoErrorKind::Other, bytes.error().text)});
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return std::unexpected(ManagedFileFailure{file.path, IoError::of_kind(IoErrorKind::InvalidData)});
  return text == file.content ? ManagedFileState::Current : ManagedFileState::Different;
}

bool all_managed_files_current(std::span<const ManagedFile> files) {
  for (const ManagedFile& file : files) {
    auto state = check_managed_file(file);
    if (!state || *state != ManagedFileState::Current) return false;
  }
  return true;
}

IntegrationReport build_integration_report(RuntimeIdentity installed, std::optional<std::string> owner,
                                           std::optional<RuntimeIdentity> running, std::string associations_json,
                                           ShowInFolderReport show) {
  IntegrationReport report{std::move(installed), std::move(owner), std::move(running), std::nullopt, false,
                           std::move(associations_json), std::move(show)};
  if (report.owner) {
    report.legacy_process = !report.running;
    report.matches = report.running && report.running->version == report.installed.version &&
                     report.running->build == report.installed.build &&
                     report.running->protocol == report.installed.protocol;
  }
  return report;
}

std::string write_integration_report(const IntegrationReport& report) {
  using json = nlohmann::ordered_json;
  const auto identity = [](const RuntimeIdentity& id) {
    json value;
    value["version"] = id.version;
    value["protocol"] = id.protocol;
    value["build"] = id.build;
    return value;
  };
  const auto text_or_null = [](const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); };
  json out;
  out["installed"] = identity(report.installed);
  out["owner"] = text_or_null(report.owner);
  out["running"] = report.running ? identity(*report.running) : json(nullptr);
  out["matches"] = report.matches ? json(*report.matches) : json(nullptr);
  out["legacyProcess"] = report.legacy_process;
  json associations = json::parse(report.associations_json, nullptr, false);
  out["associations"] = associations.is_object() ? associations : json::object();
  json show;
  show["owner"] = text_or_null(report.show_in_folder.owner);
  show["ownerLabel"] = report.show_in_folder.owner_label;
  show["ownedByTidewell"] = report.show_in_folder.owned_by_tidewell;
  show["enabled"] = report.show_in_folder.enabled;
  out["showInFolder"] = show;
  return out.dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace tw
