// Archive commands run from the window: compressing, extracting, passwords and changing a shown archive.

#include <sys/stat.h>
#include <sys/xattr.h>
#include <algorithm>
#include <format>
#include <functional>
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/tests/window/actions/action_fixture.hpp"
#include "tw-app/tests/window/menu_rows.hpp"
#include "tw-app/window/file_drop/drop_plan.hpp"
#include "tw-app/window/folder_options/folder_options_window.hpp"
#include "tw-app/window/file_drop/targets.hpp"
#include "tw-app/window/folder_pane/item_at_point.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/archive_browser.hpp"
#include "tw-app/window/archive_edit.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/mount_operation.hpp"
#include "tw-app/dialogs/network_sign_in/sign_in_dialog.hpp"
#include "tw-app/network/mount_prompts.hpp"
#include "tw-app/window/navigation/typed_address.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-app/window/archive_password.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/app_context/clipboard_keeper.hpp"
#include "tw-app/window/file_ops/action_states.hpp"
#include "tw-app/window/file_ops/archive_tasks.hpp"
#include "tw-app/window/file_ops/create_archive_dialog.hpp"
#include "tw-app/window/file_ops/clipboard_items.hpp"
#include "tw-app/window/file_ops/clipboard_read.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/file_ops/item_tasks.hpp"
#include "tw-app/window/file_ops/rename.hpp"
#include "tw-app/window/file_ops/rename_conflict.hpp"
#include "tw-app/window/file_ops/journal.hpp"
#include "tw-app/window/file_ops/links.hpp"
#include "tw-app/window/file_ops/paste.hpp"
#include "tw-app/window/file_drop/place_split.hpp"
#include "tw-app/window/file_ops/read_only_check.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/transfer_panel/conflict_window.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/versions/sources.hpp"
#include "tw-app/tests/window/actions/file_actions_fixture.hpp"
#include "tw-app/tests/window/ui_wait.hpp"

namespace tw {
namespace {

// Selects the item alone in the active pane, once the pane lists it: the archive commands act
// on the pane's own items.
void select_in_pane(TwBrowserWindow* window, const fs::path& item) {
  // The pane is looked up when the call is made, so a test that changes the active pane must do so
  // before calling this.
  FolderPane& shown = FolderPane::of(active_pane(BrowserWindow::of(window)));
  // The listing arrives while the main loop runs, so the search is repeated until the name turns
  // up. A failed ASSERT returns from this helper only, which is why it returns void.
  ASSERT_TRUE(wait_until([&] {
    for (guint i = 0; i < shown.item_count(); ++i)
      if (const auto entry = shown.entry_at(i); entry && entry->name == item.filename().string()) {
        // TRUE drops the rest of the selection, which leaves this item selected alone whatever was
        // chosen before.
        gtk_selection_model_select_item(shown.model().selection(), i, TRUE);
        return true;
      }
    return false;
  })) << item;
}

// Compresses single items through the commands that carry an address, then extracts through the
// command that works on the active pane. Between the two, it puts a selection in a view that is
// not the pane's own, which must enable nothing.
TEST_F(FileActions, OneItemIsCompressedBesideItselfAndExtractedAgain) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  std::ofstream(here / "report.final.pdf") << "%PDF";
  std::ofstream(here / ".profile") << "export X=1";
  TwBrowserWindow* window = open_at(here);

  activate_text(window, "compress-to-zip-of", uri_of(here / "report.final.pdf"));
  // Each job is left to finish before the next starts, so the folder listing checked below is
  // complete.
  ASSERT_TRUE(idle(window));
  activate_text(window, "compress-to-tar-of", uri_of(here / ".profile"));
  ASSERT_TRUE(idle(window));
  // The root has no parent folder and no name, so this adds no archive. The listing below holds
  // just the two files and their two archives.
  activate_text(window, "compress-to-zip-of", "file:///");
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(names(here), (std::vector<std::string>{".profile", ".profile.tar", "report.final.pdf", "report.final.zip"}));

  // The archive command takes the active pane's own item; another view's selection names none.
  ASSERT_TRUE(fs::create_directories(here / "box.zip"));
  // The pane's own view is remembered because show_files brings another view to the front, and the
  // pane must get its own back before the real extraction.
  GtkStack* views = FolderPaneWidget::views(BrowserWindow::of(window).panes().front());
  GtkWidget* own_view = gtk_stack_get_visible_child(views);
  GtkMultiSelection* foreign = show_files(window, {here / "box.zip"});
  select(foreign, {0});
  // That a command stays disabled cannot be waited for, so pending main loop work is given 50
  // turns, without blocking, to change the state first.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(g_action_group_get_action_enabled(G_ACTION_GROUP(window), "extract-here"));
  // Activated although it is disabled: no dialog, no new item and no toast may follow.
  activate(window, "extract-here");
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(shown_dialog(), nullptr);
  // Two files, two archives and the box.zip folder make five. An extraction would have added a
  // sixth.
  EXPECT_EQ(names(here).size(), 5u) << "a folder named like an archive is no archive";
  // The streamed part is evaluated only when the check fails, which means the list is not empty,
  // so front() has an element to return.
  EXPECT_TRUE(BrowserWindow::of(window).toasts().empty()) << BrowserWindow::of(window).toasts().front();
  fs::remove(here / "box.zip");
  // The own view is shown again before the test view is removed, so the stack is not left to
  // choose a visible child by itself.
  gtk_stack_set_visible_child(views, own_view);
  gtk_stack_remove(views, gtk_stack_get_child_by_name(views, "test-files"));
  select_in_pane(window, here / "report.final.zip");
  activate(window, "extract-here");
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "report.final" / "report.final.pdf"); }));
  ASSERT_TRUE(idle(window));
  // box.zip is gone and the folder report.final has come, so the count is five again. A leftover
  // work folder would make it six.
  EXPECT_EQ(names(here).size(), 5u) << "no staging folder is left";
  EXPECT_EQ(read(here / "report.final" / "report.final.pdf"), "%PDF");
}

// Which selected item the archive commands take: by the item's kind and content type, then its
// name; a folder whose name ends in an archive suffix is none.
TEST(ArchiveTargets, ItemsByKindContentTypeAndName) {
  // Fills in just the fields set here and leaves the rest of Entry at its defaults. The address is
  // built from the name, so the two agree in the comparison below.
  const auto entry = [](EntryKind kind, bool is_dir, const char* name, std::optional<std::string> type) {
    Entry e;
    e.uri = std::string("file:///tmp/") + name;
    e.name = name;
    e.kind = kind;
    e.is_dir = is_dir;
    e.content_type = std::move(type);
    return e;
  };
  // The kind comes first: a link, special file, unknown item or mountable place is refused even
  // with a matching name. Among files, \"notes\" is taken for its content type alone, and
  // \"a.zip\" for its name when no type is known. A shortcut is judged by its name like a file.
  const struct {
    Entry item;
    bool target;
  } cases[] = {
      {entry(EntryKind::File, false, "a.zip", std::nullopt), true},
      {entry(EntryKind::File, false, "notes", std::string("application/zip")), true},
      {entry(EntryKind::File, false, "b.tar.gz", std::string("application/x-compressed-tar")), true},
      {entry(EntryKind::File, false, "photo.jpg", std::string("image/jpeg")), false},
      {entry(EntryKind::Directory, true, "box.zip", std::string("inode/directory")), false},
      {entry(EntryKind::Symlink, false, "link.zip", std::nullopt), false},
      {entry(EntryKind::Special, false, "pipe.zip", std::nullopt), false},
      {entry(EntryKind::Unknown, false, "what.zip", std::nullopt), false},
      {entry(EntryKind::Mountable, true, "share.zip", std::nullopt), false},
      {entry(EntryKind::Shortcut, false, "c.7z", std::nullopt), true},
  };
  for (const auto& c : cases) {
    const auto target = archive_target_of_item(c.item);
    EXPECT_EQ(target.has_value(), c.target) << c.item.name;
    // The target is read only when there is one, so a wrong refusal is reported once by the line
    // above and the loop goes on to the next case.
    if (target) {
      EXPECT_EQ(*target, (ArchiveTarget{c.item.uri, c.item.name}));
    }
  }
}

