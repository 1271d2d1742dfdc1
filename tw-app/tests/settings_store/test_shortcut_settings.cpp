// Shortcut settings on a real application, real windows and real shortcut controllers.
#include <gtest/gtest.h>

#include "tw-app/settings_store/shortcut_settings.hpp"
#include "tw-app/window/shortcut_registry/installers.hpp"
#include "tw-app/tests/settings_store/window_fixture.hpp"

using namespace tw;
using tw::testing::WindowFixture;

namespace {

// An accelerator as GTK writes it back, so that "<Primary>y" and "<Control>y" compare equal.
std::string normal(const std::string& accel) {
  guint key = 0;
  GdkModifierType mods{};
  // Text that GTK cannot parse is returned behind a prefix no accelerator name has, so a bad key
  // fails the comparison and shows its own spelling in the message.
  if (!gtk_accelerator_parse(accel.c_str(), &key, &mods)) return "unparsable:" + accel;
  GLibPtr<char> name{gtk_accelerator_name(key, mods)};
  return name.get();
}

// Order and duplicates are kept, so comparing two results checks the sequence of keys as well as
// the set.
std::vector<std::string> normals(const std::vector<std::string>& accels) {
  std::vector<std::string> out;
  for (const auto& a : accels) out.push_back(normal(a));
  return out;
}

std::vector<std::string> app_accels(GtkApplication* app, const char* action) {
  std::vector<std::string> out;
  // GTK hands over both the array and its strings. The smart pointer frees the array alone, which
  // is why the loop frees each string once it has been copied.
  GLibPtr<char*> accels{gtk_application_get_accels_for_action(app, action)};
  for (char** a = accels.get(); a != nullptr && *a != nullptr; ++a) {
    out.push_back(normal(*a));
    g_free(*a);
  }
  return out;
}

// Reads the keys from the controller itself, which is a list model of its shortcuts, so a test
// sees what a rebuild really left there and not what the registry believes.
std::vector<std::string> controller_accels(GtkShortcutController* controller) {
  std::vector<std::string> out;
  auto* model = G_LIST_MODEL(controller);
  for (guint i = 0; i < g_list_model_get_n_items(model); ++i) {
    // g_list_model_get_item returns a new reference, so it is adopted here and not just borrowed.
    auto shortcut = adopt(static_cast<GtkShortcut*>(g_list_model_get_item(model, i)));
    GLibPtr<char> text{gtk_shortcut_trigger_to_string(gtk_shortcut_get_trigger(shortcut.get()))};
    out.push_back(normal(text.get()));
  }
  return out;
}

// A builder like the window's: the accelerators in force for one action.
ShortcutBuilder builder_for(std::string action, std::vector<std::string> defaults, int* calls) {
  // The keys are resolved on each run, not at creation, so a rebuild after a change of the custom
  // map picks up the new keys. Only the address of the counter is kept, so the counter must
  // outlive every rebuild; null means no counting.
  return [action = std::move(action), defaults = std::move(defaults), calls] {
    if (calls != nullptr) ++*calls;
    std::vector<ShortcutDescription> out;
    for (auto& accel : ShortcutRegistry::resolve_entry(action, defaults))
      out.push_back({accel, adopt(gtk_named_action_new(action.c_str()))});
    return out;
  };
}

// The registry's settings are static and outlive any one test, so the fixture resets them instead
// of relying on a new application to do it.
class ShortcutSettingsTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // Every test starts from the defaults.
    ShortcutRegistry::set_custom_shortcuts(std::nullopt);
    ShortcutRegistry::set_command_palette(true);
    ShortcutRegistry::set_extra_keyboard_shortcuts(true);
    // The setters above only store values. The reload carries them to this application's
    // accelerators, so it has to come last.
    ShortcutRegistry::reload(app_.get());
  }
  // A window with one controller of its own for "win.refresh".
  GtkShortcutController* window_with_controller(TwBrowserWindow** window_out, int* calls) {
    TwBrowserWindow* window = new_window();
    auto* controller = GTK_SHORTCUT_CONTROLLER(gtk_shortcut_controller_new());
    // The widget takes ownership of the controller here. The pointer returned below is borrowed
    // and lasts no longer than the window does.
    gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(controller));
    add_window_shortcut_controller(GTK_WIDGET(window), controller,
                                   builder_for("win.refresh", {"F5", "<Primary>r"}, calls));
    *window_out = window;
    return controller;
  }
};

