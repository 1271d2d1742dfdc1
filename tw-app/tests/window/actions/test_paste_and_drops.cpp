// The clipboard, links and drops through the window's exported actions, on real folders: copy,
// cut and paste, pasted pictures and drives, shortcuts, and items dropped on panes and places.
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
#include "tw-app/window/split_view/split_view.hpp"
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
#include "tw-app/tests/window/busy_folder.hpp"
#include "tw-app/tests/window/file_drop/pointer_drag.hpp"
#include "tw-app/tests/window/item_cells.hpp"
#include "tw-app/tests/window/menu_rows.hpp"
#include "tw-app/window/context_menu/context_menu.hpp"
#include "tw-app/tests/window/other_drive.hpp"
#include "tw-app/tests/window/file_drop/file_source.hpp"

namespace tw {
namespace {

TEST_F(FileActions, CopyPasteAndCutPasteRunThroughTheTransferEngine) {
  const fs::path src = folder_ / "src", dst = folder_ / "dst";
  fs::create_directories(src / "sub");
  fs::create_directories(dst);
  std::ofstream(src / "a.txt") << "alpha";
  std::ofstream(src / "sub" / "inner.txt") << "inner";
  std::ofstream(dst / "a.txt") << "old";
  TwBrowserWindow* window = open_at(src);
  BrowserWindow& w = BrowserWindow::of(window);

  GtkMultiSelection* selection = show_files(window, {src / "a.txt", src / "sub"});
  select(selection, {0, 1});
  activate(window, "copy");
  ASSERT_EQ(w.navigate_to(uri_of(dst)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(dst); }));
  activate(window, "paste");
  // a.txt is taken: the job's panel asks once, after the rest is in; skipping keeps what was there.
  TwTransferPanel* panel = w.built().transfer_panel;
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(TransferPanel::child(panel, "question")); }));
  EXPECT_TRUE(fs::exists(dst / "sub" / "inner.txt"));
  tw::testing::press(GTK_WIDGET(TransferPanel::child(panel, "skip_button")));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(read(dst / "a.txt"), "old");
  EXPECT_EQ(names(dst).size(), 2u);
  EXPECT_TRUE(fs::exists(src / "a.txt"));

  // Undo of the copy takes the copies away and leaves what was there. The undo plans before its
  // operation begins, so the window may not count as busy yet when the test first looks.
  activate(window, "undo");
  EXPECT_TRUE(wait_until([&] { return names(dst) == std::vector<std::string>{"a.txt"}; }));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(read(dst / "a.txt"), "old");

  // A cut moves; undo moves back.
  ASSERT_EQ(w.navigate_to(uri_of(src)), std::nullopt);
  selection = show_files(window, {src / "sub"});
  select(selection, {0});
  activate(window, "cut");
  EXPECT_EQ(clipboard("x-special/gnome-copied-files"), "cut\n" + uri_of(src / "sub"));
  // An address that names no folder is refused by the check of the destination, in its dialog
  // and never in a toast; nothing moves.
  for (const std::string& nowhere : {uri_of(dst / "a.txt"), std::string("dst/without/scheme")}) {
    SCOPED_TRACE(nowhere);
    const std::size_t told = w.toasts().size();
    activate_text(window, "paste-into", nowhere);
    ASSERT_TRUE(wait_until([&] { return w.toasts().size() > told || shown_dialog() != nullptr; }));
    TwDialog* check = shown_dialog();
    ASSERT_NE(check, nullptr) << "toast instead: " << w.last_toast();
    EXPECT_STREQ(gtk_label_get_text(DialogFrame::of(Dialog::of(check).frame()).title_label()),
                 "Could not check destination");
    answer(check, "OK");
    ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
    ASSERT_TRUE(idle(window));
    EXPECT_EQ(w.toasts().size(), told);
    EXPECT_TRUE(fs::exists(src / "sub" / "inner.txt"));
    EXPECT_EQ(read(dst / "a.txt"), "old");
  }
  // The shown folder with nothing selected takes a plain paste; paste-into is the menus'
  // "Paste" on one selected folder and stays off without one.
  ASSERT_EQ(w.navigate_to(uri_of(dst)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(dst) && selected_item_addresses(w).empty(); }));
  const auto enabled = [&](WindowAction action) { return g_action_get_enabled(G_ACTION(w.simple_action(action))); };
  EXPECT_TRUE(wait_until([&] { return !enabled(WindowAction::PasteInto); }));
  EXPECT_TRUE(enabled(WindowAction::Paste));
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(folder_); }));
  select(show_files(window, {dst}), {0});
  const unsigned updates = action_state_updates(w);
  ASSERT_TRUE(wait_until([&] { return action_state_updates(w) > updates && enabled(WindowAction::PasteInto); }));
  activate_text(window, "paste-into", uri_of(dst));
  ASSERT_TRUE(wait_until([&] { return fs::exists(dst / "sub" / "inner.txt") && !fs::exists(src / "sub"); }));
  ASSERT_TRUE(idle(window));
  activate(window, "undo");
  ASSERT_TRUE(wait_until([&] { return fs::exists(src / "sub" / "inner.txt") && !fs::exists(dst / "sub"); }));
  // The undo has ended once its operation is done, not when its files are in place.
  ASSERT_TRUE(idle(window));
  activate(window, "redo");
  ASSERT_TRUE(wait_until([&] { return fs::exists(dst / "sub" / "inner.txt") && !fs::exists(src / "sub"); }))
      << w.last_toast() << " redo: " << window_journal(w).next_step_caption(JournalDirection::Redo).value_or("-");
  ASSERT_TRUE(idle(window));

  // The menus of sidebar places, tree rows and crumbs name folders that are neither shown nor
  // selected: those take a paste as well.
  const fs::path other = folder_ / "other";
  fs::create_directories(other);
  activate_text(window, "copy-folder", uri_of(dst / "sub"));
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(folder_); }));
  select(show_files(window, {src}), {0});
  ASSERT_TRUE(wait_until([&] { return enabled(WindowAction::PasteInto); }));
  activate_text(window, "paste-into", uri_of(other));
  ASSERT_TRUE(wait_until([&] { return fs::exists(other / "sub" / "inner.txt"); })) << w.last_toast();
  EXPECT_TRUE(fs::exists(dst / "sub" / "inner.txt")) << "a copy leaves its source";
}

