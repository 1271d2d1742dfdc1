// The window's list of previous-version tabs follows the tabs that are closed.
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>

#include "tw-app/tests/support/gtk_warnings.hpp"
#include "tw-app/tests/window/busy_folder.hpp"
#include "tw-app/tests/window/dialog_probe.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/actions/tabs.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/window/actions/properties.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/version_tabs/version_tabs.hpp"

namespace tw {
namespace {

// The list of the versions page.
GtkListBox* list_in(GtkWidget* root) {
  // The root itself counts, so a page that is a list box is returned at once. Null comes back when
  // neither root nor anything under it is one. The root must be a widget: null fails this test and
  // is then handed to gtk_widget_get_first_child, which expects a widget.
  if (GTK_IS_LIST_BOX(root)) return GTK_LIST_BOX(root);
  // Depth first, in child order: the first list box met wins, so a page with several gives the one
  // nearest its start.
  for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c))
    if (GtkListBox* found = list_in(c)) return found;
  return nullptr;
}

// An action gives no result to its caller, so the reason for a refusal is read from the debug log.
// The fixture adds that reading to the window handling it inherits.
class VersionTabs : public WindowFixture {
 protected:
  // Activates the action and waits for its refusal; gives the reason logged, or "" when none came.
  std::string refusal_of(TwBrowserWindow* window, const char* action, GVariant* parameter) {
    // The prefix ends at the opening bracket, so what follows it in the message is the reason.
    // From "win.browse-snapshot: refused its parameter (not inside a snapshot)" the method gives
    // "not inside a snapshot".
    const std::string line = std::string("win.") + action + ": refused its parameter (";
    // The messages collected earlier in the test stay in the list, and a test may have the same
    // action refused several times. Only a count above this one shows that the present activation
    // was refused.
    const std::size_t before = refusals_.holding(line).size();
    activate(window, action, parameter);
    // The reasons the tests expect are not empty, so the "" given after five seconds without a new
    // message fails their comparison.
    if (!wait_until([&] { return refusals_.holding(line).size() > before; }, 5000)) return "";
    // The newest matching message belongs to this activation. Cutting at the prefix's length
    // relies on the message starting with that prefix.
    std::string reason = refusals_.holding(line).back().substr(line.size());
    // One bracket is removed, the one that closes the message; a bracket that belongs to the
    // reason itself would stay.
    if (reason.ends_with(')')) reason.pop_back();
    return reason;
  }

  // As a member it is in place before the test body runs and lasts through all its refusal_of
  // calls, which is why they compare counts instead of looking for any match.
  test::GtkWarnings refusals_{"tidewell", G_LOG_LEVEL_DEBUG};
};

// Entries are tied to a tab by its id, and one tab may own several. Closing it has to remove all
// of its entries and leave the other tab's in place.
TEST_F(VersionTabs, ClosingATabDropsOnlyItsEntries) {
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  // The same folder is given twice and still has to open two tabs; together with the one already
  // there that makes the three waited for.
  w.open_locations({uri_of(folder_), uri_of(folder_)});
  ASSERT_TRUE(wait_until([&] { return w.tabs().size() >= 3; }, 5000));
  // The ids are copied out before closing, since the tab objects behind the pointers change with
  // the list.
  const TabId first = w.tabs().tabs()[1]->id, second = w.tabs().tabs()[2]->id;
  // The list is filled directly through the returned reference, so no snapshot has to exist on
  // disk. The first tab's entries stand on both sides of the second's: dropping one match, or one
  // unbroken run, would leave a wrong list.
  version_tabs(w) = {{first, "Yesterday", "a"}, {second, "Last week", "b"}, {first, "Today", "c"}};
  close_tab(w, first);
  EXPECT_EQ(version_tabs(w), (std::vector<VersionTab>{{second, "Last week", "b"}}));
}

