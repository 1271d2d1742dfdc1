#include "tw-app/window/folder_pane/selection_tracking.hpp"

#include <limits>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/startup_trace/crash_log.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/actions/view.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_bar_state.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/details_pane/details_request.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/tab_strip/tab_views.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {
namespace {

constexpr const char* kQueuedKey = "tw-details-update-queued";

bool current_entry_searches(BrowserWindow& window) {
  const TabState* tab = window.tabs().active_tab();
  return tab != nullptr && tab->history.current_search_step().has_value();
}

std::uint32_t capped(guint n) { return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max() : n; }

}  // namespace

void store_selection_in_tab(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  std::vector<std::string> uris = uris_of_items(FolderPane::of(pane).model().selected_items());
  TabState* tab = window.tabs().active_tab();
  if (tab == nullptr) return;
  // A restore that was asked for owns the list until the listing applies it; any other list is
  // an older selection (its load may have been stopped) and gives way to the present one.
  if (tab->selection_pending) return;
  tab->selection = std::move(uris);
}

std::optional<ThisPcTiles> this_pc_selection(BrowserWindow& window) {
  if (window.tabs().active_tab() == nullptr) return std::nullopt;
  const std::string address = window.current_location();
  if (address.empty() || classify_location_text(address) != PageKind::ThisPc) return std::nullopt;
  if (current_entry_searches(window)) return std::nullopt;
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return std::nullopt;
  return this_pc_selected_tiles(GTK_WIDGET(FolderPane::of(pane).landing()));
}

namespace {

// The one described item is remote when it or what it points to is: a Recent entry or a link
// to a share, a server or a network mount.
bool points_somewhere_remote(TwFileItem* item) {
  const Entry& entry = file_item::entry(item).entry;
  return location_is_remote(entry.uri) || (entry.meta.recent_target && location_is_remote(*entry.meta.recent_target)) ||
         (entry.target_uri && location_is_remote(*entry.target_uri));
}

}  // namespace

std::optional<DetailsRequest> details_request_for_selection(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  if (window.tabs().active_tab() == nullptr || pane == nullptr) return std::nullopt;
  FolderPane& p = FolderPane::of(pane);
  Ref<TwFileItem> hovered = share(DetailsPane::hovered_item(window.parts().details_pane));
  const std::string address = window.current_location();
  const std::optional<ThisPcTiles> drives = this_pc_selection(window);
  std::uint32_t count = 0;
  if (drives) count = drives->tile_count;
  else if (classify_location_text(address) == PageKind::Home && !current_entry_searches(window) &&
           gtk_widget_has_css_class(GTK_WIDGET(p.landing()), "home-favorites-shown"))
    count = 0;
  else if (!SearchBox::has_search_text(window.parts().search_box) && !current_entry_searches(window) &&
           p.loading() != nullptr)
    // The folder's own items: rows of folders opened in place below them do not count.
    count = p.model().count_matching(p.loading()->store());
  else
    count = capped(p.item_count());
  const Environment env = location_environment(window);
  DetailsRequest request =
      // The folder by its name, as lists of places title it ("Home" for the home folder), not its whole path.
      DetailsRequest::create(hovered, p.model().selected_summary(), address, location_home_title(env, address), count);
  TwFileItem* first = request.first_item();
  request.remote = location_is_remote(address) || (request.described_count() == 1 && points_somewhere_remote(first));
  request.remote_previews = window.preferences_snapshot().view_options.remote_previews;
  // An SMB location also names the window's mapped network drives.
  if (const auto scheme = address_scheme(address); scheme && location_scheme_kind(scheme->scheme) == SchemeKind::Smb)
    for (const MappedDrive& drive : network_drive_commands(window)) request.mapped_drives.push_back(drive.address);
  if (request.described_count() == 0 && window.context() != nullptr)
    for (const KnownFolder& folder : AppContext::of(window.context()).known_folders) request.known_folders.push_back(folder.path);
  if (request.described_count() == 0 && !drives) request.location_art = LocationArtOf(window, env)(address);
  if (request.described_count() == 1 && request.title == file_item::entry(first).entry.name)
    request.title = file_item::shown_name(first, window.extensions_shown());
  if (drives && !hovered) request.describe_drives(drives->selected);
  return request;
}

bool update_details_for_selection(BrowserWindow& window) {
  TwDetailsPane* details = window.parts().details_pane;
  if (details == nullptr) program_fault("constructed builds the parts");
  // A fault inside is recorded; the pane keeps what it showed and the window goes on.
  return run_guarded("the details pane", [&] {
    if (auto request = details_request_for_selection(window)) DetailsPane::show(details, std::move(*request));
  });
}

void queue_details_update(BrowserWindow& window) {
  GObject* object = G_OBJECT(window.widget());
  if (g_object_get_data(object, kQueuedKey) != nullptr) return;
  g_object_set_data(object, kQueuedKey, GINT_TO_POINTER(1));
  auto* weak = new WeakObject<TwBrowserWindow>(window.widget());
  // Just after the frame's layout: many changes in one frame make one request.
  g_idle_add_full(
      GDK_PRIORITY_REDRAW + 10,
      +[](gpointer data) -> gboolean {
        if (Ref<TwBrowserWindow> alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock()) {
          g_object_set_data(G_OBJECT(alive.get()), kQueuedKey, nullptr);
          update_details_for_selection(BrowserWindow::of(alive.get()));
        }
        return G_SOURCE_REMOVE;
      },
      weak, +[](gpointer data) { delete static_cast<WeakObject<TwBrowserWindow>*>(data); });
}

}  // namespace tw
