// The file operation actions through the window's exported actions, on real folders: new
// items, the clipboard, the transfer engine, the Recycle Bin, undo and renames.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <format>
#include <fstream>
#include <functional>

#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/tests/player/held_by_player.hpp"
#include "tw-app/tests/window/actions/action_fixture.hpp"
#include "tw-app/window/file_drop/item_drag.hpp"
#include "tw-app/window/file_drop/targets.hpp"
#include "tw-app/window/folder_pane/item_at_point.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/archive_edit.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/places/known_folders.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-app/window/archive_password.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/app_context/clipboard_keeper.hpp"
#include "tw-app/window/file_ops/action_states.hpp"
#include "tw-app/window/file_ops/clipboard_items.hpp"
#include "tw-app/window/file_ops/clipboard_read.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/file_ops/item_tasks.hpp"
#include "tw-app/window/file_ops/rename.hpp"
#include "tw-app/window/version_tabs/item_write.hpp"
#include "tw-app/window/file_ops/rename_conflict.hpp"
#include "tw-app/window/file_ops/journal.hpp"
#include "tw-app/window/file_ops/links.hpp"
#include "tw-app/window/file_ops/paste.hpp"
#include "tw-app/window/file_drop/place_split.hpp"
#include "tw-app/window/file_ops/read_only_check.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/transfer_panel/conflict_window.hpp"
#include "tw-app/window/transfer_panel/progress_window.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-app/tests/window/actions/file_actions_fixture.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/dialog_probe.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/file_drop/pointer_drag.hpp"
#include "tw-app/tests/window/menu_rows.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/context_menu/context_menu.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"

namespace tw {
namespace {

// A rename inside a snapshot folder is refused before anything changes: the window's item
// write carries its write guard like every other write.
TEST_F(FileActions, ARenameInsideASnapshotFolderIsRefused) {
  const fs::path snapshot = folder_ / "data" / ".snapshots" / "1";
  fs::create_directories(snapshot);
  std::ofstream(snapshot / "x.txt") << "kept";
  TwBrowserWindow* window = open_at(folder_);
  auto write = begin_item_write(BrowserWindow::of(window));
  ASSERT_TRUE(write);
  GLibPtr<char> address(g_filename_to_uri((snapshot / "x.txt").c_str(), nullptr, nullptr));
  std::optional<std::expected<RenameOutcome, FileOpError>> renamed;
  run_rename_worker(address.get(), "y.txt", (*write)->context,
                    [&](std::expected<RenameOutcome, FileOpError> result) { renamed = std::move(result); });
  ASSERT_TRUE(wait_until([&] { return renamed.has_value(); }));
  ASSERT_FALSE(*renamed);
  EXPECT_EQ(renamed->error().sentence,
            "Previous-version locations are read-only in Tidewell. Restore a copy to a different folder first.");
  EXPECT_TRUE(fs::exists(snapshot / "x.txt"));
  EXPECT_FALSE(fs::exists(snapshot / "y.txt"));
}

// New folder takes the next number past every taken name, a file's too, up to 10,000, and then
// says that too many folders share the name, making nothing.
TEST_F(FileActions, NewFolderNumbersPastTakenNamesUpToTenThousand) {
  const fs::path here = folder_ / "numbered";
  fs::create_directories(here / "New folder");
  std::ofstream(here / "New folder (2)") << "a file";
  TwBrowserWindow* window = open_at(here);
  activate(window, "new-folder");
  ASSERT_TRUE(idle(window));
  EXPECT_TRUE(fs::is_directory(here / "New folder (3)"));
  EXPECT_EQ(names(here), (std::vector<std::string>{"New folder", "New folder (2)", "New folder (3)"}));

  const fs::path full = folder_ / "full";
  fs::create_directories(full / "New folder");
  for (int n = 2; n <= 9'999; ++n) std::ofstream(full / std::format("New folder ({})", n));
  TwBrowserWindow* crowded = open_at(full);
  activate(crowded, "new-folder");
  ASSERT_TRUE(idle(crowded));
  EXPECT_TRUE(fs::is_directory(full / "New folder (10000)"));
  activate(crowded, "new-folder");
  ASSERT_TRUE(idle(crowded));
  EXPECT_TRUE(wait_until([&] {
    return BrowserWindow::of(crowded).last_toast() ==
           "Too many folders are called “New folder”. Rename some of them, then try again.";
  })) << BrowserWindow::of(crowded).last_toast();
  EXPECT_EQ(std::distance(fs::directory_iterator(full), fs::directory_iterator()), 10'000);
}

TEST_F(FileActions, NewItemsTakeFreeNamesAndUndoTakesThemAway) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  TwBrowserWindow* window = open_at(here);

  activate(window, "new-folder");
  ASSERT_TRUE(idle(window));
  activate(window, "new-folder");
  ASSERT_TRUE(idle(window));
  activate(window, "new-text-document");
  ASSERT_TRUE(idle(window));
  activate(window, "new-bitmap-image");
  ASSERT_TRUE(idle(window));
  activate_text(window, "new-opendocument", "txt");
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(names(here), (std::vector<std::string>{"New Bitmap image.bmp", "New Text Document (2).txt",
                                                   "New Text Document.txt", "New folder", "New folder (2)"}));
  EXPECT_EQ(fs::file_size(here / "New Bitmap image.bmp"), 58u);

  // Undo sends the newest item to the Recycle Bin, never deletes it outright.
  activate(window, "undo");
  ASSERT_TRUE(idle(window));
  EXPECT_FALSE(fs::exists(here / "New Text Document (2).txt"));
  const fs::path bin = fs::path(g_get_user_data_dir()) / "Trash" / "files";
  EXPECT_TRUE(fs::exists(bin / "New Text Document (2).txt"));

  // A template outside the templates folder is refused, whatever the path says.
  activate_text(window, "new-from-user-template", "user:/etc/hostname");
  EXPECT_EQ(BrowserWindow::of(window).last_toast(), "Choose an available template or Empty file.");
  EXPECT_FALSE(fs::exists(here / "hostname"));

  // The built-in templates by name, each a file of its own kind.
  struct Made {
    const char* choice;
    const char* name;
    bool empty;
  };
  for (const Made& m : {Made{"text", "New document.txt", true}, Made{"markdown", "New document.md", true},
                        Made{"csv", "New spreadsheet.csv", true}, Made{"json", "New file.json", false},
                        Made{"html", "New page.html", false}, Made{"empty", "New file", true}}) {
    SCOPED_TRACE(m.choice);
    activate_text(window, "new-from-user-template", m.choice);
    ASSERT_TRUE(idle(window));
    ASSERT_TRUE(fs::is_regular_file(here / m.name));
    EXPECT_EQ(fs::file_size(here / m.name) == 0, m.empty);
  }
}

// A rich text document asked for by its kind is made only while some application opens one; its
// own command and the other kinds need none.
TEST_F(FileActions, ARichTextDocumentByKindNeedsAnApplicationForIt) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  TwBrowserWindow* window = open_at(here);
  const auto rtf_app = [] { return static_cast<bool>(adopt(g_app_info_get_default_for_type("application/rtf", FALSE))); };
  if (rtf_app()) GTEST_SKIP() << "this machine has an application for rich text";
  activate_text(window, "new-opendocument", "rtf");
  activate(window, "new-text-document");
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "New Text Document.txt"); }));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(names(here), std::vector<std::string>{"New Text Document.txt"});
  activate(window, "new-rich-text-document");
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "New Rich Text Document.rtf"); }));
  ASSERT_TRUE(idle(window));
  fs::remove(here / "New Rich Text Document.rtf");

  // An application made the desktop's choice for rich text, as a settings program makes it.
  Ref<GAppInfo> writer = adopt(g_app_info_create_from_commandline("true %f", "Writer", G_APP_INFO_CREATE_NONE, nullptr));
  ASSERT_TRUE(writer);
  ASSERT_TRUE(g_app_info_set_as_default_for_type(writer.get(), "application/rtf", nullptr));
  struct Gone {
    GAppInfo* app;
    ~Gone() {
      g_app_info_reset_type_associations("application/rtf");
      g_app_info_delete(app);
    }
  } gone{writer.get()};
  ASSERT_TRUE(rtf_app());
  activate(window, "new-rich-text-document");
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "New Rich Text Document.rtf"); }));
  ASSERT_TRUE(idle(window));
  EXPECT_TRUE(read(here / "New Rich Text Document.rtf").starts_with("{\\rtf1"));
}

