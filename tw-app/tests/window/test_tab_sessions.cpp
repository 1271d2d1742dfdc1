// Named tab sessions through a real context and window: the service's cached list, the save
// dialog and the Tab sessions window, with tab-sessions.json read back after each change.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/update/updates.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/session/named/named_sessions.hpp"
#include "tw-app/window/session/session_restore.hpp"
#include "tw-app/window/session/restore_tabs.hpp"
#include "tw-app/window/session/session_file.hpp"
#include "tw-app/window/tab_sessions/save_dialog.hpp"
#include "tw-app/window/tab_sessions/sessions_window.hpp"

namespace tw {
namespace {

using tw::testing::wait_for;

// Runs named tab sessions and the periodic save of open tabs through a real context and window,
// and compares three views of the result: the context's cached list, what the dialogs show, and
// the files on disk. A test usually writes the sessions file, opens a window whose context loads
// it, and waits for the cached list to reach the expected size. Actions and dialog answers then
// start work that reports back through the main loop, so a wait comes before its result is read.
// The free helpers build sessions and find dialogs, and the fixture ties both to one folder.
WindowSession tabs_at(std::initializer_list<std::string> uris) {
  WindowSession session;
  for (const std::string& uri : uris) {
    TabRecord record;
    record.uri = uri;
    record.history = {uri};
    session.tabs.push_back(SavedTab{{record}, 0});
  }
  return session;
}

// The id is "id-" plus the name, so a test can address a session without reading it back:
// named("beta") has the id "id-beta". The tabs are equal copies of one folder tab, and only their
// number matters to the tests.
NamedSession named(const std::string& name, std::size_t tabs = 1, std::uint64_t saved_at = 0) {
  NamedSession session{"id-" + name, name, {}, saved_at};
  for (std::size_t i = 0; i < tabs; ++i) session.session.tabs.push_back(tabs_at({"file:///tmp"}).tabs.front());
  return session;
}

// Keeps the last visible match instead of returning from inside the loop, so each item's reference
// is dropped in one place. The result is borrowed and must not be used once the dialog has closed.
// Null means no visible dialog has this title, which the tests also use to wait for a dialog to
// close.
TwDialog* dialog_titled(const std::string& title) {
  TwDialog* found = nullptr;
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
    // Both a toplevel that is no dialog and a dialog without a title end up as null here, and null
    // must not reach the string comparison below.
    const char* shown = TW_IS_DIALOG(w) ? gtk_window_get_title(GTK_WINDOW(w)) : nullptr;
    if (shown != nullptr && title == shown && gtk_widget_get_visible(w)) found = TW_DIALOG(w);
    // The list model hands out a full reference with each item, so it is given back on a match as
    // well.
    g_object_unref(w);
  }
  return found;
}

// Copies the text, because the label owns the returned characters and frees them when its text
// changes. An empty string means no error is shown.
std::string error_of(TwDialog* dialog) { return gtk_label_get_text(Dialog::of(dialog).frame_state().error_label()); }

// Finds the first entry in depth-first order without recursion: down to the first child where
// there is one, otherwise up until a widget has a next sibling, then on to that sibling. Null when
// the climb runs out of parents.
GtkEntry* entry_of(TwDialog* dialog) {
  for (GtkWidget* w = GTK_WIDGET(Dialog::of(dialog).frame_state().body()); w != nullptr;) {
    if (GTK_IS_ENTRY(w)) return GTK_ENTRY(w);
    GtkWidget* child = gtk_widget_get_first_child(w);
    if (child != nullptr) {
      w = child;
      continue;
    }
    while (w != nullptr && gtk_widget_get_next_sibling(w) == nullptr) w = gtk_widget_get_parent(w);
    if (w != nullptr) w = gtk_widget_get_next_sibling(w);
  }
  return nullptr;
}

// Adds the sessions file of the fixture's folder, and the waits its background work needs, to the
// window fixture.
class TabSessionsTest : public WindowFixture {
 protected:
  std::filesystem::path file() const { return folder_ / kNamedSessionsFile; }
  // Tests call this before opening a window, since the context loads the list when it starts. The
  // stream is a temporary, so the text is flushed and the file closed before the permissions are
  // set.
  void write(const std::string& text) {
    std::filesystem::create_directories(folder_);
    std::ofstream(file()) << text;
    std::filesystem::permissions(file(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  // A value is returned, so ASSERT cannot be used here. A failed load is reported and gives an
  // empty list, which keeps callers from dereferencing an error.
  NamedSessions on_disk() {
    auto loaded = load_named_sessions(folder_);
    EXPECT_TRUE(loaded);
    return loaded ? *loaded : NamedSessions{};
  }
  // A window with its folder tabs, its context's start-up load done.
  TwBrowserWindow* window_with(std::initializer_list<std::string> uris, const std::function<void(Preferences&)>& prefs = {}) {
    TwBrowserWindow* window = open_window(prefs);
    BrowserWindow::of(window).open_locations(std::vector<std::string>(uris));
    BrowserWindow::of(window).present_restored();
    settle();
    return window;
  }
  // Runs ready main loop work without blocking, gives worker threads 20 ms, then takes in what
  // they have posted. This is a fixed pause and no proof that the work is done: where a result
  // matters, the tests wait for it with wait_for.
  void settle() {
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    g_usleep(20000);
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  }
  AppContext& context_of(TwBrowserWindow* window) { return AppContext::of(BrowserWindow::of(window).context()); }
  // Compares only the number of sessions, so it tells the loaded list from the empty one before
  // it, not one list from another of equal size. False after 5 seconds.
  bool cached(TwBrowserWindow* window, std::size_t count) {
    return wait_for([&] { return context_of(window).tab_sessions()->size() == count; }, 5000);
  }
};

TEST_F(TabSessionsTest, ServiceKeepsTheNewestListAndReportsRefusals) {
  write(named_sessions_text({named("Work"), named("Home")}));
  TwBrowserWindow* window = window_with({});
  ASSERT_TRUE(cached(window, 2));
  AppContext& context = context_of(window);
  EXPECT_EQ(context.tab_session("id-Home")->name, "Home");
  // Ids are matched with their case, unlike names, where "alpha" and "Alpha" count as the same.
  EXPECT_FALSE(context.tab_session("id-home"));

  // Saves started at once run in turn, in any order; the list ends as the file does, whatever
  // order the results come back in.
  std::vector<std::string> outcomes;
  // The callback writes to a local vector, so the wait below must see all three results before the
  // test goes on.
  auto keep = [&](const TabSessionOutcome& outcome) { outcomes.push_back(outcome ? "ok" : outcome.error().message()); };
  context.save_tab_session("One", tabs_at({"file:///tmp"}), keep);
  // The spaces around the name are not part of it, so this save collides with the one above.
  // Whichever runs first is kept, the other is refused, and the sorted outcomes are the same
  // either way.
  context.save_tab_session(" One ", tabs_at({"file:///usr"}), keep);
  context.save_tab_session("Two", tabs_at({"file:///usr"}), keep);
  ASSERT_TRUE(wait_for([&] { return outcomes.size() == 3; }, 5000));
  // Sorting takes out the order of arrival. The refusal comes first because a capital "A" has a
  // smaller byte value than "ok".
  std::ranges::sort(outcomes);
  EXPECT_EQ(outcomes, (std::vector<std::string>{"A session with this name already exists. Choose another name.", "ok", "ok"}));
  // Two sessions from the file and two accepted saves.
  ASSERT_EQ(context.tab_sessions()->size(), 4u);
  std::vector<std::string> cached_names, disk_names;
  for (const auto& s : *context.tab_sessions()) cached_names.push_back(s.name);
  for (const auto& s : on_disk()) disk_names.push_back(s.name);
  EXPECT_EQ(cached_names, disk_names);
  // Readers keep the list they took; a change gives a new one.
  auto taken = context.tab_sessions();
  bool renamed = false;
  context.rename_tab_session("id-Work", "Office", {{}, [&](const std::optional<std::string>&) { renamed = true; }, {}});
  // The rename callback is not called here, so the wait looks at the cached list. The lookup still
  // works after the rename because a session keeps its id.
  ASSERT_TRUE(wait_for([&] { return context.tab_session("id-Work")->name == "Office"; }, 5000));
  // The list taken before the rename still says "Work" while the context already says "Office": a
  // change replaces the shared list and does not edit it in place.
  EXPECT_EQ(taken->front().name, "Work");
  EXPECT_FALSE(renamed);  // the asking dialog is gone: nothing is refilled
}

// A file that cannot be parsed reads as an empty list, but a save must not take it for one.
// Otherwise saving a single session would overwrite whatever the damaged file still holds.
TEST_F(TabSessionsTest, CorruptFileGivesNoSessionsAndRefusesSaving) {
  write("[not json");
  TwBrowserWindow* window = window_with({"file:///tmp"});
  settle();
  EXPECT_TRUE(context_of(window).tab_sessions()->empty());

  activate(window, "save-tab-session");
  TwDialog* dialog = dialog_titled("Save current tabs as session");
  ASSERT_NE(dialog, nullptr);
  WindowFixture::answer(dialog, "Save");
  ASSERT_TRUE(wait_for([&] { return !error_of(dialog).empty(); }, 5000));
  EXPECT_EQ(error_of(dialog), "The saved sessions could not be read.");
  // The same pointer shows that the dialog stayed open with its error, and was not closed and
  // opened again.
  EXPECT_EQ(dialog_titled("Save current tabs as session"), dialog);
  std::stringstream text;
  // The temporary stream lives until the end of this statement, long enough for its buffer to be
  // copied out.
  text << std::ifstream(file()).rdbuf();
  EXPECT_EQ(text.str(), "[not json");
}

TEST_F(TabSessionsTest, SaveDialogNamesAndSavesTheTabsOfWhenItOpened) {
  NamedSessions saved{named("Session 1"), named("session 2")};
  // The numbers are compared without regard to case, so "session 2" takes the 2 and 3 is the first
  // one free.
  EXPECT_EQ(first_free_session_name(saved), "Session 3");
  EXPECT_EQ(default_session_name(saved, 2), std::nullopt);

  // Off: nothing at all.
  TwBrowserWindow* off = window_with({"file:///tmp"}, [](Preferences& p) { p.named_tab_sessions = false; });
  activate(off, "save-tab-session");
  EXPECT_EQ(dialog_titled("Save current tabs as session"), nullptr);
  EXPECT_TRUE(BrowserWindow::of(off).last_toast().empty());
  gtk_window_destroy(GTK_WINDOW(off));
  // The window and the fixture's state both go before the next window opens, which must not run
  // with the feature switched off.
  state_.reset();

  TwBrowserWindow* window = window_with({"file:///tmp", "file:///usr"});
  // Read from the window and not assumed, because the message, the count after closing a tab and
  // the saved session are all compared with it.
  const std::size_t open_tabs = BrowserWindow::of(window).tabs().size();
  activate(window, "save-tab-session");
  TwDialog* dialog = dialog_titled("Save current tabs as session");
  ASSERT_NE(dialog, nullptr);
  const std::string message = gtk_label_get_text(Dialog::of(dialog).frame_state().message_label());
  EXPECT_EQ(message, "Saves the " + std::to_string(open_tabs) + " open tabs under a name, to open them again later.");
  GtkEntry* entry = entry_of(dialog);
  ASSERT_NE(entry, nullptr);
  // No sessions file has been written in this test, so the first number is free.
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "Session 1");
  EXPECT_EQ(gtk_entry_get_max_length(entry), 100);

  // A name of blanks counts as empty. The refusal leaves the dialog open, so the same entry is
  // used again further down.
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(entry), "   "));
  WindowFixture::answer(dialog, "Save");
  ASSERT_TRUE(wait_for([&] { return !error_of(dialog).empty(); }, 5000));
  EXPECT_EQ(error_of(dialog), "Type a name for the session.");

