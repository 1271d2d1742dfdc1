// Putting Recycle Bin items back through the window's job: free places at once, taken names
// asked in the job's panel folder by folder, the answers carried out on the real bin.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>
#include <string>
#include <vector>

#include "tw-app/tests/window/actions/file_actions_fixture.hpp"
#include "tw-app/tests/window/file_drop/pointer_drag.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/menu_rows.hpp"
#include "tw-app/window/context_menu/context_menu.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/window/transfer_panel/progress_window.hpp"

namespace tw {
namespace {

class Restore : public FileActions {
 protected:
  // Only this test's items in the bin (it is the test program's, shared by its tests), so that
  // they are all on the screen.
  static void empty_bin() {
    Ref<GFile> bin = adopt(g_file_new_for_uri("trash:///"));
    if (Ref<GFileEnumerator> children = adopt(g_file_enumerate_children(bin.get(), G_FILE_ATTRIBUTE_STANDARD_NAME,
                                                                        G_FILE_QUERY_INFO_NONE, nullptr, nullptr))) {
      while (Ref<GFileInfo> info = adopt(g_file_enumerator_next_file(children.get(), nullptr, nullptr))) {
        Ref<GFile> child = adopt(g_file_get_child(bin.get(), g_file_info_get_name(info.get())));
        ASSERT_TRUE(g_file_delete(child.get(), nullptr, nullptr));
      }
    }
    ASSERT_TRUE(wait_until([&] { return bin_count() == 0; }));
  }
  // A shown window at the folder.
  TwBrowserWindow* shown_at(const fs::path& folder) {
    TwBrowserWindow* window = open_at(folder);
    gtk_window_set_default_size(GTK_WINDOW(window), 1800, 900);
    EXPECT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
    return window;
  }
  // The window goes to the bin, the items are chosen there with the pointer (Ctrl held after
  // the first), and the command bar's Restore is pressed, as a person restores them.
  void restore_by_command(TwBrowserWindow* window, const std::vector<std::string>& items) {
    ASSERT_TRUE(testing::have_xdotool());
    BrowserWindow& w = BrowserWindow::of(window);
    ASSERT_EQ(w.navigate_to("trash:///"), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return FolderPane::of(active_pane(w)).listed_address() == "trash:///"; }));
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::string at = testing::cell_point(window, items[i]);
      ASSERT_TRUE(testing::drive(i == 0 ? "mousemove " + at + " sleep 0.2 click 1 sleep 0.3"
                                        : "mousemove " + at + " sleep 0.2 keydown ctrl click 1 keyup ctrl sleep 0.3"));
    }
    std::vector<std::string> chosen = selected_item_addresses(w), wanted = items;
    ASSERT_TRUE(wait_until([&] {
      chosen = selected_item_addresses(w);
      std::ranges::sort(chosen);
      std::ranges::sort(wanted);
      return chosen == wanted;
    })) << ::testing::PrintToString(chosen);
    GtkWidget* restore = CommandBar::command(w.parts().command_bar, "restore-command");
    ASSERT_TRUE(wait_until([&] { return gtk_widget_is_sensitive(restore); }));
    ASSERT_TRUE(tw::testing::press(restore));
  }
};

// Sends the file to the real bin and gives its bin address.
std::string recycle(const fs::path& file) {
  GFile* item = g_file_new_for_path(file.c_str());
  GError* error = nullptr;
  const bool sent = g_file_trash(item, nullptr, &error);
  g_object_unref(item);
  EXPECT_TRUE(sent) << (error != nullptr ? error->message : "");
  g_clear_error(&error);
  return "trash:///" + file.filename().string();
}

std::string header_text(TwTransferPanel* panel) {
  return gtk_label_get_text(GTK_LABEL(TransferPanel::child(panel, "header_label")));
}