// A new folder with the selection lets go of the items it moves first: a player on a moved item
// is stopped, one on an item left behind plays on, and the mark ends with the move.
TEST_F(FileActions, ANewFolderWithTheSelectionStopsPlayersOnTheItemsItMoves) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  std::ofstream(here / "clip.ogg") << "x";
  std::ofstream(here / "stay.ogg") << "y";
  TwBrowserWindow* window = open_at(here, [](Preferences& p) { p.linux_file_manager_commands = true; });
  testing::HeldByPlayer moved(uri_of(here / "clip.ogg")), left(uri_of(here / "stay.ogg"));
  select(show_files(window, {here / "clip.ogg"}), {0});
  activate(window, "new-folder-with-selection");
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "New folder" / "clip.ogg"); }))
      << BrowserWindow::of(window).last_toast();
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(moved.released, 1);
  EXPECT_EQ(left.released, 0);
  EXPECT_TRUE(fs::exists(here / "stay.ogg"));
  EXPECT_FALSE(files_busy(uri_of(here / "clip.ogg"), "")) << "the mark ends with the move";
}

// A new folder with the selection keeps only what it got: items gone before the move leave no
// empty folder behind when none moved, and after a partial move (answered with a click) the
// folder is listed again without being selected or opened; a clean move opens its name. A
// failure answered on the failure page is not told again in the toast.
// The new folder takes the first free number up to 10,000; past that it says how many are
// taken, and the selection stays where it is.
TEST_F(FileActions, ANewFolderWithTheSelectionTakesNumbersUpToTenThousand) {
  const fs::path here = folder_ / "numbers";
  fs::create_directories(here);
  std::ofstream(here / "a.txt") << "a";
  TwBrowserWindow* window = open_at(here, [](Preferences& p) { p.linux_file_manager_commands = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 1; }));
  // Taken after the listing: the worker looks at the folder itself.
  fs::create_directory(here / "New folder");
  for (int n = 2; n <= 9999; ++n) fs::create_directory(here / ("New folder (" + std::to_string(n) + ")"));
  for (const bool last_free : {true, false}) {
    SCOPED_TRACE(last_free ? "10,000 free" : "all taken");
    const std::string item = uri_of(here / "a.txt");
    ASSERT_TRUE(wait_until([&] {
      pane.select_uris({item});
      return pane.selected_uris() == std::vector<std::string>{item} &&
             g_action_get_enabled(G_ACTION(w.simple_action(WindowAction::NewFolderWithSelection)));
    }));
    const std::size_t told = w.toasts().size();
    activate(window, "new-folder-with-selection");
    if (last_free) {
      EXPECT_TRUE(wait_until([&] { return fs::exists(here / "New folder (10000)" / "a.txt"); }, 20000)) << w.last_toast();
      ASSERT_TRUE(idle(window));
      fs::rename(here / "New folder (10000)" / "a.txt", here / "a.txt");
      continue;
    }
    ASSERT_TRUE(wait_until([&] { return w.toasts().size() > told; }, 20000));
    EXPECT_EQ(w.last_toast(), "Too many folders are called “New folder”. Rename some of them, then try again.");
    ASSERT_TRUE(idle(window));
    EXPECT_TRUE(fs::exists(here / "a.txt"));
  }
}

TEST_F(FileActions, ANewFolderWithTheSelectionKeepsOnlyWhatItGot) {
  const struct {
    std::string name;
    std::vector<std::string> gone;
    std::vector<std::string> in_folder;  // empty: no new folder is left
    bool renamed;
  } cases[] = {
      {"clean", {}, {"a.txt", "b.txt"}, true},
      {"partial", {"b.txt"}, {"a.txt"}, false},
      {"nothing", {"a.txt", "b.txt"}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path here = folder_ / c.name;
    fs::create_directories(here);
    std::ofstream(here / "a.txt") << "a";
    std::ofstream(here / "b.txt") << "b";
    TwBrowserWindow* window = open_at(here, [](Preferences& p) { p.linux_file_manager_commands = true; });
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    FolderPane& pane = FolderPane::of(BrowserWindow::of(window).parts().folder_pane);
    ASSERT_TRUE(wait_until([&] { return pane.item_count() == 2; }));
    pane.select_uris({uri_of(here / "a.txt"), uri_of(here / "b.txt")});
    ASSERT_EQ(pane.selected_uris().size(), 2u);
    // Gone after they were selected, in the same turn as the command.
    for (const std::string& name : c.gone) fs::remove(here / name);
    const std::size_t told = BrowserWindow::of(window).toasts().size();
    activate(window, "new-folder-with-selection");
    // Each item gone is asked about on the panel's failure page and skipped; a notice, if any, is
    // taken with OK.
    // While it asks, the row names what runs.
    TwTransferPanel* panel = BrowserWindow::of(window).built().transfer_panel;
    std::string caption;
    ASSERT_TRUE(wait_until([&] {
      const std::string shown = gtk_label_get_text(GTK_LABEL(TransferPanel::child(panel, "header_label")));
      if (press_on_failure_page(panel, "Skip")) caption = shown;
      (void)press_on_failure_page(panel, "OK");
      return !BrowserWindow::of(window).file_operations_running();
    })) << BrowserWindow::of(window).last_toast();
    if (!c.gone.empty()) {
      EXPECT_EQ(caption, "Moving from " + c.name);
    }
    testing::drain_pending();
    EXPECT_EQ(BrowserWindow::of(window).toasts().size(), told) << BrowserWindow::of(window).last_toast();
    const fs::path made = here / "New folder";
    if (c.in_folder.empty()) {
      EXPECT_FALSE(fs::exists(made));
      EXPECT_EQ(names(here), std::vector<std::string>{});
      continue;
    }
    EXPECT_TRUE(fs::is_directory(made));
    if (!fs::is_directory(made)) continue;
    EXPECT_EQ(names(made), c.in_folder);
    if (!c.renamed) {
      // The Skip was a click in the window: the user went on, so the folder comes in through a
      // reload, unselected, and its name is not opened.
      FolderPane& pane = FolderPane::of(BrowserWindow::of(window).parts().folder_pane);
      EXPECT_TRUE(wait_until([&] { return pane.item_count() == 1; }));
      testing::drain_pending();
      EXPECT_EQ(selected_item_addresses(BrowserWindow::of(window)), std::vector<std::string>{});
      EXPECT_EQ(focused_rename_field(window), nullptr);
      continue;
    }
    const bool revealed = wait_until([&] {
      return selected_item_addresses(BrowserWindow::of(window)) == std::vector<std::string>{uri_of(made)};
    });
    EXPECT_TRUE(revealed);
    if (!revealed) continue;
    if (c.renamed) {
      EXPECT_TRUE(wait_until([&] { return focused_rename_field(window) != nullptr; }));
    } else {
      testing::drain_pending();
      EXPECT_EQ(focused_rename_field(window), nullptr);
    }
  }
}

// Three photos chosen with the keyboard and gathered with Ctrl+Alt+N, as a person does it: the
// new folder receives them, opens its name for editing, and the classic item menu offers the
// command for the same selection.
TEST_F(FileActions, ThreePhotosGoIntoANewFolderByKeysAndTheMenuOffersIt) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "photos";
  TwBrowserWindow* window = open_on_three_photos(here, "tw-three-photos");
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_TRUE(select_all_by_keys(window, "tw-three-photos"));

  // The classic menu of these three holds the command, usable.
  ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window), "win.show-more-options", nullptr));
  TwMenuPopover* menu = context_menu_of(pane.items_view());
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(menu)); }));
  bool offered = false;
  for (const MenuItem& item : MenuPopover::of(menu).items())
    if (!item.separator && item.label == "New folder with selection")
      offered = MenuPopover::of(menu).item_usable(item);
  EXPECT_TRUE(offered) << "the classic menu of three photos lacks a usable \"New folder with selection\"";
  gtk_popover_popdown(GTK_POPOVER(menu));
  ASSERT_TRUE(wait_until([&] { return !gtk_widget_get_mapped(GTK_WIDGET(menu)); }));

  pane.focus_items();
  ASSERT_TRUE(testing::xdotool("search --sync --name '^tw-three-photos$' windowfocus --sync"));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+alt+n"));
  const fs::path made = here / "New folder";
  ASSERT_TRUE(wait_until([&] { return fs::is_directory(made) && names(made).size() == 3; }))
      << w.last_toast();
  EXPECT_EQ(names(made), (std::vector<std::string>{"beach.jpg", "dune.jpg", "pier.jpg"}));
  EXPECT_EQ(names(here), std::vector<std::string>{"New folder"});
  GtkWidget* field = nullptr;
  ASSERT_TRUE(wait_until([&] { return (field = focused_rename_field(window)) != nullptr; }));
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(field)), "New folder");
  ASSERT_TRUE(idle(window));
}

