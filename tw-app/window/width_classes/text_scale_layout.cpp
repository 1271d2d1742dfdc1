/*
 * Fits a window's sidebar, details pane, icon grids and detail columns to the text scale and the
 * window's width. One path lays the parts out afresh from defaults or stored widths; another
 * follows a text-size change and leaves a sidebar width alone if the user chose it. To tell the
 * two kinds of width apart, the scale of the last sidebar layout is kept on the window's widget,
 * and both paths, like the first positioning, renew it. Changes of the window's width take a path
 * of their own, through a single queued idle call.
 */
#include "tw-app/window/width_classes/text_scale_layout.hpp"

#include <optional>
#include <string>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/details/stored_widths.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/text_size/text_size.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/theme/skin.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/width_classes/width_classes.hpp"
#include "tw-app/window/actions/side_parts.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/pane_view/column_geometry.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-core/grouping/grouping.hpp"
#include "tw-core/settings/model/settings.hpp"

namespace tw {

namespace {

constexpr const char* kSidebarScaleKey = "tw-sidebar-text-scale";
constexpr const char* kRefitPendingKey = "tw-details-refit-pending";

// The scale the sidebar's width was last laid out for (0 before any).
double sidebar_scale(BrowserWindow& window) {
  auto* kept = static_cast<double*>(g_object_get_data(G_OBJECT(window.widget()), kSidebarScaleKey));
  // The 0 for "never laid out" is also what window_text_scale gives for a window without a
  // context.
  return kept != nullptr ? *kept : 0;
}

void keep_sidebar_scale(BrowserWindow& window, double scale) {
  // Storing a new value under the same key runs the delete function on the old one, so repeated
  // calls do not pile up.
  g_object_set_data_full(G_OBJECT(window.widget()), kSidebarScaleKey, new double(scale),
                         +[](gpointer data) { delete static_cast<double*>(data); });
}

// The widths the settings keep for what the pane shows (its folder's record, else the defaults).
std::optional<StoredColumnWidths> stored_widths_of(BrowserWindow& window, const Preferences& prefs, TwFolderPane* pane) {
  // The address is empty while the pane lists no folder; the default view's widths then apply.
  const std::string address = FolderPane::of(pane).listed_address();
  // Kept in a local because the call below gets only a string_view into it.
  const auto downloads = address.empty() ? std::nullopt : downloads_folder_address(window);
  const ViewProperties view =
      address.empty() ? default_folder_view_for(prefs, address)
                      : folder_view_for_location(prefs, address,
                                                 downloads ? std::optional<std::string_view>(*downloads) : std::nullopt);
  if (!view.column_widths) return std::nullopt;
  return stored_column_widths(*view.column_widths);
}

// The look's effective step (the default step for a window without a context).
unsigned window_text_step(BrowserWindow& window) {
  TwAppContext* context = window.context();
  if (context == nullptr) return TextSize::kDefaultStep;
  return Skin::of(AppContext::of(context).skin()).effective_text_size_step().step();
}

// The icon grid fits its columns to cells of the text size.
void set_grid_text_size(BrowserWindow& window, TwFolderPane* pane) {
  if (TwIconView* icons = FolderPaneWidget::icon_view(pane)) IconView::set_text_size(icons, window_text_step(window));
}

void apply_stored_widths(BrowserWindow& window, const Preferences& prefs, TwFolderPane* pane, double scale,
                         StoredWidths widths) {
  // Done before the check for a details view, so that a pane without one still gets its grid
  // sized.
  set_grid_text_size(window, pane);
  TwDetailsView* view = FolderPaneWidget::details_view(pane);
  if (view == nullptr) return;
  DetailsView::set_text_scale(view, scale);
  // Passing no widths covers two cases: the caller did not ask for the stored ones, or the
  // settings keep none for this folder.
  DetailsView::apply_column_widths(
      view, widths == StoredWidths::FromSettings ? stored_widths_of(window, prefs, pane) : std::nullopt);
}

}  // namespace

double window_text_scale(BrowserWindow& window) {
  TwAppContext* context = window.context();
  if (context == nullptr) return 0;
  return Skin::of(AppContext::of(context).skin()).effective_text_size_step().scale();
}

// Reads the look's text_size_step, where window_text_scale reads the effective step, so the two
// must not be swapped. Without a context this gives 1.0, not 0.
double text_size_factor(BrowserWindow& window) {
  TwAppContext* context = window.context();
  if (context == nullptr) return 1.0;
  return Skin::of(AppContext::of(context).skin()).text_size_step().scale();
}

int first_sidebar_position(BrowserWindow& window, std::optional<std::int64_t> saved) {
  const double scale = window_text_scale(window);
  // Kept from the start, so that the first text-size change has an old scale to compare the
  // sidebar with.
  keep_sidebar_scale(window, scale);
  return first_sidebar_width(saved, scale);
}

// Resets the sidebar and the details pane even where the user had resized them; `widths` decides
// only about the detail columns.
void apply_text_scale_layout(BrowserWindow& window, StoredWidths widths) {
  const double scale = window_text_scale(window);
  keep_sidebar_scale(window, scale);
  gtk_paned_set_position(window.parts().workspace, default_sidebar_width(scale));
  DetailsPane::reset_width(window.parts().details_pane);
  // One snapshot for the whole loop, so that the panes are laid out from the same settings.
  const Preferences prefs = window.preferences_snapshot();
  for (TwFolderPane* pane : window.panes()) apply_stored_widths(window, prefs, pane, scale, widths);
}

void refit_details_width(BrowserWindow& window) {
  TwDetailsPane* pane = window.parts().details_pane;
  if (pane == nullptr) return;
  const int width = gtk_widget_get_width(GTK_WIDGET(window.widget()));
  // A window that has not been allocated yet has width 0, from which no default width can be
  // worked out; only the limits are applied.
  if (width < 1) return DetailsPane::apply_width_limits(pane);
  // The look's step, not the stored preference: a text-size command changes the look first.
  DetailsPane::set_requested_width(pane, details_pane_default_width(width, text_size_factor(window),
                                                                    DetailsPane::user_width(pane),
                                                                    pane_width_limit(window, width)));
}

void follow_text_size(BrowserWindow& window) {
  const double scale = window_text_scale(window);
  rescale_window_details_columns(window, scale);
  for (TwFolderPane* pane : window.panes()) set_grid_text_size(window, pane);
  GtkPaned* workspace = window.parts().workspace;
  // Must be read before the next line overwrites it. Afterwards the old and new scales would be
  // equal, and a sidebar at the old default could not be recognised.
  const double old_scale = sidebar_scale(window);
  keep_sidebar_scale(window, scale);
  refit_details_width(window);
  // A width the user chose stays; one at the old default moves to the new default.
  if (auto move = sidebar_after_text_size(gtk_paned_get_position(workspace), old_scale, scale, sidebar_max_width(window)))
    gtk_paned_set_position(workspace, move->position);
  // The This PC page sizes its tiles for the text size as it builds them: the pages are drawn again.
  update_pane_environments(window);
}

void follow_window_width(BrowserWindow& window) {
  GObject* object = G_OBJECT(window.widget());
  // A refit is already queued and will read the width current at that time: three calls before the
  // loop is idle lead to one refit.
  if (g_object_get_data(object, kRefitPendingKey) != nullptr) return;
  g_object_set_data(object, kRefitPendingKey, GINT_TO_POINTER(1));
  // The idle call owns this weak reference and frees it through its destroy function, also when
  // the window is gone by then.
  auto* weak = new WeakObject<TwBrowserWindow>(window.widget());
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        Ref<TwBrowserWindow> alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock();
        if (!alive) return G_SOURCE_REMOVE;
        // Cleared before the refit, so that a width change during it can queue another one.
        g_object_set_data(G_OBJECT(alive.get()), kRefitPendingKey, nullptr);
        refit_details_width(BrowserWindow::of(alive.get()));
        // Runs after the details pane has been refitted, so the sidebar is clamped against the
        // pane's new width.
        clamp_sidebar_to_room(BrowserWindow::of(alive.get()));
        return G_SOURCE_REMOVE;
      },
      weak, +[](gpointer data) { delete static_cast<WeakObject<TwBrowserWindow>*>(data); });
}

// For a single pane: the sidebar, the details pane and the kept scale stay untouched, unlike in
// apply_text_scale_layout.
void apply_start_column_widths(BrowserWindow& window, TwFolderPane* pane) {
  apply_stored_widths(window, window.preferences_snapshot(), pane, window_text_scale(window), StoredWidths::FromSettings);
}

void fit_details_column(BrowserWindow& window, std::string_view column) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  TwDetailsView* view = FolderPaneWidget::details_view(pane);
  FolderPane& folder = FolderPane::of(pane);
  // A pane can have a details view without showing it, so the column view must also be the one
  // that displays the items. During any state other than a listing the command does nothing.
  if (view == nullptr || folder.state() != PaneState::Listing ||
      folder.items_view() != GTK_WIDGET(DetailsView::column_view(view)))
    return;
  if (column == "all") return DetailsView::fit_all_columns(view);
  // A name that is neither "all" nor a known column id is ignored.
  if (const auto id = column_from_id(column)) DetailsView::fit_column(view, *id);
}

}  // namespace tw
