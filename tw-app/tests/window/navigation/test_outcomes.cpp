// How the end of an opening reaches the user: a dialog in the tab in front, the toast for a tab
// left behind, and broken shortcuts explained, with the offer to delete the shortcut.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>

#include "tw-app/application/requests.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/integration/desktop_integration.hpp"
#include "tw-app/tests/window/navigation/dialogs.hpp"
#include "tw-app/tests/window/navigation/held_queries.hpp"
#include "tw-app/tests/window/navigation/show_in_folder_call.hpp"
#include "tw-app/tests/window/picker_request.hpp"
#include "tw-app/open_with/open_with_dialog.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/item_cells.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/actions/properties.hpp"
#include "tw-app/window/activation/activation.hpp"
#include "tw-app/window/archive_formats.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-app/window/activation/outcome.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/home_page/home_page.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/recycle_bin/recycle_bin.hpp"
#include "tw-core/system_error/system_error.hpp"
#include "tw-app/window/navigation/typed_address.hpp"
#include "tw-core/places/known_folders.hpp"
#include "tw-app/window/picker/picker_request.hpp"
#include "tw-core/integration/dialog_folders.hpp"
#include "tw-core/integration/file_chooser_bus.hpp"
#include "tw-app/window/recycle_bin_place.hpp"
#include "tw-app/window/file_ops/archive_tasks.hpp"
#include "tw-app/window/slow_location/slow_location.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"

namespace tw {
namespace {

// Set while a test watches the main thread; the files it flushed to disk meanwhile.
std::atomic<GThread*> watched_thread{nullptr};
std::mutex flushed_lock;
std::vector<std::string> flushed_on_main;

}  // namespace
}  // namespace tw

// Every flush of the program goes through here before the C library's own.
extern "C" int fsync(int fd) {
  using Sync = int (*)(int);
  static const Sync real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
  if (GThread* main = tw::watched_thread.load(); main != nullptr && g_thread_self() == main) {
    char target[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    std::lock_guard hold(tw::flushed_lock);
    tw::flushed_on_main.emplace_back(target, length > 0 ? std::size_t(length) : 0);
  }
  return real(fd);
}

namespace tw {
namespace {

namespace fs = std::filesystem;

using testing::texts_of;

class Outcomes : public WindowFixture {
 protected:
  TwBrowserWindow* open_at(const fs::path& folder) {
    AppContext& context = build();
    TwBrowserWindow* window = context.new_window(app_, uri_of(folder));
    EXPECT_NE(window, nullptr);
    return window;
  }
  // Another program's Open dialog proposing `folder`; its request answers nobody.
  static FileChooserRequest open_file_request(const fs::path& folder, const std::string& app = "") {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(folder.c_str()));
    auto parsed = parse_chooser_options("OpenFile", "", g_variant_builder_end(&options));
    EXPECT_TRUE(parsed);
    if (!parsed) return {};
    auto portal = std::make_shared<PortalRequest>(*parsed, ":1.1", Ref<GDBusConnection>(), PortalReplySender(nullptr, nullptr));
    return {*parsed, app, "", app.empty() ? std::nullopt : std::optional(app), portal};
  }
  // Shows the window at that size with the keyboard in it, as a person's click on it does.
  bool present_focused(TwBrowserWindow* window, const std::string& title, int width, int height) {
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_window_present(GTK_WINDOW(window));
    return wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }) &&
           testing::xdotool("search --sync --name '^" + title + "$' windowfocus --sync") &&
           wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); });
  }
  // Shows the window with the keyboard in it and selects the one item of its folder with Home.
  bool select_only_item(TwBrowserWindow* window, const std::string& title, const fs::path& item) {
    if (!present_focused(window, title, 900, 600)) return false;
    FolderPane& pane = FolderPane::of(active_pane(BrowserWindow::of(window)));
    if (!wait_until([&] { return pane.listed_address() == uri_of(item.parent_path()) && pane.item_count() == 1; }))
      return false;
    pane.focus_items();
    testing::wait_for([] { return false; }, 300);
    return testing::xdotool("key --clearmodifiers Home") &&
           wait_until([&] { return pane.selected_uris() == std::vector{uri_of(item)}; });
  }
  static Entry entry_named(const fs::path& path) {
    Entry entry;
    entry.uri = uri_of(path);
    entry.name = path.filename().string();
    return entry;
  }
};

TEST_F(Outcomes, TheTabInFrontGetsADialogAndATabLeftBehindTheToast) {
  fs::create_directories(folder_ / "docs");
  TwBrowserWindow* window = open_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  const TabId front = *w.tabs().active();
  const Entry note = entry_named(folder_ / "docs" / "note.txt");

  apply_activation_outcome(w, front, note, OutcomeFailed{"The disk is full."});
  ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown_dialog())), "Could not open the item");
  EXPECT_NE(texts_of(shown_dialog()).find("The disk is full."), std::string::npos);
  gtk_window_destroy(GTK_WINDOW(shown_dialog()));

  apply_activation_outcome(w, front, note, OutcomeMissing{});
  ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown_dialog())), "Item Not Found");
  const std::string docs = (folder_ / "docs").string();
  EXPECT_NE(texts_of(shown_dialog()).find("This is no longer located in " + docs + ". Verify"), std::string::npos)
      << texts_of(shown_dialog());
  gtk_window_destroy(GTK_WINDOW(shown_dialog()));
  // At a root there is no folder to name; the sentence stays.
  EXPECT_NE(missing_item_text(w, "file:///").find("located in ."), std::string::npos);

  // The user moved to another tab meanwhile: the toast tells, and no dialog opens.
  ASSERT_EQ(open_in_new_tab(w, uri_of(folder_ / "docs"), false, true), std::nullopt);
  apply_activation_outcome(w, front, note, OutcomeFailed{no_application_text()});
  EXPECT_EQ(w.last_toast(), "Could not open note.txt: " + no_application_text());
  apply_activation_outcome(w, front, note, OutcomeMissing{});
  EXPECT_EQ(w.last_toast(), "Could not open note.txt: Could not find this item");
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(shown_dialog(), nullptr);

  // A folder opened for that tab is recorded in its history; the tab in front stays where it is.
  const std::string in_front = w.current_location();
  apply_activation_outcome(w, front, note, OutcomeNavigate{uri_of(folder_ / "docs")});
  EXPECT_EQ(w.tabs().find(front)->history.current().address, uri_of(folder_ / "docs"));
  EXPECT_EQ(w.current_location(), in_front);
}

// A file no application takes: the Open with dialog opens for it, so the user can choose one,
// instead of nothing happening.
TEST_F(Outcomes, AFileNoApplicationOpensIsExplained) {
  const fs::path blob = folder_ / "data.tw-no-such-kind";
  std::ofstream(blob, std::ios::binary) << std::string("\x01\x02\x03\x00\xff", 5);
  TwBrowserWindow* window = open_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(active_pane(w)).listed_address() == uri_of(folder_); }));
  Entry entry = entry_named(blob);
  entry.kind = EntryKind::File;
  activate_entry(w, entry);
  TwOpenWithDialog* chooser = nullptr;
  ASSERT_TRUE(wait_until([&] {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      auto* shown = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
      if (TW_IS_OPEN_WITH_DIALOG(shown) && gtk_widget_get_visible(shown)) chooser = TW_OPEN_WITH_DIALOG(shown);
      g_object_unref(shown);
    }
    return chooser != nullptr;
  }));
  EXPECT_STREQ(gtk_label_get_text(open_with_dialog::parts(chooser).heading),
               "Select an app to open this .tw-no-such-kind file");
  gtk_window_destroy(GTK_WINDOW(chooser));
}

