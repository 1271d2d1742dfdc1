// The preferences record, its reader and writers, the patch rules and the Windows option table.

#include <gtest/gtest.h>

#include <format>
#include <set>

#include "tw-core/settings/model/file_icon_keys.hpp"
#include "tw-core/settings/model/preferences.hpp"

namespace tw {
namespace {

// Drives a preferences document through its whole route: text is parsed as JSON,
// PreferencesPatch::read turns it into a patch of optional entries, apply_patch merges that patch
// into a Preferences, and write turns the record back into JSON. Rules sit at two stages: reading
// leaves out members of the wrong form, and applying drops further values that were read without
// complaint. The case tables pair a JSON text with a predicate on the result of one of these
// stages. The other tests compare the generated field lists with each other, pin the Windows
// option table, and check the text rules for shortcuts, file endings and icon choices.
std::vector<std::string> keys_of(const OrderedJson& o) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : o.items()) keys.push_back(k);
    return keys;
}

// A failed read is reported with its text but does not stop the test: the caller gets an empty
// patch, so the remaining rows of a case table still run and a missing result is never
// dereferenced.
PreferencesPatch read_patch(const char* text) {
    auto patch = PreferencesPatch::read(Json::parse(text));
    EXPECT_TRUE(patch) << text;
    return patch ? *patch : PreferencesPatch{};
}

// The base is taken by value, so the caller's record stays as it was. Without a base the patch
// meets the defaults; passing an earlier result chains several patches, as the view defaults test
// does.
Preferences applied(const char* text, Preferences base = {}) {
    base.apply_patch(read_patch(text));
    return base;
}

TEST(PreferenceTable, HasTheFieldsKeysAndOrderOfTheRecord) {
    auto fields = preference_fields();
    // This must stop the test, not just report: the rows below index up to 149, and a shorter
    // table would be read past its end.
    ASSERT_EQ(fields.size(), 150u);
    struct Row {
        int number;
        const char* field;
        const char* key;
        Written written;
    };
    // A sample of rows, chosen so that each of the six written forms named here appears at least
    // once. The numbers count from one, unlike the indexes of the table.
    const Row rows[] = {
        {1, "theme", "theme", Written::Always},
        {3, "show_details_pane", "details", Written::Always},
        {7, "strip_position", "menuStripPosition", Written::WhenNotDefault},
        {9, "column_title_line", "columnTitleLine", Written::WhenFalse},
        {24, "column_widths", "columnWidths", Written::WhenSet},
        {33, "view_options", "viewOptions", Written::WhenNotDefault},
        {95, "favorites", "favorites", Written::WhenNotEmpty},
        {115, "compact_density", "compactView", Written::WhenTrue},
        {140, "windows_mode_before", "behaveLikeWindows", Written::WhenSet},
        {150, "default_prompt_snooze_until", "defaultPromptSnoozeUntil", Written::WhenNotDefault},
    };
    for (const auto& r : rows) {
        // Row 150 reads index 149. Comparing f.number as well proves that the table is stored in
        // number order, at least at the sampled places.
        const auto& f = fields[r.number - 1];
        EXPECT_EQ(f.number, r.number);
        EXPECT_STREQ(f.field, r.field);
        EXPECT_STREQ(f.key, r.key);
        EXPECT_EQ(f.written, r.written) << r.field;
    }
    // The set drops repeats, so 150 distinct keys from 150 fields means that no two fields share a
    // key. A shared key would let one member of the document overwrite another.
    std::set<std::string> keys;
    for (const auto& f : fields) keys.insert(f.key);
    EXPECT_EQ(keys.size(), 150u);
}

TEST(PreferenceTable, PatchHasEveryFieldButTheChosenFlags) {
    std::vector<std::string> entries;
// The included list is a run of TW_PATCH_ENTRY lines, expanded with whatever definition is in
// force at that point. Here each line becomes a push_back of its key, so the test sees the very
// list the include provides.
#define TW_PATCH_ENTRY(field, key, type, form) entries.push_back(key);
#include "tw-core/settings/model/generated/patch_entries.inc"
#undef TW_PATCH_ENTRY
    // 147 is the 150 fields of the record less the three flags looked for below.
    EXPECT_EQ(entries.size(), 147u);
    // These flags cannot be set through a patch. Applying one raises them as a side effect
    // instead: a patch with contextMenu "win10" sets classic_menu_chosen, for example.
    for (const char* chosen : {"itemCountsChosen", "remotePreviewsOffChosen", "classicMenuChosen"})
        EXPECT_EQ(std::ranges::find(entries, chosen), entries.end()) << chosen;

    // Each entry is either applied as it is or checked by its own rule, never both.
    std::set<std::string> plain, checked;
// The # operator turns the member name into text, so both sets hold C++ field names such as
// view_options and not JSON keys. That is what makes the two lists comparable.
#define TW_PATCH_PLAIN(field) plain.insert(#field);
#include "tw-core/settings/model/generated/patch_plain.inc"
#undef TW_PATCH_PLAIN
#define TW_PATCH_CHECKED(field) checked.insert(#field);
#include "tw-core/settings/model/generated/patch_checked.inc"
#undef TW_PATCH_CHECKED
    // 120 and 27 add up to the 147 patch entries. Together with the overlap check below, a field
    // added to the patch has to be put in one of the two lists, and the counts here have to
    // follow.
    EXPECT_EQ(plain.size(), 120u);
    EXPECT_EQ(checked.size(), 27u);
    for (const auto& f : checked) EXPECT_FALSE(plain.contains(f)) << f;
    for (const char* sample : {"theme", "view_options", "folder_views", "update_checked_at"})
        EXPECT_TRUE(plain.contains(sample)) << sample;
    for (const char* sample : {"text_size", "favorites", "custom_shortcuts", "star_prompt_dismissed"})
        EXPECT_TRUE(checked.contains(sample)) << sample;
}

