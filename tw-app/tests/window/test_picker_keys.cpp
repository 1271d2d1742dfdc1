// The picker window's quit and new-folder keys, run through the shortcuts its controllers hold.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

#include "tw-app/dialog/window.hpp"
#include "tw-app/tests/window/picker_request.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/picker/picker_state.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

using PickerKeys = WindowFixture;

// The action of the controller's shortcut for the accelerator, if any.
GtkShortcutAction* shortcut_action(GtkWidget* window, const char* controller_name,
                                   const char* accel) {
  GtkShortcutTrigger* wanted = gtk_shortcut_trigger_parse_string(accel);
  GtkShortcutAction* found = nullptr;
  GListModel* controllers = gtk_widget_observe_controllers(window);
  for (guint i = 0; i < g_list_model_get_n_items(controllers) && found == nullptr; ++i) {
    auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
    if (g_strcmp0(gtk_event_controller_get_name(controller), controller_name) == 0) {
      EXPECT_EQ(gtk_event_controller_get_propagation_phase(controller), GTK_PHASE_CAPTURE);
      GListModel* shortcuts = G_LIST_MODEL(controller);
      for (guint j = 0; j < g_list_model_get_n_items(shortcuts) && found == nullptr; ++j) {
        auto* shortcut = static_cast<GtkShortcut*>(g_list_model_get_item(shortcuts, j));
        if (gtk_shortcut_trigger_equal(gtk_shortcut_get_trigger(shortcut), wanted))
          found = gtk_shortcut_get_action(shortcut);
        g_object_unref(shortcut);
      }
    }
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  g_object_unref(wanted);
  return found;
}

bool press(GtkShortcutAction* action, TwBrowserWindow* window) {
  return gtk_shortcut_action_activate(action, GTK_SHORTCUT_ACTION_EXCLUSIVE, GTK_WIDGET(window),
                                      nullptr);
}

std::size_t folders_in(const fs::path& folder) {
  std::size_t n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) n += entry.is_directory();
  return n;
}

TEST_F(PickerKeys, QuitClosesOnlyThePicker) {
  AppContext& context = build();
  TwBrowserWindow* browser = context.new_window(app_, std::nullopt);
  TwBrowserWindow* picker = context.new_window(app_, std::nullopt);
  BrowserWindow::of(picker).enter_picker_mode("Open", folder_.string(), "");
  BrowserWindow::of(picker).enter_picker_mode("Open", folder_.string(), "");  // installs once
  gtk_window_present(GTK_WINDOW(picker));  // an unrealized window takes no close
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_realized(GTK_WIDGET(picker)); }, 5000));
  GtkShortcutAction* quit = shortcut_action(GTK_WIDGET(picker), "tw-picker-quit", "<Primary>q");
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(shortcut_action(GTK_WIDGET(browser), "tw-picker-quit", "<Primary>q"), nullptr);
  g_object_ref(picker);
  EXPECT_TRUE(press(quit, picker));
  EXPECT_TRUE(testing::wait_for(
      [&] { return g_list_length(gtk_application_get_windows(app_)) == 1; }, 5000));
  EXPECT_EQ(gtk_application_get_windows(app_)->data, static_cast<gpointer>(browser));
  g_object_unref(picker);
}

TEST_F(PickerKeys, NewFolderActsOnlyFromTheNameFieldWithNoDialog) {
  struct Case {
    const char* what;
    bool focus_in_controls, dialog_open, enabled, handled;
  };
  const Case cases[] = {
      {"all clear", true, false, true, true},
      {"focus in the list", false, false, true, false},
      {"dialog open", true, true, true, false},
      {"action disabled", true, false, false, false},
  };
  AppContext& context = build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path shown = folder_ / c.what;
    fs::create_directories(shown);
    TwBrowserWindow* picker = context.new_window(app_, std::nullopt);
    BrowserWindow& window = BrowserWindow::of(picker);
    begin_picker(window, testing::unanswered_picker_request("SaveFile", shown));
    GtkWidget* name = GTK_WIDGET(picker_state(window)->name_field);
    gtk_window_present(GTK_WINDOW(picker));
    GSimpleAction* action = window.simple_action(WindowAction::NewFolder);
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(testing::wait_for([&] { return g_action_get_enabled(G_ACTION(action)); }, 5000));
    if (!c.enabled) g_simple_action_set_enabled(action, FALSE);
    if (c.focus_in_controls) {
      ASSERT_TRUE(gtk_widget_grab_focus(name));
    } else {
      FolderPane& pane = FolderPane::of(active_pane(window));
      pane.focus_items();
      ASSERT_TRUE(testing::wait_for([&] { return pane.focus_within(); }, 5000));
    }
    TwDialog* dialog = nullptr;
    if (c.dialog_open) {
      dialog = Dialog::create(GTK_WINDOW(picker), "Question", "");
      Dialog::of(dialog).add_cancel_button();
      Dialog::of(dialog).present();
      if (c.focus_in_controls) gtk_root_set_focus(GTK_ROOT(picker), name);
    }
    GtkShortcutAction* key =
        shortcut_action(GTK_WIDGET(picker), "tw-picker-new-folder", "<Primary><Shift>n");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(press(key, picker), c.handled);
    if (c.handled) {
      EXPECT_TRUE(testing::wait_for([&] { return folders_in(shown) == 1; }, 5000));
    }
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(folders_in(shown), c.handled ? 1u : 0u);  // made once, and never behind a dialog
    if (dialog != nullptr) Dialog::of(dialog).close();
    gtk_window_destroy(GTK_WINDOW(picker));
  }
}

}  // namespace
}  // namespace tw