// After "Item Not Found" the item's rows leave the Recent section of the home page; the last
// one leaves the section's empty text, and Favorites keep theirs.
TEST_F(Outcomes, AMissingItemLeavesTheRecentFilesOfTheHomePage) {
  TwBrowserWindow* window = open_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  // tw:home resolves to the home folder unless Quick access is the start page: show it directly.
  FolderPane::of(active_pane(w)).show_landing("tw:home");
  GtkBox* landing = FolderPane::of(active_pane(w)).landing();
  ASSERT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(landing), "home"));
  const std::string gone = uri_of(folder_ / "gone.txt"), kept = uri_of(folder_ / "kept.txt");
  // The two lists as the page draws them: a header, then the rows by their addresses.
  auto section = [&](const char* css_class, std::vector<std::string> uris) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_add_css_class(box, css_class);
    gtk_box_append(GTK_BOX(box), gtk_label_new("Name"));
    GtkWidget* flow = gtk_flow_box_new();
    for (const std::string& uri : uris) {
      GtkWidget* row = gtk_flow_box_child_new();
      gtk_widget_set_name(row, uri.c_str());
      gtk_flow_box_append(GTK_FLOW_BOX(flow), row);
    }
    gtk_box_append(GTK_BOX(box), flow);
    gtk_box_append(landing, box);
    return box;
  };
  GtkWidget* recent = section("home-recent", {gone, kept});
  GtkWidget* favorites = section("home-favorites", {gone});
  auto texts = [](GtkWidget* box) {
    std::string out;
    testing::collect_texts(box, out);
    return out;
  };
  auto rows = [](GtkWidget* box) {
    int n = 0;
    for (GtkWidget* c = gtk_widget_get_first_child(gtk_widget_get_last_child(box)); c; c = gtk_widget_get_next_sibling(c)) ++n;
    return n;
  };

  apply_activation_outcome(w, *w.tabs().active(), entry_named(folder_ / "gone.txt"), OutcomeMissing{});
  ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }));
  EXPECT_EQ(rows(recent), 2) << "nothing changes before the message is closed";
  answer(shown_dialog(), "OK");
  ASSERT_TRUE(wait_until([&] { return rows(recent) == 1; }));
  EXPECT_EQ(rows(favorites), 1);

  refresh_home_recent(w, kept);
  EXPECT_EQ(texts(recent), "Files you open recently show here.\n") << "the header went with the last row";
  EXPECT_EQ(texts(favorites), "Name\n");
}

// Remove from Recent takes the item out of the recent files and of the home page's Recent
// rows; an address the recent files no longer hold counts as removed, with nothing toasted.
TEST_F(Outcomes, RemoveFromRecentTakesTheItemOffTheHomePageAndAMissingOneIsNoFailure) {
  TwBrowserWindow* window = open_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane::of(active_pane(w)).show_landing("tw:home");
  GtkBox* landing = FolderPane::of(active_pane(w)).landing();
  const std::string listed = uri_of(folder_ / "listed.txt"), unknown = uri_of(folder_ / "never-opened.txt");
  GtkRecentManager* manager = gtk_recent_manager_get_default();
  ASSERT_TRUE(testing::add_recent_file(listed));
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(box, "home-recent");
  gtk_box_append(GTK_BOX(box), gtk_label_new("Name"));
  GtkWidget* flow = gtk_flow_box_new();
  // A third row keeps the list from emptying (that replaces it with the section's empty text).
  for (const std::string& uri : {listed, unknown, uri_of(folder_ / "stays.txt")}) {
    GtkWidget* row = gtk_flow_box_child_new();
    gtk_widget_set_name(row, uri.c_str());
    gtk_flow_box_append(GTK_FLOW_BOX(flow), row);
  }
  gtk_box_append(GTK_BOX(box), flow);
  gtk_box_append(landing, box);
  auto rows = [&] {
    int n = 0;
    for (GtkWidget* c = gtk_widget_get_first_child(flow); c; c = gtk_widget_get_next_sibling(c)) ++n;
    return n;
  };

  const std::size_t toasts = w.toasts().size();
  for (const std::string& uri : {listed, unknown}) {
    const int before = rows();
    g_action_group_activate_action(G_ACTION_GROUP(window), "remove-from-recent", g_variant_new_string(uri.c_str()));
    EXPECT_EQ(rows(), before - 1) << uri;
    EXPECT_EQ(w.toasts().size(), toasts) << w.last_toast();
  }
  EXPECT_FALSE(gtk_recent_manager_has_item(manager, listed.c_str()));
  EXPECT_EQ(rows(), 1);
}

// Opened with Return, a link whose target moved away asks, and "Yes" deletes the link itself for
// good: nothing reaches the Recycle Bin and nothing else is asked.
TEST_F(Outcomes, ABrokenLinkIsDeletedForGoodOnYes) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path folder = folder_ / "links";
  fs::create_directories(folder);
  std::ofstream(folder / "kept.txt") << "x";
  fs::create_symlink(folder / "moved-away.txt", folder / "shortcut");
  TwBrowserWindow* window = open_at(folder);
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_title(GTK_WINDOW(window), "tw-broken-link");
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  FolderPane& pane = FolderPane::of(active_pane(w));
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == uri_of(folder) && pane.item_count() == 2; }));
  ASSERT_TRUE(testing::xdotool("search --sync --name '^tw-broken-link$' windowfocus --sync"));
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); }));
  pane.focus_items();
  testing::wait_for([] { return false; }, 300);
  // The link sorts after kept.txt: End reaches it.
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers End"));
  ASSERT_TRUE(wait_until([&] { return pane.selected_uris() == std::vector{uri_of(folder / "shortcut")}; }));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
  ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }));
  TwDialog* dialog = shown_dialog();
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Problem with Shortcut");
  EXPECT_NE(texts_of(dialog).find("The item ‘moved-away.txt’ that this shortcut refers to"), std::string::npos)
      << texts_of(dialog);
  answer(dialog, "Yes");
  EXPECT_TRUE(wait_until([&] { return !fs::is_symlink(fs::symlink_status(folder / "shortcut")); }, 10000));
  EXPECT_TRUE(wait_until([&] { return pane.item_count() == 1; }));
  EXPECT_EQ(shown_dialog(), nullptr) << texts_of(shown_dialog());
  const fs::path trash = fs::path(g_get_user_data_dir()) / "Trash" / "files" / "shortcut";
  EXPECT_FALSE(fs::exists(fs::symlink_status(trash))) << "the link went to the Recycle Bin";
  EXPECT_TRUE(fs::exists(folder / "kept.txt"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "moved-away.txt")));
}