// A paste stops only the players on what it changes: a copy stops none on its sources, nor on an
// item pasted back into its own folder, but the one on the name it fills in the destination; a
// cut stops the players on the items it moves.
TEST_F(FileActions, APasteStopsOnlyThePlayersOnWhatItChanges) {
  const fs::path src = folder_ / "src", dst = folder_ / "dst", far = folder_ / "far";
  for (const fs::path& f : {src, dst, far}) fs::create_directories(f);
  std::ofstream(src / "clip.ogg") << "x";
  TwBrowserWindow* window = open_at(src);
  BrowserWindow& w = BrowserWindow::of(window);
  testing::HeldByPlayer source(uri_of(src / "clip.ogg")), place(uri_of(dst / "clip.ogg"));
  copy_and_paste(window, src / "clip.ogg", dst);
  ASSERT_TRUE(wait_until([&] { return fs::exists(dst / "clip.ogg"); })) << w.last_toast();
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(source.released, 0) << "a copy only reads its source";
  EXPECT_EQ(place.released, 1) << "the copy takes that name";

  // Back in its own folder the item only meets itself: whatever the paste then makes, the item
  // is left as it is.
  ASSERT_EQ(w.navigate_to(uri_of(src)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(src); }));
  activate(window, "paste");
  TwTransferPanel* panel = w.built().transfer_panel;
  ASSERT_TRUE(wait_until([&] {
    return !w.file_operations_running() || gtk_widget_get_visible(TransferPanel::child(panel, "question"));
  }));
  if (gtk_widget_get_visible(TransferPanel::child(panel, "question"))) {
    ASSERT_TRUE(tw::testing::press(GTK_WIDGET(TransferPanel::child(panel, "skip_button"))));
  }
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(source.released, 0) << "an item already in the destination is not touched";
  EXPECT_EQ(read(src / "clip.ogg"), "x");

  // A cut moves its items: their players stop.
  select(show_files(window, {src / "clip.ogg"}), {0});
  activate(window, "cut");
  ASSERT_EQ(w.navigate_to(uri_of(far)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(far); }));
  activate(window, "paste");
  ASSERT_TRUE(wait_until([&] { return fs::exists(far / "clip.ogg") && !fs::exists(src / "clip.ogg"); }))
      << w.last_toast();
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(source.released, 1);
}

// Ctrl+V in a folder whose listing failed says the place is unavailable, before anything is
// planned: no dialog, nothing made. New folder is not offered there: Ctrl+Shift+N makes nothing.
TEST_F(FileActions, PasteIntoAFailedListingSaysTheLocationIsUnavailable) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path src = folder_ / "src", gone = folder_ / "gone";
  fs::create_directories(src);
  std::ofstream(src / "a.txt") << "a";
  TwBrowserWindow* window = open_at(src);
  BrowserWindow& w = BrowserWindow::of(window);
  select(show_files(window, {src / "a.txt"}), {0});
  activate(window, "copy");
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_EQ(w.navigate_to(uri_of(gone)), std::nullopt);
  const TabState* tab = w.tabs().active_tab();
  ASSERT_TRUE(wait_until([&] { return tab->load.error.has_value(); }));
  // Titled once the place is shown: the window names itself after it.
  const char* title = "tidewell-paste-unavailable";
  gtk_window_set_title(GTK_WINDOW(window), title);
  ASSERT_TRUE(wait_until([&] { return g_action_get_enabled(G_ACTION(w.simple_action(WindowAction::Paste))); }));
  // The folder appears after its listing failed: the window still shows the failure.
  fs::create_directories(gone);
  const std::size_t told = w.toasts().size();
  FolderPane::of(w.parts().folder_pane).focus_items();
  ASSERT_TRUE(testing::xdotool_while_looping(std::string("search --sync --name '^") + title + "$' windowfocus --sync"));
  ASSERT_TRUE(testing::xdotool_while_looping("key --clearmodifiers ctrl+v"));
  ASSERT_TRUE(wait_until([&] { return w.toasts().size() > told || shown_dialog() != nullptr || !fs::is_empty(gone); }));
  EXPECT_EQ(shown_dialog(), nullptr);
  EXPECT_EQ(w.last_toast(), "This location is unavailable");
  ASSERT_TRUE(idle(window));
  EXPECT_FALSE(g_action_get_enabled(G_ACTION(w.simple_action(WindowAction::NewFolder))));
  ASSERT_TRUE(testing::xdotool_while_looping("key --clearmodifiers ctrl+shift+n"));
  testing::wait_for([] { return false; }, 500);
  ASSERT_TRUE(idle(window));
  EXPECT_TRUE(fs::is_empty(gone));
}

// Paste on a folder that takes no items (a page of the program's own, a folder inside an
// archive that cannot change) says so, and nothing is pasted anywhere.
TEST_F(FileActions, PasteIntoAFolderThatTakesNoItemsSaysSo) {
  const fs::path src = folder_ / "src";
  fs::create_directories(src);
  std::ofstream(src / "a.txt") << "a";
  char* encoded = g_uri_escape_string(uri_of(folder_ / "none.zip").c_str(), nullptr, FALSE);
  const std::string in_archive = std::string("tw-zip:") + encoded + "/docs/";
  g_free(encoded);
  TwBrowserWindow* window = open_at(src);
  BrowserWindow& w = BrowserWindow::of(window);
  select(show_files(window, {src / "a.txt"}), {0});
  activate(window, "copy");
  ASSERT_TRUE(wait_until([&] { return g_action_get_enabled(G_ACTION(w.simple_action(WindowAction::Paste))); }));
  for (const std::string& folder : {std::string("tw:home"), std::string("tw:recent-locations"), in_archive}) {
    SCOPED_TRACE(folder);
    const std::size_t told = w.toasts().size();
    activate_text(window, "paste-into-folder", folder);
    ASSERT_TRUE(wait_until([&] { return w.toasts().size() > told; }));
    EXPECT_EQ(w.last_toast(), "This folder is read-only.");
  }
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(names(src), std::vector<std::string>{"a.txt"});
}

// What the shown folder's file system said of itself is for new items: a paste still goes to
// the transfer, which reports a write that fails. The harness cannot mount a read-only file
// system, so the check's answer is given through the door the real answer takes.
TEST_F(FileActions, APasteIsNotStoppedByTheReadOnlyAnswerOfTheShownFolder) {
  const fs::path src = folder_ / "src", dst = folder_ / "dst";
  fs::create_directories(src);
  fs::create_directories(dst);
  std::ofstream(src / "a.txt") << "a";
  TwBrowserWindow* window = open_at(src);
  BrowserWindow& w = BrowserWindow::of(window);
  select(show_files(window, {src / "a.txt"}), {0});
  activate(window, "copy");
  ASSERT_EQ(w.navigate_to(uri_of(dst)), std::nullopt);
  const auto& cache = folder_read_only_cache(w);
  ASSERT_TRUE(wait_until([&] { return cache.address == uri_of(dst) && !cache.asking; }));
  take_folder_read_only_answer(w, cache.generation, uri_of(dst), true);
  ASSERT_TRUE(folder_read_only(w, uri_of(dst)));
  const std::size_t told = w.toasts().size();
  activate(window, "paste");
  EXPECT_TRUE(wait_until([&] { return fs::exists(dst / "a.txt"); }));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(w.toasts().size(), told) << w.last_toast();
}