TEST_F(FileActions, AFolderNamedLikeAnArchiveIsNoArchiveToExtract) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here / "box.zip");
  // Two bytes are no complete archive, yet the file is accepted as a target below: the choice is
  // made from the listed entry, not from a readable archive.
  std::ofstream(here / "real.zip") << "PK";
  TwBrowserWindow* window = open_at(here);
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& pane = FolderPane::of(w.panes().front());
  // The listing may still be on its way: select again until the item is there.
  const auto choose = [&](const fs::path& item) {
    return wait_until([&] {
      pane.select_uris({uri_of(item)});
      // The selection is read back through selected_entries, and the size is checked before
      // front() because the list is empty until the item is listed.
      const std::vector<Entry> chosen = selected_entries(w);
      return chosen.size() == 1 && chosen.front().uri == uri_of(item);
    });
  };
  ASSERT_TRUE(choose(here / "box.zip"));
  EXPECT_EQ(active_zip_folder(w), std::nullopt) << "the folder is not an archive";
  ASSERT_TRUE(choose(here / "real.zip"));
  EXPECT_EQ(active_zip_folder(w), (std::optional<ArchiveTarget>(ArchiveTarget{uri_of(here / "real.zip"), "real.zip"})));
}


// Covers both directions of leaving things out: compression skips what it cannot store and names
// each item, while extraction refuses the whole archive. The message dialog is the only place
// where the person learns either.
TEST_F(FileActions, ArchiveJobsNameWhatTheyLeaveOut) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here / "pack");
  std::ofstream(here / "pack" / "a.txt") << "alpha";
  // Four links with four outcomes: to-a leads to a file inside and is stored as that file's
  // content, gone leads nowhere, up leads to a folder that contains the link, and away leads out
  // of the chosen items.
  fs::create_symlink("a.txt", here / "pack" / "to-a");
  fs::create_symlink("nowhere", here / "pack" / "gone");
  fs::create_symlink("..", here / "pack" / "up");
  std::ofstream(folder_ / "notes.txt") << "outside";
  // The link is resolved from the pack folder, so two steps up reach folder_ and the target is the
  // notes.txt written just above.
  fs::create_symlink("../../notes.txt", here / "pack" / "away");
  ASSERT_EQ(::mkfifo((here / "pack" / "pipe").c_str(), 0644), 0);
  TwBrowserWindow* window = open_at(here);

  activate_text(window, "compress-to-zip-of", uri_of(here / "pack"));
  ASSERT_TRUE(idle(window));
  // The message is waited for separately, because an idle window only says that the job is over.
  ASSERT_TRUE(wait_until([&] { return !shown_message(window).first.empty(); }));
  using Message = std::pair<std::string, std::string>;
  // The first list holds what was left out, the second what was stored from elsewhere. So away is
  // in the archive with outside content, and the person is told where it came from.
  EXPECT_EQ(shown_message(window), (Message{"Some items were not compressed",
                                            "pack.zip was created without these items:\n\n"
                                            "pack/gone (a link whose target cannot be found)\n"
                                            "pack/pipe (a special file, which holds no data)\n"
                                            "pack/up (a link to a folder that holds it)\n\n"
                                            "pack.zip holds what these links lead to, from outside the chosen items:\n\n"
                                            "pack/away (from " + (folder_ / "notes.txt").string() + ")"}));
  // A link to a file holds what it points at.
  EXPECT_EQ(tool_output({"unzip", "-p", (here / "pack.zip").string(), "pack/to-a"}), "alpha");
  // The message must be closed here. The next wait looks for any message text, and this one would
  // end it before the extraction had said anything.
  close_enclosing_dialog(DialogLayer::of(DialogLayer::of_window(GTK_WINDOW(window))).frame());

  // An archive made by GNU tar with a hard link, which cannot be made safely: the whole
  // archive is refused, and nothing appears beside it.
  fs::create_directories(folder_ / "src" / "docs");
  // The sources for the tar lie beside \"here\", not in it, so they do not show up in the listing
  // compared at the end.
  std::ofstream(folder_ / "src" / "docs" / "a.txt") << "alpha";
  fs::create_symlink("a.txt", folder_ / "src" / "docs" / "link");
  fs::create_hard_link(folder_ / "src" / "docs" / "a.txt", folder_ / "src" / "docs" / "hard");
  const std::string tar_path = (here / "links.tar").string();
  const std::string src = (folder_ / "src").string();
  // Sorting by name puts a.txt before hard, so a.txt is stored with its data and hard as a hard
  // link to it. The archive also holds a symbolic link.
  const gchar* argv[] = {"tar", "--sort=name", "-cf", tar_path.c_str(), "-C", src.c_str(), "docs", nullptr};
  gint status = -1;
  // GLib declares the argument vector without const, hence the cast. The vector must end with a
  // null pointer.
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                           nullptr, &status, nullptr));
  // The value filled in is a wait status, not an exit code, so GLib's own check has to interpret
  // it.
  ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr));
  select_in_pane(window, here / "links.tar");
  activate(window, "extract-here");
  ASSERT_TRUE(wait_until([&] { return !shown_message(window).first.empty(); }));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(shown_message(window),
            (Message{"Extraction stopped",
                     "The archive contains a symbolic link or special file. Nothing was extracted. Use an archive "
                     "manager.\n\nThe archive is unchanged. Existing files were not overwritten."}));
  // The iterator gives no fixed order, so the names are sorted before comparing. Neither a
  // \"links\" nor a \"docs\" folder may be there, and no work folder either.
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(here)) beside.push_back(entry.path().filename().string());
  std::ranges::sort(beside);
  EXPECT_EQ(beside, (std::vector<std::string>{"links.tar", "pack", "pack.zip"}));
}

// A password is remembered per window and archive address. This checks that closing the window
// drops it, even though the window object itself lives on.
TEST_F(FileActions, AClosedWindowForgetsTheArchivePasswordsTypedIntoIt) {
  TwBrowserWindow* window = open_at(folder_);
  Ref<TwBrowserWindow> held = share(window);  // somebody still holds the window after it closed
  gtk_window_present(GTK_WINDOW(window));
  // gtk_window_close does nothing on a window that is not realized, so the window has to be on
  // screen before it is closed.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  BrowserWindow& w = BrowserWindow::of(window);
  remember_archive_password(w, uri_of(folder_ / "a.zip"), "right");
  // Checked before closing, since otherwise the empty answer at the end could also mean that the
  // password was never kept.
  ASSERT_EQ(remembered_archive_password(w, uri_of(folder_ / "a.zip")), std::optional<std::string>("right"));
  gtk_window_close(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(window)); }));
  // Reading through w is valid here only because held keeps the window alive after it closed.
  EXPECT_EQ(remembered_archive_password(w, uri_of(folder_ / "a.zip")), std::nullopt);
}

// A window's dispose takes its parts out of its content, even while somebody else still holds
// the content.
TEST_F(FileActions, ADisposedWindowLetsGoOfItsParts) {
  TwBrowserWindow* window = open_at(folder_);
  // The weak reference does not keep the window alive and turns empty once the window is gone.
  // That is the event waited for below.
  WeakObject<TwBrowserWindow> weak(window);
  // This reference keeps the content widget beyond its window, so its children can still be looked
  // at afterwards.
  Ref<GtkWidget> content = share(gtk_window_get_child(GTK_WINDOW(window)));
  // The content must have parts now, or finding none at the end would prove nothing.
  ASSERT_NE(gtk_widget_get_first_child(content.get()), nullptr);
  gtk_window_destroy(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return !weak.lock(); }));
  EXPECT_EQ(gtk_widget_get_first_child(content.get()), nullptr) << "every part left the content";
}

// A mount the address rules do not read, such as a volume's passphrase, still asks the person
// in the window's sign-in dialog instead of being turned down unseen.
TEST_F(FileActions, AMountOfNoAddressOfOursStillAsks) {
  TwBrowserWindow* window = open_at(folder_);
  Ref<GMountOperation> volume = window_mount_operation(BrowserWindow::of(window), "computer:///");
  std::vector<GMountOperationResult> answers;
  // The plus turns the lambda, which captures nothing, into the plain function pointer a C signal
  // needs. The answers reach it through the data pointer, so the vector must outlive every reply.
  g_signal_connect(volume.get(), "reply", G_CALLBACK(+[](GMountOperation*, GMountOperationResult result, gpointer data) {
                     static_cast<std::vector<GMountOperationResult>*>(data)->push_back(result);
                   }),
                   &answers);
  // The signal is emitted by hand in place of a real mount. The flag asks for a password alone,
  // which is why the credentials given below leave the user name empty.
  g_signal_emit_by_name(volume.get(), "ask-password", "Enter the passphrase", "", "", G_ASK_PASSWORD_NEED_PASSWORD);
  MountPrompts& prompts = *BrowserWindow::of(window).built().mount_prompts;
  // The wait also ends on an answer, so a mount turned down without asking fails at the next line
  // at once instead of running into the time limit.
  ASSERT_TRUE(wait_until([&] { return !prompts.pending_ids().empty() || !answers.empty(); }));
  EXPECT_TRUE(answers.empty());
  ASSERT_EQ(prompts.pending_ids().size(), 1u);
  // The answer goes straight to the prompts, without typing in the dialog. It sets the password on
  // the operation and sends the HANDLED reply.
  ASSERT_TRUE(prompts.answer_challenge(prompts.pending_ids().front(), sign_in::Credentials{"", "phrase"}));
  EXPECT_EQ(answers, std::vector<GMountOperationResult>{G_MOUNT_OPERATION_HANDLED});
  EXPECT_STREQ(g_mount_operation_get_password(volume.get()), "phrase");
  // Finishing the mount, here with false for its result, removes the password, so it does not stay
  // in the operation object that the test still holds.
  finish_mount_operation(volume.get(), false);
  EXPECT_EQ(g_mount_operation_get_password(volume.get()), nullptr);
}

