// The folder tree's row menu and the place entries it shares: what is refused where, the
// option checks, and a real tree's menu.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/tests/window/held_copy.hpp"
#include "tw-app/tests/window/dialog_probe.hpp"
#include "tw-app/tests/window/menu_rows.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/folder_tree/folder_tree.hpp"
#include "tw-app/window/file_ops/paste.hpp"
#include "tw-app/window/file_ops/read_only_check.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/folder_tree/tree_menu.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-core/versions/sources.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"

namespace tw {
namespace {

using TreeMenu = WindowFixture;
using testing::uri_of;

// Only an outright refusal counts here, so an item with another availability value is taken as
// offered.
bool refused(const MenuItem& item) { return item.availability == MenuAvailability::Refused; }

// Setting the clipboard copies the boxed list and takes its own references on the files, so the
// list and the file are released right away. The window learns of the new content later, so
// callers wait on clipboard_kind before they check a menu.
void copy_file_to_clipboard(TwBrowserWindow* window, const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GSList* files = g_slist_append(nullptr, file);
  gdk_clipboard_set(gtk_widget_get_clipboard(GTK_WIDGET(window)), GDK_TYPE_FILE_LIST, files);
  g_slist_free(files);
  g_object_unref(file);
}

// Needs no window: the entries are built from an address, flags and options alone, so a plain TEST
// is enough.
TEST(TreeMenuEntries, WhatEachPlaceRefuses) {
  struct Case {
    const char* address;
    bool copy;
  };
  for (const Case& c : {Case{"file:///home/u/x", true}, Case{"smb://nas/share", false}, Case{"smb://nas/share/inner", true},
                        Case{"smb://nas", false}, Case{"trash:///", false}, Case{"tw:pc", false}})
    EXPECT_EQ(folder_tree_can_copy(c.address), c.copy) << c.address;

  // With can_change off, the cut, rename and both delete entries (3, 6, 7 and 8) must be refused,
  // while copy (4) depends on can_copy alone and stays open.
  FolderTreeMenuFlags root{.can_copy = true, .can_change = false, .can_paste = false};
  FolderTreeOptions options;
  options.show_hidden = true;
  const auto items = folder_tree_menu("file:///", root, options);
  // The checks below address entries by position up to 16, so the size is asserted first: a
  // shorter menu stops the test here instead of being read past its end. An entry added in the
  // middle shifts each later index in this test.
  ASSERT_EQ(items.size(), 17u);
  for (int i : {3, 6, 7, 8}) EXPECT_TRUE(refused(items[i])) << items[i].label;
  EXPECT_FALSE(refused(items[4]));
  EXPECT_TRUE(refused(items[5]));  // nothing to paste
  // The tick follows the options passed in: show_hidden was set above, while entry 16 belongs to
  // an option left at its default.
  EXPECT_TRUE(items[13].checked);
  EXPECT_FALSE(items[16].checked);
  EXPECT_EQ(items[16].action, "win.folder-tree-option");
  // Each entry shows the picture of its command.
  const std::pair<std::size_t, const char*> pictures[] = {
      {3, "tw-cut-20-symbolic"},           {4, "tw-copy-20-symbolic"},
      {5, "tw-clipboard-paste-20-symbolic"}, {6, "tw-rename-20-symbolic"},
      {7, "tw-delete-20-symbolic"},        {8, "tw-delete-dismiss-20-symbolic"},
      {10, "tw-window-console-20-symbolic"}, {11, "tw-info-20-symbolic"},
      {13, "tw-eye-20-symbolic"},          {14, "tw-home-20-symbolic"},
      {15, "tw-arrow-down-20-symbolic"},   {16, "tw-chevron-down-16-symbolic"},
  };
  // Pictures are compared by the code each name resolves to, so a mismatch also shows up as the
  // label and the glyph name in the message.
  for (const auto& [at, glyph] : pictures)
    EXPECT_EQ(glyph_id_code(items[at].glyph), glyph_id_code(glyph)) << items[at].label << " shows " << items[at].glyph;
  // Appending to an empty list yields two items, and the command itself is the second, hence index
  // 1. With false nothing is appended, as the last check of this test confirms.
  EXPECT_EQ(glyph_id_code(append_more_options_entry({}, true, WindowAction::PlaceMoreOptions)[1].glyph),
            glyph_id_code("tw-expand-up-right-20-symbolic"));

  // The result holds copy at 0 and rename at 1. The phone gets a reason for each refusal, and the
  // user reads that text, so its exact wording is checked.
  const auto phone = place_copy_rename_entries("mtp://phone/", false);
  EXPECT_EQ(phone[0].refusal, "A phone or camera cannot be copied. Open it and select what to copy.");
  EXPECT_EQ(phone[1].refusal, "Only a removable drive can be renamed here.");
  const auto usb = place_copy_rename_entries("file:///media/usb", true);
  EXPECT_FALSE(refused(usb[0]));
  EXPECT_EQ(usb[1].action, "win.rename-drive");

  // What decides is the kind of address, not whether it is local: smb and sftp folders open in a
  // terminal, but mtp, trash and recent do not.
  for (auto [address, enabled] : {std::pair{"file:///home", true}, std::pair{"smb://nas/share", true},
                                  std::pair{"sftp://h/srv", true}, std::pair{"mtp://phone/", false},
                                  std::pair{"trash:///", false}, std::pair{"recent:///", false}})
    EXPECT_EQ(!refused(open_in_terminal_entry(address)), enabled) << address;
  EXPECT_EQ(pin_entry("file:///x", true).action, "win.unpin");
  EXPECT_EQ(append_more_options_entry({}, true, WindowAction::PlaceMoreOptions).size(), 2u);
  EXPECT_TRUE(append_more_options_entry({}, false, WindowAction::PlaceMoreOptions).empty());
}

TEST_F(TreeMenu, ARowMenuFollowsTheClipboardAndTheOptions) {
  const std::filesystem::path home = g_get_home_dir();
  std::filesystem::create_directories(home / "tm" / "a");
  auto [context, window, browser] = open_browser();
  TwFolderTree* tree = Sidebar::folder_tree(browser.parts().sidebar);
  FolderTreeOptions options;
  options.shown = true;
  // Limiting the tree to home puts a folder this test can write to at its root, so the paste entry
  // turns on the clipboard and not on the folder.
  options.limit_to_home = true;
  set_folder_tree_options(browser, options);
  ASSERT_FALSE(browser.navigate_to(uri_of(home / "tm")));

  TwMenuPopover* menu = FolderTree::show_row_menu(tree, 0, 1, 1);
  ASSERT_NE(menu, nullptr);
  // This must run before the copy below, as it relies on the clipboard holding nothing that can be
  // pasted.
  EXPECT_TRUE(refused(MenuPopover::of(menu).items()[5]));
  gtk_popover_popdown(GTK_POPOVER(menu));
  copy_file_to_clipboard(window, home / "tm" / "a");
  // The window reads what the clipboard now holds.
  ASSERT_TRUE(wait_until([&] { return clipboard_kind(browser) == ClipboardContentKind::Files; }));
  // The new variant is floating and the activation consumes it, so there is nothing to release. A
  // single activation has to switch the option on.
  g_action_group_activate_action(G_ACTION_GROUP(window), "folder-tree-option", g_variant_new_string("show-hidden"));
  // The menu is requested again because its items reflect the state at the time it was built; the
  // earlier pointer is not read after this.
  menu = FolderTree::show_row_menu(tree, 0, 1, 1);
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(refused(MenuPopover::of(menu).items()[5]));
  EXPECT_TRUE(MenuPopover::of(menu).items()[13].checked);
  gtk_popover_popdown(GTK_POPOVER(menu));
}

// The tree shown with F7, or one of its options ticked in its row menu, in one window is drawn
// so in every other window, and the window that made the change keeps it.
TEST_F(TreeMenu, TheTreeAndItsOptionsFollowInEveryWindow) {
  // The test sends real key presses and clicks through the X server, so without the tool it is
  // skipped rather than failed.
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const std::filesystem::path home = g_get_home_dir();
  std::filesystem::create_directories(home / "tm" / "a");
  auto [context, first, browser] = open_browser();
  TwBrowserWindow* second = context.new_window(app_, std::nullopt);
  ASSERT_NE(second, nullptr);
  BrowserWindow& other = BrowserWindow::of(second);
  for (TwBrowserWindow* window : {first, second}) {
    // At 900 wide, the first window stays clear of the second one at x = 960 as long as its left
    // edge lies within the first 60 pixels.
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
    ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
    ASSERT_FALSE(BrowserWindow::of(window).navigate_to(uri_of(home / "tm")));
  }
  // Side by side, so that neither covers the other's tree.
  ASSERT_TRUE(testing::xdotool("windowmove --sync " + testing::window_xid(GTK_WIDGET(second)) + " 960 0"));
  TwFolderTree* here = Sidebar::folder_tree(browser.parts().sidebar);
  TwFolderTree* there = Sidebar::folder_tree(other.parts().sidebar);
  // F7 toggles, so the tree has to start hidden; otherwise the first key press would hide it.
  ASSERT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(there)));
  // The starting value is recorded rather than assumed, so the checks after the toggle hold for
  // either default.
  const bool limited = FolderTree::options(there).limit_to_home;
  // The first row a window draws in its tree, once drawn.
  const auto top_row = [](TwFolderTree* tree) -> GtkWidget* {
    // A mapped view may have no usable rows yet, and some children may be unmapped, flat or
    // without text. Null covers all of these, which lets callers poll until a real row appears.
    GtkWidget* view = GTK_WIDGET(FolderTree::view(tree));
    if (!gtk_widget_get_mapped(view)) return nullptr;
    for (GtkWidget* c = gtk_widget_get_first_child(view); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (gtk_widget_get_mapped(c) && gtk_widget_get_height(c) > 0 && !testing::texts_under(c).empty()) return c;
    return nullptr;
  };
  // Key presses go to the window with the input focus, so this also waits until GTK itself reports
  // the window active; a key sent earlier could be lost or reach the other window.
  const auto focus = [](TwBrowserWindow* window) {
    return testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))) &&
           wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); });
  };

  ASSERT_TRUE(focus(first));
  ASSERT_TRUE(testing::press_keys("F7"));
  ASSERT_TRUE(wait_until([&] { return top_row(there) != nullptr; })) << "the other window draws no tree";
  EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(here)));
  const std::string before = testing::texts_under(top_row(there));

  // The option from the first window's row menu, with the pointer.
  GtkWidget* row = nullptr;
  // The row is looked up anew and kept from the successful poll, since its position on screen is
  // what the click needs.
  ASSERT_TRUE(wait_until([&] { return (row = top_row(here)) != nullptr; }));
  ASSERT_TRUE(testing::xdotool("mousemove " + testing::screen_centre(row) + " click 3"));
  TwMenuPopover* menu = nullptr;
  // The menu is a direct child of the tree widget, and the mapped test passes over one that exists
  // but is closed.
  ASSERT_TRUE(wait_until([&] {
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(here)); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (TW_IS_MENU_POPOVER(c) && gtk_widget_get_mapped(c)) menu = TW_MENU_POPOVER(c);
    return menu != nullptr;
  })) << "a right-click on the tree's row opened no menu";
  ASSERT_TRUE(testing::wait_menu_opened(menu));
  ASSERT_TRUE(testing::press(testing::menu_row_labelled(menu, "Limit to home folder")));
  // The row can vanish for a moment while the tree is rebuilt, so null means keep waiting, not
  // changed.
  EXPECT_TRUE(wait_until([&] {
    GtkWidget* top = top_row(there);
    return top != nullptr && testing::texts_under(top) != before;
  })) << "the other window's tree still starts at " << before;
  EXPECT_EQ(FolderTree::root(there), std::optional<std::string>(limited ? "file:///" : uri_of(home)));
  // The condition is never true, so this runs the main loop for the whole timeout. It gives a late
  // echo from the other window time to arrive before checking that the first window was not
  // switched back.
  wait_until([] { return false; }, 300);
  EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(here)));
  EXPECT_NE(FolderTree::options(here).limit_to_home, limited) << "the window that made the change kept it";

  // F7 in the second window hides the tree of the first.
  ASSERT_TRUE(focus(second));
  ASSERT_TRUE(testing::press_keys("F7"));
  EXPECT_TRUE(wait_until([&] { return !gtk_widget_get_mapped(GTK_WIDGET(here)); }));
  EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(there)));
}

