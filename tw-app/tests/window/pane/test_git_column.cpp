// Git status in a real window over a real repository with a local bare remote: the items get
// their kinds after the listing, the status bar shows the branch and the counts, and leaving
// the repository clears both.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tw-app/folder_view/item.hpp"
#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/status_bar/status_bar.hpp"

namespace tw {
namespace {

class GitColumn : public PaneWindowTest {
 protected:
  void sh(const std::string& script) {
    const std::string full = "cd '" + folder_.string() + "' && (" + script + ") >/dev/null 2>&1";
    ASSERT_EQ(std::system(full.c_str()), 0) << script;
  }
  std::optional<GitStatusKind> kind_of(FolderPane& pane, const std::string& name) {
    for (guint i = 0; i < pane.item_count(); ++i)
      if (TwFileItem* item = pane.model().item(i); item != nullptr && file_item::entry(item).entry.name == name)
        return file_item::git_status(item);
    return std::nullopt;
  }
};

TEST_F(GitColumn, ItemsAndStatusBarFollowTheShownRepository) {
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
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == uri_of(plain) && pane.item_count() == 1; }));
  EXPECT_TRUE(wait_until([&] { return !StatusBar::branch_name(w.parts().status_bar).has_value(); }));
  EXPECT_EQ(kind_of(pane, "x.txt"), std::nullopt);
}

}  // namespace
}  // namespace tw