TEST_F(Restore, TakenNamesAreAskedFolderByFolderInTheJobsPanel) {
  const fs::path one = folder_ / "one", two = folder_ / "two";
  fs::create_directories(one);
  fs::create_directories(two);
  std::ofstream(one / "restore-a.txt") << "binned a";
  std::ofstream(one / "restore-b.txt") << "binned b";
  std::ofstream(two / "restore-c.txt") << "binned c";
  empty_bin();
  std::vector<std::string> binned;
  for (const fs::path& file : {one / "restore-a.txt", one / "restore-b.txt", two / "restore-c.txt"})
    binned.push_back(recycle(file));
  ASSERT_TRUE(wait_until([&] { return bin_count() == 3; }));
  std::ofstream(one / "restore-a.txt") << "made since";
  std::ofstream(two / "restore-c.txt") << "made since";

  TwBrowserWindow* window = shown_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  restore_by_command(window, binned);
  TwTransferPanel* panel = w.built().transfer_panel;
  GtkWidget* question = TransferPanel::child(panel, "question");

  // The free place is filled before anything is asked; then the first folder's question.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(question); }));
  EXPECT_EQ(read(one / "restore-b.txt"), "binned b");
  EXPECT_NE(header_text(panel).find("one"), std::string::npos) << header_text(panel);
  tw::testing::press(GTK_WIDGET(TransferPanel::child(panel, "replace_button")));

  // The second folder's question names that folder; skipping leaves the item in the bin.
  ASSERT_TRUE(wait_until([&] {
    return gtk_widget_get_visible(question) && header_text(panel).find("two") != std::string::npos;
  })) << header_text(panel);
  tw::testing::press(GTK_WIDGET(TransferPanel::child(panel, "skip_button")));

  ASSERT_TRUE(idle(window));
  EXPECT_EQ(read(one / "restore-a.txt"), "binned a") << "replaced by the item from the bin";
  EXPECT_EQ(read(two / "restore-c.txt"), "made since") << "skipped: what was there stays";
  // What was replaced went to the bin instead of being lost; the skipped item is still there.
  const fs::path bin_files = fs::path(g_get_user_data_dir()) / "Trash" / "files";
  std::vector<std::string> in_bin;
  for (const auto& entry : fs::directory_iterator(bin_files))
    if (entry.path().filename().string().starts_with("restore-")) in_bin.push_back(read(entry.path()));
  std::ranges::sort(in_bin);
  EXPECT_EQ(in_bin, (std::vector<std::string>{"binned c", "made since"}));
}

TEST_F(Restore, ClosingTheQuestionStopsWithWhatWentBackKept) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  std::ofstream(here / "stop-a.txt") << "binned a";
  std::ofstream(here / "stop-b.txt") << "binned b";
  empty_bin();
  std::vector<std::string> binned{recycle(here / "stop-a.txt"), recycle(here / "stop-b.txt")};
  ASSERT_TRUE(wait_until([&] { return bin_count() == 2; }));
  std::ofstream(here / "stop-a.txt") << "made since";

  TwBrowserWindow* window = shown_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  restore_by_command(window, binned);
  TwTransferPanel* panel = w.built().transfer_panel;
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(TransferPanel::child(panel, "question")); }))
      << w.last_toast() << " | " << header_text(panel) << " | " << read(here / "stop-b.txt");
  // Every item goes back to one folder: the caption names it from the start.
  EXPECT_NE(header_text(panel).find("here"), std::string::npos) << header_text(panel);
  // The panel puts its Cancel away while it asks: the person closes the progress window.
  EXPECT_FALSE(gtk_widget_get_visible(TransferPanel::child(panel, "cancel_button")));
  TwProgressWindow* progress = ProgressWindow::existing(w.context());
  ASSERT_NE(progress, nullptr);
  gtk_window_close(GTK_WINDOW(progress));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(read(here / "stop-b.txt"), "binned b");
  EXPECT_EQ(read(here / "stop-a.txt"), "made since");
  EXPECT_TRUE(wait_until([&] { return bin_count() == 1; })) << "the unanswered item stays in the bin";
}

