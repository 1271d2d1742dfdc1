#include "tw-app/window/actions/properties.hpp"

#include "tw-app/window/gallery_locations.hpp"

#include <gio/gio.h>
#include <array>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tw-app/photo_rotate/rotate_task.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/app_context/known_folders.hpp"
#include "tw-app/open_with/open_with_dialog.hpp"
#include "tw-app/properties/location_panel.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/properties/selection_view.hpp"
#include "tw-app/window/relocated_files.hpp"
#include "tw-app/window/version_tabs/item_write.hpp"
#include "tw-app/window/version_tabs/version_restore.hpp"
#include "tw-app/window/version_tabs/version_tabs.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/apps.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/navigation/show_requests.hpp"
#include "tw-app/window/tab_strip/tab_views.hpp"
#include "tw-app/window/disk_tools/rename_entry.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/name_balloon.hpp"
#include "tw-app/window/file_ops/archive_availability.hpp"
#include "tw-app/window/file_ops/archive_tasks.hpp"
#include "tw-app/window/file_ops/rename_from_properties.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/mounting.hpp"
#include "tw-app/window/pane_content/item_art.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-app/window/search_box/result_location.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/location/previous_version.hpp"
#include "tw-core/base/sandbox.hpp"
#include "tw-app/app_context/item_services.hpp"
#include "tw-core/versions/sources.hpp"
#include "tw-core/window_pages/properties_choice.hpp"
#include "tw-core/window_pages/volume_root.hpp"

namespace tw {
namespace {

// A picture that rotates in place: a local PNG or JPEG file.
bool rotatable_picture(const Entry& entry) {
  if (entry.is_dir || !entry.content_type) return false;
  const std::string& type = *entry.content_type;
  return type == "image/png" || type == "image/jpeg" || type == "image/pjpeg";
}

}  // namespace

PropertiesRequest properties_request_for(const std::string& address, const std::string& title, bool is_folder,
                                         std::span<const std::string> drive_roots) {
  PropertiesRequest request;
  request.location = address;
  request.title = title;
  request.is_folder = is_folder;
  request.is_drive = is_volume_root(address, drive_roots);
  if (is_folder) {
    auto file = Ref<GFile>::adopt(address_scheme(address) ? g_file_new_for_uri(address.c_str())
                                                          : g_file_new_for_path(address.c_str()));
    if (GLibPtr<char> path{g_file_get_path(file.get())}) request.standard_folder = known_folder_kind(path.get());
  }
  return request;
}

std::vector<std::string> window_drive_roots(BrowserWindow& window) {
  std::vector<std::string> roots;
  for (const DriveName& drive : location_environment(window).drives) roots.push_back(drive.root_address);
  return roots;
}

void refresh_folder_everywhere(BrowserWindow& window, const std::string& folder) {
  bool reached = false;
  if (GtkApplication* app = gtk_window_get_application(GTK_WINDOW(window.widget()))) {
    GList* windows = g_list_copy_deep(gtk_application_get_windows(app), +[](gconstpointer w, gpointer) {
      return static_cast<gpointer>(g_object_ref(G_OBJECT(w)));
    }, nullptr);
    for (GList* l = windows; l != nullptr; l = l->next)
      if (TW_IS_BROWSER_WINDOW(l->data)) {
        reached = reached || l->data == static_cast<gpointer>(window.widget());
        refresh_folder(BrowserWindow::of(TW_BROWSER_WINDOW(l->data)), folder);
      }
    g_list_free_full(windows, g_object_unref);
  }
  if (!reached) refresh_folder(window, folder);
}

void refresh_folder_everywhere_later(BrowserWindow& window, const std::string& folder) {
  refresh_folder_everywhere(window, folder);
  // A ".hidden" change reaches no file monitor, and a folder may be listed a moment later.
  for (const guint seconds : {6u, 11u, 16u}) {
    auto* held = new std::pair<WeakObject<TwBrowserWindow>, std::string>(WeakObject<TwBrowserWindow>(window.widget()), folder);
    g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, seconds, +[](gpointer data) -> gboolean {
      auto* shown = static_cast<std::pair<WeakObject<TwBrowserWindow>, std::string>*>(data);
      if (Ref<TwBrowserWindow> alive = shown->first.lock()) refresh_folder_everywhere(BrowserWindow::of(alive.get()), shown->second);
      return G_SOURCE_REMOVE;
    }, held, +[](gpointer data) { delete static_cast<std::pair<WeakObject<TwBrowserWindow>, std::string>*>(data); });
  }
}