// Follows one custom map through three routes: the application's accelerators, the controllers of
// two windows, and a controller known only to the registry. The map is switched on, off and on
// again, because keys left over from an earlier state would show only on the way back.
TEST_F(ShortcutSettingsTest, CustomShortcutsSwitchedOffRestoreTheDefaultsEverywhere) {
  TwBrowserWindow* window = nullptr;
  TwBrowserWindow* other = nullptr;
  GtkShortcutController* own = window_with_controller(&window, nullptr);
  GtkShortcutController* other_own = window_with_controller(&other, nullptr);
  // A controller of another part of the window, registered with the registry.
  GtkWidget* part = gtk_label_new("part");
  gtk_box_append(BrowserWindow::of(window).parts().content, part);
  auto* registered = GTK_SHORTCUT_CONTROLLER(gtk_shortcut_controller_new());
  gtk_widget_add_controller(part, GTK_EVENT_CONTROLLER(registered));
  install_refreshable(registered, adopt(gtk_named_action_new("win.search")).get(),
                      command_rebuild("win.search", {"F3"}));

  // Map keys carry the "win." prefix, while accels_for_command below is asked for the bare
  // "text-larger".
  const ShortcutMap custom = {{"win.refresh", {"<Alt>y"}},
                              {"win.search", {"<Alt>s", "F8"}},
                              {"win.text-larger", {"<Primary>k"}}};
  apply_custom_shortcuts(app_.get(), true, custom);
  // Keys built outside the registry (dialogs' text-size keys) get the same answer.
  EXPECT_EQ(accels_for_command("text-larger"), (std::vector<std::string>{"<Primary>k"}));
  EXPECT_EQ(app_accels(app_.get(), "win.refresh"), normals({"<Alt>y"}));
  EXPECT_EQ(app_accels(app_.get(), "win.search"), normals({"<Alt>s", "F8"}));
  // Actions the map does not name keep their defaults.
  EXPECT_EQ(app_accels(app_.get(), "win.help"), normals({"F1"}));
  // Each controller takes the whole custom list, however many defaults it was built with: the
  // registered one goes from F3 alone to two keys.
  EXPECT_EQ(controller_accels(own), normals({"<Alt>y"}));
  EXPECT_EQ(controller_accels(other_own), normals({"<Alt>y"}));
  EXPECT_EQ(controller_accels(registered), normals({"<Alt>s", "F8"}));

  // The map is still passed but the switch is off, so its contents must count for nothing.
  apply_custom_shortcuts(app_.get(), false, custom);
  EXPECT_EQ(accels_for_command("text-larger"),
            (std::vector<std::string>{"<Primary>plus", "<Primary>equal"}));
  // The application and the controllers have default lists of their own. For "win.refresh" the
  // application returns to three keys, while the window's controller returns to the two given to
  // its builder.
  EXPECT_EQ(app_accels(app_.get(), "win.refresh"), normals({"F5", "<Primary>r", "<Primary>F5"}));
  EXPECT_EQ(app_accels(app_.get(), "win.search"), normals({"<Primary>f", "<Primary>e", "F3"}));
  EXPECT_EQ(controller_accels(own), normals({"F5", "<Primary>r"}));
  EXPECT_EQ(controller_accels(other_own), normals({"F5", "<Primary>r"}));
  EXPECT_EQ(controller_accels(registered), normals({"F3"}));

  apply_custom_shortcuts(app_.get(), true, custom);
  EXPECT_EQ(app_accels(app_.get(), "win.refresh"), normals({"<Alt>y"}));
  EXPECT_EQ(controller_accels(own), normals({"<Alt>y"}));
  EXPECT_EQ(controller_accels(registered), normals({"<Alt>s", "F8"}));
}

// Uses two probes for needless work: the count of builder runs, and an F12 set straight on the
// application, which any fresh setting of the accelerators would overwrite.
TEST_F(ShortcutSettingsTest, UnchangedOrEmptyMapsSetNothingAgain) {
  TwBrowserWindow* window = nullptr;
  int builds = 0;
  GtkShortcutController* own = window_with_controller(&window, &builds);
  // Adding the controller already runs the builder once, so the later counts start from one.
  ASSERT_EQ(builds, 1);

  // An empty map while none is in force: nothing to do.
  set_action_accels(app_.get(), "win.refresh", {"F12"});
  apply_custom_shortcuts(app_.get(), true, {});
  EXPECT_EQ(app_accels(app_.get(), "win.refresh"), normals({"F12"}));
  EXPECT_EQ(builds, 1);

  const ShortcutMap custom = {{"win.refresh", {"<Alt>y"}}};
  apply_custom_shortcuts(app_.get(), true, custom);
  EXPECT_EQ(builds, 2);
  // Saving the same map again sets no accelerator and rebuilds nothing.
  set_action_accels(app_.get(), "win.refresh", {"F12"});
  // A copy is passed, so the map has to be recognised as unchanged by its contents and not by its
  // address.
  apply_custom_shortcuts(app_.get(), true, ShortcutMap(custom));
  EXPECT_EQ(app_accels(app_.get(), "win.refresh"), normals({"F12"}));
  EXPECT_EQ(builds, 2);

  // An empty map while one is in force counts as none: back to the defaults.
  apply_custom_shortcuts(app_.get(), true, {});
  EXPECT_EQ(builds, 3);
  // Applying an empty map leaves no map stored at all, not a stored empty one.
  EXPECT_FALSE(ShortcutRegistry::custom_shortcuts());
  EXPECT_EQ(app_accels(app_.get(), "win.refresh"), normals({"F5", "<Primary>r", "<Primary>F5"}));
  EXPECT_EQ(controller_accels(own), normals({"F5", "<Primary>r"}));
}