// Follows one opened version from the action to the entry kept for its tab, then asks that entry
// about addresses below, at and above the snapshot's top folder.
TEST_F(VersionTabs, AnOpenedVersionKeepsItsSnapshotBelowItsTopFolder) {
  namespace fs = std::filesystem;
  const fs::path collection = folder_ / "backup" / "docs";
  // The inner "2023" gives an address two levels below the top folder. The lookup further down
  // still has to answer with 2024-01-01.
  fs::create_directories(collection / "2024-01-01" / "report" / "2023");
  fs::create_directories(folder_ / "live" / "report");
  auto [context, window, browser] = open_browser();
  // The collection is registered before any action is activated, so that its snapshots are known
  // when the addresses are checked.
  context.versions->remember_root(uri_of(collection));
  const std::string top = uri_of(collection / "2024-01-01");
  const std::string version = uri_of(collection / "2024-01-01" / "report");
  // Counted before the refusals, so that a tab opened by a refused call would show.
  const std::size_t tabs_before = browser.tabs().size();

  // Refused: a version outside its top folder, and a top folder that is no snapshot.
  EXPECT_EQ(refusal_of(window, "browse-snapshot",
                       g_variant_new("(sss)", uri_of(folder_ / "live" / "report").c_str(), top.c_str(), "x")),
            "the version lies outside its snapshot");
  // Here the version does lie below the given top folder, live/report in live, so containment
  // alone would let it through. The refusal comes from live not being a snapshot.
  EXPECT_EQ(refusal_of(window, "browse-snapshot",
                       g_variant_new("(sss)", uri_of(folder_ / "live" / "report").c_str(),
                                     uri_of(folder_ / "live").c_str(), "x")),
            "not inside a snapshot");
  EXPECT_EQ(browser.tabs().size(), tabs_before);
  EXPECT_TRUE(version_tabs(browser).empty());

  // The three texts are the version's address, its snapshot's top folder and the label. The last
  // two come back in the remembered location below.
  activate(window, "browse-snapshot", g_variant_new("(sss)", version.c_str(), top.c_str(), "2024-01-01"));
  ASSERT_TRUE(wait_until([&] { return browser.tabs().size() == tabs_before + 1; }));
  EXPECT_EQ(browser.current_location(), version);
  // The opened version is in the active tab, so that tab's id is the one its entry must carry.
  const TabId tab = browser.tabs().active().value_or(0);
  ASSERT_EQ(version_tabs(browser).size(), 1u);
  EXPECT_EQ(version_tabs(browser)[0].tab, tab);
  // The address is the snapshot's top folder, not the folder that was opened, so going up from
  // report to 2024-01-01 stays inside the same entry.
  const SnapshotLocation remembered{SnapshotLocation::Kind::Snapshot, top, "2024-01-01"};
  EXPECT_EQ(snapshot_location_for(browser, tab, uri_of(collection / "2024-01-01" / "report" / "2023")), remembered);
  // A closing slash must not make the top folder count as a different place.
  EXPECT_EQ(snapshot_location_for(browser, tab, top + "/"), remembered);
  // Above the top folder the known roots answer: the collection itself.
  auto above = snapshot_location_for(browser, tab, uri_of(collection));
  // Checked with ASSERT because the next line reads through the optional.
  ASSERT_TRUE(above);
  EXPECT_EQ(above->kind, SnapshotLocation::Kind::Collection);
  // Another tab never opened a version.
  EXPECT_EQ(snapshot_location_for(browser, tab + 1000, uri_of(folder_ / "live")), std::nullopt);
}

// The shown folder's New, and the changes of its selected items, are refused inside a known
// snapshot before the job's guard would.
TEST_F(VersionTabs, AVersionFolderOffersNoNewItems) {
  namespace fs = std::filesystem;
  const fs::path collection = folder_ / "backup" / "docs";
  fs::create_directories(collection / "2024-01-01" / "report");
  fs::create_directories(folder_ / "live");
  // One file in each folder: the pane's count of one then shows that the folder is listed, and
  // gives something to select.
  for (const fs::path& folder : {folder_ / "live", collection / "2024-01-01" / "report"})
    std::ofstream(folder / "notes.txt") << "kept";
  auto [context, window, browser] = open_browser();
  context.versions->remember_root(uri_of(collection));
  FolderPane& pane = FolderPane::of(browser.parts().folder_pane);
  // The second value is both the kind of folder and the expected state of its commands. The
  // writable folder comes first and shows that the commands can be enabled at all, so their being
  // off in the version means something.
  for (auto [folder, open] : {std::pair{folder_ / "live", true}, std::pair{collection / "2024-01-01" / "report", false}}) {
    // An empty result means the navigation was accepted; arrival is waited for separately on the
    // next line.
    ASSERT_FALSE(browser.navigate_to(uri_of(folder)));
    ASSERT_TRUE(wait_until([&] { return browser.current_location() == uri_of(folder); }));
    EXPECT_EQ(command_allowed(browser, FileCommand::New), open) << folder;
    // A selected file of the version is read-only too: the commands that change it are off.
    ASSERT_TRUE(wait_until([&] { return pane.item_count() == 1; })) << folder;
    // Selecting before the listing is complete could find no such item, hence the wait for the
    // count before this.
    pane.select_uris({uri_of(folder / "notes.txt")});
    // The command context is what the action states are worked out from, so it must show the
    // selection before they are updated.
    ASSERT_TRUE(wait_until([&] { return command_context(browser).selected == 1; })) << folder;
    // Called directly so that the checks below do not depend on when the scheduled update runs.
    browser.update_action_states();  // what the selection's change schedules
    for (WindowAction action : {WindowAction::Trash, WindowAction::DeletePermanently, WindowAction::Rename, WindowAction::Cut})
      EXPECT_EQ(g_action_get_enabled(G_ACTION(browser.simple_action(action))), open) << folder << " " << window_action_name(action);
    if (!open) {
      // The message is asked for in the version folder only; in the live folder Rename is enabled
      // and there is nothing to explain.
      EXPECT_EQ(FileCommandState::refusal_message(command_context(browser), FileCommand::Rename),
                "A previous version is read-only.");
    }
  }
}