// A cut pasted onto another drive asks whether to move by copying over the progress window, in
// that window's group and at once, not a second later when the window would show by itself.
TEST_F(FileActions, AMoveByCopyingIsAskedOverTheProgressWindowAtOnce) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path src = folder_ / "src";
  fs::create_directories(src);
  testing::OtherDriveFolder drive(src, "tw-move-by-copy");
  if (!drive.on_another_drive()) GTEST_SKIP() << "the test folder is on the same file system as /dev/shm";
  const fs::path& other_drive = drive.path();
  std::ofstream(src / "report.txt") << "quarterly";
  TwBrowserWindow* window = open_at(src);
  BrowserWindow& w = BrowserWindow::of(window);
  select(show_files(window, {src / "report.txt"}), {0});
  activate(window, "cut");
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_EQ(w.navigate_to(uri_of(other_drive)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(other_drive); }));
  const char* title = "tidewell-move-by-copying";
  gtk_window_set_title(GTK_WINDOW(window), title);
  ASSERT_TRUE(wait_until([&] { return g_action_get_enabled(G_ACTION(w.simple_action(WindowAction::Paste))); }));
  FolderPane::of(w.parts().folder_pane).focus_items();
  ASSERT_TRUE(testing::xdotool_while_looping(std::string("search --sync --name '^") + title + "$' windowfocus --sync"));
  ASSERT_TRUE(testing::xdotool_while_looping("key --clearmodifiers ctrl+v"));
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; })) << w.last_toast();
  TwProgressWindow* progress = ProgressWindow::existing(w.context());
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(progress));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(progress))) << "the progress window waits out its second";
  EXPECT_EQ(gtk_window_get_group(GTK_WINDOW(dialog)), gtk_window_get_group(GTK_WINDOW(progress)));
  answer(dialog, "Copy, then remove originals");
  ASSERT_TRUE(wait_until([&] { return fs::exists(other_drive / "report.txt") && !fs::exists(src / "report.txt"); }));
  ASSERT_TRUE(idle(window));
}

// Other programs read a cut in their own formats; once a paste has moved every item the cut is
// spent, and a list that another program copies afterwards is pasted as a copy.
TEST_F(FileActions, ACutPastedInFullIsSpentAndAnotherProgramsListIsCopied) {
  const fs::path src = folder_ / "src", dst = folder_ / "dst";
  fs::create_directories(src);
  fs::create_directories(dst);
  std::ofstream(src / "a.txt") << "alpha";
  std::ofstream(src / "b.txt") << "beta";
  TwBrowserWindow* window = open_at(src);
  BrowserWindow& w = BrowserWindow::of(window);
  select(show_files(window, {src / "a.txt", src / "b.txt"}), {0, 1});
  activate(window, "cut");
  const std::string a = uri_of(src / "a.txt"), b = uri_of(src / "b.txt");
  EXPECT_EQ(clipboard("text/uri-list"), a + "\r\n" + b + "\r\n");
  EXPECT_EQ(clipboard("application/x-kde-cutselection"), "1");
  EXPECT_EQ(clipboard("x-special/gnome-copied-files"), "cut\n" + a + "\n" + b);
  EXPECT_TRUE(window_clipboard_keeper(w).holding());

  ASSERT_EQ(w.navigate_to(uri_of(dst)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(dst); }));
  activate(window, "paste");
  ASSERT_TRUE(wait_until([&] { return names(dst) == std::vector<std::string>{"a.txt", "b.txt"}; })) << w.last_toast();
  ASSERT_TRUE(idle(window));
  EXPECT_TRUE(names(src).empty());
  // The spent cut leaves the clipboard: Paste is off, and says why.
  ASSERT_TRUE(wait_until([&] { return !g_action_get_enabled(G_ACTION(w.simple_action(WindowAction::Paste))); }));
  EXPECT_EQ(clipboard_kind(w), ClipboardContentKind::Nothing);
  EXPECT_FALSE(clipboard("text/uri-list").starts_with("file://"));

  // Another program copies one of the moved files: the keeper lets go, and the paste copies.
  const std::string list = uri_of(dst / "a.txt") + "\r\n";
  const char* argv[] = {"xclip", "-selection", "clipboard", "-t", "text/uri-list", nullptr};
  GSubprocess* xclip = g_subprocess_newv(argv, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                                G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                                G_SUBPROCESS_FLAGS_STDERR_SILENCE), nullptr);
  ASSERT_NE(xclip, nullptr);
  GBytes* input = g_bytes_new(list.data(), list.size());
  ASSERT_TRUE(g_subprocess_communicate(xclip, input, nullptr, nullptr, nullptr, nullptr));
  g_bytes_unref(input);
  g_object_unref(xclip);
  ASSERT_TRUE(wait_until([&] { return !window_clipboard_keeper(w).holding(); }));
  // The new owner's formats arrive after its claim.
  ASSERT_TRUE(wait_until([&] {
    return gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(gtk_widget_get_clipboard(GTK_WIDGET(window))),
                                                 "text/uri-list");
  }));
  ASSERT_EQ(w.navigate_to(uri_of(src)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(src); }));
  // Paste follows the other program's list once the window has read it.
  ASSERT_TRUE(wait_until([&] { return clipboard_kind(w) == ClipboardContentKind::Files; }));
  activate(window, "paste");
  ASSERT_TRUE(wait_until([&] { return names(src) == std::vector<std::string>{"a.txt"}; })) << w.last_toast();
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(names(dst), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// A cut of which one item was skipped at a conflict stays on the clipboard with that item alone,
// still a cut, as other programs read it.
TEST_F(FileActions, ASkippedItemOfACutStaysOnTheClipboard) {
  const fs::path src = folder_ / "src", dst = folder_ / "dst";
  fs::create_directories(src);
  fs::create_directories(dst);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(src / name) << name;
  std::ofstream(dst / "b.txt") << "kept";
  TwBrowserWindow* window = open_at(src);
  BrowserWindow& w = BrowserWindow::of(window);
  select(show_files(window, {src / "a.txt", src / "b.txt", src / "c.txt"}), {0, 1, 2});
  activate(window, "cut");
  ASSERT_EQ(w.navigate_to(uri_of(dst)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(dst); }));
  ASSERT_TRUE(wait_until([&] { return clipboard_kind(w) == ClipboardContentKind::Files; }));
  activate(window, "paste");
  TwTransferPanel* panel = w.built().transfer_panel;
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(TransferPanel::child(panel, "question")); }));
  tw::testing::press(GTK_WIDGET(TransferPanel::child(panel, "skip_button")));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(names(src), std::vector<std::string>{"b.txt"});
  const std::string b = uri_of(src / "b.txt");
  ASSERT_TRUE(wait_until([&] { return clipboard("x-special/gnome-copied-files") == "cut\n" + b; }));
  EXPECT_EQ(clipboard("application/x-kde-cutselection"), "1");
  ASSERT_TRUE(wait_until([&] { return window_cut_items(w) == std::unordered_set<std::string>{b}; }));
  EXPECT_EQ(clipboard_kind(w), ClipboardContentKind::Files);
}