// The window's sign-in prompts end together: a question still open is answered "aborted" and its
// dialog goes, a later question of a mount still under way is refused without a dialog, and what
// was typed is wiped.
TEST_F(FileActions, TheWindowsSignInPromptsEndTogether) {
  TwBrowserWindow* window = open_at(folder_);
  gtk_window_present(GTK_WINDOW(window));
  // The window is realized first, so the sign-in dialog has a window on screen to belong to.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_realized(GTK_WIDGET(window)); }));
  Ref<GMountOperation> asking = window_mount_operation(BrowserWindow::of(window), "sftp://files.example/");
  // Made before the shutdown but asking only after it, this one plays the mount that is still
  // under way.
  Ref<GMountOperation> later = window_mount_operation(BrowserWindow::of(window), "smb://nas/share");
  std::vector<GMountOperationResult> answers;
  const auto record = +[](GMountOperation*, GMountOperationResult result, gpointer data) {
    static_cast<std::vector<GMountOperationResult>*>(data)->push_back(result);
  };
  g_signal_connect(asking.get(), "reply", G_CALLBACK(record), &answers);
  g_signal_connect(later.get(), "reply", G_CALLBACK(record), &answers);
  const auto sign_in_dialogs = [] {
    GListModel* all = gtk_window_get_toplevels();
    guint visible = 0;
    for (guint i = 0; i < g_list_model_get_n_items(all); ++i) {
      // g_list_model_get_item returns a new reference, so it is adopted and released at the end of
      // each turn. Sharing it would leak one reference per window.
      Ref<GtkWidget> each = adopt(GTK_WIDGET(g_list_model_get_item(all, i)));
      if (TW_IS_SIGN_IN_DIALOG(each.get()) && gtk_widget_get_visible(each.get())) ++visible;
    }
    return visible;
  };
  // The choices are a C string list and must end with a null pointer.
  const char* choices[] = {"Connect", "Cancel", nullptr};
  g_signal_emit_by_name(asking.get(), "ask-question", "Connect to the server?", choices);
  // A question with choices fills in no password, so one is set by hand to see whether the
  // shutdown wipes it.
  g_mount_operation_set_password(asking.get(), "typed");
  MountPrompts& prompts = *BrowserWindow::of(window).built().mount_prompts;
  ASSERT_EQ(prompts.pending_ids().size(), 1u);
  EXPECT_EQ(sign_in_dialogs(), 1u) << "the window's own sign-in dialog asks";

  prompts.shutdown();
  // Read without turning the main loop in between: the shutdown sends the reply itself before it
  // returns. Only the dialog's disappearance is waited for, further down.
  EXPECT_EQ(answers, std::vector<GMountOperationResult>{G_MOUNT_OPERATION_ABORTED});
  EXPECT_EQ(g_mount_operation_get_password(asking.get()), nullptr) << "the password is wiped";
  EXPECT_TRUE(prompts.is_closed());
  EXPECT_TRUE(prompts.pending_ids().empty());
  EXPECT_TRUE(wait_until([&] { return sign_in_dialogs() == 0; })) << "its dialog went with it";

  g_signal_emit_by_name(later.get(), "ask-password", "Password for the share", "user", "", G_ASK_PASSWORD_NEED_PASSWORD);
  // The second refusal is there as soon as the signal returns, so a late question is answered at
  // once and its mount is not left hanging.
  EXPECT_EQ(answers, (std::vector<GMountOperationResult>{G_MOUNT_OPERATION_ABORTED, G_MOUNT_OPERATION_ABORTED}));
  // A dialog could still be on its way from an idle callback. Twenty turns let it appear before
  // its absence is checked.
  for (int turn = 0; turn < 20; ++turn) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(sign_in_dialogs(), 0u) << "no dialog for an ended prompt";
  prompts.shutdown();  // a second time finds nothing to end
  EXPECT_EQ(answers.size(), 2u);
}

// The window keeps a list of its child windows, and closing it goes through that list. What counts
// for each child is the window it is under at that moment, not the one that opened it.
TEST_F(FileActions, ClosingChildWindowsClosesTheOnesStillUnderTheWindowButNotOnesMovedToAnother) {
  TwBrowserWindow* window = open_at(folder_);
  TwBrowserWindow* other = open_at(folder_);
  // Extra references keep the window and the two children valid for the checks after some of them
  // have been closed.
  Ref<TwBrowserWindow> held = share(window);
  BrowserWindow& w = BrowserWindow::of(window);
  Ref<GtkWindow> stays_open = share(open_folder_options(w));
  w.add_child_window(stays_open.get());
  Ref<GtkWindow> moved = share(open_folder_options(w));
  w.add_child_window(moved.get());
  ASSERT_EQ(w.child_window_count(), 2u);
  // One the user closes leaves the list at once rather than living on until the window goes.
  GtkWindow* closed = open_folder_options(w);
  w.add_child_window(closed);
  ASSERT_EQ(w.child_window_count(), 3u);
  gtk_window_destroy(closed);
  // The count falls from 3 to 2 without a turn of the main loop, so the entry leaves the list
  // during the destroy itself.
  EXPECT_EQ(w.child_window_count(), 2u);
  // A window that went under another one when its tab moved there is that window's now.
  gtk_window_set_transient_for(moved.get(), GTK_WINDOW(other));
  // The window must have been visible first, or the wait for it to vanish would be over before
  // anything was closed.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(GTK_WIDGET(stays_open.get())); }));
  w.close_child_windows();
  ASSERT_TRUE(wait_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(stays_open.get())); }));
  // The list is empty although the moved window is still open: its entry is dropped too, without
  // closing it.
  EXPECT_EQ(w.child_window_count(), 0u);
  w.close_child_windows();  // a second run finds nothing to do
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(moved.get())));
  // The call above leaves this window open, so the test closes it itself.
  gtk_window_destroy(moved.get());
}

// Three extractions of one encrypted archive: a wrong password, the right one, then the remembered
// one. The name \"locked\" is already taken by a folder, so the results go to \"locked (2)\" and
// \"locked (3)\".
TEST_F(FileActions, ExtractHereAsksForThePasswordAndTakesTheNextFreeName) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here / "src");
  fs::create_directories(here / "locked");
  std::ofstream(here / "src" / "secret.txt") << "secret";
  const std::string zip = (here / "locked.zip").string();
  const std::string src = (here / "src").string();
  // After the script the first argument becomes $0, so src is $1 and zip is $2. Passing the paths
  // as arguments keeps the shell from interpreting characters in them.
  ASSERT_TRUE(tool_output({"sh", "-c", "cd \"$1\" && zip -q -P right \"$2\" secret.txt", "sh", src, zip}));
  TwBrowserWindow* window = open_at(here);
  BrowserWindow& w = BrowserWindow::of(window);

  // Each prompt: the password typed, and whether the prompt says the last one was wrong.
  const auto prompt = [&](const char* password, bool says_wrong) {
    TwDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
    // The job and its panel row wait for the answer: one row across every attempt.
    EXPECT_EQ(running_job_count(w), 1u);
    Dialog& d = Dialog::of(dialog);
    EXPECT_EQ(gtk_label_get_text(d.frame_state().message_label()),
              std::string("“locked.zip” is password protected. Enter the password below."));
    const char* error = gtk_label_get_text(d.frame_state().error_label());
    // The label's text alone is not enough, since a hidden label can still hold text. The error
    // counts only when it is both visible and the expected sentence.
    EXPECT_EQ(gtk_widget_get_visible(GTK_WIDGET(d.frame_state().error_label())) &&
                  std::string_view(error) == "The password is incorrect. Try again.",
              says_wrong);
    // The password goes to whatever has the focus, so this also checks that the dialog opens with
    // the keyboard in its entry.
    GtkWidget* entry = gtk_window_get_focus(GTK_WINDOW(dialog));
    ASSERT_TRUE(GTK_IS_EDITABLE(entry));
    ASSERT_TRUE(testing::type_into(entry, password));
    answer(dialog, "OK");
    // Waits until this dialog is no longer the one shown. Without it, the next prompt call could
    // find the old dialog and type into that.
    ASSERT_TRUE(wait_until([&] { return shown_dialog() != dialog; }));
  };
  select_in_pane(window, here / "locked.zip");
  activate(window, "extract-here");
  // The first prompt must show no error. The second must show one, because it follows the wrong
  // password.
  prompt("wrong", false);
  prompt("right", true);
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "locked (2)" / "secret.txt"); }));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(read(here / "locked (2)" / "secret.txt"), "secret");
  EXPECT_TRUE(fs::is_empty(here / "locked")) << "the folder that had the name is untouched";
  // What is remembered is the password that opened the archive, not the first one typed.
  EXPECT_EQ(remembered_archive_password(w, uri_of(here / "locked.zip")), "right");

  // The remembered password opens it again without a prompt.
  select_in_pane(window, here / "locked.zip");
  activate(window, "extract-here");
  // Reaching this folder without calling prompt means that nothing had to be answered, and the
  // next line confirms that no dialog is open.
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "locked (3)" / "secret.txt"); }));
  EXPECT_EQ(shown_dialog(), nullptr);
}

