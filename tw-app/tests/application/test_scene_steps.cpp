// Every kind of scene step played by the program on a real window: each must change what the
// picture and its hotspots show, and each fails with its own message when it finds nothing to
// act on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

#include "scene_play.hpp"

namespace {

using twtest::difference;
using twtest::play;
using twtest::Scene;

using Check = std::function<testing::AssertionResult(const Scene& before, const Scene& after)>;

// Looks only at the later scene, so the first parameter is left unnamed. On failure it prints the
// whole hotspot list, which tells a renamed row from a menu that did not open.
testing::AssertionResult shows_row(const Scene&, const Scene& after, const std::string& text) {
  if (after.has_row(text)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "no row \u201c" << text << "\u201d among the hotspots: " << after.hotspots.dump();
}

// The returned check keeps its own copy of the text, because it is stored in a table and called
// long after this function has returned. The row must be missing before the step: otherwise one
// that was there all along would pass as the step's effect.
Check row_shown(std::string text) {
  return [text](const Scene& before, const Scene& after) {
    if (before.has_row(text)) return testing::AssertionFailure() << "the row is there before the step: " << text;
    return shows_row(before, after, text);
  };
}

// The mirror of row_shown. The row must be there first, or a misspelt name would pass without the
// step having done anything.
Check row_gone(std::string text) {
  return [text](const Scene& before, const Scene& after) {
    if (!before.has_row(text)) return testing::AssertionFailure() << "no row before the step: " << text;
    if (after.has_row(text)) return testing::AssertionFailure() << "the row stays: " << text;
    return testing::AssertionSuccess();
  };
}

// The hotspot with the text, as it is before the step, looks different afterwards.
Check spot_redrawn(std::string text, std::string kind = {}) {
  return [text, kind](const Scene& before, const Scene& after) {
    // The place is looked up once, in the earlier scene, and the same rectangle is compared in
    // both pictures. A hotspot that moves away therefore counts as redrawn too.
    auto area = before.spot(text, kind);
    if (!area) return testing::AssertionFailure() << "no hotspot " << text << " before the step";
    const double d = difference(before, after, area);
    // The bound is strict: a difference of exactly 2.0 still counts as looking the same.
    if (d > 2.0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the hotspot " << text << " looks the same (difference " << d << ")";
  };
}

// More hotspots of the kind than before the step (a tab more in the strip).
Check more_of_kind(std::string kind) {
  return [kind](const Scene& before, const Scene& after) {
    // Adds one for each entry whose kind matches. The scene is const, and operator[] on a const
    // json value does not create absent keys, so "hotspots" and each entry's "kind" must be
    // present.
    auto count = [&](const Scene& scene) {
      int n = 0;
      for (const auto& h : scene.hotspots["hotspots"]) n += h["kind"] == kind;
      return n;
    };
    // Equal counts fail as well: with 3 boxes before and 4 after the step passes, while 3 and 3 is
    // reported as "still 3".
    if (count(after) > count(before)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "still " << count(after) << " hotspots of kind " << kind;
  };
}

// For steps whose effect no row or named hotspot tells, such as tab-key=3. The bar of 0.05 is far
// below the 2.0 of spot_redrawn, so a small change is enough. Without an area, the empty optional
// is handed on to difference.
Check picture_changed(std::optional<twtest::Rect> area = std::nullopt) {
  return [area](const Scene& before, const Scene& after) {
    const double d = difference(before, after, area);
    if (d > 0.05) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the picture did not change (difference " << d << ")";
  };
}

// The scrubber shows its pointer and the month beside it: the strip along the scrubber, between
// its two arrows, is drawn anew while the photos left of it stay where they were (a seek would
// scroll them).
testing::AssertionResult scrubber_pointed(const Scene& before, const Scene& after) {
  // Both arrows come from the scene before the step and set the rectangles for both pictures. They
  // are optionals, so they must be tested before anything below reads through them.
  const auto up = before.spot("Scroll up"), down = before.spot("Scroll down");
  if (!up || !down) return testing::AssertionFailure() << "no scrubber arrows before the step: " << before.hotspots.dump();
  const int beside = 150;  // room for the month
  // Runs from the top of the upper arrow to the bottom of the lower one, widened to the left. With
  // up at x 900, y 100, width 20 and down at y 500, height 20, the track is x 750, y 100, width
  // 170, height 420.
  const twtest::Rect track{up->x - beside, up->y, up->width + beside, down->y + down->height - up->y};
  // Ends exactly where the track begins, so the month drawn beside the scrubber is not taken for
  // moving photos. With the track at x 750 the width is 500; std::max keeps it at least 1 when the
  // track starts at 250 or further left.
  const twtest::Rect photos{250, up->y, std::max(1, track.x - 250), track.height};
  const double moved = difference(before, after, photos), drawn = difference(before, after, track);
  // Tested before the scrubber itself: a seek redraws both areas, and would pass if only the track
  // were looked at.
  if (moved > 0.5) return testing::AssertionFailure() << "the photos moved (difference " << moved << ")";
  if (drawn > 2.0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the scrubber looks the same (difference " << drawn << ")";
}

// Pictures enough for the gallery to scroll at the scenes' window size, taken over several
// months so that its timeline has marks to show.
void fill_the_gallery() {
  // GLib takes the home folder from HOME when it is set, so the pictures land in the home this
  // test process was given.
  const std::string folder = std::string(g_get_home_dir()) + "/Pictures";
  g_mkdir_with_parents(folder.c_str(), 0700);
  // 8 bits a sample and no alpha. The pixels of a new pixbuf are uninitialised, so it has to be
  // filled before it is saved.
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 48);
  // The colour is given as RGBA; the last byte is ignored, as this picture has no alpha channel.
  gdk_pixbuf_fill(picture, 0xc04040ff);
  for (int i = 0; i < 40; ++i) {
    const std::string path = folder + "/picture-" + std::to_string(i) + ".png";
    // An ASSERT returns from the function it stands in, which is why this helper has to return
    // void.
    ASSERT_TRUE(gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr)) << path;
    // Each picture is 20 days older than the one before it. The last, i = 39, lies 780 days before
    // the first, so the set spans a little over two years.
    const time_t taken = 1'600'000'000 - static_cast<time_t>(i) * 20 * 24 * 3600;
    // The first entry is the access time, the second the modification time.
    const struct timespec times[2] = {{taken, 0}, {taken, 0}};
    // Must come after the save, since writing the file sets its modification time to now.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  }
  g_object_unref(picture);
}

// One row of the table below. Both scenes are played from their own start, so the scene repeats
// the steps of "before" and adds the one under test; what differs between the two pictures is then
// that step's doing.
struct StepCase {
  const char* step;
  // Empty means no preparation is needed; the loop then plays "wait=0" in its place.
  std::string before;  // the scene up to the step
  std::string scene;   // the scene with the step
  Check check;
  // Variables for the scene with the step. The default lets most rows leave them out.
  std::map<std::string, std::string> env = {};
  bool env_before_too = false;  // the picture of both scenes is taken the same way (a dialog's)
};

// The gallery is filled first, because the scrubber row needs photos to scroll through. Each row
// then costs two runs of the program, one without the step and one with it.
TEST(SceneSteps, EveryStepChangesWhatTheWindowShows) {
  fill_the_gallery();
  // Used by the "scroll to end" row for both of its scenes, so that two pictures of the dialog are
  // compared and not a window with a dialog.
  const std::map<std::string, std::string> dialog{{"TIDEWELL_DIALOG", "1"}};
  const std::vector<StepCase> cases = {
      {"select", "", "select=sub", spot_redrawn("sub", "row")},
      {"action", "", "action=view:tiles", row_gone("alpha")},
      {"tab-menu", "", "tab-menu=1", row_shown("Duplicate tab")},
      {"titles-menu", "", "titles-menu=size", row_shown("Size Column to Fit")},
      {"command-menu", "", "command-menu=Sort", row_shown("Ascending")},
      {"right-click blank", "", "right-click=blank", row_shown("Sort by")},
      {"right-click item", "", "right-click=alpha.txt", row_shown("Open with\u2026")},
      {"place-menu", "", "place-menu=Home", row_shown("Open in new window")},
      {"submenu", "right-click=blank", "right-click=blank;submenu=View", row_shown("Large icons")},
      {"hover", "command-menu=Sort", "command-menu=Sort;hover=Type", spot_redrawn("Type", "row")},
      // Copy waits for a selection: with an item chosen it can take the focus.
      {"focus", "select=alpha.txt", "select=alpha.txt;focus=copy", spot_redrawn("Copy (Ctrl+C)")},
      {"key to an accelerator", "", "key=<Control>t", more_of_kind("box")},
      {"key to a shortcut controller", "", "key=<Alt>Up", row_shown("scene")},
      {"key to a key controller", "select=sub", "select=sub;key=Return", row_gone("alpha")},
      {"key back", "select=sub;key=Return", "select=sub;key=Return;key=<Alt>Left", row_shown("alpha")},
      {"tab-key", "", "tab-key=3", picture_changed()},
      {"zoom", "", "zoom=6", row_gone("sub")},
      {"type", "key=<Control>l", "key=<Control>l;type=/", picture_changed()},
      {"search", "", "search=alpha", spot_redrawn("Search scene", "entry")},
      {"launch view", "", "wait=0", row_gone("sub"), {{"TIDEWELL_VIEW", "large"}}},
      {"scroll to end", "action=keyboard-shortcuts", "action=keyboard-shortcuts;scroll=end", picture_changed(), dialog,
       true},
      {"scrubber", "action=go-to:tw:gallery", "action=go-to:tw:gallery;scrubber=100", scrubber_pointed},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.step);
    // By default the earlier scene gets no variables. "launch view" relies on this: its steps
    // change nothing, and TIDEWELL_VIEW is itself the change being tested.
    const auto before_env = c.env_before_too ? c.env : std::map<std::string, std::string>{};
    const Scene before = play(c.before.empty() ? "wait=0" : c.before, before_env);
    // Without a sound starting scene there is nothing to compare, so this ends the whole test. A
    // failure of the later scene is only recorded, and the remaining rows still run.
    ASSERT_EQ(before.result.exit_code, 0) << before.result.err;
    const Scene after = play(c.scene, c.env);
    EXPECT_EQ(after.result.exit_code, 0) << after.result.err;
    // A failed scene has no picture for the check to compare, so its exit code is reported alone.
    if (after.result.exit_code == 0) {
      EXPECT_TRUE(c.check(before, after));
    }
  }
}

// Each scene ends in a step that finds nothing to act on; any steps before it succeed and set up
// the situation, as in "action=view:large;titles-menu=name", where the tested menu has no column
// left to open on.
TEST(SceneSteps, EveryStepFailsWithItsOwnMessageWhenNothingTakesIt) {
  struct Case {
    std::string scene;
    std::string message;  // after "the scene step "
  };
  const std::vector<Case> cases = {
      {"select=nothing.txt", "Select(\"nothing.txt\") failed: no item called \u201cnothing.txt\u201d is listed"},
      {"action=no-such", "Action { name: \"no-such\", target: None } failed: the window has no action \u201cno-such\u201d"},
      {"tab-menu=2", "TabMenu(2) failed: there is no tab 2"},
      {"titles-menu=colour", "TitlesMenu(\"colour\") failed: the details view shows no column \u201ccolour\u201d"},
      {"action=view:large;titles-menu=name",
       "TitlesMenu(\"name\") failed: the details view shows no column \u201cname\u201d"},
      {"command-menu=Colours", "CommandMenu(\"Colours\") failed: the command bar shows no menu \u201cColours\u201d"},
      {"right-click=nothing.txt", "RightClick(Some(\"nothing.txt\")) failed: no item called \u201cnothing.txt\u201d is listed"},
      {"place-menu=Nowhere",
       "PlaceMenu(\"Nowhere\") failed: the navigation pane has no row \u201cNowhere\u201d with a menu"},
      {"submenu=View", "Submenu(\"View\") failed: the open menu has no submenu \u201cView\u201d"},
      {"right-click=blank;submenu=Nothing", "Submenu(\"Nothing\") failed: the open menu has no submenu \u201cNothing\u201d"},
      {"hover=Type", "Hover(\"Type\") failed: no open menu has a row \u201cType\u201d"},
      {"tab=general", "Tab(\"general\") failed: no Properties window is open"},
      {"select=alpha.txt;action=properties;tab=nothing",
       "Tab(\"nothing\") failed: the Properties window has no tab \u201cnothing\u201d"},
      {"row=size", "Row(\"size\") failed: no Properties window is open"},
      {"select=alpha.txt;action=properties;row=size", "Row(\"size\") failed: the Details tab has no row \u201csize\u201d"},
      {"focus=no-such", "Focus(\"no-such\") failed: no shown button runs \u201cno-such\u201d"},
      {"key=Nokey", "Key(\"Nokey\") failed: Nokey is not a key, or nothing in the window took it"},
      {"type=text", "Type(\"text\") failed: no text field has keyboard focus"},
      {"scroll=end", "ScrollToEnd failed: no dialog is open"},
      {"option=Collection", "Option(\"Collection\") failed: the search strip has no list \u201cCollection\u201d"},
      {"option=Kind", "Option(\"Kind\") failed: the search strip has no list \u201cKind\u201d"},
      {"scrubber=50", "Scrubber(50) failed: the window does not show Gallery's scrubber"},
      {"choose=Search in:Everything",
       "Choose { list: \"Search in\", label: \"Everything\" } failed: the search list \u201cSearch in\u201d has no option "
       "\u201cEverything\u201d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    const Scene failed = play(c.scene);
    // Exactly 1, the code of a reported failure, so that a crash or another exit code does not
    // pass.
    EXPECT_EQ(failed.result.exit_code, 1) << failed.result.err;
    // Searched for anywhere in the error output, as other lines may surround it. For "tab-menu=2"
    // the text sought is "Tidewell snapshot: the scene step TabMenu(2) failed: there is no tab 2".
    EXPECT_NE(failed.result.err.find("Tidewell snapshot: the scene step " + c.message), std::string::npos)
        << failed.result.err;
    EXPECT_EQ(failed.picture, nullptr);
  }
}

// The counterpart of the failure table: success and a picture are asked for, not a visible change,
// so no earlier scene is played.
TEST(SceneSteps, StepsThatOnlyActNeverFail) {
  // Each of these acts without anything to show for it here, and must still succeed. A
  // Properties window holds its pages in a scroller, so it scrolls to its end.
  for (const char* scene : {"wait=20", "zoom=-3", "zoom=40", "choose=Search in:Names and contents",
                            "select=alpha.txt;action=properties;tab=general",
                            "select=alpha.txt;action=properties;scroll=end"}) {
    SCOPED_TRACE(scene);
    const Scene done = play(scene);
    EXPECT_EQ(done.result.exit_code, 0) << done.result.err;
    EXPECT_NE(done.picture, nullptr);
  }
}

// A dialog capture takes a dialog over the window, never a Properties window (that capture has
// a variable of its own), and any count of Tab presses is a step.
TEST(SceneSteps, ADialogCaptureTakesADialogOfTheWindow) {
  const std::map<std::string, std::string> dialog{{"TIDEWELL_DIALOG", "1"}};
  const Scene properties = play("select=alpha.txt;action=properties", dialog);
  EXPECT_EQ(properties.result.exit_code, 1) << properties.result.err;
  // The message names the variable in place of a step, because both steps of the scene succeed and
  // it is the capture that finds no dialog.
  EXPECT_NE(properties.result.err.find("the scene step TIDEWELL_DIALOG=1 failed: the scene opened no dialog"),
            std::string::npos)
      << properties.result.err;
  EXPECT_EQ(properties.picture, nullptr);

  // Opens a Properties window first and the dialog after it, so the capture has to choose between
  // the two.
  const Scene over = play("select=alpha.txt;action=properties;action=keyboard-shortcuts;tab-key=1001", dialog);
  ASSERT_EQ(over.result.exit_code, 0) << over.result.err;
  ASSERT_NE(over.picture, nullptr);
  // The same dialog with no Properties window open gives the size to expect.
  const Scene alone = play("action=keyboard-shortcuts;tab-key=1001", dialog);
  ASSERT_EQ(alone.result.exit_code, 0) << alone.result.err;
  ASSERT_NE(alone.picture, nullptr);
  // Only the sizes are compared, not the pixels. Both pictures were asserted to exist above, as
  // the pixbuf getters need a valid one.
  EXPECT_EQ(gdk_pixbuf_get_width(over.picture), gdk_pixbuf_get_width(alone.picture));
  EXPECT_EQ(gdk_pixbuf_get_height(over.picture), gdk_pixbuf_get_height(alone.picture));
}

// The scene opens the Properties window and the variable picks the tab. The same steps are used
// for all three runs, so only the variable can account for the differences.
TEST(SceneSteps, APropertiesCaptureShowsTheAskedTab) {
  const std::string open = "select=alpha.txt;action=properties";
  const Scene general = play(open, {{"TIDEWELL_PROPERTIES", "general"}});
  ASSERT_EQ(general.result.exit_code, 0) << general.result.err;
  const Scene versions = play(open, {{"TIDEWELL_PROPERTIES", "versions"}});
  ASSERT_EQ(versions.result.exit_code, 0) << versions.result.err;
  ASSERT_NE(general.picture, nullptr);
  EXPECT_LT(gdk_pixbuf_get_width(general.picture), 900) << "the Properties window is captured, not the browser window";
  // If the variable were ignored, both runs would show the same tab and this would fail. The bar
  // is the one picture_changed uses.
  EXPECT_GT(difference(general, versions), 0.05);
  // An unknown tab must fail, not fall back to another one, and the message names the variable and
  // its value.
  const Scene missing = play(open, {{"TIDEWELL_PROPERTIES", "colours"}});
  EXPECT_EQ(missing.result.exit_code, 1);
  EXPECT_NE(missing.result.err.find("the scene step TIDEWELL_PROPERTIES=colours failed: the Properties window has no "
                                    "tab \u201ccolours\u201d"),
            std::string::npos)
      << missing.result.err;
}

}  // namespace