TEST(PreferencesDefaults, SampleOfDefaults) {
    Preferences p;
    EXPECT_EQ(p.theme, ThemeMode::System);
    EXPECT_EQ(p.context_menu, ContextMenuStyle::Win11);
    EXPECT_EQ(p.network_interval, 60u);
    EXPECT_EQ(p.text_size, 100u);
    EXPECT_TRUE(p.auto_index);
    EXPECT_TRUE(p.confirm_delete);
    EXPECT_FALSE(p.confirm_trash);
    EXPECT_TRUE(p.view_options.is_default());
    // The five flags are given by position, so reordering the members of FolderTreeOptions changes
    // what this line compares even if no default changes.
    EXPECT_EQ(p.folder_tree, (FolderTreeOptions{false, false, true, true, false}));
    // An optional counts as true once it holds a value, even a zero, so a single member with a
    // default value makes the whole expression true. The message then does not say which one it
    // was.
    EXPECT_FALSE(p.sidebar_width || p.column_widths || p.window_size || p.symbol_font || p.windows_mode_before ||
                 p.view_defaults || p.downloads_group_by || p.update_checked_at);
    EXPECT_TRUE(p.favorites.empty() && p.file_icons.empty() && p.custom_shortcuts.empty() && p.folder_views.empty());
}

TEST(PreferencesWrite, DefaultRecordWritesEightMembersInOrder) {
    Preferences p;
    auto text = p.write<OrderedJson>();
    // OrderedJson keeps members in the order they were added, so this compares the writing order
    // itself. A sorted form would put autoIndex first and hide a change of order.
    EXPECT_EQ(keys_of(text), (std::vector<std::string>{"theme", "view", "details", "showHidden", "autoIndex",
                                                        "contextMenu", "networkInterval", "textSize"}));
    EXPECT_EQ(text.dump(), R"({"theme":"system","view":"details","details":false,"showHidden":false,)"
                           R"("autoIndex":true,"contextMenu":"win11","networkInterval":60,"textSize":100})");
    // The value form holds the same members, sorted by key.
    Json value = p.write<Json>();
    // Parsing the ordered text into Json sorts its members, so the two dumps can be compared as
    // plain text and differ if either form has an extra member or another value.
    EXPECT_EQ(value.dump(), Json::parse(text.dump()).dump());
    // Reading it back changes nothing.
    EXPECT_EQ(applied(text.dump().c_str()), Preferences{});
}

TEST(PreferencesWrite, NonDefaultMembersFollowDeclarationOrder) {
    Preferences p;
    p.strip_position = StripPosition::Top;
    p.column_title_line = false;
    p.show_drive_letters = false;
    // favorites is set before view_options, yet viewOptions is expected first in the output. The
    // order comes from the record's fields and not from the order of assignment.
    p.favorites = {"file:///home/a"};
    p.view_options.count_folder_items = true;
    p.downloads_group_by = SortColumn::FreeSpace;
    auto keys = keys_of(p.write<OrderedJson>());
    // The always written members keep their places among the others: networkInterval, still at its
    // default, stands between columnTitleLine and showDriveLetters.
    EXPECT_EQ(keys, (std::vector<std::string>{"theme", "view", "details", "showHidden", "autoIndex", "contextMenu",
                                              "menuStripPosition", "columnTitleLine", "networkInterval",
                                              "showDriveLetters", "textSize", "viewOptions", "favorites",
                                              "downloadsGroupBy"}));
    // An enumeration is written as its text and not as a number, which keeps stored files
    // independent of the order of the enumerators.
    EXPECT_EQ(p.write<Json>()["downloadsGroupBy"], "freeSpace");
}