// A cut made in one window dims the item in another window's view through the real clipboard;
// a copy in its place brings the item back to normal.
TEST_F(FileActions, CutItemsLookDimmedInEveryWindow) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(here / name) << name;
  TwBrowserWindow* first = open_at(here);
  TwBrowserWindow* second = open_at(here);
  ASSERT_NE(first, second);
  gtk_window_present(GTK_WINDOW(second));
  BrowserWindow& other = BrowserWindow::of(second);
  const auto dimmed = [&](const char* name) {
    GtkWidget* pane = GTK_WIDGET(other.parts().folder_pane);
    auto* cell = cell_showing(pane, uri_of(here / name), item_uri);
    return cell != nullptr && gtk_widget_has_css_class(GTK_WIDGET(cell), "cut");
  };
  ASSERT_TRUE(wait_until([&] {
    return cell_showing(GTK_WIDGET(other.parts().folder_pane), uri_of(here / "b.txt"), item_uri) != nullptr;
  }));
  GtkMultiSelection* selection = show_files(first, {here / "a.txt", here / "b.txt"});
  select(selection, {0});
  activate(first, "cut");
  ASSERT_TRUE(wait_until([&] { return dimmed("a.txt"); }));
  EXPECT_FALSE(dimmed("b.txt"));
  activate(first, "copy");
  ASSERT_TRUE(wait_until([&] { return !dimmed("a.txt"); }));
  EXPECT_FALSE(dimmed("b.txt"));
}

// Another program's picture, offered through the X11 clipboard, is pasted byte for byte.
TEST_F(FileActions, AnotherProgramsPictureIsPastedAsItsOwnFile) {
  const fs::path dst = folder_ / "dst";
  fs::create_directories(dst);
  const fs::path source = folder_ / "shot.jpg";
  const std::string jpeg = "\xff\xd8\xff\xe0 not decoded, written as it comes";
  std::ofstream(source, std::ios::binary) << jpeg;
  TwBrowserWindow* window = open_at(dst);
  BrowserWindow& w = BrowserWindow::of(window);
  const char* argv[] = {"xclip", "-selection", "clipboard", "-t", "image/jpeg", "-i", source.c_str(), nullptr};
  GSubprocess* xclip = g_subprocess_newv(argv, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                                G_SUBPROCESS_FLAGS_STDERR_SILENCE), nullptr);
  ASSERT_NE(xclip, nullptr);
  ASSERT_TRUE(g_subprocess_wait(xclip, nullptr, nullptr));
  g_object_unref(xclip);
  ASSERT_TRUE(wait_until([&] { return clipboard_kind(w) == ClipboardContentKind::Picture; }));
  paste_task(w, uri_of(dst));
  ASSERT_TRUE(wait_until([&] { return names(dst).size() == 1; })) << w.last_toast();
  ASSERT_TRUE(idle(window));
  const std::string name = names(dst).front();
  EXPECT_TRUE(name.ends_with(".jpg")) << name;
  EXPECT_EQ(read(dst / name), jpeg);
}

// A small picture of one colour on the window's clipboard, as a screenshot tool puts it there.
void put_picture_on_clipboard(TwBrowserWindow* window) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 3);
  gdk_pixbuf_fill(pixbuf, 0x336699ff);
  GdkTexture* texture = gdk_texture_new_for_pixbuf(pixbuf);
  gdk_clipboard_set_texture(gtk_widget_get_clipboard(GTK_WIDGET(window)), texture);
  g_object_unref(texture);
  g_object_unref(pixbuf);
}

// A picture pasted into a folder the window shows only on its other side is listed there, and
// nothing is selected: the reveal belongs to the place the window shows. The folder's own row
// is right-clicked and its menu's Paste pressed; another program keeps writing to the folder,
// so its watch cannot be what lists the picture.
TEST_F(FileActions, APictureForTheOtherSideIsListedThereUnselected) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "here", dst = here / "dst";
  fs::create_directories(dst);
  std::ofstream(here / "a.txt") << "a";
  testing::BusyFolder busy(dst);
  const std::string far = uri_of(dst);
  TwBrowserWindow* window = open_at(here);
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_EQ(split_active_tab(w, far), std::nullopt);
  const auto lists = [&](TwFolderPane* pane, const std::string& folder, guint count) {
    return pane != nullptr && item_uri(FolderPane::of(pane).listed_address()) == folder &&
           FolderPane::of(pane).item_count() == count;
  };
  // The split shows its new side: the window goes back to the first one.
  ASSERT_TRUE(wait_until([&] { return other_side_address(w).has_value(); }));
  if (w.current_location() != uri_of(here)) {
    const TabState* tab = w.tabs().active_tab();
    ASSERT_TRUE(activate_split_side(w, tab->side == PaneSide::Start ? PaneSide::End : PaneSide::Start));
  }
  ASSERT_TRUE(wait_until([&] { return lists(active_pane(w), uri_of(here), 2) && lists(other_side_pane(w), far, 1); }))
      << w.current_location() << " / " << other_side_address(w).value_or("none");
  put_picture_on_clipboard(window);
  ASSERT_TRUE(wait_until([&] { return clipboard_kind(w) == ClipboardContentKind::Picture; }));
  const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + xid));
  ASSERT_TRUE(testing::xdotool("mousemove " + testing::cell_point(window, far) + " click 1 click 3"));
  TwMenuPopover* menu = context_menu_of(FolderPane::of(active_pane(w)).items_view());
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(testing::wait_menu_opened(menu)) << "a right-click on the folder opened no menu";
  ASSERT_TRUE(testing::press_button(GTK_WIDGET(menu), "Paste"));
  ASSERT_TRUE(wait_until([&] { return names(dst).size() == 2; })) << w.last_toast();
  ASSERT_TRUE(idle(window));
  // The log still grows: the picture is listed because the paste ended, not by the folder's watch.
  EXPECT_TRUE(wait_until([&] { return lists(other_side_pane(w), far, 2); }, 3000));
  EXPECT_TRUE(FolderPane::of(other_side_pane(w)).selected_uris().empty());
  for (const std::string& chosen : FolderPane::of(active_pane(w)).selected_uris())
    EXPECT_FALSE(chosen.starts_with(far + "/")) << chosen;
  busy.stop();
}

