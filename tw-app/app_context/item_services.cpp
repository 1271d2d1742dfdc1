/*
 * Assembles the service bundles behind the item dialogs: one function wires a FolderRelocation to
 * the system, the other fills the set a window passes on.
 */
#include "tw-app/app_context/item_services.hpp"

#include "tw-core/base/sandbox.hpp"

namespace tw {

std::shared_ptr<FolderRelocation> make_folder_relocation(const std::filesystem::path& config_folder) {
  auto relocation = std::make_shared<FolderRelocation>();
  relocation->locations = FolderLocations::create();
  relocation->state_directory = config_folder;
  relocation->sandboxed = running_in_flatpak();
  // Captures a copy of the flag, not the relocation itself: a shared pointer to its own owner
  // would keep the object alive for good.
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
  // An action state of false wins over a preference of true; the preference counts only when there
  // is no state.
  services.show_extensions = action_state.value_or(show_extensions_preference);
  return services;
}

}  // namespace tw