// A scroll while the items move means the user went on: the new folder then appears through a
// reload of the folder, unselected, and no name editor takes the keys.
TEST_F(FileActions, AScrollDuringTheMoveReloadsInsteadOfRevealing) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "scrolled";
  TwBrowserWindow* window = open_on_three_photos(here, "tw-scrolled-move");
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  GtkWidget* view = pane.items_view();
  graphene_point_t at;
  const graphene_point_t low = GRAPHENE_POINT_INIT(40.0f, float(gtk_widget_get_height(view)) - 30.0f);
  ASSERT_TRUE(gtk_widget_compute_point(view, GTK_WIDGET(window), &low, &at));
  // A player on one photo: it is stopped once the move has begun, and the user scrolls then.
  const std::string beach = uri_of(here / "beach.jpg");
  Ref<GFile> file = adopt(g_file_new_for_uri(beach.c_str()));
  Ref<GtkMediaStream> stream = adopt(gtk_media_file_new_for_file(file.get()));
  int scrolled = 0;
  register_player(stream.get(), beach, beach, [&] {
    scrolled += testing::xdotool("search --name '^tw-scrolled-move$' mousemove --window %1 " +
                                 std::to_string(int(at.x)) + " " + std::to_string(int(at.y)) + " click 5")
                    ? 1
                    : 0;
    // The window takes the scroll before the move goes on.
    const std::uint64_t before = input_generation(w);
    testing::wait_for([&] { return input_generation(w) != before; }, 2000);
    return Ref<GSubprocess>();
  });
  ASSERT_TRUE(select_all_by_keys(window, "tw-scrolled-move"));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+alt+n"));
  const fs::path made = here / "New folder";
  ASSERT_TRUE(wait_until([&] { return fs::is_directory(made) && names(made).size() == 3; })) << w.last_toast();
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(scrolled, 1);
  // The reloaded listing shows the new folder alone.
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 1; }));
  testing::wait_for([] { return false; }, 1500);  // a reveal would have selected it by now
  EXPECT_EQ(selected_item_addresses(w), std::vector<std::string>{});
  EXPECT_EQ(focused_rename_field(window), nullptr);
}

// A window that cannot start the move refuses it before any player is asked to let go.
TEST_F(FileActions, ABusyWindowStopsNoPlayerForANewFolderWithTheSelection) {
  const fs::path here = folder_ / "busy";
  fs::create_directories(here);
  std::ofstream(here / "clip.ogg") << "x";
  TwBrowserWindow* window = open_at(here, [](Preferences& p) { p.linux_file_manager_commands = true; });
  testing::HeldByPlayer player(uri_of(here / "clip.ogg"));
  select(show_files(window, {here / "clip.ogg"}), {0});
  auto holding = begin_operation(BrowserWindow::of(window), "Holding the window");
  ASSERT_NE(holding, nullptr);
  activate(window, "new-folder-with-selection");
  EXPECT_EQ(player.released, 0);
  finish_operation(BrowserWindow::of(window));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(player.released, 0);
  EXPECT_EQ(names(here), std::vector<std::string>{"clip.ogg"});
}

// The move into a new folder, chosen from the item's menu, is the window's one operation: while
// it waits on its failure page, Delete pressed on another item does not start beside it.
TEST_F(FileActions, ANewFolderWithTheSelectionRunsAsTheWindowsOneOperation) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "gather";
  fs::create_directories(here / "locked");
  std::ofstream(here / "locked" / "inside.txt") << "i";
  std::ofstream(here / "other.txt") << "o";
  // A folder the user may not change cannot be moved away whole: the move asks about it.
  fs::permissions(here / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  TwBrowserWindow* window = open_at(here, [](Preferences& p) {
    p.linux_file_manager_commands = true;
    p.confirm_trash = false;
  });
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  TwTransferPanel* panel = w.built().transfer_panel;
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 2; }));
  const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
  const auto focus = [&] {
    return testing::xdotool("windowfocus --sync " + xid) && wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); });
  };
  ASSERT_TRUE(focus());
  ASSERT_TRUE(testing::xdotool("mousemove " + testing::cell_point(window, uri_of(here / "locked")) + " click 1 click 3"));
  TwMenuPopover* menu = context_menu_of(pane.items_view());
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(testing::wait_menu_opened(menu)) << "a right-click on the folder opened no menu";
  // The command stands in the classic menu, behind Show more options.
  ASSERT_TRUE(testing::press(testing::menu_row_labelled(menu, "Show more options")));
  TwMenuPopover* classic = nullptr;
  ASSERT_TRUE(wait_until([&] {
    classic = context_menu_of(pane.items_view());
    return classic != nullptr && testing::menu_row_labelled(classic, "New folder with selection") != nullptr;
  }));
  ASSERT_TRUE(testing::wait_menu_opened(classic));
  ASSERT_TRUE(testing::press(testing::menu_row_labelled(classic, "New folder with selection")));
  ASSERT_TRUE(wait_until([&] { return TransferPanel::failure_page(panel) != nullptr; })) << w.last_toast();
  // The failure's window comes up with the keyboard.
  ASSERT_TRUE(wait_until([&] {
    GtkRoot* asking = gtk_widget_get_root(GTK_WIDGET(panel));
    return TW_IS_PROGRESS_WINDOW(asking) && gtk_window_is_active(GTK_WINDOW(asking));
  }));

  // A click on other.txt and Delete; no window manager gives the window the keyboard back when
  // the failure window opens, as the click would.
  const auto delete_other = [&] {
    return focus() &&
           testing::xdotool("mousemove " + testing::cell_point(window, uri_of(here / "other.txt")) + " click 1") &&
           wait_until([&] { return pane.selected_uris() == std::vector<std::string>{uri_of(here / "other.txt")}; }) &&
           gtk_window_is_active(GTK_WINDOW(window)) && testing::press_keys("Delete");
  };
  ASSERT_TRUE(delete_other());
  wait_until([] { return false; }, 500);
  EXPECT_EQ(running_job_count(w), 0u) << "a Delete started beside the move";
  EXPECT_TRUE(fs::exists(here / "other.txt")) << "a Delete started beside the move";
  ASSERT_TRUE(wait_until([&] {
    (void)press_on_failure_page(panel, "Skip");
    (void)press_on_failure_page(panel, "OK");
    return !w.file_operations_running();
  }));
  ASSERT_TRUE(idle(window));
  EXPECT_TRUE(fs::exists(here / "other.txt"));
  // With the move ended the same key deletes the item: it was the move that held it back.
  ASSERT_TRUE(delete_other());
  EXPECT_TRUE(wait_until([&] { return !fs::exists(here / "other.txt"); })) << w.last_toast();
  ASSERT_TRUE(idle(window));
  fs::permissions(here / "locked", fs::perms::owner_all);
}

