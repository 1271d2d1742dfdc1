// Copy and cut of the active pane's selection, listed from real folders: what reaches the
// desktop clipboard and what is refused with which sentence.
#include <filesystem>
#include <fstream>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/home_page/home_page.hpp"
#include "tw-app/window/file_ops/clipboard_items.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/sidebar/sidebar_entry.hpp"
#include "tw-app/window/this_pc/this_pc_page.hpp"
#include "tw-app/window/unavailable/unavailable_reason.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

// What this process put on the clipboard in its own format; none when it holds something else.
std::optional<ClipboardPayload> own_payload(TwBrowserWindow* window) {
  GdkContentProvider* content = gdk_clipboard_get_content(gtk_widget_get_clipboard(GTK_WIDGET(window)));
  if (content == nullptr) return std::nullopt;
  GdkContentFormats* formats = gdk_content_provider_ref_formats(content);
  const bool own = gdk_content_formats_contain_mime_type(formats, kOwnClipboardMime);
  gdk_content_formats_unref(formats);
  if (!own) return std::nullopt;
  GOutputStream* out = g_memory_output_stream_new_resizable();
  bool done = false;
  gdk_content_provider_write_mime_type_async(
      content, kOwnClipboardMime, out, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer flag) {
        gdk_content_provider_write_mime_type_finish(GDK_CONTENT_PROVIDER(source), result, nullptr);
        *static_cast<bool*>(flag) = true;
      },
      &done);
  while (!done) g_main_context_iteration(nullptr, TRUE);
  const std::string json(static_cast<const char*>(g_memory_output_stream_get_data(G_MEMORY_OUTPUT_STREAM(out))),
                         g_memory_output_stream_get_data_size(G_MEMORY_OUTPUT_STREAM(out)));
  g_object_unref(out);
  return parse_clipboard_flavour(ClipboardFlavour::Own, json);
}

// The addresses this process put on the clipboard in its own format (one a line), else the
// plain text that stands there.
std::string copied_text(TwBrowserWindow* window) {
  std::string text;
  if (auto payload = own_payload(window)) {
    for (const std::string& uri : payload->uris) text += (text.empty() ? "" : "\n") + uri;
    return text;
  }
  GdkContentProvider* content = gdk_clipboard_get_content(gtk_widget_get_clipboard(GTK_WIDGET(window)));
  if (content == nullptr) return "";
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_STRING);
  if (gdk_content_provider_get_value(content, &value, nullptr)) text = g_value_get_string(&value);
  g_value_unset(&value);
  return text;
}

class CopyGuards : public PaneWindowTest {
 protected:
  // The "Shelf" tile of the home page, once it is shown.
  GtkWidget* shelf(GtkBox* landing) {
    for (const HomePinTile& tile : home_page_tiles(landing))
      if (tile.location == uri_of(folder_) && gtk_widget_get_mapped(GTK_WIDGET(tile.child)) &&
          gtk_widget_get_width(GTK_WIDGET(tile.child)) > 0)
        return GTK_WIDGET(tile.child);
    return nullptr;
  }
  static bool click(GtkWidget* widget) {
    return testing::xdotool("mousemove " + testing::screen_centre(widget) + " sleep 0.1 click 1");
  }
  static bool favourites_shown(GtkBox* landing) {
    return gtk_widget_has_css_class(GTK_WIDGET(landing), "home-favorites-shown");
  }
  // Clicks the page's Favorites or Recent tab unless it is shown; false when that failed.
  static bool show_tab(GtkBox* landing, bool favourites) {
    if (favourites_shown(landing) == favourites) return true;
    GtkWidget* tab = home_first_with_class(GTK_WIDGET(landing), favourites ? "home-tab-favorites" : "home-tab-recent");
    return tab != nullptr && click(tab) && wait_until([&] { return favourites_shown(landing) == favourites; });
  }
  // The home page with the Shelf tile shown; null when it could not be shown.
  GtkBox* home_with_shelf_tile(TwBrowserWindow* window) {
    GtkBox* landing = show_home_with_shelf(window);
    return landing != nullptr && wait_until([&] { return shelf(landing) != nullptr; }) ? landing : nullptr;
  }
  // Chooses the Shelf tile with the pointer; false when that failed.
  bool choose_shelf(GtkBox* landing) {
    return click(shelf(landing)) && wait_until([&] { return gtk_flow_box_child_is_selected(GTK_FLOW_BOX_CHILD(shelf(landing))); });
  }
};