// Shows the window with the keyboard in its items, all of them selected by Ctrl+A, and runs a
// command of the palette by its typed name.
void show_with_all_selected_by_keys(TwBrowserWindow* window, const std::string& title, guint items) {
  BrowserWindow& w = BrowserWindow::of(window);
  // xdotool finds the window by this title, which goes into its command line without quotes.
  // Callers therefore pass a title without spaces, and one of its own for each test.
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  ASSERT_TRUE(testing::xdotool("search --sync --name " + title + " windowfocus --sync"));
  // Keys go to the active window, so none may be sent before GTK itself reports this one as
  // active.
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); }));
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  // Ctrl+A selects just what is listed at that moment, so the full number of items has to be there
  // first.
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == items; }));
  pane.focus_items();
  // The condition is never true, so this simply runs the main loop for 300 ms and lets the focus
  // settle before the key arrives.
  testing::wait_for([] { return false; }, 300);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+a"));
  // Waits for the selection as the commands read it. The number must match exactly, so a missed
  // key fails here and not later in the test.
  ASSERT_TRUE(wait_until([&] { return selected_item_addresses(w).size() == items; }));
}
void run_from_palette(const std::string& command) {
  // Works only in a window opened with the command_palette preference on, and with the keyboard
  // already in that window.
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+shift+p"));
  testing::wait_for([] { return false; }, 300);
  // The command is put between single quotes for the shell, so it must not contain one itself.
  ASSERT_TRUE(testing::xdotool("type --delay 20 '" + command + "'"));
  testing::wait_for([] { return false; }, 300);
  ASSERT_TRUE(testing::xdotool("key Return"));
}

// Extract here from the items' menu opened on the keyboard: the new folder is listed where it was made, the selection stays
// on the archive, and Undo takes the folder away again.
TEST_F(FileActions, ExtractHereListsTheFolderKeepsTheSelectionAndIsUndone) {
  // The keys need a real tool on the machine. Without it the test is skipped, not failed.
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  // The archive holds two files at its top and no common folder, so the extraction makes one named
  // after the archive: pack.zip gives \"pack\".
  ASSERT_TRUE(tool_output({"python3", "-c",
                           "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\nz.writestr('inner.txt','in')\n"
                           "z.writestr('more.txt','more')\nz.close()",
                           (here / "pack.zip").string()}));
  TwBrowserWindow* window = open_at(here, [](Preferences& p) { p.command_palette = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  // A failed ASSERT inside the helper would return from the helper alone. This wrapper ends the
  // test too, so no keys are sent to a window that is not ready.
  ASSERT_NO_FATAL_FAILURE(show_with_all_selected_by_keys(window, "tw-extract-here", 1));
  ASSERT_TRUE(testing::press_item_menu_row(pane.items_view(), "Extract here"));
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "pack" / "more.txt"); }));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(read(here / "pack" / "inner.txt"), "in");
  // The two items are pack.zip and the new folder, listed without a manual refresh.
  EXPECT_TRUE(wait_until([&] { return pane.item_count() == 2; })) << "the folder is listed again";
  // Long enough for a reveal that waits for the listing to have moved the selection.
  testing::wait_for([] { return false; }, 1000);
  EXPECT_EQ(selected_item_addresses(w), std::vector<std::string>{uri_of(here / "pack.zip")});

  // The focus goes back to the items, so Ctrl+Z reaches the file command and not some other widget
  // that has the keyboard.
  pane.focus_items();
  testing::wait_for([] { return false; }, 300);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+z"));
  EXPECT_TRUE(wait_until([&] { return !fs::exists(here / "pack"); })) << "Undo removes the extracted folder";
  // The undo is a job of its own. The listing is compared once it has finished.
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(names(here), std::vector<std::string>{"pack.zip"});
}

// An archive whose name, less its ending, is no item name: the extraction itself says why it
// stops, as it says every failure.
TEST_F(FileActions, ExtractHereOfAnArchiveNamedWithAControlCharacterSaysTheJobsSentence) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  // Without its ending the name is \"bad\tname\". The tab in it is the control character that the
  // extraction refuses as a folder name.
  const fs::path archive = here / "bad\tname.zip";
  ASSERT_TRUE(tool_output({"python3", "-c",
                           "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\nz.writestr('a.txt','a')\nz.close()",
                           archive.string()}));
  TwBrowserWindow* window = open_at(here);
  select_in_pane(window, archive);
  activate(window, "extract-here");
  // The command does not refuse beforehand. The job starts, fails and reports with the same title
  // and closing lines as other stopped extractions.
  ASSERT_TRUE(wait_until([&] { return !shown_message(window).first.empty(); }));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(shown_message(window),
            (std::pair<std::string, std::string>{
                "Extraction stopped", "Encoded control characters are not allowed.\n\nThe archive is unchanged. "
                                      "Existing files were not overwritten."}));
  // Just the archive is left: no folder under a repaired name, and no work folder.
  EXPECT_EQ(names(here), std::vector<std::string>{archive.filename().string()});
}

// The first widget of the type below `widget`.
GtkWidget* find_widget(GtkWidget* widget, GType type) {
  // The widget itself is tested first, so a match can be the starting widget and not only one
  // beneath it. The search goes depth first, which makes \"first\" the earliest in child order.
  // The starting widget must not be null.
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child))
    if (GtkWidget* found = find_widget(child, type)) return found;
  // Null says that nothing matched in this branch, and the caller one level up goes on with the
  // next child.
  return nullptr;
}

TEST(CreateArchiveTexts, TheMethodGivesTheNameItsEndingAndTheTypedPlaceIsChecked) {
  // A known archive ending is replaced whole and in any letter case, so \".TAR.GZ\" goes as one.
  // \".zip\" alone is a name and gets the new ending added. The last entry shows that an ending on
  // a folder in the path is left alone.
  const std::pair<const char*, const char*> replaced[] = {
      {"photo.zip", "photo.tar"}, {"/a.b/photo.TAR.GZ", "/a.b/photo.tar"}, {".zip", ".zip.tar"},
      {"notes", "notes.tar"},     {"x.tgz", "x.tar"},                      {"", ".tar"},
      {"a.7z/b", "a.7z/b.tar"}};
  for (const auto& [text, expected] : replaced) EXPECT_EQ(replace_archive_extension(text, ".tar"), expected) << text;

  // The destination and name are joined with a bar, so one string can hold either a good result or
  // the error sentence.
  struct Case {
    unsigned format, method;
    const char* typed;
    std::string expected;  // destination|name, or the refusal
  };
  // An ending that already fits the method is kept as typed: \".TGZ\" stays with method 1 but
  // becomes \".tar.xz\" with method 3. Numbers outside the lists, such as 9, give a ZIP. \" docs/a
  // \" is trimmed and taken relative to /home/u, and blank text is refused.
  const Case cases[] = {
      {0, 0, "/home/u/notes", "file:///home/u|notes.zip"},
      {2, 1, "/home/u/x.TGZ", "file:///home/u|x.TGZ"},
      {2, 3, "/home/u/x.TGZ", "file:///home/u|x.tar.xz"},
      {2, 2, "/home/u/x.tbz2", "file:///home/u|x.tbz2"},
      {0, 0, "/home/u/.zip", "file:///home/u|.zip.zip"},
      {9, 9, " docs/a ", "file:///home/u/docs|a.zip"},
      {0, 0, "   ", "Enter where to create the archive."},
  };
  for (const Case& c : cases) {
    auto request = read_compress_request({c.format, c.method, c.typed, "/home/u"}, {"file:///home/u/a"});
    EXPECT_EQ(request ? request->destination + "|" + request->name : request.error(), c.expected) << c.typed;
    // On a refusal there is no request to look into. Otherwise the items must come through
    // unchanged, whatever the name became.
    if (request) {
      EXPECT_EQ(request->items, std::vector<std::string>{"file:///home/u/a"});
    }
  }
}