// The Restore a copy dialog on the window's layer: a destination in a snapshot is refused and
// the dialog stays; a taken name gives the restored file a copy name.
TEST_F(VersionTabs, ARestoredCopyKeepsWhatItsFolderHolds) {
  namespace fs = std::filesystem;
  // A version's path is its folder's .snapshot, then the snapshot's name, then the item's name.
  // This one stands for data/report.txt, which the test never creates: the restore needs the
  // version alone.
  const fs::path version = folder_ / "data" / ".snapshot" / "h1" / "report.txt";
  fs::create_directories(version.parent_path());
  std::ofstream(version) << "old";
  fs::create_directories(folder_ / "out");
  // This file already has the version's name, which forces the restored file to take another one.
  std::ofstream(folder_ / "out" / "report.txt") << "live";
  auto [context, window, browser] = open_browser();
  TwDialogLayer* layer = DialogLayer::of_window(GTK_WINDOW(window));

  // A live item is no version.
  EXPECT_EQ(refusal_of(window, "restore-version",
                       g_variant_new("(sss)", uri_of(folder_ / "out" / "report.txt").c_str(), "h1",
                                     uri_of(folder_ / "out").c_str())),
            "not inside a snapshot");
  // A refused restore must not leave a dialog behind; this also makes sure that the frame found
  // later comes from the second activation.
  EXPECT_EQ(DialogLayer::of(layer).frame(), nullptr);

  // The third text is the whole address of the original item, yet the dialog's message shows just
  // its last part, after the snapshot's label.
  activate(window, "restore-version",
           g_variant_new("(sss)", uri_of(version).c_str(), "h1", uri_of(folder_ / "data" / "report.txt").c_str()));
  TwDialogFrame* frame = nullptr;
  // The assignment inside the condition keeps the frame that ended the wait, so the checks below
  // work on that one.
  ASSERT_TRUE(wait_until([&] { return (frame = DialogLayer::of(layer).frame()) != nullptr; }));
  DialogFrame& f = DialogFrame::of(frame);
  EXPECT_STREQ(gtk_label_get_text(f.title_label()), "Restore a copy");
  EXPECT_STREQ(gtk_label_get_text(f.message_label()), "h1 · report.txt");
  GtkEntry* entry = nullptr;
  // Looks at the direct children of the body only; an entry wrapped in a box would not be found
  // and the assertion below would fail.
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(f.body())); child; child = gtk_widget_get_next_sibling(child))
    if (GTK_IS_ENTRY(child)) entry = GTK_ENTRY(child);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), g_get_home_dir()) << "the home folder";

  // The folder that holds the snapshots is itself refused as a destination, not just the folders
  // of the single snapshots in it.
  gtk_editable_set_text(GTK_EDITABLE(entry), (folder_ / "data" / ".snapshot").c_str());
  // The signal stands for Enter in the field. No wait follows, so the refusal must be shown before
  // the emission returns.
  g_signal_emit_by_name(entry, "activate");
  // Comparing with the first frame's pointer also rules out that the dialog was closed and opened
  // again.
  EXPECT_EQ(DialogLayer::of(layer).frame(), frame) << "the dialog stays";
  EXPECT_STREQ(gtk_label_get_text(f.error_label()), "Choose a folder outside the snapshot collection.");

  gtk_editable_set_text(GTK_EDITABLE(entry), (folder_ / "out").c_str());
  g_signal_emit_by_name(entry, "activate");
  // An accepted destination closes the dialog at once, while the copy itself is still waited for
  // below.
  EXPECT_EQ(DialogLayer::of(layer).frame(), nullptr);
  std::vector<std::string> names;
  ASSERT_TRUE(wait_until([&] {
    // The condition runs many times. Without clearing, the one file already there would be
    // collected twice, and the second pass would reach two names without any copy.
    names.clear();
    for (const auto& e : fs::directory_iterator(folder_ / "out")) names.push_back(e.path().filename());
    return names.size() == 2;
  }, 10000));
  std::ifstream live(folder_ / "out" / "report.txt");
  std::string text;
  // Reads a single word, which is all these files hold.
  live >> text;
  EXPECT_EQ(text, "live") << "the folder's own file is untouched";
}