// A user template, named by its path in the real templates folder, is copied byte for byte; one
// that became a link since the menu was made is refused with its reason.
TEST_F(FileActions, AUserTemplateIsCopiedFromTheTemplatesFolder) {
  const fs::path home = g_get_home_dir();
  const char* config = g_getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr);
  fs::create_directories(config);
  std::ofstream(fs::path(config) / "user-dirs.dirs") << "XDG_TEMPLATES_DIR=\"$HOME/Stencils\"\n";
  g_reload_user_special_dirs_cache();
  fs::create_directories(home / "Stencils" / "Letters");
  std::ofstream(home / "Stencils" / "Letters" / "memo.txt") << "Dear reader";
  std::ofstream(home / "Stencils" / "plain.txt") << "plain";
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  TwBrowserWindow* window = open_at(here);
  activate_text(window, "new-from-user-template", "user:Letters/memo.txt");
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "memo.txt"); }));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(read(here / "memo.txt"), "Dear reader");

  fs::remove(home / "Stencils" / "plain.txt");
  fs::create_symlink(home / "Stencils" / "Letters" / "memo.txt", home / "Stencils" / "plain.txt");
  activate_text(window, "new-from-user-template", "user:plain.txt");
  ASSERT_TRUE(wait_until([&] {
    return BrowserWindow::of(window).last_toast() ==
           "This template is unavailable, too large, or not a regular template file.";
  })) << BrowserWindow::of(window).last_toast();
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(names(here), std::vector<std::string>{"memo.txt"});
  fs::remove(fs::path(config) / "user-dirs.dirs");
  g_reload_user_special_dirs_cache();
}

// A new folder shows up with its name open for editing; the typed name is its new name.
TEST_F(FileActions, ANewFolderIsNamedInPlace) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  std::ofstream(here / "keep.txt") << "x";
  TwBrowserWindow* window = open_at(here);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  activate(window, "new-folder");
  GtkWidget* editor = nullptr;
  ASSERT_TRUE(wait_until([&] { return (editor = focused_rename_field(window)) != nullptr; }));
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(editor)), "New folder");
  gtk_editable_set_text(GTK_EDITABLE(editor), "Projects");
  g_signal_emit_by_name(editor, "activate");
  EXPECT_TRUE(wait_until([&] { return fs::is_directory(here / "Projects") && !fs::exists(here / "New folder"); }));
}

// Far down a long folder the new folder is scrolled to first, then its name opens for editing.
TEST_F(FileActions, ANewFolderFarDownIsScrolledToBeforeItsNameOpens) {
  const fs::path here = folder_ / "long";
  for (int i = 0; i < 200; ++i) fs::create_directories(here / std::format("a{:03}", i));
  TwBrowserWindow* window = open_at(here);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 500);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  activate(window, "new-folder");
  GtkWidget* editor = nullptr;
  ASSERT_TRUE(wait_until([&] { return (editor = focused_rename_field(window)) != nullptr; }));
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(editor)), "New folder");
}

// Names typed from the keyboard, with real key presses: a new folder's field takes the keys
// (not the view's type-to-select, though an item begins with what is typed), and F2's field
// holds the name without its extension selected, so typing keeps it, and Enter renames.
TEST_F(FileActions, TypedNamesReachTheNameFields) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "typed";
  fs::create_directories(here);
  std::ofstream(here / "Tax return 2023.pdf") << "%PDF";
  std::ofstream(here / "plans-old.txt") << "old";
  TwBrowserWindow* window = open_at(here);
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_title(GTK_WINDOW(window), "tw-typed-names");
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  ASSERT_TRUE(testing::xdotool("search --sync --name '^tw-typed-names$' windowfocus --sync"));
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 2; }));

  activate(window, "new-folder");
  GtkWidget* editor = nullptr;
  ASSERT_TRUE(wait_until([&] { return (editor = focused_rename_field(window)) != nullptr; }));
  ASSERT_TRUE(testing::xdotool("type --delay 30 plans"));
  ASSERT_TRUE(testing::xdotool("key Return"));
  ASSERT_TRUE(wait_until([&] { return fs::is_directory(here / "plans"); }))
      << "the field shows \"" << (focused_rename_field(window) ? gtk_editable_get_text(GTK_EDITABLE(editor)) : "") << "\"";
  EXPECT_FALSE(fs::exists(here / "New folder"));
  ASSERT_TRUE(idle(window));

  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 3; }));
  pane.select_uris({uri_of(here / "Tax return 2023.pdf")});
  pane.focus_items();
  ASSERT_TRUE(wait_until([&] {
    return selected_item_addresses(w).size() == 1 && g_action_get_enabled(G_ACTION(w.simple_action(WindowAction::Rename)));
  }));
  ASSERT_TRUE(testing::xdotool("search --sync --name '^tw-typed-names$' windowfocus --sync"));
  // The item's cell is on screen: F2 names it in place.
  ASSERT_TRUE(testing::xdotool("key F2"));
  GtkWidget* field = nullptr;
  ASSERT_TRUE(wait_until([&] { return (field = focused_rename_field(window)) != nullptr; }));
  int start = -1, end = -1;
  ASSERT_TRUE(wait_until([&] {
    return gtk_editable_get_selection_bounds(GTK_EDITABLE(field), &start, &end) && end == 15;
  })) << start << "-" << end;
  EXPECT_EQ(start, 0);
  ASSERT_TRUE(testing::xdotool("type --delay 30 Taxes"));
  ASSERT_TRUE(testing::xdotool("key Return"));
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "Taxes.pdf"); }))
      << "the field shows \"" << gtk_editable_get_text(GTK_EDITABLE(field)) << "\"";
  EXPECT_FALSE(fs::exists(here / "Tax return 2023.pdf"));
}

// A rename onto a taken name asks: two files are offered the first free numbered name, two
// folders a merge; any other pair (or a link) asks nothing and reports the name as taken.
TEST_F(FileActions, ARenameOntoATakenNameOffersANumberedNameOrAMerge) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here / "src");
  fs::create_directories(here / "dst");
  fs::create_directories(here / "lonely");
  std::ofstream(here / "src" / "x.txt") << "x";
  std::ofstream(here / "dst" / "y.txt") << "y";
  for (const char* name : {"a.txt", "b.txt", "b (2).txt", "c.txt"}) std::ofstream(here / name) << name;
  fs::create_directory_symlink(here / "dst", here / "link");
  TwBrowserWindow* window = open_at(here);
  BrowserWindow& w = BrowserWindow::of(window);
  const auto texts = [](TwDialog* dialog) {
    std::string out;
    std::vector<GtkWidget*> todo{GTK_WIDGET(dialog)};
    while (!todo.empty()) {
      GtkWidget* at = todo.back();
      todo.pop_back();
      if (GTK_IS_LABEL(at)) out += std::string(gtk_label_get_text(GTK_LABEL(at))) + "|";
      for (GtkWidget* c = gtk_widget_get_first_child(at); c; c = gtk_widget_get_next_sibling(c)) todo.push_back(c);
    }
    return out;
  };
  const auto ask = [&](const char* from, const char* to) {
    rename_item_to(w, uri_of(here / from), to);
    TwDialog* dialog = nullptr;
    EXPECT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; })) << from << " to " << to;
    return dialog;
  };

  TwDialog* dialog = ask("a.txt", "b.txt");
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(texts(dialog).find(rename_question_text("a.txt", "b (3).txt")), std::string::npos) << texts(dialog);
  answer(dialog, "Yes");
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "b (3).txt") && !fs::exists(here / "a.txt"); }));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(read(here / "b.txt"), "b.txt");

  dialog = ask("c.txt", "b.txt");
  ASSERT_NE(dialog, nullptr);
  answer(dialog, "No");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  ASSERT_TRUE(idle(window));
  EXPECT_TRUE(fs::exists(here / "c.txt"));

  dialog = ask("src", "dst");
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(texts(dialog).find(merge_question_text("dst")), std::string::npos) << texts(dialog);
  answer(dialog, "Yes");
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "dst" / "x.txt") && !fs::exists(here / "src"); }))
      << w.last_toast();
  ASSERT_TRUE(idle(window));
  EXPECT_TRUE(fs::exists(here / "dst" / "y.txt"));

  // An empty folder merged into another simply goes.
  dialog = ask("lonely", "dst");
  ASSERT_NE(dialog, nullptr);
  answer(dialog, "Yes");
  ASSERT_TRUE(wait_until([&] { return !fs::exists(here / "lonely"); })) << w.last_toast();
  ASSERT_TRUE(idle(window));

  fs::create_directories(here / "folder");
  for (const auto& [from, to] : {std::pair{"folder", "c.txt"}, std::pair{"c.txt", "dst"}, std::pair{"folder", "link"}}) {
    const std::size_t told = w.toasts().size();
    rename_item_to(w, uri_of(here / from), to);
    ASSERT_TRUE(wait_until([&] { return w.toasts().size() > told; })) << from << " to " << to;
    EXPECT_EQ(shown_dialog(), nullptr) << from << " to " << to;
    ASSERT_TRUE(idle(window));
  }
  EXPECT_TRUE(fs::is_symlink(here / "link"));
  EXPECT_TRUE(fs::exists(here / "folder"));
}