// A picture on the clipboard becomes a PNG file named by the time of the paste.
TEST_F(FileActions, APastedPictureIsNamedByItsTime) {
  const fs::path dst = folder_ / "dst";
  fs::create_directories(dst);
  TwBrowserWindow* window = open_at(dst);
  BrowserWindow& w = BrowserWindow::of(window);
  put_picture_on_clipboard(window);
  paste_task(w, uri_of(dst));
  ASSERT_TRUE(wait_until([&] { return names(dst).size() == 1; })) << w.last_toast();
  ASSERT_TRUE(idle(window));
  const std::string name = names(dst).front();
  EXPECT_TRUE(g_regex_match_simple("^\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.png$", name.c_str(), GRegexCompileFlags(0),
                                   GRegexMatchFlags(0)))
      << name;
  EXPECT_EQ(read(dst / name).substr(1, 3), "PNG");
}

// In a folder another program keeps writing to, the watch holds its changes back: a picture
// pasted with Ctrl+V and a folder made with Ctrl+Shift+N are still listed and selected at once,
// because the window reads the folder again rather than waiting for the watch.
TEST_F(FileActions, APastedPictureAndANewFolderAreSelectedWhereTheWatchWaits) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path dst = folder_ / "dst";
  fs::create_directories(dst);
  testing::BusyFolder busy(dst);
  TwBrowserWindow* window = open_at(dst);
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  const char* title = "tidewell-reveal-in-busy-folder";
  gtk_window_set_title(GTK_WINDOW(window), title);
  FolderPane& pane = FolderPane::of(active_pane(w));
  ASSERT_TRUE(wait_until([&] { return item_uri(pane.listed_address()) == uri_of(dst) && pane.item_count() == 1; }));
  put_picture_on_clipboard(window);
  ASSERT_TRUE(wait_until([&] { return clipboard_kind(w) == ClipboardContentKind::Picture; }));
  FolderPane::of(active_pane(w)).focus_items();
  ASSERT_TRUE(testing::xdotool_while_looping(std::string("search --sync --name '^") + title + "$' windowfocus --sync"));
  ASSERT_TRUE(testing::xdotool_while_looping("key --clearmodifiers ctrl+v"));
  std::string picture;
  ASSERT_TRUE(wait_until([&] {
    for (const std::string& name : names(dst))
      if (name.ends_with(".png")) picture = uri_of(dst / name);
    return !picture.empty();
  })) << w.last_toast();
  EXPECT_TRUE(wait_until([&] { return FolderPane::of(active_pane(w)).selected_uris() == std::vector{picture}; }, 3000))
      << "the pasted picture is not selected; items listed: " << FolderPane::of(active_pane(w)).item_count();
  ASSERT_TRUE(idle(window));

  FolderPane::of(active_pane(w)).focus_items();
  ASSERT_TRUE(testing::xdotool_while_looping(std::string("search --sync --name '^") + title + "$' windowfocus --sync"));
  ASSERT_TRUE(testing::xdotool_while_looping("key --clearmodifiers ctrl+shift+n"));
  ASSERT_TRUE(wait_until([&] { return fs::is_directory(dst / "New folder"); })) << w.last_toast();
  EXPECT_TRUE(wait_until([&] {
    return FolderPane::of(active_pane(w)).selected_uris() == std::vector{uri_of(dst / "New folder")};
  }, 3000)) << "the new folder is not selected";
  ASSERT_TRUE(idle(window));
  busy.stop();
}

// A pasted drive (here the root file system) becomes a shortcut; the other items are copied
// once it is made, and nothing at all while another operation runs.
TEST_F(FileActions, PastedDrivesBecomeShortcutsAndWaitForTheRunningOperation) {
  const fs::path src = folder_ / "src", dst = folder_ / "dst";
  fs::create_directories(src);
  fs::create_directories(dst);
  std::ofstream(src / "a.txt") << "alpha";
  TwBrowserWindow* window = open_at(dst);
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string copied = "copy\nfile:///\n" + uri_of(src / "a.txt");
  GBytes* bytes = g_bytes_new(copied.data(), copied.size());
  GdkContentProvider* content = gdk_content_provider_new_for_bytes("x-special/gnome-copied-files", bytes);
  gdk_clipboard_set_content(gtk_widget_get_clipboard(GTK_WIDGET(window)), content);
  g_object_unref(content);
  g_bytes_unref(bytes);

  const PlaceSplit split = destination_place_name(w, std::vector<std::string>{"file://", uri_of(src), "file:///"});
  ASSERT_EQ(split.places.size(), 2u);
  EXPECT_EQ(split.places[0].name, "Local Disk");
  EXPECT_EQ(split.places[1].address, "file:///");
  EXPECT_EQ(split.others, std::vector<std::string>{uri_of(src)});

  ASSERT_NO_FATAL_FAILURE(start_held_copy(window));
  paste_task(w, uri_of(dst));
  ASSERT_TRUE(wait_until([&] { return w.last_toast() == "Wait for the running file operation to finish."; }));
  wait_until([] { return false; }, 300);  // as long as a copy would take to start
  EXPECT_TRUE(names(dst).empty());
  ASSERT_NO_FATAL_FAILURE(release_held_copy(window));

  paste_task(w, uri_of(dst));
  ASSERT_TRUE(wait_until([&] { return fs::exists(dst / "a.txt"); }));
  ASSERT_TRUE(idle(window));
  // The shortcut is named as the window names shortcuts (the suffix is on by default).
  EXPECT_EQ(names(dst), (std::vector<std::string>{"Local Disk - Shortcut", "a.txt"}));
  EXPECT_TRUE(fs::is_symlink(dst / "Local Disk - Shortcut"));
  EXPECT_EQ(fs::read_symlink(dst / "Local Disk - Shortcut"), fs::path("/"));

  // With no drive the link step agrees at once and starts no job.
  bool agreed = false;
  create_links_task(w, {}, uri_of(dst), [&](BrowserWindow&, bool ok) { agreed = ok; });
  EXPECT_TRUE(agreed);
  EXPECT_FALSE(w.file_operations_running());
}

