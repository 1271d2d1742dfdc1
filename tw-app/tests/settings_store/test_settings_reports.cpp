// Window-side settings changes: real windows, the real store and a real settings.json.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tw-app/tests/settings_store/window_fixture.hpp"

namespace fs = std::filesystem;
using namespace tw;
using tw::testing::spin_a_little;
using tw::testing::WindowFixture;

namespace {

// Checks what a window's settings change leaves behind: the stored lists, the file, the count of
// "places changed" announcements and the toasts. The fixture writes this JSON as the starting
// file, and the window tests then queue changes and call settle() before looking at the results. A
// successful change is announced once, while a failed one leaves the store alone and shows a toast
// in the window that asked. Two further tests cover the matching and list comparison functions
// without a window.
constexpr const char* kSettingsWithHiddenPlaces = R"({
  "version": 2,
  "hiddenQuick": ["file:///srv/quick"],
  "preferences": {
    "hiddenSidebarPlaces": ["file:///srv/music/", "file:///srv/video"],
    "galleryFolders": ["file:///srv/photos", "file:///srv/old"]
  }
})";

class SettingsReportsTest : public WindowFixture {
 protected:
  void prepare_settings(const fs::path& dir) override {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its permissions are set.
    std::ofstream(dir / "settings.json") << kSettingsWithHiddenPlaces;
    fs::permissions(dir / "settings.json", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
  }
  Preferences prefs() const { return store_->copy_preferences(); }
  // The lock cannot be taken (a folder sits where the lock file goes): every transaction
  // fails with a file error.
  void make_saving_fail() {
    // The lock file has to go first, because a directory cannot be created over an existing file.
    // Removing a missing one is no error.
    fs::remove(dir_ / "settings.lock");
    fs::create_directory(dir_ / "settings.lock");
  }
};

TEST(HiddenPlaceMatching, OneTrailingSlashIsIgnoredOnEitherSide) {
  Preferences prefs;
  prefs.hidden_sidebar_places = {"file:///srv/music/", "file:///srv/video", ""};
  // One slash at most is dropped from each side: "video//" becomes "video/", which still differs
  // from "video". Case counts, a parent folder does not match, and the empty address matches the
  // empty entry.
  struct Case {
    const char* address;
    bool hidden;
  } cases[] = {
      {"file:///srv/music", true},   {"file:///srv/music/", true}, {"file:///srv/video/", true},
      {"file:///srv/video", true},   {"file:///srv/vide", false},  {"file:///srv/video//", false},
      {"file:///srv/MUSIC", false},  {"", true},                   {"file:///srv", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_hidden_sidebar_place(prefs, c.address), c.hidden) << c.address;
}

TEST_F(SettingsReportsTest, ShowingAPlaceAgainPicksTheListItIsIn) {
  ASSERT_TRUE(prefs().hidden_sidebar_places.size() == 2) << store_->debug_text();
  TwBrowserWindow* window = new_window();
  // Differs from the stored entry only by the trailing "/": taken off the hidden places.
  show_sidebar_place_again(window, "file:///srv/music");
  // In no entry: shown again in quick access.
  show_sidebar_place_again(window, "file:///srv/quick");
  settle();
  EXPECT_EQ(prefs().hidden_sidebar_places, (TextList{"file:///srv/video"}));
  EXPECT_TRUE(store_->copy_data().hidden_quick.empty());
  // One announcement for each of the two changes, although they edit different lists.
  EXPECT_EQ(places_changed_count_, 2);
  EXPECT_TRUE(BrowserWindow::of(window).toasts().empty());
  // Both were saved.
  Settings reread = Settings::open_in(dir_);
  EXPECT_EQ(reread.data, store_->copy_data());
}

TEST_F(SettingsReportsTest, FailedSidebarChangeIsToldOnlyInTheWindowThatAsked) {
  TwBrowserWindow* asking = new_window();
  TwBrowserWindow* other = new_window();
  // Taken before saving is broken, to show at the end that the failed change left no trace in the
  // store.
  SettingsData before = store_->copy_data();
  make_saving_fail();
  change_sidebar_settings(asking, place_hidden_adapter("file:///srv/docs", true));
  settle();
  const auto& toasts = BrowserWindow::of(asking).toasts();
  ASSERT_EQ(toasts.size(), 1u);
  const std::string prefix = "Could not save the sidebar: ";
  EXPECT_EQ(toasts[0].rfind(prefix, 0), 0u) << toasts[0];
  // The toast must carry more than the fixed prefix, so the error's own text has to follow it.
  EXPECT_GT(toasts[0].size(), prefix.size()) << "the error's sentence is missing";
  EXPECT_TRUE(BrowserWindow::of(other).toasts().empty());
  EXPECT_EQ(places_changed_count_, 0);
  EXPECT_EQ(store_->copy_data(), before);
}

TEST_F(SettingsReportsTest, WindowClosedBeforeTheChangeCompletes) {
  // A success is still announced.
  TwBrowserWindow* window = new_window();
  change_sidebar_settings(window, section_hidden_adapter("network", true));
  // The completion needs the main loop, which has not run since the change was queued, so the
  // window is already gone when the result arrives.
  gtk_window_destroy(GTK_WINDOW(window));
  settle();
  EXPECT_EQ(places_changed_count_, 1);
  EXPECT_EQ(prefs().hidden_sidebar_sections, (TextList{"network"}));

  // A failure is dropped.
  TwBrowserWindow* second = new_window();
  // Stays open to show that the lost failure does not turn up in another window instead.
  TwBrowserWindow* witness = new_window();
  make_saving_fail();
  change_gallery_folder(second, "file:///srv/more", true);
  gtk_window_destroy(GTK_WINDOW(second));
  settle();
  // Gives a late toast or announcement time to appear before its absence is checked.
  spin_a_little();
  EXPECT_EQ(places_changed_count_, 1);
  EXPECT_TRUE(BrowserWindow::of(witness).toasts().empty());
}

TEST(GalleryFolderChanges, LeavingFoldersFirstInListOrderThenEnteringInChosenOrder) {
  struct Case {
    TextList current;
    TextList chosen;
    std::vector<std::pair<std::string, bool>> changes;
  } cases[] = {
      {{"a", "b", "c"}, {"c", "e", "a", "d"}, {{"b", false}, {"e", true}, {"d", true}}},
      {{"a", "b"}, {"a", "b"}, {}},
      {{}, {"x"}, {{"x", true}}},
      {{"x", "y"}, {}, {{"x", false}, {"y", false}}},
      // Exact comparison: a trailing "/" makes another folder.
      {{"file:///p"}, {"file:///p/"}, {{"file:///p", false}, {"file:///p/", true}}},
  };
  for (const auto& c : cases) EXPECT_EQ(gallery_folder_changes(c.current, c.chosen), c.changes);
}

TEST_F(SettingsReportsTest, EditingGalleryFoldersQueuesOneReportedChangePerFolder) {
  TwBrowserWindow* window = new_window();
  // Two enter, one leaves.
  change_gallery_folders(window, {"file:///srv/photos", "file:///srv/new1", "file:///srv/new2"});
  // Three changes were queued, for old, new1 and new2. One is already with the worker, so two are
  // waiting.
  EXPECT_EQ(store_->pending_count(), 2u);
  EXPECT_TRUE(store_->worker_busy());
  settle();
  EXPECT_EQ(places_changed_count_, 3);
  EXPECT_EQ(prefs().gallery_folders,
            (TextList{"file:///srv/photos", "file:///srv/new1", "file:///srv/new2"}));

  make_saving_fail();
  change_gallery_folders(window, {"file:///srv/photos"});
  settle();
  const auto& toasts = BrowserWindow::of(window).toasts();
  // Dropping new1 and new2 makes two changes, and each failure gives its own toast.
  ASSERT_EQ(toasts.size(), 2u);
  for (const auto& text : toasts)
    EXPECT_EQ(text.rfind("Could not save Gallery's folders: ", 0), 0u) << text;
  EXPECT_EQ(places_changed_count_, 3);
}

TEST_F(SettingsReportsTest, ReloadAnnouncesOnlyAnOutsideEdit) {
  reload_settings(context_.get());
  settle();
  // A reload that finds the same settings must stay silent.
  EXPECT_EQ(places_changed_count_, 0) << "the file says what the store holds";

  // Another program (or the user) edits the file.
  std::ofstream(dir_ / "settings.json", std::ios::trunc) << R"({
  "version": 2,
  "preferences": { "galleryFolders": ["file:///srv/edited"] }
})";
  reload_settings(context_.get());
  settle();
  EXPECT_EQ(places_changed_count_, 1);
  EXPECT_EQ(prefs().gallery_folders, (TextList{"file:///srv/edited"}));
  // The refreshed copy is what windows now read through the context.
  EXPECT_EQ(AppContext::of(context_.get()).preferences_copy().gallery_folders,
            (TextList{"file:///srv/edited"}));
}

}  // namespace