TEST_F(CopyGuards, CutIsRefusedInPreviousVersionsWhileCopyStillWorks) {
  struct Case {
    fs::path folder;
    bool cut;
    bool copied;
    const char* toast;  // nullptr for none
  };
  const fs::path plain = folder_ / "plain", version = folder_ / ".zfs" / "snapshot" / "daily";
  for (const fs::path& f : {plain, version}) {
    fs::create_directories(f);
    std::ofstream(f / "a.txt") << "a";
  }
  const Case cases[] = {
      {plain, true, true, nullptr},
      {plain, false, true, nullptr},
      {version, true, false, "Previous versions are read-only. Use Restore a copy."},
      {version, false, true, nullptr},
  };
  for (const Case& c : cases) {
    TwBrowserWindow* window = open_at(c.folder, 1);
    BrowserWindow& w = BrowserWindow::of(window);
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(window)), "before");
    gtk_selection_model_select_item(pane(window).model().selection(), 0, TRUE);
    const std::size_t toasts = w.toasts().size();
    copy_selection_action(w, c.cut);
    if (c.copied) EXPECT_EQ(copied_text(window), uri_of(c.folder / "a.txt")) << c.folder << c.cut;
    else EXPECT_EQ(copied_text(window), "before") << c.folder << c.cut;
    if (c.toast != nullptr) {
      ASSERT_EQ(w.toasts().size(), toasts + 1);
      EXPECT_EQ(w.last_toast(), translate(c.toast));
    } else {
      EXPECT_EQ(w.toasts().size(), toasts) << w.last_toast();
    }
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

TEST_F(CopyGuards, NothingSelectedCopiesNothing) {
  std::ofstream(folder_ / "a.txt") << "a";
  TwBrowserWindow* window = open_at(folder_, 1);
  gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(window)), "before");
  copy_selection_action(BrowserWindow::of(window), false);
  EXPECT_EQ(copied_text(window), "before");
  EXPECT_TRUE(BrowserWindow::of(window).toasts().empty());
}

// In a folder Copy is offered once something is selected: with nothing selected it would copy
// nothing, so the command bar's Copy is greyed.
TEST_F(CopyGuards, CopyInAFolderWaitsForASelection) {
  std::ofstream(folder_ / "a.txt") << "a";
  TwBrowserWindow* window = open_at(folder_, 1);
  BrowserWindow& w = BrowserWindow::of(window);
  GtkWidget* button = CommandBar::command(w.parts().command_bar, "copy");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(wait_until([&] { return !gtk_widget_is_sensitive(button); }));
  EXPECT_EQ(unavailable_reason(w, WindowAction::Copy), translate("Select an item first."));
  gtk_selection_model_select_item(pane(window).model().selection(), 0, TRUE);
  EXPECT_TRUE(wait_until([&] { return gtk_widget_is_sensitive(button); }));
}