// An item opened in one tab whose answer comes after the user chose another tab: an archive
// that would open inline is dropped (the tab in front keeps its place), and a folder goes into
// the tab left behind, which forgets its old rows until it is shown again. The item's query is
// held while the user switches, as on a disk that answers slowly.
TEST_F(Outcomes, AnItemOpenedInATabLeftBehindNeverMovesTheTabInFront) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path share = folder_ / "share";
  fs::create_directories(share / "inner");
  fs::create_directories(folder_ / "other");
  ASSERT_EQ(std::system(("python3 -c \"import zipfile; zipfile.ZipFile('" + (share / "pack.zip").string() +
                         "', 'w').writestr('a.txt', 'a')\"").c_str()),
            0);
  TwBrowserWindow* window = open_at(share);
  BrowserWindow& w = BrowserWindow::of(window);
  const TabId first = *w.tabs().active();
  ASSERT_EQ(open_in_new_tab(w, uri_of(folder_ / "other"), true, true), std::nullopt);
  const TabId second = w.tabs().tabs().back()->id;
  ASSERT_NE(first, second);
  ASSERT_TRUE(present_focused(window, "tw-left-behind", 900, 600));
  TwTabStrip* strip = w.parts().tab_strip;
  auto click_tab = [&](TabId id) {
    GtkWidget* tab = TabStrip::tab_widget(strip, id);
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(tab) && gtk_widget_get_width(tab) > 0; }));
    ASSERT_TRUE(testing::xdotool("mousemove " + testing::screen_centre(tab) + " click 1"));
    ASSERT_TRUE(wait_until([&] { return w.tabs().active() == id; }));
  };
  auto pane = [&]() -> FolderPane& { return FolderPane::of(active_pane(w)); };
  // Opens the first tab's item reached by `key` while its query is held, and chooses the
  // second tab before it is answered.
  auto open_and_leave = [&](const char* key, const fs::path& item) {
    ASSERT_TRUE(wait_until([&] { return pane().listed_address() == uri_of(share) && pane().item_count() == 2; }));
    pane().focus_items();
    testing::wait_for([] { return false; }, 300);
    ASSERT_TRUE(testing::xdotool(std::string("key --clearmodifiers ") + key));
    ASSERT_TRUE(wait_until([&] { return pane().selected_uris() == std::vector{uri_of(item)}; }));
    testing::QueryHold slow_disk(share);
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
    ASSERT_TRUE(wait_until([&] { return w.tabs().find(first)->activation_busy; }));
    click_tab(second);
    slow_disk.answer();
    ASSERT_TRUE(wait_until([&] { return !w.tabs().find(first)->activation_busy; }));
    testing::wait_for([] { return false; }, 500);
  };

  open_and_leave("End", share / "pack.zip");
  EXPECT_EQ(w.tabs().active(), second);
  EXPECT_EQ(w.current_location(), uri_of(folder_ / "other"));
  EXPECT_EQ(w.tabs().find(second)->history.entries().size(), 1u);
  EXPECT_EQ(w.tabs().find(first)->history.current().address, uri_of(share));

  click_tab(first);
  open_and_leave("Home", share / "inner");
  EXPECT_EQ(w.current_location(), uri_of(folder_ / "other"));
  ASSERT_TRUE(wait_until([&] { return w.tabs().find(first)->history.current().address == uri_of(share / "inner"); }));
  const TabState& left = *w.tabs().find(first);
  EXPECT_EQ(left.load.state, TabLoadState::NeverListed);
  TwFolderPane* behind = tab_slot_pane(w, left);
  ASSERT_NE(behind, nullptr);
  EXPECT_EQ(FolderPane::of(behind).item_count(), 0u) << "the rows of the folder it left are kept";
  // Shown again, it reads its new place.
  click_tab(first);
  EXPECT_TRUE(wait_until([&] {
    return pane().listed_address() == uri_of(share / "inner") && w.tabs().find(first)->load.state == TabLoadState::Listed;
  }));
  // In the tab in front the same archive opens as a folder.
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers alt+Left"));
  ASSERT_TRUE(wait_until([&] { return pane().listed_address() == uri_of(share) && pane().item_count() == 2; }));
  pane().focus_items();
  testing::wait_for([] { return false; }, 300);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers End"));
  ASSERT_TRUE(wait_until([&] { return pane().selected_uris() == std::vector{uri_of(share / "pack.zip")}; }));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
  EXPECT_TRUE(wait_until([&] { return w.current_location() == collapse_slashes(ZipLocation{uri_of(share / "pack.zip"), ""}); }))
      << w.current_location();
}

TEST_F(Outcomes, TypedTextIsCheckedBeforeTheWindowActsOnIt) {
  fs::create_directories(folder_ / "docs" / "inner");
  std::ofstream(folder_ / "docs" / "report.txt") << "x";
  TwBrowserWindow* window = open_at(folder_ / "docs");
  BrowserWindow& w = BrowserWindow::of(window);
  auto pane = [&]() -> FolderPane& { return FolderPane::of(active_pane(w)); };

  // A web address goes to the browser; the pane stays.
  open_typed_address(w, "  https://example.org/x  ", false);
  EXPECT_NE(std::ranges::find(w.toasts(), "Opening https://example.org/x in your web browser."), w.toasts().end());
  EXPECT_EQ(w.current_location(), uri_of(folder_ / "docs"));

  // A folder below the active one, typed by its name.
  open_typed_address(w, "inner", false);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(folder_ / "docs" / "inner"); }));

  // A file named from elsewhere is shown selected in its folder.
  open_typed_address(w, (folder_ / "docs" / "report.txt").string(), true);
  ASSERT_TRUE(wait_until([&] {
    return w.current_location() == uri_of(folder_ / "docs") &&
           pane().selected_uris() == std::vector<std::string>{uri_of(folder_ / "docs" / "report.txt")};
  }));

  // A name that leads nowhere: the message box, then the text back in the address bar.
  open_typed_address(w, "nowhere-at-all", false);
  ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }));
  EXPECT_NE(texts_of(shown_dialog()).find(cannot_find_address_text("nowhere-at-all")), std::string::npos);
  EXPECT_EQ(cannot_find_address_text("x"), "Tidewell can’t find ‘x’. Check the spelling and try again.");
  answer(shown_dialog(), "OK");
  EXPECT_TRUE(wait_until([&] {
    return std::string(gtk_editable_get_text(GTK_EDITABLE(AddressBar::entry(w.parts().address_bar)))) == "nowhere-at-all";
  }));
  EXPECT_EQ(w.current_location(), uri_of(folder_ / "docs"));
}

// Typed in the address bar with the real keys, a path that runs through a file fails its check
// for another reason than a missing item: the toast gives the user's sentence for it, not GIO's
// message with the path.
TEST_F(Outcomes, ATypedPathThatFailsItsCheckIsToldInTheUsersWords) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  fs::create_directories(folder_ / "typed");
  std::ofstream(folder_ / "typed" / "note.txt") << "x";
  TwBrowserWindow* window = open_at(folder_ / "typed");
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); }));
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(active_pane(w)).item_count() == 1; }));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+l"));
  ASSERT_TRUE(wait_until([&] { return AddressBar::entry_has_focus(w.parts().address_bar); }));
  const fs::path typed = folder_ / "typed" / "note.txt" / "inner";
  ASSERT_TRUE(testing::xdotool("type --delay 10 '" + typed.string() + "'"));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
  ASSERT_TRUE(wait_until([&] { return !w.toasts().empty(); })) << "nothing was said";
  GError* expected = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_DIRECTORY, "Not a directory");
  const std::string sentence = gio_error_text(expected).message();
  EXPECT_EQ(w.last_toast(), sentence);
  EXPECT_EQ(w.last_toast().find(typed.string()), std::string::npos) << w.last_toast();
  EXPECT_EQ(w.current_location(), uri_of(folder_ / "typed"));
}

// Ctrl+L, a half-typed folder of the home folder and Enter, with the real keys while the
// suggestion of the whole name shows: the half name is no place, so the message box says so, and
// after OK the typed text is back in the address bar for correcting.
TEST_F(Outcomes, EnterOnAHalfTypedNameSaysItIsNotFound) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path home = g_get_home_dir();
  fs::create_directories(home / "Documents");
  fs::create_directories(folder_ / "here");
  TwBrowserWindow* window = open_at(folder_ / "here");
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); }));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+l"));
  ASSERT_TRUE(wait_until([&] { return AddressBar::entry_has_focus(w.parts().address_bar); }));
  ASSERT_TRUE(testing::xdotool("type --delay 40 '~/Docu'"));
  ASSERT_TRUE(wait_until([&] { return AddressBar::suggestions_shown(w.parts().address_bar); }, 10000))
      << "no suggestion for the half name";
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
  ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }, 10000))
      << "nothing was said; toasts: " << ::testing::PrintToString(w.toasts());
  EXPECT_NE(texts_of(shown_dialog()).find(cannot_find_address_text("~/Docu")), std::string::npos)
      << texts_of(shown_dialog());
  answer(shown_dialog(), "OK");
  EXPECT_TRUE(wait_until([&] {
    return std::string(gtk_editable_get_text(GTK_EDITABLE(AddressBar::entry(w.parts().address_bar)))) == "~/Docu";
  }));
  EXPECT_EQ(w.current_location(), uri_of(folder_ / "here"));
}

// A place name is an item of the active folder first; the place it names is the fallback.
TEST_F(Outcomes, ATypedPlaceNameFindsAFolderOfThatNameFirst) {
  fs::create_directories(folder_ / "with" / "Network");
  fs::create_directories(folder_ / "without");
  TwBrowserWindow* window = open_at(folder_ / "with");
  BrowserWindow& w = BrowserWindow::of(window);
  open_typed_address(w, "Network", false);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(folder_ / "with" / "Network"); }));
  ASSERT_EQ(w.navigate_to(uri_of(folder_ / "without")), std::nullopt);
  open_typed_address(w, "Network", false);
  EXPECT_TRUE(wait_until([&] { return w.current_location() == "network:///"; }));
  EXPECT_EQ(shown_dialog(), nullptr) << "a place name that is no item here is not reported missing";
}