TwDialogFrame* layer_frame(TwBrowserWindow* window) {
  // Reads the frame shown over this window, or null when no dialog is open. The tests wait on both
  // answers: for a dialog to come and for it to go.
  return DialogLayer::of(DialogLayer::of_window(GTK_WINDOW(window))).frame();
}

// The frame's drop-downs in their order.
GtkDropDown* drop_down(TwDialogFrame* frame, int index) {
  GtkWidget* body = GTK_WIDGET(DialogFrame::of(frame).body());
  // The count goes down only at a drop-down, because the && stops before index-- for other
  // children. With index 1 the first drop-down lowers it to 0 and the second is returned. Only
  // direct children of the body are looked at.
  for (GtkWidget* child = gtk_widget_get_first_child(body); child != nullptr; child = gtk_widget_get_next_sibling(child))
    if (GTK_IS_DROP_DOWN(child) && index-- == 0) return GTK_DROP_DOWN(child);
  return nullptr;
}

GtkButton* frame_button(TwDialogFrame* frame, const char* label) {
  // A button built around a child widget has no label text, so null is ruled out before the
  // comparison. The match is exact, including an ellipsis in the label.
  for (GtkWidget* w = gtk_widget_get_first_child(GTK_WIDGET(DialogFrame::of(frame).actions())); w != nullptr;
       w = gtk_widget_get_next_sibling(w))
    if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) != nullptr &&
        std::string_view(gtk_button_get_label(GTK_BUTTON(w))) == label)
      return GTK_BUTTON(w);
  return nullptr;
}

// Follows one archive from the dialog's controls to the finished file and back. Outside tools
// check the format, so the program's own reader is not the only judge of what its writer made.
TEST_F(FileActions, TheCreateArchiveDialogMakesACompressedTarThatComesBackWhole) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here / "pack" / "deep");
  std::ofstream(here / "pack" / "deep" / "a.txt") << "alpha";
  std::ofstream(here / "pack" / "b.txt") << std::string(100000, 'b');
  TwBrowserWindow* window = open_at(here);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  activate_text(window, "compress-to-of", uri_of(here / "pack"));
  TwDialogFrame* frame = nullptr;
  ASSERT_TRUE(wait_until([&] { return (frame = layer_frame(window)) != nullptr; }));
  EXPECT_EQ(gtk_label_get_text(DialogFrame::of(frame).title_label()),
            std::string("Select a destination and create archive"));
  GtkEditable* entry = GTK_EDITABLE(find_widget(GTK_WIDGET(frame), GTK_TYPE_ENTRY));
  // The dialog proposes the item's own folder and name with the ZIP ending, so pressing Create at
  // once would make pack.zip.
  EXPECT_EQ(gtk_editable_get_text(entry), (here / "pack.zip").string());
  GtkDropDown* format = drop_down(frame, 0);
  GtkDropDown* method = drop_down(frame, 1);
  GtkWidget* level = find_widget(GTK_WIDGET(frame), GTK_TYPE_SCALE);
  // All three controls are needed by the steps that follow, so a missing one ends the test here.
  ASSERT_TRUE(format != nullptr && method != nullptr && level != nullptr);
  // The format and the method give the name its ending; a method without compression has no level.
  const struct {
    guint format;
    guint method;
    std::string ending;
    bool level;
  } steps[] = {{2, 0, "pack.tar", false}, {2, 1, "pack.tar.gz", true}, {1, 0, "pack.7z", true},
               {2, 3, "pack.tar.xz", true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.ending);
    // The format is set before the method because a method's number has a meaning only within its
    // format: 0 gives a plain tar without a level under format 2, but a 7z with a level under
    // format 1.
    gtk_drop_down_set_selected(format, step.format);
    gtk_drop_down_set_selected(method, step.method);
    EXPECT_EQ(gtk_editable_get_text(entry), (here / step.ending).string());
    EXPECT_EQ(gtk_widget_get_sensitive(level), step.level);
  }
  // Set after the loop, whose last step leaves tar.xz selected. Level 1 is low enough to be
  // recognised from the finished file below.
  gtk_range_set_value(GTK_RANGE(level), 1);
  ASSERT_TRUE(testing::press(GTK_WIDGET(frame_button(frame, "Create"))));
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "pack.tar.xz"); }));
  ASSERT_TRUE(idle(window));
  const std::string archive = (here / "pack.tar.xz").string();
  // The listing runs only if xz finds the stream whole, so a damaged file gives no names to
  // compare. Sorting makes the check independent of the order in which the members were stored.
  EXPECT_EQ(tool_output({"sh", "-c", "xz -t \"$1\" && bsdtar -tf \"$1\" | sort", "sh", archive}),
            "pack/\npack/b.txt\npack/deep/\npack/deep/a.txt\n");
  // The level chosen on the scale is the stream's preset (its dictionary at level 1 is 1 MiB).
  EXPECT_EQ(tool_output({"sh", "-c", "xz -lvv \"$1\" | grep -o 'dict=[0-9A-Za-z]*' | head -1", "sh", archive}),
            "dict=1MiB\n");

  // Frees the name \"pack\". Otherwise the extraction would have to take another name, and the
  // checks below would read the original files instead of the extracted ones.
  fs::rename(here / "pack", here / "original");
  select_in_pane(window, here / "pack.tar.xz");
  activate(window, "extract-here");
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "pack" / "b.txt"); }));
  ASSERT_TRUE(idle(window));
  // The archive's one top folder is the extracted folder, not a folder within a folder.
  EXPECT_EQ(read(here / "pack" / "deep" / "a.txt"), "alpha");
  EXPECT_EQ(read(here / "pack" / "b.txt"), std::string(100000, 'b'));
  // One folder came back under its old name beside the renamed original, with no numbered copy and
  // no work folder.
  EXPECT_EQ(names(here), (std::vector<std::string>{"original", "pack", "pack.tar.xz"}));
}

TEST_F(FileActions, CompressingTo7zMakesAnArchiveThatComesBackWhole) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here / "pack" / "deep" / "empty");
  std::ofstream(here / "pack" / "deep" / "a.txt") << "alpha";
  // Bytes that do not pack past the extraction's ratio limit.
  std::string varied(100000, '\0');
  // The fixed start value gives the same text on each run, so a failure can be repeated.
  std::uint32_t state = 7;
  // Unsigned arithmetic wraps at 32 bits by definition, and the top eight bits of the state choose
  // a letter. In the first turn 7 * 1664525 + 1013904223 is 1025555898; shifted by 24 bits that is
  // 61, and 61 % 26 is 9, which gives 'j'.
  for (char& c : varied) c = static_cast<char>('a' + ((state = state * 1664525u + 1013904223u) >> 24) % 26);
  std::ofstream(here / "pack" / "b.txt") << varied;
  TwBrowserWindow* window = open_at(here);
  activate_text(window, "compress-to-7z-of", uri_of(here / "pack"));
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "pack.7z"); }));
  ASSERT_TRUE(idle(window));
  const std::string archive = (here / "pack.7z").string();
  // The outside tool tests the archive first, and names are listed only when it passes. The empty
  // folder must appear as a member of its own, since no file path would imply it.
  EXPECT_EQ(tool_output({"sh", "-c", "7z t \"$1\" >/dev/null && bsdtar -tf \"$1\" | sort", "sh", archive}),
            "pack/\npack/b.txt\npack/deep/\npack/deep/a.txt\npack/deep/empty/\n");

  // With the original moved aside, anything found under \"pack\" later can only come from the
  // archive.
  fs::rename(here / "pack", here / "original");
  select_in_pane(window, here / "pack.7z");
  activate(window, "extract-here");
  // A message also ends the wait, so a refused extraction is reported with its text two lines down
  // and not as a bare timeout.
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "pack" / "b.txt") || !shown_message(window).first.empty(); }));
  ASSERT_TRUE(idle(window));
  ASSERT_EQ(shown_message(window).second, "");
  EXPECT_EQ(read(here / "pack" / "deep" / "a.txt"), "alpha");
  EXPECT_EQ(read(here / "pack" / "b.txt"), varied);
  // An empty folder is easily lost on the way in or out, so it is checked apart from the files.
  EXPECT_TRUE(fs::is_directory(here / "pack" / "deep" / "empty"));
  EXPECT_EQ(names(here), (std::vector<std::string>{"original", "pack", "pack.7z"}));
}

