#include "tw-app/window/actions/view.hpp"
#include "tw-app/window/picker/picker_footer.hpp"
#include "tw-app/window/tab_strip/tab_views.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <utility>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-core/base/saturate.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/folder_view/icon_size.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/selection_tracking.hpp"
#include "tw-app/window/folder_pane/type_to_select.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/location/address.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/actions/view_menus.hpp"
#include "tw-app/window/file_ops/view_menu_popup.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/gallery_locations.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-core/drives/mount_table.hpp"

namespace tw {

namespace {

constexpr std::uint64_t kLargePreviewLimit = 52428800;  // 50 MiB

// Once per process: the thumbnail cache folders are looked at and the picture loaders are
// prepared on a thread of their own, so the first thumbnails do not pay for it.
void warm_up_thumbnails_once() {
  static bool done = false;
  if (std::exchange(done, true)) return;
  try {
    std::thread([] {
      pthread_setname_np(pthread_self(), "tw-picture-warm");
      const std::string cache = g_get_user_cache_dir();
      for (const char* size : {"normal", "large", "x-large"}) {
        const std::string folder = cache + "/thumbnails/" + size;
        (void)g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR);
      }
      GSList* formats = gdk_pixbuf_get_formats();
      g_slist_free(formats);
    }).detach();
  } catch (...) {
    // Without the thread the first thumbnails only start a little later.
  }
}

template <typename F>
void for_each_pane(BrowserWindow& window, F&& f) {
  for (TwFolderPane* pane : window.panes())
    if (pane != nullptr) f(pane);
}

}  // namespace

bool location_is_remote(std::string_view address) {
  const auto parts = parse_address(address);
  if (!parts) return false;
  switch (location_scheme_kind(parts->scheme)) {
    case SchemeKind::Smb:
    case SchemeKind::Device:
    case SchemeKind::Server:
    case SchemeKind::Cloud:
      return true;
    case SchemeKind::Local:
      break;
    default:
      return false;
  }
  const std::string text(address);
  auto file = Ref<GFile>::adopt(address_scheme(address) ? g_file_new_for_uri(text.c_str())
                                                         : g_file_new_for_path(text.c_str()));
  gchar* path = g_file_get_path(file.get());
  if (path == nullptr) return false;
  const std::string local = path;
  g_free(path);
  // The mount table only: a hung network server cannot stall the window here.
  const auto mount = mount_holding(local);
  return mount && is_network_file_system(mount->fs_type);
}

void apply_view_options(BrowserWindow& window) {
  const Preferences prefs = window.preferences_snapshot();
  const ViewOptions& options = prefs.view_options;
  // A pane makes its cells when it first lists: it takes the window's cell switches then.
  const bool checks = bool_state(window, WindowAction::ItemCheckBoxes);
  const ExtensionVisibility extensions =
      window.extensions_shown() ? ExtensionVisibility::Shown : ExtensionVisibility::Hidden;
  set_file_icon_overrides(prefs.file_icons);
  ArtImage::set_lock_emblems(prefs.lock_emblems);
  for_each_pane(window, [&](TwFolderPane* pane) {
    if (const auto owners = FolderPaneWidget::cell_owners(pane)) {
      owners->sync_file_icons();
      if (owners->hides_item_checks() == checks) owners->set_item_checks_shown(checks);
      if (owners->extensions != extensions) {
        owners->extensions = extensions;
        owners->refresh_accessible_labels();
      }
    }
    const bool remote = location_is_remote(FolderPane::of(pane).listed_address());
    PreviewPolicy policy;
    policy.shown = options.show_previews && (options.remote_previews || !remote);
    if (options.skip_large_previews) policy.size_limit = kLargePreviewLimit;
    policy.remote = options.remote_previews;
    policy.pictures = options.preview_pictures;
    policy.videos = options.preview_videos;
    policy.documents = options.preview_documents;
    policy.folder_on_network = remote;
    policy.type_overlays = !prefs.hide_type_overlay;
    if (policy.shown) warm_up_thumbnails_once();
    const auto owners = FolderPaneWidget::cell_owners(pane);
    if (owners) owners->set_previews(policy);
    const bool counts = options.count_folder_items && !remote;
    if (owners) {
      owners->counts_items = counts;
      owners->hides_infotips = prefs.hide_infotips;
    }
    if (TwDetailsView* details = FolderPaneWidget::details_view(pane)) {
      DetailsView::set_counts_items(details, counts);
      DetailsView::set_exact_dates(details, prefs.absolute_dates);
    }
    FolderPane::of(pane).model().set_folder_links_with_folders(prefs.sort_folder_shortcuts_with_folders);
  });
  // The details pane draws its art outside the cells: a change of the icon choices or of the
  // lock badges redraws it for the same selection. The first pass only records the generation.
  constexpr const char* kSeenKey = "tw-icon-generation-seen";
  GObject* object = G_OBJECT(window.widget());
  const std::uintptr_t now = std::uintptr_t(file_icon_generation()) + 1;
  const auto seen = reinterpret_cast<std::uintptr_t>(g_object_get_data(object, kSeenKey));
  if (seen != now) {
    g_object_set_data(object, kSeenKey, reinterpret_cast<gpointer>(now));
    if (seen != 0) update_details_for_selection(window);
  }
}

