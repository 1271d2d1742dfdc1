// The picker window's quit and new-folder keys, run through the shortcuts its controllers hold.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>

#include "tw-app/dialog/window.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/picker_request.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/picker/picker_footer.hpp"
#include "tw-app/window/picker/picker_state.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

using PickerKeys = WindowFixture;

// The action of the controller's shortcut for the accelerator, if any.
GtkShortcutAction* shortcut_action(GtkWidget* window, const char* controller_name,
                                   const char* accel) {
  // Parsing the accelerator lets it be compared as a trigger, not as text. The trigger is owned
  // here and released at the end.
  GtkShortcutTrigger* wanted = gtk_shortcut_trigger_parse_string(accel);
  GtkShortcutAction* found = nullptr;
  // The list model and each item taken from it come with a reference of their own, so every pass
  // drops its item, also the pass that finds a match.
  GListModel* controllers = gtk_widget_observe_controllers(window);
  for (guint i = 0; i < g_list_model_get_n_items(controllers) && found == nullptr; ++i) {
    auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
    if (g_strcmp0(gtk_event_controller_get_name(controller), controller_name) == 0) {
      // In the capture phase the window sees a key before the focused widget does, so a text field
      // or list cannot use it up first. This is checked for a controller with the right name even
      // if none of its shortcuts match.
      EXPECT_EQ(gtk_event_controller_get_propagation_phase(controller), GTK_PHASE_CAPTURE);
      // A shortcut controller is itself a list model of its shortcuts, so the name asked for must
      // belong to such a controller.
      GListModel* shortcuts = G_LIST_MODEL(controller);
      for (guint j = 0; j < g_list_model_get_n_items(shortcuts) && found == nullptr; ++j) {
        auto* shortcut = static_cast<GtkShortcut*>(g_list_model_get_item(shortcuts, j));
        // The action is borrowed from its shortcut: it stays valid after the unref below only
        // because the controller still holds the shortcut. Callers must not unref it, nor use it
        // once the controller is gone.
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
  // This runs the action directly, with no key event, so focus and propagation play no part. The
  // result tells whether the action was handled.
  return gtk_shortcut_action_activate(action, GTK_SHORTCUT_ACTION_EXCLUSIVE, GTK_WIDGET(window),
                                      nullptr);
}

std::size_t folders_in(const fs::path& folder) {
  std::size_t n = 0;
  // Only direct subfolders count, each adding 1 while a plain file adds 0. The iterator throws if
  // the folder does not exist, so create it first.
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
  // The ordinary window must not have the key, or quitting there would act like the picker.
  EXPECT_EQ(shortcut_action(GTK_WIDGET(browser), "tw-picker-quit", "<Primary>q"), nullptr);
  // The extra reference keeps the pointer valid while the window closes and the application lets
  // go of it.
  g_object_ref(picker);
  EXPECT_TRUE(press(quit, picker));
  EXPECT_TRUE(testing::wait_for(
      [&] { return g_list_length(gtk_application_get_windows(app_)) == 1; }, 5000));
  // The count alone would also be right if the wrong window had closed, so the one left is
  // compared too.
  EXPECT_EQ(gtk_application_get_windows(app_)->data, static_cast<gpointer>(browser));
  g_object_unref(picker);
}

// Ctrl+Shift+N pressed in a Save dialog makes one folder from the name field and from the list
// alike (the list's own key), none behind an open question, and none once the dialog shows This
// PC, where no folder can be made.
TEST_F(PickerKeys, NewFolderActsOnlyFromTheNameFieldWithNoDialog) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  if (g_strcmp0(G_OBJECT_TYPE_NAME(gdk_display_get_default()), "GdkX11Display") != 0)
    GTEST_SKIP() << "real keys are sent through X; the Wayland run has no X server to type with";
  // The label also names the case's own folder, so each count starts from zero; the last field is
  // the number of folders expected there after the key.
  struct Case {
    const char* what;
    bool focus_in_controls, dialog_open, on_a_page;
    std::size_t made;
  };
  const Case cases[] = {
      {"all clear", true, false, false, 1},
      {"focus in the list", false, false, false, 1},
      {"dialog open", true, true, false, 0},
      {"on This PC", true, false, true, 0},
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
    // The index comes from the element's address, so the loop must take cases by reference:
    // "dialog open" gives tw-picker-keys-2. The anchored search then finds just this window.
    const std::string title = std::string("tw-picker-keys-") + std::to_string(&c - cases);
    gtk_window_set_title(GTK_WINDOW(picker), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(picker), 900, 600);
    ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(picker)));
    ASSERT_TRUE(testing::xdotool("search --sync --name '^" + title + "$' windowfocus --sync"));
    GSimpleAction* action = window.simple_action(WindowAction::NewFolder);
    ASSERT_NE(action, nullptr);
    // Waiting for the action to be enabled first means that the later wait on This PC sees it
    // really turn off, not merely a picker still loading.
    ASSERT_TRUE(testing::wait_for([&] { return g_action_get_enabled(G_ACTION(action)); }, 5000));
    if (c.on_a_page) {
      ASSERT_EQ(window.navigate_to("tw:pc"), std::nullopt);
      ASSERT_TRUE(testing::wait_for([&] { return !g_action_get_enabled(G_ACTION(action)); }, 5000));
    }
    if (c.focus_in_controls) {
      ASSERT_TRUE(tw::testing::press(name));
      ASSERT_TRUE(testing::wait_for([&] { return picker_name_has_focus(window); }, 5000));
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
      // The question has to be on screen before focus moves back, or it could take the focus again
      // afterwards.
      ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)); }, 5000));
      // The person goes back to the dialog's own window with the question still open.
      ASSERT_TRUE(testing::xdotool("search --sync --name '^" + title + "$' windowfocus --sync"));
      ASSERT_TRUE(tw::testing::press(name));
    }
    // With no window given, xdotool types into whichever window has the X focus, which is why
    // focus was settled above.
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+shift+n"));
    // With 0 expected the wait would succeed at once and prove nothing, so only a positive count
    // is waited for.
    if (c.made > 0) {
      EXPECT_TRUE(testing::wait_for([&] { return folders_in(shown) == c.made; }, 5000));
    }
    // The condition never holds, so the full 500 ms pass, giving a second or unwanted folder time
    // to appear before the count.
    testing::wait_for([] { return false; }, 500);
    EXPECT_EQ(folders_in(shown), c.made);  // made once, and never behind a dialog
    if (dialog != nullptr) Dialog::of(dialog).close();
    gtk_window_destroy(GTK_WINDOW(picker));
  }
}

