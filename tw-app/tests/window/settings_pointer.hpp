// Settings reached as a person reaches it: the window shown with the keyboard, Settings opened
// with its key, a category picked in the list with the pointer, the page turned with the wheel
// until a control is in sight (its folded group opened first), and the control pressed.
#pragma once

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <format>
#include <string>
#include <vector>

#include "tw-app/settings_page/category_row.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"

namespace tw::testing {

// Shows the window at a size that holds the Settings rows and gives it the keyboard.
inline bool show_with_keyboard(GtkWindow* window, int width = 1300, int height = 860) {
  gtk_window_set_default_size(window, width, height);
  if (!present_and_wait(GTK_WIDGET(window))) return false;
  if (!xdotool("windowfocus --sync " + window_xid(GTK_WIDGET(window)))) return false;
  return wait_for([window] { return bool(gtk_window_is_active(window)); }, 3000);
}

// Opens Settings with its key (Ctrl+,) in the window, which has the keyboard; the page once
// it is on the screen, else null with a failure.
inline TwSettingsPage* open_settings_by_key(BrowserWindow& w) {
  if (!press_keys("ctrl+comma")) return nullptr;
  if (!wait_for([&] { return w.settings_shown() && gtk_widget_get_mapped(GTK_WIDGET(settings_page_of(w))); }, 5000)) {
    ADD_FAILURE() << "Ctrl+, did not show Settings";
    return nullptr;
  }
  return settings_page_of(w);
}

// Clicks the category in the Settings list and waits for its page.
inline bool pick_category(TwSettingsPage* page, SettingsCategory category) {
  for (TwCategoryRow* row : SettingsNavigation::category_rows(page)) {
    if (CategoryRow::category(row) != category) continue;
    // A page just shown still moves while the window takes its size: the row is clicked where it
    // stays.
    const auto where = [&]() -> std::uint64_t {
      graphene_point_t at;
      const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
      if (!gtk_widget_compute_point(GTK_WIDGET(row), GTK_WIDGET(gtk_widget_get_native(GTK_WIDGET(row))), &origin, &at))
        return 0;
      return (std::uint64_t(std::max(0.0F, at.x)) << 32) | std::uint64_t(std::max(0.0F, at.y)) |
             (std::uint64_t(gtk_widget_get_width(GTK_WIDGET(row))) << 48);
    };
    wait_until_unchanged(where, 400, 5000);
    if (!press(GTK_WIDGET(row))) return false;
    const std::string id(settings_category_id(category));
    if (wait_for([&] { return SettingsNavigation::shown(page) == id; }, 5000)) return true;
    ADD_FAILURE() << "the click on the category showed " << SettingsNavigation::shown(page) << ", not " << id;
    return false;
  }
  ADD_FAILURE() << "no such category in the list";
  return false;
}

// Turns the wheel over the page until the widget lies inside the page's view and the window's,
// with nothing over it.
inline bool wheel_into_sight(GtkWidget* widget) {
  // The page's own scrolled window: the outermost one.
  GtkWidget* scrolled = nullptr;
  for (GtkWidget* at = widget; at != nullptr; at = gtk_widget_get_parent(at))
    if (GTK_IS_SCROLLED_WINDOW(at)) scrolled = at;
  if (scrolled == nullptr) return true;
  // A page just shown is laid out over the next frames.
  wait_for([&] { return gtk_widget_get_height(widget) > 0; }, 3000);
  const auto in_sight = [&] {
    graphene_rect_t b;
    if (!gtk_widget_compute_bounds(widget, scrolled, &b)) return false;
    if (b.origin.y < 0 || b.origin.y + b.size.height > gtk_widget_get_height(scrolled) || b.size.height <= 0) return false;
    GtkWidget* native = GTK_WIDGET(gtk_widget_get_native(widget));
    if (!gtk_widget_compute_bounds(widget, native, &b) || b.origin.y < 0 ||
        b.origin.y + b.size.height > gtk_widget_get_height(native))
      return false;
    // And nothing lies over it (a toast at the window's foot).
    GtkWidget* picked = gtk_widget_pick(native, b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2, GTK_PICK_DEFAULT);
    return picked == widget || (picked != nullptr && gtk_widget_is_ancestor(picked, widget));
  };
  for (int turn = 0; turn < 80 && !in_sight(); ++turn) {
    graphene_rect_t b;
    GtkWidget* window = GTK_WIDGET(gtk_widget_get_native(widget));
    const bool below = !gtk_widget_compute_bounds(widget, window, &b) || b.origin.y > gtk_widget_get_height(window) / 2.0F;
    GtkNative* native = gtk_widget_get_native(scrolled);
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(native, &dx, &dy);
    const graphene_point_t middle = GRAPHENE_POINT_INIT(gtk_widget_get_width(scrolled) / 2.0F, gtk_widget_get_height(scrolled) / 2.0F);
    graphene_point_t at;
    if (!gtk_widget_compute_point(scrolled, GTK_WIDGET(native), &middle, &at)) return false;
    const std::string xid = window_xid(GTK_WIDGET(native));
    if (!xdotool_while_looping(
            std::format("mousemove --window {} {} {} click {}", xid, int(at.x + dx), int(at.y + dy), below ? 5 : 4)))
      return false;
    wait_for([] { return false; }, 60);
  }
  // The page settles after the last turn.
  wait_for([] { return false; }, 300);
  if (in_sight()) return true;
  ADD_FAILURE() << "the wheel never brought the " << G_OBJECT_TYPE_NAME(widget) << " into sight";
  return false;
}

// Opens the folded group that holds the widget with its heading, when it is closed.
inline bool unfold_group_of(GtkWidget* widget) {
  GtkWidget* group = gtk_widget_get_ancestor(widget, TW_TYPE_SETTINGS_GROUP);
  if (group == nullptr || !gtk_widget_has_css_class(group, "folded-group") || gtk_widget_has_css_class(group, "open"))
    return true;
  GtkWidget* fold = nullptr;
  std::vector<GtkWidget*> stack{group};
  while (!stack.empty() && fold == nullptr) {
    GtkWidget* at = stack.back();
    stack.pop_back();
    if (GTK_IS_BUTTON(at) && gtk_widget_has_css_class(at, "group-fold")) fold = at;
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) stack.push_back(c);
  }
  if (fold == nullptr) {
    ADD_FAILURE() << "the folded group has no heading to open it";
    return false;
  }
  if (!wheel_into_sight(fold) || !press(fold)) return false;
  return wait_for([&] { return gtk_widget_has_css_class(group, "open"); }, 5000);
}

