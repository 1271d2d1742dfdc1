// The transaction members: each reloads under the lock, changes, saves and adopts.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "settings_fixture.hpp"

// Changes saved settings in a real folder and checks both the record in memory and the file on
// disk. Each test opens a Settings record, passes it to a static member that returns a result,
// then looks at s.data, the raw JSON or a second record from open(). A change builds on what the
// file holds at that moment, so a record opened earlier can be stale until its own next change.
// Some bad input comes back as an error with a display text, while other bad input is ignored and
// the call still succeeds. The environment declared here is handed to the writer processes.
extern char** environ;

namespace tw {
namespace {

using test::SettingsDir;
namespace fs = std::filesystem;

class Transactions : public SettingsDir {
protected:
    // Each call builds a new record from the folder, so a value seen through a second open() must
    // have reached the disk.
    Settings open() { return Settings::open_in(dir_); }
};

TEST_F(Transactions, FirstChangeCreatesFolderLockAndFile) {
    Settings s = open();
    PreferencesPatch patch;
    patch.text_size = 150;
    auto prefs = Settings::apply_patch(s, patch);
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->text_size, 150u);
    EXPECT_EQ(s.data.preferences.text_size, 150u);
    // The lock file stays in the folder after the change is done; the two-process test expects it
    // there as well.
    EXPECT_TRUE(fs::exists(dir_ / "settings.lock"));
    EXPECT_EQ(read_json()["preferences"]["textSize"], 150);
}

TEST_F(Transactions, AChangeKeepsWhatAnotherProcessSavedMeanwhile) {
    // Both records are opened before either one saves, so each starts without the other's change.
    Settings mine = open();
    Settings theirs = open();
    ASSERT_TRUE(Settings::set_home_folded(theirs, "recent", true));
    PreferencesPatch patch;
    patch.show_hidden = true;
    ASSERT_TRUE(Settings::apply_patch(mine, patch));  // mine still held the old copy
    // This record never set "recent" itself; the value can only have come from the reload that
    // precedes its own change.
    EXPECT_EQ(mine.data.preferences.home_folded, TextList{"recent"});
    EXPECT_TRUE(open().data.preferences.show_hidden);
    EXPECT_EQ(open().data.preferences.home_folded, TextList{"recent"});
}

// Two real processes on one settings.json, each storing its own key many times while the
// other does the same: neither loses a value to the other (each writer also checks before
// every change that the value it saved last is still in the file), the file stays valid and
// what neither touched stays.
TEST_F(Transactions, TwoProcessesChangingDifferentKeysKeepBothLastValues) {
    const char* writer = std::getenv("TW_SETTINGS_WRITER");
    ASSERT_NE(writer, nullptr) << "TW_SETTINGS_WRITER names the writer program";
    // Neither writer touches textSize, so the 150 must still be there once both have finished.
    write_file(R"({"version": 2, "preferences": {"textSize": 150}})");
    constexpr int kRounds = 150;
    const std::string rounds = std::to_string(kRounds);

    // Nothing is ever written to this pipe. A child reading it as standard input waits until every
    // write end is closed, which lets the parent hold both back and release them together.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (const char* key : {"favorites", "gallery"}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, gate[0], STDIN_FILENO);
        // Without this the child would keep its own copy of the write end, and its read would
        // never see the end of the pipe.
        posix_spawn_file_actions_addclose(&actions, gate[1]);
        const std::string folder = dir_.string();
        // posix_spawn wants pointers to non-const char, hence the casts. The strings behind them
        // have to live until the call returns.
        char* argv[] = {const_cast<char*>(writer), const_cast<char*>(folder.c_str()), const_cast<char*>(key),
                        const_cast<char*>(rounds.c_str()), nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, writer, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns the error number instead of setting errno, so the message is made
        // from the return value.
        ASSERT_EQ(spawned, 0) << std::strerror(spawned);
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // both start now
    // Both writers have to be finished before the file and the folder are inspected; a running one
    // could still be saving or own a temporary file.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A writer killed by a signal has no exit status, so WIFEXITED is tested before
        // WEXITSTATUS.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed (see its output above)";
    }

    Json saved;
    ASSERT_NO_THROW(saved = read_json()) << read_file();
    // Each list holds just the value of the last round, ending in 150. The key "gallery" is stored
    // under galleryFolders.
    EXPECT_EQ(saved["preferences"]["favorites"], Json::array({"file:///favorites/" + rounds}));
    EXPECT_EQ(saved["preferences"]["galleryFolders"], Json::array({"file:///gallery/" + rounds}));
    EXPECT_EQ(saved["preferences"]["textSize"], 150);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"settings.json", "settings.lock"})) << "a temporary file was left";
}