namespace {

// The application chooser for the default app of the item a Properties window shows; the
// choice is reported back to that window's label.
void choose_default_app(const WeakObject<TwBrowserWindow>& browser, GtkWindow* parent, const std::string& address,
                        GtkLabel* target) {
  Ref<GFile> file = adopt(g_file_new_for_uri(address.c_str()));
  GLibPtr<char> name{g_file_get_basename(file.get())};
  TwOpenWithDialog* dialog = open_with_dialog::present_with_target(
      parent, {address, name ? name.get() : address, false},
      [browser](const std::string& message) {
        if (Ref<TwBrowserWindow> alive = browser.lock()) BrowserWindow::of(alive.get()).show_toast(message);
      },
      target);
  if (Ref<TwBrowserWindow> alive = browser.lock()) {
    const Preferences preferences = BrowserWindow::of(alive.get()).preferences_snapshot();
    open_with_dialog::apply_window_preferences(dialog, preferences.open_with_search_field,
                                               preferences.confirm_finished_actions);
  }
}

// What the properties windows need of this window; each callback holds it weakly.
PropertiesContext properties_context_for(BrowserWindow& window) {
  PropertiesContext context;
  context.titles = location_environment(window);
  context.snapshot_roots = window_snapshot_sources(window);
  {
    // Extensions as the window's own command shows them, else as the preference says.
    std::optional<bool> shown;
    if (GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(window.widget()), "file-name-extensions")) {
      if (g_variant_is_of_type(state, G_VARIANT_TYPE_BOOLEAN)) shown = g_variant_get_boolean(state) != FALSE;
      g_variant_unref(state);
    }
    std::shared_ptr<VersionsService> versions;
    std::shared_ptr<FolderRelocation> relocation;
    if (window.context() != nullptr) {
      versions = AppContext::of(window.context()).versions;
      relocation = AppContext::of(window.context()).folder_relocation;
    }
    ItemDialogServices services = item_dialog_services(std::move(versions), std::move(relocation), running_in_flatpak(),
                                                       shown, window.preferences_snapshot().show_extensions);
    context.show_extensions = services.show_extensions;
    context.relocation = std::move(services.relocation);
    context.versions = std::move(services.versions);
    context.share_program = std::move(services.sharing_tool);
  }
  context.restores_over_original = [browser = WeakObject<TwBrowserWindow>(window.widget())] {
    Ref<TwBrowserWindow> alive = browser.lock();
    return alive && BrowserWindow::of(alive.get()).preferences_snapshot().restore_over_original;
  };
  context.choose_default_app = [browser = WeakObject<TwBrowserWindow>(window.widget())](GtkWindow* parent,
                                                                                       std::string address,
                                                                                       GtkLabel* target) {
    // The chooser is the opening window's: once it is gone, "Change..." does nothing.
    Ref<TwBrowserWindow> alive = browser.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    // A server's item is mounted before the chooser reads its type.
    mount_first(BrowserWindow::of(alive.get()), address,
                [browser, parent = WeakObject<GtkWindow>(parent), address, target = WeakObject<GtkLabel>(target),
                 reports = target != nullptr](BrowserWindow&) {
                  // The Properties window may have closed while the server was mounted.
                  Ref<GtkWindow> still = parent.lock();
                  Ref<GtkLabel> label = target.lock();
                  if (still && (label || !reports)) choose_default_app(browser, still.get(), address, label.get());
                });
  };
  context.name_balloon = [](GtkWidget* field) { (void)name_error_balloon(field); };
  context.relocate = relocate_known_folder_task;
  context.rename = [browser = WeakObject<TwBrowserWindow>(window.widget())](
                       GtkWindow* parent, std::string address, std::string old_name, std::string new_name,
                       bool skip_extension_check, std::function<void(ItemRenameOutcome)> done) {
    Ref<TwBrowserWindow> alive = browser.lock();
    if (!alive) return done({true, false, translate("The window that opened these properties is closed.")});
    rename_from_properties_task(BrowserWindow::of(alive.get()), parent != nullptr ? parent : GTK_WINDOW(alive.get()),
                                std::move(address), std::move(old_name), std::move(new_name), skip_extension_check,
                                [done = std::move(done)](PropertiesRenameResult result) {
                                  done({result.kind == PropertiesRenameResult::Kind::Failed, result.renamed,
                                        std::move(result.text)});
                                });
  };
  context.begin_write = [browser = WeakObject<TwBrowserWindow>(window.widget())]()
      -> std::expected<std::shared_ptr<void>, std::string> {
    Ref<TwBrowserWindow> alive = browser.lock();
    if (!alive) return std::shared_ptr<void>();
    auto guard = begin_item_write(BrowserWindow::of(alive.get()));
    if (!guard) return std::unexpected(guard.error());
    return std::shared_ptr<ItemWriteGuard>(std::move(*guard));
  };
  context.stored_folder_template = [browser = WeakObject<TwBrowserWindow>(window.widget())](
                                       const std::string& folder) -> std::optional<std::uint8_t> {
    Ref<TwBrowserWindow> alive = browser.lock();
    if (!alive) return std::nullopt;
    const Preferences prefs = BrowserWindow::of(alive.get()).preferences_snapshot();
    auto found = FolderViews::find(prefs.folder_views, folder);
    if (!found || !found->folder_template) return std::nullopt;
    return std::uint8_t(*found->folder_template);
  };
  context.store_folder_template = [browser = WeakObject<TwBrowserWindow>(window.widget())](
                                      std::string folder, std::uint8_t folder_template, bool subfolders,
                                      std::function<void(ApplyOutcome)> done) {
    Ref<TwBrowserWindow> alive = browser.lock();
    BrowserWindow* w = alive ? &BrowserWindow::of(alive.get()) : nullptr;
    if (w == nullptr || w->context() == nullptr) return done(std::unexpected(translate("The folder's window has closed.")));
    AppContext& app = AppContext::of(w->context());
    WeakObject<TwAppContext> weak_context(w->context());
    app.queue_settings_transaction(
        [folder, downloads = downloads_folder_address(*w), folder_template, subfolders](Settings& s) -> SettingsResult {
          auto stored = FolderViews::store_for_folder(s, folder, downloads, FolderTemplate(folder_template), subfolders);
          if (!stored) return std::unexpected(stored.error());
          return {};
        },
        nullptr,
        [weak_context, done = std::move(done)](const SettingsResult& result) {
          if (!result) return done(std::unexpected(result.error().display_text()));
          if (Ref<TwAppContext> context = weak_context.lock()) g_signal_emit_by_name(context.get(), "folder-views-changed");
          done({});
        });
  };
  // Only while the window that opened the properties is there; it is redrawn even when it is
  // no longer listed among the windows.
  context.refresh_item_art = [browser = WeakObject<TwBrowserWindow>(window.widget())](const std::string& folder) {
    Ref<TwBrowserWindow> opener = browser.lock();
    if (!opener) return g_debug("Failed to upgrade `window`");
    bool seen = false;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      Ref<GObject> item = adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
      if (!TW_IS_BROWSER_WINDOW(item.get())) continue;
      seen = seen || item.get() == G_OBJECT(opener.get());
      refresh_item_art(BrowserWindow::of(TW_BROWSER_WINDOW(item.get())), folder);
    }
    if (!seen) refresh_item_art(BrowserWindow::of(opener.get()), folder);
  };
  context.refresh_folder_later = [browser = WeakObject<TwBrowserWindow>(window.widget())](const std::string& folder) {
    Ref<TwBrowserWindow> alive = browser.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    refresh_folder_everywhere_later(BrowserWindow::of(alive.get()), folder);
  };
  context.show_in_folder = [browser = WeakObject<TwBrowserWindow>(window.widget())](const std::string& target) {
    Ref<TwBrowserWindow> alive = browser.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    open_item_location(BrowserWindow::of(alive.get()), target, OpenTarget::CurrentTab);
    gtk_window_present(GTK_WINDOW(alive.get()));
  };
  context.is_known_folder = [](const std::string& location) {
    auto file = Ref<GFile>::adopt(g_file_new_for_uri(location.c_str()));
    GLibPtr<char> path{g_file_get_path(file.get())};
    return path && known_folder_kind(path.get()).has_value();
  };
  context.show_properties = [browser = WeakObject<TwBrowserWindow>(window.widget())](PropertiesRequest request,
                                                                                     PropertiesTab tab) {
    Ref<TwBrowserWindow> alive = browser.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    present_location_properties(BrowserWindow::of(alive.get()), std::move(request), tab);
  };
  context.rename_volume = [browser = WeakObject<TwBrowserWindow>(window.widget())](
                             std::string location, std::string label, std::function<void(ApplyOutcome)> done) {
    Ref<TwBrowserWindow> alive = browser.lock();
    if (!alive) return done(std::unexpected(translate("The window that opened these properties is closed.")));
    rename_drive_for_properties(BrowserWindow::of(alive.get()), location, drive_device_path(location),
                                shown_mount_of(location), std::move(label), std::move(done));
  };
  return context;
}

