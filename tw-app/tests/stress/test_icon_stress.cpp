// Themed images made and let go of by the hundred in a real window while the desktop's icon theme
// changes and the window's views are rebuilt. GTK's own lookup of an image by name preloads on
// its loader threads, and an icon that dies there while this thread takes it from the theme's
// cache is a critical (fatal in tests) or, under AddressSanitizer, a freed icon in use.
// `make check` runs a few seconds of it; TW_STRESS_SECONDS asks for longer (sanitizer builds).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/icons/app_icons.hpp"
#include "tw-app/icons/command_icon.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"

namespace tw {
namespace {

using testing::drain_pending;
using testing::present_and_wait;
using testing::uri_of;

double stress_seconds() {
  const char* asked = std::getenv("TW_STRESS_SECONDS");
  const double seconds = asked != nullptr ? std::atof(asked) : 0.0;
  return seconds > 0 ? seconds : 3.0;
}

// GTK's own widgets that build their images by name inside, where no call of ours sets them.
bool inside_toolkit_widget(GtkWidget* widget) {
  static constexpr std::string_view kOwnImages[] = {"GtkSearchEntry", "GtkPasswordEntry", "GtkSpinButton",
                                                   "GtkDropDown", "GtkSwitch", "GtkFileChooserWidget",
                                                   "GtkTooltipWindow"};
  for (GtkWidget* w = widget; w != nullptr; w = gtk_widget_get_parent(w))
    for (std::string_view type : kOwnImages)
      if (type == G_OBJECT_TYPE_NAME(w)) return true;
  return false;
}

// Where each image of the open windows that GTK looks up by name or GIcon sits, by its icon.
std::set<std::string> images_shown_by_name() {
  std::set<std::string> found;
  std::vector<GtkWidget*> stack;
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    Ref<GtkWidget> top = adopt(GTK_WIDGET(g_list_model_get_item(toplevels, i)));
    stack.push_back(top.get());
    while (!stack.empty()) {
      GtkWidget* widget = stack.back();
      stack.pop_back();
      for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
           child = gtk_widget_get_next_sibling(child))
        stack.push_back(child);
      if (!GTK_IS_IMAGE(widget) || inside_toolkit_widget(widget)) continue;
      GtkImage* image = GTK_IMAGE(widget);
      // Named by its nearest ancestors, enough to find the code that made it.
      std::string parent;
      int depth = 0;
      for (GtkWidget* w = gtk_widget_get_parent(widget); w != nullptr && depth < 4; w = gtk_widget_get_parent(w), ++depth)
        parent += std::string(depth > 0 ? " < " : "") + G_OBJECT_TYPE_NAME(w);
      if (gtk_image_get_storage_type(image) == GTK_IMAGE_ICON_NAME)
        found.insert(std::string(gtk_image_get_icon_name(image)) + " in " + parent);
      else if (gtk_image_get_storage_type(image) == GTK_IMAGE_GICON)
        found.insert(std::string(G_OBJECT_TYPE_NAME(gtk_image_get_gicon(image))) + " in " + parent);
    }
  }
  return found;
}

class IconStress : public WindowFixture {};

TEST_F(IconStress, ThemedImagesComeAndGoWhileTheThemeChangesAndViewsAreRebuilt) {
  TwBrowserWindow* window = open_window();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(present_and_wait(GTK_WIDGET(window)));
  BrowserWindow& browser = BrowserWindow::of(window);
  const std::vector<std::string> places = {uri_of(folder_), "tw:pc", "tw:home"};
  const char* views[] = {"details", "tiles", "icons-32", "content", "list"};
  // More icons and sizes than the theme keeps in its recently-used list, so that it drops some
  // on every round.
  const int sizes[] = {12, 16, 20, 24, 32, 48};
  const char* themes[] = {"Adwaita", "hicolor"};
  GtkSettings* settings = gtk_settings_get_default();
  GLibPtr<char> first_theme;
  g_object_get(settings, "gtk-icon-theme-name", &first_theme, nullptr);

  std::mt19937 random(20260116);
  std::set<std::string> by_name;
  const gint64 end = g_get_monotonic_time() + gint64(stress_seconds() * G_USEC_PER_SEC);
  constexpr int kLeastRounds = 30;
  int rounds = 0;
  while (g_get_monotonic_time() < end || rounds < kLeastRounds) {
    // A panel of the program's images, shown in a window of its own and let go of after a frame
    // or two, while the theme may change under it.
    GtkWidget* panel = gtk_window_new();
    gtk_window_set_transient_for(GTK_WINDOW(panel), GTK_WINDOW(window));
    GtkWidget* grid = gtk_flow_box_new();
    for (int i = 0; i < 80; ++i) {
      const int code = int(random() % kAppIconCount);
      const int size = sizes[random() % std::size(sizes)];
      gtk_flow_box_append(GTK_FLOW_BOX(grid), i % 4 == 0 ? new_command_icon("Copy", size, "copy")
                                                         : new_glyph_image(code, size));
    }
    gtk_window_set_child(GTK_WINDOW(panel), grid);
    gtk_window_present(GTK_WINDOW(panel));
    switch (random() % 4) {
      case 0:
        g_object_set(settings, "gtk-icon-theme-name", themes[random() % std::size(themes)], nullptr);
        break;
      case 1: gtk_widget_activate_action(GTK_WIDGET(window), "win.view", "s", views[random() % std::size(views)]); break;
      case 2: browser.navigate_to(places[random() % places.size()]); break;
      default: break;
    }
    const gint64 until = g_get_monotonic_time() + 2000 + gint64(random() % 15000);
    while (g_get_monotonic_time() < until)
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(300);
    for (const std::string& place : images_shown_by_name()) by_name.insert(place);
    gtk_window_destroy(GTK_WINDOW(panel));
    ++rounds;
  }
  g_object_set(settings, "gtk-icon-theme-name", first_theme.get(), nullptr);
  drain_pending();

  std::string list;
  for (const std::string& place : by_name) list += "\n  " + place;
  EXPECT_TRUE(by_name.empty()) << "images GTK looks up by name:" << list;
}

}  // namespace
}  // namespace tw
