// The saved form of tabs read back: defaults, bounds, cleaning, and damaged values that cost
// only themselves, never the tab, the window or the session around them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tw-core/session/tab/tab_record.hpp"

namespace tw {
namespace {

using json = nlohmann::json;

json strings(std::size_t count, const std::string& prefix) {
  json out = json::array();
  for (std::size_t i = 0; i < count; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

TEST(TabRecord, AnEmptyObjectIsAHomeTabWithDefaults) {
  auto record = TabRecord::from_json(json::object());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->uri, "tw:home");
  EXPECT_EQ(record->history, std::vector<std::string>{"tw:home"});
  EXPECT_EQ(record->index, 0u);
  EXPECT_TRUE(record->selection.empty());
  EXPECT_EQ(record->scroll, 0.0);
  EXPECT_EQ(record->view, RecordView::Details);
  EXPECT_EQ(record->sort, RecordSort::Name);
  EXPECT_FALSE(record->descending);
  EXPECT_FALSE(record->settings_section);
  for (const json& refused : {json(nullptr), json(3), json::array(), json{{"uri", 5}}, json{{"uri", "C:\\x"}}})
    EXPECT_FALSE(TabRecord::from_json(refused)) << refused.dump();
}

TEST(TabRecord, HistoryAndIndexAgreeWithTheAddress) {
  struct Case {
    json value;
    std::vector<std::string> history;
    std::uint64_t index;
  };
  const std::vector<std::string> both{"file:///b", "file:///a"};
  const std::vector<std::string> only_a{"file:///a"};
  const Case cases[] = {
      {{{"uri", "file:///a"}, {"history", {"file:///b", "file:///a"}}}, both, 1},
      {{{"uri", "file:///a"}, {"history", {"file:///b", "file:///a"}}, {"index", 0}}, only_a, 0},
      // An index out of range, negative or written as a float is as good as none.
      {{{"uri", "file:///a"}, {"history", {"file:///b", "file:///a"}}, {"index", 2}}, both, 1},
      {{{"uri", "file:///a"}, {"history", {"file:///b", "file:///a"}}, {"index", -1}}, both, 1},
      {{{"uri", "file:///a"}, {"history", {"file:///b", "file:///a"}}, {"index", 1.0}}, both, 1},
      // A bad entry is skipped; the current one keeps its place.
      {{{"uri", "file:///a"}, {"history", {"file:///b", 42, "file:///a"}}, {"index", 2}}, both, 1},
      // The current entry itself unreadable: the address alone.
      {{{"uri", "file:///a"}, {"history", {"file:///b", 42}}, {"index", 1}}, only_a, 0},
      {{{"uri", "file:///a"}, {"history", json::array()}}, only_a, 0},
      {{{"uri", "file:///a"}, {"history", "file:///a"}}, only_a, 0},
  };
  for (const Case& c : cases) {
    auto record = TabRecord::from_json(c.value);
    ASSERT_TRUE(record) << c.value.dump();
    EXPECT_EQ(record->history, c.history) << c.value.dump();
    EXPECT_EQ(record->index, c.index) << c.value.dump();
  }
  // 200 entries are kept; more are cut to 200 (the bound of what a record holds).
  json long_history{{"uri", "file:///h199"}, {"history", strings(201, "file:///h")}, {"index", 199}};
  auto record = TabRecord::from_json(long_history);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->history.size(), 200u);
  EXPECT_EQ(record->index, 199u);
}

TEST(TabRecord, ScrollSelectionAndWords) {
  struct Scroll {
    json value;
    double read;
  };
  for (const Scroll& s : {Scroll{"12.5", 12.5}, Scroll{true, 1}, Scroll{false, 0}, Scroll{5e12, 1e9}, Scroll{-3, 0},
                          Scroll{7, 7}, Scroll{nullptr, 0}, Scroll{"x", 0}, Scroll{json::array(), 0}}) {
    auto record = TabRecord::from_json({{"scroll", s.value}});
    ASSERT_TRUE(record) << s.value.dump();
    EXPECT_EQ(record->scroll, s.read) << s.value.dump();
  }
  json many = json::array();
  for (int i = 0; i < 10001; ++i) many.push_back("/srv/item" + std::to_string(i));
  auto capped = TabRecord::from_json({{"selection", many}});
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->selection.size(), 10000u);
  EXPECT_EQ(capped->selection.front(), "file:///srv/item0");
  auto mixed = TabRecord::from_json({{"selection", {"/srv/a", 42, "", "/srv/b"}}});
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->selection, (std::vector<std::string>{"file:///srv/a", "file:///srv/b"}));