// Paste into a tree folder while jobs run: copied files wait for fewer than four, a picture
// for none.
TEST_F(TreeMenu, PasteFollowsTheRunningJobs) {
  const std::filesystem::path home = g_get_home_dir();
  std::filesystem::create_directories(home / "jobs" / "a");
  auto [context, window, browser] = open_browser();
  // The target is the parent of the copied folder, which does not stop the paste from being
  // allowed.
  const std::string target = uri_of(home / "jobs");
  GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(window));
  GFile* file = g_file_new_for_path((home / "jobs" / "a").c_str());
  GSList* files = g_slist_append(nullptr, file);
  gdk_clipboard_set(clipboard, GDK_TYPE_FILE_LIST, files);
  g_slist_free(files);
  g_object_unref(file);
  ASSERT_TRUE(wait_until([&] { return clipboard_kind(browser) == ClipboardContentKind::Files; }));

  // Each pass checks first and then starts one more copy: with 0 to 3 running paste is allowed,
  // with 4 it is refused and no fifth is started.
  for (std::size_t running = 0; running <= 4; ++running) {
    EXPECT_EQ(folder_tree_paste_allowed(browser, target), running < 4) << running << " copies";
    if (running < 4) {
      ASSERT_TRUE(testing::start_held_copy(browser, home / "held" / std::to_string(running)));
    }
  }
  // The picture part needs a count of zero to begin with, so the four held copies are let go
  // first.
  ASSERT_TRUE(testing::release_held_copies(browser));

  // One opaque red pixel: four bytes in RGBA order, which also makes the row stride 4. Texture and
  // clipboard hold their own references, so both local ones are dropped.
  const guchar pixel[4] = {255, 0, 0, 255};
  GBytes* bytes = g_bytes_new(pixel, sizeof pixel);
  GdkTexture* picture = gdk_memory_texture_new(1, 1, GDK_MEMORY_R8G8B8A8, bytes, 4);
  gdk_clipboard_set_texture(clipboard, picture);
  g_object_unref(picture);
  g_bytes_unref(bytes);
  ASSERT_TRUE(wait_until([&] { return clipboard_kind(browser) == ClipboardContentKind::Picture; }));
  EXPECT_TRUE(folder_tree_paste_allowed(browser, target));
  // A single running copy is enough to refuse a picture, where files would still be allowed with
  // three.
  ASSERT_TRUE(testing::start_held_copy(browser, home / "held" / "picture"));
  EXPECT_FALSE(folder_tree_paste_allowed(browser, target));
  ASSERT_TRUE(testing::release_held_copies(browser));
}

