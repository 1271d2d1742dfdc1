// What a window's width class changes: the "max-…" style classes for the stylesheet, the
// search box, the command bar's labels, narrow details views and the settings page's narrow
// layout; and the details pane's default width for a window width.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string_view>
#include <vector>

G_BEGIN_DECLS
typedef struct _TwFolderPane TwFolderPane;
typedef struct _TwSettingsPage TwSettingsPage;
G_END_DECLS

namespace tw {

class BrowserWindow;

// The style classes a window of the class carries.
[[nodiscard]] std::vector<std::string_view> width_class_style_classes(int width_class);
// The tab width of a class, for the tab layout.
[[nodiscard]] int width_class_tab_width(int width_class);
void apply_width_class(BrowserWindow& window, int width_class);
// The pane's details view as the class last applied to the window wants it.
void apply_width_class_to_pane(BrowserWindow& window, TwFolderPane* pane);
// The settings page's layout as the class last applied to the window wants it.
void apply_width_class_to_settings(BrowserWindow& window, TwSettingsPage* page);

// The details pane's width: a width the user set (kept inside the side-part limit less 300,
// at least 180), else a base that grows with the window and the text size.
[[nodiscard]] int details_pane_default_width(int window_width, double text_factor, std::optional<int> user_width,
                                             std::optional<int> side_part_limit);

// Puts the divider in the middle, now or once the split first has a width.
void centre_split(GtkPaned* split);

}  // namespace tw