// Every boolean that is written only away from its default: reading, applying and writing
// agree on its key, and it changes that member alone.
TEST(PreferencesRoundTrip, EachBooleanKeyReachesItsOwnField) {
    const Json defaults = Preferences{}.write<Json>();
    int checked = 0;
    for (const auto& f : preference_fields()) {
        if (f.written != Written::WhenTrue && f.written != Written::WhenFalse) continue;
        std::string key = f.key;
        // A patch has no entry for these three, so applying one would change nothing and the
        // comparison below would fail.
        if (key == "itemCountsChosen" || key == "remotePreviewsOffChosen" || key == "classicMenuChosen") continue;
        // A field written when true has false as its default, and the other way round. The value
        // chosen is thus the one away from the default: true for compactView, false for
        // columnTitleLine.
        bool value = f.written == Written::WhenTrue;
        Preferences p;
        // A braced list holding one pair that starts with a text becomes an object such as
        // {"compactView": true}, not an array.
        p.apply_patch(*PreferencesPatch::read(Json{{key, value}}));
        Json written = p.write<Json>();
        Json expected = defaults;
        expected[key] = value;
        // The whole document is compared, not just the one key. A key wired to the wrong field
        // would be missing from its own place and show up, or vanish, at another.
        EXPECT_EQ(written, expected) << key;
        ++checked;
    }
    // The count keeps the loop honest: if the written forms changed and the filter skipped every
    // field, the test would otherwise pass with nothing checked.
    EXPECT_EQ(checked, 103);  // 106 such booleans less the three chosen-flags
}

// The predicate sees the patch before it meets a record, so an entry that is absent can be told
// from one that holds a default value.
struct ReadCase {
    const char* json;
    std::function<bool(const PreferencesPatch&)> check;
};

// A bad member costs only its own entry. Clearable members use an optional inside an optional: an
// absent outer one means leave the setting alone, a present outer one with nothing inside means
// clear it. So detailsPaneWidth null is a request to clear, while sidebarWidth null is no request
// at all.
TEST(PreferencesRead, MembersOfTheWrongFormLeaveTheirEntryAbsent) {
    // Numbers follow the rule of their own member. textSize refuses 100.0 because it is not
    // written as an integer, yet networkInterval takes 60.0 as 60. textSize 4294967296 is one past
    // the largest 32-bit value and is refused, while starPromptLaunches 5000000000 is lowered to
    // 4294967295. Containers differ as well: one number among the favorites loses the whole list,
    // but customShortcuts and fileIcons lose just the bad pairs.
    const ReadCase cases[] = {
        {R"({"textSize": 100.0})", [](const auto& p) { return !p.text_size; }},
        {R"({"textSize": -1})", [](const auto& p) { return !p.text_size; }},
        {R"({"textSize": 4294967296})", [](const auto& p) { return !p.text_size; }},
        {R"({"textSize": 135})", [](const auto& p) { return p.text_size == 135u; }},
        {R"({"networkInterval": 60.0})", [](const auto& p) { return p.network_interval == 60u; }},
        {R"({"networkInterval": 45})", [](const auto& p) { return !p.network_interval; }},
        {R"({"theme": "Dark"})", [](const auto& p) { return !p.theme; }},
        {R"({"theme": "dark"})", [](const auto& p) { return p.theme == ThemeMode::Dark; }},
        {R"({"starPromptLaunches": 5000000000})", [](const auto& p) { return p.star_prompt_launches == 4294967295u; }},
        {R"({"favorites": ["a", 1]})", [](const auto& p) { return !p.favorites; }},
        {R"({"favorites": []})", [](const auto& p) { return p.favorites && p.favorites->empty(); }},
        {R"({"detailsPaneWidth": null})",
         [](const auto& p) { return p.details_pane_width && !p.details_pane_width->has_value(); }},
        {R"({"sidebarWidth": null})", [](const auto& p) { return !p.sidebar_width; }},
        {R"({"sidebarWidth": 200.5})", [](const auto& p) { return p.sidebar_width == 200.5; }},
        {R"({"behaveLikeWindows": false})",
         [](const auto& p) { return p.windows_mode_before && !p.windows_mode_before->has_value(); }},
        {R"({"behaveLikeWindows": true})", [](const auto& p) { return !p.windows_mode_before; }},
        {R"({"customShortcuts": {"a": ["<Control>a"], "b": "x", "c": ["x", 1]}})",
         [](const auto& p) { return p.custom_shortcuts == ShortcutMap{{"a", {"<Control>a"}}}; }},
        {R"({"fileIcons": {"zip": "zip-folder", "text": 3}})",
         [](const auto& p) { return p.file_icons == TextMap{{"zip", "zip-folder"}}; }},
        {R"({"itemCountsChosen": true, "showHidden": "yes"})", [](const auto& p) { return p.empty(); }},
        {R"({"downloadsGroupBy": "bogus"})", [](const auto& p) { return !p.downloads_group_by; }},
        {R"({"downloadsGroupBy": "percentFull"})",
         [](const auto& p) { return p.downloads_group_by == SortColumn::PercentFull; }},
        {R"({"updateCheckedAt": 1.5})", [](const auto& p) { return !p.update_checked_at; }},
        {R"({"viewOptions": {"countFolderItems": true}})",
         [](const auto& p) {
             // The comparison starts from a default ViewOptions, so it also proves that members
             // the text leaves out come back with their defaults.
             ViewOptions expected;
             expected.count_folder_items = true;
             return p.view_options == expected;
         }},
        {R"({"folderTree": 5})", [](const auto& p) { return !p.folder_tree; }},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.check(read_patch(c.json))) << c.json;
    // A value that is not an object is the case where reading fails as a whole; a bad member
    // inside an object never got that far in the rows above.
    EXPECT_FALSE(PreferencesPatch::read(Json::array()));
    EXPECT_EQ(PreferencesPatch::read(Json(3)).error(), "Preferences must be an object.");
}

