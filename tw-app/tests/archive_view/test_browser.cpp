// The archive browser over real ZIP archives made by zip and Python: what each folder lists,
// going up, opening a member as a temporary copy, a locked member, and the status line.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tw-app/archive_view/browser.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/ui_wait.hpp"

// Each browser test builds a ZIP archive with shell commands in its own temporary folder, opens it
// in a dialog frame over a real window, and compares the shown rows, labels and recorded callbacks
// with what is expected. Listings arrive after the view is built, so each step waits until the
// "Reading the archive…" row is gone before checking. Members are opened by pointer clicks, and
// the opened copies and password requests are collected in the fixture. A last test checks the
// status text alone, without widgets. GTK is initialised here because the fixture creates widgets
// directly.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init();
  return RUN_ALL_TESTS();
}

namespace tw {
namespace {

namespace fs = std::filesystem;
// Milliseconds: the longest wait for a listing or an opened member.
constexpr int kWait = 20000;

// The names the view holds as data, as against shown_rows(), which reads what the widgets display.
std::vector<std::string> names_of(const ArchiveBrowserView& view) {
  std::vector<std::string> out;
  for (const ArchiveEntry& entry : view.rows()) out.push_back(entry.name);
  return out;
}

// The texts of the list's rows, in order.
std::vector<std::string> shown_rows(const ArchiveBrowserView& view) {
  std::vector<std::string> out;
  for (GtkWidget* row = gtk_widget_get_first_child(GTK_WIDGET(view.list())); row != nullptr;
       row = gtk_widget_get_next_sibling(row)) {
    GtkWidget* child = gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(row));
    // A row that is only a label is a message, such as the loading or empty text, and is returned
    // whole.
    if (GTK_IS_LABEL(child)) {
      out.emplace_back(gtk_label_get_text(GTK_LABEL(child)));
      continue;
    }
    // The name label follows the picture.
    GtkWidget* name = gtk_widget_get_next_sibling(gtk_widget_get_first_child(child));
    GtkWidget* size = gtk_widget_get_next_sibling(name);
    // Joined as "name | size", so a folder reads "docs | Folder" and a three-byte file "top.txt |
    // 3 bytes".
    out.push_back(std::string(gtk_label_get_text(GTK_LABEL(name))) + " | " + gtk_label_get_text(GTK_LABEL(size)));
  }
  return out;
}

// Holds the temporary folder, the windows and what the view's callbacks reported. The callbacks
// capture the fixture, so views are used only within the test that opened them.
class ArchiveBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char* made = g_dir_make_tmp("tw-archive-view-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    root_ = made;
    g_free(made);
    // Opened copies go here, apart from the archives, so a test can tell where a copy was made.
    fs::create_directories(root_ / "previews");
  }
  void TearDown() override {
    for (GtkWindow* window : windows_) gtk_window_destroy(window);
    for (TwDialogFrame* frame : frames_) g_object_unref(frame);
    std::error_code ignored;
    // Owner rights are added back first, since a folder without write permission would keep
    // remove_all from emptying it.
    for (auto it = fs::recursive_directory_iterator(root_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }
  // Runs the script inside the temporary folder; any non-zero exit status fails the test.
  void sh(const std::string& script) {
    const std::string command = "cd '" + root_.string() + "' && " + script;
    ASSERT_EQ(std::system(command.c_str()), 0) << script;
  }
  // The frame over `archive` and its view, shown over a window as the program shows it, once
  // the root's listing is in.
  ArchiveBrowserView& open(const std::string& archive) {
    ArchiveBrowser browser{default_archive_access()};
    // Keeps the copies inside the test's own folder instead of the default place.
    browser.access.previews_dir = (root_ / "previews").string();
    ArchiveBrowserActions actions;
    // Nothing is launched and no password is asked for: the callbacks only note what was
    // requested.
    actions.open_copy = [this](const std::string& uri) { opened_.push_back(uri); };
    actions.ask_password = [this](const std::string& member) { asked_.push_back(member); };
    char* uri = g_filename_to_uri((root_ / archive).c_str(), nullptr, nullptr);
    TwDialogFrame* frame = ArchiveBrowser::build_view(browser, {uri, archive}, "Pack", std::move(actions));
    g_free(uri);
    // Sinking the floating reference gives the fixture its own hold on the frame until TearDown,
    // even if the window lets go of it first.
    frames_.push_back(GTK_IS_WIDGET(frame) ? TW_DIALOG_FRAME(g_object_ref_sink(frame)) : nullptr);
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_child(window, gtk_label_new("Folder"));
    gtk_window_set_default_size(window, 800, 600);
    // The layer is installed before the frame is shown on this window.
    DialogLayer::install(window);
    gtk_window_present(window);
    windows_.push_back(window);
    if (GTK_IS_WIDGET(frame)) DialogLayer::show_frame(window, frame);
    // The browser view is the first child of the frame's body.
    auto* view = TW_ARCHIVE_BROWSER_VIEW(
        gtk_widget_get_first_child(GTK_WIDGET(DialogFrame::of(frame).body())));
    EXPECT_EQ(std::string(gtk_label_get_text(DialogFrame::of(frame).title_label())), archive + " - Compressed folder");
    ArchiveBrowserView& v = ArchiveBrowserView::of(view);
    EXPECT_TRUE(settled(v));
    return v;
  }
  // Any content other than the single loading row counts as settled, including the message for an
  // empty archive.
  static bool settled(const ArchiveBrowserView& view) {
    return testing::wait_for([&] { return shown_rows(view) != std::vector<std::string>{"Reading the archive…"}; }, kWait);
  }
  static std::string slurp(const std::string& path) {
    // Binary mode keeps the bytes exactly as they are.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Clicks the row of the shown list with the pointer (`clicks` 2: a double click), as a person
  // opens a member, and waits until the list has taken it. Apart from an earlier click by more
  // than a double click's time, as a person's next click is.
  static void click_row(const ArchiveBrowserView& view, int index, int clicks = 1) {
    GtkListBoxRow* row = gtk_list_box_get_row_at_index(view.list(), index);
    ASSERT_NE(row, nullptr) << "no row " << index;
    int double_click_ms = 400;
    // The fallback of 400 is replaced by the desktop's own double-click time.
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(row)), "gtk-double-click-time", &double_click_ms, nullptr);
    // The condition never holds, so this is a plain pause: with 400 ms it lasts 600 ms, and this
    // click cannot pair up with the one before.
    testing::wait_for([] { return false; }, double_click_ms + 200);
    int activated = 0;
    // The swapped connection passes the counter as the first argument, so the handler needs no
    // other parameters.
    const gulong seen = g_signal_connect_swapped(view.list(), "row-activated", G_CALLBACK(+[](int* count) { ++*count; }),
                                                 &activated);
    const bool pressed = testing::press(GTK_WIDGET(row), std::nullopt, clicks);
    testing::wait_for([&] { return activated > 0; }, 5000);
    // Disconnected before the assertions, which may return early and leave the signal pointing at
    // a dead local counter.
    g_signal_handler_disconnect(view.list(), seen);
    ASSERT_TRUE(pressed);
    // Exactly one, for a double click too: its second press must not open anything further.
    ASSERT_EQ(activated, 1) << "the click did not open row " << index;
  }

  fs::path root_;
  std::vector<GtkWindow*> windows_;
  std::vector<TwDialogFrame*> frames_;
  // URIs of the temporary copies, in the order they were opened.
  std::vector<std::string> opened_;
  // Names of the members a password was requested for.
  std::vector<std::string> asked_;
};

TEST_F(ArchiveBrowserTest, FoldersAreBrowsedDownAndUpAgain) {
  // zip runs inside src, so member paths start at "docs/" and not at "src/docs/".
  sh("mkdir -p src/docs/old && printf alpha > src/docs/old/a.txt && printf 12345 > src/docs/b.txt && "
     "printf top > src/top.txt && cd src && zip -q -r ../pack.zip docs top.txt");
  ArchiveBrowserView& view = open("pack.zip");
  // The folder comes before the file, and "top" is three characters, hence 3 bytes.
  EXPECT_EQ(shown_rows(view), (std::vector<std::string>{"docs | Folder", "top.txt | 3 bytes"}));
  EXPECT_EQ(std::string(gtk_label_get_text(view.path_label())), "Pack");
  EXPECT_EQ(std::string(gtk_label_get_text(view.status())), "");
  // A double click, as the note says, opens the folder once.
  click_row(view, 0, 2);
  ASSERT_TRUE(settled(view));
  // Time for a stray second activation to arrive; it would open "old", the first row in docs, and
  // the folder check below would fail.
  testing::wait_for([] { return false; }, 300);
  EXPECT_EQ(view.current_folder(), "docs/");
  EXPECT_EQ(std::string(gtk_label_get_text(view.path_label())), "Pack › docs/");
  EXPECT_EQ(names_of(view), (std::vector<std::string>{"old", "b.txt"}));
  click_row(view, 0);
  ASSERT_TRUE(settled(view));
  EXPECT_EQ(names_of(view), (std::vector<std::string>{"a.txt"}));
  view.activate_row(7);  // past the rows (no row a person could click): nothing
  EXPECT_EQ(view.current_folder(), "docs/old/");
  struct Step {
    const char* from;
    const char* to;
  };
  // Up from "docs/old/" leads to "docs/" and then to the root, where a further press changes
  // nothing.
  for (const Step& step : {Step{"docs/old/", "docs/"}, Step{"docs/", ""}, Step{"", ""}}) {
    SCOPED_TRACE(step.from);
    ASSERT_EQ(view.current_folder(), step.from);
    ASSERT_TRUE(testing::press(GTK_WIDGET(view.up_button())));
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(view.current_folder(), step.to);
    // Going up must bring the parent's rows back, not just its path.
    EXPECT_FALSE(view.rows().empty());
  }
  EXPECT_EQ(names_of(view), (std::vector<std::string>{"docs", "top.txt"}));
}

// Members get the art of their names: a zip member its folder art, others their kind's art after
// the user's choice; folders the plain folder art.
TEST_F(ArchiveBrowserTest, MembersShowTheArtOfTheirNames) {
  sh("mkdir -p src/docs && printf x > src/docs/a.txt && printf z > src/inner.zip && printf t > src/notes.txt && "
     "cd src && zip -q -r ../pack.zip docs inner.zip notes.txt");
  const std::uint32_t custom = art_code(ArtKind::ProgramIcon, 130);
  // The override is global to the process, so it is cleared again below, before the checks.
  set_file_icon_overrides({{".txt", std::to_string(custom)}});
  ArchiveBrowserView& view = open("pack.zip");
  std::vector<std::uint32_t> arts;
  for (GtkWidget* row = gtk_widget_get_first_child(GTK_WIDGET(view.list())); row != nullptr;
       row = gtk_widget_get_next_sibling(row))
    arts.push_back(ArtImage::art(TW_ART_IMAGE(gtk_widget_get_first_child(gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(row))))));
  set_file_icon_overrides({});
  EXPECT_EQ(names_of(view), (std::vector<std::string>{"docs", "inner.zip", "notes.txt"}));
  EXPECT_EQ(arts, (std::vector<std::uint32_t>{art_code(ArtKind::PlainFolder), art_code(ArtKind::ZipFolder), custom}));
}