// A window of its own, left open when the window that opened it closes (it is not destroyed with
// its parent); its parent has the window manager place it over the window that asked.
// Resizable unless a fixed size is chosen.
void present_as_child(BrowserWindow& window, GtkWindow* shown) {
  PropertiesWindow::place_over(shown, GTK_WINDOW(window.widget()));
  // It is no window of the application's, so the program keeps running while it is open.
  if (GtkApplication* application = gtk_window_get_application(GTK_WINDOW(window.widget()))) {
    g_application_hold(G_APPLICATION(application));
    connect(shown, "destroy", [held = share(application)](GtkWidget*) {
      g_application_release(G_APPLICATION(held.get()));
    }).release();
  }
  // Its Previous Versions tab may have changed the snapshot sources the tabs' marks are read from.
  connect(shown, "destroy", [browser = WeakObject<TwBrowserWindow>(window.widget())](GtkWidget*) {
    if (Ref<TwBrowserWindow> alive = browser.lock()) {
      if (!gtk_widget_in_destruction(GTK_WIDGET(alive.get()))) refresh_tab_strip(BrowserWindow::of(alive.get()));
    } else {
      g_debug("Failed to upgrade `browser`");
    }
  }).release();
  if (!window.preferences_snapshot().fixed_properties_size) PropertiesWindow::allow_resizing(shown);
  window.add_child_window(shown);
  gtk_window_present(shown);
}

}  // namespace

