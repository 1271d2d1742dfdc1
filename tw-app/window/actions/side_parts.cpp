/*
 * Shares the window's width between the sidebar, the content and the details pane, and applies the
 * result to the workspace, a GtkPaned whose divider position is the sidebar's width. Divider keys
 * end in set_sidebar_width, which limits the request by the current sizes before it moves the
 * divider and saves. Functions on plain numbers hold the rules; those that take a window read its
 * widgets and action states and feed them in. A widget's width is 0 until GTK has laid it out, so
 * the width functions have an answer for that case too.
 */
#include "tw-app/window/actions/side_parts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tw-app/resizer_control/resizer_control.hpp"
#include "tw-app/text_size/layout_change.hpp"
#include "tw-app/text_size/text_size.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/width_class.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/base/saturate.hpp"

namespace tw {
namespace {

// Depends on the text size preference, read afresh on each call, so the Home key and
// pane_width_limit follow a changed text size.
int window_default_sidebar_width(BrowserWindow& window) {
  return default_sidebar_width(TextSize::from_percent(window.preferences_snapshot().text_size).scale());
}

// An action without a state, or with one of another type, gives nullopt rather than false;
// details_pane_wanted treats the two differently. g_action_get_state hands over a reference, so
// the value is read first and the variant released after.
std::optional<bool> boolean_state(BrowserWindow& window, WindowAction action) {
  GVariant* state = g_action_get_state(G_ACTION(window.simple_action(action)));
  std::optional<bool> out;
  if (state != nullptr && g_variant_is_of_type(state, G_VARIANT_TYPE_BOOLEAN)) out = g_variant_get_boolean(state);
  if (state != nullptr) g_variant_unref(state);
  return out;
}

}  // namespace

int sidebar_max_for(int workspace_width, int details_width) {
  // A workspace of 1000 beside details of 250 leaves 450. One of 400 without details gives 100,
  // which is raised to 140.
  const long m = static_cast<long>(workspace_width) - details_width - 300;
  return static_cast<int>(std::min(m >= 141 ? m : 140L, static_cast<long>(kSidebarDefaultLimit)));
}

std::optional<int> sidebar_max_width(BrowserWindow& window) {
  GtkWidget* workspace = GTK_WIDGET(window.parts().workspace);
  const int width = gtk_widget_get_width(workspace);
  if (width == 0) return std::nullopt;
  GtkWidget* details = GTK_WIDGET(window.parts().details_pane);
  // A hidden details pane takes no room, so it counts as 0 whatever width it had before.
  const int details_width = details != nullptr && gtk_widget_get_visible(details) ? gtk_widget_get_width(details) : 0;
  return sidebar_max_for(width, details_width);
}

void set_sidebar_width(BrowserWindow& window, int pixels) {
  // The clamped width is both shown and saved, so the stored value matches the divider and not the
  // raw request.
  const int width = sidebar_width_for(pixels, sidebar_max_width(window));
  gtk_paned_set_position(window.parts().workspace, width);
  save_layout_change(window, LayoutChange::width(LayoutChange::Kind::SidebarWidth, width));
}

// With the divider at 200, Left asks for 190 and Shift+Left for 160. A used key answers true even
// when the clamp leaves the divider where it was.
bool sidebar_resizer_key(BrowserWindow& window, guint keyval, bool shift) {
  const int step = shift ? kSidebarShiftKeyStep : kSidebarKeyStep;
  const int position = gtk_paned_get_position(window.parts().workspace);
  switch (keyval) {
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: set_sidebar_width(window, window_default_sidebar_width(window)); return true;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: set_sidebar_width(window, position - step); return true;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: set_sidebar_width(window, position + step); return true;
    default: return false;
  }
}

int pane_width_limit(BrowserWindow& window, int fallback) {
  GtkPaned* workspace = window.parts().workspace;
  int width = gtk_widget_get_width(GTK_WIDGET(workspace));
  if (width < 1) width = fallback;
  GtkWidget* sidebar = GTK_WIDGET(window.parts().sidebar);
  if (sidebar == nullptr || !gtk_widget_get_visible(sidebar)) return width;
  // The width the sidebar wants, not the one a narrow window has cut it to for now.
  const int sidebar_width = remembered_sidebar_width(window).value_or(window_default_sidebar_width(window));
  int handle = 0;
  graphene_rect_t bounds;
  // The handle is measured in its own coordinates, since only its size matters. A workspace of
  // 1000 with a sidebar of 240 and a handle of 6 leaves 754.
  if (GtkWidget* h = paned_handle_widget(workspace); h != nullptr && gtk_widget_compute_bounds(h, h, &bounds))
    handle = saturated_round(bounds.size.width);
  return width - sidebar_width - handle;
}

bool details_pane_wanted(std::optional<bool> details, std::optional<bool> preview, int width_class) {
  // An empty optional is not equal to false, so a missing state has to be tested by itself. With
  // both states missing nothing hides the pane, and the width class alone decides.
  const bool hidden = (details == false && preview == false) || (details == false && !preview) ||
                      (preview == false && !details);
  return !hidden && width_class < 3;
}

void sync_details_pane_from_action(BrowserWindow& window) {
  GtkWidget* pane = GTK_WIDGET(window.parts().details_pane);
  if (pane == nullptr) return;
  const bool shown = details_pane_wanted(boolean_state(window, WindowAction::DetailsPane),
                                         boolean_state(window, WindowAction::PreviewPane),
                                         window_width_class(gtk_widget_get_width(GTK_WIDGET(window.widget()))));
  // The focus is looked up before the pane is hidden, while the focused widget can still be found
  // inside it.
  if (!shown) {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.widget()));
    // The focus leaves the closing pane for the active pane's items.
    if (focus != nullptr && gtk_widget_is_ancestor(focus, pane)) {
      if (TwFolderPane* active = active_pane(window); active != nullptr) FolderPane::of(active).focus_items();
    }
  }
  gtk_widget_set_visible(pane, shown);
}

// GtkPaned has no public getter for its handle, so it is found by elimination among the direct
// children.
GtkWidget* paned_handle_widget(GtkPaned* paned) {
  GtkWidget* start = gtk_paned_get_start_child(paned);
  GtkWidget* end = gtk_paned_get_end_child(paned);
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(paned)); child != nullptr;
       child = gtk_widget_get_next_sibling(child))
    if (child != start && child != end) return child;
  return nullptr;
}

}  // namespace tw