// A place that must be mounted first and whose mount fails ends in the failure dialog, once.
TEST_F(Outcomes, AFailedMountEndsTheOpeningWithItsError) {
  TwBrowserWindow* window = open_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  Entry entry;
  entry.uri = "sftp://127.0.0.1:1/folder";  // nothing listens on port 1
  entry.name = "folder";
  entry.kind = EntryKind::Directory;
  entry.is_dir = true;
  activate_entry(w, std::move(entry));
  ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }, 20000));
  EXPECT_NE(texts_of(shown_dialog()).find("Could not open the item"), std::string::npos);
  answer(shown_dialog(), "OK");
  EXPECT_TRUE(wait_until([&] { return !w.tabs().active_tab()->activation_busy; }));
  EXPECT_EQ(w.current_location(), uri_of(folder_));
}

// A shortcut whose target answers slowly, as on a disk that takes its time: the opening holds
// the tab until it has ended, so a second Return starts nothing, and once the user went up in
// that tab meanwhile the late answer moves the tab nowhere.
TEST_F(Outcomes, AShortcutAnsweredLateNeverMovesATabTheUserMovedOn) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path links = folder_ / "links", targets = folder_ / "targets";
  fs::create_directories(links);
  fs::create_directories(targets / "far");
  fs::create_symlink(targets / "far", links / "jump");
  TwBrowserWindow* window = open_at(links);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(select_only_item(window, "tw-late-shortcut", links / "jump"));
  auto pane = [&]() -> FolderPane& { return FolderPane::of(active_pane(w)); };
  testing::QueryHold slow_disk(targets);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
  ASSERT_TRUE(wait_until([] { return testing::held_query_count() == 1; })) << "the link's target was never asked about";
  EXPECT_TRUE(w.tabs().active_tab()->activation_busy);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
  testing::wait_for([] { return false; }, 500);
  EXPECT_EQ(testing::held_query_count(), 1u) << "a second opening started while the first one waited";

  ASSERT_TRUE(testing::xdotool("key --clearmodifiers alt+Up"));
  ASSERT_TRUE(wait_until([&] { return pane().listed_address() == uri_of(folder_); }));
  slow_disk.answer();
  testing::wait_for([] { return false; }, 1000);
  EXPECT_EQ(w.current_location(), uri_of(folder_));
  EXPECT_EQ(w.tabs().active_tab()->history.current().address, uri_of(folder_));
  EXPECT_FALSE(w.tabs().active_tab()->activation_busy);
  EXPECT_EQ(shown_dialog(), nullptr) << texts_of(shown_dialog());
}

// A desktop link to a web page that no browser takes: the failure is the opening's, told in
// the failure dialog of the tab in front, not only in a passing toast.
TEST_F(Outcomes, AWebLinkNoBrowserTakesEndsInTheFailureDialog) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path links = folder_ / "weblinks";
  fs::create_directories(links);
  std::ofstream(links / "site.desktop") << "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.invalid/page\n";
  TwBrowserWindow* window = open_at(links);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(select_only_item(window, "tw-web-link", links / "site.desktop"));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
  ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }, 20000)) << w.last_toast();
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown_dialog())), "Could not open the item");
  answer(shown_dialog(), "OK");
  EXPECT_TRUE(wait_until([&] { return !w.tabs().active_tab()->activation_busy; }));
  EXPECT_EQ(w.current_location(), uri_of(links));
}

// A recent item that can no longer be reached is missing, whether its file was deleted or a
// folder on its way became a file.
TEST_F(Outcomes, ARecentItemThatCannotBeReachedIsMissing) {
  fs::create_directories(folder_ / "was-folder-now-file");
  TwBrowserWindow* window = open_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  fs::remove_all(folder_ / "was-folder-now-file");
  std::ofstream(folder_ / "was-folder-now-file") << "x";
  for (const fs::path& target : {folder_ / "deleted.txt", folder_ / "was-folder-now-file" / "report.txt"}) {
    SCOPED_TRACE(target.string());
    Entry recent;
    recent.uri = "recent:///" + target.filename().string();
    recent.name = target.filename().string();
    recent.kind = EntryKind::File;
    recent.meta.recent_target = uri_of(target);
    activate_entry(w, std::move(recent));
    ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown_dialog())), "Item Not Found") << texts_of(shown_dialog());
    answer(shown_dialog(), "OK");
    ASSERT_TRUE(wait_until([] { return shown_dialog() == nullptr; }));
    ASSERT_TRUE(wait_until([&] { return !w.tabs().active_tab()->activation_busy; }));
  }
}

