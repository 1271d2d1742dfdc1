// The window's list of previous-version tabs follows the tabs that are closed.
#include <filesystem>
#include <fstream>

#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/actions/tabs.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/window/version_tabs/version_tabs.hpp"

namespace tw {
namespace {

class VersionTabs : public WindowFixture {};

TEST_F(VersionTabs, ClosingATabDropsOnlyItsEntries) {
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  w.open_locations({uri_of(folder_), uri_of(folder_)});
  ASSERT_TRUE(wait_until([&] { return w.tabs().size() >= 3; }, 5000));
  const TabId first = w.tabs().tabs()[1]->id, second = w.tabs().tabs()[2]->id;
  version_tabs(w) = {{first, "Yesterday", "a"}, {second, "Last week", "b"}, {first, "Today", "c"}};
  close_tab(w, first);
  EXPECT_EQ(version_tabs(w), (std::vector<VersionTab>{{second, "Last week", "b"}}));
}

TEST_F(VersionTabs, AnOpenedVersionKeepsItsSnapshotBelowItsTopFolder) {
  namespace fs = std::filesystem;
  const fs::path collection = folder_ / "backup" / "docs";
  fs::create_directories(collection / "2024-01-01" / "report" / "2023");
  fs::create_directories(folder_ / "live" / "report");
  auto [context, window, browser] = open_browser();
  context.versions->remember_root(uri_of(collection));
  const std::string top = uri_of(collection / "2024-01-01");
  const std::string version = uri_of(collection / "2024-01-01" / "report");
  const std::size_t tabs_before = browser.tabs().size();

  // Refused: a version outside its top folder, and a top folder that is no snapshot.
  activate(window, "browse-snapshot", g_variant_new("(sss)", uri_of(folder_ / "live" / "report").c_str(), top.c_str(), "x"));
  activate(window, "browse-snapshot",
           g_variant_new("(sss)", uri_of(folder_ / "live" / "report").c_str(), uri_of(folder_ / "live").c_str(), "x"));
  EXPECT_EQ(browser.tabs().size(), tabs_before);
  EXPECT_TRUE(version_tabs(browser).empty());

  activate(window, "browse-snapshot", g_variant_new("(sss)", version.c_str(), top.c_str(), "2024-01-01"));
  ASSERT_EQ(browser.tabs().size(), tabs_before + 1);
  EXPECT_EQ(browser.current_location(), version);
  const TabId tab = browser.tabs().active().value_or(0);
  ASSERT_EQ(version_tabs(browser).size(), 1u);
  EXPECT_EQ(version_tabs(browser)[0].tab, tab);
  const SnapshotLocation remembered{SnapshotLocation::Kind::Snapshot, top, "2024-01-01"};
  EXPECT_EQ(snapshot_location_for(browser, tab, uri_of(collection / "2024-01-01" / "report" / "2023")), remembered);
  EXPECT_EQ(snapshot_location_for(browser, tab, top + "/"), remembered);
  // Above the top folder the known roots answer: the collection itself.
  auto above = snapshot_location_for(browser, tab, uri_of(collection));
  ASSERT_TRUE(above);
  EXPECT_EQ(above->kind, SnapshotLocation::Kind::Collection);
  // Another tab never opened a version.
  EXPECT_EQ(snapshot_location_for(browser, tab + 1000, uri_of(folder_ / "live")), std::nullopt);
}

// The shown folder's New is refused inside a known snapshot before the job's guard would.
TEST_F(VersionTabs, AVersionFolderOffersNoNewItems) {
  namespace fs = std::filesystem;
  const fs::path collection = folder_ / "backup" / "docs";
  fs::create_directories(collection / "2024-01-01" / "report");
  fs::create_directories(folder_ / "live");
  auto [context, window, browser] = open_browser();
  context.versions->remember_root(uri_of(collection));
  for (auto [folder, open] : {std::pair{folder_ / "live", true}, std::pair{collection / "2024-01-01" / "report", false}}) {
    ASSERT_FALSE(browser.navigate_to(uri_of(folder)));
    ASSERT_TRUE(wait_until([&] { return browser.current_location() == uri_of(folder); }));
    EXPECT_EQ(command_allowed(browser, FileCommand::New), open) << folder;
  }
}

// The Restore a copy dialog on the window's layer: a destination in a snapshot is refused and
// the dialog stays; a taken name gives the restored file a copy name.
TEST_F(VersionTabs, ARestoredCopyKeepsWhatItsFolderHolds) {
  namespace fs = std::filesystem;
  const fs::path version = folder_ / "data" / ".snapshot" / "h1" / "report.txt";
  fs::create_directories(version.parent_path());
  std::ofstream(version) << "old";
  fs::create_directories(folder_ / "out");
  std::ofstream(folder_ / "out" / "report.txt") << "live";
  auto [context, window, browser] = open_browser();
  TwDialogLayer* layer = DialogLayer::of_window(GTK_WINDOW(window));

  // A live item is no version.
  activate(window, "restore-version",
           g_variant_new("(sss)", uri_of(folder_ / "out" / "report.txt").c_str(), "h1", uri_of(folder_ / "out").c_str()));
  EXPECT_EQ(DialogLayer::of(layer).frame(), nullptr);

  activate(window, "restore-version",
           g_variant_new("(sss)", uri_of(version).c_str(), "h1", uri_of(folder_ / "data" / "report.txt").c_str()));
  TwDialogFrame* frame = DialogLayer::of(layer).frame();
  ASSERT_NE(frame, nullptr);
  DialogFrame& f = DialogFrame::of(frame);
  EXPECT_STREQ(gtk_label_get_text(f.title_label()), "Restore a copy");
  EXPECT_STREQ(gtk_label_get_text(f.message_label()), "h1 · report.txt");
  GtkEntry* entry = nullptr;
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(f.body())); child; child = gtk_widget_get_next_sibling(child))
    if (GTK_IS_ENTRY(child)) entry = GTK_ENTRY(child);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), g_get_home_dir());

  gtk_editable_set_text(GTK_EDITABLE(entry), (folder_ / "data" / ".snapshot").c_str());
  g_signal_emit_by_name(entry, "activate");
  EXPECT_EQ(DialogLayer::of(layer).frame(), frame) << "the dialog stays";
  EXPECT_STREQ(gtk_label_get_text(f.error_label()), "Choose a folder outside the snapshot collection.");

  gtk_editable_set_text(GTK_EDITABLE(entry), (folder_ / "out").c_str());
  g_signal_emit_by_name(entry, "activate");
  EXPECT_EQ(DialogLayer::of(layer).frame(), nullptr);
  std::vector<std::string> names;
  ASSERT_TRUE(wait_until([&] {
    names.clear();
    for (const auto& e : fs::directory_iterator(folder_ / "out")) names.push_back(e.path().filename());
    return names.size() == 2;
  }, 10000));
  std::ifstream live(folder_ / "out" / "report.txt");
  std::string text;
  live >> text;
  EXPECT_EQ(text, "live") << "the folder's own file is untouched";
}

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
