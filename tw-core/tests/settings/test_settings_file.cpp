// settings.json: lenient reading, damaged input, atomic saving, keeping unreadable files aside,
// and the inter-process lock.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/file.h>

#include <regex>
#include <thread>

#include "settings_fixture.hpp"
#include "tw-core/settings/model/file_glue.hpp"

namespace tw {
namespace {

using test::SettingsDir;
namespace fs = std::filesystem;

// Runs the settings file through real files, links, locks and child processes. Settings::open_in
// gives usable data even for a damaged file and records in file_state what went wrong.
// SettingsData::save acts on that state: an unreadable file is moved aside before the new text
// takes its place. Changes through Settings::apply_patch or set_sidebar_place_hidden include the
// save, and a refused one must leave both record and file as they were. The text here is the exact
// result of saving a default record, including the final line break, so a change to any default or
// to the layout shows up against it.
constexpr const char* kDefaultText = R"({
  "version": 2,
  "pins": [],
  "shares": [],
  "hiddenQuick": [],
  "quickOrder": [],
  "recent": [],
  "preferences": {
    "theme": "system",
    "view": "details",
    "details": false,
    "showHidden": false,
    "autoIndex": true,
    "contextMenu": "win11",
    "networkInterval": 60,
    "textSize": 100
  }
}
)";

// Adds nothing to the base; it exists because GoogleTest uses the class name as the name of the
// suite.
class SettingsFile : public SettingsDir {};

TEST_F(SettingsFile, MissingFileGivesDefaultsAndNoNotice) {
    Settings s = Settings::open_in(dir_);
    // A missing file counts as sound. Treating it as unreadable would greet a new user with a
    // warning about settings that never existed.
    EXPECT_TRUE(s.file_state.is_sound());
    EXPECT_EQ(s.data, SettingsData{});
    EXPECT_FALSE(fs::exists(dir_));  // reading creates nothing
}

TEST_F(SettingsFile, DefaultDocumentIsWrittenInFileOrderWithTwoSpaces) {
    Settings s = Settings::open_in(dir_);
    // The directory does not exist before this call, so saving has to create it along with the
    // file.
    ASSERT_TRUE(SettingsData::save(s));
    EXPECT_EQ(read_file(), kDefaultText);
    struct stat st;
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    // The mask removes the file type bits from the mode. What remains lets the owner read and
    // write the file and gives nobody else any access; the directory is held to the same rule
    // below.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // No temporary file stays behind.
    int entries = 0;
    // The lock file is left out of the count because it is expected to remain after a save.
    // Anything else besides settings.json would be a leftover.
    for (const auto& e : fs::directory_iterator(dir_)) entries += e.path().filename() != "settings.lock";
    EXPECT_EQ(entries, 1);
}

