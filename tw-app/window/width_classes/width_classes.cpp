/*
 * Turns a width class from 0 to 4 into cumulative style classes on the window's widget and hands
 * the class on to the window's parts. Those style classes double as the stored state: the pane and
 * settings functions read them back instead of taking the class, so they must be set first. The
 * details pane's width is plain arithmetic on its arguments, and centring a split stands on its
 * own.
 */
#include "tw-app/window/width_classes/width_classes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/window/actions/side_parts.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-core/base/saturate.hpp"

namespace tw {

namespace {

// The pane and settings functions below pick entries 3 and 2 by position, so a new row must not
// shift them.
constexpr std::pair<int, std::string_view> kBounds[] = {{1, "max-1190"}, {2, "max-1050"}, {3, "max-960"}, {4, "max-680"}};

}  // namespace

// Class 2 gives max-1190 and max-1050, class 0 gives nothing. The views point at string literals,
// so they stay valid after the call.
std::vector<std::string_view> width_class_style_classes(int width_class) {
  std::vector<std::string_view> out;
  for (const auto& [number, name] : kBounds)
    if (number <= width_class) out.push_back(name);
  return out;
}

int width_class_tab_width(int width_class) {
  static constexpr int kWidths[] = {215, 215, 215, 180, 150};
  return kWidths[std::clamp(width_class, 0, 4)];
}

void apply_width_class(BrowserWindow& window, int width_class) {
  GtkWidget* widget = GTK_WIDGET(window.widget());
  // All four come off first, so that going from class 4 back to 1 leaves max-1190 alone.
  for (const auto& [number, name] : kBounds) gtk_widget_remove_css_class(widget, std::string(name).c_str());
  for (std::string_view name : width_class_style_classes(width_class)) gtk_widget_add_css_class(widget, std::string(name).c_str());
  sync_details_pane_from_action(window);
  const BrowserWindowParts& parts = window.parts();
  if (parts.search_box != nullptr) gtk_widget_set_visible(GTK_WIDGET(parts.search_box), width_class != 4);
  if (parts.command_bar != nullptr) CommandBar::set_compact_labels(parts.command_bar, width_class);
  if (parts.tab_strip != nullptr) TabStrip::follow_width_class(parts.tab_strip, width_class);
  for (TwFolderPane* pane : window.panes()) apply_width_class_to_pane(window, pane);
  if (parts.settings_page != nullptr) apply_width_class_to_settings(window, parts.settings_page);
  update_pane_environments(window);
}

void apply_width_class_to_settings(BrowserWindow& window, TwSettingsPage* page) {
  // Narrow from the third class on; the classes a window wears are cumulative.
  const bool narrow = gtk_widget_has_css_class(GTK_WIDGET(window.widget()), std::string(kBounds[2].second).c_str());
  SettingsPage::set_narrow(page, narrow);
}

void apply_width_class_to_pane(BrowserWindow& window, TwFolderPane* pane) {
  // The narrowest class's own style class tells the class last applied.
  const bool narrow = gtk_widget_has_css_class(GTK_WIDGET(window.widget()), std::string(kBounds[3].second).c_str());
  if (TwDetailsView* details = FolderPaneWidget::details_view(pane)) DetailsView::set_narrow(details, narrow);
}

int details_pane_default_width(int window_width, double text_factor, std::optional<int> user_width,
                               std::optional<int> side_part_limit) {
  // The user's width ignores window width and text size: 400 with a limit of 650 gives 350, with a
  // limit of 400 the floor of 180.
  if (user_width) {
    int width = *user_width;
    if (side_part_limit) width = std::min(width, *side_part_limit - 300);
    return std::max(width, 180);
  }
  // 180 up to a window of 961, 207 at 1075, 235 at 1190, then a step to 262. Multiplying before
  // the integer division keeps the slope.
  const int base = window_width > 1190 ? 262 : 180 + (std::max(window_width, 961) - 961) * 55 / 229;
  const int clamped = saturated_round(base * std::max(text_factor, 1.0));
  // Larger text may widen the pane only while 510 remain for the rest, but never pushes it below
  // the base: a 700 window at factor 1.5 wants 270 and gets 190.
  return std::min(clamped, std::max(window_width - 510, base));
}

void centre_split(GtkPaned* split) {
  const int width = gtk_widget_get_width(GTK_WIDGET(split));
  if (width > 0) {
    gtk_paned_set_position(split, width / 2);
    return;
  }
  // The handler needs its own id to disconnect after the first real width, so that later moves of
  // the divider are kept. The id lives on the heap and is deleted with the closure, even if the
  // split goes before it gets a width.
  auto* handler = new gulong(0);
  *handler = g_signal_connect_data(
      split, "notify::max-position", G_CALLBACK(+[](GtkPaned* p, GParamSpec*, gpointer data) {
        const int w = gtk_widget_get_width(GTK_WIDGET(p));
        if (w < 1) return;
        gtk_paned_set_position(p, w / 2);
        g_signal_handler_disconnect(p, *static_cast<gulong*>(data));
      }),
      handler, +[](gpointer data, GClosure*) { delete static_cast<gulong*>(data); }, GConnectFlags(0));
}

}  // namespace tw