void set_show_hidden(BrowserWindow& window, bool show) {
  bool changed = false;
  for_each_pane(window, [&](TwFolderPane* pane) { changed = FolderPane::of(pane).model().set_show_hidden(show) || changed; });
  window.set_action_state(WindowAction::Hidden, g_variant_new_boolean(show));
  if (!changed) return;
  // The page follows the new count: a folder of hidden items alone is empty, or no longer.
  update_loading_controls(window);
  (void)update_details_for_selection(window);
  // The gallery leaves hidden folders out while reading, so it is read again.
  refresh_gallery(window);
}

namespace {

constexpr const char* kHiddenWritesKey = "tw-hidden-writes";

// The values of "hidden" this window stored and has not yet read back, oldest first.
std::deque<bool>& hidden_writes(BrowserWindow& window) {
  GObject* object = G_OBJECT(window.widget());
  auto* writes = static_cast<std::deque<bool>*>(g_object_get_data(object, kHiddenWritesKey));
  if (writes == nullptr) {
    writes = new std::deque<bool>;
    g_object_set_data_full(object, kHiddenWritesKey, writes, +[](gpointer data) { delete static_cast<std::deque<bool>*>(data); });
  }
  return *writes;
}

}  // namespace

bool hidden_shown_after(BrowserWindow& window, bool preference) {
  std::deque<bool>& writes = hidden_writes(window);
  const bool shown = bool_state(window, WindowAction::Hidden);
  // Our writes come back in order; one read back settles every earlier one.
  if (auto at = std::ranges::find(writes, preference); at != writes.end()) writes.erase(writes.begin(), std::next(at));
  return writes.empty() ? preference : shown;
}

void set_item_check_boxes(BrowserWindow& window, bool on) {
  for_each_pane(window, [&](TwFolderPane* pane) {
    if (const auto owners = FolderPaneWidget::cell_owners(pane)) owners->set_item_checks_shown(on);
  });
}

void set_show_extensions(BrowserWindow& window, bool on) {
  const ExtensionVisibility wanted = on ? ExtensionVisibility::Shown : ExtensionVisibility::Hidden;
  for_each_pane(window, [&](TwFolderPane* pane) {
    const auto owners = FolderPaneWidget::cell_owners(pane);
    if (!owners || owners->extensions == wanted) return;
    owners->extensions = wanted;
    owners->refresh_accessible_labels();
  });
  // The details pane titles one selected file by its shown name.
  queue_details_update(window);
  if (!window.current_location().empty()) {
    update_title(window);
    refresh_tab_strip(window);
  }
  picker_extensions_changed(window);
}