TEST(PreferencesRead, SnapshotKeepsOnlyAllowedMembers) {
    // Five of the eleven members survive. Dropped are the name with two dots, the name with a
    // space, null, the negative number, 16385 and 16384.0. The number 16384 passes, so the limit
    // is inclusive and the integer form is required.
    auto p = read_patch(R"({"behaveLikeWindows": {
        "viewOptions.countFolderItems": false, "a.b.c": true, "theme": null, "showHidden": -1,
        "copySpeedLimitMib": 16385, "sidebarIconSize": 16384, "textSizeInViewMenu": 16384.0, "menuStripPosition": "pointer",
        "hiddenSidebarSections": ["x"], "bad key": true, "askToMakeDefault": true}})");
    // Both levels are checked before the double dereference below: that the patch has the entry,
    // and that the entry holds a snapshot and not a request to clear it.
    ASSERT_TRUE(p.windows_mode_before && p.windows_mode_before->has_value());
    JsonSnapshot expected{{"viewOptions.countFolderItems", false},
                          {"sidebarIconSize", 16384},
                          {"menuStripPosition", "pointer"},
                          {"hiddenSidebarSections", Json::array({"x"})},
                          {"askToMakeDefault", true}};
    EXPECT_EQ(**p.windows_mode_before, expected);
}

TEST(PreferencesRead, OldWindowsModeSnapshotGainsTheMakeDefaultQuestion) {
    auto p = read_patch(R"({"behaveLikeWindows": {"theme": "dark"}})");
    // Neither the snapshot nor the document mentions askToMakeDefault, so reading adds it to the
    // snapshot as true and sets the live entry to false.
    EXPECT_EQ(**p.windows_mode_before, (JsonSnapshot{{"askToMakeDefault", true}, {"theme", "dark"}}));
    EXPECT_EQ(p.ask_to_make_default, false);

    // Once the document itself states askToMakeDefault, that value stands and the snapshot gains
    // nothing. Adding it regardless would overrule a choice the file records.
    auto top = read_patch(R"({"behaveLikeWindows": {"theme": "dark"}, "askToMakeDefault": true})");
    EXPECT_EQ(**top.windows_mode_before, (JsonSnapshot{{"theme", "dark"}}));
    EXPECT_EQ(top.ask_to_make_default, true);
}

// Unlike ReadCase, the predicate sees the finished record, so it covers both stages. A value that
// was dropped shows up as the default.
struct ApplyCase {
    const char* patch;
    std::function<bool(const Preferences&)> check;
};