// Drops: a drive while a copy runs is refused as a whole; linked items are made off the main
// loop under free names, one by one, and undo takes them away.
TEST_F(FileActions, DroppedDrivesWaitAndLinkedItemsGetFreeNames) {
  const fs::path src = folder_ / "src", dst = folder_ / "dst";
  fs::create_directories(src);
  fs::create_directories(dst);
  std::ofstream(src / "a.txt") << "alpha";
  std::ofstream(src / "b.txt") << "beta";
  std::ofstream(dst / "a.txt") << "taken";
  // Without the shortcut suffix, links take the items' names, numbered.
  TwBrowserWindow* window = open_at(dst, [](Preferences& p) { p.shortcut_suffix = false; });
  BrowserWindow& w = BrowserWindow::of(window);

  ASSERT_NO_FATAL_FAILURE(start_held_copy(window));
  perform_drop(w, {"file:///", uri_of(src / "b.txt")}, destination_of_address(uri_of(dst)), DropActionCode::Copy);
  EXPECT_EQ(w.last_toast(), "Finish the current operation before dropping files.");
  wait_until([] { return false; }, 300);  // as long as a copy would take to start
  EXPECT_EQ(names(dst), std::vector<std::string>{"a.txt"});
  ASSERT_NO_FATAL_FAILURE(release_held_copy(window));

  // An item that is no local or share item refuses the whole drop.
  EXPECT_FALSE(perform_drop(w, {uri_of(src / "a.txt"), uri_of(src / "b.txt"), "mtp://Phone_1/DCIM"},
                            destination_of_address(uri_of(dst)), DropActionCode::Link));
  EXPECT_EQ(w.last_toast(), "Drop files or folders, rather than links or text.");
  EXPECT_FALSE(w.file_operations_running());
  EXPECT_TRUE(perform_drop(w, {uri_of(src / "a.txt"), uri_of(src / "b.txt")}, destination_of_address(uri_of(dst)),
                           DropActionCode::Link));
  // The links are the window's one operation: no job starts beside them.
  if (auto other = begin_job(w, "Moving items…", {})) {
    ADD_FAILURE() << "a job started beside the links";
    end_job(window, other);
  }
  ASSERT_TRUE(wait_until([&] { return fs::is_symlink(dst / "b.txt") && !w.file_operations_running(); }));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(names(dst), (std::vector<std::string>{"a (2).txt", "a.txt", "b.txt"}));
  EXPECT_EQ(fs::read_symlink(dst / "a (2).txt"), src / "a.txt");
  EXPECT_EQ(read(dst / "a.txt"), "taken");
  activate(window, "undo");
  ASSERT_TRUE(idle(window));
  EXPECT_TRUE(wait_until([&] { return names(dst) == std::vector<std::string>{"a.txt"}; }));
}

TEST_F(FileActions, TheLinksWorkerLinksEachItemAndReportsTheOnesItCannot) {
  const fs::path dst = folder_ / "links";
  fs::create_directories(dst / "Data");
  OperationContext context;
  LinksRequest request{{{uri_of(folder_ / "links" / "Data"), ""}, {"mtp://Phone_1/", "Phone"}, {"file:///", "Local Disk"}},
                      uri_of(dst)};
  auto outcome = create_links(request, context);
  ASSERT_TRUE(outcome);
  // The item's own name is taken, so the link gets the next free one.
  EXPECT_EQ(outcome->links, (std::vector<std::string>{uri_of(dst / "Data (2)"), uri_of(dst / "Local Disk")}));
  ASSERT_EQ(outcome->report.failures.size(), 1u);
  EXPECT_TRUE(outcome->report.failures[0].starts_with("Phone")) << outcome->report.failures[0];
  ASSERT_TRUE(outcome->undo) << "the links made are undone as one step";
  EXPECT_EQ(outcome->undo->value, UndoStep{undo::Links{outcome->links}}.value);
  // Each link is recorded as it was made: one the user changes later is asked about at Undo.
  std::vector<std::string> recorded;
  for (const MadeItem& made : outcome->undo->made) recorded.push_back(made.uri);
  EXPECT_EQ(recorded, outcome->links);
  EXPECT_FALSE(create_links(LinksRequest{{}, uri_of(dst)}, context));

  // A destination the write check refuses, or no address at all, makes nothing.
  OperationContext guarded;
  guarded.write_guard = std::make_shared<const OperationContext::WriteGuard>(
      [](std::string_view) -> std::optional<NodeError> { return NodeError{NodeError::Kind::PermissionDenied, "held"}; });
  const fs::path other = folder_ / "guarded";
  fs::create_directories(other);
  const LinksRequest one{{{uri_of(dst / "Data"), ""}}, uri_of(other)};
  auto refused = create_links(one, guarded);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, FileOpError::Kind::PermissionDenied);
  LinksRequest nowhere = one;
  nowhere.destination = "file://srv/x";
  auto unusable = create_links(nowhere, context);
  ASSERT_FALSE(unusable);
  EXPECT_EQ(unusable.error(), FileOpError::other(normalise_location("file://srv/x").error()));
  EXPECT_TRUE(names(other).empty());
}

TEST_F(FileActions, ShortcutsAreLinksInTheShownFolder) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here / "projects");
  TwBrowserWindow* window = open_at(here);
  // The listed folder is selected in the window's own pane.
  const auto select_projects = [&] {
    FolderPane& pane = FolderPane::of(BrowserWindow::of(window).parts().folder_pane);
    const std::string projects = uri_of(here / "projects");
    ASSERT_TRUE(wait_until([&] {
      for (guint i = 0; i < pane.item_count(); ++i)
        if (pane.entry_at(i)->uri == projects) return true;
      return false;
    }));
    pane.select_uris({projects});
  };
  select_projects();
  activate(window, "create-shortcut");
  ASSERT_TRUE(idle(window));
  const auto links = [&] {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(here))
      if (entry.is_symlink()) out.push_back(fs::read_symlink(entry.path()).string());
    return out;
  };
  EXPECT_EQ(links(), std::vector<std::string>{(here / "projects").string()});

  // A folder that may not be written offers the desktop instead; "No" makes nothing.
  const auto desktop_uri = desktop_folder(BrowserWindow::of(window));
  ASSERT_TRUE(desktop_uri);
  gchar* desktop_file = g_filename_from_uri(desktop_uri->c_str(), nullptr, nullptr);
  const fs::path desktop_dir = desktop_file;
  g_free(desktop_file);
  fs::create_directories(desktop_dir);
  fs::permissions(here, fs::perms::owner_read | fs::perms::owner_exec);
  for (const char* reply : {"No", "Yes"}) {
    SCOPED_TRACE(reply);
    select_projects();
    activate(window, "create-shortcut");
    TwDialog* question = nullptr;
    ASSERT_TRUE(wait_until([&] { return (question = shown_dialog()) != nullptr; }));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(question)), "Shortcut");
    answer(question, reply);
    ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
    ASSERT_TRUE(idle(window));
  }
  fs::permissions(here, fs::perms::owner_all);
  EXPECT_EQ(links(), std::vector<std::string>{(here / "projects").string()});
  ASSERT_TRUE(wait_until([&] { return fs::is_symlink(desktop_dir / "projects - Shortcut"); }));
  fs::remove(desktop_dir / "projects - Shortcut");

  // Send to the Desktop makes a shortcut in the user's Desktop folder, named as shortcuts are;
  // sending again never replaces the first one.
  const auto desktop = desktop_folder(BrowserWindow::of(window));
  ASSERT_TRUE(desktop);
  gchar* desktop_path = g_filename_from_uri(desktop->c_str(), nullptr, nullptr);
  ASSERT_NE(desktop_path, nullptr);
  const fs::path on_desktop = fs::path(desktop_path);
  g_free(desktop_path);
  fs::create_directories(on_desktop);
  for (const char* name : {"projects - Shortcut", "projects - Shortcut (2)"}) {
    SCOPED_TRACE(name);
    select_projects();
    activate(window, "send-to-desktop");
    ASSERT_TRUE(wait_until([&] { return fs::is_symlink(on_desktop / name); }));
    EXPECT_EQ(fs::read_symlink(on_desktop / name), here / "projects");
    ASSERT_TRUE(idle(window));
  }
}