// A transfer or link run that the previous-version guard stops is reported in the "Operation
// stopped" dialog with the reason, never only in the toast, and the shown folder is read again.
TEST_F(FileActions, AStoppedTransferOrLinkRunIsToldInADialogAndReloadsTheFolder) {
  const fs::path here = folder_ / "here";
  const fs::path version = folder_ / "@GMT-2024.05.01-10.00.00";
  fs::create_directories(here);
  fs::create_directories(version);
  std::ofstream(here / "a.txt") << "a";
  TwBrowserWindow* window = open_at(here);
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_TRUE(wait_until([&] { return pane.loading()->state() == LoadState::Settled && pane.item_count() == 1; }));
  const struct {
    const char* name;
    std::function<void()> start;
  } runs[] = {
      {"copy", [&] { run_transfer_task(w, {uri_of(here / "a.txt")}, uri_of(version), TransferMode::Copy); }},
      {"move", [&] { run_transfer_task(w, {uri_of(here / "a.txt")}, uri_of(version), TransferMode::Move); }},
      {"links", [&] { send_to_links_task(w, {uri_of(here / "a.txt")}, uri_of(version)); }},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    const std::uint64_t listed = pane.loading()->generation();
    const std::size_t told = w.toasts().size();
    run.start();
    TwDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; })) << w.last_toast();
    EXPECT_STREQ(gtk_label_get_text(DialogFrame::of(Dialog::of(dialog).frame()).title_label()), "Operation stopped");
    const std::string message = gtk_label_get_text(DialogFrame::of(Dialog::of(dialog).frame()).message_label());
    EXPECT_NE(message.find("Previous-version locations are read-only"), std::string::npos) << message;
    // Read again, after a listing that still runs when the run stops.
    EXPECT_TRUE(wait_until([&] { return pane.loading()->generation() != listed; })) << "the shown folder is read again";
    answer(dialog, "OK");
    ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
    ASSERT_TRUE(idle(window));
    EXPECT_EQ(w.toasts().size(), told);
    EXPECT_TRUE(names(version).empty());
    EXPECT_TRUE(fs::exists(here / "a.txt"));
  }
}

// A finished transfer selects its items only while the active tab still shows the address it
// showed when the transfer began: going to the destination meanwhile leaves the user's own
// selection alone.
TEST_F(FileActions, ATransferSelectsItsItemsOnlyWhereItBegan) {
  const fs::path here = folder_ / "here", dst = folder_ / "dst";
  fs::create_directories(here);
  fs::create_directories(dst);
  std::ofstream(here / "a.txt") << "a";
  {
    std::ofstream out(here / "big.bin", std::ios::binary);
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 6; ++i) out << block;
  }
  // Held on screen long enough to move to another folder while it runs.
  TwBrowserWindow* window = open_at(dst, [](Preferences& p) { p.copy_speed_limit_mib = 1; });
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);

  run_transfer_task(w, {uri_of(here / "a.txt")}, uri_of(dst), TransferMode::Copy);
  ASSERT_TRUE(wait_until([&] { return pane.selected_uris() == std::vector<std::string>{uri_of(dst / "a.txt")}; }))
      << w.last_toast();
  ASSERT_TRUE(idle(window));

  ASSERT_EQ(w.navigate_to(uri_of(here)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(here); }));
  run_transfer_task(w, {uri_of(here / "big.bin")}, uri_of(dst), TransferMode::Copy);
  ASSERT_TRUE(wait_until([&] { return w.file_operations_running(); }));
  ASSERT_EQ(w.navigate_to(uri_of(dst)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane.loading()->state() == LoadState::Settled && item_uri(pane.listed_address()) == uri_of(dst); }));
  ASSERT_TRUE(w.file_operations_running()) << "the copy ended before the window moved";
  pane.select_uris({uri_of(dst / "a.txt")});
  ASSERT_TRUE(wait_until([&] { return !w.file_operations_running(); }, 30000));
  EXPECT_EQ(fs::file_size(dst / "big.bin"), 6u << 20);
  wait_until([] { return false; }, 600);  // as long as the selection would take to follow
  EXPECT_EQ(pane.selected_uris(), std::vector<std::string>{uri_of(dst / "a.txt")});
}

TEST_F(FileActions, TrashIsUndoneAndTheBinIsEmptiedOnlyAfterTheQuestion) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  std::ofstream(here / "notes.txt") << "keep me";
  TwBrowserWindow* window = open_at(here);
  GtkMultiSelection* selection = show_files(window, {here / "notes.txt"});
  select(selection, {0});
  activate(window, "trash");
  ASSERT_TRUE(wait_until([&] { return !fs::exists(here / "notes.txt"); }));
  ASSERT_TRUE(idle(window));
  activate(window, "undo");
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "notes.txt"); }));
  EXPECT_EQ(read(here / "notes.txt"), "keep me");
  ASSERT_TRUE(idle(window));

  // From the bin's own listing: restore puts the item back where it came from.
  activate(window, "trash");
  const fs::path bin_files = fs::path(g_get_user_data_dir()) / "Trash" / "files";
  ASSERT_TRUE(wait_until([&] {
    return !fs::exists(here / "notes.txt") && fs::exists(bin_files / "notes.txt") && bin_count() == names(bin_files).size();
  }));
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to("trash:///"), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == "trash:///"; }));
  GListStore* store = g_list_store_new(G_TYPE_FILE);
  GFile* binned = g_file_new_for_uri("trash:///notes.txt");
  g_list_store_append(store, binned);
  g_object_unref(binned);
  GtkMultiSelection* in_bin = gtk_multi_selection_new(G_LIST_MODEL(store));
  GtkWidget* view = gtk_list_view_new(GTK_SELECTION_MODEL(in_bin), nullptr);
  GtkStack* views = FolderPaneWidget::views(w.panes().front());
  gtk_stack_add_named(views, view, "bin-files");
  gtk_stack_set_visible_child(views, view);
  select(in_bin, {0});
  activate(window, "restore");
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "notes.txt"); }));
  ASSERT_TRUE(idle(window));
  ASSERT_EQ(w.navigate_to(uri_of(here)), std::nullopt);

  activate_text(window, "trash-folder", uri_of(here / "notes.txt"));
  ASSERT_TRUE(wait_until([&] { return !fs::exists(here / "notes.txt"); }));
  // The desktop's bin service sees a new item a moment later.
  ASSERT_TRUE(wait_until([&] { return bin_count() == names(fs::path(g_get_user_data_dir()) / "Trash" / "files").size(); }));
  activate(window, "empty-trash");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  const fs::path bin = fs::path(g_get_user_data_dir()) / "Trash" / "files";
  EXPECT_FALSE(fs::is_empty(bin));
  answer(dialog, "Yes");
  EXPECT_TRUE(wait_until([&] { return fs::is_empty(bin); }))
      << BrowserWindow::of(window).last_toast() << " left: " << (names(bin).empty() ? "" : names(bin).front());
  // The records go with the files, and the desktop's bin service forgets the items at once.
  ASSERT_TRUE(idle(window));
  EXPECT_TRUE(fs::is_empty(bin.parent_path() / "info"));
  EXPECT_EQ(bin_count(), 0u);
}