TEST_F(ArchiveBrowserTest, AMemberOpensAsAReadOnlyCopyAndALockedOneAsksForThePassword) {
  // The second zip call adds to the same archive with a password, so only locked.txt is encrypted.
  sh("printf 'plain words' > plain.txt && printf secret > locked.txt && zip -q pack.zip plain.txt && "
     "zip -q -P pw pack.zip locked.txt");
  ArchiveBrowserView& view = open("pack.zip");
  // Sorted by name: locked.txt comes first although it was added last. The clicks below rely on
  // these positions.
  ASSERT_EQ(names_of(view), (std::vector<std::string>{"locked.txt", "plain.txt"}));
  click_row(view, 1);
  // The copy is reported some time after the click, so the test waits for the callback.
  ASSERT_TRUE(testing::wait_for([&] { return !opened_.empty(); }, kWait));
  EXPECT_EQ(std::string(gtk_label_get_text(view.status())),
            "Opened a temporary copy. Changes are not saved back to the archive.");
  char* path = g_filename_from_uri(opened_.front().c_str(), nullptr, nullptr);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(slurp(path), "plain words");
  // The copy must lie in the folder set up by the fixture.
  EXPECT_TRUE(std::string(path).starts_with((root_ / "previews").string()));
  EXPECT_NE(::access(path, W_OK), 0) << "the copy is read-only";
  g_free(path);

  click_row(view, 0);
  ASSERT_TRUE(testing::wait_for([&] { return !asked_.empty(); }, kWait));
  EXPECT_EQ(asked_, (std::vector<std::string>{"locked.txt"}));
  // The message about the earlier copy must be gone, as nothing was opened this time.
  EXPECT_EQ(std::string(gtk_label_get_text(view.status())), "");
  // Still only plain.txt: a locked member is not passed on before its password is given.
  EXPECT_EQ(opened_.size(), 1u);
}