// A folder of a snapshot the window knows is refused before the menu offers it: the job's
// write guard would refuse it anyway, after the user chose it.
TEST_F(TreeMenu, PreviousVersionsAreRefusedUpFront) {
  const std::filesystem::path home = g_get_home_dir();
  std::filesystem::create_directories(home / "shots" / "1" / "docs");
  std::filesystem::create_directories(home / "live" / "a");
  auto [context, window, browser] = open_browser();
  // With files ready to paste and no job running, a refusal below can only come from the folder
  // itself.
  copy_file_to_clipboard(window, home / "live" / "a");
  ASSERT_TRUE(wait_until([&] { return clipboard_kind(browser) == ClipboardContentKind::Files; }));
  // Only the root is registered; the folders one and two levels below it must be recognised from
  // that.
  context.versions->remember_root(uri_of(home / "shots"));

  for (auto [folder, open] : {std::pair{home / "live", true}, std::pair{home / "shots" / "1", false},
                              std::pair{home / "shots" / "1" / "docs", false}}) {
    // The menu's answer and the check made before items are accepted must agree for each folder,
    // so that the menu never offers a paste that is then turned down.
    EXPECT_EQ(folder_tree_paste_allowed(browser, uri_of(folder)), open) << folder;
    EXPECT_EQ(ensure_folder_accepts_items(browser, uri_of(folder)), open) << folder;
  }
}

}  // namespace
}  // namespace tw