namespace {
constexpr const char* kSeenExtensions = "tw-extensions-preference-seen";
gpointer seen_value(bool shown) { return GINT_TO_POINTER(shown ? 2 : 1); }
}  // namespace

void note_show_extensions_preference(BrowserWindow& window, bool preference) {
  g_object_set_data(G_OBJECT(window.widget()), kSeenExtensions, seen_value(preference));
}

// The switch stores its own changes as the preference, so a preference that has not changed
// since the window last saw it leaves the window's choice as it is.
void follow_show_extensions_preference(BrowserWindow& window, bool preference) {
  const gpointer seen = g_object_get_data(G_OBJECT(window.widget()), kSeenExtensions);
  if (seen != nullptr && seen != seen_value(preference))
    window.set_action_state(WindowAction::FileNameExtensions, g_variant_new_boolean(preference));
  note_show_extensions_preference(window, preference);
}

void set_compact_density(BrowserWindow& window, bool on) {
  GtkWidget* widget = GTK_WIDGET(window.widget());
  if (on) gtk_widget_add_css_class(widget, "compact-density");
  else gtk_widget_remove_css_class(widget, "compact-density");
  for_each_pane(window, [](TwFolderPane* pane) {
    if (TwIconView* icons = FolderPaneWidget::icon_view(pane)) gtk_widget_queue_resize(GTK_WIDGET(icons));
  });
  // The home page's tiles follow the density too.
  update_pane_environments(window);
}

int windows_name_width(double scale) { return name_fixed_width_for(scale); }

void set_windows_name_width(TwDetailsView* view, bool on) { DetailsView::set_name_fixed_width(view, on); }

void activate_view(BrowserWindow& window, const ActionCall& call) {
  const auto text = string_parameter(call.parameter);
  if (!text) return;
  const auto mode = view_mode_from_word(*text);
  if (!mode) return refuse_parameter(call, "no such view");
  // The gallery location shows its own zoom steps only.
  if (TwFolderPane* pane = active_pane(window);
      pane != nullptr && FolderPane::of(pane).gallery_location() &&
      (mode->kind != ViewMode::Kind::Icons || nearest_named_size(mode->icon_size) != mode->icon_size))
    return;
  set_string_state(window, call.action, *text);
  cancel_type_to_select(window);
  if (auto grid = grid_mode_of_view_word(*text)) set_view_keeping_selection(window, *grid);
}

void activate_compact_density(BrowserWindow& window, const ActionCall& call) {
  const bool on = toggle_action_state(window, call);
  set_compact_density(window, on);
  save_layout_change(window, LayoutChange::of(LayoutChange::Kind::CompactView, on));
}

void activate_item_check_boxes(BrowserWindow& window, const ActionCall& call) {
  const bool on = toggle_action_state(window, call);
  set_item_check_boxes(window, on);
  save_layout_change(window, LayoutChange::of(LayoutChange::Kind::SelectionMarker, on));
}

void activate_hidden(BrowserWindow& window, const ActionCall& call) {
  const bool on = toggle_action_state(window, call);
  set_show_hidden(window, on);
  hidden_writes(window).push_back(on);
  PreferencesPatch patch;
  patch.show_hidden = on;
  save_preferences_patch(window, std::move(patch));
}

void activate_file_name_extensions(BrowserWindow& window, const ActionCall& call) {
  const bool on = toggle_action_state(window, call);
  set_show_extensions(window, on);
  save_layout_change(window, LayoutChange::of(LayoutChange::Kind::ShowExtensions, on));
}

void activate_show_sort_menu(BrowserWindow& window, const ActionCall&) {
  popup_menu_for_view(window, sort_menu(view_menu_flags(window)));
}

void activate_show_view_menu(BrowserWindow& window, const ActionCall&) {
  popup_menu_for_view(window, item_menu_view_section(window));
}

}  // namespace tw
