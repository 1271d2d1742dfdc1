// Git status in a real window over a real repository with a local bare remote: the items get
// their kinds after the listing, the status bar shows the branch and the counts, and leaving
// the repository clears both.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/activation/outcome.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/window/status_bar/status_bar.hpp"

namespace tw {
namespace {

// Builds small repositories with shell git under folder_, shows them in a window and compares the
// kinds on the pane's items with what git would report. Kinds arrive some time after the listing,
// so each test first polls until new.txt reads Untracked; that wait is the gate after which the
// other checks make sense. The script helper prepares or changes the repository on disk, the
// lookup helper reads one item's kind from a pane's model, and the preference helper switches the
// feature off and announces it. The tests then follow the kinds through leaving the folder, a
// commit, a split, and the preference going off.
class GitColumn : public PaneWindowTest {
 protected:
  // Each call starts a new shell in folder_, so a later script has to cd into repo again. The
  // parentheses make the redirection cover the whole chain, and a failure prints the script
  // because git's own output is discarded. A failed assertion here ends only this helper, not the
  // test that called it.
  void sh(const std::string& script) {
    const std::string full = "cd '" + folder_.string() + "' && (" + script + ") >/dev/null 2>&1";
    ASSERT_EQ(std::system(full.c_str()), 0) << script;
  }
  // The broadcast comes last, after the stored preference reads false, so whoever reacts to it by
  // reading the preferences finds the new value. Callers check for cleared kinds right after this
  // returns, without waiting.
  void turn_git_status_off(BrowserWindow& w) {
    AppContext& context = AppContext::of(w.context());
    PreferencesPatch off;
    off.show_git_status = false;
    context.change_settings(std::move(off));
    ASSERT_TRUE(wait_until([&] { return !context.preferences_copy().show_git_status; }));
    context.broadcast_places_changed();
  }
  // Scans the model by name. The result is nullopt both when the item has no kind and when no item
  // has that name, so a check for nullopt says something about the item only once it is known to
  // be listed.
  std::optional<GitStatusKind> kind_of(FolderPane& pane, const std::string& name) {
    for (guint i = 0; i < pane.item_count(); ++i)
      if (TwFileItem* item = pane.model().item(i); item != nullptr && file_item::entry(item).entry.name == name)
        return file_item::git_status(item);
    return std::nullopt;
  }
};

TEST_F(GitColumn, ItemsAndStatusBarFollowTheShownRepository) {
  // The push has to come before the upstream is set, because it creates origin/main. The second
  // commit stays local, which leaves main one commit ahead. In the work tree keep.txt is then
  // clean, src/a.c is changed and new.txt is untracked.
  sh("git init -q -b main repo && cd repo && git config user.email t@e && git config user.name t && "
     "mkdir src && echo a > src/a.c && echo k > keep.txt && git add -A && git commit -qm one && "
     "git init -q --bare ../remote.git && git remote add origin ../remote.git && git push -q origin main && "
     "git branch -q -u origin/main && echo 2 >> keep.txt && git commit -qam two && "
     "echo more >> src/a.c && echo n > new.txt");
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  const fs::path repo = folder_ / "repo";
  ASSERT_EQ(w.navigate_to(uri_of(repo)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return kind_of(pane, "new.txt") == GitStatusKind::Untracked; }, 10000));
  // The folder itself has no status in git; its kind comes from the changed src/a.c inside it.
  EXPECT_EQ(kind_of(pane, "src"), GitStatusKind::Modified);
  EXPECT_EQ(kind_of(pane, "keep.txt"), std::nullopt) << "an unchanged file has no kind";
  ASSERT_TRUE(StatusBar::branch_name(w.parts().status_bar).has_value());
  EXPECT_EQ(*StatusBar::branch_name(w.parts().status_bar), "main");
  GtkWidget* button = GTK_WIDGET(StatusBar::git_branch_button(w.parts().status_bar));
  EXPECT_TRUE(gtk_widget_get_visible(button));

  // A folder outside any repository: no kinds, no branch.
  const fs::path plain = folder_ / "plain";
  fs::create_directories(plain);
  std::ofstream(plain / "x.txt") << "x";
  ASSERT_EQ(w.navigate_to(uri_of(plain)), std::nullopt);
  // Address and count together show that plain's own listing is in place, so the nullopt expected
  // for x.txt below is about a listed item.
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == uri_of(plain) && pane.item_count() == 1; }));
  EXPECT_TRUE(wait_until([&] { return !StatusBar::branch_name(w.parts().status_bar).has_value(); }));
  EXPECT_EQ(kind_of(pane, "x.txt"), std::nullopt);
}

