// The item commands inside a shown archive: delete removes members after a question, New folder
// makes a folder of a free name, and only local archives of kinds that can be rewritten offer them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/tests/window/actions/action_fixture.hpp"
#include "tw-app/window/archive_edit.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/session/tab/window_tabs.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/tests/gio_node/localtest_mount.hpp"

namespace tw {
namespace {

// Three tables check the helpers behind the item commands without opening a window: choosing a
// free name, turning a selection into member paths, and deciding by file name whether an archive
// can be edited.
TEST(ArchiveCommandNames, FreeFolderNamesIgnoreCaseAndMembersStayInTheirArchive) {
  const struct {
    std::vector<std::string> listed;
    const char* name;
  } cases[] = {
      {{}, "New folder"},
      {{"a.txt", "New folder (2)"}, "New folder"},
      {{"New folder", "new folder (2)"}, "New folder (3)"},
      {{"NEW FOLDER", "New folder (2)", "New folder (3)"}, "New folder (4)"},
  };
  // The plain name is taken when it is free, even if a numbered one exists: with "New folder (2)"
  // listed the answer is still "New folder". Otherwise counting starts at 2 and passes over names
  // that differ just in case, so "NEW FOLDER", "New folder (2)" and "New folder (3)" lead to "New
  // folder (4)".
  for (const auto& c : cases) EXPECT_EQ(free_folder_name("New folder", c.listed), c.name) << c.name;

  const ZipLocation shown{"file:///tmp/a.zip", "docs/"};
  const std::vector<std::string> selected = {
      collapse_slashes({"file:///tmp/a.zip", "docs/x.txt"}), collapse_slashes({"file:///tmp/b.zip", "docs/y.txt"}),
      collapse_slashes({"file:///tmp/a.zip", "docs/inner/"}), collapse_slashes({"file:///tmp/a.zip", ""}),
      "file:///tmp/a.zip"};
  // Of the five selected addresses two remain, as paths within the archive and in the order
  // selected. The item of b.zip belongs to another archive, the address with an empty member path
  // is the archive's own root, and the last is the plain file; none of these names a member of
  // a.zip that could be removed.
  EXPECT_EQ(archive_members_of_selection(selected, shown), (std::vector<std::string>{"docs/x.txt", "docs/inner/"}));

  const struct {
    const char* path;
    bool editable;
  } endings[] = {
      {"/tmp/a.zip", true},    {"/tmp/a.tar.gz", true}, {"/tmp/a.tgz", true},  {"/tmp/a.tbz2", true},
      {"/tmp/a.tar.xz", true}, {"/tmp/.zip", false},    {"/tmp/a.tar.zst", false},
      {"/tmp/a.iso", false},   {"/tmp/a.rar", false},   {"/tmp/a.7z", true},     {"/tmp/a.tbz", true},
      {"/tmp/a.TXZ", true},    {"/tmp/a.ZIP", true},    {"/tmp/.tbz", false},
  };
  // The ending is compared without regard to case, so "a.TXZ" and "a.ZIP" pass. A name that is
  // nothing but the ending, such as ".zip" or ".tbz", has no stem before it and is refused.
  for (const auto& e : endings) EXPECT_EQ(has_editable_archive_suffix(e.path), e.editable) << e.path;
}

// Gives each test a fresh a.zip in its own folder and a window. The tests act through the window's
// actions or `add_to_archive`, then read the archive back with unzip, so what they compare is the
// file on disk and not the window's idea of it.
class ArchiveCommands : public ActionHandlers {
 protected:
  void SetUp() override {
    ActionHandlers::SetUp();
    here_ = folder_ / "here";
    fs::create_directories(here_);
    zip_ = (here_ / "a.zip").string();
    // The order of the entries matters, because tests compare the whole listing as one string.
    // "docs/" has no entry of its own and exists just through docs/a.txt, while "New folder/" is a
    // real entry that makes the next free name "New folder (2)".
    ASSERT_TRUE(tool_output({"python3", "-c",
                     "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\nz.writestr('docs/a.txt','a')\n"
                     "z.writestr('top.txt','t')\nz.writestr('New folder/','')\nz.writestr('keep.txt','k')\nz.close()",
                     zip_}));
    window_ = open([](Preferences& p) { p.confirm_finished_actions = false; });
  }
  // One name per line, in the archive's own order. A failed read gives a text that equals no
  // expected listing, so a wait that polls this while the archive is being rewritten simply tries
  // again.
  std::string members() const { return tool_output({"unzip", "-Z1", zip_}).value_or("<unreadable>"); }
  // An empty path gives the archive's root, and a folder's path ends in a slash, as in "docs/".
  std::string member(const std::string& path) const { return collapse_slashes({uri_of(zip_), path}); }
  void show_inside() {
    BrowserWindow& w = BrowserWindow::of(window_);
    const std::string inside = member("");
    ASSERT_EQ(w.navigate_to(inside), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return w.current_location() == inside; }));
    TwFolderPane* pane = BrowserWindow::of(window_).panes().front();
    // The four rows are docs, top.txt, New folder and keep.txt. Arriving at the address does not
    // yet mean the rows are there, hence this second wait. It also means this helper must run
    // before a test adds or removes something at the root.
    ASSERT_TRUE(wait_until([&] { return FolderPane::of(pane).item_count() == 4; }));
  }
  bool enabled(const char* action) {
    GAction* found = g_action_map_lookup_action(G_ACTION_MAP(window_), action);
    return found != nullptr && g_action_get_enabled(found);
  }
  // The new contents can be on disk before the window has finished the operation, so tests call
  // this after seeing the members change and before checking what the window does next.
  bool idle() {
    return wait_until([&] { return !BrowserWindow::of(window_).file_operations_running(); });
  }
  void select(GtkMultiSelection* selection, std::initializer_list<guint> positions) {
    // FALSE keeps what is already selected, so positions add up over several calls; a test that
    // wants a different selection has to clear the old one first.
    for (guint p : positions) gtk_selection_model_select_item(GTK_SELECTION_MODEL(selection), p, FALSE);
  }
  fs::path here_;
  std::string zip_;
  TwBrowserWindow* window_ = nullptr;
};