// A standard folder is found by its English name too, whatever its name in the user's language.
TEST(KnownFolderNames, EnglishTranslatedNamesAndOnlyTheSixStandardFolders) {
  const std::vector<KnownFolder> folders = {
      {"Dokumente", "/home/u/Dokumente", int(StandardFolderKind::Documents)},
      {"Bilder", "/home/u/Bilder", int(StandardFolderKind::Pictures)},
      {"Vorlagen", "/home/u/Vorlagen", int(StandardFolderKind::Templates)},
      {"Projects", "/home/u/Projects", -1},
  };
  struct Case {
    const char* typed;
    const char* skip;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {"documents", "tw:home", "file:///home/u/Dokumente"},
      {"dokumente", "tw:home", "file:///home/u/Dokumente"},
      {"pictures", "file:///home/u/Bilder/", std::nullopt},  // the start place is passed over
      {"templates", "tw:home", std::nullopt},
      {"vorlagen", "tw:home", std::nullopt},
      {"projects", "tw:home", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(known_folder_by_typed_name(folders, c.skip, c.typed), c.found) << c.typed;
}

// A check whose tab has moved on to a newer one: only a place found is gone to, in its own tab.
TEST_F(Outcomes, AReplacedCheckGoesOnlyToAPlaceInItsOwnTab) {
  for (const char* name : {"start", "here", "there", "other"}) fs::create_directories(folder_ / name);
  std::ofstream(folder_ / "note.txt") << "x";
  TwBrowserWindow* window = open_at(folder_ / "start");
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(open_in_new_tab(w, uri_of(folder_ / "other"), true, true), std::nullopt);
  const TabId front = w.tabs().tabs().at(0)->id;
  const TabId behind = w.tabs().tabs().at(1)->id;
  ASSERT_EQ(w.tabs().active(), front);
  auto found = [](const fs::path& path) {
    Ref<GFile> file = adopt(g_file_new_for_path(path.c_str()));
    Ref<GFileInfo> info = adopt(g_file_query_info(file.get(), std::string(ENTRY_ATTRIBUTES).c_str(),
                                                  G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    return Entry::from_file_info(file.get(), info.get());
  };
  const Entry file = found(folder_ / "note.txt");
  struct Case {
    TabId tab;
    const Entry* result;
    std::string front_at, behind_at;
  };
  const Entry here = found(folder_ / "here"), there = found(folder_ / "there");
  const std::vector<Case> cases = {
      {front, nullptr, uri_of(folder_ / "start"), uri_of(folder_ / "other")},  // a failure: nothing
      {front, &file, uri_of(folder_ / "start"), uri_of(folder_ / "other")},    // a file: nothing
      {front, &here, uri_of(folder_ / "here"), uri_of(folder_ / "other")},     // a place, the tab in front
      {behind, &there, uri_of(folder_ / "here"), uri_of(folder_ / "there")},   // a place, a tab behind
      {9999, &there, uri_of(folder_ / "here"), uri_of(folder_ / "there")},     // a tab that went: nothing
  };
  for (const Case& c : cases) {
    apply_typed_address_result(w, c.tab, "typed", false, c.result);
    EXPECT_EQ(w.tabs().find(front)->history.current().address, c.front_at);
    EXPECT_EQ(w.tabs().find(behind)->history.current().address, c.behind_at);
  }
  EXPECT_EQ(w.tabs().active(), front) << "the tab behind stays behind";
  EXPECT_TRUE(wait_until([&] { return FolderPane::of(active_pane(w)).listed_address() == uri_of(folder_ / "here"); }));

  // Typed one after the other: the newer check replaces the older, which goes nowhere.
  open_typed_address(w, (folder_ / "start").string(), false);
  open_typed_address(w, (folder_ / "there").string(), false);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(folder_ / "there"); }));
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(w.current_location(), uri_of(folder_ / "there"));
  std::vector<std::string> visited;
  for (const HistoryEntry& entry : w.tabs().find(front)->history.entries()) visited.push_back(entry.address);
  EXPECT_EQ(visited, (std::vector<std::string>{uri_of(folder_ / "start"), uri_of(folder_ / "here"), uri_of(folder_ / "there")}));
}

// A folder opened for the inactive side of a split tab is listed there at once: that side is in
// view.
TEST_F(Outcomes, AFolderOpenedForTheInactiveSideIsListedThere) {
  for (const char* name : {"start", "here", "there"}) fs::create_directories(folder_ / name);
  AppContext& context = build([](Preferences& p) { p.offer_split_view = true; });
  BrowserWindow& w = BrowserWindow::of(context.new_window(app_, uri_of(folder_ / "start")));
  ASSERT_EQ(split_active_tab(w, uri_of(folder_ / "here")), std::nullopt);
  const TabId end = *w.tabs().active();
  ASSERT_TRUE(activate_split_side(w, PaneSide::Start));
  ASSERT_NE(*w.tabs().active(), end);
  apply_activation_outcome(w, end, entry_named(folder_ / "there"), OutcomeNavigate{uri_of(folder_ / "there")});
  EXPECT_TRUE(wait_until([&] { return FolderPane::of(other_side_pane(w)).listed_address() == uri_of(folder_ / "there"); }));
  EXPECT_EQ(w.current_location(), uri_of(folder_ / "start"));
}

// A folder an operation changed is listed again in every pane that shows it, both sides of a
// split tab included, whatever trailing "/" its address has; other panes are left alone.
TEST_F(Outcomes, AChangedFolderIsListedAgainInEveryPaneThatShowsIt) {
  for (const char* name : {"shared", "elsewhere"}) fs::create_directories(folder_ / name);
  AppContext& context = build([](Preferences& p) { p.offer_split_view = true; });
  BrowserWindow& w = BrowserWindow::of(context.new_window(app_, uri_of(folder_ / "shared")));
  ASSERT_EQ(open_in_new_tab(w, uri_of(folder_ / "elsewhere"), true, true), std::nullopt);
  ASSERT_EQ(split_active_tab(w, uri_of(folder_ / "shared")), std::nullopt);
  const TabState* front = w.tabs().active_tab();
  ASSERT_NE(front, nullptr);
  ASSERT_NE(front->other_side, nullptr);
  const TabId sides[] = {front->id, front->other_side->id};
  const TabId other = w.tabs().tabs().back()->id == sides[0] || w.tabs().tabs().back()->id == sides[1]
                          ? w.tabs().tabs().front()->id
                          : w.tabs().tabs().back()->id;
  auto listed = [&](TabId id) { return w.tabs().find(id)->load.state == TabLoadState::Listed; };
  ASSERT_TRUE(wait_until([&] { return listed(sides[0]) && listed(sides[1]); }));
  const std::uint64_t before[] = {w.tabs().find(sides[0])->load.generation, w.tabs().find(sides[1])->load.generation};
  const TabLoad elsewhere = w.tabs().find(other)->load;
  refresh_folder(w, uri_of(folder_ / "shared") + "/");
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(wait_until([&] { return listed(sides[i]) && w.tabs().find(sides[i])->load.generation > before[i]; }));
  }
  EXPECT_EQ(w.tabs().find(other)->load, elsewhere);
  EXPECT_FALSE(w.tabs().find(other)->needs_reload);
}

// A change no file monitor sees (a ".hidden" list) is listed again in every window of the
// program, the one that made it included.
TEST_F(Outcomes, AFolderChangedFromPropertiesIsListedAgainInEveryWindow) {
  fs::create_directories(folder_ / "shared");
  AppContext& context = build();
  BrowserWindow* windows[] = {&BrowserWindow::of(context.new_window(app_, uri_of(folder_ / "shared"))),
                              &BrowserWindow::of(context.new_window(app_, uri_of(folder_ / "shared")))};
  auto load = [&](int i) { return windows[i]->tabs().active_tab()->load; };
  ASSERT_TRUE(wait_until([&] { return load(0).state == TabLoadState::Listed && load(1).state == TabLoadState::Listed; }));
  const std::uint64_t before[] = {load(0).generation, load(1).generation};
  refresh_folder_everywhere(*windows[1], uri_of(folder_ / "shared"));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(wait_until([&] { return load(i).state == TabLoadState::Listed && load(i).generation > before[i]; }));
  }
}

// Escape in the address bar ends the wait for a typed address, never an item being opened.
TEST_F(Outcomes, EscapeInTheAddressBarCancelsATypedCheckButNotAnOpening) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); }));
  const TabId tab = *w.tabs().active();
  for (const OpeningOrigin origin : {OpeningOrigin::Item, OpeningOrigin::Typed, OpeningOrigin::Command}) {
    SCOPED_TRACE(int(origin));
    Ref<GCancellable> check = adopt(g_cancellable_new());
    register_pending_opening(w, tab, uri_of(folder_ / "far"), origin, check.get());
    AddressBar::begin_editing(w.parts().address_bar, "far");
    ASSERT_TRUE(wait_until([&] { return AddressBar::entry_has_focus(w.parts().address_bar); }));
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers Escape"));
    ASSERT_TRUE(wait_until([&] { return !AddressBar::is_editing(w.parts().address_bar); }));
    const bool cancelled = origin != OpeningOrigin::Item;
    EXPECT_EQ(bool(g_cancellable_is_cancelled(check.get())), cancelled);
    EXPECT_EQ(has_pending_opening(w, tab), !cancelled);
    (void)cancel_pending_opening(w, tab);
  }
}

// The folder shown listed again, by F5 or after a change its watch saw, while a typed address
// or an opened item waits on a slow disk: the wait goes on, and its answer is still acted on.
TEST_F(Outcomes, AFolderListedAgainLeavesASlowOpeningWaiting) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path shown = folder_ / "shown", away = folder_ / "away";
  fs::create_directories(shown / "inner");
  fs::create_directories(away / "far");
  TwBrowserWindow* window = open_at(shown);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(present_focused(window, "tw-slow-opening", 900, 600));
  auto pane = [&]() -> FolderPane& { return FolderPane::of(active_pane(w)); };
  const TabId tab = *w.tabs().active();
  struct Case {
    bool typed;     // a typed address, else the folder "inner" opened with Enter
    bool by_watch;  // a file written into the folder, else F5
  } cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
  int written = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed ? "typed" : "item") + (c.by_watch ? ", watch" : ", F5"));
    ASSERT_TRUE(wait_until([&] {
      return pane().listed_address() == uri_of(shown) && w.tabs().active_tab()->load.state == TabLoadState::Listed;
    }));
    const fs::path target = c.typed ? away / "far" : shown / "inner";
    {
      testing::QueryHold slow_disk(target.parent_path());
      if (c.typed) {
        ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+l"));
        ASSERT_TRUE(wait_until([&] { return AddressBar::entry_has_focus(w.parts().address_bar); }));
        ASSERT_TRUE(testing::xdotool("type --delay 10 '" + target.string() + "'"));
      } else {
        pane().focus_items();
        testing::wait_for([] { return false; }, 300);
        // Folders come first: Home reaches "inner".
        ASSERT_TRUE(testing::xdotool("key --clearmodifiers Home"));
        ASSERT_TRUE(wait_until([&] { return pane().selected_uris() == std::vector{uri_of(target)}; }));
      }
      ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
      ASSERT_TRUE(wait_until([&] { return has_pending_opening(w, tab); }));
      const std::uint64_t generation = w.tabs().active_tab()->load.generation;
      if (c.by_watch) std::ofstream(shown / ("new-" + std::to_string(++written) + ".txt")) << "x";
      else ASSERT_TRUE(testing::xdotool("key --clearmodifiers F5"));
      ASSERT_TRUE(wait_until([&] {
        const TabLoad& load = w.tabs().active_tab()->load;
        return load.generation > generation && load.state == TabLoadState::Listed;
      }, 10000)) << "the folder was not listed again";
      EXPECT_TRUE(has_pending_opening(w, tab)) << "the listing dropped the wait";
      slow_disk.answer();
    }
    EXPECT_TRUE(wait_until([&] { return w.current_location() == uri_of(target); })) << w.current_location();
    ASSERT_EQ(w.navigate_to(uri_of(shown)), std::nullopt);
  }
}