// Most of these texts read without complaint and are judged when applied. textSize 105 stays at
// the default 100 while 125 is taken. The sidebarWidth rows show the order of two steps: the range
// is checked on the raw number, then it is rounded. 560.4 and 139.6 are refused though they would
// round into the range, while 559.5 becomes 560 and 140.5 becomes 140, halves going to the even
// neighbour.
TEST(PreferencesApply, ValuesOutsideTheirRulesAreDropped) {
    // Lists follow different rules. iconFiles loses bad or repeated paths one by one, but
    // "net-work" costs hiddenSidebarSections the whole list. Keys of fileIcons are stored in
    // dotted form, so "tar.gz" becomes ".tar.gz"; where both ".iso" and "iso" are given, the
    // dotted entry wins. In customShortcuts a repeated accelerator is stored once, and a command
    // with nine of them is left out.
    const ApplyCase cases[] = {
        {R"({"textSize": 105})", [](const auto& p) { return p.text_size == 100u; }},
        {R"({"textSize": 125})", [](const auto& p) { return p.text_size == 125u; }},
        {R"({"copySpeedLimitMib": 30})", [](const auto& p) { return p.copy_speed_limit_mib == 0u; }},
        {R"({"sidebarIconSize": 22})", [](const auto& p) { return p.sidebar_icon_size == 22u; }},
        {R"({"sidebarWidth": 560.4})", [](const auto& p) { return !p.sidebar_width; }},
        {R"({"sidebarWidth": 559.5})", [](const auto& p) { return p.sidebar_width == 560u; }},
        {R"({"sidebarWidth": 140.5})", [](const auto& p) { return p.sidebar_width == 140u; }},
        {R"({"sidebarWidth": 139.6})", [](const auto& p) { return !p.sidebar_width; }},
        {R"({"searchBoxWidth": 173})", [](const auto& p) { return p.search_box_width == 173u; }},
        {R"({"detailsPreviewHeight": 50})", [](const auto& p) { return !p.details_preview_height; }},
        {R"({"columnWidths": {"name": 300, "size": 900}})",
         [](const auto& p) {
             // The width 300 is kept and 900 is not, and the refused one does not take its
             // neighbour with it. All other widths must still be unset.
             ColumnWidths w;
             w.name = 300;
             return p.column_widths == w;
         }},
        {R"({"windowSize": {"width": 800, "height": 600, "maximized": true}})",
         [](const auto& p) { return p.window_size == WindowSize{800, 600, true}; }},
        {R"({"dialogSize": {"width": 800, "height": 600, "maximized": true}})",
         [](const auto& p) { return p.dialog_size == WindowSize{800, 600, false}; }},
        {R"({"iconFiles": ["/a/x.DLL", "rel/y.dll", "/a/z.dll.bak", "/a/.dll", "/a/w.mun", "/a/x.DLL"]})",
         [](const auto& p) { return p.icon_files == TextList{"/a/x.DLL", "/a/w.mun"}; }},
        {R"({"symbolFont": "/fonts/a.woff"})", [](const auto& p) { return !p.symbol_font; }},
        {R"({"symbolFont": "/fonts/a.OTF"})", [](const auto& p) { return p.symbol_font == "/fonts/a.OTF"; }},
        {R"({"explorerIcons": "relative"})", [](const auto& p) { return !p.explorer_icons; }},
        {R"({"hiddenSidebarSections": ["drives", "net-work"]})",
         [](const auto& p) { return p.hidden_sidebar_sections.empty(); }},
        {R"({"homeFolded": ["recent", "pinned2"]})",
         [](const auto& p) { return p.home_folded == TextList{"recent", "pinned2"}; }},
        {R"({"enabledServiceActions": ["", "ok"]})",
         [](const auto& p) { return p.enabled_service_actions == TextList{"", "ok"}; }},
        {R"({"enabledServiceActions": ["tab\there"]})", [](const auto& p) { return p.enabled_service_actions.empty(); }},
        {R"({"updateNoticeDismissed": "2.1.4"})", [](const auto& p) { return p.update_notice_dismissed == "2.1.4"; }},
        {R"({"updateNoticeDismissed": "v2"})", [](const auto& p) { return !p.update_notice_dismissed; }},
        {R"({"fileIcons": {"zip": "zip-folder", "tar.gz": "file:///i.png", "Bad": "text", "md": "weird"}})",
         [](const auto& p) { return p.file_icons == TextMap{{".tar.gz", "file:///i.png"}, {"zip", "zip-folder"}}; }},
        {R"({"fileIcons": {".iso": "file:///disc.png", ".PNG": "image", "iso": "text"}})",
         [](const auto& p) { return p.file_icons == TextMap{{".iso", "file:///disc.png"}}; }},
        {R"({"customShortcuts": {"win.copy": ["<Control>c", "<Control>c", "<Shift>Insert"], "Win.x": ["a"],
             "win.y": ["a","b","c","d","e","f","g","h","i"], "win.z": ["<Bogus>a"]}})",
         [](const auto& p) { return p.custom_shortcuts == ShortcutMap{{"win.copy", {"<Control>c", "<Shift>Insert"}}}; }},
        {R"({"startupFolder": "file:///home/ann/Music/"})",
         [](const auto& p) { return p.startup_folder == "file:///home/ann/Music"; }},
        {R"({"startupFolder": "C:\\x"})", [](const auto& p) { return !p.startup_folder; }},
        {R"({"startupFolder": "tw:pc"})", [](const auto& p) { return p.startup_folder == "tw:pc"; }},
        {R"({"starPromptDismissed": false})", [](const auto& p) { return !p.star_prompt_dismissed; }},
        {R"({"contextMenu": "win10"})",
         [](const auto& p) { return p.context_menu == ContextMenuStyle::Win10 && p.classic_menu_chosen; }},
        {R"({"viewOptions": {"countFolderItems": true, "remotePreviews": false}})",
         [](const auto& p) { return p.item_counts_chosen && p.remote_previews_off_chosen; }},
    };
    // Each row starts from a new default record, so no row depends on the one before it and the
    // rows can be reordered freely.
    for (const auto& c : cases) EXPECT_TRUE(c.check(applied(c.patch))) << c.patch;
}

