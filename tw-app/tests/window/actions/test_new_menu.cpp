// The New menu's entries for the user's templates: there from the window's first opening of the
// menu, each named without its last extension, sub-folders as submenus.
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/tests/window/actions/file_actions_fixture.hpp"

namespace tw {
namespace {

using NewMenu = FileActions;

// Label -> template parameter, submenus by "folder/label".
void collect(const std::vector<MenuItem>& items, const std::string& prefix, std::map<std::string, std::string>& out) {
  for (const MenuItem& item : items) {
    if (!item.submenu.empty()) collect(item.submenu, prefix + item.label + "/", out);
    if (item.action == "win.new-from-user-template" && item.target)
      out[prefix + item.label] = g_variant_get_string(item.target.get(), nullptr);
  }
}

TEST_F(NewMenu, TheUsersTemplatesAreThereBeforeTheFirstOpeningAndNamedWithoutTheirExtension) {
  const fs::path templates = fs::path(g_get_home_dir()) / "Templates";
  fs::create_directories(templates / "Letters");
  for (const char* name : {"Report.docx", "notes.tar.gz", "Budget.2024.xlsx", "plain", "Letters/Formal.odt"})
    std::ofstream(templates / name) << "t";
  TwBrowserWindow* window = open_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  GtkPopover* popover = CommandBar::menu_popover(w.parts().command_bar);
  ASSERT_NE(popover, nullptr);
  std::map<std::string, std::string> shown;
  // Nothing opens the menu: the window's own set-up reads the templates.
  EXPECT_TRUE(wait_until([&] {
    shown.clear();
    collect(MenuPopover::of(TW_MENU_POPOVER(popover)).items(), "", shown);
    return !shown.empty();
  }));
  const std::map<std::string, std::string> expected = {
      {"Report", "user:Report.docx"}, {"notes.tar", "user:notes.tar.gz"},          {"Budget.2024", "user:Budget.2024.xlsx"},
      {"plain", "user:plain"},        {"Letters/Formal", "user:Letters/Formal.odt"},
  };
  EXPECT_EQ(shown, expected);
  fs::remove_all(templates);
}

}  // namespace
}  // namespace tw