// The registry itself tells "no map" from "an empty map", unlike apply_custom_shortcuts, which
// treats an empty map as none. Going from nullopt to an empty map is therefore reported as a
// change.
TEST(ShortcutRegistryMap, StoringReportsWhetherTheMapChanged) {
  ShortcutRegistry::set_custom_shortcuts(std::nullopt);
  const ShortcutMap a = {{"win.refresh", {"F6"}}};
  const ShortcutMap b = {{"win.refresh", {"F7"}}};
  // The steps depend on their order, as each is compared with what the one before it stored: F6
  // after nothing is a change, F6 again is not, and F7 after F6 is.
  struct Step {
    std::optional<ShortcutMap> map;
    bool changed;
  } steps[] = {{std::nullopt, false}, {a, true}, {a, false}, {b, true}, {std::nullopt, true},
               {std::nullopt, false}, {ShortcutMap{}, true}, {ShortcutMap{}, false}};
  int i = 0;
  for (const auto& step : steps)
    EXPECT_EQ(ShortcutRegistry::set_custom_shortcuts(step.map), step.changed) << "step " << i++;
  // The stored map is static, so it is cleared again for whichever test runs next.
  ShortcutRegistry::set_custom_shortcuts(std::nullopt);
}

TEST_F(ShortcutSettingsTest, InstallationOfADestroyedWidgetIsDroppedAtTheNextRegistration) {
  auto install_on = [](GtkWidget* widget, const char* command, std::vector<std::string> defaults,
                       int* builds) {
    auto* controller = GTK_SHORTCUT_CONTROLLER(gtk_shortcut_controller_new());
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(controller));
    // The rebuild is wrapped so that its runs can be counted; the wrapped function still supplies
    // the keys.
    AccelRebuild inner = command_rebuild(command, std::move(defaults));
    install_refreshable(controller, adopt(gtk_named_action_new(command)).get(), [inner, builds] {
      ++*builds;
      return inner();
    });
    return controller;
  };
  // Sinking the floating reference makes the test the owner of a label without a parent, so the
  // unref below destroys it together with its controller.
  GtkWidget* label = g_object_ref_sink(gtk_label_new("gone soon"));
  int gone_builds = 0;
  install_on(label, "win.help", {"F1"}, &gone_builds);
  // Earlier tests' dead records went with this registration.
  const std::size_t with_label = registered_installations();
  g_object_unref(label);
  // A refresh skips the dead record without dropping it.
  ShortcutRegistry::clear_installed();
  EXPECT_EQ(gone_builds, 1);
  EXPECT_EQ(registered_installations(), with_label);

  GtkWidget* box = g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  int live_builds = 0;
  GtkShortcutController* live = install_on(box, "win.search", {"F3"}, &live_builds);
  // One dead record went and one live record came, so the total stays the same.
  EXPECT_EQ(registered_installations(), with_label);
  // Refreshing twice replaces the keys, never adds them twice.
  apply_custom_shortcuts(app_.get(), true, {{"win.search", {"<Alt>s"}}});
  ShortcutRegistry::clear_installed();
  // One build at installation, one when the custom map was applied and one from clear_installed,
  // which rebuilds live installations: three in all.
  EXPECT_EQ(live_builds, 3);
  EXPECT_EQ(controller_accels(live), normals({"<Alt>s"}));
  apply_custom_shortcuts(app_.get(), false, {});
  EXPECT_EQ(controller_accels(live), normals({"F3"}));
  g_object_unref(box);
}

// The palette switch outranks the custom map, and each change reaches the application only through
// the reload that follows it.
TEST_F(ShortcutSettingsTest, CommandPaletteOffTakesItsAccelerator) {
  ShortcutRegistry::set_command_palette(false);
  ShortcutRegistry::reload(app_.get());
  EXPECT_TRUE(app_accels(app_.get(), "win.command-palette").empty());
  // Even a custom key for it stays off.
  ShortcutRegistry::set_custom_shortcuts(ShortcutMap{{"win.command-palette", {"F2"}}});
  ShortcutRegistry::reload(app_.get());
  EXPECT_TRUE(app_accels(app_.get(), "win.command-palette").empty());
  ShortcutRegistry::set_command_palette(true);
  ShortcutRegistry::reload(app_.get());
  // The custom key was stored while the palette was off, so F2 appears now without the map being
  // set again.
  EXPECT_EQ(app_accels(app_.get(), "win.command-palette"), normals({"F2"}));
  ShortcutRegistry::set_custom_shortcuts(std::nullopt);
  ShortcutRegistry::reload(app_.get());
  EXPECT_EQ(app_accels(app_.get(), "win.command-palette"), normals({"<Primary><Shift>p"}));
}

}  // namespace