TEST_F(Outcomes, APickerWindowChoosesTheFileItIsGivenOnce) {
  fs::create_directories(folder_ / "docs" / "inner");
  std::ofstream(folder_ / "docs" / "report.txt") << "x";
  std::ofstream(folder_ / "docs" / "other.txt") << "y";
  AppContext& context = build();
  // Held: the answer closes the window.
  Ref<TwBrowserWindow> window = Ref<TwBrowserWindow>::share(context.new_window(app_, std::nullopt));
  BrowserWindow& w = BrowserWindow::of(window.get());
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring((folder_ / "docs").c_str()));
  auto parsed = parse_chooser_options("OpenFile", "", g_variant_builder_end(&options));
  ASSERT_TRUE(parsed);
  auto portal = std::make_shared<PortalRequest>(*parsed, ":1.1", Ref<GDBusConnection>(), PortalReplySender(nullptr, nullptr));
  begin_picker(w, FileChooserRequest{*parsed, "", "", std::nullopt, portal});
  std::vector<std::vector<std::string>> answers;
  set_picker_answer(w, [&](const ChooserAnswer& answer) {
    if (const auto* chosen = std::get_if<ChooserChosen>(&answer)) answers.push_back(chosen->paths);
    else answers.emplace_back();
  });
  auto pane = [&]() -> FolderPane& { return FolderPane::of(active_pane(w)); };
  ASSERT_TRUE(wait_until([&] { return pane().listed_address() == uri_of(folder_ / "docs") && pane().item_count() == 3; }));

  // A typed folder is still gone to; a typed file answers the request.
  open_typed_address(w, "inner", false);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(folder_ / "docs" / "inner"); }));
  EXPECT_TRUE(answers.empty());
  open_typed_address(w, (folder_ / "docs" / "report.txt").string(), false);
  ASSERT_TRUE(wait_until([&] { return !answers.empty(); }));
  EXPECT_EQ(answers.front(), std::vector<std::string>{(folder_ / "docs" / "report.txt").string()});
  EXPECT_EQ(w.current_location(), uri_of(folder_ / "docs" / "inner")) << "the file is chosen, not shown";
  // One answer only, whatever comes after.
  finish_picker_request(w, entry_named(folder_ / "docs" / "other.txt"));
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_TRUE(picker_answered(w));
  EXPECT_TRUE(portal->answered());
}

TEST_F(Outcomes, APickerStartsWhereItsCallerLeftOffAndRemembersWhereItEnded) {
  fs::create_directories(folder_ / "docs" / "inner");
  fs::create_directories(folder_ / "other");
  std::ofstream(folder_ / "docs" / "inner" / "report.txt") << "x";
  AppContext& context = build();
  auto request = [&](const fs::path& proposed) {
    return testing::unanswered_picker_request("OpenFile", proposed, {}, "org.example.App");
  };
  auto open_picker = [&](const fs::path& proposed) {
    TwBrowserWindow* window = context.new_window(app_, std::nullopt);
    FileChooserRequest made = request(proposed);
    std::weak_ptr<PortalRequest> portal = made.request;
    begin_picker(BrowserWindow::of(window), std::move(made));
    return std::pair{window, portal};
  };
  auto [first, first_request] = open_picker(folder_ / "docs");
  BrowserWindow& w = BrowserWindow::of(first);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(folder_ / "docs"); }));
  ASSERT_EQ(w.navigate_to(uri_of(folder_ / "docs" / "inner")), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(folder_ / "docs" / "inner"); }));
  finish_picker_request(w, entry_named(folder_ / "docs" / "inner" / "report.txt"));
  ASSERT_TRUE(wait_until([&] { return fs::exists(folder_ / "dialog-folders.json"); }));
  EXPECT_TRUE(wait_until([&] { return first_request.expired() || first_request.lock()->answered(); }))
      << "the answer follows the write";
  DialogFolders stored = DialogFolders::load(folder_);
  ASSERT_EQ(stored.apps.size(), 1u);
  EXPECT_EQ(stored.apps[0], (AppFolders{"org.example.App", uri_of(folder_ / "docs"), uri_of(folder_ / "docs" / "inner")}));

  // The same proposal starts where the last dialog ended; another one starts where it says.
  auto [again, again_request] = open_picker(folder_ / "docs");
  EXPECT_TRUE(wait_until([&] { return BrowserWindow::of(again).current_location() == uri_of(folder_ / "docs" / "inner"); }));
  auto [elsewhere, elsewhere_request] = open_picker(folder_ / "other");
  EXPECT_TRUE(wait_until([&] { return BrowserWindow::of(elsewhere).current_location() == uri_of(folder_ / "other"); }));
}

// A picker that finds its callers' folders in need of cleaning starts from the cleaned list at
// once and leaves the write to disk to a worker.
TEST_F(Outcomes, APickerCleansTheRememberedFoldersOffTheMainThread) {
  fs::create_directories(folder_ / "docs" / "inner");
  AppContext& context = build();
  const std::string stale = R"({"apps": [{"app": "a/b", "initial": "", "last": "file:///tmp"},)"
                            R"( {"app": "org.example.App", "initial": ")" + uri_of(folder_ / "docs") +
                            R"(", "last": ")" + uri_of(folder_ / "docs" / "inner") + R"("}]})";
  std::ofstream(folder_ / "dialog-folders.json") << stale;
  fs::permissions(folder_ / "dialog-folders.json", fs::perms::owner_read | fs::perms::owner_write);
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  FileChooserRequest request = open_file_request(folder_ / "docs", "org.example.App");
  flushed_on_main.clear();
  watched_thread = g_thread_self();
  begin_picker(BrowserWindow::of(window), std::move(request));
  watched_thread = nullptr;
  for (const std::string& flushed : flushed_on_main)
    EXPECT_EQ(flushed.find("dialog-folders"), std::string::npos) << "flushed on the main thread: " << flushed;
  EXPECT_TRUE(wait_until([&] { return BrowserWindow::of(window).current_location() == uri_of(folder_ / "docs" / "inner"); }))
      << "the remembered folder was read";
  auto stored = [&] {
    std::ifstream file(folder_ / "dialog-folders.json");
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  EXPECT_TRUE(wait_until([&] { return stored().find("a/b") == std::string::npos; })) << "the cleaned list was written back";
  EXPECT_NE(stored().find("org.example.App"), std::string::npos);
}

