// Direction controls in names, where the window names a place or asks about a file: shown as
// their code points, never drawn, so that no name can pass itself off as another.
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/tests/window/actions/file_actions_fixture.hpp"
#include "tw-app/tests/window/dialog_probe.hpp"
#include "tw-app/tests/window/transfer_panel_probe.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/status_bar/status_bar.hpp"

namespace tw {
namespace {

GtkWidget* refresh_button(BrowserWindow& w) {
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(w.parts().navigation_buttons)); c != nullptr;
       c = gtk_widget_get_next_sibling(c))
    if (const char* action = GTK_IS_ACTIONABLE(c) ? gtk_actionable_get_action_name(GTK_ACTIONABLE(c)) : nullptr;
        action != nullptr && std::string(action) == "win.refresh")
      return c;
  return nullptr;
}

std::string tooltip_of(GtkWidget* widget) {
  const char* text = widget != nullptr ? gtk_widget_get_tooltip_text(widget) : nullptr;
  return text != nullptr ? text : "";
}

// "dir\u202Efdp.exe" drawn raw reads "direxe.pdf": the folder's status-bar note, window title,
// tab, crumb, Refresh tooltip and search placeholder, and the copy's conflict question about
// "photo\u202Egnp.sh", all show the override as "<U+202E>". The addresses stay the names on disk.
TEST_F(FileActions, DirectionControlsInAPlacesNameAreShownAsTheirCodePoints) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const std::string folder_name = "dir\u202Efdp.exe", file_name = "photo\u202Egnp.sh";
  const fs::path parent = folder_ / "parent", dir = parent / folder_name, src = folder_ / "src";
  fs::create_directories(dir);
  fs::create_directories(src);
  std::ofstream(src / file_name) << "new";
  std::ofstream(dir / file_name) << "old";
  TwBrowserWindow* window = open_at(parent);
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 600);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == uri_of(parent) && pane.item_count() == 1; }));
  const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + xid));
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); }));
  pane.focus_items();
  testing::wait_for([] { return false; }, 300);

  struct Shown {
    const char* place;
    std::string text;
    const char* visible;
  };
  std::vector<Shown> shown;
  const char* folder_visible = "dir<U+202E>fdp.exe";
  // A typed letter jumps to the folder and the status bar names it; Return opens it.
  ASSERT_TRUE(testing::xdotool("key d"));
  GtkLabel* note = StatusBar::typeahead_hint(w.parts().status_bar);
  ASSERT_TRUE(wait_until([&] { return *gtk_label_get_text(note) != '\0'; }));
  shown.push_back({"status bar", gtk_label_get_text(note), folder_visible});
  ASSERT_TRUE(testing::xdotool("key Return"));
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == uri_of(dir) && pane.item_count() == 1; }));
  // The Refresh button names the place once the load is over and the button is Refresh again.
  ASSERT_TRUE(wait_until([&] { return tooltip_of(refresh_button(w)).starts_with("Refresh \""); }))
      << tooltip_of(refresh_button(w));

  shown.push_back({"window title", gtk_window_get_title(GTK_WINDOW(window)), folder_visible});
  shown.push_back({"tab", testing::texts_under(GTK_WIDGET(w.parts().tab_strip)), folder_visible});
  const std::vector<GtkWidget*> crumbs = AddressBar::crumb_buttons(w.parts().address_bar);
  ASSERT_FALSE(crumbs.empty());
  const char* crumb_label = gtk_button_get_label(GTK_BUTTON(crumbs.back()));
  shown.push_back({"path-bar button", crumb_label != nullptr ? crumb_label : "", folder_visible});
  shown.push_back({"Refresh tooltip", tooltip_of(refresh_button(w)), folder_visible});
  const char* placeholder = gtk_search_entry_get_placeholder_text(SearchBox::entry(w.parts().search_box));
  shown.push_back({"search placeholder", placeholder != nullptr ? placeholder : "", folder_visible});

  // Only the shown texts change: the crumb still goes to the folder, the address text is its path.
  GVariant* target = gtk_actionable_get_action_target_value(GTK_ACTIONABLE(crumbs.back()));
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(std::string(g_variant_get_string(target, nullptr)), uri_of(dir));
  EXPECT_NE(AddressBar::text(w.parts().address_bar).find(folder_name), std::string::npos)
      << AddressBar::text(w.parts().address_bar);

  // A copy of a file of the same name into the folder asks about it.
  ASSERT_EQ(w.navigate_to(uri_of(src)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == uri_of(src) && pane.item_count() == 1; }));
  pane.select_uris({uri_of(src / file_name)});
  activate(window, "copy");
  ASSERT_EQ(w.navigate_to(uri_of(dir)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == uri_of(dir); }));
  activate(window, "paste");
  TwTransferPanel* panel = w.built().transfer_panel;
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(TransferPanel::child(panel, "question")); }));
  shown.push_back({"conflict question", testing::text_of(panel, "percent_label"), "photo<U+202E>gnp.sh"});

  for (const Shown& s : shown) {
    SCOPED_TRACE(s.place);
    EXPECT_NE(s.text.find(s.visible), std::string::npos) << s.text;
    EXPECT_EQ(s.text.find("\u202E"), std::string::npos) << "the control itself is drawn: " << s.text;
  }

  ASSERT_TRUE(testing::press(GTK_WIDGET(TransferPanel::child(panel, "skip_button"))));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(read(dir / file_name), "old");
}

}  // namespace
}  // namespace tw