GtkWindow* present_location_properties(BrowserWindow& window, PropertiesRequest request, PropertiesTab tab) {
  const std::uint8_t kind = request.is_drive ? 1 : 0;
  GtkWindow* open = window.find_child_window([&](GtkWindow* child) {
    return PropertiesWindow::of_widget(GTK_WIDGET(child)) != nullptr && request.location == gtk_widget_get_name(GTK_WIDGET(child)) &&
           PropertiesWindow::kind(child) == kind;
  });
  // The start-up id another program's request left goes to the first Properties window shown.
  const std::optional<std::string> startup_id = take_startup_id(window.widget());
  if (open != nullptr) {
    PropertiesWindow::select_tab(open, tab);
    if (startup_id) gtk_window_set_startup_id(open, startup_id->c_str());
    gtk_window_present(open);
    return open;
  }
  PropertiesContext context = properties_context_for(window);
  auto* shown = GTK_WINDOW(show_location_properties(GTK_WINDOW(window.widget()), std::move(request), std::move(context), tab));
  if (startup_id) gtk_window_set_startup_id(shown, startup_id->c_str());
  present_as_child(window, shown);
  return shown;
}

namespace {

// A known folder (Documents, Downloads...) is named as the desktop names it, whatever its path is.
std::optional<std::string> known_folder_title(BrowserWindow& window, GFile* file) {
  if (window.context() == nullptr) return std::nullopt;
  GLibPtr<char> path{g_file_get_path(file)};
  if (!path) return std::nullopt;
  const auto bare = [](std::string_view p) {
    if (p.size() > 1 && p.ends_with('/')) p.remove_suffix(1);
    return p;
  };
  for (const KnownFolder& known : AppContext::of(window.context()).known_folders)
    if (known.kind >= 0 && !known.name.empty() && bare(known.path) == bare(path.get())) return known.name;
  return std::nullopt;
}

struct PropertiesRead {
  WeakObject<TwBrowserWindow> window;
  std::string address;
  PropertiesTab tab;
  PropertiesOf of;
  std::function<void(GtkWindow*)> opened;
  // What the item's query told, for the window that opens once it is known.
  bool read = false;
  std::string title;
  bool is_folder = false;
  bool link_to_folder = false;
};

void open_read_properties(std::unique_ptr<PropertiesRead> open, GFile* file) {
  Ref<TwBrowserWindow> alive = open->window.lock();
  if (!alive) return g_debug("Failed to upgrade `window`");
  BrowserWindow& w = BrowserWindow::of(alive.get());
  std::string title = std::move(open->title);
  bool is_folder = open->is_folder;
  // The shown place is named as its tab is ("Home" for the home folder); an item that cannot
  // be read, or the root folder, by its location's title.
  if (open->of == PropertiesOf::ShownPlace) {
    title = location_home_title(location_environment(w), open->address);
    is_folder = true;
  } else if (!open->read || title == "/") {
    title = location_plain_title(location_environment(w), open->address);
  } else if (title.empty()) {
    GLibPtr<char> base{g_file_get_basename(file)};
    title = base ? base.get() : open->address;
  } else {
    // A link to a folder keeps its whole name, though it opens as the link it is.
    title = properties_item_title(title, is_folder || open->link_to_folder, w.extensions_shown());
  }
  if (auto known = known_folder_title(w, file)) title = std::move(*known);
  const std::vector<std::string> roots =
      open->of == PropertiesOf::SelectedItem ? std::vector<std::string>{} : window_drive_roots(w);
  GtkWindow* shown = present_location_properties(w, properties_request_for(open->address, title, is_folder, roots), open->tab);
  if (open->opened) open->opened(shown);
}

void read_and_open_properties(BrowserWindow& window, const std::string& address, PropertiesTab tab,
                              PropertiesOf of, std::function<void(GtkWindow*)> opened) {
  auto file = Ref<GFile>::adopt(address_scheme(address) ? g_file_new_for_uri(address.c_str())
                                                        : g_file_new_for_path(address.c_str()));
  auto* open = new PropertiesRead{WeakObject<TwBrowserWindow>(window.widget()), address, tab, of, std::move(opened)};
  // A selected item is what its listing showed (a link to a folder counts as the folder); an
  // address is read as it stands, a link as a link.
  const GFileQueryInfoFlags flags =
      of == PropertiesOf::SelectedItem ? G_FILE_QUERY_INFO_NONE : G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS;
  // The item's type is read off the main thread; an item that cannot be read still gets its window.
  g_file_query_info_async(
      file.get(), G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE, flags,
      G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PropertiesRead> open(static_cast<PropertiesRead*>(data));
        GFileInfo* info = g_file_query_info_finish(G_FILE(source), result, nullptr);
        open->read = info != nullptr;
        bool link = false;
        if (info != nullptr) {
          // Some back ends (trash:, recent:) leave asked-for attributes out; reading one raises a critical.
          if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME))
            if (const char* name = g_file_info_get_display_name(info)) open->title = name;
          if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_TYPE)) {
            open->is_folder = g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY;
            link = g_file_info_get_file_type(info) == G_FILE_TYPE_SYMBOLIC_LINK;
          }
          g_object_unref(info);
        }
        if (!link) return open_read_properties(std::move(open), G_FILE(source));
        // Whether the link leads to a folder.
        g_file_query_info_async(
            G_FILE(source), G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
            +[](GObject* linked, GAsyncResult* followed, gpointer data) {
              std::unique_ptr<PropertiesRead> open(static_cast<PropertiesRead*>(data));
              if (GFileInfo* target = g_file_query_info_finish(G_FILE(linked), followed, nullptr)) {
                open->link_to_folder = g_file_info_get_file_type(target) == G_FILE_TYPE_DIRECTORY;
                g_object_unref(target);
              }
              open_read_properties(std::move(open), G_FILE(linked));
            },
            open.release());
      },
      open);
}

}  // namespace