// With the focus on a sidebar row that stands for a location (a drive, a Quick access pin), Copy
// copies that location alone; on a row that names none of the user's folders (This PC's heading,
// the Tags heading) the pane's selection is copied.
TEST_F(CopyGuards, AFocusedSidebarRowOfALocationIsCopiedInPlaceOfTheSelection) {
  std::ofstream(folder_ / "a.txt") << "a";
  const fs::path pinned = folder_ / "Pinned";
  fs::create_directories(pinned);
  TwBrowserWindow* window = open_at(folder_, 2);
  BrowserWindow& w = BrowserWindow::of(window);
  TwSidebar* sidebar = w.parts().sidebar;
  ASSERT_NE(sidebar, nullptr);
  activate_text(window, "pin-location", uri_of(pinned));
  pane(window).select_uris({uri_of(folder_ / "a.txt")});
  gtk_window_present(GTK_WINDOW(window));
  GtkListBox* list = Sidebar::list(sidebar);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_height(GTK_WIDGET(list)) > 0; }, 5000));
  const auto row_where = [&](auto&& wanted) -> GtkWidget* {
    const auto& entries = Sidebar::entries(sidebar);
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (wanted(entries[i])) return GTK_WIDGET(gtk_list_box_get_row_at_index(list, int(i)));
    return nullptr;
  };
  ASSERT_TRUE(wait_until([&] {
    return row_where([&](const SidebarEntry& e) { return e.address() != nullptr && *e.address() == uri_of(pinned); });
  }));
  GtkWidget* pin = row_where([&](const SidebarEntry& e) { return e.address() != nullptr && *e.address() == uri_of(pinned); });
  GtkWidget* heading = row_where([](const SidebarEntry& e) { return e.kind == 1 && e.section == SidebarSection::ThisPc; });
  GtkWidget* tags = row_where([](const SidebarEntry& e) { return e.kind == 1 && e.section == SidebarSection::Tags; });
  GtkWidget* disk = row_where([](const SidebarEntry& e) { return e.place == SidebarPlaceKind::MountedPath; });
  ASSERT_NE(heading, nullptr);
  ASSERT_NE(disk, nullptr);
  ASSERT_NE(pin, nullptr);

  struct Case {
    GtkWidget* row;
    std::string copied;
  };
  std::vector<Case> cases = {{heading, uri_of(folder_ / "a.txt")}, {pin, uri_of(pinned)}};
  if (tags != nullptr) cases.push_back({tags, uri_of(folder_ / "a.txt")});
  for (const Case& c : cases) {
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(window)), "before");
    ASSERT_TRUE(gtk_widget_grab_focus(c.row));
    activate(window, "copy");
    EXPECT_EQ(copied_text(window), c.copied) << Sidebar::focused_entry(sidebar)->name;
  }
  ASSERT_TRUE(gtk_widget_grab_focus(disk));
  activate(window, "copy");
  EXPECT_EQ(copied_text(window), *Sidebar::focused_entry(sidebar)->address());
  // A whole drive goes out in our own format only (and as text): other programs would take it for
  // a folder to copy.
  GdkContentFormats* formats = gdk_clipboard_get_formats(gtk_widget_get_clipboard(GTK_WIDGET(window)));
  EXPECT_TRUE(gdk_content_formats_contain_mime_type(formats, kOwnClipboardMime));
  for (const char* other : {kGnomeCopiedFilesMime, kUriListMime, kKdeUriListMime, kKdeCutSelectionMime})
    EXPECT_FALSE(gdk_content_formats_contain_mime_type(formats, other)) << other;
}

// Ctrl+C on a drive row of the sidebar copies the drive while nothing is selected in the pane,
// where Copy itself is greyed.
TEST_F(CopyGuards, CtrlCOnAFocusedDriveRowCopiesItWithNothingSelected) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::ofstream(folder_ / "a.txt") << "a";
  TwBrowserWindow* window = open_at(folder_, 1);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  TwSidebar* sidebar = w.parts().sidebar;
  GtkListBox* list = Sidebar::list(sidebar);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_height(GTK_WIDGET(list)) > 0; }, 5000));
  GtkWidget* disk = nullptr;
  const auto& entries = Sidebar::entries(sidebar);
  for (std::size_t i = 0; i < entries.size() && disk == nullptr; ++i)
    if (entries[i].place == SidebarPlaceKind::MountedPath) disk = GTK_WIDGET(gtk_list_box_get_row_at_index(list, int(i)));
  ASSERT_NE(disk, nullptr);
  ASSERT_FALSE(g_action_get_enabled(G_ACTION(w.simple_action(WindowAction::Copy))));
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); }));
  ASSERT_TRUE(gtk_widget_grab_focus(disk));
  gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(window)), "before");
  ASSERT_TRUE(testing::xdotool("key ctrl+c"));
  ASSERT_TRUE(wait_until([&] { return own_payload(window).has_value(); })) << copied_text(window);
  EXPECT_EQ(own_payload(window)->uris, std::vector<std::string>{*Sidebar::focused_entry(sidebar)->address()});
}