// Compressed from the window's command, by keys as a person gives them, the new archive takes
// the first item's name and is selected in the folder; its name is not opened for editing.
TEST_F(FileActions, AQuickArchiveIsSelectedWithoutItsNameOpenedForEditing) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  std::ofstream(here / "alpha.txt") << "a";
  std::ofstream(here / "beta.txt") << "b";
  // The palette is switched on because the command is run from there by its typed name.
  TwBrowserWindow* window = open_at(here, [](Preferences& p) { p.command_palette = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_NO_FATAL_FAILURE(show_with_all_selected_by_keys(window, "tw-quick-archive", 2));
  ASSERT_NO_FATAL_FAILURE(run_from_palette("Compress to ZIP file"));
  // Two items are selected, and the archive is named after the first in the list: alpha.txt gives
  // alpha.zip.
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "alpha.zip"); }));
  EXPECT_TRUE(wait_until([&] {
    const std::vector<Entry> chosen = selected_entries(w);
    // Exactly one chosen item means that the two text files lost their selection to the new
    // archive.
    return chosen.size() == 1 && chosen.front().uri == uri_of(here / "alpha.zip");
  })) << "the new archive is selected";
  const auto editing = [&] {
    // While a name is edited the focus can be in a widget inside the field, so the search climbs
    // from the focused widget through its parents.
    for (GtkWidget* at = gtk_window_get_focus(GTK_WINDOW(window)); at != nullptr; at = gtk_widget_get_parent(at))
      if (gtk_widget_has_css_class(at, "rename-field")) return true;
    return false;
  };
  // The wait is expected to fail: the editor gets a full second to open, and only its absence for
  // that long passes.
  EXPECT_FALSE(wait_until(editing, 1000)) << "its name opened for editing";
}

// On the home page the quick compress commands take the selected Quick access card: the folder
// goes into its parent folder, named after its title.
TEST_F(FileActions, QuickCompressionOnTheHomePageTakesTheSelectedQuickAccessFolder) {
  // A Quick access card stands for a folder in the home folder, so this test works there and not
  // in the fixture's own folder.
  const fs::path home = g_get_home_dir();
  const fs::path videos = home / "Videos";
  fs::create_directories(videos);
  std::ofstream(videos / "clip.txt") << "clip";
  TwBrowserWindow* window = open_with_quick_access();
  BrowserWindow& w = BrowserWindow::of(window);
  // navigate_to returns a value when it refuses an address, so std::nullopt means that the home
  // page was accepted.
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  const struct {
    const char* command;
    const char* archive;
    std::vector<std::string> list;  // the listing command and its arguments before the archive
  } cases[] = {
      {"compress-to-zip", "Videos.zip", {"unzip", "-Z1"}},
      {"compress-to-tar", "Videos.tar", {"tar", "-tf"}},
      {"compress-to-7z", "Videos.7z", {}},
  };
  for (const auto& c : cases) {
    // The page lists the new archive among its recent files and rebuilds its cards: select the
    // card once the page holds still.
    bool selected = false;
    // At most ten tries, so a page that never settles fails the test with the command's name and
    // does not hang it.
    for (int attempt = 0; attempt < 10 && !selected; ++attempt) {
      GtkFlowBoxChild* tile = nullptr;
      ASSERT_TRUE(wait_until([&] { return (tile = home_tile(w, uri_of(videos))) != nullptr; })) << c.command;
      ASSERT_TRUE(testing::press(GTK_WIDGET(tile)));
      testing::wait_for([] { return false; }, 400);
      // The card is looked up again after the pause, and the pointers are compared before the old
      // one is used. If the page was rebuilt in between, the old pointer may no longer be valid
      // and is not touched.
      selected = home_tile(w, uri_of(videos)) == tile && gtk_flow_box_child_is_selected(tile);
    }
    ASSERT_TRUE(selected) << c.command;
    // The action follows the selection with a delay, so activating it straight away could meet a
    // disabled command.
    ASSERT_TRUE(wait_until([&] { return g_action_group_get_action_enabled(G_ACTION_GROUP(window), c.command); }))
        << c.command;
    activate(window, c.command);
    ASSERT_TRUE(wait_until([&] { return fs::exists(home / c.archive); })) << c.command;
    ASSERT_TRUE(idle(window));
    EXPECT_EQ(shown_dialog(), nullptr) << c.command;
    if (c.list.empty()) {
      // The length is given explicitly, so all six bytes are compared as binary data and not as
      // text.
      EXPECT_EQ(read(home / c.archive).substr(0, 6), std::string("7z\xBC\xAF\x27\x1C", 6));
      continue;
    }
    // The table is const, so the listing command is copied before the archive's path is added to
    // it.
    std::vector<std::string> args = c.list;
    args.push_back((home / c.archive).string());
    const auto listed = tool_output(args);
    ASSERT_TRUE(listed.has_value()) << c.command;
    // The member begins with the folder's title, so the card was packed as a folder and not as its
    // loose contents.
    EXPECT_NE(listed->find("Videos/clip.txt"), std::string::npos) << *listed;
  }
  EXPECT_EQ(names(videos), std::vector<std::string>{"clip.txt"}) << "nothing goes into the folder itself";
}

// First two earlier archives stand in the way, then an item that cannot be packed. In neither case
// may an existing file be touched.
TEST_F(FileActions, QuickCompressionTakesTheNextFreeNameAndSaysWhyItStopped) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  std::ofstream(here / "report.pdf") << "%PDF";
  std::ofstream(here / "report.zip") << "mine";
  std::ofstream(here / "report (2).zip") << "mine too";
  // A named pipe holds no data to store. As it is the sole item chosen further down, nothing is
  // left to compress.
  ASSERT_EQ(::mkfifo((here / "pipe").c_str(), 0644), 0);
  TwBrowserWindow* window = open_at(here);
  activate_text(window, "compress-to-zip-of", uri_of(here / "report.pdf"));
  // \"report.zip\" and \"report (2).zip\" are taken, so the first free number is 3. The two reads
  // below check that both kept their content.
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "report (3).zip"); }));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(read(here / "report.zip"), "mine");
  EXPECT_EQ(read(here / "report (2).zip"), "mine too");
  EXPECT_EQ(tool_output({"sh", "-c", "unzip -tq \"$1\" >/dev/null && unzip -Z1 \"$1\"", "sh",
                         (here / "report (3).zip").string()}),
            "report.pdf\n");

  // Nothing that can be compressed: the job stops, says why, and makes nothing.
  activate_text(window, "compress-to-tar-of", uri_of(here / "pipe"));
  ASSERT_TRUE(wait_until([&] { return !shown_message(window).first.empty(); }));
  using Message = std::pair<std::string, std::string>;
  EXPECT_EQ(shown_message(window),
            (Message{"Compression stopped", "Select files or folders to compress.\n\nNo existing file was replaced."}));
  // Closes the message, so that the window is at rest before the final look at the folder.
  close_enclosing_dialog(DialogLayer::of(DialogLayer::of_window(GTK_WINDOW(window))).frame());
  ASSERT_TRUE(idle(window));
  // Not even an empty or half-written tar may stay behind after a job that stopped.
  EXPECT_FALSE(fs::exists(here / "pipe.tar"));
}

// The compression job itself asks the window's write guard: a folder of Previous versions
// gets no archive even when the command reaches the job.
TEST_F(FileActions, CompressionWritesNothingIntoPreviousVersions) {
  const fs::path shots = folder_ / "shots";
  fs::create_directories(shots / "1");
  std::ofstream(shots / "1" / "note.txt") << "n";
  TwBrowserWindow* window = open_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  // Marks the folder as a root of Previous versions, which makes everything under it, such as the
  // folder \"1\", closed to writing.
  AppContext::of(w.context()).versions->remember_root(uri_of(shots));
  // The job is started directly, past the command and its enabled state, so the refusal can only
  // come from the job itself.
  start_compression(w, {uri_of(shots / "1" / "note.txt")}, uri_of(shots / "1"), "note", ".zip");
  ASSERT_TRUE(wait_until([&] { return !shown_message(window).first.empty(); }));
  EXPECT_EQ(shown_message(window).first, "Compression stopped");
  close_enclosing_dialog(DialogLayer::of(DialogLayer::of_window(GTK_WINDOW(window))).frame());
  ASSERT_TRUE(idle(window));
  // The note is still there and alone: neither the archive nor a temporary file was written next
  // to it.
  EXPECT_EQ(names(shots / "1"), (std::vector<std::string>{"note.txt"}));
}