// Of a map of file icons only the first 64 entries in key order are looked at: refused ones
// among them take their places, and what follows the 64th is dropped even when it is good.
TEST(PreferencesApply, OnlyTheFirst64FileIconEntriesAreConsidered) {
    // Entries e00 to e62 are 63 refused ones, e63 is the 64th, and zip, which sorts after them
    // all, is the 65th.
    std::string map;
    // The two digits make text order equal to number order. Without the padding e7 would sort
    // after e63, and e63 would no longer be the 64th entry.
    for (int i = 0; i < 63; ++i) map += std::format(R"("e{:02}": "weird", )", i);
    const std::string patch = R"({"fileIcons": {)" + map + R"("e63": "text", "zip": "zip-folder"}})";
    const Preferences p = applied(patch.c_str());
    EXPECT_EQ(p.file_icons, (TextMap{{".e63", "text"}})) << "the 65th entry in key order is not looked at";
}

TEST(PreferencesApply, EmptyPatchChangesNothingAndClearsWork) {
    Preferences p;
    // These members are moved away from their defaults so that an apply that resets something it
    // was not asked to touch is noticed by the comparison below.
    p.details_preview_height = 200;
    p.symbol_font = "/f.ttf";
    p.startup_folder = "file:///home/ann";
    p.star_prompt_dismissed = true;
    p.context_menu = ContextMenuStyle::Win10;
    p.classic_menu_chosen = true;
    Preferences before = p;
    p.apply_patch(PreferencesPatch{});
    EXPECT_EQ(p, before);
    // Clearing has several forms: null for the height, an empty text for the font and the startup
    // folder. An empty text is thus a request, unlike a bad path, which is ignored. Choosing
    // "win11" also takes back the flag that "win10" had raised.
    p = applied(R"({"detailsPreviewHeight": null, "symbolFont": "", "startupFolder": "", "starPromptDismissed": false,
                    "contextMenu": "win11"})", p);
    EXPECT_FALSE(p.details_preview_height);
    EXPECT_FALSE(p.symbol_font);
    EXPECT_FALSE(p.startup_folder);
    // Dismissing goes one way: a false in a patch is ignored, so the value stays true once it has
    // been set.
    EXPECT_TRUE(p.star_prompt_dismissed);
    EXPECT_FALSE(p.classic_menu_chosen);
}

TEST(PreferencesApply, ListLimits) {
    Json many = Json::array();
    for (int i = 0; i < 700; ++i) many.push_back("file:///home/f" + std::to_string(i));
    Json places = Json::array();
    for (int i = 0; i < 65; ++i) places.push_back("p" + std::to_string(i));
    Preferences p;
    // The patch is filled in directly instead of being read from text, so the limits seen here are
    // those of apply_patch and not of the reader.
    PreferencesPatch patch;
    patch.favorites = many.get<TextList>();
    patch.hidden_sidebar_places = places.get<TextList>();
    patch.gallery_folders = TextList{"file:///home/a", "smb://nas/share/pics", "file:///home/a", "file:///home/b"};
    p.apply_patch(patch);
    // A long favorites list is shortened, not refused: of 700 entries the first 500 stay, f0 to
    // f499, as the last element shows.
    EXPECT_EQ(p.favorites.size(), 500u);
    EXPECT_EQ(p.favorites.back(), "file:///home/f499");
    // The places are handled the other way: 65 entries are too many, and the whole list is refused
    // instead of being cut.
    EXPECT_TRUE(p.hidden_sidebar_places.empty());
    // The network address and the second copy of /home/a are left out, and the rest keep their
    // order.
    EXPECT_EQ(p.gallery_folders, (TextList{"file:///home/a", "file:///home/b"}));
}

TEST(PreferencesApply, ViewDefaultsFollowTheGlobalColumns) {
    Preferences p;
    p = applied(R"({"viewOptions": {"detailsColumns": ["name", "size"]}})", p);
    EXPECT_FALSE(p.view_defaults);  // nothing else changes without view defaults

    p.view_defaults = ViewProperties{};
    // The global columns change from name and size to type, and that change is carried over into
    // the view defaults together with the new width. The record is passed as the base, so the
    // earlier steps still count.
    p = applied(R"({"viewOptions": {"detailsColumns": ["type"]}, "columnWidths": {"name": 200}})", p);
    ASSERT_TRUE(p.view_defaults);
    EXPECT_EQ(p.view_defaults->details_columns, TextList{"type"});
    ASSERT_TRUE(p.view_defaults->column_widths);
    EXPECT_EQ(p.view_defaults->column_widths->name, 200u);

    // The same columns again leave a list of the view defaults alone.
    p.view_defaults->details_columns = TextList{"tags"};
    // The global list already is type, so there is no change to carry over. Copying without
    // comparing first would replace tags, a choice made for the view defaults alone.
    p = applied(R"({"viewOptions": {"detailsColumns": ["type"]}})", p);
    EXPECT_EQ(p.view_defaults->details_columns, TextList{"tags"});
}