// After "Restore a copy", pressed in the item's Properties, every pane that shows the destination
// lists the copy: the one in front and one in a tab behind it. The destination is kept busy by
// another program's log, so its watch cannot be what lists the copy.
TEST_F(VersionTabs, EveryPaneShowingTheDestinationListsTheRestoredCopy) {
  // The steps below use real pointer and key input. Skipping here, before anything is created,
  // leaves nothing to clean up.
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  namespace fs = std::filesystem;
  const fs::path data = folder_ / "data";
  fs::create_directories(data / ".snapshot" / "h1");
  std::ofstream(data / "report.txt") << "now";
  std::ofstream(data / ".snapshot" / "h1" / "report.txt") << "old";
  fs::create_directories(folder_ / "out");
  std::ofstream(folder_ / "out" / "report.txt") << "live";
  // Started before the window opens, so the folder is already changing when the first pane lists
  // it.
  testing::BusyFolder busy(folder_ / "out");
  auto [context, window, browser] = open_browser();
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  const std::string out = uri_of(folder_ / "out");
  ASSERT_EQ(browser.navigate_to(out), std::nullopt);
  ASSERT_EQ(open_in_new_tab(browser, out, false, true), std::nullopt);
  // This tab comes to the front on another folder, which leaves both panes that show the
  // destination behind it.
  ASSERT_EQ(open_in_new_tab(browser, uri_of(folder_), false, true), std::nullopt);
  // Collected anew on each call, so that a pane opened later is included. A pane counts by the
  // address it has listed.
  const auto panes_on_out = [&] {
    std::vector<TwFolderPane*> found;
    for (TwFolderPane* pane : browser.panes())
      if (FolderPane::of(pane).listed_address() == out) found.push_back(pane);
    return found;
  };
  // The number of panes is compared first because all_of is true for an empty range: with no pane
  // on the folder the check would otherwise pass.
  const auto all_list = [&](std::size_t panes_wanted, guint count) {
    const auto panes = panes_on_out();
    return panes.size() == panes_wanted &&
           std::ranges::all_of(panes, [&](TwFolderPane* p) { return FolderPane::of(p).item_count() == count; });
  };
  // Two items are the folder's report.txt and the busy log; the restored copy makes them three.
  ASSERT_TRUE(wait_until([&] { return all_list(2, 2); })) << panes_on_out().size();
  // The destination in front as well, its listing made while the log grows.
  ASSERT_EQ(open_in_new_tab(browser, out, false, true), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return all_list(3, 2); })) << panes_on_out().size();

  // The live item's Previous Versions: its one version chosen with the pointer, then Restore.
  GtkWindow* shown = present_location_properties(
      browser, properties_request_for(uri_of(data / "report.txt"), "report.txt", false), PropertiesTab::Versions);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(shown)));
  GtkWidget* page = PropertiesWindow::page_named(shown, "versions");
  ASSERT_NE(page, nullptr);
  // A std::function rather than auto, since the lambda has to call itself by name. Within this
  // test it takes the place of the function with the same name above.
  const std::function<GtkListBox*(GtkWidget*)> list_in = [&](GtkWidget* root) -> GtkListBox* {
    if (GTK_IS_LIST_BOX(root)) return GTK_LIST_BOX(root);
    for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c))
      if (GtkListBox* found = list_in(c)) return found;
    return nullptr;
  };
  GtkListBox* list = nullptr;
  GtkListBoxRow* row = nullptr;
  // The list is looked up again at each try, as the page may fill in after it is shown. The row
  // must also be mapped, because the pointer needs a place on screen to press.
  ASSERT_TRUE(wait_until([&] {
    list = list_in(page);
    if (list == nullptr) return false;
    // The first row is the live item; the version follows.
    row = gtk_list_box_get_row_at_index(list, 1);
    return row != nullptr && gtk_widget_get_mapped(GTK_WIDGET(row));
  }));
  ASSERT_TRUE(testing::press(GTK_WIDGET(row)));
  // Restore acts on the selected version, so the press must have taken effect before the button is
  // used.
  ASSERT_TRUE(wait_until([&] { return gtk_list_box_get_selected_row(list) == row; }));
  ASSERT_TRUE(testing::press_button(page, "Restore"));

  TwDialog* asked = nullptr;
  ASSERT_TRUE(wait_until([&] { return (asked = shown_dialog()) != nullptr; }));
  GtkWidget* entry = nullptr;
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(Dialog::of(asked).frame_state().body())); child;
       child = gtk_widget_get_next_sibling(child))
    if (GTK_IS_ENTRY(child)) entry = child;
  ASSERT_NE(entry, nullptr);
  // The dialog is a window of its own and has to be in front before keys are typed into it.
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(asked)));
  ASSERT_TRUE(testing::type_into(entry, (folder_ / "out").string()));
  ASSERT_TRUE(testing::press_button(GTK_WIDGET(asked), "Copy version"));
  // Three names are report.txt, the log and the copy. Once the copy exists on disk, only the
  // panes' listings remain to be checked.
  ASSERT_TRUE(wait_until([&] {
    std::size_t names = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder_ / "out")) ++names;
    return names == 3;
  }));
  // The log still grows: the copy is listed because the restore ended, not by the folder's watch.
  EXPECT_TRUE(wait_until([&] { return all_list(3, 3); }, 3000)) << panes_on_out().size();
  const auto text_of = [](const fs::path& file) {
    std::string text;
    std::ifstream(file) >> text;
    return text;
  };
  EXPECT_EQ(text_of(folder_ / "out" / "report.txt"), "live") << "the folder's own file is untouched";
  std::vector<std::string> copies;
  // The copy's name is not fixed here, so it is recognised by its content, the version's "old".
  // The log is left out because it does not read so.
  for (const auto& e : fs::directory_iterator(folder_ / "out"))
    if (e.path().filename() != "report.txt" && text_of(e.path()) == "old") copies.push_back(e.path().filename());
  EXPECT_EQ(copies.size(), 1u) << "the chosen version is what was copied";
  busy.stop();
  // The Properties window is a separate top-level window, so the test closes it itself.
  gtk_window_destroy(shown);
}