TEST_F(SettingsFile, EverythingWrittenReadsBackEqual) {
    Settings s = Settings::open_in(dir_);
    auto& d = s.data;
    d.pins = {{"file:///home/ann/Music", "Tunes"}};
    d.shares = {{"smb://nas/share", "share"}};
    d.hidden_quick = {"file:///home/ann/Videos"};
    d.quick_order = {"file:///home/ann/Music", "file:///home/ann/Videos"};
    d.recent = {RecentEntry::create("file:///home/ann/a.txt", "a.txt", "Text", 12, 34, 56)};
    auto& p = d.preferences;
    p.theme = ThemeMode::Dark;
    p.strip_position = StripPosition::Top;
    p.sidebar_width = 300;
    p.column_widths = ColumnWidths{};
    p.column_widths->name = 300;
    p.window_size = WindowSize{800, 600, true};
    p.favorites = {"file:///home/ann/Music"};
    p.file_icons = {{"zip", "zip-folder"}};
    p.custom_shortcuts = {{"win.copy", {"<Control>c"}}};
    // The snapshot carries askToMakeDefault on purpose. Reading adds that member to a snapshot
    // without it and changes the live setting too, so the record would not come back equal.
    p.windows_mode_before = JsonSnapshot{{"theme", "dark"}, {"askToMakeDefault", true}};
    p.view_defaults = ViewProperties{};
    p.view_defaults->column_widths = p.column_widths;  // reading makes the view defaults follow them
    p.folder_views = {FolderView{"file:///home/ann", ViewProperties{}, SubfolderStyle{}, FolderTemplate::Music}};
    p.downloads_group_by = SortColumn::Size;
    p.update_checked_at = 1700000000;
    p.default_prompt_snooze_until = 5;
    p.star_prompt_launches = 3;
    p.view_options.count_folder_items = true;  // written with its chosen flag below
    // Without this flag, opening the file would turn the folder item counts off again. The same
    // goes for the Windows 10 menu and classic_menu_chosen below.
    p.item_counts_chosen = true;
    p.context_menu = ContextMenuStyle::Win10;
    p.classic_menu_chosen = true;
    ASSERT_TRUE(SettingsData::save(s));

    Settings back = Settings::open_in(dir_);
    EXPECT_TRUE(back.file_state.is_sound());
    // The texts are compared first because a difference between them is easy to read in the
    // output.
    EXPECT_EQ(SettingsData::to_file_text(back.data), SettingsData::to_file_text(s.data));
    // A member that the writer forgets gives the same text on both sides. Comparing the records
    // finds it, since the value read back would then be the default.
    EXPECT_EQ(back.data, s.data);
}

// The bytes are a std::string because they need not be valid text. The name becomes part of the
// test's name, where GoogleTest accepts letters, digits and underscores.
struct DamagedCase {
    const char* name;
    std::string bytes;
    const char* reason;  // expected after the common notice prefix
};

TEST(ReplaceKeepingAside, TheOldBytesAreEitherInPlaceOrAside) {
    // The first three flags are the situation, the last two the expected outcome: whether the new
    // file took the place of the old one, and whether a copy of the old one remains beside it.
    struct Case {
        const char* label;
        bool target;
        bool temporary;
        bool keep;
        bool replaced;
        bool aside;
    };
    // In the second row a copy is asked for but there is nothing to keep, which still counts as
    // success. In the last row the replacement cannot happen, and the old file must be found under
    // its own name again.
    for (const Case& c : {Case{"an old copy is kept aside", true, true, true, true, true},
                          Case{"nothing to keep", false, true, true, true, false},
                          Case{"a plain replace", true, true, false, true, false},
                          Case{"the temporary file went missing", true, false, true, false, false}}) {
        SCOPED_TRACE(c.label);
        // GLib replaces the X letters to make a new directory and returns its path as a string
        // that the caller owns. It is freed once the path object has copied it.
        char* made = g_dir_make_tmp("tw-replace-XXXXXX", nullptr);
        const fs::path dir = made;
        g_free(made);
        const fs::path target = dir / "settings.json", temporary = dir / ".settings.tmp";
        // The stream is a temporary object, so it is closed at the end of the statement and the
        // bytes are in the file before the replacement starts.
        if (c.target) std::ofstream(target) << "old";
        if (c.temporary) std::ofstream(temporary) << "new";
        // The result has three outcomes: an error, success with no path because nothing was kept,
        // or success with the path of the copy.
        auto result = settings_file::replace_keeping_aside(temporary, target, c.keep);
        std::vector<fs::path> aside;
        // The directory is searched independently of the returned path, so a copy that was made
        // but not reported, or reported but not made, is noticed.
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().starts_with("settings.json.unreadable-")) aside.push_back(e.path());
        const auto text = [](const fs::path& p) {
            std::ifstream in(p);
            return std::string((std::istreambuf_iterator<char>(in)), {});
        };
        ASSERT_EQ(result.has_value(), c.replaced);
        if (c.replaced) {
            EXPECT_EQ(text(target), "new");
            EXPECT_EQ(result->has_value(), c.aside);
        } else {
            EXPECT_NE(result.error().display_text().find(target.string()), std::string::npos)
                << result.error().display_text();
            EXPECT_EQ(text(target), "old") << "the old copy went back";
        }
        // In the failing row no copy may remain aside, since the old bytes are back in place; a
        // leftover would mean that the attempt was undone only in part.
        ASSERT_EQ(aside.size(), c.aside ? 1u : 0u);
        if (c.aside) {
            EXPECT_EQ(**result, aside[0]);
            EXPECT_EQ(text(aside[0]), "old");
            // The name ends in a number and 32 hexadecimal digits, so copies kept at different
            // times do not overwrite each other.
            EXPECT_TRUE(std::regex_match(aside[0].filename().string(),
                                         std::regex(R"(settings\.json\.unreadable-[0-9]+-[0-9a-f]{32})")));
        }
        fs::remove_all(dir);
    }
}

