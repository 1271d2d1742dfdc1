#include "tw-app/app_context/item_services.hpp"

#include <glib.h>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/versions/snapshot_location.hpp"

namespace tw {

WriteRefusal check_writable(const VersionsService& versions, std::string_view address) {
  if (auto scheme = address_scheme(address);
      scheme && location_scheme_kind(scheme->scheme) == SchemeKind::Cloud)
    return translate(
        "Google Drive and OneDrive are read-only for now. Copy items to this PC to change them.");
  auto normalised = normalise_location(address);
  // An address that cannot be read cannot be shown to be outside a snapshot: refuse it.
  if (!normalised) return VersionsError::read_only().message();
  auto roots = SnapshotSources::load(versions);
  std::vector<std::string> known(roots.begin(), roots.end());
  if (is_snapshot_address(known, *normalised)) return VersionsError::read_only().message();
  // Collections are kept as local paths as well as addresses: test the local form too.
  if (g_str_has_prefix(normalised->c_str(), "file://")) {
    char* local = g_filename_from_uri(normalised->c_str(), nullptr, nullptr);
    bool inside = local != nullptr && is_snapshot_address(known, local);
    g_free(local);
    if (inside) return VersionsError::read_only().message();
  }
  return std::nullopt;
}

bool running_sandboxed() {
  return g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS) || g_getenv("SNAP") != nullptr;
}

std::shared_ptr<FolderRelocation> make_folder_relocation(const std::filesystem::path& config_folder) {
  auto relocation = std::make_shared<FolderRelocation>();
  relocation->locations = FolderLocations::create();
  relocation->state_directory = config_folder;
  relocation->sandboxed = running_sandboxed();
  relocation->setter = [sandboxed = relocation->sandboxed](StandardFolderKind kind, const std::filesystem::path& path) {
    return set_user_dir_with_tool(sandboxed, kind, path);
  };
  relocation->mount_reader = [] { return read_mountinfo(); };
  return relocation;
}

ItemDialogServices item_dialog_services(std::shared_ptr<VersionsService> versions,
                                        std::shared_ptr<FolderRelocation> relocation,
                                        bool sandboxed, std::optional<bool> action_state,
                                        bool show_extensions_preference) {
  ItemDialogServices services;
  if (!sandboxed) services.sharing_tool = "net";
  services.versions = std::move(versions);
  services.relocation = std::move(relocation);
  services.show_extensions = action_state.value_or(show_extensions_preference);
  return services;
}

}  // namespace tw
