#include "tw-app/window/actions/view.hpp"

#include <algorithm>

#include "tw-app/folder_view/icon_size.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/actions/view_menus.hpp"
#include "tw-app/window/file_ops/view_menu_popup.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"

namespace tw {

void activate_view(BrowserWindow& window, const ActionCall& call) {
  const auto text = string_parameter(call.parameter);
  if (!text) return;
  if (!view_mode_from_word(*text)) return refuse_parameter(call, "no such view");
  set_string_state(window, call.action, *text);
  if (auto mode = grid_mode_of_view_word(*text)) set_view_keeping_selection(window, *mode);
}

void activate_compact_density(BrowserWindow& window, const ActionCall& call) {
  const bool on = toggle_action_state(window, call);
  if (on)
    gtk_widget_add_css_class(GTK_WIDGET(window.widget()), "compact-density");
  else
    gtk_widget_remove_css_class(GTK_WIDGET(window.widget()), "compact-density");
  save_layout_change(window, LayoutChange::of(LayoutChange::Kind::CompactView, on));
}

void activate_item_check_boxes(BrowserWindow& window, const ActionCall& call) {
  const bool on = toggle_action_state(window, call);
  save_layout_change(window, LayoutChange::of(LayoutChange::Kind::SelectionMarker, on));
}

void activate_hidden(BrowserWindow& window, const ActionCall& call) {
  const bool on = toggle_action_state(window, call);
  PreferencesPatch patch;
  patch.show_hidden = on;
  save_preferences_patch(window, std::move(patch));
}

void activate_file_name_extensions(BrowserWindow& window, const ActionCall& call) {
  const bool on = toggle_action_state(window, call);
  save_layout_change(window, LayoutChange::of(LayoutChange::Kind::ShowExtensions, on));
}

void activate_show_sort_menu(BrowserWindow& window, const ActionCall&) {
  popup_menu_for_view(window, sort_menu(view_menu_flags(window)));
}

void activate_show_view_menu(BrowserWindow& window, const ActionCall&) {
  popup_menu_for_view(window, item_menu_view_section(window));
}

}  // namespace tw