// An item whose folder the user may no longer change is asked about on the failure page; once
// skipped there it stays in the bin, and the end of the restore does not tell it again.
TEST_F(Restore, AFailureAnsweredOnTheFailurePageIsNotToldAgain) {
  const fs::path locked = folder_ / "locked";
  fs::create_directories(locked);
  std::ofstream(locked / "stuck.txt") << "binned";
  empty_bin();
  const std::string binned = recycle(locked / "stuck.txt");
  ASSERT_TRUE(wait_until([&] { return bin_count() == 1; }));
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);

  TwBrowserWindow* window = shown_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  const std::size_t told = w.toasts().size();
  restore_by_command(window, {binned});
  TwTransferPanel* panel = w.built().transfer_panel;
  ASSERT_TRUE(wait_until([&] { return TransferPanel::failure_page(panel) != nullptr; })) << w.last_toast();
  ASSERT_TRUE(press_on_failure_page(panel, "Skip"));
  ASSERT_TRUE(wait_until([&] {
    (void)press_on_failure_page(panel, "OK");
    return !w.file_operations_running();
  }));
  ASSERT_TRUE(idle(window));
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(locked / "stuck.txt"));
  EXPECT_EQ(bin_count(), 1u);
  EXPECT_EQ(w.toasts().size(), told) << w.last_toast();
}

// Restore all begins its operation before it lists the bin: no job starts beside it, cancelling
// the operation at once stops the listing, and nothing goes back; left to run, what the bin
// lists goes back.
TEST_F(Restore, RestoreAllListsTheBinInsideItsOperation) {
  // Only this test's item in the bin: the folders of the other tests' items are gone.
  empty_bin();
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  std::ofstream(here / "back.txt") << "binned";
  recycle(here / "back.txt");
  ASSERT_TRUE(wait_until([&] { return bin_count() == 1; }));

  TwBrowserWindow* window = open_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to("trash:///"), std::nullopt);
  GAction* all = G_ACTION(w.simple_action(WindowAction::RestoreAllItems));
  ASSERT_TRUE(wait_until([&] { return g_action_get_enabled(all); }));
  g_action_activate(all, nullptr);
  ASSERT_TRUE(w.file_operations_running()) << "nothing began before the bin was listed";
  // The restore is the window's one operation: no job starts beside it.
  if (auto other = begin_job(w, "Moving items…", {})) {
    ADD_FAILURE() << "a job started beside the restore";
    end_job(window, other);
  }
  cancel_operation(w);  // what the window's Cancel command does
  ASSERT_TRUE(idle(window));
  for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(fs::exists(here / "back.txt")) << "the cancelled listing was restored";
  EXPECT_EQ(bin_count(), 1u);

  ASSERT_TRUE(wait_until([&] { return g_action_get_enabled(all); }));
  activate(window, "restore-all-items");
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "back.txt"); })) << w.last_toast();
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(read(here / "back.txt"), "binned");
  EXPECT_TRUE(wait_until([&] { return bin_count() == 0; }));
}

// A bin item dragged from the bin's listing onto a folder in the other side of a split view goes
// into that folder, out of the bin.
TEST_F(Restore, ABinItemDraggedOntoAFolderGoesIntoIt) {
  ASSERT_TRUE(testing::have_xdotool());
  const fs::path from = folder_ / "from", dest = folder_ / "dest";
  fs::create_directories(from);
  fs::create_directories(dest);
  std::ofstream(from / "dropped.txt") << "binned";
  empty_bin();
  const std::string item = recycle(from / "dropped.txt");
  ASSERT_TRUE(wait_until([&] { return bin_count() == 1; }));
  TwBrowserWindow* window = shown_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  activate(window, "split-view");
  ASSERT_TRUE(wait_until([&] { return w.panes().size() == 2; }));
  ASSERT_TRUE(activate_split_side(w, PaneSide::Start));
  ASSERT_EQ(w.navigate_to("trash:///"), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(w.panes().front()).listed_address() == "trash:///"; }));
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(w.panes().back()).listed_address() == uri_of(folder_); }))
      << FolderPane::of(w.panes().back()).listed_address();

  const std::string onto = testing::cell_point(window, uri_of(dest));
  ASSERT_TRUE(testing::drive(testing::drag_script(testing::cell_point(window, item), onto, 1, "", false)));
  ASSERT_TRUE(wait_until([&] { return fs::exists(dest / "dropped.txt"); }, 10000)) << w.last_toast();
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(read(dest / "dropped.txt"), "binned");
  EXPECT_TRUE(fs::is_empty(from));
  EXPECT_TRUE(wait_until([&] { return bin_count() == 0; }));
}

