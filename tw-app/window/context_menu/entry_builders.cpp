#include "tw-app/window/context_menu/entry_builders.hpp"

#include <array>

#include "tw-app/window/actions/window_action.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

constexpr std::array<std::string_view, 7> kColourKeys = {"red", "orange", "yellow", "green",
                                                         "blue", "purple", "gray"};
constexpr std::array<const char*, 7> kColourLabels = {
    mark_translatable("Red"),  mark_translatable("Orange"), mark_translatable("Yellow"), mark_translatable("Green"),
    mark_translatable("Blue"), mark_translatable("Purple"), mark_translatable("Gray")};

constexpr std::array<const char*, 4> kCompareTools = {"org.gnome.Meld.desktop", "org.kde.kompare.desktop",
                                                      "org.kde.kdiff3.desktop", "diffuse.desktop"};
constexpr std::array<const char*, 3> kSearchTools = {"org.kde.kfind.desktop", "org.xfce.Catfish.desktop",
                                                     "gnome-search-tool.desktop"};

MenuItem app_entry(std::string label, const AppRecord& app, WindowAction action, std::string_view glyph) {
  MenuItem entry = MenuItem::create(label, glyph, action);
  entry.target = MenuItem::make_parameter(g_variant_new_string(app.desktop_id.c_str()));
  return MenuItem::with_extra_text(std::move(entry), app.icon);
}

}  // namespace

MenuItem open_with_app_item(const AppRecord& app) {
  return app_entry(fill_placeholders(translate("Open with {name}"), {{"name", app.name}}), app, WindowAction::OpenWithApp,
                   "Apps");
}

MenuItem menu_entry(std::string_view label, std::string_view glyph, WindowAction action) {
  return MenuItem::create(translate(label), glyph, action);
}

MenuItem menu_entry_with_target(std::string_view label, std::string_view glyph, WindowAction action,
                                std::string_view target) {
  MenuItem entry = menu_entry(label, glyph, action);
  entry.target = MenuItem::make_parameter(g_variant_new_string(std::string(target).c_str()));
  return entry;
}

MenuItem menu_item_refusal(MenuItem entry, const ItemMenuContext& context, bool changes_items) {
  if (!context.single)
    entry.refuse(translate("Select only one item for this command."));
  else if (changes_items && context.in_previous_version)
    entry.refuse(translate("Items in a previous version are read-only."));
  return entry;
}

std::string_view colour_tag_key(TagColour colour) { return kColourKeys[static_cast<std::size_t>(colour)]; }

void colour_tag_entries(std::span<const TagColour> colours, ColourTags on, std::vector<MenuItem>& out) {
  for (TagColour colour : colours) {
    const auto code = static_cast<std::size_t>(colour);
    MenuItem entry = menu_entry_with_target(kColourLabels[code], "Tag", WindowAction::ToggleColourTag,
                                            kColourKeys[code]);
    entry.set_fixed_check(((on >> code) & 1U) != 0);
    entry.tag_colour = colour;
    out.push_back(std::move(entry));
  }
}

void open_with_app_entries(std::span<const AppRecord> apps, const ItemMenuContext& context,
                           std::vector<MenuItem>& out) {
  for (const AppRecord& app : apps)
    out.push_back(menu_item_refusal(app_entry(app.name, app, WindowAction::OpenWithApp, "Apps"), context, true));
}

Ref<GAppInfo> find_external_tool(ExternalToolKind kind) {
  const std::span<const char* const> ids =
      kind == ExternalToolKind::Compare ? std::span<const char* const>(kCompareTools)
                                        : std::span<const char* const>(kSearchTools);
  GList* all = g_app_info_get_all();
  Ref<GAppInfo> found;
  for (const char* id : ids) {
    for (GList* l = all; l != nullptr && !found; l = l->next) {
      GAppInfo* info = G_APP_INFO(l->data);
      const char* app_id = g_app_info_get_id(info);
      if (app_id == nullptr || std::string_view(app_id) != id) continue;
      if (g_app_info_supports_files(info) || g_app_info_supports_uris(info)) found = Ref<GAppInfo>::share(info);
    }
    if (found) break;
  }
  g_list_free_full(all, g_object_unref);
  return found;
}

MenuItem open_menu_item(bool in_previous_version, bool files) {
  MenuItem entry = menu_entry("Open", "Folder", WindowAction::Open);
  entry.accel_label = "Enter";
  if (files) entry.action_icon = false;
  if (files && in_previous_version) entry.refuse(translate("Items in a previous version are read-only."));
  return entry;
}

