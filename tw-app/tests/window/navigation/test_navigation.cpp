// Going places in a real window: folders on disk listed into the pane, back, forward and up
// through the window's exported actions, what each step remembers, and opening items.
#include <fstream>

#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/activation/activation.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

std::string uri_of(const fs::path& p) {
  char* u = g_filename_to_uri(p.c_str(), nullptr, nullptr);
  std::string out(u);
  g_free(u);
  return out;
}

class Navigation : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    root_ = folder_ / "tree";
    for (const char* name : {"a/x", "a/y", "b"}) fs::create_directories(root_ / name);
    std::ofstream(root_ / "a" / "note.txt") << "text\n";
  }
  TwBrowserWindow* open() {
    AppContext& context = build();
    TwBrowserWindow* window = context.new_window(app_, std::nullopt);
    EXPECT_NE(window, nullptr);
    return window;
  }
  void activate(TwBrowserWindow* window, const char* name, GVariant* parameter = nullptr) {
    GVariantBuilder params;
    g_variant_builder_init(&params, G_VARIANT_TYPE("av"));
    if (parameter != nullptr) g_variant_builder_add(&params, "v", parameter);
    GVariant* reply = call(window, "Activate", g_variant_new("(sava{sv})", name, &params, nullptr), nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }
  FolderPane& pane(TwBrowserWindow* window) { return FolderPane::of(BrowserWindow::of(window).parts().folder_pane); }
  // Waits until the pane lists `count` items of the address.
  bool listed(TwBrowserWindow* window, const std::string& address, guint count) {
    return wait_until([&] {
      return BrowserWindow::of(window).current_location() == address && pane(window).listed_address() == address &&
             pane(window).item_count() == count;
    });
  }
  std::optional<guint> position_of(TwBrowserWindow* window, const std::string& name) {
    for (guint i = 0; i < pane(window).item_count(); ++i)
      if (pane(window).entry_at(i)->name == name) return i;
    return std::nullopt;
  }
  fs::path root_;
};

TEST_F(Navigation, BackForwardAndUpListRealFoldersAndRestoreTheirSteps) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string tree = uri_of(root_), a = uri_of(root_ / "a"), x = uri_of(root_ / "a" / "x");
  // The window starts at its start place; the steps below come after it.
  const std::size_t start = w.tabs().active_tab()->history.entries().size();
  ASSERT_EQ(start, 1u);
  ASSERT_EQ(w.navigate_to(tree), std::nullopt);
  ASSERT_TRUE(listed(window, tree, 2));

  ASSERT_EQ(w.navigate_to(a), std::nullopt);
  ASSERT_TRUE(listed(window, a, 3));
  // Visiting the place shown lists it again and adds no step.
  ASSERT_EQ(w.navigate_to(a), std::nullopt);
  EXPECT_EQ(w.tabs().active_tab()->history.entries().size(), 3u);
  ASSERT_TRUE(listed(window, a, 3));

  pane(window).select_uris({uri_of(root_ / "a" / "note.txt")});
  ASSERT_EQ(w.navigate_to(x), std::nullopt);
  ASSERT_TRUE(listed(window, x, 0));
  EXPECT_TRUE(describe_all(window).at("back").enabled);
  EXPECT_FALSE(describe_all(window).at("forward").enabled);

  activate(window, "back");
  ASSERT_TRUE(listed(window, a, 3));
  // The step remembers what was selected when it was left.
  EXPECT_TRUE(wait_until([&] { return pane(window).selected_uris() == std::vector{uri_of(root_ / "a" / "note.txt")}; }));
  EXPECT_TRUE(describe_all(window).at("forward").enabled);
  activate(window, "forward");
  ASSERT_TRUE(listed(window, x, 0));
  activate(window, "go-history", g_variant_new_int32(-2));
  ASSERT_TRUE(listed(window, tree, 2));
  activate(window, "go-history", g_variant_new_int32(-5));  // past the first step: nothing
  EXPECT_EQ(w.tabs().active_tab()->history.index(), 1u);
  activate(window, "go-history", g_variant_new_int32(2));
  ASSERT_TRUE(listed(window, x, 0));

  // Up from x shows a with x selected and focused.
  activate(window, "up");
  ASSERT_TRUE(listed(window, a, 3));
  EXPECT_TRUE(wait_until([&] { return pane(window).selected_uris() == std::vector{x}; }));
  // A new visit from the middle drops the forward steps.
  EXPECT_EQ(w.tabs().active_tab()->history.entries().size(), 5u);
  EXPECT_FALSE(describe_all(window).at("forward").enabled);

  activate(window, "up");
  activate(window, "up");
  activate(window, "up");
  EXPECT_TRUE(wait_until([&] { return w.current_location() == uri_of(folder_.parent_path()); }));
}