// A real drag from another window of the program: the dropped file is copied into the folder.
TEST_F(FileActions, FilesDraggedOntoThePaneAreCopiedIntoItsFolder) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path from = folder_ / "from", here = folder_ / "here";
  fs::create_directories(from);
  fs::create_directories(here);
  std::ofstream(from / "dragged.txt") << "carried";
  TwBrowserWindow* window = open_at(here);
  gtk_window_set_title(GTK_WINDOW(window), "tw-drop-window");
  gtk_window_present(GTK_WINDOW(window));

  testing::FileSource source({from / "dragged.txt"}, "tw-drag-source");
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  ASSERT_TRUE(source.ready());
  GtkWidget* pane = GTK_WIDGET(BrowserWindow::of(window).parts().folder_pane);
  graphene_rect_t bounds;
  ASSERT_TRUE(wait_until([&] { return gtk_widget_compute_bounds(pane, GTK_WIDGET(window), &bounds) && bounds.size.width > 0; }));
  const int x = static_cast<int>(bounds.origin.x + bounds.size.width / 2);
  const int y = static_cast<int>(bounds.origin.y + bounds.size.height - 20);

  // The drag needs the main loop while it runs: xdotool goes on in a process of its own.
  const std::string script = std::format(
      "search --sync --name '^tw-drag-source$' windowmove %1 1600 900 sleep 0.5 "
      "mousemove --window %1 100 50 sleep 0.2 mousedown 1 sleep 0.2 mousemove_relative 15 15 sleep 0.2 "
      "mousemove_relative 15 15 sleep 0.3 search --name '^tw-drop-window$' mousemove --window %1 {} {} sleep 0.3 "
      "mousemove_relative 4 4 sleep 0.5 mouseup 1",
      x, y);
  gchar** argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(("xdotool " + script).c_str(), nullptr, &argv, nullptr));
  GSubprocess* process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, nullptr);
  g_strfreev(argv);
  ASSERT_NE(process, nullptr);
  bool done = false;
  g_subprocess_wait_async(process, nullptr, [](GObject*, GAsyncResult*, gpointer d) { *static_cast<bool*>(d) = true; },
                          &done);
  ASSERT_TRUE(wait_until([&] { return done; }, 20000));
  g_object_unref(process);
  EXPECT_TRUE(wait_until([&] { return fs::exists(here / "dragged.txt"); }, 8000));
  EXPECT_EQ(read(here / "dragged.txt"), "carried");
  EXPECT_TRUE(fs::exists(from / "dragged.txt"));
}