TEST_F(FileActions, RenameAndDuplicateActOnTheSelection) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  std::ofstream(here / "draft.txt") << "words";
  TwBrowserWindow* window = open_at(here);
  GtkMultiSelection* selection = show_files(window, {here / "draft.txt"});
  select(selection, {0});

  activate(window, "duplicate");
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(names(here).size(), 2u);

  activate(window, "rename");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  GtkWidget* entry = gtk_window_get_focus(GTK_WINDOW(dialog));
  ASSERT_TRUE(GTK_IS_EDITABLE(entry));
  gtk_editable_set_text(GTK_EDITABLE(entry), "a/b");
  // The name balloon hangs over the buttons until the next key, as it does for a person.
  ASSERT_TRUE(testing::pointer_to(entry, 4, 4));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers End"));
  answer(dialog, "Save");
  // The dialog stays open with the refusal in its error line.
  EXPECT_TRUE(wait_until([&] {
    return std::string(gtk_label_get_text(DialogFrame::of(Dialog::of(dialog).frame()).error_label())) ==
           "Use a name without slashes or control characters.";
  }));
  EXPECT_EQ(shown_dialog(), dialog);
  EXPECT_TRUE(fs::exists(here / "draft.txt"));

  gtk_editable_set_text(GTK_EDITABLE(entry), "final.txt");
  answer(dialog, "Save");
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "final.txt") && !fs::exists(here / "draft.txt"); }));
  ASSERT_TRUE(idle(window));
  activate(window, "undo");
  EXPECT_TRUE(wait_until([&] { return fs::exists(here / "draft.txt") && !fs::exists(here / "final.txt"); }));
}

// A copy dropped back into its own folder duplicates as the window's one operation: while a copy
// of other files runs it is refused without a word and copies nothing; once the window is free
// it copies, and nothing else of the window starts until it has ended.
TEST_F(FileActions, ADroppedDuplicateWaitsForTheWindowsRunningCopy) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  std::ofstream(here / "draft.txt") << "words";
  TwBrowserWindow* window = open_at(here);
  BrowserWindow& w = BrowserWindow::of(window);
  const std::vector<std::string> items{uri_of(here / "draft.txt")};
  start_held_copy(window);
  const std::size_t told = w.toasts().size();
  duplicate_items_task(w, items, uri_of(here));
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(w.toasts().size(), told) << w.last_toast();
  release_held_copy(window);
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(names(here).size(), 1u);
  duplicate_items_task(w, items, uri_of(here));
  EXPECT_TRUE(w.file_operations_running());
  // A move the window is asked for meanwhile waits for the duplicate: it never starts.
  fs::create_directories(folder_ / "away");
  bool refused = false;
  run_transfer_task(w, items, uri_of(folder_ / "away"), TransferMode::Move, {}, [&refused](BrowserWindow*) { refused = true; });
  EXPECT_TRUE(refused) << "a job waits for the duplicate";
  ASSERT_TRUE(idle(window));
  EXPECT_TRUE(fs::is_empty(folder_ / "away"));
  EXPECT_EQ(names(here).size(), 2u);
  activate(window, "undo");
  EXPECT_TRUE(wait_until([&] { return names(here).size() == 1u; }));
}

// Shortcuts sent to the desktop are made as the window's one operation: while a copy of other
// files runs nothing is made; once the window is free the shortcut is made.
TEST_F(FileActions, ShortcutsSentToTheDesktopWaitForTheWindowsRunningCopy) {
  const fs::path here = folder_ / "here", desk = folder_ / "desk";
  fs::create_directories(here);
  fs::create_directories(desk);
  std::ofstream(here / "song.ogg") << "la";
  TwBrowserWindow* window = open_at(here);
  BrowserWindow& w = BrowserWindow::of(window);
  std::vector<KnownFolder>& known = AppContext::of(w.context()).known_folders;
  std::erase_if(known, [](const KnownFolder& k) { return k.kind == int(StandardFolderKind::Desktop); });
  known.push_back({"Desktop", desk.string(), int(StandardFolderKind::Desktop)});
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  const auto choose_song = [&] {
    return wait_until([&] { return pane.item_count() == 1; }) &&
           (pane.select_uris({uri_of(here / "song.ogg")}), pane.selected_uris().size() == 1);
  };
  start_held_copy(window);
  ASSERT_TRUE(choose_song());
  send_to_desktop_task(w);
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  release_held_copy(window);
  ASSERT_TRUE(idle(window));
  EXPECT_TRUE(fs::is_empty(desk));
  // The copy's end lists the folder again; the song is chosen anew.
  ASSERT_TRUE(choose_song());
  send_to_desktop_task(w);
  ASSERT_TRUE(wait_until([&] { return !names(desk).empty(); })) << w.last_toast();
  ASSERT_TRUE(idle(window));
  EXPECT_TRUE(fs::is_symlink(desk / names(desk).front()));
}

TEST_F(FileActions, OperationsTakeTheCopyPreferencesAsTheyStart) {
  TwBrowserWindow* window = open_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  using Options = std::tuple<std::uint32_t, CopyVerify, bool>;
  // What the worker of a window job is handed.
  const auto worker_gets = [&] {
    std::optional<Options> seen;
    run_window_job<Options>(
        w, "probe",
        [](OperationContext& context, const ProgressSender&) -> std::expected<Options, FileOpError> {
          return Options{context.speed_limit_mib, context.verify, context.delete_replaced};
        },
        [&seen](BrowserWindow&, std::expected<Options, FileOpError> got) {
          if (got) seen = *got;
        });
    EXPECT_TRUE(wait_until([&] { return seen.has_value(); }));
    return seen.value_or(Options{99, CopyVerify::Quick, true});
  };
  EXPECT_EQ(worker_gets(), Options(0, CopyVerify::Off, false)) << "the preferences' defaults";

  // A real copy that started before the change, waiting to replace its file.
  start_held_copy(window);
  AppContext& context = AppContext::of(w.context());
  PreferencesPatch patch;
  patch.copy_speed_limit_mib = 25;
  patch.copy_verify = CopyVerify::Full;
  patch.recycle_replaced_files = false;
  context.change_settings(std::move(patch));
  ASSERT_TRUE(wait_until([&] { return context.preferences_copy().copy_verify == CopyVerify::Full; }));
  EXPECT_EQ(worker_gets(), Options(25, CopyVerify::Full, true));
  // A running job keeps the options it started with: the file it replaces goes to the bin.
  ASSERT_TRUE(tw::testing::press(TransferPanel::child(w.built().transfer_panel, "replace_button")));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(read(folder_ / "held-to" / "held.txt"), "new");
  const fs::path binned = fs::path(g_get_user_data_dir()) / "Trash" / "files" / "held.txt";
  EXPECT_TRUE(fs::exists(binned)) << "the replaced file was deleted, not recycled";
  EXPECT_EQ(read(binned), "old");
}

// Real copies show their rows while they run, "cancel-operation" stops them all, and the window
// is busy exactly while one runs.
TEST_F(FileActions, JobsShowInTheTransferPanelAndCancelStopsThem) {
  TwBrowserWindow* window = open_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  TwTransferPanel* panel = w.built().transfer_panel;
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(testing::start_held_copies(w, folder_, 2));
  EXPECT_TRUE(TransferPanel::shows_action(panel));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(panel)));
  EXPECT_TRUE(w.file_operations_running());
  activate(window, "cancel-operation");
  ASSERT_TRUE(wait_until([&] { return running_job_count(w) == 0; }));
  EXPECT_FALSE(w.file_operations_running());
  EXPECT_FALSE(TransferPanel::shows_action(panel));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(panel)));
  for (const char* run : {"0", "1"}) {
    EXPECT_EQ(read(folder_ / run / "held-to" / "held.txt"), "old") << run;
    EXPECT_TRUE(fs::exists(folder_ / run / "held-from" / "held.txt")) << run;
  }
}

