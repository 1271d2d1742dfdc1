// session.json never grows past what its reader accepts: the first window shrinks, later windows
// are dropped whole, and a session that cannot fit leaves the previous file in place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <glib.h>

#include "tw-core/session/saved/saved_session.hpp"

namespace tw {
namespace {

// Entries are numbered so that a test can tell which ones survived; pad lengthens each entry to
// reach the size limit with few of them.
nlohmann::json pane(const std::string& uri, std::size_t entries, std::size_t index, std::size_t pad = 0) {
  nlohmann::json history = nlohmann::json::array();
  for (std::size_t i = 0; i < entries; ++i) history.push_back("file:///h/" + std::to_string(i) + std::string(pad, 'x'));
  return {{"uri", uri}, {"history", history}, {"index", index}};
}

nlohmann::json window_with(nlohmann::json tabs, std::size_t active = 0) {
  return {{"activeTab", active}, {"tabs", std::move(tabs)}};
}

TEST(SessionBounds, HistoriesHalveAroundTheCurrentEntry) {
  struct Case {
    std::size_t entries, index, kept, new_index, first;
  };
  // Half the entries stay, rounded up, and the oldest go first but never past the current one.
  // With 10 entries at index 9, entries 0 to 4 go and entry 9 moves to index 4. At index 2 only
  // entries 0 and 1 can go from the front, so the rest must come off the end. In each case first
  // plus new_index gives the old index.
  for (const Case c : {Case{10, 9, 5, 4, 5}, Case{10, 2, 5, 0, 2}, Case{11, 0, 6, 0, 0}, Case{2, 1, 1, 0, 1}}) {
    nlohmann::json w = window_with({{{"panes", {pane("file:///a", c.entries, c.index)}}}});
    EXPECT_TRUE(shrink_histories(w));
    const auto& p = w["tabs"][0]["panes"][0];
    EXPECT_EQ(p["history"].size(), c.kept) << c.entries << "/" << c.index;
    EXPECT_EQ(p["index"], c.new_index) << c.entries << "/" << c.index;
    EXPECT_EQ(p["history"][0], "file:///h/" + std::to_string(c.first));
  }
  nlohmann::json single = window_with({{{"panes", {pane("file:///a", 1, 0)}}}});
  // False means nothing was left to halve, since the current entry has to stay.
  EXPECT_FALSE(shrink_histories(single));
}

TEST(SessionBounds, FirstWindowShrinksUntilItFits) {
  // Long histories: halved until the text fits, the current entry kept.
  nlohmann::json tabs = nlohmann::json::array();
  // Four histories of 200 entries, each a little over 7000 characters, come to about 5.6 million
  // characters; halving each once leaves about 2.8 million.
  for (int t = 0; t < 4; ++t) tabs.push_back({{"panes", {pane("file:///t" + std::to_string(t), 200, 150, 7000)}}});
  SessionSnapshot histories{{window_with(tabs).dump()}, 0};
  // Guards the setup: with a text already under the limit, the checks below would pass without any
  // shrinking.
  ASSERT_GT(histories.windows[0].size(), kSessionFileLimit);
  auto shrunk = nlohmann::json::parse(session_json_text(histories));
  EXPECT_LE(shrunk.dump().size(), kSessionFileLimit);
  const auto& p = shrunk["tabs"][0]["panes"][0];
  // Looked up through the new index, so this fails if entries are dropped without moving the index
  // along.
  EXPECT_EQ(p["history"][p["index"].get<std::size_t>()], "file:///h/150" + std::string(7000, 'x'));

  // A huge selection goes once histories cannot shrink further.
  nlohmann::json selected = pane("file:///s", 1, 0);
  selected["selection"] = nlohmann::json::array();
  // Each address takes 93 characters with its quotes and comma, about 5.6 million in all. The
  // history has a single entry, so halving cannot help.
  for (int i = 0; i < 60000; ++i) selected["selection"].push_back("file:///s/" + std::string(80, 'y'));
  SessionSnapshot selection{{window_with({{{"panes", {selected}}}}).dump()}, 0};
  auto cleared = nlohmann::json::parse(session_json_text(selection));
  EXPECT_TRUE(cleared["tabs"][0]["panes"][0]["selection"].empty());
  EXPECT_EQ(cleared["tabs"][0]["panes"][0]["uri"], "file:///s");

  // Many one-entry tabs: trailing tabs go, the active one stays and stays active.
  nlohmann::json many = nlohmann::json::array();
  for (int t = 0; t < 60; ++t)
    many.push_back({{"panes", {{{"uri", "file:///m/" + std::to_string(t) + "/" + std::string(100000, 'z')}}}}});
  // The 60 tabs take about 6 million characters, so roughly 41 fit. Tab 59 lies beyond that, so
  // tabs before it must go and activeTab must follow; tab 10 lies within it.
  for (std::size_t active : {std::size_t{59}, std::size_t{10}}) {
    SessionSnapshot tabs_only{{window_with(many, active).dump()}, 0};
    const std::string text = session_json_text(tabs_only);
    EXPECT_LE(text.size(), kSessionFileLimit);
    auto kept = nlohmann::json::parse(text);
    const std::string uri = kept["tabs"][kept["activeTab"].get<std::size_t>()]["panes"][0]["uri"];
    // rfind from position 0 tests for a prefix. The slash after the number keeps tab 5 from
    // passing for tab 59.
    EXPECT_EQ(uri.rfind("file:///m/" + std::to_string(active) + "/", 0), 0u) << active;
  }
}

TEST(SessionBounds, OtherWindowsStopAtTheFirstThatDoesNotFit) {
  const std::string small = window_with({{{"panes", {{{"uri", "file:///one"}}}}}}).dump();
  // The address alone is 12 characters short of the limit, and the JSON around it takes more than
  // that, so this window cannot fit beside any other.
  const std::string big = window_with({{{"panes", {{{"uri", "file:///" + std::string(kSessionFileLimit - 20, 'b')}}}}}}).dump();
  SessionSnapshot four{{small, small, big, small}, 0};
  const std::string text = session_json_text(four);
  auto session = nlohmann::json::parse(text);
  // The first window fills the top level, the second is kept here, and the third is too big. The
  // fourth would fit but is left out as well, because adding stops at the first failure.
  ASSERT_EQ(session["otherWindows"].size(), 1u);
  EXPECT_EQ(session["otherWindows"][0]["tabs"][0]["panes"][0]["uri"], "file:///one");
  // Compact, with the keys sorted: "activeTab", "otherWindows", "tabs".
  EXPECT_EQ(text, session.dump());
}

TEST(SessionBounds, ASessionThatCannotFitLeavesThePreviousFile) {
  gchar* dir = g_dir_make_tmp("tw-session-bounds-XXXXXX", nullptr);
  // The path copies the characters, so the string from GLib can be freed right after.
  const std::filesystem::path folder = dir;
  g_free(dir);
  SessionSnapshot good{{window_with({{{"panes", {{{"uri", "file:///kept"}}}}}}).dump()}, next_session_generation()};
  ASSERT_EQ(write_session_file(good, folder), std::nullopt);
  // One address longer than the whole limit: there is no history to halve, no selection to clear
  // and no other tab to drop.
  const std::string huge = "file:///" + std::string(kSessionFileLimit, 'h');
  SessionSnapshot too_big{{window_with({{{"panes", {{{"uri", huge}}}}}}).dump()}, next_session_generation()};
  // A returned value means failure, nullopt success. The checks below then find the earlier
  // session still on disk.
  EXPECT_NE(write_session_file(too_big, folder), std::nullopt);
  std::ifstream in(folder / "session.json");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("file:///kept"), std::string::npos);
  EXPECT_LE(std::filesystem::file_size(folder / "session.json"), kSessionFileLimit);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tw