TEST_F(ArchiveBrowserTest, AnEmptyArchiveAndALateListingShowNothingElse) {
  // Closing a new ZipFile without adding anything writes a valid archive that has no members.
  sh("python3 -c \"import zipfile; zipfile.ZipFile('empty.zip', 'w').close()\" && printf x > x.txt && "
     "zip -q one.zip x.txt");
  ArchiveBrowserView& empty = open("empty.zip");
  EXPECT_EQ(shown_rows(empty), (std::vector<std::string>{"This archive folder is empty."}));
  EXPECT_EQ(std::string(gtk_label_get_text(empty.status())), "");

  ArchiveBrowserView& one = open("one.zip");
  // A listing of the root asked for before the one now shown (the view's first) is dropped.
  ArchiveFolderListing late;
  late.entries.push_back(ArchiveEntry{.folder = true, .name = "stale", .path = "stale/"});
  // Asking for the root again makes the view's first request out of date.
  one.show_folder("");
  ASSERT_TRUE(settled(one));
  // Carries the number of that first request. If it were accepted, "stale" would replace x.txt.
  one.show_listing(1, late);
  EXPECT_EQ(names_of(one), (std::vector<std::string>{"x.txt"}));
}

// Builds the listings by hand, so counts such as 1,234 hidden names need no real archive.
TEST(ArchiveListingStatus, SaysWhatIsHiddenAndWhereTheListStops) {
  struct Case {
    std::uint64_t skipped;
    bool truncated;
    const char* status;
  };
  // Covers the empty text, singular and plural, the thousands separator, and both sentences joined
  // by a space. The entries stay empty throughout, so 5,000 is not a count of them.
  for (const Case& c : {Case{0, false, ""}, Case{1, false, "1 unsafe name or link is hidden."},
                        Case{1234, false, "1,234 unsafe names or links are hidden."},
                        Case{0, true, "Showing the first 5,000 entries."},
                        Case{1, true, "1 unsafe name or link is hidden. Showing the first 5,000 entries."}}) {
    SCOPED_TRACE(c.status);
    ArchiveFolderListing listing;
    listing.skipped = c.skipped;
    listing.truncated = c.truncated;
    EXPECT_EQ(archive_listing_status(listing), c.status);
  }
}

}  // namespace
}  // namespace tw
