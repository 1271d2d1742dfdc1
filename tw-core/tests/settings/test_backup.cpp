// Settings export and import.

#include "settings_fixture.hpp"

namespace tw {
namespace {

using test::SettingsDir;

SettingsData sample(const std::string& existing_folder) {
    SettingsData d;
    d.pins = {{"file://" + existing_folder, "Here"}, {"file:///nowhere/pin", "Gone"}, {"smb://nas/share", "NAS"}};
    d.shares = {{"smb://nas/share", "share"}};
    d.quick_order = {"file:///nowhere/pin"};
    d.recent = {RecentEntry::create("file:///a.txt", "a.txt", "Text", 1, 2, 3)};
    auto& p = d.preferences;
    p.text_size = 150;
    p.window_size = WindowSize{900, 700, false};
    p.update_checks = false;
    p.enabled_service_actions = {"x"};
    p.favorites = {"file:///nowhere/pin", "file:///nowhere/fav"};
    p.icon_files = {"/nowhere/icons.dll"};
    return d;
}

TEST(SettingsExport, LeavesOutMachineKeysAndRecent) {
    SettingsData d = sample("/tmp");
    std::string text = SettingsData::export_settings(d);
    ASSERT_TRUE(text.ends_with("}\n"));
    EXPECT_EQ(text.rfind("{\n  \"kind\": \"tidewell-settings\",\n  \"format\": 1,\n  \"exportedBy\": \"Tidewell 2.1.3\",",
                         0),
              0u);
    OrderedJson o = OrderedJson::parse(text);
    std::vector<std::string> keys;
    for (const auto& [k, v] : o.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"kind", "format", "exportedBy", "pins", "shares", "hiddenQuick",
                                              "quickOrder", "preferences"}));
    EXPECT_EQ(o["pins"][0].dump(), R"({"label":"Here","uri":"file:///tmp"})");
    EXPECT_FALSE(o["preferences"].contains("windowSize"));
    EXPECT_FALSE(o["preferences"].contains("updateChecks"));
    EXPECT_FALSE(o["preferences"].contains("enabledServiceActions"));
    EXPECT_EQ(o["preferences"]["textSize"], 150);

    std::string defaults = SettingsData::export_settings(SettingsData{});
    OrderedJson prefs = OrderedJson::parse(defaults)["preferences"];
    std::vector<std::string> pk;
    for (const auto& [k, v] : prefs.items()) pk.push_back(k);
    EXPECT_EQ(pk, (std::vector<std::string>{"autoIndex", "contextMenu", "details", "networkInterval", "showHidden",
                                            "textSize", "theme", "view"}));
}

TEST(SettingsImport, RoundTripKeepsThisComputersRecentAndMachineKeys) {
    SettingsData there = sample("/tmp");
    std::string text = SettingsData::export_settings(there);

    SettingsData here;
    here.recent = {RecentEntry::create("file:///here.txt", "here", "Text", 5, 6, 7)};
    here.preferences.window_size = WindowSize{1000, 800, true};
    here.preferences.star_prompt_launches = 9;
    auto imported = SettingsData::import_settings(here, text);
    ASSERT_TRUE(imported) << imported.error().display_text();
    EXPECT_EQ(imported->pins, there.pins);
    EXPECT_EQ(imported->recent, here.recent);
    EXPECT_EQ(imported->preferences.text_size, 150u);
    EXPECT_EQ(imported->preferences.window_size, here.preferences.window_size);
    EXPECT_EQ(imported->preferences.star_prompt_launches, 9u);
    EXPECT_TRUE(imported->preferences.update_checks);  // this computer's (default) value
    EXPECT_TRUE(imported->preferences.enabled_service_actions.empty());
}

TEST(SettingsImport, RefusesWhatIsNotASettingsFile) {
    const char* not_settings[] = {
        "not json", "[1]", R"({"format": 1})", R"({"kind": "Tidewell-settings", "format": 1})",
        R"({"kind": "tidewell-settings", "format": 0})", R"({"kind": "tidewell-settings", "format": -1})",
        R"({"kind": "tidewell-settings", "format": 1.5})", R"({"kind": "tidewell-settings", "format": "1"})",
        R"({"kind": "tidewell-settings"})",
    };
    for (const char* text : not_settings) {
        auto r = SettingsData::import_settings(SettingsData{}, text);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().display_text(), "This is not an Tidewell settings file. Nothing was changed.") << text;
    }
    for (const char* text : {R"({"kind": "tidewell-settings", "format": 1, "preferences": []})",
                             R"({"kind": "tidewell-settings", "format": 1, "pins": 5})"}) {
        auto r = SettingsData::import_settings(SettingsData{}, text);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().display_text(), "This settings file is damaged. Nothing was changed.") << text;
    }
    std::string deep = std::string(200000, '[') + std::string(200000, ']');
    auto nested = SettingsData::import_settings(
        SettingsData{}, R"({"kind": "tidewell-settings", "format": 1, "pins": [)" + deep + R"(], "preferences": {"x": )" +
                            deep + "}}");
    ASSERT_TRUE(nested);
    EXPECT_TRUE(nested->pins.empty());
    auto later = SettingsData::import_settings(SettingsData{}, R"({"kind": "tidewell-settings", "format": 2,
                                                                  "pins": "text"})");
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->pins.empty());
}

TEST(SettingsImport, BareFileGivesDefaultsWithLocalPartsKept) {
    SettingsData here = sample("/tmp");
    auto r = SettingsData::import_settings(here, R"({"kind": "tidewell-settings", "format": 1})");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->pins.empty() && r->shares.empty() && r->quick_order.empty());
    EXPECT_EQ(r->recent, here.recent);
    EXPECT_EQ(r->preferences.text_size, 100u);
    EXPECT_EQ(r->preferences.window_size, here.preferences.window_size);
    EXPECT_FALSE(r->preferences.update_checks);
}

TEST(SettingsImport, ReportListsMissingLocalPathsOnce) {
    SettingsData d = sample("/tmp");
    EXPECT_EQ(SettingsData::missing_local_paths(d),
              (std::vector<std::string>{"/nowhere/pin", "/nowhere/fav", "/nowhere/icons.dll"}));
}

class SettingsImportTransaction : public SettingsDir {};

TEST_F(SettingsImportTransaction, ReplacesTheStoredDocumentOrChangesNothing) {
    Settings s = Settings::open_in(dir_);
    PreferencesPatch patch;
    patch.show_hidden = true;
    ASSERT_TRUE(Settings::apply_patch(s, patch));
    std::string before = read_file();

    auto bad = Settings::import_settings(s, "{}");
    ASSERT_FALSE(bad);
    EXPECT_EQ(read_file(), before);

    auto report = Settings::import_settings(s, SettingsData::export_settings(sample("/tmp")));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->size(), 3u);
    EXPECT_FALSE(s.data.preferences.show_hidden);  // preferences the file does not name are at their defaults
    EXPECT_EQ(s.data.preferences.text_size, 150u);
    EXPECT_EQ(Settings::open_in(dir_).data, s.data);
}

}  // namespace
}  // namespace tw
