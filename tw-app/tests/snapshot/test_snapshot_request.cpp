/*
 * Checks the text going into and coming out of a snapshot run: variables are turned into a
 * request, scene strings into steps, and hotspots into JSON. Variables come from a map through
 * read_vars, so the process environment is left alone and no window is opened. A request has two
 * layers: the outer one fails with a message for a malformed value, and the inner one is empty
 * when no snapshot was asked for. Scene strings are tested both as a variable, for the error
 * message, and directly through parse_scene, for the steps and limits.
 */
#include <gtest/gtest.h>
#include <glib.h>

#include <functional>
#include <map>
#include <string>

#include "tw-app/snapshot/capture.hpp"
#include "tw-app/snapshot/snapshot_request.hpp"

namespace {

using Vars = std::map<std::string, std::string>;
using Lookup = std::function<std::optional<std::string>(const char*)>;

// The lookup refers to the map instead of copying it, so it may be used only during this call;
// callers often pass a temporary that ends with their statement.
auto read_vars(const Vars& vars) {
  return tw::SnapshotRequest::from_lookup(Lookup([&](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    // An unset variable gives no value, which is distinct from one set to empty text.
    if (it == vars.end()) return std::nullopt;
    return it->second;
  }));
}

TEST(SceneVariables, WithoutTheSnapshotVariableNothingElseIsRead) {
  // The theme in the first map is one the next test expects to be refused, so success here shows
  // it was never looked at. The second map shows that an empty snapshot path counts as none.
  for (const Vars& vars : {Vars{{"TIDEWELL_THEME", "Dark"}}, Vars{{"TIDEWELL_SNAPSHOT", ""}, {"TIDEWELL_VIEW", "x"}}}) {
    auto request = read_vars(vars);
    ASSERT_TRUE(request.has_value());
    // The outer result succeeded; this looks at the inner one, which says whether a snapshot was
    // requested.
    EXPECT_FALSE(request->has_value());
  }
}

// Messages quote the value untouched, including a leading space. For sizes, zero and negative
// numbers get the plain form message, while a well-formed number above the bound, such as 8193,
// gets the one that names 8192. One bad step, here wait=10001, refuses the whole scene even though
// the step before it is valid.
TEST(SceneVariables, MalformedValuesNameTheVariableAndTheExpectedForm) {
  struct Case {
    Vars vars;
    std::string message;
  } cases[] = {
      {{{"TIDEWELL_THEME", "Dark"}}, "TIDEWELL_THEME cannot be \u201cDark\u201d: expected light, dark or system"},
      {{{"TIDEWELL_SIZE", " 800 x600"}}, "TIDEWELL_SIZE cannot be \u201c 800 x600\u201d: expected <width>x<height>"},
      {{{"TIDEWELL_SIZE", "800x"}}, "TIDEWELL_SIZE cannot be \u201c800x\u201d: expected <width>x<height>"},
      {{{"TIDEWELL_SIZE", "0x600"}}, "TIDEWELL_SIZE cannot be \u201c0x600\u201d: expected <width>x<height>"},
      {{{"TIDEWELL_SIZE", "-5x600"}}, "TIDEWELL_SIZE cannot be \u201c-5x600\u201d: expected <width>x<height>"},
      {{{"TIDEWELL_SIZE", "2147483647x2147483647"}},
       "TIDEWELL_SIZE cannot be \u201c2147483647x2147483647\u201d: expected <width>x<height>, each at most 8192"},
      {{{"TIDEWELL_SIZE", "800x8193"}}, "TIDEWELL_SIZE cannot be \u201c800x8193\u201d: expected <width>x<height>, each at most 8192"},
      {{{"TIDEWELL_SETTINGS", "nope"}}, "TIDEWELL_SETTINGS cannot be \u201cnope\u201d: expected a settings category or page"},
      {{{"TIDEWELL_DIALOG", "yes"}}, "TIDEWELL_DIALOG cannot be \u201cyes\u201d: expected 1"},
      {{{"TIDEWELL_PROPERTIES", "Details"}},
       "TIDEWELL_PROPERTIES cannot be \u201cDetails\u201d: expected a Properties tab such as customize"},
      {{{"TIDEWELL_PROPERTIES", std::string(33, 'a')}},
       "TIDEWELL_PROPERTIES cannot be \u201c" + std::string(33, 'a') + "\u201d: expected a Properties tab such as customize"},
      {{{"TIDEWELL_SAVE_DIALOG", "1"}, {"TIDEWELL_START", "relative/folder"}},
       "TIDEWELL_START cannot be \u201crelative/folder\u201d: expected an absolute local folder, as a Save dialog "
       "(TIDEWELL_SAVE_DIALOG=1) starts in one"},
      // The first malformed one in reading order is reported.
      {{{"TIDEWELL_VIEW", "huge"}, {"TIDEWELL_PROPERTIES", "X"}},
       "TIDEWELL_VIEW cannot be \u201chuge\u201d: expected details, compact, tiles, content or an icon size"},
      {{{"TIDEWELL_SCENE", "select=a;wait=10001"}},
       "TIDEWELL_SCENE cannot be \u201cselect=a;wait=10001\u201d: expected select=<name> or action=<name>[:<target>] "
       "steps separated by ;"},
  };
  for (auto& c : cases) {
    // Added to every row because without it the other variables are not read and no row would
    // fail. This is why the loop takes its rows by non-const reference.
    c.vars["TIDEWELL_SNAPSHOT"] = "/tmp/out.png";
    auto request = read_vars(c.vars);
    // Must stop the test on failure, as there is no error to read from a successful result.
    ASSERT_FALSE(request.has_value()) << c.message;
    EXPECT_EQ(request.error().message(), c.message);
  }
}

TEST(SceneVariables, AcceptedValues) {
  auto request = read_vars({{"TIDEWELL_SNAPSHOT", "/tmp/a.png"},
                            {"TIDEWELL_SIZE", "  +1280x+800 \t"},
                            {"TIDEWELL_THEME", ""},
                            {"TIDEWELL_VIEW", "icons-64"},
                            {"TIDEWELL_SETTINGS", "brave"},
                            {"TIDEWELL_SAVE_DIALOG", "1"},
                            {"TIDEWELL_DIALOG", "1"},
                            {"TIDEWELL_PROPERTIES", "customize"}});
  ASSERT_TRUE(request.has_value());
  ASSERT_TRUE(request->has_value());
  const auto& r = **request;
  EXPECT_EQ(r.png, "/tmp/a.png");
  // Outer blanks and plus signs are accepted, so the padded text gives 1280 and 800. A blank
  // between the number and the x, as in the refused " 800 x600", is not.
  EXPECT_EQ(r.size, (std::pair<std::int32_t, std::int32_t>{1280, 800}));
  // An empty theme counts as not given, not as a malformed one.
  EXPECT_FALSE(r.theme.has_value());
  ASSERT_TRUE(r.view.has_value());
  EXPECT_EQ(r.view->kind, tw::SceneViewMode::Kind::Icons);
  // The view holds an index into the table of ids, not the size in pixels.
  EXPECT_EQ(tw::kIconSizeIds[r.view->icon_size], "icons-64");
  // Several ids can lead to one target: the id passed in above resolves to the same page as this
  // one, and the next line checks another such pair.
  EXPECT_EQ(r.settings, tw::SettingsTarget::from_id("default-apps"));
  EXPECT_EQ(tw::SettingsTarget::from_id("windows"), tw::SettingsTarget::from_id("general"));
  EXPECT_TRUE(r.save_dialog);
  EXPECT_TRUE(r.dialog);
  EXPECT_EQ(r.properties, "customize");
  // A Save dialog may start in a file:// folder.
  std::string home = std::string("file://") + g_get_tmp_dir();
  auto save = read_vars({{"TIDEWELL_SNAPSHOT", "/tmp/a.png"}, {"TIDEWELL_SAVE_DIALOG", "1"}, {"TIDEWELL_START", home}});
  ASSERT_TRUE(save.has_value());
}

TEST(SceneGrammar, StepsAndRefusals) {
  // Splitting at the semicolons gives four pieces, of which the blank one and the empty last one
  // are dropped, leaving two steps.
  auto steps = tw::parse_scene("select=a.txt; ;wait=500;");
  ASSERT_TRUE(steps.has_value());
  ASSERT_EQ(steps->size(), 2u);
  EXPECT_EQ((*steps)[0].debug_text(), "Select(\"a.txt\")");
  EXPECT_EQ((*steps)[1].debug_text(), "Wait(500ms)");
  // A scene made only of separators is valid and has no steps, so it is not an error.
  EXPECT_TRUE(tw::parse_scene(";;")->empty());
  // Blanks before a step are ignored. The label after the colon may be empty, but the colon itself
  // is required, as the refused choose=nocolon below shows.
  auto action = tw::parse_scene("action=view-mode:tiles; zoom=-2; choose=Kind:; right-click=blank; wait=1500");
  ASSERT_TRUE(action.has_value());
  EXPECT_EQ((*action)[0].debug_text(), "Action { name: \"view-mode\", target: Some(\"tiles\") }");
  EXPECT_EQ((*action)[1].number, -2);
  EXPECT_EQ((*action)[2].debug_text(), "Choose { list: \"Kind\", label: \"\" }");
  EXPECT_EQ((*action)[3].debug_text(), "RightClick(None)");
  // 1500 is printed in seconds, whereas the 500 above stays in milliseconds.
  EXPECT_EQ((*action)[4].debug_text(), "Wait(1.5s)");
  // Several of these sit just past a limit: wait=10001 against the accepted 10000, and
  // tab-key=4294967296 against the accepted 4294967295. Tab numbers start at 1, and a number may
  // carry only one sign.
  for (const char* bad : {"select", "select=", "scroll=top", "wait=10001", "tab-menu=0", "tab-key=0", "tab-key=4294967296", "zoom=+-1",
                          "scrubber=101", "choose=nocolon", "jump=1", "tab-menu=-1"}) {
    EXPECT_FALSE(tw::parse_scene(bad).has_value()) << bad;
  }
  EXPECT_TRUE(tw::parse_scene("wait=10000;scroll=end;tab-menu=+3;tab-key=1001").has_value());
  auto most_tabs = tw::parse_scene("tab-key=4294967295");
  ASSERT_TRUE(most_tabs.has_value());
  EXPECT_EQ((*most_tabs)[0].debug_text(), "TabKey(4294967295)");
  // The largest tab number stays that number, not -1.
  auto largest = tw::parse_scene("tab-menu=18446744073709551615");
  // The value is 2^64 - 1, whose bits read as a signed 64-bit number are -1, so both storage and
  // printing have to treat it as unsigned.
  ASSERT_TRUE(largest.has_value());
  EXPECT_EQ((*largest)[0].debug_text(), "TabMenu(18446744073709551615)");
}

TEST(Hotspots, FileLayoutRoundingAndEscapes) {
  // 800.4 becomes 800 and 599.5 becomes 600. An empty list still has a line break between its
  // brackets.
  EXPECT_EQ(tw::hotspots_text({}, 800.4f, 599.5f), "{\"width\": 800, \"height\": 600, \"hotspots\": [\n]}\n");
  std::vector<tw::Hotspot> spots{{"Say \"hi\"\\\n\t", "", "button", -0.5f, 1.49f, 10.5f, 2.0f},
                                 {"Row", "tip", "row", 0, 0, 1, 1}};
  EXPECT_EQ(tw::hotspots_text(spots, 10, 20),
            "{\"width\": 10, \"height\": 20, \"hotspots\": [\n"
            "  {\"text\": \"Say \\\"hi\\\"\\\\\\n\\u0009\", \"tooltip\": \"\", \"kind\": \"button\", \"x\": -1, \"y\": 1, "
            "\"width\": 11, \"height\": 2},\n"
            "  {\"text\": \"Row\", \"tooltip\": \"tip\", \"kind\": \"row\", \"x\": 0, \"y\": 0, \"width\": 1, "
            "\"height\": 1}\n]}\n");
  // JSON has no way to write NaN, so it becomes 0.
  EXPECT_EQ(tw::hotspot_number(std::nan("")), 0);
  // Values too large for a 32-bit integer stop at its maximum, since converting them directly
  // would be undefined.
  EXPECT_EQ(tw::hotspot_number(1e12), 2147483647);
}

}  // namespace
