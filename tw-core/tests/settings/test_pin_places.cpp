// The Quick access pin transaction: its checks in order, merging, the order and the limits.

#include "settings_fixture.hpp"
#include "tw-core/settings/model/pin_edit.hpp"

namespace tw {
namespace {

using test::SettingsDir;
namespace fs = std::filesystem;

class PinPlaces : public SettingsDir {
protected:
    Settings open() { return Settings::open_in(dir_); }
    static std::vector<PlaceRequest> places(int count, const char* prefix = "file:///p/") {
        std::vector<PlaceRequest> out;
        for (int i = 0; i < count; ++i) out.push_back({prefix + std::to_string(i), ""});
        return out;
    }
};

TEST_F(PinPlaces, RequestsOutsideOneToTwoHundredAreRefusedAndLeaveTheFile) {
    Settings s = open();
    for (int count : {0, 201}) {
        auto result = Settings::pin_places(s, places(count), std::nullopt, std::nullopt);
        ASSERT_FALSE(result) << count;
        EXPECT_EQ(result.error().display_text(), "Drag between 1 and 200 folders at a time.");
    }
    EXPECT_FALSE(fs::exists(file()));
    ASSERT_TRUE(Settings::pin_places(s, places(200), std::nullopt, std::nullopt));
    EXPECT_EQ(s.data.pins.size(), 200u);
    // Full: a new address is refused, re-pinning a stored one still works.
    auto full = Settings::pin_places(s, {{"file:///new", ""}}, std::nullopt, std::nullopt);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().display_text(), "Quick access supports up to 200 custom pins.");
    auto again = Settings::pin_places(s, {{"file:///p/7", "Seven"}}, std::nullopt, std::nullopt);
    ASSERT_TRUE(again);
    EXPECT_EQ(s.data.pins[7], (Bookmark{"file:///p/7", "Seven"}));
    EXPECT_EQ(open().data.pins.size(), 200u);
}

TEST_F(PinPlaces, CredentialsRepeatsLabelsAndTheHiddenList) {
    Settings s = open();
    auto pinned = Settings::pin_places(
        s, {{"sftp://ann:secret@host/srv", "First"}, {"sftp://bob:other@host/srv", "Second"}, {"file:///a", "   "}},
        std::nullopt, std::nullopt);
    ASSERT_TRUE(pinned) << pinned.error().display_text();
    ASSERT_EQ(pinned->size(), 2u);
    EXPECT_EQ((*pinned)[0], (Bookmark{"sftp://host/srv", "First"}));
    EXPECT_FALSE((*pinned)[1].label.empty());  // white space gives the default label
    EXPECT_EQ(read_json().dump().find("secret"), std::string::npos);

    struct Bad {
        std::string label;
    };
    for (const Bad& bad : {Bad{std::string(121, 'x')}, Bad{"a\tb"}}) {
        auto refused = Settings::pin_places(s, {{"file:///b", bad.label}, {"file:///c", ""}}, std::nullopt, std::nullopt);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().display_text(),
                  "A sidebar label must be at most 120 characters and contain no control characters.");
    }
    EXPECT_EQ(open().data.pins.size(), 2u);  // a bad item pins nothing

    ASSERT_TRUE(Settings::set_place(s, true, false, {"file:///home/u/Music", ""}));
    ASSERT_EQ(s.data.hidden_quick, TextList{"file:///home/u/Music"});
    ASSERT_TRUE(Settings::pin_places(s, {{"file:///home/u/Music", ""}}, std::nullopt, std::nullopt));
    EXPECT_TRUE(s.data.hidden_quick.empty());
}

TEST_F(PinPlaces, ItemsGoInFrontOfTheAnchorOrKeepTheOrderWhenTheyAreIt) {
    Settings s = open();
    ASSERT_TRUE(Settings::pin_places(s, {{"file:///a", ""}, {"file:///b", ""}, {"file:///c", ""}}, std::nullopt,
                                     std::nullopt));
    EXPECT_EQ(s.data.quick_order, (TextList{"file:///a", "file:///b", "file:///c"}));
    // A pinned address with a new label keeps its place in the pins and moves in the order.
    ASSERT_TRUE(Settings::pin_places(s, {{"file:///c", "Sea"}}, std::string("file:///a"), std::nullopt));
    EXPECT_EQ(s.data.quick_order, (TextList{"file:///c", "file:///a", "file:///b"}));
    EXPECT_EQ(s.data.pins[2], (Bookmark{"file:///c", "Sea"}));
    // The anchor is one of the items: positions stay, new addresses go to the end.
    ASSERT_TRUE(Settings::pin_places(s, {{"file:///a", ""}, {"file:///d", ""}}, std::string("file:///a"), std::nullopt));
    EXPECT_EQ(s.data.quick_order, (TextList{"file:///c", "file:///a", "file:///b", "file:///d"}));
    // An anchor that is not in the order puts the items at the end.
    ASSERT_TRUE(Settings::pin_places(s, {{"file:///b", ""}}, std::string("file:///zzz"), std::nullopt));
    EXPECT_EQ(s.data.quick_order, (TextList{"file:///c", "file:///a", "file:///d", "file:///b"}));

    TextList long_order;
    for (int i = 0; i < 401; ++i) long_order.push_back("file:///o/" + std::to_string(i));
    auto refused = Settings::pin_places(s, {{"file:///a", ""}}, std::nullopt, long_order);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display_text(), "Invalid sidebar order.");
    long_order.pop_back();
    ASSERT_TRUE(Settings::pin_places(s, {{"file:///a", ""}}, std::nullopt, long_order));
    EXPECT_EQ(s.data.quick_order.size(), 401u);  // the explicit order, the item appended at its end
}

TEST_F(PinPlaces, EditingKeepsThePlaceAndWorksWithAFullList) {
    Settings s = open();
    ASSERT_TRUE(Settings::pin_places(s, places(200), std::nullopt, std::nullopt));
    // A new address for the third entry, with 200 pins stored: it takes the old one's place.
    auto moved = edit_pinned_place(s, {"file:///elsewhere", "There"}, "file:///p/2", std::string("file:///p/3"));
    ASSERT_TRUE(moved) << moved.error().display_text();
    EXPECT_EQ(s.data.pins.size(), 200u);
    EXPECT_EQ(s.data.quick_order[2], "file:///elsewhere");
    EXPECT_EQ(std::ranges::count(s.data.quick_order, std::string("file:///p/2")), 0);
    // Only the label: the entry stays where it is, the last one stays last.
    ASSERT_TRUE(edit_pinned_place(s, {"file:///p/5/", "Five"}, "file:///p/5", std::string("file:///p/6")));
    EXPECT_EQ(s.data.quick_order[5], "file:///p/5");
    ASSERT_TRUE(edit_pinned_place(s, {"file:///p/199", "Last"}, "file:///p/199", std::nullopt));
    EXPECT_EQ(s.data.quick_order.back(), "file:///p/199");
    EXPECT_EQ(open().data.pins.size(), 200u);
}

TEST(MergeQuickOrder, StoredFirstThenPinsOnce) {
    const std::vector<Bookmark> pins = {{"file:///b", "b"}, {"file:///x", "x"}};
    EXPECT_EQ(merge_quick_order({"file:///gone", "file:///b", "file:///gone"}, pins),
              (TextList{"file:///gone", "file:///b", "file:///x"}));
}

}  // namespace
}  // namespace tw