// Each DamagedCase becomes a test of its own with a new object of this class, so a failure in one
// case does not stop the others.
class DamagedFile : public SettingsDir, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFile, GivesDefaultsANoticeAndIsKeptAsideByTheNextSave) {
    const auto& c = GetParam();
    write_file(c.bytes);
    Settings s = Settings::open_in(dir_);
    // The state must be set by opening alone, since the next save relies on it to know that the
    // present file has to be kept.
    EXPECT_EQ(s.file_state.kind, FileState::Kind::Unreadable);
    EXPECT_TRUE(s.file_state.notice.starts_with("Could not fully read settings; using safe defaults. "))
        << s.file_state.notice;
    EXPECT_NE(s.file_state.notice.find(c.reason), std::string::npos) << s.file_state.notice;
    EXPECT_EQ(s.data, SettingsData{});

    ASSERT_TRUE(SettingsData::save(s));
    // Saving changes the record it is given: the state goes from Unreadable to BackedUp and the
    // notice now tells where the old file went.
    ASSERT_EQ(s.file_state.kind, FileState::Kind::BackedUp);
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().starts_with("settings.json.unreadable-")) kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(std::regex_match(kept[0].filename().string(),
                                 std::regex(R"(settings\.json\.unreadable-[0-9]+-[0-9a-f]{32})")));
    EXPECT_EQ(s.file_state.notice,
              "Your previous settings could not be read and were kept as “" + kept[0].string() + "”.");
    // Binary mode keeps the comparison free of any conversion, which matters for the case that is
    // not valid UTF-8.
    std::ifstream in(kept[0], std::ios::binary);
    std::string original((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(original, c.bytes);  // the unreadable file is kept byte for byte
    EXPECT_EQ(read_file(), kDefaultText);

    // The next save keeps nothing further aside.
    ASSERT_TRUE(SettingsData::save(s));
    // A second copy here would hold the newly written settings, not the damaged ones, and each
    // later save would add one more.
    int count = 0;
    for (const auto& e : fs::directory_iterator(dir_))
        count += e.path().filename().string().starts_with("settings.json.unreadable-");
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(Settings::open_in(dir_).file_state.is_sound());
}

// Two cases rest on exact sizes. The truncated text has 10 characters, so the error is at column
// 11, just past the end. The oversized one is 2 bytes and 4 MiB less 1 of spaces, in all one byte
// over the limit; it is valid JSON otherwise, so its size is the sole reason to refuse it. The
// number 1e400 is well formed but too large for a double.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFile,
    ::testing::Values(
        DamagedCase{"empty", "", "The settings file is not valid JSON ("},
        DamagedCase{"truncated", "{\"pins\": [", "at line 1 column 11"},
        DamagedCase{"array", "[1, 2]", "Settings must be a JSON object."},
        DamagedCase{"not_utf8", "{\"x\": \"\xff\"}", "The settings file is not valid UTF-8 text."},
        DamagedCase{"oversized", "{}" + std::string(4 * 1024 * 1024 - 1, ' '), "Settings file exceeds the 4 MiB safety limit."},
        DamagedCase{"preferences_list", R"({"preferences": []})", "Preferences must be an object."},
        DamagedCase{"number_overflow", R"({"preferences": {"sidebarWidth": 1e400}})",
                    "The settings file is not valid JSON ("}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFile, NoticeOfAHugeDamagedTokenStaysShort) {
    // The invalid escape comes after 3 MiB of text, all within one JSON string. A parser message
    // that quotes the token it stopped at would be as long, so the notice has to be cut. The file
    // stays below 4 MiB, so the size limit does not refuse it first.
    write_file(R"({"pins": [], "x": ")" + std::string(3 * 1024 * 1024, 'x') + R"(\q"})");
    Settings s = Settings::open_in(dir_);
    EXPECT_EQ(s.file_state.kind, FileState::Kind::Unreadable);
    EXPECT_LT(s.file_state.notice.size(), 600u);
    EXPECT_NE(s.file_state.notice.find(" at line 1 column "), std::string::npos) << s.file_state.notice;
}

TEST_F(SettingsFile, FileOfExactlyTheLimitIsRead) {
    std::string text = R"({"preferences": {"textSize": 150}})";
    // Spaces after the closing brace are valid JSON, so they fill the file to exactly 4194304
    // bytes without changing its meaning. One byte more is the oversized case above.
    text += std::string(4 * 1024 * 1024 - text.size(), ' ');
    write_file(text);
    Settings s = Settings::open_in(dir_);
    EXPECT_TRUE(s.file_state.is_sound()) << s.file_state.notice;
    EXPECT_EQ(s.data.preferences.text_size, 150u);
}

TEST_F(SettingsFile, SymbolicLinkIsReportedAndNeverWrittenThrough) {
    fs::create_directories(dir_);
    ::chmod(dir_.c_str(), 0700);
    // The target is valid and differs from the defaults. A text size of 100 after opening
    // therefore proves that the link was not followed, and not merely that the file was bad.
    auto target = root_ / "elsewhere.json";
    { std::ofstream(target) << R"({"preferences": {"textSize": 150}})"; }
    fs::create_symlink(target, file());

    Settings s = Settings::open_in(dir_);
    EXPECT_EQ(s.file_state.kind, FileState::Kind::Unreadable);
    EXPECT_EQ(s.data.preferences.text_size, 100u);

    auto saved = SettingsData::save(s);
    // Saving fails here instead of putting the link aside like a damaged file. The checks below
    // make sure that neither the link nor the file it points to was touched.
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().is_file());
    EXPECT_TRUE(fs::is_symlink(file()));
    std::ifstream in(target);
    std::string contents((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(contents, R"({"preferences": {"textSize": 150}})");
}

// One member of the wrong type must not reset the members after it, and the next save must
// keep them: otherwise the user's preferences are lost with the unreadable file put aside.
TEST_F(SettingsFile, WrongTypedMemberDoesNotResetTheMembersAfterIt) {
    // Two members have the wrong type, one before and one between the good ones, so the reader has
    // to go on after an error more than once.
    write_file(R"({
      "pins": null,
      "shares": [{"uri": "smb://nas/share", "label": "NAS"}],
      "hiddenQuick": 5,
      "quickOrder": ["file:///home/ann/Music"],
      "preferences": {"textSize": 150, "showHidden": true}
    })");
    Settings s = Settings::open_in(dir_);
    // The state is Unreadable although most of the data was read. It marks the file as not fully
    // understood, so the good members are used and the notice names the bad one.
    EXPECT_EQ(s.file_state.kind, FileState::Kind::Unreadable);
    EXPECT_NE(s.file_state.notice.find("“pins” must be a list."), std::string::npos) << s.file_state.notice;
    EXPECT_TRUE(s.data.pins.empty());
    EXPECT_TRUE(s.data.hidden_quick.empty());
    ASSERT_EQ(s.data.shares.size(), 1u);
    EXPECT_EQ(s.data.quick_order, TextList{"file:///home/ann/Music"});
    EXPECT_EQ(s.data.preferences.text_size, 150u);
    EXPECT_TRUE(s.data.preferences.show_hidden);

    ASSERT_TRUE(SettingsData::save(s));
    Json saved = read_json();
    // The save writes the data that was recovered, not the defaults, so the good members survive
    // in the new file.
    EXPECT_EQ(saved["preferences"]["textSize"], 150);
    EXPECT_EQ(saved["preferences"]["showHidden"], true);
    EXPECT_EQ(saved["shares"].size(), 1u);
    EXPECT_EQ(saved["quickOrder"].size(), 1u);
}

// Deep nesting where a text is expected must not exhaust the stack.
TEST_F(SettingsFile, DeeplyNestedValuesAreReadWithoutRecursionTrouble) {
    // One such value is 400000 bytes with 200000 levels, and it is used four times below. That
    // makes about 1.6 MB, which stays under the size limit, so the nesting is really met by the
    // reader.
    std::string deep = std::string(200000, '[') + std::string(200000, ']');
    write_file(R"({"recent": [{"uri": "file:///home/ann/a.txt", "name": )" + deep + R"(, "type": )" + deep +
               R"(}], "pins": [)" + deep + R"(], "preferences": {"behaveLikeWindows": {"theme": )" + deep +
               R"(}, "textSize": 110}})");
    Settings s = Settings::open_in(dir_);
    EXPECT_TRUE(s.file_state.is_sound()) << s.file_state.notice;
    ASSERT_EQ(s.data.recent.size(), 1u);
    // Where a text is expected, another value is turned into its JSON text and cut. The deep value
    // begins with 200000 opening brackets, so the first 512, or 200 for the type, are all
    // brackets.
    EXPECT_EQ(s.data.recent[0].name, std::string(512, '['));
    EXPECT_EQ(s.data.recent[0].type_label, std::string(200, '['));
    // The nested value is no valid pin and is skipped without a notice, which is why the state
    // above is still sound.
    EXPECT_TRUE(s.data.pins.empty());
    EXPECT_EQ(s.data.preferences.text_size, 110u);
}

TEST_F(SettingsFile, ListMembersThatAreTextReadAsNoEntries) {
    write_file(R"({"pins": "file:///home/ann", "preferences": {"textSize": 125}})");
    Settings s = Settings::open_in(dir_);
    // A text in place of a list counts as an empty list and leaves the file sound, whereas the
    // null and the number in the wrong type test above make it unreadable.
    EXPECT_TRUE(s.file_state.is_sound());
    EXPECT_TRUE(s.data.pins.empty());
    EXPECT_EQ(s.data.preferences.text_size, 125u);
}

TEST_F(SettingsFile, ListLimitsCountElementsBeforeJudgingThem) {
    Json doc = {{"pins", Json::array()}, {"quickOrder", Json::array()}, {"hiddenQuick", Json::array()}};
    // The first 10 of the 250 pins have a number as their address and are refused. Were good
    // entries counted instead of elements, 240 would be there to choose from.
    for (int i = 0; i < 250; ++i)
        doc["pins"].push_back(i < 10 ? Json{{"uri", 5}} : Json{{"uri", "file:///home/p" + std::to_string(i)}});
    for (auto* a : {"file:///home/a", "file:///home/b", "file:///home/a"}) {
        doc["quickOrder"].push_back(a);
        doc["hiddenQuick"].push_back(a);
    }
    write_file(doc.dump());
    Settings s = Settings::open_in(dir_);
    // The first 200 elements are looked at and the 10 bad ones among them are not made up for by
    // later ones, which leaves 190.
    EXPECT_EQ(s.data.pins.size(), 190u);
    // The order list drops the repeated address, while the hidden list below keeps all three
    // entries as they stand.
    EXPECT_EQ(s.data.quick_order, (TextList{"file:///home/a", "file:///home/b"}));
    EXPECT_EQ(s.data.hidden_quick.size(), 3u);
}

TEST_F(SettingsFile, VersionIsIgnored) {
    // An older number, a newer one and null must all be read alike, so the member must not be used
    // to refuse a file.
    for (const char* version : {"1", "3", "null"}) {
        write_file(std::string(R"({"version": )") + version + R"(, "preferences": {"textSize": 90}})");
        Settings s = Settings::open_in(dir_);
        EXPECT_TRUE(s.file_state.is_sound());
        EXPECT_EQ(s.data.preferences.text_size, 90u) << version;
    }
}

// The last four members are the values expected after opening, when stored choices have been
// checked against their flags.
struct ReconcileCase {
    const char* preferences;
    ContextMenuStyle menu;
    bool count_folder_items;
    bool remote_previews;
    bool show_previews;
};

TEST_F(SettingsFile, StoredChoicesAreReconciled) {
    // A stored value and its flag work as a pair: "win10" without classicMenuChosen is read as
    // Win11, with it as Win10. Applying a patch is different, since there the choice itself raises
    // the flag. The last row shows that showPreviews in the view defaults decides the global
    // option as well.
    const ReconcileCase cases[] = {
        {R"({"contextMenu": "win10"})", ContextMenuStyle::Win11, false, true, true},
        {R"({"contextMenu": "win10", "classicMenuChosen": true})", ContextMenuStyle::Win10, false, true, true},
        {R"({"viewOptions": {"countFolderItems": true}})", ContextMenuStyle::Win11, false, true, true},
        {R"({"viewOptions": {"countFolderItems": true}, "itemCountsChosen": true})", ContextMenuStyle::Win11, true,
         true, true},
        // Defaults with remote previews off keep them off; any other difference turns them on.
        {R"({"viewOptions": {"remotePreviews": false}})", ContextMenuStyle::Win11, false, false, true},
        {R"({"viewOptions": {"remotePreviews": false, "previewVideos": false}})", ContextMenuStyle::Win11, false,
         true, true},
        {R"({"viewOptions": {"remotePreviews": false, "previewVideos": false}, "remotePreviewsOffChosen": true})",
         ContextMenuStyle::Win11, false, false, true},
        {R"({"viewDefaults": {"showPreviews": false}})", ContextMenuStyle::Win11, false, true, false},
    };
    for (const auto& c : cases) {
        write_file(std::string(R"({"preferences": )") + c.preferences + "}");
        Settings s = Settings::open_in(dir_);
        const auto& p = s.data.preferences;
        EXPECT_EQ(p.context_menu, c.menu) << c.preferences;
        EXPECT_EQ(p.view_options.count_folder_items, c.count_folder_items) << c.preferences;
        EXPECT_EQ(p.view_options.remote_previews, c.remote_previews) << c.preferences;
        EXPECT_EQ(p.view_options.show_previews, c.show_previews) << c.preferences;
    }
}

TEST_F(SettingsFile, FailedSaveLeavesTheFileAndTheRecordUnchanged) {
    Settings s = Settings::open_in(dir_);
    s.data.preferences.text_size = 125;
    ASSERT_TRUE(SettingsData::save(s));
    std::string before = read_file();
    // A second link makes the present file fail the private-file check.
    ASSERT_EQ(::link(file().c_str(), (root_ / "second-link").c_str()), 0);
    // The change is made on a copy so that the original record remains for the comparison after
    // the failure.
    Settings copy = s;
    // The function is called on the spot to build the patch. apply_patch changes the record and
    // saves it in one go, so a failed save has to undo the change in memory too; otherwise the
    // program would show a text size that is not stored.
    auto changed = Settings::apply_patch(copy, [] {
        PreferencesPatch p;
        p.text_size = 150;
        return p;
    }());
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().display_text(),
              "Application state must be an owned regular file, not a link or device. (" + file().string() + ")");
    EXPECT_EQ(copy, s);
    EXPECT_EQ(read_file(), before);
    int temporaries = 0;
    // The new text is first written under a name starting with .settings-, so a failed save must
    // also remove that file. Adding a bool counts the matches.
    for (const auto& e : fs::directory_iterator(dir_)) temporaries += e.path().filename().string().starts_with(".settings-");
    EXPECT_EQ(temporaries, 0);
}

// A document its own reader would refuse is never written: the stored file and every setting
// in it outlive the refused change.
TEST_F(SettingsFile, ChangeThatWouldPassTheReadLimitIsRefusedAndTheFileKept) {
    Settings s = Settings::open_in(dir_);
    s.data.preferences.text_size = 125;
    ASSERT_TRUE(SettingsData::save(s));
    const std::string before = read_file();
    struct Case {
        std::size_t extra;  // bytes of one hidden field's name beyond the rest of the document
        // The first size is over the limit by itself. The second fills the file to exactly 4 MiB
        // together with the text already there, and the new member's name and punctuation then
        // push it over. The third fits easily. It comes last because it changes the stored file,
        // after which a comparison with the earlier text would fail.
        bool saved;
    } cases[] = {{4 * 1024 * 1024, false}, {4 * 1024 * 1024 - before.size(), false}, {1024, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        Settings copy = s;
        PreferencesPatch patch;
        DetailsPaneOptions options;
        // Hidden field names serve as the filler because the patch takes a name of this length, so
        // the size of the whole document is what decides.
        options.hidden_fields = {std::string(c.extra, 'x')};
        patch.details_pane_options = options;
        auto changed = Settings::apply_patch(copy, patch);
        if (c.saved) {
            ASSERT_TRUE(changed) << changed.error().display_text();
            EXPECT_LE(read_file().size(), 4u * 1024 * 1024);
            continue;
        }
        ASSERT_FALSE(changed);
        EXPECT_EQ(changed.error().display_text(),
                  "Settings file exceeds the 4 MiB safety limit. (" + file().string() + ")");
        // The refusal comes after the patch was merged, so this checks that the oversized value
        // does not remain in memory, where it would make each later save fail as well.
        EXPECT_EQ(copy, s);
        EXPECT_EQ(read_file(), before);
    }
    // The file still reads as the user left it.
    Settings again = Settings::open_in(dir_);
    EXPECT_TRUE(again.file_state.is_sound()) << again.file_state.notice;
    EXPECT_EQ(again.data.preferences.text_size, 125u);
    int temporaries = 0;
    for (const auto& e : fs::directory_iterator(dir_)) temporaries += e.path().filename().string().starts_with(".settings-");
    EXPECT_EQ(temporaries, 0);
}

// A writer killed at any moment leaves the old or the new file, complete and readable.
TEST_F(SettingsFile, WriterKilledInTheMiddleLeavesAReadableFile) {
    Settings s = Settings::open_in(dir_);
    // The 500 folder views make the file large, so that writing it takes longer and the kill has a
    // better chance to fall in the middle of a save.
    for (int i = 0; i < 500; ++i)
        s.data.preferences.folder_views.push_back(
            FolderView{"file:///home/ann/folder-" + std::to_string(i), ViewProperties{}, std::nullopt, std::nullopt});
    ASSERT_TRUE(SettingsData::save(s));

    for (int round = 0; round < 8; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Settings mine = s;
            // The child saves without end and never returns into the test program; the parent's
            // signal ends it. The changing number gives each save a different text.
            for (std::uint32_t n = 0;; ++n) {
                mine.data.preferences.star_prompt_launches = n;
                (void)SettingsData::save(mine);
            }
        }
        // The delay grows by 13 ms a round, from 20 to 111 ms, so that the child is stopped at
        // different points of its work.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 13 * round));
        ::kill(child, SIGKILL);
        // Waiting collects the child and makes sure it is gone before the file is opened;
        // otherwise a save could still be running during the check.
        int status = 0;
        ::waitpid(child, &status, 0);

        Settings back = Settings::open_in(dir_);
        ASSERT_TRUE(back.file_state.is_sound()) << back.file_state.notice;
        ASSERT_EQ(back.data.preferences.folder_views.size(), 500u);
    }
}

// Two processes changing different settings at the same time: neither loses the other's change.
TEST_F(SettingsFile, ConcurrentTransactionsOfTwoProcessesKeepBothChanges) {
    Settings base = Settings::open_in(dir_);
    ASSERT_TRUE(SettingsData::save(base));
    // The pipe serves as a starting gate. Nothing is ever written to it: a read blocks while a
    // write end is open and returns once the last one is closed.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    // Two processes with 25 places each make 50, below the 65 that the patch rules refuse as a
    // whole in the ListLimits test.
    constexpr int kEach = 25;
    auto run = [&](const char* tag) {
        pid_t child = ::fork();
        if (child == 0) {
            ::close(go[1]);
            // The child has closed its own copy of the write end before this read. If it kept that
            // copy, the read would wait for ever on the child itself.
            char c;
            (void)::read(go[0], &c, 1);
            Settings mine = base;  // an old copy: every transaction must reload under the lock
            // The number of failures becomes the exit status, which holds values up to 255; at
            // most 25 can occur here. Leaving through _exit keeps the child from running the rest
            // of the test program.
            int failures = 0;
            for (int i = 0; i < kEach; ++i)
                if (!Settings::set_sidebar_place_hidden(mine, std::string("/") + tag + std::to_string(i), true))
                    ++failures;
            ::_exit(failures);
        }
        return child;
    };
    pid_t a = run("a");
    pid_t b = run("b");
    ::close(go[0]);
    ::close(go[1]);  // both start at once
    for (pid_t p : {a, b}) {
        int status = 0;
        ASSERT_EQ(::waitpid(p, &status, 0), p);
        // A child ended by a signal has no exit status to read, so this is checked before
        // WEXITSTATUS is used.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    Settings back = Settings::open_in(dir_);
    const auto& places = back.data.preferences.hidden_sidebar_places;
    // With a save based on the old copy, one process would overwrite the places of the other and
    // fewer than 50 would remain.
    EXPECT_EQ(places.size(), 2u * kEach);
    for (const char* tag : {"a", "b"})
        for (int i = 0; i < kEach; ++i)
            EXPECT_NE(std::ranges::find(places, std::string("/") + tag + std::to_string(i)), places.end());
}

TEST_F(SettingsFile, LockIsExclusiveAndReleasedWhenDropped) {
    auto first = SettingsLock::acquire(dir_);
    ASSERT_TRUE(first);
    EXPECT_TRUE(fs::exists(dir_ / "settings.lock"));
    // Opening the file again gives a separate open file description, and flock treats that as a
    // rival even within one process. This lets a single process test the exclusion.
    int fd = ::open((dir_ / "settings.lock").c_str(), O_RDONLY);
    // LOCK_NB makes the call fail at once when the lock is held. Without it the test would wait
    // for a lock that it holds itself.
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    *first = std::move(*SettingsLock::acquire(root_ / "other"));  // drops the first lock
    // The same descriptor now gets the lock, so assigning a new lock to the old object released
    // the one it held. The new lock is on a file in another directory and does not interfere.
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

TEST_F(SettingsFile, LockFileThatIsALinkIsRefused) {
    fs::create_directories(dir_);
    ::chmod(dir_.c_str(), 0700);
    // The link points to a file that does not exist. Opening it for creation in the ordinary way
    // would follow the link and make that file, so its absence at the end proves that the link was
    // refused and not followed.
    fs::create_symlink(root_ / "target", dir_ / "settings.lock");
    auto lock = SettingsLock::acquire(dir_);
    ASSERT_FALSE(lock);
    EXPECT_TRUE(lock.error().is_file());
    EXPECT_FALSE(fs::exists(root_ / "target"));
}

}  // namespace
}  // namespace tw
