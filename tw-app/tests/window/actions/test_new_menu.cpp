// The New menu's entries for the user's templates: there from the window's first opening of the
// menu, each named without its last extension, sub-folders as submenus.
#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>

#include <atomic>

#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/tests/window/actions/file_actions_fixture.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"

namespace tw {
namespace {

// Set while a test keeps the new-file task from writing, as a slow disk would.
std::atomic<bool> hold_new_files{false};

}  // namespace
}  // namespace tw

namespace {

// A new file is written under a staging name first; while held, its writing waits here.
void hold_if_staging(const char* name) {
  const bool staging = name != nullptr && std::string_view(name).starts_with(".orvalend-new-");
  while (staging && tw::hold_new_files.load()) g_usleep(10'000);
}

}  // namespace

// A new local file is made by open(2), one elsewhere through GIO: both come through here. (With
// 64-bit file offsets this definition is the library's open64, which the program calls.)
extern "C" int open(const char* path, int flags, ...) {
  using Open = int (*)(const char*, int, ...);
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
  int mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, int);
    va_end(args);
  }
  hold_if_staging(path + std::string_view(path).rfind('/') + 1);
  return real(path, flags, mode);
}
extern "C" GFileOutputStream* g_file_create(GFile* file, GFileCreateFlags flags, GCancellable* cancellable,
                                            GError** error) {
  using Create = GFileOutputStream* (*)(GFile*, GFileCreateFlags, GCancellable*, GError**);
  static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "g_file_create"));
  char* name = g_file_get_basename(file);
  hold_if_staging(name);
  g_free(name);
  return real(file, flags, cancellable, error);
}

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
  // The templates follow the fixed entries straight on.
  const std::vector<MenuItem> items = MenuPopover::of(TW_MENU_POPOVER(popover)).items();
  const auto zip = std::ranges::find_if(items, [](const MenuItem& item) { return item.label == "Compressed (zipped) Folder"; });
  ASSERT_NE(zip, items.end());
  ASSERT_NE(zip + 1, items.end());
  EXPECT_FALSE((zip + 1)->separator);
  EXPECT_EQ((zip + 1)->action, "win.new-from-user-template");
  fs::remove_all(templates);
}

// A new file made while the user moves on is listed where it is: the selection stays where the
// user put it and no rename starts under their hands.
TEST_F(NewMenu, ANewFileMadeWhileTheUserWorksIsListedNotRevealed) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  std::ofstream(here / "a.txt") << "a";
  std::ofstream(here / "b.txt") << "b";
  TwBrowserWindow* window = open_at(here);
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_title(GTK_WINDOW(window), "tw-new-while-working");
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  ASSERT_TRUE(testing::xdotool("search --sync --name '^tw-new-while-working$' windowfocus --sync"));
  auto pane = [&]() -> FolderPane& { return FolderPane::of(active_pane(w)); };
  ASSERT_TRUE(wait_until([&] { return pane().listed_address() == uri_of(here) && pane().item_count() == 2; }));
  pane().focus_items();
  testing::wait_for([] { return false; }, 300);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Home"));
  ASSERT_TRUE(wait_until([&] { return pane().selected_uris() == std::vector{uri_of(here / "a.txt")}; }));

  hold_new_files = true;
  activate(window, "new-text-document");
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers End"));
  ASSERT_TRUE(wait_until([&] { return pane().selected_uris() == std::vector{uri_of(here / "b.txt")}; }));
  hold_new_files = false;
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "New Text Document.txt") && idle(window); }));
  EXPECT_TRUE(wait_until([&] { return pane().item_count() == 3; })) << "the folder is listed again";
  testing::wait_for([] { return false; }, 500);
  EXPECT_EQ(pane().selected_uris(), std::vector{uri_of(here / "b.txt")});

  // Undo still takes the file away.
  activate(window, "undo");
  ASSERT_TRUE(idle(window));
  EXPECT_FALSE(fs::exists(here / "New Text Document.txt"));
}

// A document kind is offered in the New menu once the desktop has a default application for it,
// between Bitmap image and Text Document, and its entry makes that document.
TEST_F(NewMenu, DocumentKindsWithADefaultApplicationAreOffered) {
  const char* type = "application/vnd.oasis.opendocument.text";
  if (adopt(g_app_info_get_default_for_type(type, FALSE))) GTEST_SKIP() << "this machine has an application for it";
  Ref<GAppInfo> writer = adopt(g_app_info_create_from_commandline("true %f", "Writer", G_APP_INFO_CREATE_NONE, nullptr));
  ASSERT_TRUE(writer);
  ASSERT_TRUE(g_app_info_set_as_default_for_type(writer.get(), type, nullptr));
  struct Gone {
    GAppInfo* app;
    const char* type;
    ~Gone() {
      g_app_info_reset_type_associations(type);
      g_app_info_delete(app);
    }
  } gone{writer.get(), type};
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  TwBrowserWindow* window = open_at(here);
  GtkPopover* popover = CommandBar::menu_popover(BrowserWindow::of(window).parts().command_bar);
  ASSERT_NE(popover, nullptr);
  std::vector<std::string> labels;
  std::optional<MenuItem> odt;
  for (const MenuItem& item : MenuPopover::of(TW_MENU_POPOVER(popover)).items()) {
    if (item.separator) break;
    labels.push_back(item.label);
    if (item.label == "OpenDocument Text") odt = item;
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Folder", "Shortcut", "Bitmap image", "OpenDocument Text", "Text Document",
                                              "Compressed (zipped) Folder"}));
  ASSERT_TRUE(odt);
  ASSERT_EQ(odt->action, "win.new-opendocument");
  ASSERT_TRUE(odt->target);
  activate_text(window, "new-opendocument", g_variant_get_string(odt->target.get(), nullptr));
  EXPECT_TRUE(wait_until([&] { return fs::exists(here / "New OpenDocument Text.odt"); }));
  ASSERT_TRUE(idle(window));
}

}  // namespace
}  // namespace tw