// A change reads again a file that was edited after the record last read or wrote it, even
// when the edit keeps its size and its inode, or lands within the same clock tick.
TEST_F(Transactions, AChangeReadsAFileEditedSinceItsLastSave) {
    const struct {
        const char* name;
        bool in_place;  // rewritten through the same inode, else replaced by a rename
    } cases[] = {{"rewritten in place", true}, {"replaced", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings mine = open();
        // This first save puts a known "showHidden": false in the file and makes the record the
        // latest one to have written it.
        PreferencesPatch first;
        first.show_hidden = false;
        ASSERT_TRUE(Settings::apply_patch(mine, first));
        std::string text = read_file();
        // The search relies on one space after the colon in the saved text; if the layout changes,
        // the assertion below stops the test before replace gets a bad position.
        const std::size_t at = text.find("\"showHidden\": false");
        ASSERT_NE(at, std::string::npos);
        // Same length: "false" becomes "true " (a space keeps the size).
        text.replace(at, std::string("\"showHidden\": false").size(), "\"showHidden\": true ");
        if (c.in_place) {
            // Opening with in and out together doesn't truncate the file. As the new text has the
            // same length, it covers the old bytes exactly. The unnamed stream closes at the end
            // of the statement, so the text is written out before it is read again.
            std::ofstream(file(), std::ios::binary | std::ios::in | std::ios::out) << text;
        } else {
            // The rename puts another inode under the same name, with the size unchanged. The
            // stream is closed by then, so the file is complete when it moves.
            std::ofstream(dir_ / "edited.json", std::ios::binary) << text;
            fs::rename(dir_ / "edited.json", file());
        }
        ASSERT_EQ(read_file(), text);
        // The second patch leaves show_hidden alone, so finding it true afterwards proves that the
        // edited file was read.
        PreferencesPatch second;
        second.home_folded = TextList{"recent"};
        ASSERT_TRUE(Settings::apply_patch(mine, second));
        EXPECT_TRUE(mine.data.preferences.show_hidden);
        EXPECT_TRUE(open().data.preferences.show_hidden);
        // The next case must start without the file this one edited.
        fs::remove(file());
    }
}

// "groupBy": "none" and "sort" name no column: a change saved after reading them leaves them out.
TEST_F(Transactions, AGroupingWordThatNamesNoColumnIsNotWrittenBack) {
    write_file(R"({"version": 2, "preferences": {"viewDefaults": {"groups": true, "groupBy": "none"},)"
               R"( "folderViews": [{"uri": "file:///srv/a", "groups": true, "groupBy": "none"},)"
               R"( {"uri": "file:///srv/b", "groupBy": "sort"}, {"uri": "file:///srv/c", "groupBy": "size"}]}})");
    Settings s = open();
    // A reference into the record, used only before the change below replaces or updates its data.
    const auto& views = s.data.preferences.folder_views;
    ASSERT_EQ(views.size(), 3u);
    EXPECT_FALSE(views[0].properties.group_by);
    EXPECT_FALSE(s.data.preferences.view_defaults->group_by);
    // The patch has nothing to do with views, yet saving writes the view settings as well, which
    // shows what became of the grouping words.
    PreferencesPatch patch;
    patch.text_size = 150;
    ASSERT_TRUE(Settings::apply_patch(s, patch));
    const Json saved = read_json()["preferences"];
    EXPECT_FALSE(saved["viewDefaults"].contains("groupBy")) << saved.dump();
    EXPECT_FALSE(saved["folderViews"][0].contains("groupBy")) << saved.dump();
    EXPECT_FALSE(saved["folderViews"][1].contains("groupBy")) << saved.dump();
    // "size" does name a column, so this one survives: the words are dropped by meaning and not
    // along with the whole member.
    EXPECT_EQ(saved["folderViews"][2]["groupBy"], "size");
}

TEST_F(Transactions, FavoritesMatchByPlaceAddress) {
    Settings s = open();
    ASSERT_TRUE(Settings::set_favorite(s, "file:///home/ann/Music", true));
    ASSERT_TRUE(Settings::set_favorite(s, "file:///home/ann/Docs", true));
    // The trailing slash doesn't make it another place. The stored Music entry gives way to one at
    // the end, without the slash: Music, Docs becomes Docs, Music.
    ASSERT_TRUE(Settings::set_favorite(s, "file:///home/ann/Music/", true));
    EXPECT_EQ(s.data.preferences.favorites, (TextList{"file:///home/ann/Docs", "file:///home/ann/Music"}));
    ASSERT_TRUE(Settings::set_favorite(s, "/home/ann/Pics", true));  // a bare path is no place
    EXPECT_EQ(s.data.preferences.favorites.size(), 2u);
    ASSERT_TRUE(Settings::set_favorite(s, "file:///home/ann/Music/", false));
    EXPECT_EQ(s.data.preferences.favorites, TextList{"file:///home/ann/Docs"});

    // A network address is no gallery folder. The call succeeds all the same and the list stays
    // empty.
    ASSERT_TRUE(Settings::set_gallery_folder(s, "smb://nas/share/pics", true));
    EXPECT_TRUE(s.data.preferences.gallery_folders.empty());
}

TEST_F(Transactions, RenameFavoritesMapsTheFolderAndItsChildren) {
    Settings s = open();
    PreferencesPatch patch;
    patch.favorites = TextList{"file:///home/A", "file:///home/A/x", "file:///home/AB", "file:///home/C"};
    ASSERT_TRUE(Settings::apply_patch(s, patch));
    ASSERT_TRUE(Settings::rename_favorites(s, "file:///home/A", "file:///home/B"));
    EXPECT_EQ(s.data.preferences.favorites,
              (TextList{"file:///home/B", "file:///home/B/x", "file:///home/AB", "file:///home/C"}));
}

TEST_F(Transactions, SidebarPlacesAndSections) {
    Settings s = open();
    ASSERT_TRUE(Settings::set_sidebar_place_hidden(s, "file:///x/", true));
    ASSERT_TRUE(Settings::set_sidebar_place_hidden(s, "file:///y", true));
    ASSERT_TRUE(Settings::set_sidebar_place_hidden(s, "file:///x", true));  // moves to the end
    EXPECT_EQ(s.data.preferences.hidden_sidebar_places, (TextList{"file:///y", "file:///x"}));
    ASSERT_TRUE(Settings::set_sidebar_section_hidden(s, "drives", true));
    ASSERT_TRUE(Settings::set_sidebar_section_hidden(s, "bad-key", true));  // refused by the list rule
    EXPECT_EQ(s.data.preferences.hidden_sidebar_sections, TextList{"drives"});
}

TEST_F(Transactions, FileIconLimit) {
    Settings s = open();
    PreferencesPatch patch;
    patch.file_icons = TextMap{};
    // Fills the map to its limit of 64, so that the next new ending is the first one too many.
    for (int i = 0; i < 64; ++i) (*patch.file_icons)["ext" + std::to_string(i)] = "text";
    ASSERT_TRUE(Settings::apply_patch(s, patch));
    ASSERT_EQ(s.data.preferences.file_icons.size(), 64u);
    auto full = Settings::set_file_icon(s, "zip", std::string("zip-folder"));
    ASSERT_FALSE(full);
    EXPECT_TRUE(full.error().is_damaged());
    EXPECT_EQ(full.error().display_text(), "No more icons can be chosen. Reset one first.");
    // Endings written without their dot are kept with it, and reached either way.
    EXPECT_EQ(s.data.preferences.file_icons.count(".ext3"), 1u);
    // Works although the map is full, since replacing an existing ending doesn't add one.
    EXPECT_TRUE(Settings::set_file_icon(s, "ext3", std::string("code")));
    EXPECT_EQ(s.data.preferences.file_icons[".ext3"], "code");
    // nullopt resets an ending. Resetting one that isn't there succeeds and changes nothing, so
    // only the next call brings 64 down to 63.
    EXPECT_TRUE(Settings::set_file_icon(s, "absent", std::nullopt));
    EXPECT_TRUE(Settings::set_file_icon(s, "ext3", std::nullopt));
    EXPECT_EQ(s.data.preferences.file_icons.size(), 63u);
}

TEST_F(Transactions, RecentListIsNewestFirstAndBounded) {
    Settings s = open();
    // The entries are opened at 100 to 130. With room for 30, the 31st pushes out the oldest, r0,
    // which leaves r30 in front and r1 at the back.
    for (int i = 0; i < 31; ++i)
        ASSERT_TRUE(Settings::record_recent(
            s, RecentEntry::create("file:///r" + std::to_string(i), "r", "File", 0, 0, 100 + i)));
    ASSERT_EQ(s.data.recent.size(), 30u);
    EXPECT_EQ(s.data.recent.front().uri, "file:///r30");
    EXPECT_EQ(s.data.recent.back().uri, "file:///r1");
    // r5 is already listed, so it moves to the front with the new time 200 and the size stays 30.
    ASSERT_TRUE(Settings::record_recent(s, RecentEntry::create("file:///r5", "r", "File", 0, 0, 200)));
    EXPECT_EQ(s.data.recent.front().uri, "file:///r5");
    EXPECT_EQ(s.data.recent.size(), 30u);

    auto refused = Settings::record_recent(s, RecentEntry::create("C:\\x", "r", "File", 0, 0, 1));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is_rejected());

    ASSERT_TRUE(Settings::forget_recent(s, 120));  // keeps opened >= 120
    for (const auto& r : s.data.recent) EXPECT_GE(*r.opened, 120u);
    // r20 to r30 were opened at 120 to 130, which makes 11, and r5 counts with its newer time 200.
    // Its first time, 105, would have dropped it.
    EXPECT_EQ(s.data.recent.size(), 12u);
}

TEST_F(Transactions, ForgetRecentWithNothingToForgetDoesNotWrite) {
    Settings s = open();
    ASSERT_TRUE(Settings::record_recent(s, RecentEntry::create("file:///a", "a", "File", 0, 0, 500)));
    // With the file gone, a save would show by creating it again.
    fs::remove(file());
    ASSERT_TRUE(Settings::forget_recent(s, 100));
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(s.data.recent.size(), 1u);
    // Without a cut-off time everything is forgotten. That is a real change, so the file comes
    // back.
    ASSERT_TRUE(Settings::forget_recent(s, std::nullopt));
    EXPECT_TRUE(s.data.recent.empty());
    EXPECT_TRUE(fs::exists(file()));
}

TEST_F(Transactions, PlacesPinsAndShares) {
    Settings s = open();
    ASSERT_TRUE(Settings::set_place(s, false, false, {"file:///home/ann/Music", ""}));
    ASSERT_TRUE(Settings::set_place(s, false, false, {"file:///home/ann/Docs", "Papers"}));
    // The same address again replaces the pin and moves it to the end, so Docs with the label
    // "Papers" is now in front.
    ASSERT_TRUE(Settings::set_place(s, false, false, {"file:///home/ann/Music", "Tunes"}));
    ASSERT_EQ(s.data.pins.size(), 2u);
    EXPECT_EQ(s.data.pins.back(), (Bookmark{"file:///home/ann/Music", "Tunes"}));
    EXPECT_EQ(s.data.pins.front().label, "Papers");

    // The first flag takes a place away. Videos was never pinned, so it is remembered as hidden;
    // adding it again below removes that mark.
    ASSERT_TRUE(Settings::set_place(s, true, false, {"file:///home/ann/Videos", ""}));
    EXPECT_EQ(s.data.hidden_quick, TextList{"file:///home/ann/Videos"});
    ASSERT_TRUE(Settings::set_place(s, false, false, {"file:///home/ann/Videos", ""}));
    EXPECT_TRUE(s.data.hidden_quick.empty());

    // One character over the limit of 120.
    auto label = Settings::set_place(s, false, false, {"file:///home/ann/Music", std::string(121, 'x')});
    ASSERT_FALSE(label);
    EXPECT_EQ(label.error().display_text(),
              "A sidebar label must be at most 120 characters and contain no control characters.");
    // The second flag selects network shares. A server without a share name is refused.
    auto bare = Settings::set_place(s, false, true, {"smb://nas", ""});
    ASSERT_FALSE(bare);
    EXPECT_TRUE(bare.error().is_rejected());
    ASSERT_TRUE(Settings::set_place(s, true, true, {"smb://nas/none", ""}));  // nothing to remove, still saves
    EXPECT_TRUE(s.data.shares.empty());
}

TEST_F(Transactions, UnhideQuickAccess) {
    Settings s = open();
    ASSERT_TRUE(Settings::set_place(s, true, false, {"file:///home/ann/Videos", ""}));
    ASSERT_TRUE(Settings::unhide_quick_access(s, "file:///home/ann/Videos"));
    EXPECT_TRUE(s.data.hidden_quick.empty());
    // The whole text is kept for comparison, so that a refused call can be shown to leave the file
    // unchanged.
    std::string before = read_file();
    auto refused = Settings::unhide_quick_access(s, "C:\\x");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is_rejected());
    EXPECT_EQ(refused.error().display_text(),
              "Windows drive letters are not Linux paths. Use /home/… or \\\\server\\share.");
    EXPECT_EQ(read_file(), before);
}