std::optional<MenuItem> favorites_menu_item(const ItemMenuContext& context) {
  if (!context.place_address) return std::nullopt;
  if (context.is_favourite)
    return menu_entry_with_target("Remove from Favorites", "FavoriteStarFill", WindowAction::RemoveFromFavorites,
                                  *context.place_address);
  return menu_entry_with_target("Add to Favorites", "FavoriteStar", WindowAction::AddToFavorites,
                                *context.place_address);
}

std::vector<MenuItem> app_open_entries(const ItemMenuContext& context, const std::optional<AppRecord>& editor,
                                       std::span<const AppRecord> apps) {
  std::vector<MenuItem> out;
  auto add = [&](const char* pattern, const AppRecord& app) {
    std::string label = fill_placeholders(translate(pattern), {{"name", app.name}});
    out.push_back(menu_item_refusal(app_entry(std::move(label), app, WindowAction::OpenInEditor, "Document"),
                                    context, true));
  };
  if (editor) add("Edit in {name}", *editor);
  for (const AppRecord& app : apps)
    if (!editor || app.desktop_id != editor->desktop_id) add("Open in {name}", app);
  return out;
}

std::optional<MenuItem> mount_disk_image_item(const ItemMenuContext& context) {
  if (context.disk_tool != DiskToolOffer::MountImage) return std::nullopt;
  return menu_item_refusal(
      menu_entry_with_target("Mount disk image", "HardDrive", WindowAction::MountDiskImage, context.address),
      context, false);
}

MenuItem analyze_disk_usage_item(const ItemMenuContext& context) {
  return menu_item_refusal(menu_entry_with_target("Analyze disk usage\u2026", "HardDrive",
                                                  WindowAction::AnalyzeDiskUsageOf, context.address),
                           context, false);
}

MenuItem open_with_submenu(const ItemMenuContext& context) {
  if (context.open_with_apps.empty()) {
    const char* label = context.item_class == ItemClass::Folder ? "Open folder with\u2026" : "Open with\u2026";
    return menu_item_refusal(menu_entry(label, "OpenWith", WindowAction::OpenWith), context, true);
  }
  std::vector<MenuItem> apps;
  open_with_app_entries(context.open_with_apps, context, apps);
  apps.push_back(MenuItem::make_separator());
  apps.push_back(menu_item_refusal(menu_entry("Choose another app", "Apps", WindowAction::OpenWith), context, true));
  MenuItem entry = menu_entry("Open with", "OpenWith", WindowAction::OpenWith);
  entry.submenu = std::move(apps);
  return menu_item_refusal(std::move(entry), context, true);
}

std::vector<MenuItem> open_with_menu_entry(const ItemMenuContext& context) {
  if (context.item_class != ItemClass::Folder) {
    if (context.open_with_apps.size() < 2) {
      ItemMenuContext plain = context;
      plain.open_with_apps.clear();
      return {open_with_submenu(plain)};
    }
    return {open_with_submenu(context)};
  }
  if (!context.own_menu_commands) return {};
  std::vector<MenuItem> out;
  for (const AppRecord& app : context.open_with_apps) out.push_back(menu_item_refusal(open_with_app_item(app), context, true));
  out.push_back(menu_item_refusal(menu_entry("Open folder with\u2026", "OpenWith", WindowAction::OpenWith), context, true));
  return out;
}

namespace {

MenuItem compress_menu(WindowAction main, WindowAction zip, WindowAction seven, WindowAction tar,
                       std::optional<std::string_view> address) {
  const auto make = [&](const std::string& label, WindowAction action) {
    MenuItem kind = MenuItem::create(label, "ZipFolder", action);
    if (address) kind.target = MenuItem::make_parameter(g_variant_new_string(std::string(*address).c_str()));
    return kind;
  };
  // The head carries no address itself: its kinds do.
  MenuItem entry = menu_entry("Compress to\u2026", "ZipFolder", main);
  const std::array<std::pair<std::string, WindowAction>, 4> kinds = {{
      {translate("ZIP File"), zip},
      {translate("7z File"), seven},
      {translate("TAR File"), tar},
      {translate("Additional options"), main},
  }};
  for (const auto& [label, action] : kinds) {
    MenuItem kind = make(label, action);
    kind.show_icon = false;
    entry.submenu.push_back(std::move(kind));
  }
  return entry;
}

}  // namespace

MenuItem compress_to_submenu() {
  return compress_menu(WindowAction::CompressTo, WindowAction::CompressToZip, WindowAction::CompressTo7z,
                       WindowAction::CompressToTar, std::nullopt);
}

MenuItem compress_to_entry(std::string_view address) {
  return compress_menu(WindowAction::CompressToOf, WindowAction::CompressToZipOf, WindowAction::CompressTo7zOf,
                       WindowAction::CompressToTarOf, address);
}

}  // namespace tw