void open_properties_for_address(BrowserWindow& window, const std::string& address, PropertiesTab tab,
                                 PropertiesOf of, std::function<void(GtkWindow*)> opened) {
  // A server's item is read once its place is mounted.
  mount_first(window, address, [address, tab, of, opened = std::move(opened)](BrowserWindow& w) {
    read_and_open_properties(w, address, tab, of, opened);
  });
}

void open_properties_mounted(BrowserWindow& window, std::vector<std::string> addresses, std::vector<Entry> entries,
                             PropertiesTab tab) {
  while (!addresses.empty() && !may_need_mount(addresses.back())) addresses.pop_back();
  if (addresses.empty()) {
    present_as_child(window, GTK_WINDOW(build_selection_properties(GTK_WINDOW(window.widget()), std::move(entries),
                                                                   properties_context_for(window), tab)));
    return;
  }
  // One server at a time: the next is probed once this one is mounted, so each asks at most once.
  std::string last = std::move(addresses.back());
  addresses.pop_back();
  mount_first(window, std::move(last), [addresses = std::move(addresses), entries = std::move(entries), tab](BrowserWindow& w) {
    open_properties_mounted(w, addresses, entries, tab);
  });
}

void show_selection_properties(BrowserWindow& window, PropertiesTab tab) {
  // A Quick access tile selected on the home page stands for its folder.
  if (!SearchBox::has_search_text(window.parts().search_box))
    if (const auto folder = current_folder_uri(window)) return open_properties_for_address(window, *folder, tab);
  const auto selected = selected_item_addresses(window);
  if (!selection_has_properties(selected_entries(window))) return;
  // Previous versions are of one item: the first selected.
  if (selected.size() > 1 && tab != PropertiesTab::Versions) {
    return open_properties_mounted(window, selected, selected_entries(window), tab);
  }
  if (!selected.empty()) {
    // A recent file or a shortcut stands for what it points at.
    std::string address = selected.front();
    if (const std::vector<Entry> entries = selected_entries(window); !entries.empty() && entries.front().uri == address)
      address = entries.front().meta.recent_target.value_or(entries.front().target_uri.value_or(address));
    return open_properties_for_address(window, address, tab, PropertiesOf::SelectedItem);
  }
  const std::string address = window.current_location();
  if (address.empty()) return;
  // The program's own pages have no properties.
  switch (classify_location_text(address)) {
    case PageKind::Home:
    case PageKind::ThisPc:
    case PageKind::Network:
    case PageKind::Settings: return;
    default: break;
  }
  open_properties_for_address(window, address, tab, PropertiesOf::ShownPlace);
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

// A selection holding anything that cannot turn, a GIF among photos say, turns nothing.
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
  std::vector<std::string> paths = selected_rotatable_pictures(window);
  // Turning rewrites the photos: refused like every other file change while an update holds them.
  if (paths.empty() || window.show_pending_toast()) return;
  rotate_pictures_task(G_OBJECT(window.widget()), std::move(paths), direction,
                       +[](GObject* owner, const std::optional<std::string>& first_failure) {
                         BrowserWindow& done = BrowserWindow::of(TW_BROWSER_WINDOW(owner));
                         if (first_failure) done.show_toast(*first_failure);
                         refresh_gallery(done);
                       });
}