TEST_F(Transactions, FolderViewMembers) {
    Settings s = open();
    ViewProperties tiles;
    tiles.mode = "tiles";
    ASSERT_TRUE(FolderViews::store_view(s, "file:///home/ann", tiles, false));
    ASSERT_EQ(s.data.preferences.folder_views.size(), 1u);
    auto refused = FolderViews::store_for_folder(s, "smb://u@nas/s", std::nullopt, FolderTemplate::Music, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display_text(), "This folder's settings cannot be kept.");
    // A setting outside the folder views, saved first so that the reset has something it must
    // leave alone.
    PreferencesPatch patch;
    patch.show_hidden = true;
    ASSERT_TRUE(Settings::apply_patch(s, patch));
    ASSERT_TRUE(FolderViews::reset_all(s));
    EXPECT_TRUE(s.data.preferences.folder_views.empty());
    EXPECT_TRUE(open().data.preferences.show_hidden);  // nothing else was reset
}

TEST_F(Transactions, ReloadSeesUnreadableFileAndSaveKeepsItAside) {
    write_file("{broken");
    Settings s = open();
    // Broken in a different way after opening, so the change meets an unreadable file again when
    // it reloads. It still succeeds, and the file it leaves is valid JSON.
    write_file("{still broken");
    PreferencesPatch patch;
    patch.text_size = 90;
    ASSERT_TRUE(Settings::apply_patch(s, patch));
    EXPECT_EQ(s.file_state.kind, FileState::Kind::BackedUp);
    EXPECT_EQ(read_json()["preferences"]["textSize"], 90);
}