// Brings the control into sight as a person would and presses it with the pointer.
inline bool press_in_sight(GtkWidget* control) {
  if (control == nullptr) {
    ADD_FAILURE() << "there is no such control";
    return false;
  }
  return unfold_group_of(control) && wheel_into_sight(control) && press(control);
}

// Presses the switch in sight and waits until it has turned.
inline bool flip_in_sight(GtkWidget* control) {
  if (!GTK_IS_SWITCH(control)) {
    ADD_FAILURE() << "not a switch";
    return false;
  }
  const bool before = gtk_switch_get_active(GTK_SWITCH(control));
  if (!press_in_sight(control)) return false;
  if (wait_for([&] { return bool(gtk_switch_get_active(GTK_SWITCH(control))) != before; }, 5000)) return true;
  ADD_FAILURE() << "the pressed switch did not turn";
  return false;
}

// Clicks the controls one after another as fast as the pointer goes, in one go: each must be in
// sight already. The main loop turns only once every click is sent.
inline bool click_in_a_row(const std::vector<GtkWidget*>& controls) {
  std::string script;
  for (GtkWidget* c : controls) {
    const std::string why = why_not_pressable(c);
    if (!why.empty()) {
      ADD_FAILURE() << "cannot press: " << why;
      return false;
    }
    script += std::format(" mousemove --window {} {} click 1", window_xid(c), screen_centre(c));
  }
  if (!xdotool(script.substr(1))) {
    ADD_FAILURE() << "xdotool could not click";
    return false;
  }
  return true;
}

}  // namespace tw::testing
