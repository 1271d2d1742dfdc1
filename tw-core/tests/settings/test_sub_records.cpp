// View options, details pane options, folder tree options, window sizes and column widths.

#include <gtest/gtest.h>

#include "tw-core/settings/model/sub_records.hpp"

namespace tw {
namespace {

// Reads the small settings records from parsed JSON literals and writes them back, comparing
// results in memory. An empty optional means the whole value was refused, while a bad member
// inside an accepted object leaves that member at its default or unset. Exact text is compared
// through OrderedJson, where member order counts; round trips go through plain Json, where it
// doesn't.
Json parse(const char* text) { return Json::parse(text); }

TEST(WindowSizeRead, BothSidesMustBeIntegersInRange) {
    struct Case {
        const char* json;
        std::optional<WindowSize> expected;
    };
    // The limits are probed from both sides: width 669 fails and 670 passes, 16384 passes and
    // 16385 fails. 800.0 is whole but not a JSON integer, so it is refused too. A bad "maximized"
    // doesn't cost the record its size; it reads as false.
    const Case cases[] = {
        {R"({"width": 669, "height": 600})", std::nullopt},
        {R"({"width": 670, "height": 470})", WindowSize{670, 470, false}},
        {R"({"width": 16384, "height": 16384, "maximized": true})", WindowSize{16384, 16384, true}},
        {R"({"width": 16385, "height": 600})", std::nullopt},
        {R"({"width": 800.0, "height": 600})", std::nullopt},
        {R"({"width": -800, "height": 600})", std::nullopt},
        {R"({"width": 800})", std::nullopt},
        {R"({"width": 800, "height": 600, "maximized": "yes"})", WindowSize{800, 600, false}},
        {R"([800, 600])", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowSize::read(parse(c.json)), c.expected) << c.json;
}

TEST(ColumnWidthsRead, RangeIsCheckedBeforeRoundingHalfToEven) {
    struct Case {
        const char* json;
        WidthColumn column;
        std::optional<std::uint32_t> width;
    };
    // Checking the range first decides the edge cases: 139.6 would round up to the allowed 140 and
    // 600.5 down to the allowed 600, yet both are refused. Within range a half goes to the even
    // neighbour, so 100.5 gives 100 and 101.5 gives 102.
    const Case cases[] = {
        {R"({"name": 139.6})", WidthColumn::Name, std::nullopt},
        {R"({"name": 140.4})", WidthColumn::Name, 140},
        {R"({"name": 1600})", WidthColumn::Name, 1600},
        {R"({"size": 600.5})", WidthColumn::Size, std::nullopt},
        {R"({"size": 599.5})", WidthColumn::Size, 600},
        {R"({"modified": 100.5})", WidthColumn::Modified, 100},
        {R"({"modified": 101.5})", WidthColumn::Modified, 102},
        {R"({"type": 120})", WidthColumn::FileType, 120},
        {R"({"file_type": 120})", WidthColumn::FileType, std::nullopt},
        {R"({"gitStatus": -70})", WidthColumn::GitStatus, std::nullopt},
        {R"({"parentUri": 200})", WidthColumn::ParentUri, 200},
    };
    for (const auto& c : cases) {
        auto widths = ColumnWidths::read(parse(c.json));
        // A refused width leaves only its own column empty, so the record must exist even in the
        // rows that expect nullopt.
        ASSERT_TRUE(widths) << c.json;
        EXPECT_EQ(widths->at(c.column), c.width) << c.json;
    }
}

TEST(ColumnWidthsRead, UnusableMembersStillGiveARecordWrittenAsEmptyObject) {
    auto widths = ColumnWidths::read(parse(R"({"name": "300"})"));
    ASSERT_TRUE(widths);
    EXPECT_EQ(*widths, ColumnWidths{});
    EXPECT_EQ(widths->write<OrderedJson>().dump(), "{}");
    EXPECT_FALSE(ColumnWidths::read(parse("7")));

    // Set in the opposite order to show that the output follows the record's own member order and
    // leaves out unset columns.
    ColumnWidths w;
    w.tags = 90;
    w.name = 300;
    EXPECT_EQ(w.write<OrderedJson>().dump(), R"({"name":300,"tags":90})");
}

TEST(DetailsColumns, AcceptedOnlyAsAWhole) {
    EXPECT_EQ(read_details_columns(parse(R"([])")), TextList{});
    EXPECT_EQ(read_details_columns(parse(R"(["name", "gitStatus"])")), (TextList{"name", "gitStatus"}));
    // One bad item refuses the list: a duplicate, a digit, an empty name, a number, a bare string,
    // or a name of 25 letters.
    for (const char* bad : {R"(["name", "name"])", R"(["col1"])", R"([""])", R"(["a", 3])", R"("name")",
                            R"(["abcdefghijklmnopqrstuvwxy"])"})
        EXPECT_FALSE(read_details_columns(parse(bad))) << bad;
    // The names run from "a" to "q", distinct and valid one by one, so only their number can cause
    // the refusal.
    Json seventeen = Json::array();
    for (int i = 0; i < 17; ++i) seventeen.push_back(std::string(1, static_cast<char>('a' + i)));
    EXPECT_FALSE(read_details_columns(seventeen));
}

TEST(ViewOptionsRead, BadMembersKeepTheirDefaults) {
    auto o = ViewOptions::read(parse(R"({"showPreviews": "no", "countFolderItems": true,
                                         "detailsColumns": ["name", "name"]})"));
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->show_previews);
    EXPECT_TRUE(o->count_folder_items);
    EXPECT_EQ(o->details_columns, (TextList{"modified", "type", "size"}));
    // countFolderItems alone makes the record differ; the two bad members fell back to defaults.
    EXPECT_FALSE(o->is_default());
    EXPECT_TRUE(ViewOptions::read(parse("{}"))->is_default());
    EXPECT_FALSE(ViewOptions::read(parse("[]")));
}

TEST(SubRecordsWrite, MembersInDeclaredOrderAndRoundTrip) {
    ViewOptions v;
    v.preview_videos = false;
    EXPECT_EQ(v.write<OrderedJson>().dump(),
              R"({"showPreviews":true,"remotePreviews":true,"skipLargePreviews":true,"previewPictures":true,)"
              R"("previewVideos":false,"previewDocuments":true,"countFolderItems":false,)"
              R"("detailsColumns":["modified","type","size"]})");
    EXPECT_EQ(ViewOptions::read(v.write<Json>()), v);

    // Duplicates are legal in hiddenFields, unlike in the details columns, and must survive the
    // round trip.
    DetailsPaneOptions d{true, {"a", "a"}, false, true};
    EXPECT_EQ(d.write<OrderedJson>().dump(),
              R"({"followHover":true,"hiddenFields":["a","a"],"condensedDates":false,"autoPlay":true})");
    EXPECT_EQ(DetailsPaneOptions::read(d.write<Json>()), d);
    // Non-strings are skipped, duplicates kept.
    EXPECT_EQ(DetailsPaneOptions::read(parse(R"({"hiddenFields": ["x", 1, "x"]})"))->hidden_fields,
              (TextList{"x", "x"}));

    FolderTreeOptions f{true, false, false, true, true};
    EXPECT_EQ(f.write<OrderedJson>().dump(),
              R"({"shown":true,"showHidden":false,"limitToHome":false,"autoScroll":true,"expandToCurrent":true})");
    EXPECT_EQ(FolderTreeOptions::read(f.write<Json>()), f);
    EXPECT_EQ(WindowSize::read(WindowSize{900, 700, true}.write<Json>()), (WindowSize{900, 700, true}));
}

}  // namespace
}  // namespace tw
