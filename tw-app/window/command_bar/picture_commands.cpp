/*
 * Decides which picture commands the current selection allows, and builds the gallery's collection
 * menu from the known folders. The picture side reduces the selection to all-or-nothing counts,
 * from which the flags follow. The menu side returns its items together with a key spelling out
 * the folder list, so two lists can be compared by their keys alone.
 */
#include "tw-app/window/command_bar/picture_commands.hpp"

#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

bool rotatable_type(const std::string& type) {
  return type == "image/jpeg" || type == "image/pjpeg" || type == "image/png";
}

// The local paths of the items when every one of them qualifies, else nothing.
std::size_t qualifying(std::span<const SelectedPicture> selection, bool (*accepts)(const std::string&)) {
  std::size_t n = 0;
  for (const SelectedPicture& item : selection)
    if (!item.folder && item.local_path && accepts(item.content_type)) ++n;
  // One unfit item voids the whole count: two pictures and a folder count 2 of 3 and give 0. An
  // empty selection gives 0 too.
  return n == selection.size() ? n : 0;
}

MenuItem collection_entry(std::string label, const std::string& target, const char* glyph) {
  MenuItem item;
  item.label = std::move(label);
  item.action = "win.gallery-collection";
  item.target = MenuItem::make_parameter(g_variant_new_string(target.c_str()));
  item.glyph = glyph;
  item.check = MenuCheck::FromActionState;
  item.system_glyph = true;
  return item;
}

}  // namespace

PictureCommands picture_commands(std::span<const SelectedPicture> selection, bool gallery,
                                 bool picker_window) {
  const std::size_t wallpapers =
      qualifying(selection, +[](const std::string& type) { return type.starts_with("image/"); });
  PictureCommands commands;
  // In the gallery a selection of any kind shows the commands, though they may be disabled;
  // elsewhere the whole selection must be local images.
  commands.shown = gallery ? (!selection.empty() || wallpapers > 0) : wallpapers > 0;
  commands.rotate_enabled = qualifying(selection, rotatable_type) > 0;
  commands.background_enabled = wallpapers == 1 && !picker_window;
  return commands;
}

std::pair<std::string, std::vector<MenuItem>> collection_menu(std::span<const KnownFolderEntry> folders) {
  std::string key;
  std::vector<MenuItem> items = {collection_entry(translate("Show all"), "all", "Image")};
  // A folder named "ab" with key "c" adds "2:ab1:c"; the sizes are in bytes.
  for (const KnownFolderEntry& f : folders) {
    // Length-prefixed, so that different lists never give the same key.
    key += std::to_string(f.display_name.size()) + ':' + f.display_name +
           std::to_string(f.key.size()) + ':' + f.key;
    items.push_back(collection_entry(f.display_name, f.key, "Folder"));
  }
  items.push_back(MenuItem::make_separator());
  MenuItem manage;
  manage.label = translate("Manage collection");
  manage.action = "win.gallery-manage";
  manage.glyph = "Settings";
  items.push_back(std::move(manage));
  return {std::move(key), std::move(items)};
}

}  // namespace tw