// Split view, the start side in the bin: an item chosen there with the pointer and put back by the
// command bar's Restore or by Restore in its context menu. The item goes back, and the start side
// keeps the keyboard and stays the active one, the other side left as it was.
TEST_F(Restore, RestoringInOneSideOfASplitKeepsThatSideActive) {
  ASSERT_TRUE(testing::have_xdotool());
  const fs::path from = folder_ / "from", other = folder_ / "other";
  fs::create_directories(from);
  fs::create_directories(other);
  std::ofstream(other / "owl.txt") << "owl";
  for (const bool by_menu : {false, true}) {
    SCOPED_TRACE(by_menu ? "the context menu" : "the command bar");
    std::ofstream(from / "back.txt") << "binned";
    std::ofstream(from / "stays.txt") << "binned too";
    empty_bin();
    const std::string item = recycle(from / "back.txt");
    (void)recycle(from / "stays.txt");
    ASSERT_TRUE(wait_until([&] { return bin_count() == 2; }));
    TwBrowserWindow* window = shown_at(other);
    BrowserWindow& w = BrowserWindow::of(window);
    activate(window, "split-view");
    ASSERT_TRUE(wait_until([&] { return w.panes().size() == 2; }));
    ASSERT_TRUE(activate_split_side(w, PaneSide::Start));
    ASSERT_EQ(w.navigate_to("trash:///"), std::nullopt);
    TwFolderPane* bin_side = w.panes().front();
    ASSERT_TRUE(wait_until([&] {
      return FolderPane::of(bin_side).listed_address() == "trash:///" && FolderPane::of(bin_side).item_count() == 2;
    }));
    ASSERT_TRUE(wait_until([&] { return FolderPane::of(w.panes().back()).listed_address() == uri_of(other); }));

    ASSERT_TRUE(testing::drive("mousemove " + testing::cell_point(window, item) + " sleep 0.2 click 1 sleep 0.3"));
    ASSERT_TRUE(wait_until([&] { return selected_item_addresses(w) == std::vector{item}; }));
    if (by_menu) {
      ASSERT_TRUE(testing::drive("click 3"));
      TwMenuPopover* menu = context_menu_of(FolderPane::of(bin_side).items_view());
      ASSERT_NE(menu, nullptr);
      ASSERT_TRUE(testing::wait_menu_opened(menu));
      ASSERT_TRUE(testing::press(testing::menu_row_labelled(menu, "Restore")));
    } else {
      GtkWidget* restore = CommandBar::command(w.parts().command_bar, "restore-command");
      ASSERT_TRUE(wait_until([&] { return gtk_widget_is_sensitive(restore); }));
      ASSERT_TRUE(tw::testing::press(restore));
    }
    ASSERT_TRUE(wait_until([&] { return fs::exists(from / "back.txt"); }, 10000)) << w.last_toast();
    ASSERT_TRUE(wait_until([&] { return FolderPane::of(bin_side).item_count() == 1; }));
    // Given a moment for anything that would hand the keys over late.
    wait_until([] { return false; }, 500);
    ASSERT_TRUE(idle(window));
    EXPECT_EQ(w.tabs().active_tab()->side, PaneSide::Start);
    EXPECT_EQ(active_pane(w), bin_side);
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    EXPECT_TRUE(focus != nullptr && gtk_widget_is_ancestor(focus, GTK_WIDGET(bin_side))) << "the keys left the side that restored";
    EXPECT_EQ(FolderPane::of(w.panes().back()).listed_address(), uri_of(other));
    gtk_window_destroy(GTK_WINDOW(window));
    fs::remove(from / "back.txt");
  }
}