// The file actions are enabled from the command state: every input of it (selection, search
// text, jobs, clipboard, location) changes them, and a burst of changes costs one update.
TEST_F(FileActions, TheFileActionsFollowEveryInputOfTheCommandState) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  std::ofstream(here / "a.txt") << "a";
  std::ofstream(here / "b.txt") << "b";
  TwBrowserWindow* window = open_at(here);
  BrowserWindow& w = BrowserWindow::of(window);
  const auto enabled = [&](std::initializer_list<const char*> names) {
    const auto all = describe_all(window);
    std::string out;
    for (const char* name : names) out += std::string(name) + (all.at(name).enabled ? "+ " : "- ");
    return out;
  };
  const auto settle = [&] { for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE); };

  GtkMultiSelection* selection = show_files(window, {here / "a.txt", here / "b.txt"});
  settle();
  EXPECT_EQ(enabled({"new-folder", "show-new-menu", "copy", "cut", "rename", "trash", "duplicate", "undo",
                     "restore", "empty-recycle-bin", "cancel-operation"}),
            "new-folder+ show-new-menu+ copy- cut- rename- trash- duplicate- undo- restore- empty-recycle-bin- "
            "cancel-operation- ");
  EXPECT_EQ(enabled({"send-to", "send-to-desktop", "send-to-phone", "create-shortcut"}),
            "send-to- send-to-desktop- send-to-phone- create-shortcut- ");

  // Many selection changes in one go: one update, from the last state.
  const unsigned before = action_state_updates(w);
  for (int i = 0; i < 50; ++i) select(selection, {guint(i % 2)});
  select(selection, {0, 1});
  settle();
  EXPECT_EQ(action_state_updates(w), before + 1);
  EXPECT_EQ(enabled({"cut", "rename", "trash", "duplicate", "paste-into", "send-to", "create-shortcut"}),
            "cut+ rename+ trash+ duplicate+ paste-into- send-to+ create-shortcut+ ");

  // A search text leaves nothing to add here.
  GtkEditable* search = GTK_EDITABLE(SearchBox::entry(w.parts().search_box));
  gtk_editable_set_text(search, "a");
  settle();
  EXPECT_EQ(enabled({"new-folder", "new-text-document", "trash"}), "new-folder- new-text-document- trash+ ");
  gtk_editable_set_text(search, "");
  settle();

  // A running copy blocks new items and duplicates; copies and deletes go on beside it.
  start_held_copy(window);
  settle();
  EXPECT_EQ(enabled({"new-folder", "duplicate", "copy", "trash", "cancel-operation"}),
            "new-folder- duplicate- copy+ trash+ cancel-operation+ ");
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(CommandBar::new_menu_button(w.parts().command_bar))));
  release_held_copy(window);
  settle();
  EXPECT_EQ(enabled({"new-folder", "duplicate", "cancel-operation"}), "new-folder+ duplicate+ cancel-operation- ");
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(CommandBar::new_menu_button(w.parts().command_bar))));

  // Copied files make Paste possible; plain text on the clipboard does not.
  activate(window, "copy");
  settle();
  EXPECT_EQ(enabled({"paste"}), "paste+ ");
  gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(window)), "just words");
  settle();
  EXPECT_EQ(enabled({"paste"}), "paste- ");

  // The delete button says what Delete does where it is.
  GtkWidget* del = CommandBar::command(w.parts().command_bar, "trash");
  ASSERT_NE(del, nullptr);
  EXPECT_STREQ(gtk_widget_get_tooltip_text(del), "Delete (Delete)");
  ASSERT_EQ(w.navigate_to("trash:///"), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == "trash:///"; }));
  settle();
  EXPECT_STREQ(gtk_widget_get_tooltip_text(del), "Delete permanently (Delete)");
  EXPECT_EQ(enabled({"new-folder", "paste"}), "new-folder- paste- ");
}

// Send to copies the selection into a folder that takes new items; anything else is refused.
// The harness cannot mount a read-only file system: the answer of the check is given by hand,
// through the same door the real answer takes.
TEST_F(FileActions, NewItemsWaitForTheReadOnlyCheckOfTheShownFolder) {
  const fs::path here = folder_ / "here", there = folder_ / "there";
  fs::create_directories(here);
  fs::create_directories(there);
  TwBrowserWindow* window = open_at(here);
  BrowserWindow& w = BrowserWindow::of(window);
  const auto enabled = [&](WindowAction action) { return g_action_get_enabled(G_ACTION(w.simple_action(action))); };
  const auto& cache = folder_read_only_cache(w);
  // The real check answers first: a writable folder changes nothing.
  ASSERT_TRUE(wait_until([&] { return cache.address == uri_of(here) && !cache.asking; }));
  EXPECT_TRUE(enabled(WindowAction::NewFolder));

  take_folder_read_only_answer(w, cache.generation, uri_of(here), true);
  EXPECT_FALSE(enabled(WindowAction::NewFolder));
  EXPECT_FALSE(enabled(WindowAction::NewTextDocument));
  EXPECT_EQ(FileCommandState::refusal_message(command_context(w), FileCommand::New), "This folder is read-only.");
  // Stale answers, answers for another address and failed checks leave the flag alone.
  take_folder_read_only_answer(w, cache.generation - 1, uri_of(here), false);
  take_folder_read_only_answer(w, cache.generation, uri_of(there), false);
  take_folder_read_only_answer(w, cache.generation, uri_of(here), std::nullopt);
  EXPECT_FALSE(enabled(WindowAction::NewFolder));

  // After a listing the folder is asked again, and the real answer lets new items in again.
  const std::uint64_t asked = cache.generation;
  w.refresh_command_state();
  EXPECT_GT(cache.generation, asked);
  EXPECT_TRUE(wait_until([&] { return enabled(WindowAction::NewFolder); }));

  // Another folder starts clear, whatever the last one was.
  take_folder_read_only_answer(w, cache.generation, uri_of(here), true);
  ASSERT_FALSE(enabled(WindowAction::NewFolder));
  ASSERT_EQ(w.navigate_to(uri_of(there)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return cache.address == uri_of(there); }));
  EXPECT_TRUE(wait_until([&] { return enabled(WindowAction::NewFolder); }));
  EXPECT_FALSE(folder_read_only(w, uri_of(here)));
}

// The destination comes from the menu or any program on the bus: only the places the menu
// offers take copies (Documents here).
TEST_F(FileActions, SendToCopiesIntoFoldersThatTakeNewItems) {
  const fs::path src = folder_ / "src", dst = folder_ / "dst", other = folder_ / "other";
  fs::create_directories(src);
  fs::create_directories(dst);
  fs::create_directories(other);
  std::ofstream(src / "song.ogg") << "la";
  TwBrowserWindow* window = open_at(src);
  BrowserWindow& w = BrowserWindow::of(window);
  std::vector<KnownFolder>& known = AppContext::of(w.context()).known_folders;
  std::erase_if(known, [](const KnownFolder& k) { return k.kind == int(StandardFolderKind::Documents); });
  known.push_back({"Documents", dst.string(), int(StandardFolderKind::Documents)});
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 1; }));
  pane.select_uris({uri_of(src / "song.ogg")});
  for (const std::string& refused : {std::string("tw:home"), std::string("tw-zip:file:///x.zip!/"), uri_of(other)}) {
    activate_text(window, "send-to", refused);
    EXPECT_FALSE(fs::exists(other / "song.ogg")) << refused;
  }
  activate_text(window, "send-to", dst.string());  // a path, not an address
  activate_text(window, "send-to", uri_of(dst));
  ASSERT_TRUE(wait_until([&] { return fs::exists(dst / "song.ogg"); }));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(names(dst), std::vector<std::string>{"song.ogg"});
  EXPECT_TRUE(fs::exists(src / "song.ogg"));

  // Sent into the folder shown, the items sent are the ones selected afterwards, not their copies.
  ASSERT_EQ(w.navigate_to(uri_of(dst)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 1; }));
  pane.select_uris({uri_of(dst / "song.ogg")});
  activate_text(window, "send-to", uri_of(dst));
  ASSERT_TRUE(wait_until([&] { return names(dst).size() == 2; }, 10000)) << w.last_toast();
  ASSERT_TRUE(idle(window));
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 2; }));
  wait_until([] { return false; }, 600);
  EXPECT_EQ(pane.selected_uris(), std::vector<std::string>{uri_of(dst / "song.ogg")});
}

