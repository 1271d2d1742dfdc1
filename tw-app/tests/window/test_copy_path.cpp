// "Copy as path": the quoted lines, the places that give none, and the text on the window's
// clipboard as another program reads it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/settings_page/start_location.hpp"
#include "tw-app/app_context/clipboard_keeper.hpp"
#include "tw-app/window/file_ops/clipboard_items.hpp"
#include "tw-app/window/copy_path/copy_path.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/toast.hpp"

namespace tw {
namespace {

TEST(CopyPath, LinesAreQuotedSoThatAShellRunsNothing) {
  struct Case {
    const char* shown;
    const char* line;
  } cases[] = {
      {"/home/a/Report.txt", "\"/home/a/Report.txt\""},
      {"/home/a/it's here", "\"/home/a/it's here\""},
      {"/tmp/$(touch x)", "'/tmp/$(touch x)'"},
      {"/tmp/`id`", "'/tmp/`id`'"},
      {"/tmp/say \"hi\"", "'/tmp/say \"hi\"'"},
      {"/tmp/a'$b", "'/tmp/a'\\''$b'"},
      {"/tmp/line\nbreak", "'/tmp/line'$'\\x0a''break'"},
      {"/tmp/end\x1b", "'/tmp/end'$'\\x1b'"},
      {"\\\\server\\share", "'\\\\server\\share'"},
  };
  for (const Case& c : cases) EXPECT_EQ(quoted_path_line(c.shown), c.line) << c.shown;
}

TEST(CopyPath, SelectionFallbackAndPagesWithoutAPath) {
  Environment env;
  env.home = "/home/a";
  const std::vector<std::string> two = {"file:///home/a/one", "file:///home/a/two"};
  EXPECT_EQ(paths_as_text(two, "file:///home/a", env),
            std::optional<std::string>("\"/home/a/one\"\n\"/home/a/two\""));
  EXPECT_EQ(paths_as_text({}, "file:///home/a", env), std::optional<std::string>("\"/home/a\""));
  for (const char* page : {"tw:home", "tw:pc", "network:///", "tw:settings"})
    EXPECT_EQ(paths_as_text({}, std::string(page), env), std::nullopt) << page;
  EXPECT_EQ(paths_as_text({}, std::nullopt, env), std::nullopt);
  const std::vector<std::string> pages = {"tw:pc", "network:///"};
  EXPECT_EQ(paths_as_text(pages, "file:///home/a", env), std::nullopt);
  // Credentials never reach the clipboard.
  const auto sftp = paths_as_text({}, "sftp://joe:secret@host/srv", env);
  ASSERT_TRUE(sftp);
  EXPECT_EQ(sftp->find("secret"), std::string::npos) << *sftp;
  EXPECT_EQ(sftp->find("joe"), std::string::npos) << *sftp;
}

TEST(StartLocationLabel, PagesByNameOtherPlacesByParseName) {
  EXPECT_EQ(start_location_label(std::nullopt), "Home");
  EXPECT_EQ(start_location_label("tw:home"), "Home");
  EXPECT_EQ(start_location_label("tw:pc"), "This PC");
  EXPECT_EQ(start_location_label("network:///"), "Network");
  EXPECT_EQ(start_location_label("tw:settings"), "Settings");
  EXPECT_EQ(start_location_label("file:///home/a/My%20Files"), "/home/a/My Files");
  EXPECT_EQ(start_location_label("trash:///"), "trash:///");
}

// Reads the clipboard as another X client: through a display connection of its own.
std::optional<std::string> read_as_other_client() {
  GdkDisplay* other = gdk_display_open(nullptr);
  if (other == nullptr) return std::nullopt;
  struct Result {
    bool done = false;
    std::optional<std::string> text;
  } result;
  gdk_clipboard_read_text_async(
      gdk_display_get_clipboard(other), nullptr,
      +[](GObject* source, GAsyncResult* res, gpointer data) {
        auto* r = static_cast<Result*>(data);
        if (char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), res, nullptr)) {
          r->text = text;
          g_free(text);
        }
        r->done = true;
      },
      &result);
  testing::wait_for([&] { return result.done; }, 5000);
  gdk_display_close(other);
  return result.text;
}