// So does the extraction job: a folder of Previous versions gets nothing extracted into it even
// when a chosen destination reaches the job.
TEST_F(FileActions, ExtractionWritesNothingIntoPreviousVersions) {
  const fs::path shots = folder_ / "shots";
  fs::create_directories(shots / "1");
  std::ofstream(shots / "1" / "note.txt") << "n";
  // The archive lies outside the protected folder, so reading it is allowed and only the
  // destination can be the reason for stopping.
  const fs::path pack = folder_ / "pack.zip";
  ASSERT_TRUE(tool_output({"python3", "-c",
                           "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\nz.writestr('a.txt','a')\nz.close()",
                           pack.string()}));
  TwBrowserWindow* window = open_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  AppContext::of(w.context()).versions->remember_root(uri_of(shots));
  // The destination \"out\" does not exist yet. The job must refuse before making it, since even
  // an empty folder would be a write.
  start_extract_into(w, uri_of(pack), ExtractDialogChoice{uri_of(shots / "1" / "out"), false}, std::nullopt);
  ASSERT_TRUE(wait_until([&] { return !shown_message(window).first.empty(); }));
  EXPECT_EQ(shown_message(window).first, "Extraction stopped");
  close_enclosing_dialog(DialogLayer::of(DialogLayer::of_window(GTK_WINDOW(window))).frame());
  ASSERT_TRUE(idle(window));
  // Checks the extracted file first, then the whole folder, which would also show an \"out\"
  // folder left empty.
  EXPECT_FALSE(fs::exists(shots / "1" / "out" / "a.txt"));
  EXPECT_EQ(names(shots / "1"), (std::vector<std::string>{"note.txt"})) << "nothing was made there";
}

TEST_F(FileActions, TheCreateArchiveDialogStaysOpenWhileTheNameIsTaken) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here / "pack");
  std::ofstream(here / "pack" / "a.txt") << "alpha";
  // Takes the very name that the dialog is going to propose, so pressing Create unchanged runs
  // into it.
  std::ofstream(here / "pack.zip") << "mine";
  TwBrowserWindow* window = open_at(here);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  activate_text(window, "compress-to-of", uri_of(here / "pack"));
  TwDialogFrame* frame = nullptr;
  ASSERT_TRUE(wait_until([&] { return (frame = layer_frame(window)) != nullptr; }));
  GtkLabel* error = DialogFrame::of(frame).error_label();
  GtkButton* create = frame_button(frame, "Create");
  ASSERT_TRUE(testing::press(GTK_WIDGET(create)));
  // The clash shows up only once the job has run, so the error line is waited for. Until then it
  // is empty.
  ASSERT_TRUE(wait_until([&] { return std::string_view(gtk_label_get_text(error)) != ""; }));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(std::string(gtk_label_get_text(error)), "An item with this name already exists. Nothing was replaced.");
  // The same frame is still up, so the person's choices are kept and only the name needs changing.
  EXPECT_EQ(layer_frame(window), frame) << "the dialog waits for another name";
  EXPECT_EQ(read(here / "pack.zip"), "mine");

  GtkEditable* name = GTK_EDITABLE(find_widget(GTK_WIDGET(frame), GTK_TYPE_ENTRY));
  ASSERT_NE(name, nullptr);
  // A refusal of the typed place stays in the dialog's error line.
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(name), "   "));
  // The same button is used again, which works only because the dialog stayed open and usable
  // after the first refusal.
  ASSERT_TRUE(testing::press(GTK_WIDGET(create)));
  // Read without waiting: blank text is refused while the press is handled, before any job starts.
  EXPECT_EQ(std::string(gtk_label_get_text(error)), "Enter where to create the archive.");
  EXPECT_EQ(layer_frame(window), frame);
  // A name without the method's ending gets it.
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(name), (here / "fresh").string()));
  ASSERT_TRUE(testing::press(GTK_WIDGET(create)));
  // Both conditions are needed, because the file can exist a moment before the dialog closes. On
  // failure the error line and the last toast tell why.
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "fresh.zip") && layer_frame(window) == nullptr; }))
      << gtk_label_get_text(error) << " / " << BrowserWindow::of(window).last_toast();
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(tool_output({"sh", "-c", "unzip -tq \"$1\" >/dev/null && unzip -Z1 \"$1\" | sort", "sh",
                         (here / "fresh.zip").string()}),
            "pack/\npack/a.txt\n");
  // The refused first attempt and the later success both left the older archive as it was.
  EXPECT_EQ(read(here / "pack.zip"), "mine");
}

TEST_F(FileActions, AResultIsRevealedOnlyWhereTheOperationStartedAndNothingBlocksTheWindow) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here / "elsewhere");
  TwBrowserWindow* window = open_at(here);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  // The window must be the active one, so the first case can succeed and the others fail only for
  // the reason they name.
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); }));
  BrowserWindow& w = BrowserWindow::of(window);
  // The tab is kept as an optional because an operation may have no starting tab, which is the
  // fourth case.
  const std::optional<TabId> started = w.tabs().active();
  ASSERT_TRUE(started);
  struct Case {
    const char* what;
    std::optional<TabId> tab;
    fs::path folder;
    bool message_open;
    bool revealed;
  };
  // The first case meets every condition, and each of the others breaks just one: the folder, the
  // tab, having a tab, or having no message open. *started + 1 is simply an id other than the
  // active one.
  for (const Case& c : {Case{"the starting tab on its folder", started, here, false, true},
                        Case{"another folder", started, here / "elsewhere", false, false},
                        Case{"another tab", *started + 1, here, false, false},
                        Case{"no starting tab", std::nullopt, here, false, false},
                        Case{"a message open", started, here, true, false}}) {
    SCOPED_TRACE(c.what);
    if (c.message_open) DialogFrame::with_message(GTK_WINDOW(window), "Title", "Message");
    EXPECT_EQ(can_reveal_results(w, c.tab, uri_of(c.folder)), c.revealed);
    // The message is closed within its own turn, so it would not affect a case added after it.
    if (c.message_open) close_enclosing_dialog(DialogLayer::of(DialogLayer::of_window(GTK_WINDOW(window))).frame());
  }
}

TEST_F(FileActions, TheArchiveBrowserShowsTheArchiveOverTheWindowAndHandsOnExtractAll) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  std::ofstream(here / "a.txt") << "alpha";
  // zip is quiet here, so the echo gives a text to compare. It is printed only if zip succeeded.
  ASSERT_EQ(tool_output({"sh", "-c", "cd \"$1\" && zip -q pack.zip a.txt && echo made", "sh", here.string()}),
            "made\n");
  TwBrowserWindow* window = open_at(here);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  TwDialogLayer* layer = DialogLayer::of_window(GTK_WINDOW(window));
  // The order matters: Close leaves the window free for the second opening, while \"Extract all…\"
  // ends the loop with the next dialog open, which is checked after it.
  for (const char* button : {"Close", "Extract all…"}) {
    SCOPED_TRACE(button);
    // The frame is there as soon as the call returns, whereas the rows are read later and have to
    // be waited for.
    open_archive_browser(BrowserWindow::of(window), {uri_of(here / "pack.zip"), "pack.zip"});
    TwDialogFrame* frame = DialogLayer::of(layer).frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(std::string(gtk_label_get_text(DialogFrame::of(frame).title_label())), "pack.zip - Compressed folder");
    auto* view = TW_ARCHIVE_BROWSER_VIEW(gtk_widget_get_first_child(GTK_WIDGET(DialogFrame::of(frame).body())));
    ASSERT_TRUE(wait_until([&] { return ArchiveBrowserView::of(view).rows().size() == 1; }));
    EXPECT_EQ(ArchiveBrowserView::of(view).rows().front().name, "a.txt");
    GtkButton* chosen = nullptr;
    for (GtkWidget* b = gtk_widget_get_first_child(GTK_WIDGET(DialogFrame::of(frame).actions())); b != nullptr;
         b = gtk_widget_get_next_sibling(b))
      if (GTK_IS_BUTTON(b) && gtk_button_get_label(GTK_BUTTON(b)) != nullptr &&
          std::string_view(gtk_button_get_label(GTK_BUTTON(b))) == button)
        chosen = GTK_BUTTON(b);
    ASSERT_NE(chosen, nullptr);
    // The frame's memory may be taken again by the next one: its title tells them apart.
    ASSERT_TRUE(testing::press(GTK_WIDGET(chosen)));
    ASSERT_TRUE(wait_until([&] {
      TwDialogFrame* now = DialogLayer::of(layer).frame();
      // After Close there is no frame at all; after \"Extract all…\" there is one with another
      // title. Either ends the wait.
      return now == nullptr || std::string_view(gtk_label_get_text(DialogFrame::of(now).title_label())) !=
                                   "pack.zip - Compressed folder";
    }));
  }
  TwDialogFrame* extract = DialogLayer::of(layer).frame();
  ASSERT_NE(extract, nullptr) << "the Extract dialog follows the browser";
  EXPECT_EQ(std::string(gtk_label_get_text(DialogFrame::of(extract).title_label())), "Extract pack.zip");
  close_enclosing_dialog(extract);
  // Handing over to the Extract dialog and closing it extracts nothing.
  EXPECT_EQ(names(here), (std::vector<std::string>{"a.txt", "pack.zip"}));
}