  // A tab closed meanwhile is still saved.
  activate(window, "close-tab");
  // The window now has one tab fewer than when the dialog opened, yet the file must hold the
  // earlier number. That tells a list taken on opening from one taken on saving.
  ASSERT_EQ(BrowserWindow::of(window).tabs().size(), open_tabs - 1);
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(entry), "Work"));
  WindowFixture::answer(dialog, "Save");
  ASSERT_TRUE(wait_for([&] { return dialog_titled("Save current tabs as session") == nullptr; }, 5000));
  EXPECT_EQ(BrowserWindow::of(window).last_toast(), "Tab session saved.");
  const NamedSessions disk = on_disk();
  ASSERT_EQ(disk.size(), 1u);
  EXPECT_EQ(disk.front().name, "Work");
  EXPECT_EQ(disk.front().session.tabs.size(), open_tabs);
  EXPECT_EQ(context_of(window).tab_sessions()->size(), 1u);
}

TEST_F(TabSessionsTest, SessionsWindowListsInNameOrder) {
  // The middle dot takes two bytes in UTF-8, so these 14 characters are 15 bytes. The rest of the
  // text is a date and is left out of the comparison.
  EXPECT_EQ(session_detail_text(named("a", 1, 0)).substr(0, 15), "1 tab · Saved ");
  EXPECT_TRUE(session_detail_text(named("a", 12, 0)).starts_with("12 tabs · Saved "));
  // A time too large to show as a date gives a dash. The next case, 2^63, does not fit a signed
  // 64-bit integer, so it also covers a value that would turn negative when converted.
  EXPECT_EQ(session_detail_text(named("a", 1, 300000000000ULL)), "1 tab · Saved —");
  EXPECT_EQ(session_detail_text(named("a", 1, std::uint64_t{1} << 63)), "1 tab · Saved —");

  // Empty: the placeholder, no list, no action.
  TwBrowserWindow* window = window_with({"file:///tmp"});
  activate(window, "manage-tab-sessions");
  TwDialog* empty = dialog_titled("Tab sessions");
  ASSERT_NE(empty, nullptr);
  GtkWidget* list = nullptr;
  std::vector<GtkButton*> actions;
  // Visits hidden widgets too, which is how the hidden list is found. A std::function is used
  // because the lambda has to call itself. Action buttons are told from other buttons by the
  // "bordered" class together with a tooltip.
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
    if (GTK_IS_LIST_BOX(w)) list = w;
    if (GTK_IS_BUTTON(w) && gtk_widget_has_css_class(w, "bordered") && gtk_widget_get_tooltip_text(w) != nullptr)
      actions.push_back(GTK_BUTTON(w));
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) walk(c);
  };
  walk(GTK_WIDGET(Dialog::of(empty).frame_state().body()));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(actions.size(), 6u);
  EXPECT_FALSE(gtk_widget_get_visible(list));
  for (GtkButton* b : actions) EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(b)));
  WindowFixture::answer(empty, "Close");
  ASSERT_TRUE(wait_for([&] { return dialog_titled("Tab sessions") == nullptr; }, 2000));

  // Names sort without regard to case, and names equal but for case keep the order they came in:
  // "Alpha" stays before "ALPHA", which byte order would turn round.
  auto order = sessions_in_name_order({named("beta"), named("Alpha"), named("alpha two"), named("ALPHA")});
  std::vector<std::string> names;
  for (const auto& s : order) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "ALPHA", "alpha two", "beta"}));
}

