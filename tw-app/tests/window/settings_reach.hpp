// A window shown and focused as a person's, and the switch of a Settings row clicked with the
// real pointer after the row was found by typing its title into the Settings search.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>

#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"

namespace tw {

class SettingsReach : public WindowFixture {
 protected:
  // A window at the folder, shown at a size that holds the Settings rows, with the keyboard.
  TwBrowserWindow* shown_at(const std::filesystem::path& folder, const std::function<void(Preferences&)>& prefs = {}) {
    TwBrowserWindow* window = open_window(prefs);
    if (window == nullptr || !present_focused(window)) return nullptr;
    BrowserWindow& w = BrowserWindow::of(window);
    EXPECT_EQ(w.navigate_to(uri_of(folder)), std::nullopt);
    EXPECT_TRUE(wait_until([&] { return pane(w).listed_address() == uri_of(folder); }, 20000));
    return window;
  }
  // Another window of the same program, shown and focused, as a person opens one beside.
  TwBrowserWindow* window_beside(BrowserWindow& w) {
    TwBrowserWindow* other = AppContext::of(w.context()).new_window(app_, std::nullopt);
    return other != nullptr && present_focused(other) ? other : nullptr;
  }
  static bool present_focused(TwBrowserWindow* window) {
    const std::string title = "tw-settings-reach-" + std::to_string(g_random_int());
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 1300, 860);
    return testing::present_and_wait(GTK_WIDGET(window)) &&
           testing::xdotool("search --sync --name '^" + title + "$' windowfocus --sync");
  }
  static FolderPane& pane(BrowserWindow& w) { return FolderPane::of(w.parts().folder_pane); }
  // Scrolls the nearest scrolled window so that the widget stands in its view, as a person's
  // wheel would.
  static void scroll_into_view(GtkWidget* widget) {
    GtkWidget* scroller = gtk_widget_get_ancestor(widget, GTK_TYPE_SCROLLED_WINDOW);
    if (scroller == nullptr) return;
    // A page just shown is laid out over the next frames.
    GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
    wait_until([&] { return gtk_widget_get_height(widget) > 0 && gtk_adjustment_get_page_size(v) > 0; }, 5000);
    GtkWidget* content = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(scroller));
    graphene_rect_t bounds;
    if (content == nullptr || !gtk_widget_compute_bounds(widget, content, &bounds)) return;
    const double page = gtk_adjustment_get_page_size(v);
    // The viewport draws its child shifted by the scroll: the bounds are relative to what shows.
    const double wanted = gtk_adjustment_get_value(v) + bounds.origin.y + bounds.size.height / 2 - page / 2;
    gtk_adjustment_set_value(v, std::max(0.0, wanted));
    testing::wait_for([] { return false; }, 300);
  }
  // Brings the switch into view, presses it with the pointer and waits until it has turned.
  static bool press_switch(GtkSwitch* control) {
    scroll_into_view(GTK_WIDGET(control));
    const bool before = gtk_switch_get_active(control);
    if (!testing::press(GTK_WIDGET(control))) return false;
    if (wait_until([&] { return bool(gtk_switch_get_active(control)) != before; }, 5000)) return true;
    ADD_FAILURE() << "the pressed switch did not turn";
    return false;
  }
  static TwSettingRow* row_titled(GtkWidget* root, const std::string& title) {
    if (TW_IS_SETTING_ROW(root) && SettingRow::title(TW_SETTING_ROW(root)) == title) return TW_SETTING_ROW(root);
    for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (TwSettingRow* found = row_titled(c, title)) return found;
    return nullptr;
  }
  // Opens Settings by its command and types the words into its search: the shown row with that
  // title, or null (with a failure) when none shows.
  TwSettingRow* find_setting(BrowserWindow& w, const std::string& words, const std::string& title) {
    activate(w.widget(), "settings");
    TwSettingsPage* page = settings_page_of(w);
    GtkWidget* field = GTK_WIDGET(SettingsPage::search_entry(page));
    if (!wait_until([&] { return gtk_widget_get_mapped(field); }, 5000)) {
      ADD_FAILURE() << "the Settings search is not shown";
      return nullptr;
    }
    gtk_widget_grab_focus(field);
    if (!testing::xdotool("key --clearmodifiers ctrl+a BackSpace") || !testing::xdotool("type --delay 20 '" + words + "'"))
      return nullptr;
    TwSettingRow* row = nullptr;
    if (!wait_until([&] { return (row = row_titled(GTK_WIDGET(page), title)) != nullptr && gtk_widget_get_mapped(GTK_WIDGET(row)); },
                    10000)) {
      ADD_FAILURE() << "no shown row \"" << title << "\"";
      return nullptr;
    }
    return row;
  }
  // Finds the row as find_setting does and clicks its switch; waits until the flip is saved.
  // False (with a failure) when a person could not.
  bool flip_setting(BrowserWindow& w, const std::string& words, const std::string& title, bool to) {
    TwSettingRow* row = find_setting(w, words, title);
    if (row == nullptr) return false;
    GtkWidget* control = gtk_widget_get_last_child(GTK_WIDGET(SettingRow::control_slot(row)));
    if (!GTK_IS_SWITCH(control)) {
      ADD_FAILURE() << "the row \"" << title << "\" has no switch";
      return false;
    }
    if (bool(gtk_switch_get_active(GTK_SWITCH(control))) == to) {
      ADD_FAILURE() << "the switch \"" << title << "\" is already " << (to ? "on" : "off");
      return false;
    }
    if (!press_switch(GTK_SWITCH(control))) return false;
    const auto& store = AppContext::of(w.context()).settings();
    return wait_until([&] { return bool(gtk_switch_get_active(GTK_SWITCH(control))) == to; }, 5000) &&
           wait_until([&] { return !store->worker_busy() && store->pending_count() == 0; }, 10000);
  }
  // Leaves Settings with its "Back to files" button.
  static bool back_to_files(BrowserWindow& w) {
    if (!testing::press(GTK_WIDGET(SettingsPage::back_button(settings_page_of(w))))) return false;
    if (!wait_until([&] { return !w.settings_shown(); }, 5000)) return false;
    // The folder's surface is laid out again before it takes the pointer.
    testing::wait_for([] { return false; }, 600);
    return true;
  }
};

}  // namespace tw
