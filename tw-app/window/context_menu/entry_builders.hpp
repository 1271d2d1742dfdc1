// Small builders of item-menu entries that the item menus, the place menus of the sidebar and
// the folder tree share: refusals for a selection, colour tags, applications, favourites,
// compressing, and the lookup of outside comparison and search tools.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/window/context_menu/item_menu_context.hpp"
#include "tw-app/menu_item/menu_item.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

enum class WindowAction : std::uint16_t;

// An entry of a window action; the label is translated here.
MenuItem menu_entry(std::string_view label, std::string_view glyph, WindowAction action);
// The same with a string target.
MenuItem menu_entry_with_target(std::string_view label, std::string_view glyph, WindowAction action,
                                std::string_view target);

// Several items: "Select only one item for this command."; else, for a command that changes
// items, one item in a previous version: "Items in a previous version are read-only.".
MenuItem menu_item_refusal(MenuItem entry, const ItemMenuContext& context, bool changes_items);

// The colour key passed as the target of "toggle-colour-tag" ("red" ... "gray").
std::string_view colour_tag_key(TagColour colour);
// One check entry per colour, in the order given; bit n of `on` marks colour n.
void colour_tag_entries(std::span<const TagColour> colours, ColourTags on, std::vector<MenuItem>& out);
// "Open with {name}" for one application: "open-with-app" with its identifier, its icon as
// the extra text.
[[nodiscard]] MenuItem open_with_app_item(const AppRecord& app);
// One "open-with-app" entry per application, refused as a command that changes items.
void open_with_app_entries(std::span<const AppRecord> apps, const ItemMenuContext& context,
                           std::vector<MenuItem>& out);

enum class ExternalToolKind { Compare, Search };
// The first installed tool of the kind that accepts files or addresses, or none.
Ref<GAppInfo> find_external_tool(ExternalToolKind kind);

// "Open"; unavailable for files in a previous version.
MenuItem open_menu_item(bool in_previous_version, bool files);
// "Add to Favorites" or "Remove from Favorites" for the context's place address.
std::optional<MenuItem> favorites_menu_item(const ItemMenuContext& context);
// "Edit in {name}" for the editor, then "Open in {name}" for the others (the editor skipped).
std::vector<MenuItem> app_open_entries(const ItemMenuContext& context, const std::optional<AppRecord>& editor,
                                       std::span<const AppRecord> apps);
// "Mount disk image" for a disk image that can be mounted.
std::optional<MenuItem> mount_disk_image_item(const ItemMenuContext& context);
MenuItem analyze_disk_usage_item(const ItemMenuContext& context);
// The "Open with" submenu, or the plain "Open with…" ("Open folder with…") entry.
MenuItem open_with_submenu(const ItemMenuContext& context);
// Files: the plain entry with fewer than two applications, else the submenu; folders (own
// commands on): one entry per application, then "Open folder with…"; else nothing.
std::vector<MenuItem> open_with_menu_entry(const ItemMenuContext& context);
// "Compress to…" with ZIP, 7z, TAR and "Additional options" (the submenu shows no icons).
MenuItem compress_to_submenu();
// The same for one place: each kind runs its "-of" action with the address.
MenuItem compress_to_entry(std::string_view address);

}  // namespace tw
