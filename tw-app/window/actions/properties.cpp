#include "tw-app/window/actions/properties.hpp"

#include "tw-app/window/gallery_locations.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "tw-app/photo_rotate/rotate_task.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/app_context/known_folders.hpp"
#include "tw-app/properties/location_panel.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/window/relocated_files.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/apps.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"

namespace tw {
namespace {

// A picture that rotates in place: a local PNG or JPEG file.
bool rotatable_picture(const Entry& entry) {
  if (entry.is_dir || !entry.content_type) return false;
  const std::string& type = *entry.content_type;
  return type == "image/png" || type == "image/jpeg" || type == "image/pjpeg";
}

// A standard folder's window gets its Location tab, applied through the window.
void add_location_tab(BrowserWindow& window, GtkWindow* properties, GFile* file) {
  if (window.context() == nullptr) return;
  gchar* path = g_file_get_path(file);
  if (path == nullptr) return;
  const auto kind = known_folder_kind(path);
  g_free(path);
  auto relocation = AppContext::of(window.context()).folder_relocation;
  if (!kind || !relocation) return;
  TwLocationPanel* panel = LocationPanel::create(*kind, std::move(relocation), relocate_known_folder_task);
  LocationPanel::append_to(properties, panel);
}

}  // namespace

void open_properties_for_address(BrowserWindow& window, const std::string& address, PropertiesTab tab) {
  struct Open {
    WeakObject<TwBrowserWindow> window;
    std::string address;
    PropertiesTab tab;
  };
  auto file = Ref<GFile>::adopt(address_scheme(address) ? g_file_new_for_uri(address.c_str())
                                                        : g_file_new_for_path(address.c_str()));
  auto* open = new Open{WeakObject<TwBrowserWindow>(window.widget()), address, tab};
  // The item is read off the main thread; an item that cannot be read still gets its window.
  g_file_query_info_async(
      file.get(), G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
      G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Open> open(static_cast<Open*>(data));
        GFileInfo* info = g_file_query_info_finish(G_FILE(source), result, nullptr);
        PropertiesItem item{open->address, {}, {}};
        if (info != nullptr) {
          // Some back ends (trash:, recent:) leave asked-for attributes out; reading one raises a critical.
          if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME))
            if (const char* name = g_file_info_get_display_name(info)) item.display_name = name;
          if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE))
            if (const char* type = g_file_info_get_content_type(info)) item.content_type = type;
          g_object_unref(info);
        }
        if (item.display_name.empty()) {
          gchar* base = g_file_get_basename(G_FILE(source));
          item.display_name = base != nullptr ? base : open->address;
          g_free(base);
        }
        Ref<TwBrowserWindow> alive = open->window.lock();
        if (!alive) return g_debug("Failed to upgrade `window`");
        GtkWindow* properties = PropertiesWindow::open(GTK_WINDOW(alive.get()), item);
        add_location_tab(BrowserWindow::of(alive.get()), properties, G_FILE(source));
        BrowserWindow::of(alive.get()).add_child_window(properties);
        PropertiesWindow::select_tab(properties, open->tab);
      },
      open);
}

void show_selection_properties(BrowserWindow& window, PropertiesTab tab) {
  const auto selected = selected_item_addresses(window);
  const std::string address = selected.empty() ? window.current_location() : selected.front();
  if (address.empty()) return;
  open_properties_for_address(window, address, tab);
}

void activate_properties(BrowserWindow& window, const ActionCall&) {
  if (is_blocked_by_dialog(window)) return;
  show_selection_properties(window, PropertiesTab::General);
}

void activate_previous_versions(BrowserWindow& window, const ActionCall&) {
  show_selection_properties(window, PropertiesTab::Versions);
}

void activate_properties_of(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  if (!outside_item_address(*address)) return refuse_parameter(call, "not an item address");
  open_properties_for_address(window, *address, PropertiesTab::General);
}

void activate_previous_versions_of(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  if (!outside_item_address(*address)) return refuse_parameter(call, "not an item address");
  open_properties_for_address(window, *address, PropertiesTab::Versions);
}

std::vector<std::string> selected_rotatable_pictures(BrowserWindow& window) {
  std::vector<std::string> paths;
  const std::vector<Entry> entries = selected_entries(window);
  for (const Entry& entry : entries) {
    if (!rotatable_picture(entry)) return {};
    auto file = Ref<GFile>::adopt(address_scheme(entry.uri) ? g_file_new_for_uri(entry.uri.c_str())
                                                             : g_file_new_for_path(entry.uri.c_str()));
    gchar* path = g_file_get_path(file.get());
    if (path == nullptr) return {};
    paths.emplace_back(path);
    g_free(path);
  }
  return paths;
}

void rotate_selected_pictures(BrowserWindow& window, RotateDirection direction) {
  rotate_pictures_task(G_OBJECT(window.widget()), selected_rotatable_pictures(window), direction,
                       +[](GObject* owner, const std::string& sentence) {
                         BrowserWindow::of(TW_BROWSER_WINDOW(owner)).show_toast(sentence);
                       });
}

void activate_rotate_left(BrowserWindow& window, const ActionCall&) { rotate_selected_pictures(window, RotateDirection::Left); }
void activate_rotate_right(BrowserWindow& window, const ActionCall&) {
  rotate_selected_pictures(window, RotateDirection::Right);
}


void activate_gallery_manage(BrowserWindow& window, const ActionCall&) { gallery_folders_dialog(window); }
void activate_browse_snapshot(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_restore_version(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }

}  // namespace tw