void activate_rotate_left(BrowserWindow& window, const ActionCall&) { rotate_selected_pictures(window, RotateDirection::Left); }
void activate_rotate_right(BrowserWindow& window, const ActionCall&) {
  rotate_selected_pictures(window, RotateDirection::Right);
}


void activate_gallery_manage(BrowserWindow& window, const ActionCall&) { gallery_folders_dialog(window); }
namespace {

// The three texts of a snapshot action; none for another parameter.
std::optional<std::array<std::string, 3>> text_triple(const ActionCall& call) {
  if (call.parameter == nullptr || !g_variant_is_of_type(call.parameter, G_VARIANT_TYPE("(sss)"))) return std::nullopt;
  const char* texts[3] = {};
  g_variant_get(call.parameter, "(&s&s&s)", &texts[0], &texts[1], &texts[2]);
  return std::array<std::string, 3>{texts[0], texts[1], texts[2]};
}

// What each address leads to, or why it is refused; read on a worker.
struct SnapshotItems {
  std::vector<std::expected<std::string, std::string>> resolved;
};

// Judges each address where it really leads (off the main thread: the links of a snapshot on a
// network mount are read there), then hands the resolved addresses on, or logs the refusal.
void with_resolved_snapshot_items(BrowserWindow& window, const ActionCall& call, std::vector<std::string> addresses,
                                  std::move_only_function<void(BrowserWindow&, const std::vector<std::string>&)> then) {
  std::shared_ptr<VersionsService> service;
  if (window.context() != nullptr) service = AppContext::of(window.context()).versions;
  run_on_pool<SnapshotItems>(
      [service, addresses = std::move(addresses)] {
        const std::set<std::string> sources = service ? SnapshotSources::load(*service) : std::set<std::string>{};
        SnapshotItems items;
        for (const std::string& address : addresses) items.resolved.push_back(resolved_snapshot_item(sources, address));
        return items;
      },
      [weak = WeakObject<TwBrowserWindow>(window.widget()), action = call.action,
       then = std::move(then)](std::optional<SnapshotItems> items) mutable {
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive) return g_debug("Failed to upgrade `window`");
        if (!items) return;
        std::vector<std::string> resolved;
        for (const auto& item : items->resolved) {
          if (!item) return refuse_parameter({action, nullptr, nullptr}, item.error());
          resolved.push_back(*item);
        }
        then(BrowserWindow::of(alive.get()), resolved);
      });
}