// An opened archive goes inside as a folder, or into the archive browser when double-clicking a
// ZIP is set to open its own window; with archives not browsed it opens with its application.
TEST_F(FileActions, AnOpenedArchiveIsBrowsedAsTheSettingsSay) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  std::ofstream(here / "a.txt") << "alpha";
  ASSERT_EQ(tool_output({"sh", "-c", "cd \"$1\" && zip -q pack.zip a.txt && echo made", "sh", here.string()}),
            "made\n");
  const std::string archive = uri_of(here / "pack.zip");
  struct Case {
    const char* what;
    ZipOpening opening;
    bool shows_browser;
  };
  // The same address is opened in both cases and the preference alone differs, so any difference
  // in the outcome comes from the setting.
  for (const Case& c : {Case{"as a folder", ZipOpening::Folder, false}, Case{"in a window", ZipOpening::Window, true}}) {
    SCOPED_TRACE(c.what);
    // Each case gets a new window with its own preference, which is destroyed at the end of the
    // turn so that the next one starts without an open dialog.
    TwBrowserWindow* window = open_at(here, [&](Preferences& p) { p.zip_opening = c.opening; });
    BrowserWindow& w = BrowserWindow::of(window);
    TwDialogLayer* layer = DialogLayer::of_window(GTK_WINDOW(window));
    open_typed_address(w, (here / "pack.zip").string(), false);
    if (c.shows_browser) {
      ASSERT_TRUE(wait_until([&] { return DialogLayer::of(layer).frame() != nullptr; }));
      TwDialogFrame* frame = DialogLayer::of(layer).frame();
      EXPECT_EQ(std::string(gtk_label_get_text(DialogFrame::of(frame).title_label())), "pack.zip - Compressed folder");
      // The path line names the archive's place as the window names places.
      auto* view = TW_ARCHIVE_BROWSER_VIEW(gtk_widget_get_first_child(GTK_WIDGET(DialogFrame::of(frame).body())));
      const std::string title = location_title(location_environment(w), archive);
      EXPECT_EQ(title, (here / "pack.zip").string());
      EXPECT_EQ(std::string(gtk_label_get_text(ArchiveBrowserView::of(view).path_label())), title);
      // The browser lies over the window and does not navigate, while the other case changes the
      // tab's location instead.
      EXPECT_EQ(w.current_location(), uri_of(here)) << "the tab stays where it was";
      close_enclosing_dialog(frame);
    } else {
      // An empty inner path stands for the archive's top level. Joined with the archive's address
      // it gives the location that the tab must reach.
      const std::string inside = collapse_slashes(ZipLocation{archive, ""});
      ASSERT_TRUE(wait_until([&] { return w.current_location() == inside; }));
      EXPECT_EQ(DialogLayer::of(layer).frame(), nullptr);
    }
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

TEST_F(FileActions, AShownArchiveIsChangedInPlaceOrSaysWhyNot) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  const std::string zip = (here / "a.zip").string();
  // The archive stores docs/a.txt but no entry for docs itself, so that folder exists only through
  // its member's path.
  ASSERT_TRUE(tool_output({"python3", "-c",
                           "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\nz.writestr('docs/a.txt','a')\n"
                           "z.writestr('top.txt','t')\nz.close()",
                           zip}));
  TwBrowserWindow* window = open_at(here);
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string archive = uri_of(here / "a.zip");
  const std::string inside = collapse_slashes(ZipLocation{archive, ""});
  ASSERT_EQ(w.navigate_to(inside), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == inside; }));
  // Reads the file with an outside tool on each call. The replacement text makes an unreadable
  // archive show up clearly in a failed comparison.
  const auto members = [&] { return tool_output({"unzip", "-Z1", zip}).value_or("<unreadable>"); };

  // The callback fills this through a reference when the edit is over, so the test must wait for
  // it before this function ends.
  std::optional<ArchiveEditOutcome> seen;
  edit_archive_and_report(w, archive, archive_edit::Rename{"top.txt", "renamed.txt"},
                          [&](BrowserWindow&, const ArchiveEditOutcome& outcome) { seen = outcome; });
  ASSERT_TRUE(wait_until([&] { return seen.has_value(); }));
  EXPECT_EQ(seen->changed_paths, std::vector<std::string>{"renamed.txt"});
  // The renamed member keeps its place after docs/a.txt, and the other member is untouched.
  EXPECT_EQ(members(), "docs/a.txt\nrenamed.txt\n");
  EXPECT_EQ(names(here), std::vector<std::string>{"a.zip"}) << "no staging file is left";

  // The name clashes with the folder that is only implied by docs/a.txt, so the check cannot rely
  // on stored folder entries. No callback is passed, and the refusal still reaches the person.
  edit_archive_and_report(w, archive, archive_edit::NewFolder{"", "docs"});
  ASSERT_TRUE(wait_until([&] { return !shown_message(window).first.empty(); }));
  ASSERT_TRUE(idle(window));
  using Message = std::pair<std::string, std::string>;
  EXPECT_EQ(shown_message(window),
            (Message{"The archive was not changed", "This archive already holds an item named docs. Nothing was changed."}));
  // Same members as before the refused edit: the archive was not rewritten in part.
  EXPECT_EQ(members(), "docs/a.txt\nrenamed.txt\n");
}

TEST_F(FileActions, TheOtherSideShowingAChangedArchiveListsItAgain) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  const std::string zip = (here / "a.zip").string();
  ASSERT_TRUE(tool_output({"python3", "-c",
                           "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\nz.writestr('top.txt','t')\nz.close()",
                           zip}));
  TwBrowserWindow* window = open_at(here);
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string archive = uri_of(here / "a.zip");
  const std::string inside = collapse_slashes(ZipLocation{archive, ""});
  ASSERT_EQ(w.navigate_to(inside), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == inside; }));
  // Both sides now show the same place in the archive, while the edit is started for the window
  // and its active side.
  ASSERT_EQ(split_active_tab(w, inside), std::nullopt);
  const auto other_names = [&] {
    // Gives an empty list until the other side exists and has listed the archive. The waits below
    // therefore cannot pass on names left over from an earlier folder.
    std::vector<std::string> out;
    TwFolderPane* other = other_side_pane(w);
    if (other == nullptr || FolderPane::of(other).listed_address() != inside) return out;
    for (guint i = 0; i < FolderPane::of(other).item_count(); ++i)
      if (auto entry = FolderPane::of(other).entry_at(i)) out.push_back(entry->name);
    std::ranges::sort(out);
    return out;
  };
  ASSERT_TRUE(wait_until([&] { return other_names() == std::vector<std::string>{"top.txt"}; }));

  std::optional<ArchiveEditOutcome> seen;
  edit_archive_and_report(w, archive, archive_edit::NewFolder{"", "made"},
                          [&](BrowserWindow& at, const ArchiveEditOutcome& outcome) {
                            seen = outcome;
                            // Refreshing is the callback's part here: the edit hands over the
                            // window and the outcome, and this call makes the panes that show the
                            // archive list it again.
                            refresh_after_archive_edit(at, ZipLocation{archive, ""}, outcome);
                          });
  ASSERT_TRUE(wait_until([&] { return seen.has_value(); }));
  // The other side is not the one that was worked in, so seeing the new folder there shows that
  // the refresh reaches beyond the active pane.
  EXPECT_TRUE(wait_until([&] { return other_names() == std::vector<std::string>{"made", "top.txt"}; }));

  // A drop into the shown archive adds a copy, even for a move; a file member takes nothing.
  std::ofstream(here / "dropped.txt") << "dropped";
  EXPECT_TRUE(drop_address_accepted({}, inside));
  EXPECT_FALSE(drop_address_accepted({}, collapse_slashes(ZipLocation{archive, "top.txt"})));
  // Called as the drop handler would after the address was accepted. Nothing refreshes by hand
  // this time, so the new listing comes from the drop itself.
  perform_drop(w, {uri_of(here / "dropped.txt")}, destination_of_address(inside), DropActionCode::Move);
  EXPECT_TRUE(wait_until([&] { return other_names() == std::vector<std::string>{"dropped.txt", "made", "top.txt"}; }));
  ASSERT_TRUE(idle(window));
  // Reads the member back from the archive on disk, since the pane shows only its name.
  EXPECT_EQ(tool_output({"sh", "-c", "unzip -p \"$1\" dropped.txt", "sh", zip}), "dropped");
  // The source is still in place although a move was asked for, so nothing is lost if the archive
  // is later thrown away.
  EXPECT_EQ(read(here / "dropped.txt"), "dropped");
}

}  // namespace
}  // namespace tw