TEST_F(ArchiveCommands, DeleteAsksThenRemovesTheSelectedMembers) {
  show_inside();
  TwFolderPane* pane = BrowserWindow::of(window_).panes().front();
  FolderPane::of(pane).select_uris({member("top.txt"), member("docs/")});
  BrowserWindow::of(window_).update_action_states();
  EXPECT_TRUE(enabled("trash"));
  EXPECT_TRUE(enabled("delete-permanently"));

  activate(window_, "trash");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  Dialog& d = Dialog::of(dialog);
  EXPECT_EQ(gtk_label_get_text(d.frame_state().title_label()), std::string("Delete Multiple Items"));
  // The folder counts as one item, although removing it also takes docs/a.txt: top.txt and docs/
  // make 2.
  EXPECT_EQ(gtk_label_get_text(d.frame_state().message_label()),
            std::string("Remove 2 items from a.zip? This cannot be undone."));
  answer(dialog, "No");
  // The first question must be gone before the command runs again, or the next wait could pick up
  // the old dialog and answer that one.
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  EXPECT_EQ(members(), "docs/a.txt\ntop.txt\nNew folder/\nkeep.txt\n") << "No changes nothing";

  activate(window_, "trash");
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  answer(dialog, "Yes");
  ASSERT_TRUE(wait_until([&] { return members() == "New folder/\nkeep.txt\n"; }));
  ASSERT_TRUE(idle());
  // unzip's report has to begin with "No errors", which is position 0; the fallback text does not
  // contain it and fails the check.
  EXPECT_EQ(tool_output({"unzip", "-tq", zip_}).value_or("<bad>").find("No errors"), 0u);
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(pane).item_count() == 2; })) << "the pane lists it again";
}