// A Recent item stands for its file: Send to copies the file itself, and the desktop's shortcut
// leads to the file, not to the Recent list's own address for it.
TEST_F(FileActions, SendToActsOnTheFileOfARecentItem) {
  const fs::path src = folder_ / "src", dst = folder_ / "dst", desk = folder_ / "desk";
  for (const fs::path& dir : {src, dst, desk}) fs::create_directories(dir);
  std::ofstream(src / "song.ogg") << "la";
  GtkRecentManager* recent = gtk_recent_manager_get_default();
  const std::string song = uri_of(src / "song.ogg");
  GtkRecentData data{};
  data.mime_type = const_cast<char*>("audio/ogg");
  data.app_name = const_cast<char*>("tidewell-test");
  data.app_exec = const_cast<char*>("true %u");
  ASSERT_TRUE(gtk_recent_manager_add_full(recent, song.c_str(), &data));
  ASSERT_TRUE(wait_until([&] { return gtk_recent_manager_has_item(recent, song.c_str()); }));
  TwBrowserWindow* window = open_at(src);
  BrowserWindow& w = BrowserWindow::of(window);
  std::vector<KnownFolder>& known = AppContext::of(w.context()).known_folders;
  std::erase_if(known, [](const KnownFolder& k) {
    return k.kind == int(StandardFolderKind::Documents) || k.kind == int(StandardFolderKind::Desktop);
  });
  known.push_back({"Documents", dst.string(), int(StandardFolderKind::Documents)});
  known.push_back({"Desktop", desk.string(), int(StandardFolderKind::Desktop)});
  ASSERT_EQ(w.navigate_to("recent:///"), std::nullopt);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  std::optional<guint> at;
  ASSERT_TRUE(wait_until([&] {
    for (guint i = 0; i < pane.item_count() && !at; ++i)
      if (pane.entry_at(i)->meta.recent_target == song || pane.entry_at(i)->target_uri == song) at = i;
    return at.has_value();
  }, 10000));
  ASSERT_TRUE(pane.entry_at(*at)->uri.starts_with("recent:"));
  pane.select_uris({pane.entry_at(*at)->uri});

  activate_text(window, "send-to", uri_of(dst));
  ASSERT_TRUE(wait_until([&] { return fs::exists(dst / "song.ogg"); }, 10000)) << w.last_toast();
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(read(dst / "song.ogg"), "la");

  activate(window, "send-to-desktop");
  ASSERT_TRUE(wait_until([&] { return !names(desk).empty(); }, 10000)) << w.last_toast();
  ASSERT_TRUE(idle(window));
  const fs::path made = desk / names(desk).front();
  ASSERT_TRUE(fs::is_symlink(made)) << made;
  EXPECT_EQ(fs::read_symlink(made), src / "song.ogg");
}

// Undoing a copy sends the copies to the Recycle Bin: a copy changed since is named first, and
// only agreeing lets it go.
TEST_F(FileActions, UndoingACopyAsksAboutCopiesChangedSince) {
  const fs::path src = folder_ / "src", dst = folder_ / "dst";
  fs::create_directories(src);
  fs::create_directories(dst);
  std::ofstream(src / "plan.txt") << "v1";
  TwBrowserWindow* window = open_at(src);
  ASSERT_NO_FATAL_FAILURE(copy_and_paste(window, src / "plan.txt", dst));
  ASSERT_TRUE(wait_until([&] { return fs::exists(dst / "plan.txt"); }));
  ASSERT_TRUE(idle(window));
  // The user edits the copy later on.
  std::ofstream(dst / "plan.txt") << "v2, edited";
  fs::last_write_time(dst / "plan.txt", fs::file_time_type::clock::now() + std::chrono::hours(1));

  activate(window, "undo");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  EXPECT_STREQ(gtk_label_get_text(Dialog::of(dialog).frame_state().title_label()), "Undo copy?");
  EXPECT_STREQ(gtk_label_get_text(Dialog::of(dialog).frame_state().message_label()),
               "“plan.txt” may have changed after it was copied. Undo moves it to the Recycle Bin anyway?");
  answer(dialog, "Cancel");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  EXPECT_TRUE(fs::exists(dst / "plan.txt"));
  // Still the step to undo; agreeing this time sends the copy to the bin, not into nothing.
  ASSERT_TRUE(wait_until([&] { return describe_all(window).at("undo").enabled; }));
  activate(window, "undo");
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  answer(dialog, "Undo copy");
  ASSERT_TRUE(wait_until([&] { return !fs::exists(dst / "plan.txt"); }));
  EXPECT_TRUE(fs::exists(fs::path(g_get_user_data_dir()) / "Trash" / "files" / "plan.txt"));
  EXPECT_TRUE(fs::exists(src / "plan.txt"));

  EXPECT_EQ(changed_copies_question({"a", "b", "c"}),
            "3 copies, such as “a”, may have changed after they were copied. Undo moves them to the Recycle Bin "
            "anyway?");
  EXPECT_EQ(changed_copies_question({}), "");
}

TEST_F(FileActions, TheConflictQuestionNamesTheFileWithBothSizesAndDates) {
  const fs::path src = folder_ / "from", dst = folder_ / "into";
  fs::create_directories(src);
  fs::create_directories(dst);
  std::ofstream(src / "report.txt") << std::string(3000, 'n');
  std::ofstream(dst / "report.txt") << "old";
  TwBrowserWindow* window = open_at(src);
  ASSERT_NO_FATAL_FAILURE(copy_and_paste(window, src / "report.txt", dst));
  // The panel asks; comparing opens the conflict window with both versions side by side.
  TwTransferPanel* panel = BrowserWindow::of(window).built().transfer_panel;
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(TransferPanel::child(panel, "question")); }));
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(TransferPanel::child(panel, "decide_label")))),
            "Compare info for both files");
  tw::testing::press(GTK_WIDGET(TransferPanel::child(panel, "decide_button")));
  TwFileConflictWindow* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && dialog == nullptr; ++i) {
      auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
      if (TW_IS_FILE_CONFLICT_WINDOW(w)) dialog = TW_FILE_CONFLICT_WINDOW(w);
      g_object_unref(w);
    }
    return dialog != nullptr;
  }));
  std::string text;
  std::function<void(GtkWidget*)> read_labels = [&](GtkWidget* widget) {
    if (GTK_IS_LABEL(widget)) text += std::string(gtk_label_get_text(GTK_LABEL(widget))) + "\n";
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
      read_labels(c);
  };
  read_labels(GTK_WIDGET(dialog));
  for (const std::string& part : {format_size(3000), format_size(3)})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
  // Each side's check names its version to assistive technology only: no tooltip repeats it.
  for (const bool destination : {false, true}) {
    GtkWidget* check = GTK_WIDGET(FileConflictWindow::side_check(dialog, 0, destination));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(gtk_widget_get_tooltip_text(check), nullptr);
  }
  // Both versions were written now: their dates carry this year, once per side.
  GDateTime* now = g_date_time_new_now_local();
  const std::string year = std::to_string(g_date_time_get_year(now));
  g_date_time_unref(now);
  const auto first = text.find(year);
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find(year, first + year.size()), std::string::npos) << "the versions' dates: " << text;
  // Cancel closes the window without an answer and the panel asks on (its own Cancel is put
  // away while it asks); skipping then replaces nothing.
  EXPECT_FALSE(gtk_widget_get_visible(TransferPanel::child(panel, "cancel_button")));
  GWeakRef conflict;
  g_weak_ref_init(&conflict, dialog);
  tw::testing::press(testing::button_labelled(GTK_WIDGET(dialog), "Cancel"));
  EXPECT_TRUE(wait_until([&] {
    GObject* alive = static_cast<GObject*>(g_weak_ref_get(&conflict));
    const bool shown = alive != nullptr && gtk_widget_get_visible(GTK_WIDGET(alive));
    if (alive != nullptr) g_object_unref(alive);
    return !shown;
  }));
  g_weak_ref_clear(&conflict);
  EXPECT_TRUE(gtk_widget_get_visible(TransferPanel::child(panel, "question")));
  tw::testing::press(TransferPanel::child(panel, "skip_button"));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(read(dst / "report.txt"), "old");
}

}  // namespace
}  // namespace tw