// A Quick access tile chosen on the home page is copied by the command bar's Copy as by the
// page's own keys; Cut takes it only while the page shows the favourites, and is greyed beside
// the recent files.
TEST_F(CopyGuards, AChosenHomeTileIsCopiedFromTheCommandBarAndCutBesideTheFavourites) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open_window([](Preferences& p) { p.home_quick_access = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  GtkBox* landing = home_with_shelf_tile(window);
  ASSERT_NE(landing, nullptr);
  struct Case {
    bool favourites;
    const char* command;
    std::optional<ClipboardMode> put;  // none: the clipboard keeps what it had
  } cases[] = {
      {false, "copy", ClipboardMode::Copy},
      {false, "cut", std::nullopt},
      {true, "cut", ClipboardMode::Move},
      {false, "cut", std::nullopt},
      {true, "copy", ClipboardMode::Copy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.favourites ? " beside the favourites" : " beside the recent files"));
    ASSERT_TRUE(show_tab(landing, c.favourites));
    ASSERT_TRUE(choose_shelf(landing));
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(window)), "before");
    GtkWidget* button = CommandBar::command(w.parts().command_bar, c.command);
    ASSERT_NE(button, nullptr);
    // A command that would do nothing is greyed, not offered.
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(button) && gtk_widget_is_sensitive(button) == c.put.has_value(); }))
        << "sensitive: " << gtk_widget_is_sensitive(button);
    ASSERT_TRUE(click(button));
    if (c.put) {
      EXPECT_TRUE(wait_until([&] { return own_payload(window).has_value(); })) << copied_text(window);
      const auto payload = own_payload(window);
      ASSERT_TRUE(payload);
      EXPECT_EQ(payload->uris, std::vector<std::string>{uri_of(folder_)});
      EXPECT_EQ(payload->mode, *c.put);
    } else {
      testing::wait_for([] { return false; }, 300);
      EXPECT_EQ(copied_text(window), "before");
    }
  }
}

// Drive tiles chosen on This PC are copied by the command bar's Copy and by Ctrl+C, as whole
// drives; a phone alone offers no Copy, and beside a drive it is left out.
TEST_F(CopyGuards, ChosenDriveTilesOnThisPcAreCopiedButNotAPhone) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_EQ(w.navigate_to("tw:pc"), std::nullopt);
  FolderPane& p = pane(window);
  // The tile of a drive, once it is laid out; with `mapped` off, any tile of it.
  const auto tile = [&](const char* address, bool mapped = true) -> GtkWidget* {
    if (p.state() != PaneState::Landing || p.landing() == nullptr) return nullptr;
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(p.landing())); c != nullptr; c = gtk_widget_get_next_sibling(c))
      for (int i = 0; GTK_IS_FLOW_BOX(c); ++i) {
        GtkFlowBoxChild* child = gtk_flow_box_get_child_at_index(GTK_FLOW_BOX(c), i);
        if (child == nullptr) break;
        const DriveTile* record = drive_tile_of(child);
        if (record != nullptr && record->address == address &&
            (!mapped || (gtk_widget_get_mapped(GTK_WIDGET(child)) && gtk_widget_get_width(GTK_WIDGET(child)) > 0)))
          return GTK_WIDGET(child);
      }
    return nullptr;
  };
  // No phone is plugged in here: its tile joins the drives beside the disk, again after the
  // page is built anew.
  const auto shown = [&](const char* address) {
    GtkWidget* disk = tile("file:///", false);
    if (disk != nullptr && tile(address, false) == nullptr) {
      DriveTile phone;
      phone.name = "Pixel";
      phone.address = address;
      gtk_flow_box_append(GTK_FLOW_BOX(gtk_widget_get_parent(disk)), GTK_WIDGET(new_drive_tile(phone)));
    }
    return tile(address);
  };
  ASSERT_TRUE(wait_until([&] { return tile("file:///") != nullptr && shown("mtp://pixel/") != nullptr; }));
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); }));

  GtkWidget* button = CommandBar::command(w.parts().command_bar, "copy");
  ASSERT_NE(button, nullptr);
  struct Case {
    std::vector<const char*> chosen;  // the first clicked, the rest added with Ctrl
    bool by_key;                      // Ctrl+C, else the command bar's Copy
    bool offered;
  } cases[] = {
      {{"file:///"}, false, true},
      {{"mtp://pixel/"}, false, false},
      {{"mtp://pixel/"}, true, false},
      {{"file:///", "mtp://pixel/"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.chosen.front()) + (c.chosen.size() > 1 ? " and more" : "") + (c.by_key ? " by key" : ""));
    for (std::size_t i = 0; i < c.chosen.size(); ++i) {
      GtkWidget* at = nullptr;
      ASSERT_TRUE(wait_until([&] { return (at = shown(c.chosen[i])) != nullptr; }));
      // A second click on the one chosen tile would open it.
      if (c.chosen.size() == 1 && gtk_flow_box_child_is_selected(GTK_FLOW_BOX_CHILD(at))) continue;
      const std::string click = i == 0 ? "click 1" : "keydown ctrl click 1 keyup ctrl";
      ASSERT_TRUE(testing::xdotool("mousemove " + testing::screen_centre(at) + " sleep 0.1 " + click));
      ASSERT_TRUE(wait_until([&] {
        GtkWidget* now = shown(c.chosen[i]);
        return now != nullptr && gtk_flow_box_child_is_selected(GTK_FLOW_BOX_CHILD(now));
      }));
    }
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(window)), "before");
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(button) && gtk_widget_is_sensitive(button) == c.offered; }))
        << "sensitive: " << gtk_widget_is_sensitive(button);
    if (c.by_key) {
      ASSERT_TRUE(testing::xdotool("key ctrl+c"));
    } else if (c.offered) {
      ASSERT_TRUE(testing::xdotool("mousemove " + testing::screen_centre(button) + " sleep 0.1 click 1"));
    }
    if (c.offered) {
      ASSERT_TRUE(wait_until([&] { return own_payload(window).has_value(); })) << copied_text(window);
      EXPECT_EQ(own_payload(window)->uris, std::vector<std::string>{"file:///"});
      EXPECT_EQ(own_payload(window)->mode, ClipboardMode::Copy);
    } else {
      testing::wait_for([] { return false; }, 300);
      EXPECT_EQ(copied_text(window), "before");
    }
  }
}