TEST_F(ArchiveCommands, NewFolderTakesTheNextFreeNameInsideTheArchive) {
  show_inside();
  BrowserWindow::of(window_).update_action_states();
  EXPECT_TRUE(enabled("new-folder"));
  // Nothing in an archive edit reads a pause, so its row offers none: looked at as the row is
  // captioned, which the edit may well outrun.
  TwTransferPanel* panel = BrowserWindow::of(window_).built().transfer_panel;
  // Three outcomes are kept apart: no value means the caption never showed, false that it showed
  // without Pause, and true that Pause was offered. The handler is a plain function without
  // captures, so it reaches this through the signal's user data.
  struct Row {
    TwTransferPanel* panel;
    std::optional<bool> pause_offered;
  } row{panel, std::nullopt};
  GtkWidget* caption = TransferPanel::child(panel, "header_label");
  // Connected before the command is activated, so that even a very short edit cannot set its
  // caption unseen.
  g_signal_connect(caption, "notify::label", G_CALLBACK(+[](GtkLabel* label, GParamSpec*, Row* seen) {
                     if (std::string_view(gtk_label_get_label(label)) == "Updating the archive\u2026")
                       seen->pause_offered = gtk_widget_get_visible(TransferPanel::child(seen->panel, "pause_button"));
                   }), &row);
  activate(window_, "new-folder");
  ASSERT_TRUE(wait_until([&] { return members().find("New folder (2)/") != std::string::npos; }));
  ASSERT_TRUE(idle());
  // The handler holds a pointer to the local `row`, so it is removed by that pointer before later
  // caption changes or the end of the test.
  g_signal_handlers_disconnect_matched(caption, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &row);
  EXPECT_EQ(row.pause_offered, std::optional<bool>(false)) << "the edit's row offered Pause, or showed no row";
  EXPECT_EQ(members(), "docs/a.txt\ntop.txt\nNew folder/\nkeep.txt\nNew folder (2)/\n");
  EXPECT_EQ(tool_output({"unzip", "-tq", zip_}).value_or("<bad>").find("No errors"), 0u);
  // As anywhere else, the new folder's name then opens for editing.
  GtkWidget* editor = nullptr;
  ASSERT_TRUE(wait_until([&] {
    // The focus may sit on a text widget inside the field, so the search climbs from the focused
    // widget through its parents until one carries the class.
    for (GtkWidget* at = gtk_window_get_focus(GTK_WINDOW(window_)); at != nullptr; at = gtk_widget_get_parent(at))
      if (gtk_widget_has_css_class(at, "rename-field")) editor = at;
    return editor != nullptr;
  }));
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(editor)), "New folder (2)");
}

TEST_F(ArchiveCommands, PastedItemsAreAddedAndWhatCannotBeIsNamed) {
  fs::create_directories(here_ / "out" / "pics");
  std::ofstream(here_ / "out" / "note.txt") << "note";
  std::ofstream(here_ / "out" / "pics" / "p.txt") << "p";
  fs::create_symlink("gone.txt", here_ / "out" / "pics" / "link");  // broken: left out
  select(show_files(window_, {here_ / "out" / "note.txt", here_ / "out" / "pics"}), {0, 1});
  // Copying comes before entering the archive, since the window leaves the folder whose rows are
  // selected.
  activate(window_, "copy");
  show_inside();
  TwFolderPane* pane = BrowserWindow::of(window_).panes().front();
  // A selected folder does not redirect a plain Paste: the listing below has note.txt at the root
  // and not under docs/.
  FolderPane::of(pane).select_uris({member("docs/")});
  activate(window_, "paste");
  ASSERT_TRUE(wait_until([&] { return members().find("pics/p.txt") != std::string::npos; }));
  ASSERT_TRUE(idle());
  EXPECT_EQ(members(), "docs/a.txt\ntop.txt\nNew folder/\nkeep.txt\nnote.txt\npics/\npics/p.txt\n");
  EXPECT_EQ(tool_output({"unzip", "-p", zip_, "note.txt"}), "note");
  TwDialogFrame* frame = nullptr;
  ASSERT_TRUE(wait_until([&] {
    return (frame = DialogLayer::of(DialogLayer::of_window(GTK_WINDOW(window_))).frame()) != nullptr;
  }));
  EXPECT_EQ(gtk_label_get_text(DialogFrame::of(frame).title_label()), std::string("Some items were not compressed"));
  EXPECT_TRUE(fs::exists(here_ / "out" / "note.txt")) << "the items themselves stay";
}