// A person picks a session by clicking its row.
void pick_row(GtkListBox* list, int index) {
  // The row is looked up at each call, since a rename or delete changes which session stands at an
  // index.
  GtkListBoxRow* row = gtk_list_box_get_row_at_index(list, index);
  // The selection follows the click through the main loop, hence the wait. A failed ASSERT leaves
  // only this helper: the calling test is marked as failed but goes on.
  ASSERT_TRUE(testing::press(GTK_WIDGET(row)));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_list_box_get_selected_row(list) == row; }, 3000));
}

// Builds the window from its parts instead of using the action, so that the row ids and the single
// buttons can be reached. The sessions are written out of name order on purpose.
TEST_F(TabSessionsTest, SessionsWindowRenamesDeletesAndReplaces) {
  write(named_sessions_text({named("beta"), named("Alpha"), named("Gone", 1)}));
  TwBrowserWindow* window = window_with({"file:///tmp"});
  ASSERT_TRUE(cached(window, 3));
  DialogParts parts = manage_tab_sessions_dialog(BrowserWindow::of(window));
  // No session is named to stay selected, so the first row is taken, which is "Alpha".
  refresh_tab_sessions_list(parts, std::nullopt);
  connect_tab_sessions_dialog(parts);
  Dialog::of(parts.dialog.get()).present();
  EXPECT_EQ(*parts.session_ids, (std::vector<std::string>{"id-Alpha", "id-beta", "id-Gone"}));
  EXPECT_EQ(parts.selected_session_id(), "id-Alpha");

  // Rename beta to Zeta: it stays selected at its new place.
  pick_row(parts.list.get(), 1);
  ASSERT_TRUE(testing::press(GTK_WIDGET(parts.button(SessionButton::Rename))));
  TwDialog* rename = dialog_titled("Rename session");
  ASSERT_NE(rename, nullptr);
  GtkEntry* entry = entry_of(rename);
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "beta");
  // Differs from the existing "Alpha" only in case and must be refused. The refusal keeps the
  // rename dialog open for the second try.
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(entry), "alpha"));
  WindowFixture::answer(rename, "Rename");
  ASSERT_TRUE(wait_for([&] { return !error_of(rename).empty(); }, 5000));
  EXPECT_EQ(error_of(rename), "A session with this name already exists. Choose another name.");
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(entry), "Zeta"));
  WindowFixture::answer(rename, "Rename");
  ASSERT_TRUE(wait_for([&] { return dialog_titled("Rename session") == nullptr; }, 5000));
  // A rename changes the name and not the id: "id-beta" now stands last because "Zeta" sorts after
  // "Gone".
  EXPECT_EQ(*parts.session_ids, (std::vector<std::string>{"id-Alpha", "id-Gone", "id-beta"}));
  EXPECT_EQ(parts.selected_session_id(), "id-beta");

  // Another program removed "Gone": deleting it says so and the question stays.
  ASSERT_TRUE(delete_named_session(folder_, "id-Gone"));
  pick_row(parts.list.get(), 1);
  ASSERT_TRUE(testing::press(GTK_WIDGET(parts.button(SessionButton::Delete))));
  TwDialog* remove = dialog_titled("Delete session");
  ASSERT_NE(remove, nullptr);
  WindowFixture::answer(remove, "Delete");
  ASSERT_TRUE(wait_for([&] { return !error_of(remove).empty(); }, 5000));
  EXPECT_EQ(error_of(remove), "This session no longer exists.");
  WindowFixture::answer(remove, "Cancel");

  // Deleting selects the first row afterwards.
  pick_row(parts.list.get(), 2);
  ASSERT_TRUE(testing::press(GTK_WIDGET(parts.button(SessionButton::Delete))));
  remove = dialog_titled("Delete session");
  ASSERT_NE(remove, nullptr);
  WindowFixture::answer(remove, "Delete");
  ASSERT_TRUE(wait_for([&] { return dialog_titled("Delete session") == nullptr; }, 5000));
  EXPECT_EQ(parts.selected_session_id(), "id-Alpha");
  EXPECT_EQ(on_disk().size(), 1u);

  // Replace with folders that cannot open: the window keeps its tabs and the error line says so.
  const std::size_t before = BrowserWindow::of(window).tabs().size();
  // An empty session has no tab to open, so the call reports failure and the window must not lose
  // the tabs it has.
  EXPECT_FALSE(replace_tabs_with_session(BrowserWindow::of(window), WindowSession{}));
  EXPECT_EQ(BrowserWindow::of(window).tabs().size(), before);
  // Replace with Alpha: its one tab stays, the window's own tabs close.
  ASSERT_TRUE(testing::press(GTK_WIDGET(parts.button(SessionButton::Replace))));
  ASSERT_TRUE(wait_for([&] { return dialog_titled("Tab sessions") == nullptr; }, 5000));
  EXPECT_EQ(BrowserWindow::of(window).tabs().size(), 1u);
}