// A chosen Quick access tile is renamed and deleted as an item only beside the favourites:
// beside the recent files the command bar greys Rename and Delete, and their keys do nothing.
TEST_F(CopyGuards, AChosenHomeTileIsRenamedOrDeletedOnlyBesideTheFavourites) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open_window([](Preferences& p) { p.home_quick_access = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  GtkBox* landing = home_with_shelf_tile(window);
  ASSERT_NE(landing, nullptr);
  for (const bool favourites : {true, false, true, false}) {
    SCOPED_TRACE(favourites ? "beside the favourites" : "beside the recent files");
    ASSERT_TRUE(show_tab(landing, favourites));
    ASSERT_TRUE(choose_shelf(landing));
    for (const char* command : {"rename", "trash"}) {
      GtkWidget* button = CommandBar::command(w.parts().command_bar, command);
      ASSERT_NE(button, nullptr) << command;
      EXPECT_TRUE(wait_until([&] { return gtk_widget_get_mapped(button) && gtk_widget_is_sensitive(button) == favourites; }))
          << command << " sensitive: " << gtk_widget_is_sensitive(button);
    }
    if (favourites) continue;
    for (const char* key : {"F2", "Delete", "shift+Delete"}) {
      SCOPED_TRACE(key);
      ASSERT_TRUE(testing::xdotool(std::string("key --clearmodifiers ") + key));
      testing::wait_for([] { return false; }, 400);
      EXPECT_EQ(shown_dialog(), nullptr);
      EXPECT_TRUE(fs::is_directory(folder_));
    }
  }
  // A caller that asks in the same turn as the switch to the recent files, before the actions'
  // states follow it, is refused as well.
  ASSERT_TRUE(show_tab(landing, true));
  ASSERT_TRUE(choose_shelf(landing));
  GActionGroup* actions = G_ACTION_GROUP(window);
  ASSERT_TRUE(wait_until([&] { return g_action_group_get_action_enabled(actions, "delete-permanently"); }));
  GtkWidget* recent = home_first_with_class(GTK_WIDGET(landing), "home-tab-recent");
  ASSERT_TRUE(recent != nullptr && GTK_IS_TOGGLE_BUTTON(recent));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(recent), TRUE);
  ASSERT_FALSE(favourites_shown(landing));
  g_action_group_activate_action(actions, "delete-permanently", nullptr);
  testing::wait_for([] { return false; }, 400);
  EXPECT_EQ(shown_dialog(), nullptr);
  EXPECT_TRUE(fs::is_directory(folder_));
}

}  // namespace
}  // namespace tw
