// The picture commands of the command bar (Set as background, Rotate left, Rotate right) and
// the gallery's Collection menu: what the selection allows, and the menu of known folders.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/menu_item/menu_item.hpp"

namespace tw {

struct SelectedPicture {
  bool folder = false;
  std::string content_type;
  std::optional<std::string> local_path;
};

struct PictureCommands {
  bool shown = false;
  bool rotate_enabled = false;
  bool background_enabled = false;
};

// Rotation takes JPEG and PNG, the background any picture; every selected item must qualify,
// and the background takes exactly one.
PictureCommands picture_commands(std::span<const SelectedPicture> selection, bool gallery,
                                 bool picker_window);

struct KnownFolderEntry {
  std::string display_name;
  std::string key;
};

// The Collection menu of the gallery and its key (equal lists, equal keys).
std::pair<std::string, std::vector<MenuItem>> collection_menu(std::span<const KnownFolderEntry> folders);

}  // namespace tw