TEST_F(TabSessionsTest, OpeningBySessionIdFromTheTabMenu) {
  write(named_sessions_text({named("Two", 2)}));
  TwBrowserWindow* window = window_with({});
  ASSERT_TRUE(cached(window, 1));
  auto windows = [this] { return g_list_length(gtk_application_get_windows(app_)); };
  const guint before = windows();
  activate_text(window, "open-tab-session", "no-such-id");
  EXPECT_EQ(windows(), before);
  // An installed update waiting for its restart opens no further window, a session's neither.
  Updates& updates = Updates::of(AppContext::of(BrowserWindow::of(window).context()).updates());
  // Set by hand to stand for an installed update. It has to go back to Idle below before a session
  // may open a window again.
  updates.put_service_state(ServiceState::RestartRequired);
  activate_text(window, "open-tab-session", "id-Two");
  EXPECT_EQ(windows(), before);
  EXPECT_EQ(BrowserWindow::of(window).last_toast(), "Finish the application update and restart before opening another window.");
  updates.put_service_state(ServiceState::Idle);
  activate_text(window, "open-tab-session", "id-Two");
  ASSERT_EQ(windows(), before + 1);
  // GTK lists an application's windows with the most recently focused one first, so the new window
  // is expected at the head. The check below makes sure it is not the old one.
  auto* opened = TW_BROWSER_WINDOW(gtk_application_get_windows(app_)->data);
  ASSERT_NE(opened, window);
  EXPECT_EQ(BrowserWindow::of(opened).tabs().size(), 2u);

  // Off: the Tab sessions window does not open.
  gtk_window_destroy(GTK_WINDOW(opened));
  state_.reset();
  TwBrowserWindow* off = window_with({}, [](Preferences& p) { p.named_tab_sessions = false; });
  activate(off, "manage-tab-sessions");
  EXPECT_EQ(dialog_titled("Tab sessions"), nullptr);
}