// The person's own road: the start side on Documents, the end side on Desktop, a file there
// chosen with the pointer and sent to the bin with Delete, the bin opened on the same side and
// the file put back by the command bar's Restore. The start side keeps the keys and stays active.
TEST_F(Restore, AFileDeletedAndRestoredOnOneSideKeepsThatSideActive) {
  ASSERT_TRUE(testing::have_xdotool());
  const fs::path documents = folder_ / "Documents", desktop = folder_ / "Desktop";
  fs::create_directories(documents);
  fs::create_directories(desktop);
  std::ofstream(documents / "letter.txt") << "dear";
  std::ofstream(documents / "list.txt") << "milk";
  std::ofstream(desktop / "owl.txt") << "owl";
  empty_bin();
  TwBrowserWindow* window = shown_at(documents);
  BrowserWindow& w = BrowserWindow::of(window);
  activate(window, "split-view");
  ASSERT_TRUE(wait_until([&] { return w.panes().size() == 2; }));
  ASSERT_EQ(w.navigate_to(uri_of(desktop)), std::nullopt);
  ASSERT_TRUE(activate_split_side(w, PaneSide::Start));
  TwFolderPane* start = w.panes().front();
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(start).listed_address() == uri_of(documents); }));
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(w.panes().back()).listed_address() == uri_of(desktop); }));
  gtk_window_set_title(GTK_WINDOW(window), "tw-restore-side");
  ASSERT_TRUE(tw::testing::xdotool_while_looping("search --name '^tw-restore-side$' windowfocus --sync", 10000));

  ASSERT_TRUE(testing::drive("mousemove " + testing::cell_point(window, uri_of(documents / "letter.txt")) +
                             " sleep 0.2 click 1 sleep 0.3"));
  ASSERT_TRUE(wait_until([&] { return selected_item_addresses(w) == std::vector{uri_of(documents / "letter.txt")}; }));
  ASSERT_TRUE(tw::testing::xdotool("key --clearmodifiers Delete"));
  ASSERT_TRUE(wait_until([&] { return !fs::exists(documents / "letter.txt") && bin_count() == 1; }, 10000));
  ASSERT_TRUE(idle(window));
  ASSERT_EQ(w.navigate_to("trash:///"), std::nullopt);
  ASSERT_TRUE(wait_until([&] {
    return FolderPane::of(start).listed_address() == "trash:///" && FolderPane::of(start).item_count() == 1;
  }));
  ASSERT_TRUE(testing::drive("mousemove " + testing::cell_point(window, "trash:///letter.txt") +
                             " sleep 0.2 click 1 sleep 0.3"));
  ASSERT_TRUE(wait_until([&] { return selected_item_addresses(w).size() == 1; }));
  GtkWidget* restore = CommandBar::command(w.parts().command_bar, "restore-command");
  ASSERT_TRUE(wait_until([&] { return gtk_widget_is_sensitive(restore); }));
  ASSERT_TRUE(tw::testing::press(restore));
  ASSERT_TRUE(wait_until([&] { return fs::exists(documents / "letter.txt"); }, 10000)) << w.last_toast();
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(start).item_count() == 0; }));
  wait_until([] { return false; }, 1500);
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(w.tabs().active_tab()->side, PaneSide::Start);
  EXPECT_EQ(active_pane(w), start);
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
  EXPECT_TRUE(focus != nullptr && gtk_widget_is_ancestor(focus, GTK_WIDGET(start)))
      << "the keys went to " << (focus != nullptr ? G_OBJECT_TYPE_NAME(focus) : "nothing");
  EXPECT_EQ(FolderPane::of(w.panes().back()).listed_address(), uri_of(desktop));
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace tw
