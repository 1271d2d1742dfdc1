// Colour tags and link targets in a real window: toggling a tag on the selection writes real
// user.xdg.tags attributes, a link is refused with the tag sentence, the tag search goes home
// with "tag:<name>", and "show-target" opens the folder of a link's target with it selected.
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/split_view/split_view.hpp"

namespace tw {
namespace {

std::optional<std::string> tags_of(const fs::path& p) {
  char buffer[512];
  const ssize_t n = lgetxattr(p.c_str(), "user.xdg.tags", buffer, sizeof buffer);
  if (n < 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

class ColourTagWindow : public PaneWindowTest {
 protected:
  ColourTagWindow() { preferences_ = [](Preferences& p) { p.colour_tags = true; }; }
};

TEST_F(ColourTagWindow, TogglingATagAddsItToAllThenRemovesIt) {
  const fs::path dir = folder_ / "tags";
  fs::create_directories(dir);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(dir / name) << name;
  ASSERT_EQ(lsetxattr((dir / "a.txt").c_str(), "user.xdg.tags", "Work,Red", 8, 0), 0);
  ASSERT_EQ(lsetxattr((dir / "b.txt").c_str(), "user.xdg.tags", "Red", 3, 0), 0);
  TwBrowserWindow* window = open_at(dir, 3);
  pane(window).select_uris({uri_of(dir / "a.txt"), uri_of(dir / "b.txt"), uri_of(dir / "c.txt")});
  activate(window, "toggle-colour-tag", g_variant_new_string("red"));
  ASSERT_TRUE(wait_until([&] { return tags_of(dir / "c.txt") == std::optional<std::string>("Red"); }));
  EXPECT_EQ(tags_of(dir / "a.txt"), std::optional<std::string>("Work,Red")) << "not rewritten";
  EXPECT_EQ(tags_of(dir / "b.txt"), std::optional<std::string>("Red"));

  // The folder is listed again with the new tags; now every item has Red and it goes.
  ASSERT_TRUE(wait_until([&] {
    for (guint i = 0; i < pane(window).item_count(); ++i)
      if (pane(window).entry_at(i)->meta.colour_tags.value_or(0) != 1) return false;
    return true;
  }));
  pane(window).select_uris({uri_of(dir / "a.txt"), uri_of(dir / "b.txt"), uri_of(dir / "c.txt")});
  activate(window, "toggle-colour-tag", g_variant_new_string("Red"));
  ASSERT_TRUE(wait_until([&] { return !tags_of(dir / "b.txt"); })) << "the emptied attribute is removed";
  EXPECT_EQ(tags_of(dir / "a.txt"), std::optional<std::string>("Work"));
  EXPECT_FALSE(tags_of(dir / "c.txt"));
  activate(window, "toggle-colour-tag", g_variant_new_string("magenta"));  // no tag: nothing
}

// Every pane that shows the folder of a tagged item lists it again when the tag is written, not
// only the one the tag was given in: both sides of a split tab are read again in the same
// turn, before the folder watch's pause could list the other one.
TEST_F(ColourTagWindow, EveryPaneShowingTheItemsFolderIsListedAgainAtOnce) {
  const fs::path dir = folder_ / "both";
  fs::create_directories(dir);
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(dir / name) << name;
  preferences_ = [](Preferences& p) {
    p.colour_tags = true;
    p.offer_split_view = true;
  };
  TwBrowserWindow* window = open_at(dir, 2);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(split_active_tab(w, uri_of(dir)), std::nullopt);
  FolderPane& here = FolderPane::of(active_pane(w));
  FolderPane& there = FolderPane::of(other_side_pane(w));
  ASSERT_NE(&here, &there);
  ASSERT_TRUE(wait_until([&] {
    return here.loading()->state() == LoadState::Settled && there.loading()->state() == LoadState::Settled &&
           there.item_count() == 2;
  }));
  // Both listings settle first, so that no watch of a fresh listing reads the folder meanwhile.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  const std::uint64_t before[] = {here.loading()->generation(), there.loading()->generation()};
  here.select_uris({uri_of(dir / "a.txt")});
  activate(window, "toggle-colour-tag", g_variant_new_string("Green"));
  ASSERT_TRUE(wait_until([&] { return here.loading()->generation() != before[0]; }));
  EXPECT_NE(there.loading()->generation(), before[1]) << "the other side waits for its watch";
  auto tagged = [&](FolderPane& pane) {
    const std::optional<guint> at = pane.model().position_of_address(uri_of(dir / "a.txt"));
    return at && pane.entry_at(*at)->meta.colour_tags.value_or(0) == (1u << 3);
  };
  EXPECT_TRUE(wait_until([&] { return tagged(here) && tagged(there); }));
  EXPECT_EQ(tags_of(dir / "a.txt"), std::optional<std::string>("Green"));
}

TEST_F(ColourTagWindow, ALinkIsRefusedAndTheTagSearchGoesHome) {
  const fs::path dir = folder_ / "links";
  fs::create_directories(dir);
  std::ofstream(dir / "real.txt") << "r";
  fs::create_symlink(dir / "real.txt", dir / "link.txt");
  TwBrowserWindow* window = open_at(dir, 2);
  BrowserWindow& w = BrowserWindow::of(window);
  pane(window).select_uris({uri_of(dir / "link.txt")});
  activate(window, "toggle-colour-tag", g_variant_new_string("Blue"));
  // The system keeps user attributes off links: its own words say so.
  ASSERT_TRUE(wait_until([&] {
    return w.last_toast() == std::string("The colour tag could not be changed. Operation not permitted (os error 1)");
  })) << w.last_toast();
  EXPECT_FALSE(tags_of(dir / "real.txt")) << "the link's target is not tagged";

  activate(window, "search-colour-tag", g_variant_new_string("Purple"));
  EXPECT_TRUE(wait_until([&] {
    return gtk_editable_get_text(GTK_EDITABLE(SearchBox::entry(w.parts().search_box))) == std::string("tag:purple");
  }));
  EXPECT_EQ(w.current_location(), uri_of(g_get_home_dir()));
}

TEST_F(ColourTagWindow, ShowTargetOpensTheTargetsFolderWithTheTargetSelected) {
  const fs::path x = folder_ / "x", y = x / "y";
  fs::create_directories(y / "sub");
  std::ofstream(x / "b.txt") << "b";
  std::ofstream(y / "plain.txt") << "p";
  fs::create_symlink("../b.txt", y / "up");
  fs::create_symlink("sub", y / "to-folder");
  fs::create_symlink("missing", y / "dangling");
  TwBrowserWindow* window = open_at(y, 5);
  BrowserWindow& w = BrowserWindow::of(window);
  auto show = [&](const char* name) {
    pane(window).select_uris({uri_of(y / name)});
    activate(window, "show-target");
  };
  // A file that is no link has no target: the command is not offered for it.
  pane(window).select_uris({uri_of(y / "plain.txt")});
  EXPECT_TRUE(wait_until([&] { return !g_action_group_get_action_enabled(G_ACTION_GROUP(window), "show-target"); }));
  show("dangling");
  EXPECT_TRUE(wait_until([&] { return w.last_toast() == "The target of “dangling” does not exist: missing"; }));
  show("to-folder");
  EXPECT_TRUE(wait_until([&] { return pane(window).selected_uris() == std::vector{uri_of(y / "sub")}; }))
      << "a folder target is shown in its parent, selected";
  ASSERT_EQ(w.navigate_to(uri_of(y)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane(window).listed_address() == uri_of(y) && pane(window).item_count() == 5; }));
  show("up");
  EXPECT_TRUE(wait_until([&] {
    return pane(window).listed_address() == uri_of(x) && pane(window).selected_uris() == std::vector{uri_of(x / "b.txt")};
  }));
}

// Tags are read and shown only while the preference is on; switching it lists the folder again.
TEST_F(ColourTagWindow, TagsAreReadOnlyWhileThePreferenceIsOn) {
  const fs::path dir = folder_ / "switch";
  fs::create_directories(dir);
  std::ofstream(dir / "a.txt") << "a";
  ASSERT_EQ(lsetxattr((dir / "a.txt").c_str(), "user.xdg.tags", "Red", 3, 0), 0);
  test::date_back(dir);
  AppContext& context = build([](Preferences& p) { p.colour_tags = false; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  ASSERT_EQ(BrowserWindow::of(window).navigate_to(uri_of(dir)), std::nullopt);
  ASSERT_TRUE(listed(window, dir, 1));
  auto tags = [&] { return pane(window).entry_at(0)->meta.colour_tags.value_or(0); };
  EXPECT_EQ(tags(), 0u) << "off from the start";
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    PreferencesPatch patch;
    patch.colour_tags = on;
    context.change_settings(std::move(patch));
    ASSERT_TRUE(wait_until([&] { return context.preferences_copy().colour_tags == on; }));
    context.broadcast_places_changed();
    EXPECT_TRUE(wait_until([&] { return pane(window).item_count() == 1 && tags() == (on ? 1u : 0u); }));
  }
}

}  // namespace
}  // namespace tw