// The 3-second check builds the session text only when a tab's history, place, selection or
// scroll moved; every such change still reaches session.json.
TEST_F(TabSessionsTest, PeriodicCheckNoticesEveryChangeOfATab) {
  TwBrowserWindow* window = window_with({"file:///tmp", "file:///usr"}, [](Preferences& p) { p.restore_session = true; });
  BrowserWindow& browser = BrowserWindow::of(window);
  const std::filesystem::path session = folder_ / "session.json";
  // A write runs on a worker and flushes the folder, which on a busy disk takes seconds: a
  // real one gets a long wait (it ends when the file lands), a skipped one a few frames.
  // What is written must be the text a full build of the window makes, whatever was kept.
  auto written = [&](int ms = 20000) {
    save_session_if_changed(browser);
    const bool out = wait_for([&] { return std::filesystem::exists(session); }, ms);
    if (out) {
      std::ifstream in(session);
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      EXPECT_EQ(text, session_json_text(SessionSnapshot{{collect_window_session(browser)->to_json().dump()}, 0}));
    }
    // Removing the file makes its existence the sign of the next write. It also shows that a check
    // compares with what it last saved and not with the disk: a missing file alone brings no new
    // write.
    std::filesystem::remove(session);
    return out;
  };
  ASSERT_TRUE(written());
  EXPECT_FALSE(written(300));
  // This pointer is used again after more tabs have been opened, so the test also relies on a
  // tab's state staying at its address when others are added.
  TabState* background = browser.tabs().find(browser.tabs().tabs().front()->id);
  ASSERT_NE(background, nullptr);
  // The changes run in this order and build on each other: going back to entry 0 is a change only
  // because the visit before it added an entry. The second selection has as many items as the
  // first, so comparing counts alone would miss it.
  struct Change {
    const char* what;
    std::function<void()> apply;
  } changes[] = {
      {"visit", [&] { background->history.visit("file:///var"); }},
      {"back", [&] { background->history.go_to(0); }},
      {"scroll", [&] { background->pending_scroll = 42.0; }},
      {"selection", [&] { background->selection = {"file:///var/log"}; }},
      {"selection of the same size", [&] { background->selection = {"file:///var/lib"}; }},
      {"a tab at the end", [&] { EXPECT_EQ(open_in_new_tab(browser, "file:///etc", true, true), std::nullopt); }},
      {"a tab in front, made active", [&] { EXPECT_EQ(open_in_new_tab(browser, "file:///opt", false, false), std::nullopt); }},
      {"a visit of the tab in front", [&] { browser.tabs().active_tab()->history.visit("file:///srv"); }},
  };
  for (const Change& change : changes) {
    change.apply();
    EXPECT_TRUE(written()) << change.what;
    EXPECT_FALSE(written(300)) << change.what;
  }
  // A write that fails is tried again at the next check, though nothing changed since.
  std::filesystem::create_directories(session / "in-the-way");
  // A directory with an entry in it now stands at the path of session.json, so the file can be
  // neither written nor put in its place.
  background->history.visit("file:///mnt");
  // Its warning comes in the same turn that marks the text for the next check.
  bool failed = false;
  const guint handler = g_log_set_handler(
      "tidewell", G_LOG_LEVEL_WARNING,
      +[](const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
        if (g_str_has_prefix(message, "The open tabs could not be saved")) *static_cast<bool*>(data) = true;
      },
      &failed);
  save_session_if_changed(browser);
  EXPECT_TRUE(wait_for([&] { return failed; }, 20000));
  // The handler holds the address of a local variable, so it has to be removed before the test
  // returns.
  g_log_remove_handler("tidewell", handler);
  std::filesystem::remove_all(session);
  // Nothing has changed since the failed write, so only a text still marked as unsaved can bring
  // this one about.
  EXPECT_TRUE(written());
  EXPECT_FALSE(written(300));
}