// Restore from the Properties window: "Restore a copy" opens on top of that window, names the
// version, shows its destination field (the home folder to start with) and a folder picker;
// another folder typed there takes the copy.
TEST_F(VersionTabs, RestoreACopyOpensOverItsPropertiesWithItsDestinationShown) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  namespace fs = std::filesystem;
  const fs::path data = folder_ / "data";
  fs::create_directories(data / ".snapshot" / "daily.1");
  std::ofstream(data / "notes.txt") << "live";
  std::ofstream(data / ".snapshot" / "daily.1" / "notes.txt") << "old";
  auto [context, window, browser] = open_browser();
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  GtkWindow* shown = present_location_properties(browser, properties_request_for(uri_of(data / "notes.txt"), "notes.txt", false),
                                                 PropertiesTab::Versions);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(shown)));
  GtkWidget* page = PropertiesWindow::page_named(shown, "versions");
  GtkListBox* list = nullptr;
  ASSERT_TRUE(wait_until([&] { return (list = list_in(page)) != nullptr && gtk_list_box_get_row_at_index(list, 1); }));
  // Selected by call, as this test is about the dialog; choosing a row with the pointer is covered
  // in the tests beside it.
  gtk_list_box_select_row(list, gtk_list_box_get_row_at_index(list, 1));
  // The keys go to the display, not to a named widget, so the pointer is brought over the
  // Properties window first. Alt+R is the mnemonic of the "_Restore" button.
  ASSERT_TRUE(testing::pointer_to(GTK_WIDGET(shown), 20, 20));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers alt+r"));
  TwDialog* asked = nullptr;
  ASSERT_TRUE(wait_until([&] { return (asked = shown_dialog()) != nullptr; })) << "a dialog window of its own";
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(asked)), shown) << "on top of the Properties window";
  // The same dialog uses the browser window's layer when the action is activated there. Opened
  // from Properties it would be hidden below that window, so the layer must stay empty.
  EXPECT_EQ(DialogLayer::of(DialogLayer::of_window(GTK_WINDOW(window))).frame(), nullptr) << "not under it";
  EXPECT_NE(testing::texts_under(GTK_WIDGET(asked)).find("Restore a copy"), std::string::npos);
  GtkEntry* entry = nullptr;
  bool other_button = false;
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(Dialog::of(asked).frame_state().body())); child;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_ENTRY(child)) entry = GTK_ENTRY(child);
    // Remembers a button met anywhere among the body's children, whatever comes after it.
    other_button = other_button || GTK_IS_BUTTON(child);
  }
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), g_get_home_dir()) << "the home folder";
  EXPECT_FALSE(other_button) << "the note and the field only; Cancel and Copy version are the dialog's buttons";
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(asked)); }, 5000));
  // An entry can hold the right text without being on screen, so that it is shown is checked apart
  // from its content.
  EXPECT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(entry)); }, 3000))
      << "the destination field is not shown";
  EXPECT_NE(testing::texts_under(GTK_WIDGET(asked)).find("daily.1 \u00b7 notes.txt"), std::string::npos)
      << "the dialog names the version";
  // Another folder typed into the field, then Enter.
  gtk_widget_grab_focus(GTK_WIDGET(entry));
  ASSERT_TRUE(testing::pointer_to(GTK_WIDGET(entry), 10, 5));
  // A GtkEntry passes the focus on to the text widget inside it. The focused widget is therefore
  // usually a descendant of the entry, and comparing with the entry alone would time out.
  ASSERT_TRUE(testing::wait_for([&] {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(asked));
    return focus != nullptr && (focus == GTK_WIDGET(entry) || gtk_widget_is_ancestor(focus, GTK_WIDGET(entry)));
  }, 2000));
  // Selects the proposed home folder so that typing replaces it; otherwise the new path would be
  // mixed into the old one.
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+a"));
  // The quotes keep a path with spaces in one piece.
  ASSERT_TRUE(testing::xdotool("type --delay 5 '" + data.string() + "'"));
  // Keys arrive one by one, so Return must wait for the whole path; sent early, it would confirm a
  // shortened one.
  ASSERT_TRUE(testing::wait_for([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(entry))) == data.string(); }, 5000))
      << gtk_editable_get_text(GTK_EDITABLE(entry));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
  EXPECT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }, 5000));
  EXPECT_TRUE(wait_until([&] {
    std::size_t files = 0;
    // The .snapshot folder lies in data too, so only regular files are counted: the live notes.txt
    // and its copy make two.
    for (const auto& e : fs::directory_iterator(data)) files += e.is_regular_file() ? 1 : 0;
    return files == 2;
  })) << "the copy is in the folder typed";
  std::ifstream live(data / "notes.txt");
  std::string text;
  live >> text;
  EXPECT_EQ(text, "live");
  gtk_window_destroy(shown);
}

