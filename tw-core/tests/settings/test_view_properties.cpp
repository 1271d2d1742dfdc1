// Folder view records: reading and writing, finding a folder's view and the record changes.

#include <gtest/gtest.h>

#include "tw-core/settings/model/settings.hpp"

namespace tw {
namespace {

// Checks how folder view records travel between JSON and memory, how the view for an address is
// looked up, and how record changes alter the preferences. JSON text goes through the readers, and
// the results are compared with expected members or written back and read again. The lookup and
// change tests build their records directly and pass a list or a Preferences object to the
// functions under test. Within the change tests the steps share one Preferences object, so their
// order matters: later expectations rest on the records left by earlier calls.
Json parse(const char* text) { return Json::parse(text); }

// A bad member costs only that member: the read still succeeds and the member takes its default,
// or stays unset if it is optional.
TEST(ViewPropertiesRead, EachMemberFallsBackOnItsOwn) {
    struct Case {
        const char* json;
        std::function<bool(const ViewProperties&)> check;
    };
    // The icon size rows sit on both sides of the limits: 16 and 256 are kept, while 15 and 257
    // read as the default 96. An empty detailsColumns list is a real value and differs from an
    // unset one, whereas one unknown column id drops the whole list. Column widths behave
    // differently: a bad entry leaves an empty map, and a value that is no object leaves the
    // member unset.
    const Case cases[] = {
        {R"({"iconSize": 15})", [](const auto& v) { return v.icon_size == 96u; }},
        {R"({"iconSize": 257})", [](const auto& v) { return v.icon_size == 96u; }},
        {R"({"iconSize": 64.5})", [](const auto& v) { return v.icon_size == 96u; }},
        {R"({"iconSize": -96})", [](const auto& v) { return v.icon_size == 96u; }},
        {R"({"iconSize": 16})", [](const auto& v) { return v.icon_size == 16u; }},
        {R"({"iconSize": 256})", [](const auto& v) { return v.icon_size == 256u; }},
        {R"({"groupBy": "sort"})", [](const auto& v) { return !v.group_by; }},
        {R"({"groupBy": "none"})", [](const auto& v) { return !v.group_by; }},
        {R"({"groupBy": "Size"})", [](const auto& v) { return !v.group_by; }},
        {R"({"groupBy": "fileSystem"})", [](const auto& v) { return v.group_by == SortColumn::FileSystem; }},
        {R"({"mode": "tiles"})", [](const auto& v) { return v.mode == "tiles"; }},
        {R"({"mode": "big tiles"})", [](const auto& v) { return v.mode == "details"; }},
        {R"({"sort": ""})", [](const auto& v) { return v.sort == "name"; }},
        {R"({"detailsColumns": []})", [](const auto& v) { return v.details_columns == TextList{}; }},
        {R"({"detailsColumns": ["a1"]})", [](const auto& v) { return !v.details_columns; }},
        {R"({"foldersFirst": 0})", [](const auto& v) { return v.folders_first; }},
        {R"({"columnWidths": {"name": "x"}})", [](const auto& v) { return v.column_widths == ColumnWidths{}; }},
        {R"({"columnWidths": 3})", [](const auto& v) { return !v.column_widths; }},
    };
    for (const auto& c : cases) {
        // Every row must produce a value before its check runs, since the check dereferences it.
        auto v = ViewProperties::read(parse(c.json));
        ASSERT_TRUE(v) << c.json;
        EXPECT_TRUE(c.check(*v)) << c.json;
    }
    // Falling back works per member, so a root that is not an object gives no view at all instead
    // of one full of defaults.
    EXPECT_FALSE(ViewProperties::read(parse("[]")));
}

TEST(ViewPropertiesWrite, OptionalMembersOnlyWhenSet) {
    ViewProperties v;
    // OrderedJson keeps insertion order, so comparing the dumped text also fixes the order of the
    // keys.
    EXPECT_EQ(v.write<OrderedJson>().dump(),
              R"({"mode":"details","iconSize":96,"sort":"name","descending":false,"groups":false,"foldersFirst":true})");
    v.group_by = SortColumn::Modified;
    // Empty is not the same as unset here: these two must be written as [] and {}, or reading them
    // back would give unset members and the comparison at the end would fail.
    v.details_columns = TextList{};
    v.column_widths = ColumnWidths{};
    EXPECT_EQ(v.write<OrderedJson>().dump(),
              R"({"mode":"details","iconSize":96,"sort":"name","descending":false,"groups":false,)"
              R"("groupBy":"modified","foldersFirst":true,"detailsColumns":[],"columnWidths":{}})");
    EXPECT_EQ(ViewProperties::read(v.write<Json>()), v);
}

TEST(ViewPropertiesWrite, GroupingWordsAndNoGroupingComeBackAsWritten) {
    struct Case {
        std::optional<SortColumn> group_by;
        const char* word;  // null: no "groupBy" key
    };
    const Case cases[] = {
        {std::nullopt, nullptr},
        {SortColumn::Name, "name"},
        {SortColumn::Modified, "modified"},
        {SortColumn::Type, "type"},
        {SortColumn::Size, "size"},
        {SortColumn::Created, "created"},
        {SortColumn::FreeSpace, "freeSpace"},
        {SortColumn::FileSystem, "fileSystem"},
        {SortColumn::PercentFull, "percentFull"},
    };
    for (const auto& c : cases) {
        ViewProperties v;
        // Grouping stays on in every row, including the one without a column, so that row shows
        // that "grouped, but by no named column" is expressed by leaving the key out.
        v.groups = true;
        v.group_by = c.group_by;
        const OrderedJson written = v.write<OrderedJson>();
        if (c.word)
            EXPECT_EQ(written.value("groupBy", ""), c.word);
        else
            EXPECT_FALSE(written.contains("groupBy"));
        EXPECT_EQ(ViewProperties::read(v.write<Json>())->group_by, c.group_by) << (c.word ? c.word : "unset");
    }
}

TEST(FolderViewRecords, UriRulesAndSubfolderStyles) {
    EXPECT_TRUE(is_valid_folder_view_uri("file:///home/a@b/c"));
    EXPECT_TRUE(is_valid_folder_view_uri("/plain/path"));
    // The user name before the host is what gets this refused; the @ inside a file path above is
    // accepted.
    EXPECT_FALSE(is_valid_folder_view_uri("smb://user@nas/share"));
    EXPECT_FALSE(is_valid_folder_view_uri(""));
    EXPECT_FALSE(is_valid_folder_view_uri("file:///a\tb"));
    // The bytes c2 85 are the UTF-8 form of the control character U+0085, so control characters
    // beyond ASCII are refused too. The literal is split because the hex escape would otherwise
    // take the b as another digit.
    EXPECT_FALSE(is_valid_folder_view_uri("file:///a\xc2\x85" "b"));
    // The prefix has 8 characters, so 4089 more make 4097, one over the limit, and the 4088 in the
    // next check make exactly 4096.
    EXPECT_FALSE(is_valid_folder_view_uri("file:///" + std::string(4089, 'a')));
    EXPECT_TRUE(is_valid_folder_view_uri("file:///" + std::string(4088, 'a')));

    // With subfolders set to true and no subfoldersView, the subfolder style is a copy of the
    // record's own view and type. Writing leaves the copy out, because the flag alone is enough to
    // rebuild it.
    auto same = FolderView::read(parse(R"({"uri": "file:///m", "mode": "icons", "folderType": "music",
                                           "subfolders": true})"));
    ASSERT_TRUE(same && same->subfolders);
    EXPECT_EQ(same->subfolders->properties, same->properties);
    EXPECT_EQ(same->subfolders->folder_template, FolderTemplate::Music);
    EXPECT_FALSE(same->write<Json>().contains("subfoldersView"));

    // The flag decides: with false, a subfoldersView that is present gives no style.
    auto none = FolderView::read(parse(R"({"uri": "file:///m", "subfolders": false, "subfoldersView": {}})"));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->subfolders);

    auto own = FolderView::read(parse(R"({"uri": "file:///m", "subfolders": true,
                                          "subfoldersView": {"mode": "tiles", "folderType": "videos"}})"));
    ASSERT_TRUE(own && own->subfolders);
    EXPECT_EQ(own->subfolders->properties.mode, "tiles");
    EXPECT_EQ(own->subfolders->folder_template, FolderTemplate::Videos);
    // The type inside subfoldersView belongs to the subfolders and must not leak into the folder's
    // own record.
    EXPECT_FALSE(own->folder_template);
    auto written = own->write<OrderedJson>();
    EXPECT_EQ(written["subfoldersView"]["folderType"], "videos");
    EXPECT_EQ(FolderView::read(Json::parse(written.dump())), own);

    EXPECT_FALSE(FolderView::read(parse(R"({"uri": 5})")));
    EXPECT_FALSE(FolderView::read(parse(R"({"uri": "smb://u@h/s"})")));
}

// 600 usable records go in and the first 100 are dropped, which leaves f100 to f599. The string at
// the start is skipped without failing the whole list, but a root that is not an array is refused.
TEST(FolderViewRecords, ListKeepsTheLast500) {
    Json list = Json::array();
    list.push_back("not an object");
    for (int i = 0; i < 600; ++i) list.push_back(Json{{"uri", "file:///f" + std::to_string(i)}});
    auto records = read_folder_view_list(list);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 500u);
    EXPECT_EQ(records->front().uri, "file:///f100");
    EXPECT_FALSE(read_folder_view_list(parse("{}")));
}

// Builds a record whose own type stays unset. With subfolders, the handed down style repeats the
// same view and adds the Pictures type, so a test can tell by the type that the style was used.
FolderView record(std::string uri, std::string mode, bool subfolders = false) {
    ViewProperties v;
    v.mode = std::move(mode);
    FolderView r{std::move(uri), v, std::nullopt, std::nullopt};
    if (subfolders) r.subfolders = SubfolderStyle{v, FolderTemplate::Pictures};
    return r;
}

TEST(FindFolderView, OwnRecordThenNearestAncestorStyle) {
    // Only /home/u hands a style down; Music and Docs describe just themselves.
    FolderViewList list = {record("file:///home/u/Music", "tiles"), record("file:///home/u", "icons", true),
                           record("file:///home/u/Docs", "compact")};
    struct Case {
        const char* address;
        const char* mode;  // nullptr: nothing found
    };
    const Case cases[] = {
        {"file:///home/u/Music/", "tiles"},
        {"file:///home/u/Music//", "icons"},  // two slashes differ from the record; the ancestor style applies
        {"FILE:///home/u", nullptr},
        {"file:///home/u/Docs/a/b/c", "icons"},  // a nearer record without a style does not block
        {"file:///home/u/Docs", "compact"},
        {"file:///home", nullptr},
    };
    for (const auto& c : cases) {
        auto found = FolderViews::find(list, c.address);
        if (!c.mode) {
            EXPECT_FALSE(found) << c.address;
            continue;
        }
        ASSERT_TRUE(found) << c.address;
        EXPECT_EQ(found->properties->mode, c.mode) << c.address;
    }
    // Docs is the nearer record but has no style, so the type must come from /home/u.
    auto inherited = FolderViews::find(list, "file:///home/u/Docs/a");
    EXPECT_EQ(inherited->folder_template, FolderTemplate::Pictures);
}

TEST(FolderViewForLocation, DefaultsRecordsAndTheDownloadsRule) {
    Preferences p;
    p.view = DefaultView::Grid;
    auto base = folder_view_for_location(p, "file:///home/u/x", std::nullopt);
    EXPECT_EQ(base.mode, "icons");
    EXPECT_EQ(base.details_columns, p.view_options.details_columns);

    const char* downloads = "file:///home/u/Downloads";
    struct Case {
        std::optional<SortColumn> group;
        bool groups;
        std::optional<SortColumn> group_by;
    };
    // An unset preference groups Downloads by modified, None turns grouping off, and Sort keeps
    // grouping on without naming a column. Other columns, such as Size, are taken as they are.
    const Case cases[] = {
        {std::nullopt, true, SortColumn::Modified},
        {SortColumn::None, false, std::nullopt},
        {SortColumn::Sort, true, std::nullopt},
        {SortColumn::Size, true, SortColumn::Size},
    };
    for (const auto& c : cases) {
        p.downloads_group_by = c.group;
        // The address has a trailing slash and the downloads folder has not; the rule must still
        // apply.
        auto v = folder_view_for_location(p, "file:///home/u/Downloads/", downloads);
        EXPECT_EQ(v.groups, c.groups);
        EXPECT_EQ(v.group_by, c.group_by);
    }
    // Back to unset, where the rule would group by modified. The stored record has grouping off,
    // so the result shows that a record wins over the rule.
    p.downloads_group_by.reset();
    p.folder_views = {record(downloads, "tiles")};
    auto stored = folder_view_for_location(p, downloads, downloads);
    EXPECT_EQ(stored.mode, "tiles");
    EXPECT_FALSE(stored.groups);
    p.per_folder_views = false;  // records kept but ignored
    auto ignored = folder_view_for_location(p, downloads, downloads);
    EXPECT_EQ(ignored.mode, "icons");
    EXPECT_EQ(ignored.group_by, SortColumn::Modified);
    EXPECT_EQ(p.folder_views.size(), 1u);

    // Fresh preferences keep the Grid setting above out of these checks, so the values are the
    // built-in ones for the two special locations.
    auto pc = folder_view_for_location(Preferences{}, "tw:pc", std::nullopt);
    EXPECT_EQ(pc.mode, "tiles");
    EXPECT_EQ(pc.sort, "type");
    EXPECT_EQ(pc.group_by, SortColumn::Type);
    auto recent = folder_view_for_location(Preferences{}, "recent:///", std::nullopt);
    EXPECT_EQ(recent.sort, "accessed");
    EXPECT_TRUE(recent.descending);
    EXPECT_FALSE(recent.folders_first);
}

TEST(FolderViewChanges, StoreViewKeepsStyleAndTypeAndTrims) {
    Preferences p;
    p.folder_views = {record("file:///home/u", "icons", true)};
    ViewProperties tiles;
    tiles.mode = "tiles";
    // The last argument chooses between storing for this folder, as here, and making the view the
    // default for all folders, as further down.
    FolderViews::apply_store_view(p, "file:///home/u/Pics", tiles, false);
    ASSERT_EQ(p.folder_views.size(), 2u);
    EXPECT_EQ(p.folder_views.back().folder_template, FolderTemplate::Pictures);  // handed down type is copied
    EXPECT_FALSE(p.folder_views.back().subfolders);
    // The trailing slash still means the same folder, so its record is replaced instead of added.
    // The replacement goes to the end of the list under the new spelling, which leaves Pics as the
    // oldest.
    FolderViews::apply_store_view(p, "file:///home/u/", tiles, false);
    ASSERT_EQ(p.folder_views.size(), 2u);
    EXPECT_EQ(p.folder_views.back().uri, "file:///home/u/");
    EXPECT_TRUE(p.folder_views.back().subfolders);  // the style stays with the folder

    // An address that may not be stored leaves the list as it was.
    FolderViews::apply_store_view(p, "smb://user@nas/share", tiles, false);
    EXPECT_EQ(p.folder_views.size(), 2u);

    // 2 records plus 499 make 501, one too many, so Pics is dropped. The folder /home/u/ survives
    // because replacing it had moved it behind Pics.
    for (int i = 0; i < 499; ++i) FolderViews::apply_store_view(p, "file:///f" + std::to_string(i), tiles, false);
    ASSERT_EQ(p.folder_views.size(), 500u);
    EXPECT_EQ(p.folder_views.front().uri, "file:///home/u/");  // the oldest went first

    ViewProperties grouped;
    grouped.groups = true;
    // Storing for all folders needs no address. It clears the records, and a grouped view without
    // a column also sets the Downloads preference to Sort.
    FolderViews::apply_store_view(p, "", grouped, true);
    EXPECT_TRUE(p.folder_views.empty());
    EXPECT_EQ(p.view_defaults, grouped);
    EXPECT_EQ(p.downloads_group_by, SortColumn::Sort);

    p.view = DefaultView::Grid;
    FolderViews::apply_reset_all(p);
    EXPECT_FALSE(p.view_defaults);
    EXPECT_FALSE(p.downloads_group_by);
    EXPECT_EQ(p.view, DefaultView::Details);
}

TEST(FolderViewChanges, StoreForFolderSetsTypeAndReplacesSubfolderRecords) {
    Preferences p;
    // The first two records lie below P and must go when P's view is applied to its subfolders. Q
    // is a sibling and stays: 3 records, less 2, plus the new one for P, make 2.
    p.folder_views = {record("file:///home/u/P/a", "compact"), record("file:///home/u/P/a/b", "compact"),
                      record("file:///home/u/Q", "compact")};
    // No view is passed, so the icons mode expected below comes from the Pictures type; the plain
    // default would be details.
    ASSERT_TRUE(FolderViews::apply_store_for_folder(p, "file:///home/u/P", std::nullopt, FolderTemplate::Pictures, true));
    ASSERT_EQ(p.folder_views.size(), 2u);
    EXPECT_EQ(p.folder_views[0].uri, "file:///home/u/Q");
    const auto& r = p.folder_views[1];
    EXPECT_EQ(r.properties.mode, "icons");
    EXPECT_EQ(r.properties.icon_size, 96u);
    ASSERT_TRUE(r.subfolders);
    EXPECT_EQ(r.subfolders->folder_template, FolderTemplate::Pictures);
    EXPECT_FALSE(FolderViews::apply_store_for_folder(p, "smb://u@nas/s", std::nullopt, FolderTemplate::Music, false));

    // Below is strict: a folder is not below itself, and PX merely shares leading characters with
    // P, so the match has to end at a slash.
    EXPECT_TRUE(location_is_below("file:///home/u/P/a/b", "file:///home/u/P"));
    EXPECT_FALSE(location_is_below("file:///home/u/P", "file:///home/u/P"));
    EXPECT_FALSE(location_is_below("file:///home/u/PX", "file:///home/u/P"));
}

}  // namespace
}  // namespace tw