// The notice of a file kept aside is for the change that kept it: the next change reads the
// file that change wrote, and the record is sound again.
TEST_F(Transactions, TheChangeAfterKeepingAFileAsideIsSoundAgain) {
    write_file("{broken");
    Settings s = open();
    PreferencesPatch patch;
    patch.text_size = 90;
    ASSERT_TRUE(Settings::apply_patch(s, patch));
    ASSERT_EQ(s.file_state.kind, FileState::Kind::BackedUp);
    // The same record goes on without being reopened, so the second change itself must bring the
    // state from BackedUp back to Sound.
    patch.text_size = 110;
    ASSERT_TRUE(Settings::apply_patch(s, patch));
    EXPECT_EQ(s.file_state.kind, FileState::Kind::Sound) << s.file_state.notice;
    EXPECT_EQ(s.data.preferences.text_size, 110u);
}

TEST_F(Transactions, WindowsModeOnTwiceThenOffRestores) {
    Settings s = open();
    PreferencesPatch start;
    // These values differ from the ones Windows mode brings, so a later check can tell a restored
    // value from one that was never changed.
    start.view_options = ViewOptions{};
    start.view_options->show_previews = false;
    start.theme = ThemeMode::Dark;
    ASSERT_TRUE(Settings::apply_patch(s, start));

    ASSERT_TRUE(Settings::set_windows_mode(s, true));
    // Refers to the live preferences, so it follows later changes; the snapshot below is therefore
    // copied.
    const auto& on = s.data.preferences;
    ASSERT_TRUE(on.windows_mode_before);
    EXPECT_EQ(on.windows_mode_before->at("theme"), "dark");
    EXPECT_EQ(on.theme, ThemeMode::System);
    EXPECT_TRUE(on.home_quick_access);
    EXPECT_FALSE(on.view_options.show_previews);  // only the dotted member changes
    EXPECT_EQ(on.column_header_style, ColumnHeaderStyle::Windows);
    auto snapshot = *on.windows_mode_before;

    // A second snapshot would record the Windows values, such as the theme "system", and switching
    // off could no longer bring back "dark".
    ASSERT_TRUE(Settings::set_windows_mode(s, true));
    EXPECT_EQ(*s.data.preferences.windows_mode_before, snapshot);  // the first snapshot stays

    ASSERT_TRUE(Settings::set_windows_mode(s, false));
    const auto& off = s.data.preferences;
    EXPECT_FALSE(off.windows_mode_before);
    EXPECT_EQ(off.theme, ThemeMode::Dark);
    EXPECT_FALSE(off.home_quick_access);
    EXPECT_EQ(off.column_header_style, ColumnHeaderStyle::Tidewell);
    EXPECT_FALSE(off.view_options.show_previews);
}

TEST_F(Transactions, WindowsModeOffRestoresOnlyMatchingKinds) {
    Preferences p;
    // "yes" is text where a boolean belongs, so that member stays out of the patch. animateMenus
    // has the right kind and is restored, and the unknown name is ignored.
    p.windows_mode_before = JsonSnapshot{{"homeQuickAccess", "yes"}, {"animateMenus", true}, {"unknown", true}};
    auto patch = windows_behaviour_off_patch(p);
    EXPECT_FALSE(patch.home_quick_access);
    EXPECT_EQ(patch.animate_menus, true);
    // There are two layers here: the outer value says that the patch touches the snapshot, the
    // empty inner one that it clears it.
    ASSERT_TRUE(patch.windows_mode_before);
    EXPECT_FALSE(patch.windows_mode_before->has_value());

    // Without a snapshot there is nothing to restore, and the patch holds only the request to
    // clear it.
    Preferences none;
    auto clear = windows_behaviour_off_patch(none);
    PreferencesPatch expected;
    expected.windows_mode_before = Clearable<JsonSnapshot>{};
    EXPECT_EQ(clear, expected);
}

}  // namespace
}  // namespace tw
