// session.json read as it is parsed must give the records that the readers over a parsed JSON
// value give, for damaged files above all: keys given twice, values of the wrong type, bounds,
// containers where scalars belong, text that is not JSON.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "tw-core/session/saved/json_events.hpp"
#include "tw-core/session/saved/session_reader.hpp"
#include "tw-core/session/saved/saved_session.hpp"
#include "tw-core/session/tab/tab_record.hpp"

namespace tw {
namespace {

using json = nlohmann::json;

std::vector<WindowSession> through_value(const std::string& text) {
  const json value = json::parse(text, nullptr, false);
  if (value.is_discarded()) return {};
  return saved_session_from_json(value);
}

std::string tab(const std::string& uri) { return R"({"activePane":0,"panes":[{"uri":")" + uri + R"("}]})"; }
std::string window(const std::string& tabs, int active = 0) {
  return R"({"activeTab":)" + std::to_string(active) + R"(,"tabs":[)" + tabs + "]}";
}
std::string repeated(const std::string& item, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i > 0 ? "," : "") + item;
  return out;
}

std::size_t tab_count(const std::vector<WindowSession>& windows) {
  std::size_t count = 0;
  for (const auto& each : windows) count += each.tabs.size();
  return count;
}

TEST(SessionReader, DamagedFilesGiveTheRecordsOfTheValueReaders) {
  const std::string a = tab("file:///a");
  const std::string b = tab("file:///b");
  struct Case {
    std::string text;
    std::size_t windows;  // what is kept
    std::size_t tabs;
  };
  const Case cases[] = {
      // Well formed, the other windows before the first window's tabs as the writer orders them.
      {R"({"activeTab":1,"otherWindows":[)" + window(b) + "," + window(a + "," + b) + R"(],"tabs":[)" + a + "," + b + "]}", 3, 5},
      {R"({"tabs":[)" + a + R"(],"otherWindows":[)" + window(b) + "]}", 2, 2},
      // A key given twice counts with its last value, at every level.
      {R"({"tabs":[)" + a + R"(],"tabs":[]})", 0, 0},
      {R"({"tabs":[],"tabs":[)" + a + "," + b + "]}", 1, 2},
      {R"({"tabs":[)" + a + R"(],"tabs":5})", 0, 0},
      {R"({"tabs":[)" + a + "," + b + R"(],"activeTab":1,"activeTab":"x"})", 1, 2},
      {R"({"tabs":[)" + a + R"(],"otherWindows":[)" + window(b) + R"(],"otherWindows":{}})", 1, 1},
      {R"({"tabs":[)" + a + R"(],"otherWindows":7,"otherWindows":[)" + window(b) + "]}", 2, 2},
      {R"({"tabs":[{"panes":[{"uri":3}],"panes":[{"uri":"file:///c"}]}]})", 1, 1},
      {R"({"tabs":[{"panes":[{"uri":"file:///c"}],"panes":null}]})", 0, 0},
      {R"({"tabs":[{"panes":[{"uri":"file:///c","uri":"file:///d","history":["file:///c","file:///d"],"history":"x"}]}]})", 1, 1},
      {R"({"tabs":[{"panes":[{"uri":"file:///d","history":7,"history":["file:///c",{},"file:///d"],"index":0,"index":2}]}]})", 1, 1},
      {R"({"tabs":[{"panes":[{"selection":["/srv/a"],"selection":{"x":["/srv/b"]},"scroll":4,"scroll":[1]}]}]})", 1, 1},
      // Containers and scalars where the other belongs cost only themselves.
      {R"({"tabs":[[],3,null,)" + a + R"(,{"panes":[[],{"uri":"file:///e"}],"activePane":[1]}]})", 1, 2},
      {R"({"tabs":[{"panes":[{"uri":"file:///a","history":[{"uri":"file:///a"},["file:///a"],"file:///a"],"selection":[[{}],"/x",{"a":[1]}],"view":{"v":1},"sort":["size"],"descending":{},"settingsSection":[]}]}]})", 1, 1},
      // Keys the reader knows, deep inside values it does not read, are not taken.
      {R"({"x":{"tabs":[)" + b + R"(],"otherWindows":[)" + window(b) + R"(]},"tabs":[)" + a + R"(],"y":[[{"panes":[]}]]})", 1, 1},
      {R"({"tabs":[{"panes":[{"uri":"file:///a","extra":{"history":["file:///z"],"uri":"file:///z"}}],"more":{"panes":[1]}}]})", 1, 1},
      // Other windows inside another window are not the file's.
      {R"({"tabs":[)" + a + R"(],"otherWindows":[{"tabs":[)" + b + R"(],"otherWindows":[)" + window(a) + "]}]}", 2, 2},
      // Bounds: three panes refuse their tab, 100 tabs are read, 19 other windows.
      {R"({"tabs":[{"panes":[{"uri":"file:///a"},{"uri":"file:///b"},{"uri":"file:///c"}]},)" + b + "]}", 1, 1},
      {window(repeated(a, 101) + ",[[[]]]", 100), 1, 100},
      {R"({"tabs":[)" + a + R"(],"otherWindows":[)" + repeated(window(b), 25) + "]}", 20, 20},
      {R"({"tabs":[)" + a + R"(],"otherWindows":[{"tabs":[]},)" + repeated(window(b), 20) + "]}", 20, 20},
      // Numbers of every form for the indexes.
      {window(a + "," + b, -1), 1, 2},
      {R"({"activeTab":1.0,"tabs":[)" + a + "," + b + "]}", 1, 2},
      {R"({"activeTab":18446744073709551615,"tabs":[)" + a + "]}", 1, 1},
      {R"({"activeTab":18446744073709551616,"tabs":[)" + a + "," + b + "]}", 1, 2},
      {R"({"tabs":[{"activePane":1,"panes":[{"uri":"file:///a","scroll":"12.5"},{"uri":"file:///b","scroll":"1e999"}]}]})", 1, 1},
      // A number no double holds is not JSON to the parser.
      {R"({"tabs":[{"panes":[{"uri":"file:///b","scroll":1e999}]}]})", 0, 0},
      {R"({"tabs":[{"activePane":1,"panes":[{"uri":"file:///a","scroll":true},{"uri":"file:///b","scroll":-3}]}]})", 1, 1},
      // Escapes in keys and values.
      {R"({"t\u0061bs":[{"panes":[{"uri":"file:///\u0061","history":["file:\/\/\/a"]}]}]})", 1, 1},
      // Not a window object, or not JSON: nothing.
      {"[" + window(a) + "]", 0, 0},
      {"3", 0, 0},
      {"", 0, 0},
      {"{}", 0, 0},
      {window(a) + " x", 0, 0},
      {window(a).substr(0, 40), 0, 0},
      {R"({"tabs":[{"panes":[{"uri":"file:///)" + std::string("\xff\xfe") + R"("}]}]})", 0, 0},
      {R"({"tabs":[)" + a + R"(],"x":[1,2,]})", 0, 0},
      {R"({"tabs":[)" + a + R"(]} // note)", 0, 0},
  };
  for (const Case& c : cases) {
    const auto read = saved_session_from_text(c.text);
    EXPECT_EQ(read, through_value(c.text)) << c.text;
    EXPECT_EQ(read.size(), c.windows) << c.text;
    EXPECT_EQ(tab_count(read), c.tabs) << c.text;
    const auto first = first_saved_window(c.text);
    ASSERT_EQ(first.has_value(), !read.empty()) << c.text;
    if (first) {
      EXPECT_EQ(*first, read.front()) << c.text;
    }
  }
}

// A few of the cases above in full, so that both readers being wrong the same way shows too.
TEST(SessionReader, KeepsTheLastValueOfAKeyAndSkipsWhatIsBad) {
  auto windows = saved_session_from_text(
      R"({"activeTab":0,"activeTab":2,"tabs":[7,{"panes":[{"uri":"file:///a"}]},)"
      R"({"panes":[{"uri":"file:///b","history":["file:///x",{},"file:///b","file:///y"],"index":9,"index":2,)"
      R"("selection":["/s/1",5,"","/s/2"],"scroll":"x","scroll":"7.5","view":"grid","view":"Grid"}],"activePane":1}]})");
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_EQ(windows[0].tabs.size(), 2u);
  EXPECT_EQ(windows[0].active_tab, 1u);  // the third element, the second tab kept
  const TabRecord& record = windows[0].tabs[1].panes.at(0);
  EXPECT_EQ(record.uri, "file:///b");
  EXPECT_EQ(record.history, (std::vector<std::string>{"file:///x", "file:///b", "file:///y"}));
  EXPECT_EQ(record.index, 1u);
  EXPECT_EQ(record.selection, (std::vector<std::string>{"file:///s/1", "file:///s/2"}));
  EXPECT_EQ(record.scroll, 7.5);
  EXPECT_EQ(record.view, RecordView::Details);
  EXPECT_EQ(windows[0].tabs[1].active_pane, 0u);
}

// Records are cleaned for storage as they are read: one address that needs it is enough.
TEST(SessionReader, CleansEveryRecordThatHoldsAnAddressToClean) {
  const std::string text =
      R"({"tabs":[{"panes":[{"uri":"admin:///etc","history":["file:///a","admin:///etc"]}]},)"
      R"({"panes":[{"uri":"file:///b","history":["admin:///srv","file:///b"]},{"uri":"file:///c"}]}]})";
  const auto windows = saved_session_from_text(text);
  ASSERT_EQ(windows, through_value(text));
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_EQ(windows[0].tabs.size(), 2u);
  EXPECT_EQ(windows[0].tabs[0].panes.at(0).uri, "file:///etc");
  EXPECT_EQ(windows[0].tabs[0].panes.at(0).history, (std::vector<std::string>{"file:///a", "file:///etc"}));
  EXPECT_EQ(windows[0].tabs[1].panes.at(0).history, (std::vector<std::string>{"file:///srv", "file:///b"}));
  EXPECT_EQ(windows[0].tabs[1].panes.at(1).history, std::vector<std::string>{"file:///c"});
}

// The two halves of the read give the whole read's windows between them: the first window
// as the whole text gives it (a broken tail or a later "tabs" still counts), the others
// whether or not the first is refused.
TEST(SessionReader, ReadsTheFirstWindowAndTheOthersApart) {
  const std::string a = tab("file:///a");
  const std::string b = tab("file:///b");
  struct Case {
    std::string text;
    std::optional<std::size_t> first_tabs;
    std::size_t others;
  };
  const Case cases[] = {
      {R"({"activeTab":1,"otherWindows":[)" + window(b) + "," + window(a + "," + b) + R"(],"tabs":[)" + a + "," + b + "]}", 2, 2},
      {R"({"tabs":[)" + a + R"(],"otherWindows":[)" + window(b) + R"(],"tabs":[)" + b + "," + a + "]}", 2, 1},
      {R"({"tabs":[)" + a + "," + b + R"(],"otherWindows":[)" + window(b) + R"(],"tabs":[]})", std::nullopt, 1},
      {R"({"tabs":[)" + a + R"(],"otherWindows":[)" + window(b), std::nullopt, 0},
      {R"({"tabs":[)" + a + R"(],"otherWindows":[)" + window(b) + R"(]} x)", std::nullopt, 0},
      {R"({"tabs":[],"otherWindows":[)" + window(b) + "," + window(a) + "]}", std::nullopt, 2},
      {R"({"tabs":[)" + a + R"(],"otherWindows":[)" + repeated(window(b), 25) + "]}", 1, 19},
      {R"({"otherWindows":[{"tabs":[)" + b + R"(],"otherWindows":[)" + window(a) + R"(]}],"tabs":[)" + a + "]}", 1, 1},
  };
  for (const Case& c : cases) {
    const auto whole = saved_session_from_text(c.text);
    const auto first = first_saved_window(c.text);
    const auto others = other_saved_windows(c.text);
    ASSERT_EQ(first.has_value(), c.first_tabs.has_value()) << c.text;
    EXPECT_EQ(others.size(), c.others) << c.text;
    if (!first) {
      EXPECT_TRUE(whole.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(first->tabs.size(), *c.first_tabs) << c.text;
    std::vector<WindowSession> joined{*first};
    joined.insert(joined.end(), others.begin(), others.end());
    EXPECT_EQ(joined, whole) << c.text;
  }
}

// Random damage to a file that uses every field: whatever the bytes become, both readers agree.
TEST(SessionReader, AgreesWithTheValueReadersOnRandomDamage) {
  const std::string pane =
      R"({"descending":true,"history":["file:///h/1","~/x","home:",{"n":[1]},"file:///h/2"],"index":4,)"
      R"("scroll":12.5,"selection":["/s/a","tw-zip:file:///z.zip!/d/"],"settingsSection":"sizes","sort":"size",)"
      R"("uri":"file:///h/2","view":"grid"})";
  const std::string tab = R"({"activePane":1,"panes":[)" + pane + "," + pane + "]}";
  const std::string other = R"({"activeTab":1,"tabs":[)" + tab + "," + tab + "]}";
  const std::string text = R"({"activeTab":0,"otherWindows":[)" + other + "," + other + R"(],"tabs":[)" + tab + "," + tab + "]}";
  ASSERT_EQ(saved_session_from_text(text).size(), 3u);
  const std::string alphabet = "{}[],:\"0-1e.tfn\\ax";
  std::mt19937 random(20261219);
  for (int round = 0; round < 4000; ++round) {
    std::string damaged = text;
    const int changes = 1 + int(random() % 4);
    for (int i = 0; i < changes && !damaged.empty(); ++i) {
      const std::size_t at = random() % damaged.size();
      const std::size_t length = std::min<std::size_t>(1 + random() % 24, damaged.size() - at);
      switch (random() % 4) {
        case 0: damaged.erase(at, length); break;
        case 1: damaged.insert(at, damaged.substr(random() % damaged.size(), length)); break;
        case 2: damaged[at] = alphabet[random() % alphabet.size()]; break;
        default: damaged.insert(at, 1, alphabet[random() % alphabet.size()]); break;
      }
    }
    const auto whole = through_value(damaged);
    ASSERT_EQ(saved_session_from_text(damaged), whole) << damaged;
    const auto first = first_saved_window(damaged);
    ASSERT_EQ(first.has_value(), !whole.empty()) << damaged;
    if (!first) continue;
    ASSERT_EQ(*first, whole.front()) << damaged;
    ASSERT_EQ(other_saved_windows(damaged), std::vector<WindowSession>(whole.begin() + 1, whole.end())) << damaged;
  }
}

// The file itself: read up to its bound, private, and UTF-8 throughout.
TEST(SessionReader, ReadsTheFileUpToFourMiBAndRefusesMore) {
  gchar* dir = g_dir_make_tmp("tw-session-read-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  const std::filesystem::path folder = dir;
  g_free(dir);
  const auto file = folder / "session.json";
  const auto read_text = [&](const std::string& text, std::filesystem::perms mode) {
    std::filesystem::remove(file);
    EXPECT_TRUE(g_file_set_contents(file.c_str(), text.data(), gssize(text.size()), nullptr));
    std::filesystem::permissions(file, mode);
    return read_saved_session(folder.string());
  };
  const auto owner = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  std::string text = window(tab("file:///a"));
  text.append(kSessionFileLimit - text.size(), ' ');
  EXPECT_EQ(read_text(text, owner).size(), 1u);
  EXPECT_TRUE(read_text(text + " ", owner).empty());
  // A link to a good session is not the program's own file.
  const std::string good = window(tab("file:///a"));
  EXPECT_TRUE(g_file_set_contents((folder / "real.json").c_str(), good.data(), gssize(good.size()), nullptr));
  std::filesystem::remove(file);
  std::filesystem::create_symlink(folder / "real.json", file);
  EXPECT_TRUE(read_saved_session(folder.string()).empty());
  EXPECT_TRUE(read_text(window(tab("file:///a")) + "\xff", owner).empty());
  std::filesystem::remove_all(folder);
  EXPECT_TRUE(read_saved_session(folder.string()).empty());
}

// Every event as text, to hold the reader against nlohmann's parser.
struct EventLog {
  using json = nlohmann::json;
  std::string log;
  bool null() { return add("n"); }
  bool boolean(bool v) { return add(v ? "t" : "f"); }
  bool number_integer(json::number_integer_t v) { return add("i" + std::to_string(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return add("u" + std::to_string(v)); }
  bool number_float(json::number_float_t v, const std::string&) {
    char text[40];
    std::snprintf(text, sizeof text, "d%a", v);
    return add(text);
  }
  bool string(std::string& v) { return add("s" + v); }
  bool binary(json::binary_t&) { return add("b"); }
  bool start_object(std::size_t) { return add("{"); }
  bool key(std::string& v) { return add("k" + v); }
  bool end_object() { return add("}"); }
  bool start_array(std::size_t) { return add("["); }
  bool end_array() { return add("]"); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
  bool add(const std::string& event) {
    log += event;
    log += '\x1f';
    return true;
  }
};

// The events of the text, or none when either reader refuses it.
std::optional<std::string> events_of(std::string_view text, bool nlohmann) {
  EventLog log;
  const bool read = nlohmann ? json::sax_parse(text, &log) : JsonEventReader(text, log).run();
  if (!read) return std::nullopt;
  return log.log;
}

TEST(JsonEventReader, GivesTheEventsOfNlohmannsParser) {
  const char* texts[] = {
      R"({"a":[1,-1,0,-0,1.5,-2.5e-3,1E+2,18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809,1e-400]})",
      R"([true,false,null,"",{},[],{"":{}}])",
      R"(["\"\\\/\b\f\n\r\t","\u0041\u00e9\u20AC\ud83d\ude00","\u0000x","caf)" "\xc3\xa9" R"( )" "\xe2\x82\xac" R"( )" "\xf0\x9f\x98\x80" R"("])",
      " \t\r\n{ \"k\" : [ 1 , 2 ] } \n",
      "\xef\xbb\xbf[1]",
      "\"top\"", "0", "-0.0", "[[[[[[[[[[]]]]]]]]]]",
      // Refused by both.
      "", " ", "[", "]", "{", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{1:2}", "[01]", "[1.]", "[.5]", "[+1]", "[-]", "[1e]",
      "[1e+]", "[tru]", "[nul]", "[True]", "[1 2]", "{} {}", "[1e400]", "[-1e400]", "\"\\x\"", "\"\\u12\"",
      "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"a\nb\"", "\"\x7f\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"",
      "\"\xf4\x90\x80\x80\"", "\"\xe2\x82\"", "\"\xff\"", "\xef\xbb[1]", "[1]\xef\xbb\xbf", "/*c*/[1]", "[1] //c",
      // The edges of UTF-8: overlong forms, surrogates, past U+10FFFF, and the last good ones.
      "\"\xe0\x80\xaf\"", "\"\xf0\x80\x80\xaf\"", "\"\xed\xbf\xbf\"", "\"\xf4\x90\x80\x80\"", "\"\xf5\x80\x80\x80\"",
      "\"\xc1\xbf\"", "\"\xc2\x80\xe0\xa0\x80\xed\x9f\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf\"", "\"\xe1\x80\"",
      "\"\xe1\x80\x41\"", "\"\xf1\x80\x80\x41\"",
      "\"open", "[\"a\":1]", "{\"a\"}", "nan", "[Infinity]", "[0x10]",
  };
  for (const char* text : texts) EXPECT_EQ(events_of(text, false), events_of(text, true)) << text;
}

TEST(JsonEventReader, AgreesWithNlohmannsParserOnRandomBytes) {
  const std::string seed = R"({"a":[1,-2.5e3,"x\u00e9\ud83d\ude00y",true,null,{"b":{}},[]],"c":"caf)" "\xc3\xa9" R"("})";
  const std::string alphabet = "{}[],:\"0123-+.eE\\u tfnrl\xc3\xa9\xed\xa0\x80\xef\xbb\xbf\x01\xe0\xf0\xf4\x8f\x90\xbf\xc1";
  std::mt19937 random(191226);
  for (int round = 0; round < 20000; ++round) {
    std::string text = seed;
    for (int i = 0, n = 1 + int(random() % 5); i < n && !text.empty(); ++i) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text.erase(at, 1 + random() % 6); break;
        case 1: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
        default: text[at] = alphabet[random() % alphabet.size()]; break;
      }
    }
    ASSERT_EQ(events_of(text, false), events_of(text, true)) << text;
  }
}

}  // namespace
}  // namespace tw