TEST_F(Navigation, RefreshShowsChangesAndTypedNamesBecomePages) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string b = uri_of(root_ / "b");
  ASSERT_EQ(w.navigate_to(b), std::nullopt);
  ASSERT_TRUE(listed(window, b, 0));
  std::ofstream(root_ / "b" / "new.txt") << "n";
  activate(window, "refresh");
  EXPECT_TRUE(listed(window, b, 1));

  // Typed place names and relative text resolve against the place shown.
  EXPECT_EQ(canonical_address(w, "  Recycle Bin ").value_or(""), "trash:///");
  EXPECT_EQ(canonical_address(w, "trash").value_or(""), "trash:///");
  EXPECT_EQ(canonical_address(w, "This PC").value_or(""), "tw:pc");
  EXPECT_EQ(canonical_address(w, "HOME").value_or(""), uri_of(g_get_home_dir()));
  EXPECT_EQ(canonical_address(w, "..").value_or(""), uri_of(root_));
  EXPECT_FALSE(canonical_address(w, "tw-zip:").has_value());
  ASSERT_EQ(w.navigate_to("tw:pc"), std::nullopt);
  EXPECT_EQ(pane(window).state(), PaneState::Landing);
}

TEST_F(Navigation, NewTabsOpenInOrderAndPickerWindowsKeepOneTab) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::size_t before = w.tabs().size();
  EXPECT_EQ(open_in_new_tab(w, uri_of(root_ / "a"), true, false), std::nullopt);
  const TabId first = *w.tabs().active();
  EXPECT_EQ(w.tabs().size(), before + 1);
  // In the background the active tab stays in front.
  EXPECT_EQ(*w.tabs().active(), first);
  EXPECT_EQ(open_in_new_tab(w, uri_of(root_ / "b"), false, true), std::nullopt);
  EXPECT_EQ(w.current_location(), uri_of(root_ / "b"));
  EXPECT_TRUE(open_in_new_tab(w, "tw-zip:", false, true).has_value());
}

TEST_F(Navigation, OpeningAFolderGoesThereAndTheSecondOpeningWaitsForTheFirst) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string a = uri_of(root_ / "a");
  ASSERT_EQ(w.navigate_to(a), std::nullopt);
  ASSERT_TRUE(listed(window, a, 3));
  const auto at = position_of(window, "y");
  ASSERT_TRUE(at);
  // What a double click or Enter on a row does: the list's own activate.
  g_signal_emit_by_name(pane(window).items_view(), "activate", *at);
  g_signal_emit_by_name(pane(window).items_view(), "activate", *at);
  EXPECT_TRUE(listed(window, uri_of(root_ / "a" / "y"), 0));
  EXPECT_EQ(w.tabs().active_tab()->history.entries().size(), 3u);
}

TEST_F(Navigation, AnActivationIsDroppedWhenTheTabMovedOnMeanwhile) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string a = uri_of(root_ / "a"), b = uri_of(root_ / "b");
  ASSERT_EQ(w.navigate_to(a), std::nullopt);
  ASSERT_TRUE(listed(window, a, 3));
  const auto at = position_of(window, "x");
  ASSERT_TRUE(at);
  activate_at(w, w.parts().folder_pane, *at);
  ASSERT_EQ(w.navigate_to(b), std::nullopt);  // before the fresh query answers
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(listed(window, b, 0));
  EXPECT_FALSE(w.tabs().active_tab()->activation_busy);
}

}  // namespace
}  // namespace tw