// Restore a copy as a person takes it with the pointer: the row, Restore, then "Copy version" on
// the proposed folder, the home folder. The copy goes there beside the home folder's own file of
// that name, which stays as it was; the copy takes a copy name. With finished actions confirmed,
// a short message says where the copy went, and the window, on the home folder, selects it.
TEST_F(VersionTabs, CopyVersionOnTheProposedFolderPutsTheCopyInTheHomeFolder) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  namespace fs = std::filesystem;
  const fs::path data = folder_ / "data", home = g_get_home_dir();
  fs::create_directories(data / ".snapshot" / "daily.1");
  std::ofstream(data / "agenda.txt") << "live";
  std::ofstream(data / ".snapshot" / "daily.1" / "agenda.txt") << "old";
  // The home folder gets its own file of the version's name, so the copy cannot take that name.
  std::ofstream(home / "agenda.txt") << "home";
  // The home folder may hold other things, so just the files starting with "agenda" are gathered.
  // That covers the file placed here and a copy named after it.
  const auto home_files = [&] {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(home))
      if (e.is_regular_file() && e.path().filename().string().starts_with("agenda")) out.push_back(e.path());
    return out;
  };
  // Built by hand instead of with open_browser, because the preference has to be set before the
  // window exists; the message checked at the end depends on it.
  AppContext& context = build([](Preferences& p) { p.confirm_finished_actions = true; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_EQ(browser.navigate_to(uri_of(home)), std::nullopt);
  FolderPane& pane = FolderPane::of(active_pane(browser));
  // The home folder must be listed before the restore, since the last checks look at what this
  // pane selects.
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == uri_of(home) && pane.item_count() > 0; }));
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  GtkWindow* shown = present_location_properties(
      browser, properties_request_for(uri_of(data / "agenda.txt"), "agenda.txt", false), PropertiesTab::Versions);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(shown)));
  GtkWidget* page = PropertiesWindow::page_named(shown, "versions");
  GtkListBox* list = nullptr;
  ASSERT_TRUE(wait_until([&] { return (list = list_in(page)) != nullptr && gtk_list_box_get_row_at_index(list, 1); }));
  GtkListBoxRow* row = gtk_list_box_get_row_at_index(list, 1);
  ASSERT_TRUE(testing::press(GTK_WIDGET(row)));
  ASSERT_TRUE(wait_until([&] { return gtk_list_box_get_selected_row(list) == row; }));
  ASSERT_TRUE(testing::press_button(page, "_Restore"));
  TwDialog* asked = nullptr;
  ASSERT_TRUE(wait_until([&] { return (asked = shown_dialog()) != nullptr; }));
  GtkEntry* entry = nullptr;
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(Dialog::of(asked).frame_state().body())); child;
       child = gtk_widget_get_next_sibling(child))
    if (GTK_IS_ENTRY(child)) entry = GTK_ENTRY(child);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(entry))), home.string()) << "the proposed folder";
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(asked)); }, 5000));
  ASSERT_TRUE(testing::press_button(GTK_WIDGET(asked), "Copy version"));
  EXPECT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }, 5000));
  // One file was there from the start, so two means that the copy has arrived.
  ASSERT_TRUE(wait_until([&] { return home_files().size() == 2; }, 10000)) << home_files().size();
  const auto text_of = [](const fs::path& file) {
    std::ifstream in(file);
    std::string text;
    in >> text;
    return text;
  };
  EXPECT_EQ(text_of(home / "agenda.txt"), "home") << "the home folder's own file is untouched";
  for (const fs::path& file : home_files()) {
    if (file.filename() != "agenda.txt") {
      EXPECT_EQ(text_of(file), "old") << file;
    }
  }
  EXPECT_EQ(text_of(data / "agenda.txt"), "live");
  std::vector<fs::path> copies = home_files();
  // Taking out the home folder's own file leaves the copy, whatever name it got. The size is
  // asserted next because front() on an empty vector is undefined.
  std::erase(copies, home / "agenda.txt");
  ASSERT_EQ(copies.size(), 1u);
  // The message names the copy's full path, including its copy name, and not just the folder.
  EXPECT_TRUE(wait_until([&] { return browser.last_toast() == "Restored a copy to “" + copies.front().string() + "”."; }))
      << browser.last_toast();
  // The whole selection is compared: the copy is selected and nothing else with it.
  EXPECT_TRUE(wait_until([&] { return pane.selected_uris() == std::vector{uri_of(copies.front())}; }))
      << ::testing::PrintToString(pane.selected_uris());
  gtk_window_destroy(shown);
  // Files left here would spoil another run: a leftover copy beside the newly written agenda.txt
  // makes two before anything is restored.
  for (const fs::path& file : home_files()) fs::remove(file);
}

