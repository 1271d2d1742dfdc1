// Pins, shares and recent entries: per-entry reading rules, labels and lenient conversions.

#include <gtest/gtest.h>

#include <limits>

#include "tw-core/settings/model/places.hpp"

namespace tw {
namespace {

Json parse(const char* text) { return Json::parse(text); }

TEST(BookmarkRead, LabelsFallBackOrDropTheEntry) {
    struct Case {
        const char* json;
        std::optional<std::string> label;  // nullopt: the entry is dropped
    };
    const Case cases[] = {
        {R"({"uri": "file:///home/ann/Music"})", "Music"},
        {R"({"uri": "file:///home/ann/Music", "label": "   "})", "Music"},
        {R"({"uri": "file:///home/ann/Music", "label": 7})", "Music"},
        {R"({"uri": "file:///home/ann/Music", "label": "  Tunes "})", "Tunes"},
        {R"({"uri": "file:///home/ann/Music", "label": "a\tb"})", std::nullopt},
        {R"({"uri": "file:///home/ann/Music", "label": "a\u0085b"})", "a\u0085b"},  // C1 allowed in labels
        {R"({"uri": 5})", std::nullopt},
        {R"({"label": "x"})", std::nullopt},
        {R"("file:///home/ann/Music")", std::nullopt},
    };
    for (const auto& c : cases) {
        auto b = Bookmark::from_json(parse(c.json), &normalise_pin_address);
        if (!c.label) {
            EXPECT_FALSE(b) << c.json;
            continue;
        }
        ASSERT_TRUE(b) << c.json;
        EXPECT_EQ(b->label, *c.label) << c.json;
    }
    Json long_label = {{"uri", "file:///home/ann/Music"}, {"label", std::string(121, 'x')}};
    EXPECT_FALSE(Bookmark::from_json(long_label, &normalise_pin_address));
    long_label["label"] = std::string(120, 'x');
    EXPECT_TRUE(Bookmark::from_json(long_label, &normalise_pin_address));
}

TEST(BookmarkWrite, UriThenLabel) {
    Bookmark b{"file:///x", "X"};
    EXPECT_EQ(b.write<OrderedJson>().dump(), R"({"uri":"file:///x","label":"X"})");
    EXPECT_EQ(b.to_json().dump(), R"({"label":"X","uri":"file:///x"})");
}

TEST(PlaceLabels, DefaultLabelIsTheLastDecodedSegment) {
    EXPECT_EQ(default_place_label("file:///home/ann/Music"), "Music");
    EXPECT_EQ(default_place_label("file:///home/ann/My%20Files/"), "My Files");
    EXPECT_EQ(default_place_label("file:///"), "Folder");
    EXPECT_EQ(default_place_label("file:///bad%FFname"), "bad\uFFFDname");
}

TEST(LenientConversions, CountsFromLooselyTypedValues) {
    struct Case {
        const char* json;  // nullptr: the member is missing
        std::optional<std::uint64_t> count;
    };
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    const Case cases[] = {
        {nullptr, 0},
        {"null", 0},
        {"true", 1},
        {"false", 0},
        {"42", 42},
        {"-5", 0},
        {"12.9", 12},
        {"-0.5", 0},
        {"1e30", kMax},
        {R"("")", 0},
        {R"("  ")", std::nullopt},
        {R"("1_000")", 1000},
        {R"(" +7 ")", 7},
        {R"("-12")", 0},
        {R"("-")", std::nullopt},
        {R"("1__0")", std::nullopt},
        {R"("_1")", std::nullopt},
        {R"("1_")", std::nullopt},
        {R"("12a")", std::nullopt},
        {R"("99999999999999999999999")", kMax},
        {"[]", 0},
        {"{}", 0},
        {"[1]", std::nullopt},
        {R"({"a": 1})", std::nullopt},
    };
    for (const auto& c : cases) {
        if (!c.json) {
            EXPECT_EQ(lenient_count(nullptr), c.count);
            continue;
        }
        Json v = parse(c.json);
        EXPECT_EQ(lenient_count(&v), c.count) << c.json;
    }
    EXPECT_EQ(lenient_text(parse("null")), "None");
    EXPECT_EQ(lenient_text(parse("true")), "True");
    EXPECT_EQ(lenient_text(parse("[1, {\"a\": 2}]")), R"([1,{"a":2}])");
    EXPECT_EQ(lenient_text(parse("2.5")), "2.5");
}

TEST(RecentRead, EntriesAreJudgedOneByOne) {
    auto entry = [](const char* json) { return RecentEntry::from_json(Json::parse(json)); };
    EXPECT_FALSE(entry(R"({"uri": "file:///a.txt", "size": 1, "modified": 2})"));  // no name
    auto no_type = entry(R"({"uri": "file:///a.txt", "name": "a.txt"})");
    ASSERT_TRUE(no_type);
    EXPECT_EQ(no_type->type_label, "File");
    EXPECT_EQ(no_type->size, 0u);
    EXPECT_FALSE(no_type->opened);
    EXPECT_FALSE(entry(R"({"uri": "file:///a.txt", "name": "a", "size": [1]})"));
    auto loose = entry(R"({"uri": "file:///a.txt", "name": 5, "type": null, "size": "1_000", "modified": -3,
                           "isDir": true, "opened": 1.5})");
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->name, "5");
    EXPECT_EQ(loose->type_label, "None");
    EXPECT_EQ(loose->size, 1000u);
    EXPECT_EQ(loose->modified, 0u);
    EXPECT_FALSE(loose->is_dir);
    EXPECT_FALSE(loose->opened);
    auto opened = entry(R"({"uri": "file:///a.txt", "name": "a", "opened": 77})");
    EXPECT_EQ(opened->opened, 77u);

    std::string long_name;
    for (int i = 0; i < 600; ++i) long_name += "é";
    Json big = {{"uri", "file:///a.txt"}, {"name", long_name}, {"type", std::string(300, 't')}};
    auto cut = RecentEntry::from_json(big);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->name.size(), 512u * 2);
    EXPECT_EQ(cut->type_label.size(), 200u);
}

TEST(RecentWrite, OpenedOnlyWhenPresent) {
    auto e = RecentEntry::create("file:///a", "a", "Text", 1, 2, std::nullopt);
    EXPECT_EQ(e.write<OrderedJson>().dump(),
              R"({"uri":"file:///a","name":"a","type":"Text","isDir":false,"size":1,"modified":2})");
    e.opened = 3;
    EXPECT_EQ(RecentEntry::from_json(e.to_json()), e);
}

TEST(PlaceAddress, OnlyOrdinaryFoldersWithASchemeAndClean) {
    EXPECT_EQ(place_address_of("file:///home/ann/Music"), "file:///home/ann/Music");
    EXPECT_FALSE(place_address_of("/home/ann"));
    EXPECT_FALSE(place_address_of("trash:///sub"));
    EXPECT_FALSE(place_address_of("tw:home"));
    EXPECT_FALSE(place_address_of("file:///home/a\nb"));
    EXPECT_FALSE(place_address_of("file:///" + std::string(4089, 'a')));
    EXPECT_FALSE(place_address_of(""));
}

}  // namespace
}  // namespace tw