// A folder inside an archive named by a menu's Paste (a tree row's, a crumb's) takes the items
// into that folder; a cut is added as a copy, and its items and the clipboard stay as they were.
TEST_F(ArchiveCommands, ACutPastedIntoAFolderOfTheArchiveIsAddedThere) {
  fs::create_directories(here_ / "out" / "sub");
  std::ofstream(here_ / "out" / "note.txt") << "note";
  GtkMultiSelection* shown = show_files(window_, {here_ / "out" / "note.txt", here_ / "out" / "sub"});
  select(shown, {0});
  activate(window_, "cut");
  // The selection moves from the cut file to the folder "sub", a target that lets paste-into be
  // enabled. The address passed with the action decides where the item goes, so it lands in docs/
  // and not in "sub".
  gtk_selection_model_unselect_all(GTK_SELECTION_MODEL(shown));
  select(shown, {1});
  BrowserWindow::of(window_).update_action_states();
  ASSERT_TRUE(wait_until([&] { return enabled("paste-into"); }));
  activate_text(window_, "paste-into", member("docs/"));
  ASSERT_TRUE(wait_until([&] { return members().find("docs/note.txt") != std::string::npos; }))
      << BrowserWindow::of(window_).last_toast();
  ASSERT_TRUE(idle());
  EXPECT_EQ(tool_output({"unzip", "-p", zip_, "docs/note.txt"}), "note");
  EXPECT_TRUE(fs::exists(here_ / "out" / "note.txt")) << "a cut into an archive moves nothing";
  EXPECT_EQ(clipboard("x-special/gnome-copied-files"), "cut\n" + uri_of(here_ / "out" / "note.txt"));
}

// Items on a share, with no local path, are read through GIO and added as local ones are.
TEST_F(ArchiveCommands, PastedItemsWithoutALocalPathAreAddedToo) {
  show_sftp_through_localtest();
  ASSERT_TRUE(mount_localtest());
  // The share is an ordinary folder on disk reached by the same path under an sftp address, so the
  // test can write its files directly and still have the window read them through the mount.
  const fs::path share = here_ / "share";
  fs::create_directories(share / "pics");
  std::ofstream(share / "far.txt") << "far";
  std::ofstream(share / "pics" / "p.txt") << "p";
  const std::string far = "sftp://tw-staging" + (share / "far.txt").string();
  const std::string pics = "sftp://tw-staging" + (share / "pics").string();
  GFile* remote = g_file_new_for_uri(far.c_str());
  char* path = g_file_get_path(remote);
  EXPECT_EQ(path, nullptr) << "the share's items have no local path";
  g_free(path);
  g_object_unref(remote);
  show_inside();
  // Another program offers the share's items.
  const std::string list = far + "\r\n" + pics + "\r\n";
  GBytes* bytes = g_bytes_new(list.data(), list.size());
  GdkContentProvider* content = gdk_content_provider_new_for_bytes("text/uri-list", bytes);
  g_bytes_unref(bytes);
  gdk_clipboard_set_content(gtk_widget_get_clipboard(GTK_WIDGET(window_)), content);
  g_object_unref(content);
  BrowserWindow& w = BrowserWindow::of(window_);
  // Counted before the paste, so that earlier messages are not mistaken for one about this paste.
  const std::size_t toasts = w.toasts().size();
  ASSERT_TRUE(wait_until([&] { return enabled("paste"); }));
  activate(window_, "paste");
  ASSERT_TRUE(wait_until([&] { return members().find("pics/p.txt") != std::string::npos; }))
      << (w.toasts().size() > toasts ? w.toasts().back() : std::string("no toast"));
  ASSERT_TRUE(idle());
  EXPECT_EQ(members(), "docs/a.txt\ntop.txt\nNew folder/\nkeep.txt\nfar.txt\npics/\npics/p.txt\n");
  EXPECT_EQ(tool_output({"unzip", "-p", zip_, "far.txt"}), "far");
  EXPECT_EQ(tool_output({"unzip", "-p", zip_, "pics/p.txt"}), "p");
  EXPECT_EQ(w.toasts().size(), toasts) << w.toasts().back();
  EXPECT_EQ(DialogLayer::of(DialogLayer::of_window(GTK_WINDOW(window_))).frame(), nullptr) << "nothing was left out";
  unmount_localtest();
}