// Reads a selection with xclip while this process's main loop serves it; without xclip, as
// another client of the X server.
std::optional<std::string> read_selection(const char* selection) {
  gchar* tool = g_find_program_in_path("xclip");
  if (tool == nullptr) return read_as_other_client();
  g_free(tool);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "xclip", "-o",
                                          "-selection", selection, nullptr);
  if (process == nullptr) {
    g_clear_error(&error);
    return std::nullopt;
  }
  struct Result {
    bool done = false;
    std::optional<std::string> text;
  } result;
  g_subprocess_communicate_utf8_async(
      process, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* res, gpointer data) {
        auto* r = static_cast<Result*>(data);
        char* out = nullptr;
        if (g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), res, &out, nullptr, nullptr) &&
            out != nullptr)
          r->text = out;
        g_free(out);
        r->done = true;
      },
      &result);
  testing::wait_for([&] { return result.done; }, 5000);
  g_object_unref(process);
  return result.text;
}

using CopyPathWindow = WindowFixture;

TEST_F(CopyPathWindow, TheClipboardHoldsTheQuotedPathsOrTheToastSaysWhy) {
  // "tw:home" is the Home page only while the home page is the start place.
  AppContext& context = build([](Preferences& prefs) { prefs.home_quick_access = true; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));

  const std::filesystem::path odd = std::filesystem::path(folder_) / "run $(touch pwned)";
  std::filesystem::create_directories(odd);
  const std::string base = folder_.string();
  gchar* odd_uri = g_filename_to_uri(odd.c_str(), nullptr, nullptr);
  const std::vector<std::string> selected = {"file://" + base + "/a%20b.txt", odd_uri};
  g_free(odd_uri);
  copy_paths(browser, selected);
  const auto text = read_selection("clipboard");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "\"" + base + "/a b.txt\"\n'" + odd.string() + "'");
  // The process keeps serving the text after its last window closes.
  EXPECT_TRUE(window_clipboard_keeper(browser).holding());
  // Pasted into a shell, the line names the folder and runs nothing.
  const std::string script = "cd " + text->substr(text->find('\n') + 1) + " && pwd";
  gchar* out = nullptr;
  int status = -1;
  const gchar* argv[] = {"sh", "-c", script.c_str(), nullptr};
  ASSERT_TRUE(g_spawn_sync(base.c_str(), const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                           nullptr, nullptr, &out, nullptr, &status, nullptr));
  EXPECT_EQ(std::string(out), odd.string() + "\n");
  g_free(out);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder_) / "pwned"));

  // On the Home page with nothing selected the toast explains, and the clipboard stays.
  ASSERT_FALSE(browser.navigate_to("tw:home"));
  copy_paths(browser, {});
  EXPECT_EQ(std::string(gtk_label_get_text(Toast::of(browser.parts().toast).label())),
            "Open a folder first.");
  EXPECT_EQ(read_selection("clipboard"), text);
}

// Under Recent an item stands for its file: Ctrl+Shift+C copies that file's path, not the
// Recent list's own address for it.
TEST_F(CopyPathWindow, ARecentItemCopiesThePathOfItsFile) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const std::filesystem::path file = std::filesystem::path(folder_) / "minutes.txt";
  { std::ofstream(file) << "x"; }
  gchar* uri_text = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  const std::string uri = uri_text;
  g_free(uri_text);
  ASSERT_TRUE(testing::add_recent_file(uri));
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::string("recent:///"));
  BrowserWindow& browser = BrowserWindow::of(window);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
  FolderPane& pane = FolderPane::of(browser.parts().folder_pane);
  std::optional<guint> at;
  ASSERT_TRUE(testing::wait_for([&] {
    for (guint i = 0; i < pane.item_count() && !at; ++i)
      if (pane.entry_at(i)->meta.recent_target == uri) at = i;
    return at.has_value();
  }, 10000));
  ASSERT_TRUE(pane.entry_at(*at)->uri.starts_with("recent:"));
  pane.select_uris({pane.entry_at(*at)->uri});
  pane.focus_items();
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
  ASSERT_TRUE(testing::wait_for([&] { return pane.focus_within(); }, 5000));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+shift+c"));
  std::optional<std::string> text;
  EXPECT_TRUE(testing::wait_for([&] {
    text = read_selection("clipboard");
    return text && !text->empty();
  }, 5000));
  EXPECT_EQ(text.value_or(""), "\"" + file.string() + "\"");
}

}  // namespace
}  // namespace tw