// A name, not a path: what the dialog shows of the version.
bool plain_name(std::string_view text) { return !text.empty() && text.find('/') == std::string_view::npos; }

}  // namespace

void activate_browse_snapshot(BrowserWindow& window, const ActionCall& call) {
  const auto texts = text_triple(call);
  if (!texts) return;
  const auto& [version, show, snapshot] = *texts;
  // Only a version inside a snapshot opens as one: never a live folder under a snapshot's name.
  if (!outside_item_address(version) || !outside_item_address(show)) return refuse_parameter(call, "not an item address");
  if (!address_at_or_below(version, show)) return refuse_parameter(call, "the version lies outside its snapshot");
  with_resolved_snapshot_items(
      window, call, {version, show},
      [action = call.action, request = OpenVersionRequest{version, show, snapshot}](BrowserWindow& w,
                                                                                  const std::vector<std::string>& real) {
        // Through a link the version may lead out of its snapshot's top folder.
        if (!address_at_or_below(real[0], real[1]))
          return refuse_parameter({action, nullptr, nullptr}, "the version lies outside its snapshot");
        if (auto opened = open_version_tab(w, request); !opened) w.show_toast(opened.error());
      });
}

// The third text is the version's name; the versions panel gives the live item's address
// instead, and then the restoreOverOriginal preference decides where the version goes.
void activate_restore_version(BrowserWindow& window, const ActionCall& call) {
  const auto texts = text_triple(call);
  if (!texts) return;
  const auto& [version, snapshot, third] = *texts;
  if (!outside_item_address(version)) return refuse_parameter(call, "not an item address");
  std::optional<std::string> live;
  if (!plain_name(third)) {
    if (!outside_item_address(third)) return refuse_parameter(call, "not an item address");
    live = third;
  }
  // Restoring copies what lies in a snapshot; a live item given as a version is refused.
  with_resolved_snapshot_items(
      window, call, {version}, [version, snapshot, third, live](BrowserWindow& w, const std::vector<std::string>&) {
        std::string name = third;
        // The Properties window of the live item asked: its questions go on top of it.
        GtkWindow* asking = nullptr;
        if (live) {
          Ref<GFile> file = adopt(g_file_new_for_uri(version.c_str()));
          GLibPtr<char> base{g_file_get_basename(file.get())};
          name = base ? base.get() : "";
          asking = w.find_child_window([&](GtkWindow* child) {
            return PropertiesWindow::of_widget(GTK_WIDGET(child)) != nullptr && *live == gtk_widget_get_name(GTK_WIDGET(child));
          });
        }
        const RestoreRequest request{version, snapshot, name};
        if (live && w.preferences_snapshot().restore_over_original) return restore_over_original(w, request, *live, asking);
        restore_version_copy(w, request, asking);
      });
}

}  // namespace tw
