// The title bar of windows made by the application context: the mode follows the
// preferences and the windows menu lists the application's browser windows.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/application/state.hpp"
#include "tw-app/snapshot/render_png.hpp"
#include "tw-app/theme/skin.hpp"
#include "tw-app/theme/system.hpp"
#include "tw-app/window/title_bar.hpp"

namespace tw {
namespace {

// Checks the title bar against a real GtkApplication whose settings live in a fresh temporary
// folder. SetUp registers the application; a test then calls build() to choose two preferences and
// create the AppState, and opens its windows through the AppContext it gets back. TearDown goes
// the other way: windows, state, application, folder. state_ is empty until build() runs, so a
// test calls build() before anything that needs the context.
class TitleBarContext : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("tw-title-XXXXXX", nullptr);
    folder_ = dir;
    g_free(dir);
    // The counter outlives the fixture object, which gtest makes anew for each test, so the first
    // test registers an id ending in 1 and the next an id ending in 2.
    static int serial = 0;
    const std::string id = "io.orvalend.TitleBarTest" + std::to_string(++serial);
    app_ = GTK_APPLICATION(g_object_new(GTK_TYPE_APPLICATION, "application-id", id.c_str(), "flags",
                                        G_APPLICATION_NON_UNIQUE, nullptr));
    // Registering runs the application's startup, which GTK wants done before windows are added to
    // it.
    ASSERT_TRUE(g_application_register(G_APPLICATION(app_), nullptr, nullptr));
  }
  void TearDown() override {
    // Destroying a window takes it out of the application's list, so the head is read afresh each
    // round instead of following a node that may be gone.
    for (GList* l = gtk_application_get_windows(app_); l != nullptr;
         l = gtk_application_get_windows(app_))
      gtk_window_destroy(GTK_WINDOW(l->data));
    state_.reset();
    g_object_unref(app_);
    std::filesystem::remove_all(folder_);
  }
  AppContext& build(bool system_decorations, bool extra_shortcuts) {
    Settings settings = Settings::open_in(folder_);
    // Both preferences are set before AppState takes the settings, so the first window is already
    // built with them.
    settings.data.preferences.system_window_decorations = system_decorations;
    settings.data.preferences.extra_keyboard_shortcuts = extra_shortcuts;
    state_ = AppState::create(app_, Skin::with_providers(gdk_display_get_default()),
                              detect_theme(gdk_display_get_default()),
                              LoadedSettings{std::move(settings)});
    return AppContext::of(state_->context());
  }
  std::filesystem::path folder_;
  GtkApplication* app_ = nullptr;
  std::unique_ptr<AppState> state_;
};

TEST_F(TitleBarContext, NewWindowsStartInThePreferredMode) {
  AppContext& context = build(true, true);
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  ASSERT_NE(window, nullptr);
  const TitleBarParts* parts = title_bar_parts(GTK_WINDOW(window));
  ASSERT_NE(parts, nullptr);
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(window), "system-window-decorations"));
  // With system decorations the tab bar is ordinary content at the top of content_box; after the
  // switch below, the same widget is the window's titlebar.
  EXPECT_EQ(gtk_widget_get_first_child(GTK_WIDGET(parts->content_box)), GTK_WIDGET(parts->tab_bar));

  // Turning the preference off and syncing brings the window's own bar back.
  PreferencesPatch patch;
  patch.system_window_decorations = false;
  context.change_settings(patch);
  // The new value is awaited before the sync, so that the sync does not read the old preference.
  ASSERT_TRUE(wait_until([&] { return !context.preferences_copy().system_window_decorations; }));
  sync_system_decorations(GTK_WINDOW(window));
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(window), "system-window-decorations"));
  EXPECT_EQ(gtk_window_get_titlebar(GTK_WINDOW(window)), GTK_WIDGET(parts->tab_bar));
}

TEST_F(TitleBarContext, WindowsMenuListsTheBrowserWindows) {
  AppContext& context = build(false, false);
  TwBrowserWindow* first = context.new_window(app_, std::nullopt);
  TwBrowserWindow* second = context.new_window(app_, std::nullopt);
  gtk_window_set_title(GTK_WINDOW(second), "Second");
  GtkWindow* plain = GTK_WINDOW(gtk_application_window_new(app_));  // not a browser window
  // The probe stands for one closed tab, "Music", which comes out as "Reopen Music" at index 3.
  set_closed_tabs_probe(GTK_WINDOW(first), [] { return std::vector<std::string>{"Music"}; });

  const auto items = build_window_menu(GTK_WIDGET(title_bar_parts(GTK_WINDOW(first))->title_drag));
  std::vector<std::string> labels;
  for (const MenuItem& i : items) labels.push_back(i.separator ? "-" : i.label);
  // Stops here on another count, because the checks below use fixed positions. Listing the plain
  // window too would make it eight.
  ASSERT_EQ(labels.size(), 7u);
  // Windows in the application's order; the one the menu is for is checked.
  int checked = 0;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(items[i].action, "app.focus-window");
    if (items[i].check == MenuCheck::Fixed && items[i].checked) {
      ++checked;
      EXPECT_EQ(g_variant_get_uint32(items[i].target.get()),
                gtk_application_window_get_id(GTK_APPLICATION_WINDOW(first)));
    }
  }
  EXPECT_EQ(checked, 1);
  EXPECT_TRUE(labels[0] == "Second" || labels[1] == "Second");
  EXPECT_EQ(labels[3], "Reopen Music");
  EXPECT_EQ(items[3].accel_label, std::nullopt);  // extra shortcuts are off
  EXPECT_EQ(labels[5], "New window");
  EXPECT_EQ(items[6].accel_label, std::nullopt);

  // A widget whose root is not a browser window gets an empty menu.
  EXPECT_TRUE(build_window_menu(GTK_WIDGET(plain)).empty());
  // A new label has a floating reference; sinking it gives the test a reference of its own to drop
  // at the end.
  GtkWidget* loose = g_object_ref_sink(gtk_label_new("loose"));
  EXPECT_TRUE(build_window_menu(loose).empty());
  g_object_unref(loose);
}

}  // namespace
}  // namespace tw