  auto words = TabRecord::from_json({{"view", "grid"}, {"sort", "size"}, {"descending", true}, {"settingsSection", "sizes"}});
  ASSERT_TRUE(words);
  EXPECT_EQ(words->view, RecordView::Grid);
  EXPECT_EQ(words->sort, RecordSort::Size);
  EXPECT_TRUE(words->descending);
  EXPECT_EQ(words->settings_section, RecordSettingsSection::Sizes);
  auto cased = TabRecord::from_json({{"view", "Grid"}, {"sort", "created"}, {"descending", 1}, {"settingsSection", "Sizes"}});
  ASSERT_TRUE(cased);
  EXPECT_EQ(cased->view, RecordView::Details);
  EXPECT_EQ(cased->sort, RecordSort::Name);
  EXPECT_FALSE(cased->descending);
  EXPECT_FALSE(cased->settings_section);
}

TEST(TabRecord, WrittenWithAllKeysSortedAndReadBackTheSame) {
  TabRecord record;
  record.uri = "file:///srv/b";
  record.history = {"file:///srv/a", "file:///srv/b"};
  record.index = 1;
  record.selection = {"file:///srv/b/x"};
  record.scroll = 40;
  record.view = RecordView::Grid;
  record.sort = RecordSort::Modified;
  record.descending = true;
  const std::string text = record.to_json().dump();
  EXPECT_EQ(text,
            R"({"descending":true,"history":["file:///srv/a","file:///srv/b"],"index":1,"scroll":40.0,)"
            R"("selection":["file:///srv/b/x"],"settingsSection":null,"sort":"modified","uri":"file:///srv/b","view":"grid"})");
  EXPECT_EQ(TabRecord::from_json(json::parse(text)), record);
  // A scroll that could not be read back is written as the top, so the record survives.
  record.scroll = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(record.to_json()["scroll"], 0.0);
  record.scroll = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(TabRecord::from_json(record.to_json()));
}

TEST(TabRecord, StoredAddressesLoseCredentialsAndAdministratorRights) {
  const std::pair<const char*, const char*> cases[] = {
      {"smb://ann:secret@nas/share/docs", "smb://nas/share/docs"},
      {"sftp://ann:secret@host/home", "sftp://host/home"},
      {"dav://ann:secret@host/x", "dav://host/x"},
      {"admin:///etc", "file:///etc"},
      {"admin:", "file:"},
      {"admin", "admin"},
      {"file:///srv/a", "file:///srv/a"},
      {"tw:home", "tw:home"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(clean_stored_address(in), out) << in;
  TabRecord record;
  record.uri = "smb://ann:pw@nas/s";
  record.history = {"admin:///etc", "smb://ann:pw@nas/s"};
  record.selection = {"sftp://ann:pw@host/f"};
  const TabRecord clean = record.clean_for_storage();
  EXPECT_EQ(clean.uri, "smb://nas/s");
  EXPECT_EQ(clean.history, (std::vector<std::string>{"file:///etc", "smb://nas/s"}));
  EXPECT_EQ(clean.selection, std::vector<std::string>{"sftp://host/f"});
  EXPECT_EQ(record.uri, "smb://ann:pw@nas/s");  // the live record is left alone
  // A record read back is cleaned the same way.
  auto read = SavedTab::from_json({{"panes", {{{"uri", "admin:///etc"}, {"history", {"file:///a", "admin:///etc"}}}}}});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->panes[0].uri, "file:///etc");
  EXPECT_EQ(read->panes[0].history, (std::vector<std::string>{"file:///a", "file:///etc"}));
}

json window_of(json tabs, json active = 0) { return {{"activeTab", active}, {"tabs", std::move(tabs)}}; }
json tab_of(const std::string& uri) { return {{"panes", {{{"uri", uri}}}}}; }

TEST(WindowSession, ABadTabCostsOnlyItself) {
  // Three panes, no panes and an unreadable pane: those tabs go, the others stay.
  json tabs = {tab_of("file:///a"), {{"panes", {tab_of("file:///x")["panes"][0], tab_of("file:///y")["panes"][0],
                                                 tab_of("file:///z")["panes"][0]}}},
               {{"panes", json::array()}}, {{"panes", {{{"uri", 3}}}}}, tab_of("file:///b")};
  auto window = WindowSession::from_json(window_of(tabs, 4));
  ASSERT_TRUE(window);
  ASSERT_EQ(window->tabs.size(), 2u);
  EXPECT_EQ(window->tabs[0].panes[0].uri, "file:///a");
  EXPECT_EQ(window->tabs[1].panes[0].uri, "file:///b");
  EXPECT_EQ(window->active_tab, 1u);  // the saved active tab, counted among those kept
  // A split tab whose second pane is unreadable keeps its first.
  json split = {{"activePane", 1}, {"panes", {{{"uri", "file:///s"}}, {{"uri", 7}}}}};
  auto tab = SavedTab::from_json(split);
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->panes.size(), 1u);
  EXPECT_EQ(tab->active_pane, 0u);

  // activeTab and activePane out of range read as 0.
  EXPECT_EQ(WindowSession::from_json(window_of({tab_of("file:///a"), tab_of("file:///b"), tab_of("file:///c")}, 7))->active_tab, 0u);
  EXPECT_EQ(SavedTab::from_json({{"activePane", 1}, {"panes", {{{"uri", "file:///a"}}}}})->active_pane, 0u);
  // A window of 101 tabs keeps its first 100; an empty list or no readable tab is no window.
  json many = json::array();
  for (int i = 0; i < 101; ++i) many.push_back(tab_of("file:///t" + std::to_string(i)));
  EXPECT_EQ(WindowSession::from_json(window_of(many))->tabs.size(), 100u);
  EXPECT_FALSE(WindowSession::from_json(window_of(json::array())));
  EXPECT_FALSE(WindowSession::from_json(window_of({{{"panes", {{{"uri", 3}}}}}})));
}

TEST(WindowSession, TheFileReadsTheFirstWindowThenUpToNineteenOthers) {
  json root = window_of({tab_of("file:///first")});
  json others = json::array();
  others.push_back(window_of(json::array()));
  for (int i = 0; i < 25; ++i) others.push_back(window_of({tab_of("file:///w" + std::to_string(i))}));
  root["otherWindows"] = others;
  auto windows = saved_session_from_json(root);
  ASSERT_EQ(windows.size(), 20u);
  EXPECT_EQ(windows[1].tabs[0].panes[0].uri, "file:///w0");
  EXPECT_EQ(windows[19].tabs[0].panes[0].uri, "file:///w18");
  // No readable first window: no session, whatever the others hold.
  json empty_first = window_of(json::array());
  empty_first["otherWindows"] = others;
  EXPECT_TRUE(saved_session_from_json(empty_first).empty());
  // Written back: "otherWindows" between "activeTab" and "tabs", the records cleaned.
  windows.resize(2);
  windows[0].tabs[0].panes[0].uri = "sftp://ann:pw@host/x";
  windows[0].tabs[0].panes[0].history = {"sftp://ann:pw@host/x"};
  const std::string text = session_json_value(windows).dump();
  EXPECT_EQ(text.find("pw"), std::string::npos);
  EXPECT_LT(text.find("\"activeTab\""), text.find("\"otherWindows\""));
  EXPECT_LT(text.find("\"otherWindows\""), text.find("\"tabs\""));
  EXPECT_EQ(saved_session_from_json(json::parse(text)).size(), 2u);
}

}  // namespace
}  // namespace tw
