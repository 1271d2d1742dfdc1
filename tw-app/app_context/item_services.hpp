// The previous-versions service and the folder relocation the context holds for the windows'
// item dialogs, and the bundle of services a window hands to its item dialogs.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/folder_locations/relocation.hpp"
#include "tw-core/versions/sources.hpp"

namespace tw {

// The context's one relocation service: its history and backups beside settings.json, the
// desktop's tool (on the host when in Flatpak, the only sandbox with a way out to it) and the
// process's mount table.
std::shared_ptr<FolderRelocation> make_folder_relocation(const std::filesystem::path& config_folder);

struct ItemDialogServices {
  std::optional<std::string> sharing_tool;  // "net", none when sandboxed
  std::shared_ptr<VersionsService> versions;
  std::shared_ptr<FolderRelocation> relocation;
  bool show_extensions = true;
};

// The bundle for a window: extensions as the window's boolean action state says, else the
// preference.
ItemDialogServices item_dialog_services(std::shared_ptr<VersionsService> versions,
                                        std::shared_ptr<FolderRelocation> relocation,
                                        bool sandboxed, std::optional<bool> action_state,
                                        bool show_extensions_preference);

}  // namespace tw