// The Previous Versions page of this window's Properties words Restore as the window's
// preference stands when a version is chosen: a copy elsewhere, or back over the item.
TEST_F(VersionTabs, TheRestoreTooltipSaysWhereTheWindowRestores) {
  namespace fs = std::filesystem;
  std::ofstream(folder_ / "report.txt") << "live";
  // Two snapshots, so that the steps below have two version rows to switch between. Each copy
  // holds its snapshot's name.
  for (const char* snapshot : {"h1", "h2"}) {
    fs::create_directories(folder_ / ".snapshot" / snapshot);
    std::ofstream(folder_ / ".snapshot" / snapshot / "report.txt") << snapshot;
  }
  auto [context, window, w] = open_browser();
  ASSERT_FALSE(w.preferences_snapshot().restore_over_original) << "off by default";
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  // One item is report.txt alone; the hidden .snapshot folder beside it is not listed.
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == uri_of(folder_) && pane.item_count() == 1; }));
  pane.select_uris({uri_of(folder_ / "report.txt")});
  show_selection_properties(w, PropertiesTab::Versions);
  GtkWindow* properties = nullptr;
  // Showing the properties hands back no window here, so it is looked up among the browser's child
  // windows by its type.
  ASSERT_TRUE(wait_until([&] {
    return (properties = w.find_child_window(
                [](GtkWindow* child) { return PropertiesWindow::of_widget(GTK_WIDGET(child)) != nullptr; })) != nullptr;
  }, 5000));
  PropertiesWindow::select_tab(properties, "versions");
  GtkListBox* list = nullptr;
  GtkWidget* restore = nullptr;
  // Walks the whole tree without stopping, as it looks for two widgets at once; a later match
  // replaces an earlier one. The label is compared with its mnemonic underscore, and g_strcmp0
  // accepts the null label of a button without text.
  std::function<void(GtkWidget*)> find = [&](GtkWidget* at) {
    if (GTK_IS_LIST_BOX(at)) list = GTK_LIST_BOX(at);
    if (GTK_IS_BUTTON(at) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(at)), "_Restore") == 0) restore = at;
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) find(c);
  };
  // Row 2 exists once both versions are listed after the live item in row 0.
  ASSERT_TRUE(wait_until([&] {
    find(PropertiesWindow::page_named(properties, "versions"));
    return list != nullptr && restore != nullptr && gtk_list_box_get_row_at_index(list, 2) != nullptr;
  }, 10000));
  // The rows go 1, 2, 1 because the tooltip is worded when a version is chosen: choosing the row
  // already selected would change nothing. The third step shows that the wording also turns back.
  const struct {
    bool over;
    int row;
    const char* tooltip;
  } steps[] = {
      {false, 1, "Restore a copy of this version somewhere else; the live item is never overwritten."},
      {true, 2, "Copy this version back over the item; you are asked before anything is replaced."},
      {false, 1, "Restore a copy of this version somewhere else; the live item is never overwritten."},
  };
  for (const auto& step : steps) {
    PreferencesPatch patch;
    patch.restore_over_original = step.over;
    // The change is queued and may run after this pass of the loop, so the lambda holds its own
    // copy of the patch. A patch that cannot be applied is passed on as the transaction's error.
    context.queue_settings_transaction([patch](Settings& s) -> SettingsResult {
      auto applied = Settings::apply_patch(s, patch);
      if (!applied) return std::unexpected(applied.error());
      return {};
    }, window);
    // The window's own snapshot of the preferences must have the new value before the row is
    // chosen, or the tooltip would be worded from the old one.
    ASSERT_TRUE(wait_until([&] { return w.preferences_snapshot().restore_over_original == step.over; }, 5000));
    gtk_list_box_select_row(list, gtk_list_box_get_row_at_index(list, step.row));
    EXPECT_STREQ(gtk_widget_get_tooltip_text(restore), step.tooltip) << "preference " << step.over;
  }
  gtk_window_destroy(properties);
}