TEST_F(ArchiveCommands, AWholeDriveIsNeverAddedNorAnythingBesideIt) {
  std::ofstream(here_ / "note.txt") << "note";
  show_inside();
  BrowserWindow& w = BrowserWindow::of(window_);
  // Three spellings of the root are tried, each next to an ordinary file. The whole request is
  // refused, so note.txt is not added either.
  for (const char* drive : {"file:///", "file://", "/"}) {
    const std::size_t before = w.toasts().size();
    add_to_archive(w, {uri_of(here_ / "note.txt"), drive}, member(""));
    // Checked without waiting: the refusal comes before the call returns, with exactly one
    // message.
    ASSERT_EQ(w.toasts().size(), before + 1) << drive;
    EXPECT_EQ(w.toasts().back(), "A whole drive cannot be added to an archive. Open the drive and choose its items.")
        << drive;
    ASSERT_TRUE(idle());
  }
  EXPECT_EQ(members(), "docs/a.txt\ntop.txt\nNew folder/\nkeep.txt\n");
}

TEST_F(ArchiveCommands, TheActivePaneSelectsWhatChangedAndTheOtherSideOnlyListsIt) {
  std::ofstream(here_ / "note.txt") << "note";
  show_inside();
  BrowserWindow& w = BrowserWindow::of(window_);
  ASSERT_EQ(split_active_tab(w, member("")), std::nullopt);
  // A pane counts as ready when it shows the archive's root with the given number of rows. Four
  // becomes five once note.txt is added, and a pane that does not exist yet is simply not ready.
  const auto lists = [&](TwFolderPane* pane, guint count) {
    return pane != nullptr && FolderPane::of(pane).listed_address() == member("") &&
           FolderPane::of(pane).item_count() == count;
  };
  ASSERT_TRUE(wait_until([&] { return lists(active_pane(w), 4) && lists(other_side_pane(w), 4); }));
  FolderPane::of(active_pane(w)).select_uris({member("top.txt")});
  FolderPane::of(other_side_pane(w)).select_uris({member("keep.txt")});

  add_to_archive(w, {uri_of(here_ / "note.txt")}, member(""));
  ASSERT_TRUE(wait_until([&] { return lists(active_pane(w), 5) && lists(other_side_pane(w), 5); }));
  ASSERT_TRUE(idle());
  // What the pane held before the reload gives way to the added member.
  ASSERT_TRUE(wait_until([&] {
    return FolderPane::of(active_pane(w)).selected_uris() == std::vector<std::string>{member("note.txt")};
  }));
  EXPECT_FALSE(std::ranges::contains(FolderPane::of(other_side_pane(w)).selected_uris(), member("note.txt")));
  const TabState* tab = w.tabs().active_tab();
  ASSERT_NE(tab, nullptr);
  EXPECT_FALSE(tab->selection_pending) << "the listing took the selection";
  EXPECT_FALSE(tab->rename_after_listing);
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window_));
  EXPECT_FALSE(focus != nullptr && gtk_widget_has_css_class(focus, "rename-field")) << "an added item keeps its name";
}

TEST_F(ArchiveCommands, AnArchiveThatCannotBeWrittenOffersNoChanges) {
  // Made read-only before the window enters it, so the commands are judged against that state from
  // the start.
  ASSERT_EQ(::chmod(zip_.c_str(), 0444), 0);
  show_inside();
  TwFolderPane* pane = BrowserWindow::of(window_).panes().front();
  FolderPane::of(pane).select_uris({member("top.txt")});
  BrowserWindow::of(window_).update_action_states();
  EXPECT_FALSE(enabled("trash"));
  EXPECT_FALSE(enabled("new-folder"));
  // Both actions are also triggered while disabled: no question may appear and the members must
  // stay as they were.
  activate(window_, "new-folder");
  activate(window_, "trash");
  ASSERT_TRUE(idle());
  EXPECT_EQ(shown_dialog(), nullptr);
  EXPECT_EQ(members(), "docs/a.txt\ntop.txt\nNew folder/\nkeep.txt\n");
}

}  // namespace
}  // namespace tw