TEST(DropSpots, PanesTakeDropsOnFolderItemsOrTheShownFolder) {
  Entry folder;
  folder.uri = "file:///data/photos";
  folder.name = "photos";
  folder.is_dir = true;
  folder.kind = EntryKind::Directory;
  Entry file;
  file.uri = "file:///data/notes.txt";
  file.name = "notes.txt";
  file.kind = EntryKind::File;
  Entry page = folder;
  page.uri = "tw:home";
  // A snapshot collection the window knows takes nothing, on its folders or into them.
  const std::string roots[] = {"file:///data/shots"};
  Entry shot = folder;
  shot.uri = "file:///data/shots/1";
  shot.name = "1";
  Entry in_shot = folder;
  in_shot.uri = "file:///data/shots/1/photos";
  // A folder's shortcut takes drops where it points.
  Entry shortcut = folder;
  shortcut.uri = "network:///share";
  shortcut.kind = EntryKind::Shortcut;
  shortcut.target_uri = "file:///data/linked";
  struct Case {
    const char* shown;
    std::optional<Entry> under;
    const char* destination;  // null: refused
  } cases[] = {
      {"file:///data", folder, "file:///data/photos"}, {"file:///data", file, "file:///data"},
      {"file:///data", std::nullopt, "file:///data"},  {"file:///data", page, "file:///data"},
      {"tw:home", std::nullopt, nullptr},             {"trash:///", file, "trash:///"},
      {"tw-zip:file%3A%2F%2F%2Fa.zip/", std::nullopt, nullptr}, {"", std::nullopt, nullptr},
      {"file:///data", shot, "file:///data"},         {"file:///data/shots/1", in_shot, nullptr},
      {"file:///data/shots/1", std::nullopt, nullptr},
      {"file:///data", shortcut, "file:///data/linked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shown) + " " + (c.under ? c.under->name : "-"));
    const auto spot = items_drop_spot(roots, c.shown, c.under);
    EXPECT_EQ(spot ? std::optional<std::string>(spot->destination) : std::nullopt,
              c.destination ? std::optional<std::string>(c.destination) : std::nullopt);
  }
  // A background closed to drops (a search, a tab not listing yet) leaves only the folder items.
  EXPECT_FALSE(items_drop_spot(roots, "file:///data", std::nullopt, false).has_value());
  EXPECT_FALSE(items_drop_spot(roots, "file:///data", file, false).has_value());
  EXPECT_EQ(items_drop_spot(roots, "file:///data", folder, false)->destination, "file:///data/photos");
}

TEST_F(FileActions, PlacesTakeDropsAndDragOutOnlyAsFilesOrShares) {
  BrowserWindow& w = BrowserWindow::of(open_at(folder_));
  struct Case {
    const char* address;
    bool drop_address_accepted;
    bool drags_out;
  } cases[] = {
      {"file:///home/ann/Music", true, true}, {"smb://nas/media", true, true}, {"smb://nas/media/films", true, true},
      {"smb://nas", false, false},            {"smb://nas/", false, false},    {"sftp://host/srv", false, false},
      {"tw:home", false, false},              {"trash:///", true, false},      {"trash://", true, false},
      {"trash:///a", false, false},           {"recent:///", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(place_drop_spot({}, std::string(c.address)).has_value(), c.drop_address_accepted);
    GdkContentProvider* content = location_drag_content(w, c.address);
    EXPECT_EQ(content != nullptr, c.drags_out);
    // The search strip's locations follow the same rule.
    GdkContentProvider* strip = info_strip_location_content(w, c.address);
    EXPECT_EQ(strip != nullptr, c.drags_out);
    if (strip != nullptr) g_object_unref(strip);
    if (content != nullptr) {
      GdkContentFormats* formats = gdk_content_provider_ref_formats(content);
      EXPECT_TRUE(gdk_content_formats_contain_gtype(formats, GDK_TYPE_FILE_LIST));
      gdk_content_formats_unref(formats);
      g_object_unref(content);
    }
  }
  EXPECT_FALSE(place_drop_spot({}, std::nullopt));
}

// The search strip drags the searched folder, to be linked only.
TEST_F(FileActions, TheSearchStripDragsItsFolderAsALinkOnly) {
  BrowserWindow& w = BrowserWindow::of(open_at(folder_));
  GtkDragSource* source = nullptr;
  GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(w.parts().search_strip));
  for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
    auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
    if (GTK_IS_DRAG_SOURCE(controller)) source = GTK_DRAG_SOURCE(controller);
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  ASSERT_NE(source, nullptr);
  gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
  GdkContentProvider* content = nullptr;
  g_signal_emit_by_name(source, "prepare", 4.0, 4.0, &content);
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(gtk_drag_source_get_actions(source), GDK_ACTION_LINK);
  GValue value = G_VALUE_INIT;
  g_value_init(&value, dragged_items_get_type());
  ASSERT_TRUE(gdk_content_provider_get_value(content, &value, nullptr));
  EXPECT_EQ(dragged_items_of(&value), std::vector<std::string>{uri_of(folder_)});
  g_value_unset(&value);
  g_object_unref(content);
  pending_item_drag(w).reset();
}

// The dropped list reads back as the addresses the transfer gets.
TEST(DropReads, ADroppedFileListGivesTheAddressesTheTransferGets) {
  const fs::path loose = fs::path(g_get_tmp_dir()) / "loose.txt";
  GFile* file = g_file_new_for_path(loose.c_str());
  GSList* files = g_slist_prepend(nullptr, file);
  GValue value = G_VALUE_INIT;
  g_value_init(&value, GDK_TYPE_FILE_LIST);
  g_value_take_boxed(&value, gdk_file_list_new_from_list(files));
  EXPECT_EQ(dropped_uris(&value), std::vector<std::string>{testing::uri_of(loose)});
  g_value_unset(&value);
  g_slist_free(files);
  g_object_unref(file);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// The row of the details view that shows the label, found from the label up.
GtkWidget* row_of(GtkWidget* label) {
  for (GtkWidget* at = label; at != nullptr; at = gtk_widget_get_parent(at))
    if (std::string_view(G_OBJECT_TYPE_NAME(at)) == "GtkColumnViewRowWidget") return at;
  return nullptr;
}

// The texts of the row's cells, one a line.
std::string cell_texts(GtkWidget* widget) {
  std::string out;
  if (GTK_IS_LABEL(widget)) out += std::string(gtk_label_get_text(GTK_LABEL(widget))) + "\n";
  if (GTK_IS_INSCRIPTION(widget) && gtk_inscription_get_text(GTK_INSCRIPTION(widget)) != nullptr)
    out += std::string(gtk_inscription_get_text(GTK_INSCRIPTION(widget))) + "\n";
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
    out += cell_texts(c);
  return out;
}

// A file pasted beside another of its extension reads its own type: notes.txt is a text
// document, also in a folder that holds todo.txt, whose whole name the type database knows.
TEST_F(FileActions, APastedFileIsTypedByItsOwnName) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path documents = folder_ / "Documents", desktop = folder_ / "Desktop";
  fs::create_directories(documents);
  fs::create_directories(desktop);
  std::ofstream(documents / "notes.txt") << "milk\nbread\n";
  std::ofstream(desktop / "todo.txt") << "(A) call the bank\n";
  TwBrowserWindow* window = open_at(documents);
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 600);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  const char* title = "tidewell-pasted-type";
  const auto keys = [&](const char* key) {
    gtk_window_set_title(GTK_WINDOW(window), title);
    FolderPane::of(w.parts().folder_pane).focus_items();
    return testing::xdotool_while_looping(std::string("search --sync --name '^") + title + "$' windowfocus --sync") &&
           testing::xdotool_while_looping(std::string("key --clearmodifiers ") + key);
  };
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == uri_of(documents) && pane.item_count() == 1; }));
  pane.select_uris({uri_of(documents / "notes.txt")});
  ASSERT_TRUE(keys("ctrl+c"));
  ASSERT_TRUE(wait_until([&] { return clipboard("x-special/gnome-copied-files") == "copy\n" + uri_of(documents / "notes.txt"); }));
  ASSERT_EQ(w.navigate_to(uri_of(desktop)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == uri_of(desktop) && pane.item_count() == 1; }));
  ASSERT_TRUE(wait_until([&] { return g_action_get_enabled(G_ACTION(w.simple_action(WindowAction::Paste))); }));
  ASSERT_TRUE(keys("ctrl+v"));
  ASSERT_TRUE(wait_until([&] { return fs::exists(desktop / "notes.txt") && pane.item_count() == 2; }, 10000)) << w.last_toast();
  ASSERT_TRUE(idle(window));

  for (const auto& [name, type] : {std::pair{"notes.txt", "Text Document"}, std::pair{"todo.txt", "Todo.txt File"}}) {
    SCOPED_TRACE(name);
    std::string shown;
    EXPECT_TRUE(wait_until([&] {
      for (guint i = 0; i < pane.item_count(); ++i) {
        const std::optional<Entry> entry = pane.entry_at(i);
        if (!entry || entry->name != name) continue;
        GtkWidget* row = row_of(testing::mapped_name_label(w.parts().folder_pane, i));
        shown = row != nullptr ? cell_texts(row) : std::string();
      }
      return shown.find(std::string("\n") + type + "\n") != std::string::npos;
    })) << shown;
  }
}

}  // namespace
}  // namespace tw