// A picker answers the program that opened it: Show in folder from another program, a second
// start with a folder and --select go to a plain browser window, never into the picker.
TEST_F(Outcomes, RequestsFromOutsideLeaveAnOpenPickerAlone) {
  for (const char* folder : {"plain", "docs", "shown", "opened", "selected"}) fs::create_directories(folder_ / folder);
  for (const char* item : {"shown/report.txt", "docs/a.txt", "selected/item.txt"}) std::ofstream(folder_ / item) << "x";
  AppContext& context = build();
  TwBrowserWindow* plain = context.new_window(app_, uri_of(folder_ / "plain"));
  gtk_window_present(GTK_WINDOW(plain));
  // Its focus may come late; the picker must be the last window focused.
  wait_until([&] { return gtk_window_is_active(GTK_WINDOW(plain)); }, 3000);
  // Opened last, the picker heads the application's windows.
  TwBrowserWindow* picker_window = context.new_window(app_, std::nullopt);
  BrowserWindow& picker = BrowserWindow::of(picker_window);
  FileChooserRequest request = open_file_request(folder_ / "docs");
  const std::shared_ptr<PortalRequest> portal = request.request;
  ASSERT_NE(portal, nullptr);
  begin_picker(picker, std::move(request));
  gtk_window_present(GTK_WINDOW(picker_window));
  ASSERT_TRUE(wait_until([&] { return picker.current_location() == uri_of(folder_ / "docs") && picker.active_pane_loaded(); }));
  wait_until([&] { return gtk_window_is_active(GTK_WINDOW(picker_window)); }, 3000);
  ASSERT_EQ(gtk_application_get_active_window(app_), GTK_WINDOW(picker_window));
  GtkEntry* name = picker_state(picker)->name_field;
  ASSERT_NE(name, nullptr);
  const std::vector<std::string> picker_tabs = picker.tab_locations();

  DesktopIntegration& hub = context.desktop_integration();
  ASSERT_TRUE(hub.start_file_manager_service());
  ASSERT_TRUE(wait_until([&] { return hub.file_manager_name_owned(); }));
  const std::string shown = uri_of(folder_ / "shown" / "report.txt");
  std::string error;
  ASSERT_TRUE(testing::call_show_in_folder(peer_, "ShowItems", {shown}, error));
  EXPECT_EQ(error, "");
  ASSERT_EQ(gtk_application_get_active_window(app_), GTK_WINDOW(picker_window));
  state_->carry_out_request(app_, LaunchRequest{LaunchKind::Open, {uri_of(folder_ / "opened")}, false});
  state_->carry_out_request(app_, LaunchRequest{LaunchKind::Select, {(folder_ / "selected" / "item.txt").string()}, false});

  auto plain_shows = [&](const char* folder) {
    return wait_until([&] {
      for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = l->next) {
        TwBrowserWindow* window = BrowserWindow::from(GTK_WINDOW(l->data));
        if (window == nullptr || window == picker_window) continue;
        if (std::ranges::contains(BrowserWindow::of(window).tab_locations(), uri_of(folder_ / folder))) return true;
      }
      return false;
    });
  };
  for (const char* folder : {"shown", "opened", "selected"}) EXPECT_TRUE(plain_shows(folder)) << folder;
  EXPECT_EQ(picker.current_location(), uri_of(folder_ / "docs"));
  EXPECT_EQ(picker.tab_locations(), picker_tabs);
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(name)), "");
  EXPECT_FALSE(portal->answered());
  hub.stop_file_manager_service();
}

// Archives are told by their type first, then by their name's ending in any letter case.
TEST(BrowsableArchives, ByTypeOrByNameEnding) {
  struct Case {
    const char* name;
    std::optional<std::string> type;
    bool browsable;
  };
  const Case cases[] = {
      {"BACKUP.TAR.GZ", std::nullopt, true},
      {"notes.gz", std::nullopt, false},
      {"anything", "application/x-7z-compressed", true},
      {"old.zip", "text/plain", true},
      {"disc-image", "application/vnd.efi.iso", true},
      {"sources", "application/x-gtar", true},
      {"letter", "application/pdf", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_browsable_archive(c.name, c.type), c.browsable) << c.name;
}

// Another program asks to open archives: each goes in as a folder, in a tab of its own, compressed
// or not.
TEST_F(Outcomes, RequestedArchivesGoInAsFolders) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here / "content");
  std::ofstream(here / "content" / "a.txt") << "alpha";
  const std::string script = "cd '" + here.string() + "' && tar -czf pack.tar.gz content && tar -cf plain.tar content";
  const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
  gint status = -1;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                           nullptr, &status, nullptr));
  ASSERT_EQ(status, 0);
  TwBrowserWindow* window = open_at(here);
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(here) && w.active_pane_loaded(); }));
  ASSERT_TRUE(browses_archives(w));
  const std::string plain = uri_of(here / "plain.tar"), packed = uri_of(here / "pack.tar.gz");
  state_->carry_out_request(app_, LaunchRequest{LaunchKind::Open, {plain, packed}, false});
  for (const std::string& archive : {plain, packed})
    EXPECT_TRUE(wait_until([&] { return std::ranges::contains(w.tab_locations(), collapse_slashes(ZipLocation{archive, ""})); }))
        << archive;
  EXPECT_TRUE(std::ranges::contains(w.tab_locations(), uri_of(here)));
  TwDialogLayer* layer = DialogLayer::of_window(GTK_WINDOW(window));
  EXPECT_EQ(DialogLayer::of(layer).frame(), nullptr);
}

// An archive's path pasted with "Paste and go" goes into the archive, as one typed does; a plain
// file pasted so is only shown selected in its folder.
TEST_F(Outcomes, APastedArchiveAddressGoesIntoTheArchive) {
  const fs::path here = folder_ / "pasted";
  fs::create_directories(here / "content");
  std::ofstream(here / "content" / "a.txt") << "alpha";
  std::ofstream(here / "note.txt") << "n";
  const std::string script = "cd '" + here.string() + "' && tar -cf plain.tar content";
  ASSERT_EQ(std::system(script.c_str()), 0);
  TwBrowserWindow* window = open_at(here);
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(here) && w.active_pane_loaded(); }));
  ASSERT_TRUE(browses_archives(w));
  GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(window));
  gdk_clipboard_set_text(clipboard, (here / "plain.tar").c_str());
  g_action_group_activate_action(G_ACTION_GROUP(window), "paste-address", nullptr);
  const std::string inside = collapse_slashes(ZipLocation{uri_of(here / "plain.tar"), ""});
  EXPECT_TRUE(wait_until([&] { return w.current_location() == inside; })) << w.current_location();

  gdk_clipboard_set_text(clipboard, (here / "note.txt").c_str());
  g_action_group_activate_action(G_ACTION_GROUP(window), "paste-address", nullptr);
  EXPECT_TRUE(wait_until([&] {
    return w.current_location() == uri_of(here) &&
           FolderPane::of(active_pane(w)).selected_uris() == std::vector{uri_of(here / "note.txt")};
  }));
  // The display's clipboard outlives the window: later tests paste from an empty one.
  gdk_clipboard_set_content(clipboard, nullptr);
}

// Every archive format the window lists opens as a folder, chosen in the list and opened with Enter,
// and by its path typed into the address bar.
TEST_F(Outcomes, EveryListedArchiveFormatOpensAsAFolder) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "here";
  fs::create_directories(here / "content");
  std::ofstream(here / "content" / "a.txt") << "alpha";
  // A stored RAR 4 archive of one file, as the RAR tool writes it.
  const std::string rar = R"(
import struct, zlib
def block(kind, flags, body, data=b""):
    head = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
    return struct.pack("<H", zlib.crc32(head) & 0xFFFF) + head + data