// The first button of the window that runs the action.
GtkWidget* button_for(GtkWidget* under, const char* action) {
  // The search goes depth first and looks only below the given widget, not at the widget itself.
  // The button returned is borrowed, and null means no match at any depth.
  for (GtkWidget* child = gtk_widget_get_first_child(under); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    // Buttons without an action give a null name, which g_strcmp0 accepts and treats as different.
    if (GTK_IS_BUTTON(child) && g_strcmp0(gtk_actionable_get_action_name(GTK_ACTIONABLE(child)), action) == 0)
      return child;
    if (GtkWidget* found = button_for(child, action)) return found;
  }
  return nullptr;
}

// Back in a Save dialog puts the selection it left back into the list, and the name the person
// typed meanwhile stays in the name field.
TEST_F(PickerKeys, BackKeepsTheNameTypedInASaveDialog) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  if (g_strcmp0(G_OBJECT_TYPE_NAME(gdk_display_get_default()), "GdkX11Display") != 0)
    GTEST_SKIP() << "real keys are sent through X; the Wayland run has no X server to type with";
  const fs::path shown = folder_ / "shown";
  // One folder and one file make the two items waited for below; the inner folder stays empty, so
  // a count of 0 later shows that the move into it is done.
  fs::create_directories(shown / "inner");
  std::ofstream(shown / "old.txt") << "x";
  AppContext& context = build();
  TwBrowserWindow* picker = context.new_window(app_, std::nullopt);
  BrowserWindow& window = BrowserWindow::of(picker);
  begin_picker(window, testing::unanswered_picker_request("SaveFile", shown));
  GtkWidget* name = GTK_WIDGET(picker_state(window)->name_field);
  gtk_window_set_title(GTK_WINDOW(picker), "tw-picker-back");
  gtk_window_set_default_size(GTK_WINDOW(picker), 900, 600);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(picker)));
  ASSERT_TRUE(testing::xdotool("search --sync --name '^tw-picker-back$' windowfocus --sync"));
  ASSERT_TRUE(testing::wait_for([&] { return FolderPane::of(active_pane(window)).item_count() == 2; }, 5000));
  FolderPane::of(active_pane(window)).select_uris({uri_of(shown / "old.txt")});
  // Selecting the file fills the name field. Seeing that here shows that a restored selection
  // could overwrite typed text.
  ASSERT_TRUE(testing::wait_for(
      [&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(name))).starts_with("old"); }, 5000));

  ASSERT_EQ(window.navigate_to(uri_of(shown / "inner")), std::nullopt);
  ASSERT_TRUE(testing::wait_for([&] { return FolderPane::of(active_pane(window)).item_count() == 0; }, 5000));
  ASSERT_TRUE(testing::type_into(name, "fresh"));
  GtkWidget* back = button_for(GTK_WIDGET(picker), "win.back");
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(testing::press(back));
  ASSERT_TRUE(testing::wait_for([&] { return FolderPane::of(active_pane(window)).selected_positions().size() == 1; },
                                5000))
      << "the selection left behind is back";
  // The selection is already back; these 300 ms leave room for a late change to the name field,
  // which would then start with "old" instead of reading "fresh".
  testing::wait_for([] { return false; }, 300);
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(name)), "fresh");
  gtk_window_destroy(GTK_WINDOW(picker));
}

}  // namespace
}  // namespace tw