// A repository that turns clean sends a report without kinds: the items kept across the
// refresh still lose the kinds they held.
TEST_F(GitColumn, KeptItemsLoseTheirKindsWhenTheRepositoryTurnsClean) {
  sh("git init -q -b main repo && cd repo && git config user.email t@e && git config user.name t && "
     "echo k > keep.txt && git add -A && git commit -qm one && echo n > new.txt && echo 2 >> keep.txt");
  TwBrowserWindow* window = open_at(folder_ / "repo", 2);
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_TRUE(wait_until([&] { return kind_of(pane, "new.txt") == GitStatusKind::Untracked; }, 10000));
  EXPECT_EQ(kind_of(pane, "keep.txt"), GitStatusKind::Modified);

  // The commit takes in both the edit and the new file, so git has nothing left to report while
  // the folder still lists the same two names.
  sh("cd repo && git add -A && git commit -qm two");
  load_location(w, true);
  ASSERT_TRUE(wait_until([&] { return kind_of(pane, "new.txt") == std::nullopt; }, 10000));
  EXPECT_EQ(kind_of(pane, "keep.txt"), std::nullopt);
  EXPECT_TRUE(wait_until([&] { return !file_item::any_git_status(); })) << "no item alive holds a kind";
}

// The other side of a split tab is in view too: its repository gets its kinds and its column.
TEST_F(GitColumn, TheInactiveSideOfASplitGetsItsKinds) {
  // No commit is needed: an untracked file already shows up in a repository without history, and
  // so no user identity is set either.
  sh("git init -q -b main repo && cd repo && echo n > new.txt");
  const fs::path plain = folder_ / "plain";
  fs::create_directories(plain);
  std::ofstream(plain / "x.txt") << "x";
  TwBrowserWindow* window = open_at(plain, 1);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(split_active_tab(w, uri_of(plain)), std::nullopt);
  // Read after the split and before the Start side is activated, while the end side's tab is still
  // the active one.
  const TabId end = *w.tabs().active();
  ASSERT_TRUE(activate_split_side(w, PaneSide::Start));
  // The repository opens on the side that is not active.
  Entry repo;
  repo.uri = uri_of(folder_ / "repo");
  repo.name = "repo";
  // The outcome is addressed to a tab by its id, so the repository opens there although Start is
  // active.
  apply_activation_outcome(w, end, repo, OutcomeNavigate{repo.uri});
  TwFolderPane* side = other_side_pane(w);
  ASSERT_NE(side, nullptr);
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(side).listed_address() == repo.uri; }));
  EXPECT_TRUE(wait_until([&] { return kind_of(FolderPane::of(side), "new.txt") == GitStatusKind::Untracked; }, 10000));
  EXPECT_FALSE(StatusBar::branch_name(w.parts().status_bar).has_value()) << "the bar speaks for the active side";
}

// Turning the preference off withdraws the column at once, and a view sorted by it goes back to
// names.
TEST_F(GitColumn, TurningItOffClearsKindsAndSortsByName) {
  sh("git init -q -b main repo && cd repo && echo n > new.txt");
  TwBrowserWindow* window = open_at(folder_ / "repo", 1);
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_TRUE(wait_until([&] { return kind_of(pane, "new.txt") == GitStatusKind::Untracked; }, 10000));
  TwDetailsView* details = FolderPaneWidget::details_view(w.parts().folder_pane);
  ASSERT_NE(details, nullptr);
  DetailsView::set_git_status_shown(details, true);
  // Descending differs from the order expected at the end, so the last check shows that the
  // direction is reset along with the column.
  DetailsView::sort_by(details, Column::GitStatus, SortOrder::Descending);
  ASSERT_EQ(DetailsView::primary_sort(details).second, Column::GitStatus);

  turn_git_status_off(w);
  EXPECT_EQ(kind_of(pane, "new.txt"), std::nullopt);
  EXPECT_FALSE(StatusBar::branch_name(w.parts().status_bar).has_value());
  EXPECT_EQ(DetailsView::primary_sort(details), std::make_pair(SortOrder::Ascending, Column::Name));
}

// A tab in the background loses its kinds with the preference too, not only the one in front.
TEST_F(GitColumn, TurningItOffClearsATabInTheBackground) {
  sh("git init -q -b main repo && cd repo && echo n > new.txt");
  const fs::path plain = folder_ / "plain";
  fs::create_directories(plain);
  TwBrowserWindow* window = open_at(folder_ / "repo", 1);
  BrowserWindow& w = BrowserWindow::of(window);
  // Kept before the second tab opens, because active() names that one afterwards.
  const TabId repo_tab = *w.tabs().active();
  FolderPane& repo_pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_TRUE(wait_until([&] { return kind_of(repo_pane, "new.txt") == GitStatusKind::Untracked; }, 10000));
  ASSERT_EQ(open_in_new_tab(w, uri_of(plain), false, true), std::nullopt);
  ASSERT_NE(*w.tabs().active(), repo_tab);
  TwFolderPane* background = tab_slot_pane(w, *w.tabs().find(repo_tab));
  ASSERT_NE(background, nullptr);

  turn_git_status_off(w);
  EXPECT_EQ(kind_of(FolderPane::of(background), "new.txt"), std::nullopt);
}

}  // namespace
}  // namespace tw