TEST(WindowsOptions, TableRowsAndDefaultsThatAlreadyMatch) {
    auto table = windows_option_table();
    // This has to stop the test, since the checks below index up to 81.
    ASSERT_EQ(table.size(), 82u);
    EXPECT_STREQ(table[0].key, "homeQuickAccess");
    EXPECT_STREQ(table[0].title, "Open Quick access on Home");
    EXPECT_STREQ(table[32].key, "columnHeaderStyle");
    // The Windows value is obtained by a call and is a JSON value, so texts, numbers and lists can
    // be compared in the same way.
    EXPECT_EQ(table[32].windows_value(), "windows");
    EXPECT_STREQ(table[58].key, "viewOptions.countFolderItems");
    EXPECT_STREQ(table[78].key, "folderTree.shown");
    EXPECT_STREQ(table[81].key, "hiddenSidebarPlaces");
    EXPECT_EQ(table[81].windows_value(), Json::array());
    EXPECT_EQ(table[48].windows_value(), 0);

    Preferences p;
    // Positions are stored counting from one, while the table is indexed from zero: table[58], the
    // folder item count, is number 59 in the set below.
    std::set<int> equal;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].current(p) == table[i].windows_value()) equal.insert(static_cast<int>(i) + 1);
    // 29 of the 82 options already have their Windows value in a default record. Changing a
    // default or inserting a row shifts this set.
    EXPECT_EQ(equal, (std::set<int>{3, 6, 9, 10, 11, 14, 15, 35, 39, 41, 42, 43, 44, 46, 48, 49, 55, 59, 60, 61, 62,
                                    63, 64, 65, 68, 79, 80, 81, 82}));

    // The preset's own test agrees with that count; number kinds count apart.
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].matches(p), equal.contains(int(i) + 1)) << table[i].key;
    // The pairs pin down json_values_match, which is stricter than the == of the JSON library:
    // that operator calls 1 and 1.0 equal, and this function does not.
    struct Pair {
        Json a, b;
        bool match;
    };
    // The strictness holds inside containers too, so [1] and [1.0] differ. The order of a list
    // matters, the order of an object's members does not, and an empty object is not an empty
    // list.
    for (const Pair& c : {Pair{1, 1.0, false}, Pair{1, 1, true}, Pair{-1, 1, false}, Pair{-1, -1, true}, Pair{1.5, 1.5, true},
                          Pair{true, 1, false}, Pair{"a", "a", true}, Pair{"a", "A", false}, Pair{nullptr, nullptr, true},
                          Pair{Json::array({1, 2}), Json::array({1, 2}), true}, Pair{Json::array({1, 2}), Json::array({2, 1}), false},
                          Pair{Json::array({1}), Json::array({1.0}), false},
                          Pair{Json{{"a", 1}, {"b", true}}, Json{{"b", true}, {"a", 1}}, true},
                          Pair{Json{{"a", 1}}, Json{{"a", 1}, {"b", 2}}, false}, Pair{Json::object(), Json::array(), false}})
        EXPECT_EQ(json_values_match(c.a, c.b), c.match) << c.a.dump() << " " << c.b.dump();

    // current reads the record it is given at each call, so the same table row now reports the
    // changed value.
    p.view_options.count_folder_items = true;
    EXPECT_EQ(table[58].current(p), true);
    p.hidden_sidebar_sections = {"drives"};
    EXPECT_EQ(table[80].current(p), Json::array({"drives"}));
}