data = b"alpha"
body = struct.pack("<IIBIIBBHI", len(data), len(data), 3, zlib.crc32(data), 0x54641000, 20, 0x30, 5, 0o100644)
open("pack.rar", "wb").write(b"Rar!\x1a\x07\x00" + block(0x73, 0, b"\0" * 6) + block(0x74, 0x8000, body + b"a.txt", data)
                             + block(0x7B, 0x4000, b""))
)";
  const std::string script = "cd '" + here.string() +
                             "' && python3 -c \"import zipfile; zipfile.ZipFile('pack.zip', 'w').write('content/a.txt')\""
                             " && tar -cf pack.tar content && tar -czf pack.tar.gz content"
                             " && tar -cJf pack.tar.xz content && 7z a -bd -bso0 pack.7z content"
                             " && genisoimage -quiet -R -o pack.iso content && python3 -c '" + rar + "'";
  const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
  gint status = -1;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                           nullptr, &status, nullptr));
  ASSERT_EQ(status, 0);
  const std::vector<std::string> names = {"pack.zip", "pack.tar", "pack.tar.gz", "pack.tar.xz",
                                          "pack.7z",  "pack.iso", "pack.rar"};
  TwBrowserWindow* window = open_at(here);
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_title(GTK_WINDOW(window), "tw-archive-formats");
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  ASSERT_TRUE(testing::xdotool("search --sync --name '^tw-archive-formats$' windowfocus --sync"));
  ASSERT_TRUE(browses_archives(w));
  TwDialogLayer* layer = DialogLayer::of_window(GTK_WINDOW(window));
  auto pane = [&]() -> FolderPane& { return FolderPane::of(active_pane(w)); };
  auto inside = [&](const std::string& name) { return collapse_slashes(ZipLocation{uri_of(here / name), ""}); };
  auto listed_inside = [&](const std::string& name) {
    return wait_until([&] { return w.current_location() == inside(name) && w.active_pane_loaded() && pane().item_count() > 0; });
  };
  auto back_home = [&] {
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers alt+Left"));
    ASSERT_TRUE(wait_until([&] { return pane().listed_address() == uri_of(here) && pane().item_count() == names.size() + 1; }));
    // The view settles back on the item left before the next press: past the double-click time.
    testing::wait_for([] { return false; }, 800);
  };
  ASSERT_TRUE(wait_until([&] { return pane().listed_address() == uri_of(here) && pane().item_count() == names.size() + 1; }));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::optional<guint> index;
    for (guint i = 0; i < pane().item_count(); ++i)
      if (const std::optional<Entry> e = pane().entry_at(i); e && e->name == name) index = i;
    ASSERT_TRUE(index);
    GtkWidget* label = nullptr;
    ASSERT_TRUE(wait_until([&] { return (label = testing::mapped_name_label(active_pane(w), *index)) != nullptr; }));
    // On the name's text: beside it the press would be the background's.
    ASSERT_TRUE(testing::press(label, GRAPHENE_POINT_INIT(8.0F, gtk_widget_get_height(label) / 2.0F)));
    ASSERT_TRUE(wait_until([&] { return pane().selected_uris() == std::vector{uri_of(here / name)}; }));
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
    EXPECT_TRUE(listed_inside(name)) << w.current_location();
    EXPECT_EQ(DialogLayer::of(layer).frame(), nullptr) << "shown in the archive browser";
    back_home();

    ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+l"));
    testing::wait_for([] { return false; }, 200);
    ASSERT_TRUE(testing::xdotool("type --delay 5 '" + (here / name).string() + "'"));
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
    EXPECT_TRUE(listed_inside(name)) << w.current_location();
    EXPECT_EQ(DialogLayer::of(layer).frame(), nullptr) << "shown in the archive browser";
    back_home();
  }
}

TEST_F(Outcomes, APathThroughAnArchiveIsAPlaceInsideIt) {
  fs::create_directories(folder_ / "docs" / "fake.zip" / "dir");  // a folder named like an archive
  std::ofstream(folder_ / "docs" / "arch.zip") << "PK";
  std::ofstream(folder_ / "docs" / "disc.iso") << "CD001";
  const std::string arch = uri_of(folder_ / "docs" / "arch.zip");
  const std::string disc = uri_of(folder_ / "docs" / "disc.iso");
  struct Case {
    std::string address;
    std::optional<std::string> inside;
  };
  const Case cases[] = {
      {arch + "/dir/sub", collapse_slashes(ZipLocation{arch, "dir/sub/"})},
      {arch + "/dir", collapse_slashes(ZipLocation{arch, "dir/"})},
      {disc + "/boot", collapse_slashes(ZipLocation{disc, "boot/"})},
      {arch, std::nullopt},  // the archive itself is opened, not entered
      {uri_of(folder_ / "docs" / "fake.zip" / "dir"), std::nullopt},
      {uri_of(folder_ / "docs"), std::nullopt},
      {"sftp://host/arch.zip/dir", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(archive_address_for_path(c.address), c.inside) << c.address;
  EXPECT_EQ(archive_format_for_type("Backup.ZIP", std::nullopt), OpenedArchive::Kind::Zip);
  EXPECT_EQ(archive_format_for_type("notes", std::string("application/x-tar")), OpenedArchive::Kind::Tar);
  EXPECT_EQ(archive_format_for_type("notes.txt", std::nullopt), std::nullopt);

  // Typed, the path goes into the archive while archives open as folders.
  TwBrowserWindow* window = open_at(folder_ / "docs");
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string typed = (folder_ / "docs" / "arch.zip" / "dir").string();
  EXPECT_EQ(canonical_address(w, typed), LocationResult(collapse_slashes(ZipLocation{arch, "dir/"})));
  open_typed_address(w, typed, false);
  EXPECT_EQ(w.current_location(), collapse_slashes(ZipLocation{arch, "dir/"}));
  PreferencesPatch patch;
  patch.zip_opening = ZipOpening::Window;
  AppContext::of(w.context()).change_settings(std::move(patch));
  ASSERT_TRUE(wait_until([&] { return !browses_archives(w); }));
  EXPECT_EQ(canonical_address(w, typed), LocationResult(arch + "/dir"));
}

TEST_F(Outcomes, OpeningAnItemOfTheRecycleBinShowsItsProperties) {
  std::ofstream(folder_ / "gone.txt") << "x";
  Ref<GFile> file = adopt(g_file_new_for_path((folder_ / "gone.txt").c_str()));
  if (!g_file_trash(file.get(), nullptr, nullptr)) GTEST_SKIP() << "no recycle bin here";
  const auto properties_window = testing::shown_properties_window;
  // Addresses as drops and other programs write them: the window judges them as GIO does.
  for (const char* address : {"trash:///gone.txt", "TRASH:///gone.txt", "trash:///gone.txt/"})
    EXPECT_TRUE(is_top_level_trash_item(address)) << address;
  for (const char* address : {"trash:///", "trash:///folder/inner.txt", "trash:///folder%2Finner.txt", "file:///tmp/gone.txt"})
    EXPECT_FALSE(is_top_level_trash_item(address)) << address;
  TwBrowserWindow* window = open_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to("trash:///"), std::nullopt);
  auto pane = [&]() -> FolderPane& { return FolderPane::of(active_pane(w)); };
  // The bin already holds the program's earlier items, and its service may list the new one a
  // moment after the trashing: wait for this item, not for any.
  std::optional<guint> at;
  ASSERT_TRUE(wait_until([&] {
    if (pane().listed_address() != "trash:///") return false;
    for (guint p = 0; p < pane().item_count(); ++p)
      if (pane().entry_at(p)->name == "gone.txt") at = p;
    return at.has_value();
  }));
  activate_at(w, active_pane(w), *at);
  ASSERT_TRUE(wait_until([&] { return properties_window() != nullptr; }));
  EXPECT_EQ(PropertiesWindow::current_tab_name(properties_window()), "general");
  EXPECT_EQ(w.current_location(), "trash:///") << "the item is not opened";
  gtk_window_destroy(properties_window());
}

TEST_F(Outcomes, OpenRunsOnlyWithSomethingSelected) {
  std::ofstream(folder_ / "a.txt") << "x";
  TwBrowserWindow* window = open_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  auto pane = [&]() -> FolderPane& { return FolderPane::of(active_pane(w)); };
  ASSERT_TRUE(wait_until([&] { return pane().listed_address() == uri_of(folder_) && pane().item_count() > 0; }));
  auto enabled = [&] { return g_action_group_get_action_enabled(G_ACTION_GROUP(window), "open") != FALSE; };
  pane().select_uris({});
  EXPECT_TRUE(wait_until([&] { return !enabled(); }));
  pane().select_uris({uri_of(folder_ / "a.txt")});
  EXPECT_TRUE(wait_until(enabled));
}

TEST(BrokenShortcutText, NamesTheShortcutOrItsTarget) {
  Entry link;
  link.uri = "file:///home/ann/Desktop/Report%20link";
  link.name = "ignored";
  const BrokenShortcut away = BrokenShortcut::create(link, ShortcutUnavailable{"/media/ann/STICK/r.odt", "/media/ann/STICK"});
  EXPECT_EQ(away.name, "Report link");
  EXPECT_NE(broken_shortcut_message(away).find("the shortcut ‘Report link’ refers to is unavailable"), std::string::npos);
  const BrokenShortcut moved = BrokenShortcut::create(link, ShortcutMoved{"/home/ann/r.odt"});
  EXPECT_NE(broken_shortcut_message(moved).find("The item ‘r.odt’"), std::string::npos);
  EXPECT_NE(broken_shortcut_message(moved).find("\n\nDo you want to delete this shortcut?"), std::string::npos);
  EXPECT_EQ(shortcut_target_name(ShortcutMoved{"/"}), "/");
}

}  // namespace
}  // namespace tw
