// How wide the sidebar and the content may be, the sidebar divider's keyboard face, and when the
// details pane shows at all. Free functions of the window, beside the layout actions that use them.
#pragma once

#include <gtk/gtk.h>

#include <optional>

namespace tw {

class BrowserWindow;

inline constexpr int kSidebarKeyStep = 10;
inline constexpr int kSidebarShiftKeyStep = 40;

// The largest sidebar width for a workspace of that width beside a details pane of that width
// (0 when hidden): it leaves 300 pixels to the rest, within 140 and 560.
int sidebar_max_for(int workspace_width, int details_width);
// None before the workspace has a width.
std::optional<int> sidebar_max_width(BrowserWindow& window);
// Clamps, moves the divider and stores the width.
void set_sidebar_width(BrowserWindow& window, int pixels);
// Home, Left and Right (and their keypad forms) move the divider; true when the key was used.
bool sidebar_resizer_key(BrowserWindow& window, guint keyval, bool shift);
// The width left for the content; the fallback while the workspace has no width yet.
int pane_width_limit(BrowserWindow& window, int fallback);

// Both off, or one off and the other missing, hides it; otherwise it shows only in windows wider
// than 960 pixels (width classes 0 to 2).
bool details_pane_wanted(std::optional<bool> details, std::optional<bool> preview, int width_class);
// Follows "details-pane", "preview-pane" and the window's width; a hidden pane hands the focus back
// to the items.
void sync_details_pane_from_action(BrowserWindow& window);

// The paned's divider handle: the child that is neither its start nor its end child.
GtkWidget* paned_handle_widget(GtkPaned* paned);

}  // namespace tw