// The save runs on a worker that holds nothing of the window: a window closed while its save
// is under way is torn down at once, here on the main thread, and the save still lands. (A
// worker holding the window would drop the last reference on its own thread.)
TEST_F(TabSessionsTest, AWindowClosedWhileItsSaveRunsGoesAtOnceOnTheMainThread) {
  TwBrowserWindow* window = window_with({"file:///tmp", "file:///usr"}, [](Preferences& p) { p.restore_session = true; });
  const std::filesystem::path session = folder_ / "session.json";
  std::filesystem::remove(session);
  struct Gone {
    bool gone = false;
    GThread* thread = nullptr;
  } gone;
  // A weak notify does not keep the window alive. It runs while the object is being disposed of,
  // on the thread that dropped the last reference, and that thread is what the test wants to know.
  const GWeakNotify noted = +[](gpointer data, GObject*) {
    auto* g = static_cast<Gone*>(data);
    g->gone = true;
    g->thread = g_thread_self();
  };
  g_object_weak_ref(G_OBJECT(window), noted, &gone);
  save_session_if_changed(BrowserWindow::of(window));
  gtk_window_destroy(GTK_WINDOW(window));
  // No main loop turn has run since the window was destroyed, so a reference held by the running
  // save would show here.
  EXPECT_TRUE(gone.gone) << "nothing but the window's own owners holds it";
  // If the window is still alive after the wait, the notify is withdrawn before returning, because
  // it points at a local variable.
  if (!wait_for([&] { return gone.gone; }, 5000)) return g_object_weak_unref(G_OBJECT(window), noted, &gone);
  EXPECT_EQ(gone.thread, g_thread_self());
  EXPECT_TRUE(wait_for([&] { return std::filesystem::exists(session); }, 5000));
}

}  // namespace
}  // namespace tw
