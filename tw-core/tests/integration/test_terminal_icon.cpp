// The terminal's icon from real desktop entries in the test's own data folder, listed by GIO.
#include <gtest/gtest.h>
#include <gio/gio.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-core/integration/terminal_icon.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

TEST(TerminalIcon, TheChosenKindsInstalledEntryGivesTheIcon) {
  // The data folder has to be one made for the test run, because the whole applications folder in
  // it is deleted at the end.
  const fs::path applications = fs::path(g_get_user_data_dir()) / "applications";
  fs::create_directories(applications);
  // The id becomes the file name without its suffix, and an empty icon leaves the Icon line out
  // altogether.
  const auto entry = [&](const std::string& id, const std::string& icon) {
    std::ofstream(applications / (id + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=true\n"
        << (icon.empty() ? "" : "Icon=" + icon + "\n");
  };
  entry("org.gnome.Console", "console-a");
  entry("kgx", "console-b");
  entry("vendor-konsole", "konsole-icon");  // a vendor's own id is not a known one
  entry("Alacritty", "");                   // an entry without an icon
  // Taken after the entries are written, so that they are in the list. The test owns the list and
  // its elements and releases both once the cases are done.
  GList* apps = g_app_info_get_all();
  // Both Console entries are known: the one GIO lists first wins.
  std::string first_console;
  for (GList* each = apps; each != nullptr && first_console.empty(); each = each->next) {
    const char* id = g_app_info_get_id(G_APP_INFO(each->data));
    // GIO may return no id for an application, and a string_view must not be built from null.
    if (id == nullptr) continue;
    if (std::string_view(id) == "org.gnome.Console.desktop") first_console = "console-a";
    if (std::string_view(id) == "kgx.desktop") first_console = "console-b";
  }
  ASSERT_FALSE(first_console.empty()) << "GIO lists the test's entries";
  struct Case {
    const char* what;
    std::optional<TerminalKind> kind;
    std::string icon;
  };
  // Each kind without a usable entry or icon falls back to "utilities-terminal", and so does
  // having no kind at all.
  const std::vector<Case> cases = {
      {"Console with two entries", TerminalKind::Kgx, first_console},
      // xterm and foot are installed where the tests run; WezTerm is not.
      {"a terminal without an entry", TerminalKind::Wezterm, "utilities-terminal"},
      {"Konsole under another id", TerminalKind::Konsole, "utilities-terminal"},
      {"an entry without an icon", TerminalKind::Alacritty, "utilities-terminal"},
      {"no terminal", std::nullopt, "utilities-terminal"},
      {"the launcher, which has no entry", TerminalKind::XdgTerminalExec, "utilities-terminal"},
  };
  for (const Case& c : cases) EXPECT_EQ(terminal_icon_for_kind(c.kind, apps), c.icon) << c.what;
  g_list_free_full(apps, g_object_unref);
  // Whatever the machine has installed, the answer is a serialised icon.
  const std::string chosen = terminal_icon_name();
  // A null result means that the string is not a valid serialised icon; otherwise the caller owns
  // a reference and has to drop it.
  GIcon* icon = g_icon_new_for_string(chosen.c_str(), nullptr);
  EXPECT_NE(icon, nullptr) << chosen;
  if (icon != nullptr) g_object_unref(icon);
  fs::remove_all(applications);
}

TEST(TerminalIcon, TheLookupRunsOnTheWorkerPoolAndItsAnswerIsKept) {
  // Written on the worker's thread and read on this one, hence atomic.
  std::atomic<GThread*> ran_on = nullptr;
  int finished = 0;
  const auto look_up = [&](const char* icon) {
    // The first callback does the lookup and returns the icon, the second reports completion. The
    // icon pointer is copied into the first, which works because the callers pass string literals
    // that outlive the worker.
    look_up_terminal_icon([&ran_on, icon] {
      ran_on = g_thread_self();
      return std::string(icon);
    }, [&] { ++finished; });
  };
  look_up("first-icon");
  // Completion arrives through the main context, which has not been iterated yet, so finished is
  // still 0 and wanted is 1; the second lookup waits for 2. Each iteration blocks until something
  // is ready, so the loops do not spin.
  const int wanted = finished + 1;
  while (finished < wanted) g_main_context_iteration(nullptr, TRUE);
  EXPECT_NE(ran_on.load(), g_thread_self()) << "the applications are never listed on the main loop";
  EXPECT_EQ(kept_terminal_icon(), "first-icon");
  // A later lookup replaces what was kept.
  look_up("second-icon");
  while (finished < wanted + 1) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(kept_terminal_icon(), "second-icon");
}

TEST(TerminalIcon, KnownDesktopIdsNameTheirKind) {
  struct Case {
    const char* id;
    std::optional<TerminalKind> kind;
  };
  // Ids match exactly, with at most one ".desktop" taken off the end: "kgx.desktop.desktop"
  // becomes "kgx.desktop", which is unknown, and ".desktop" becomes empty. "KGX" fails on its
  // case, and the launcher's own name gives no kind although XdgTerminalExec exists.
  for (const Case& c : {Case{"org.gnome.Terminal", TerminalKind::GnomeTerminal}, Case{"kgx", TerminalKind::Kgx},
                        Case{"org.xfce.terminal", TerminalKind::Xfce4Terminal},
                        Case{"com.mitchellh.ghostty", TerminalKind::Ghostty},
                        Case{"org.alacritty.Alacritty", TerminalKind::Alacritty},
                        Case{"debian-uxterm", TerminalKind::Uxterm}, Case{"debian-xterm", TerminalKind::Xterm},
                        Case{"org.gnome.Terminal.desktop", TerminalKind::GnomeTerminal}, Case{"KGX", std::nullopt},
                        Case{"kgx.desktop.desktop", std::nullopt}, Case{".desktop", std::nullopt},
                        Case{"xdg-terminal-exec", std::nullopt}})
    EXPECT_EQ(terminal_kind_of_desktop_id(c.id), c.kind) << c.id;
}

}  // namespace
}  // namespace tw