// Outside callers name the snapshot's places themselves: a version or top folder that leads out
// of its snapshot by dots (plain or escaped) or by a link opens nothing and restores nothing,
// however its text reads; a version named as the panel names it, or by its own name, does.
TEST_F(VersionTabs, APlaceLeadingOutOfItsSnapshotIsNeitherBrowsedNorRestored) {
  namespace fs = std::filesystem;
  const fs::path data = folder_ / "data";
  fs::create_directories(data / ".snapshot" / "h1" / "sub");
  fs::create_directories(data / ".snapshot" / "h2" / "inner");
  std::ofstream(data / "secret.txt") << "live";
  std::ofstream(data / ".snapshot" / "h1" / "report.txt") << "old";
  // A link from inside the snapshot back to the live folder: its address reads as if it lay below
  // h2, while its target does not.
  fs::create_symlink(data, data / ".snapshot" / "h2" / "out");
  fs::create_symlink(data / "secret.txt", data / ".snapshot" / "h2" / "secret-link");
  // A relative link is resolved from the folder that holds it, so from .snapshot/h2 this leads to
  // .snapshot/h1/sub, in the neighbouring snapshot.
  fs::create_symlink("../h1/sub", data / ".snapshot" / "h2" / "kept");
  const std::string h2 = uri_of(data / ".snapshot" / "h2");
  auto [context, window, browser] = open_browser();
  TwDialogLayer* layer = DialogLayer::of_window(GTK_WINDOW(window));
  const std::size_t tabs_before = browser.tabs().size();

  // Expected wherever dots appear as a segment, plain or escaped, including behind an escaped
  // slash or backslash.
  const std::string dots = "a \".\" or \"..\" segment";
  // The second text depends on the action: the top folder for browse-snapshot, the original item's
  // name or address for restore-version.
  const struct {
    const char* action;
    std::string first, second;
    std::string reason;
  } cases[] = {
      {"browse-snapshot", h2 + "/../..", h2, dots},
      {"browse-snapshot", h2 + "/%2E%2E/%2e%2E", h2, dots},
      {"browse-snapshot", h2 + "/inner%2F..%2F..%2F..", h2, dots},
      {"browse-snapshot", h2 + "/./inner", h2, dots},
      {"browse-snapshot", h2 + "/../..", h2 + "/../..", dots},
      {"browse-snapshot", h2 + "/out", h2, "a link leads out of the snapshot"},
      // A link to another snapshot of the collection stays in a snapshot, but not in this one.
      {"browse-snapshot", h2 + "/kept", h2, "the version lies outside its snapshot"},
      {"browse-snapshot", h2 + "/missing", h2, "the item cannot be resolved"},
      {"restore-version", h2 + "/../../secret.txt", "secret.txt", dots},
      {"restore-version", h2 + "/%2e%2e/..%5C../secret.txt", "secret.txt", dots},
      {"restore-version", h2 + "/secret-link", "secret-link", "a link leads out of the snapshot"},
      {"restore-version", h2 + "/secret-link", uri_of(data / "secret-link"), "a link leads out of the snapshot"},
      {"restore-version", uri_of(data / "secret.txt"), "secret.txt", "not inside a snapshot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.first + " " + c.second);
    // The label "h2" changes its place too: browse-snapshot takes version, top folder, label,
    // while restore-version takes version, label, original item.
    GVariant* parameter = std::string_view(c.action) == "browse-snapshot"
                              ? g_variant_new("(sss)", c.first.c_str(), c.second.c_str(), "h2")
                              : g_variant_new("(sss)", c.first.c_str(), "h2", c.second.c_str());
    EXPECT_EQ(refusal_of(window, c.action, parameter), c.reason);
    // Checked after each case, so a tab, an entry or a dialog left by one refusal is reported
    // under that case's trace.
    EXPECT_EQ(browser.tabs().size(), tabs_before);
    EXPECT_TRUE(version_tabs(browser).empty());
    EXPECT_EQ(DialogLayer::of(layer).frame(), nullptr);
  }

  // The version's own name as the third text: the Restore a copy dialog names it.
  activate(window, "restore-version",
           g_variant_new("(sss)", uri_of(data / ".snapshot" / "h1" / "report.txt").c_str(), "h1", "report.txt"));
  TwDialogFrame* frame = nullptr;
  ASSERT_TRUE(wait_until([&] { return (frame = DialogLayer::of(layer).frame()) != nullptr; }));
  EXPECT_STREQ(gtk_label_get_text(DialogFrame::of(frame).message_label()), "h1 · report.txt");
  // take_frame hands the frame over together with a reference, which is dropped here; the layer is
  // then empty again.
  g_object_unref(DialogLayer::of(layer).take_frame());

  // A link that stays inside its snapshot opens.
  fs::create_symlink("inner", data / ".snapshot" / "h2" / "near");
  // near resolves to h2/inner, still below the top folder given. This shows that links are judged
  // by where they lead, not refused as such.
  activate(window, "browse-snapshot", g_variant_new("(sss)", (h2 + "/near").c_str(), h2.c_str(), "h2"));
  ASSERT_TRUE(wait_until([&] { return browser.tabs().size() == tabs_before + 1; }));
  EXPECT_EQ(version_tabs(browser).size(), 1u);
}

// Works on plain text, so it needs neither the fixture nor a window.
TEST(SnapshotRoots, AtOrBelow) {
  const struct {
    const char* address;
    const char* root;
    bool below;
  } cases[] = {{"file:///a/b", "file:///a/b/", true},
               {"file:///a/b/c", "file:///a/b", true},
               {"file:///a/bc", "file:///a/b", false},
               {"file:///a", "file:///a/b", false}};
  for (const auto& c : cases) EXPECT_EQ(address_at_or_below(c.address, c.root), c.below) << c.address << " " << c.root;
}

}  // namespace
}  // namespace tw