TEST(PatchRules, AcceleratorsAndFileIcons) {
    // Modifier names match in any case and may be repeated, and a key name alone is enough.
    for (const char* ok : {"a", "F5", "<Control>c", "<ctrl><SHIFT>Page_Down", "<Primary><Alt><Super>x", "<ctl>KP_Add",
                           "<shift><shift>a", "Delete"})
        EXPECT_TRUE(is_valid_accelerator_text(ok)) << ok;
    // The refused texts include modifiers with no key after them, an unclosed bracket, a trailing
    // space, a modifier after the key, an unknown modifier and a key outside ASCII.
    for (const char* bad : {"", "<Control>", "<Ctl>a-b", "<Foo>a", "<Control>c ", "<Control", "a+b", "<Release>a",
                            "<>a", "<Shift>\u00e9", "a<Shift>", "<Mod2>a"})
        EXPECT_FALSE(is_valid_accelerator_text(bad)) << bad;
    // The key name may have 32 characters and no more; the modifier in front does not count
    // towards that.
    EXPECT_TRUE(is_valid_accelerator_text("<Shift>" + std::string(32, 'a')));
    EXPECT_FALSE(is_valid_accelerator_text("<Shift>" + std::string(33, 'a')));
    const std::string long_one = "<Control><Control><Control><Control>" + std::string(29, 'a');
    // Four modifiers of 9 bytes make 36, and 29 more make 65. The key name is within its own limit
    // of 32, so the refusal below can come only from the total length. This check guards that
    // arithmetic.
    ASSERT_EQ(long_one.size(), 65u);
    EXPECT_FALSE(is_valid_accelerator_text(long_one)) << "65 bytes, each part valid";

    // Typed endings: one "*" and one "." dropped, lower-cased, 24 characters at most with the dot.
    const std::pair<std::string, std::optional<std::string>> endings[] = {
        {" *.TAR.gz ", ".tar.gz"}, {".TAR.GZ", ".tar.gz"}, {"*.tar.gz", ".tar.gz"}, {" Pdf ", ".pdf"},
        {"tar", ".tar"},          {".c++", ".c++"},        {"x_old-2", ".x_old-2"},  {"\u00c9T\u00c9", ".\u00e9t\u00e9"},
        {"a..b", std::nullopt},   {"a b", std::nullopt},   {"*.", std::nullopt},     {"**.txt", std::nullopt},
        {"a/b", std::nullopt},    {"", std::nullopt},      {"tar.", std::nullopt},   {"\xff", std::nullopt},
        {std::string(23, 'a'), "." + std::string(23, 'a')}, {std::string(24, 'a'), std::nullopt},
        {std::string(11, 'a') + "\u00e9" + std::string(11, 'a'), "." + std::string(11, 'a') + "\u00e9" + std::string(11, 'a')}};
    // The limit counts characters, not bytes. 23 letters and the dot make 24 and pass, 24 letters
    // make 25 and fail. The last row has 23 characters, one of them two bytes long, so it takes 25
    // bytes with its dot and still passes.
    for (const auto& [typed, normal] : endings) EXPECT_EQ(normalize_extension(typed), normal) << typed;
    // Endings are kept with their dot, the form the icon lookup reads; kind words stand alone.
    const std::pair<const char*, bool> keys[] = {{"spreadsheet", true}, {".tar.gz", true}, {".txt", true},  {".iso", true},
                                                 {"tar.gz", false},     {"TXT", false},    {".TXT", false}, {"..txt", false},
                                                 {".", false},          {".spreadsheet", true}};
    // The leading dot decides how a key is understood: "spreadsheet" is a kind word,
    // ".spreadsheet" is an ending of that name, and "tar.gz" without its dot is neither.
    for (const auto& [key, ok] : keys) EXPECT_EQ(is_file_icon_key(key), ok) << key;
    // The conversion adds the missing dot to an ending and leaves a kind word alone. "TXT" comes
    // back unchanged, and since it is no valid key, the check above still refuses it.
    EXPECT_EQ(stored_file_icon_key("tar.gz"), ".tar.gz");
    EXPECT_EQ(stored_file_icon_key("zip"), "zip");
    EXPECT_EQ(stored_file_icon_key("TXT"), "TXT");
    // Icon choices: the ten names exactly, or a picture address without control characters.
    using Icon = FileIconChoice::BuiltIn;
    const std::pair<std::string, std::optional<FileIconChoice>> choices[] = {
        {"zip-document", FileIconChoice{Icon::ZipDocument, {}}},
        {"folder", FileIconChoice{Icon::Folder, {}}},
        {"Folder", std::nullopt},
        {"file:///home/me/Pictures/a.png", FileIconChoice{std::nullopt, "file:///home/me/Pictures/a.png"}},
        {"file:///", FileIconChoice{std::nullopt, "file:///"}},
        {"file:///icons/\x01.png", std::nullopt},
        {"file:///icons/a\tb.png", std::nullopt},
        {"file:///icons/\u0085.png", std::nullopt},
        {"/icons/a.png", std::nullopt},
        {"file:///" + std::string(4088, 'a'), FileIconChoice{std::nullopt, "file:///" + std::string(4088, 'a')}},
        {"file:///" + std::string(4089, 'a'), std::nullopt}};
    for (const auto& [text, choice] : choices) {
        EXPECT_EQ(FileIconChoice::parse(text), choice) << text;
        // The yes or no check must agree with the parser on each text; otherwise a choice could be
        // stored that is later refused when it is looked up.
        EXPECT_EQ(is_valid_file_icon_choice(text), choice.has_value()) << text;
    }
    EXPECT_EQ(file_icon_name(Icon::ZipFolder), "zip-folder");
    // The label is the wording for people and may differ from the enumerator, as Audio and "Music"
    // show; file_icon_name gives the stored text.
    EXPECT_STREQ(file_icon_label(Icon::Audio), "Music");
}

}  // namespace
}  // namespace tw
