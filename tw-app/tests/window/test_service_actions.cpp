// Service actions from the window: real service menus in the user's data folder and a recorder
// script of our own, run on the selected files through the window's action.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tw-app/tests/window/navigation/dialogs.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/service_actions/service_actions.hpp"
#include "tw-core/service_actions/catalogue.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class ServiceActions : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    menus_ = fs::path(g_get_user_data_dir()) / "kio" / "servicemenus";
    fs::create_directories(menus_);
    fs::create_directories(folder_ / "items");
    for (const char* name : {"a.txt", "b.txt"}) std::ofstream(folder_ / "items" / name) << name;
  }
  void TearDown() override {
    fs::remove_all(menus_);
    WindowFixture::TearDown();
  }
  // A program that writes its arguments, one a line, to `log` and ends with `status`.
  fs::path program(const std::string& name, const fs::path& log, int status = 0) {
    const fs::path at = folder_ / name;
    std::ofstream(at) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log.string()
                      << ".tmp'\nmv '" << log.string() << ".tmp' '" << log.string() << "'\nexit " << status << "\n";
    fs::permissions(at, fs::perms::owner_all);
    return at;
  }
  // A service menu for text files whose one action runs `exec`; its action's id.
  std::string menu(const std::string& name, const std::string& exec, const std::string& extra = "") {
    const fs::path at = menus_ / (name + ".desktop");
    std::ofstream(at) << "[Desktop Entry]\nType=Service\nMimeType=text/plain;\n" << extra
                      << "Actions=go;\n\n[Desktop Action go]\nName=" << name << "\nExec=" << exec << "\n";
    ::chmod(at.c_str(), 0644);
    const auto actions = parse_service_menu(at.string());
    EXPECT_EQ(actions.size(), 1u) << name;
    return actions.empty() ? std::string() : actions.front().id;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  TwBrowserWindow* shown_with_selection(const std::vector<std::string>& enabled) {
    TwBrowserWindow* window = open_window([&](Preferences& p) { p.enabled_service_actions = enabled; });
    BrowserWindow& w = BrowserWindow::of(window);
    EXPECT_EQ(w.navigate_to(uri_of(folder_ / "items")), std::nullopt);
    FolderPane& pane = FolderPane::of(active_pane(w));
    EXPECT_TRUE(wait_until([&] { return pane.item_count() == 2; }));
    pane.select_uris({uri_of(folder_ / "items" / "a.txt"), uri_of(folder_ / "items" / "b.txt")});
    return window;
  }
  fs::path menus_;
};

template <typename Widget>
void collect(GtkWidget* widget, GType type, std::vector<Widget*>& out) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) out.push_back(reinterpret_cast<Widget*>(widget));
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
    collect(c, type, out);
}

std::vector<GtkCheckButton*> ticks_of(TwDialog* dialog) {
  std::vector<GtkCheckButton*> out;
  collect(GTK_WIDGET(dialog), GTK_TYPE_CHECK_BUTTON, out);
  return out;
}

std::vector<std::string> button_labels(TwDialog* dialog) {
  std::vector<std::string> out;
  for (GtkButton* b : Dialog::of(dialog).buttons()) out.emplace_back(gtk_button_get_label(b) ? gtk_button_get_label(b) : "");
  return out;
}

// The enabled action runs on the selected files; the others run nothing, whether not enabled,
// edited since the window read them, or no longer fitting the selection.
TEST_F(ServiceActions, OnlyTheEnabledActionAsItWasReadRunsOnTheSelection) {
  const fs::path log = folder_ / "ran.log";
  const std::string id = menu("Record", program("record.sh", log).string() + " %F");
  const std::string idle = menu("Idle", program("idle.sh", folder_ / "idle.log").string() + " %F");
  const std::string one = menu("One", program("one.sh", folder_ / "one.log").string() + " %F",
                               "X-KDE-MaxNumberOfUrls=1\n");
  TwBrowserWindow* window = shown_with_selection({id, one});
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(wait_until([&] { return window_service_actions(w).size() == 3; }));

  // The menu offers the enabled actions that fit the two files.
  const auto entries = service_action_entries(w, service_action_targets(w));
  ASSERT_EQ(entries.size(), 3u);
  for (const ServiceActionEntry& e : entries) EXPECT_EQ(e.applies, e.id != one) << e.name;

  activate_text(window, "run-service-action", id);
  ASSERT_TRUE(wait_until([&] { return fs::exists(log); }, 10000));
  EXPECT_EQ(read(log), (folder_ / "items" / "a.txt").string() + "\n" + (folder_ / "items" / "b.txt").string() + "\n");

  const std::size_t toasts = w.toasts().size();
  activate_text(window, "run-service-action", idle);  // not enabled: nothing, not even a word
  activate_text(window, "run-service-action", one);   // enabled but for one item only
  ASSERT_TRUE(wait_until([&] { return w.toasts().size() == toasts + 1; }));
  EXPECT_EQ(w.last_toast(), "This service action changed or no longer matches the selection. Configure it again.");

  // Edited after the window read it: the old entry stays in the menu but runs nothing.
  fs::remove(log);
  std::ofstream(menus_ / "Record.desktop", std::ios::app) << "# edited\n";
  const auto still = service_action_entries(w, service_action_targets(w));
  EXPECT_TRUE(std::ranges::any_of(still, [&](const ServiceActionEntry& e) { return e.id == id; }));
  activate_text(window, "run-service-action", id);
  ASSERT_TRUE(wait_until([&] { return w.toasts().size() == toasts + 2; }));
  EXPECT_EQ(w.last_toast(), "This service action changed or no longer matches the selection. Configure it again.");
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(fs::exists(log));
  EXPECT_FALSE(fs::exists(folder_ / "idle.log"));
  EXPECT_FALSE(fs::exists(folder_ / "one.log"));
}

// A program that fails says so once it ends; it shares our standard streams and has a process
// group of its own. A program that cannot start says why in the system's words.
TEST_F(ServiceActions, AFailedProgramIsToldAndSharesOurStreams) {
  const fs::path log = folder_ / "facts.log";
  const fs::path facts = folder_ / "facts.sh";
  std::ofstream(facts) << "#!/bin/sh\n{ readlink /proc/self/fd/0; readlink /proc/self/fd/2; "
                          "read -r _ _ _ _ group _ < /proc/$$/stat; [ \"$group\" = \"$$\" ] && echo own-group; } > '"
                       << log.string() << ".tmp'\nmv '" << log.string() << ".tmp' '" << log.string() << "'\nexit 3\n";
  fs::permissions(facts, fs::perms::owner_all);
  const fs::path unstartable = folder_ / "not-a-program.sh";
  std::ofstream(unstartable) << "#!/bin/sh\nexit 0\n";
  fs::permissions(unstartable, fs::perms::owner_read | fs::perms::owner_write);
  const std::string id = menu("Facts", facts.string() + " %F");
  const std::string refused = menu("Refused", unstartable.string() + " %F");
  TwBrowserWindow* window = shown_with_selection({id, refused});
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(wait_until([&] { return window_service_actions(w).size() == 2; }));
  activate_text(window, "run-service-action", id);
  ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }, 10000));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown_dialog())), "Service action failed");
  const auto own = [](int fd) { return fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string(); };
  EXPECT_EQ(read(log), own(0) + "\n" + own(2) + "\nown-group\n");
  answer(shown_dialog(), "OK");
  ASSERT_TRUE(wait_until([] { return shown_dialog() == nullptr; }));

  activate_text(window, "run-service-action", refused);
  ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }, 10000));
  EXPECT_NE(testing::texts_of(shown_dialog()).find(system_error_for_errno(EACCES)->text()), std::string::npos)
      << testing::texts_of(shown_dialog());
}

// The dialog with nothing installed: the text fits whether adding is offered, and Save stores
// the empty set.
TEST_F(ServiceActions, TheDialogWithNothingInstalled) {
  const struct {
    bool adding;
    const char* text;
    std::vector<std::string> buttons;
  } cases[] = {
      {false, "No supported actions are installed. Add KDE .desktop service menus", {"Cancel", "Save"}},
      {true, "No supported actions are installed. Add one here,", {"Add action…", "Cancel", "Save"}},
  };
  for (const auto& c : cases) {
    TwBrowserWindow* window = open_window([&](Preferences& p) {
      p.linux_file_manager_commands = c.adding;
      p.enabled_service_actions = {"gone#0:go"};
    });
    BrowserWindow& w = BrowserWindow::of(window);
    activate(window, "manage-service-actions");
    ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }));
    TwDialog* dialog = shown_dialog();
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Service actions");
    EXPECT_NE(testing::texts_of(dialog).find(c.text), std::string::npos) << testing::texts_of(dialog);
    // The text is a boxed note of the dialog, not plain body text.
    const auto noted = [&](auto& self, GtkWidget* at) -> bool {
      if (GTK_IS_LABEL(at) && std::string_view(gtk_label_get_text(GTK_LABEL(at))).starts_with(c.text))
        return gtk_widget_has_css_class(at, "dialog-note");
      for (GtkWidget* child = gtk_widget_get_first_child(at); child != nullptr; child = gtk_widget_get_next_sibling(child))
        if (self(self, child)) return true;
      return false;
    };
    EXPECT_TRUE(noted(noted, GTK_WIDGET(dialog)));
    EXPECT_EQ(button_labels(dialog), c.buttons);
    answer(dialog, "Save");
    EXPECT_TRUE(wait_until([&] { return w.preferences_snapshot().enabled_service_actions.empty(); }));
    ASSERT_TRUE(wait_until([] { return shown_dialog() == nullptr; }));
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// An Enter typed at once presses the first button, "Add action…" where adding is offered and
// "Cancel" otherwise: it never stores the ticks.
TEST_F(ServiceActions, AnEnterAtOnceNeverSavesTheTicks) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  auto titled = [](const char* title) {
    TwDialog* shown = shown_dialog();
    return shown != nullptr && std::string_view(gtk_window_get_title(GTK_WINDOW(shown))) == title;
  };
  for (const bool adding : {false, true}) {
    SCOPED_TRACE(adding ? "adding offered" : "no adding");
    TwBrowserWindow* window = open_window([&](Preferences& p) {
      p.linux_file_manager_commands = adding;
      p.enabled_service_actions = {"gone#0:go"};
    });
    BrowserWindow& w = BrowserWindow::of(window);
    activate(window, "manage-service-actions");
    ASSERT_TRUE(wait_until([&] { return titled("Service actions"); }));
    ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(shown_dialog()))));
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
    if (adding) {
      ASSERT_TRUE(wait_until([&] { return titled("Add action"); }));
      answer(shown_dialog(), "Cancel");
      ASSERT_TRUE(wait_until([&] { return titled("Service actions"); }));
      answer(shown_dialog(), "Cancel");
    }
    ASSERT_TRUE(wait_until([] { return shown_dialog() == nullptr; }));
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(w.preferences_snapshot().enabled_service_actions, std::vector<std::string>{"gone#0:go"});
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// Ticks survive a trip to the Add action dialog and back; an interpreter command is refused
// there with the fields kept; an added action comes back ticked; an edited one comes back
// unticked and Save drops its old id.
TEST_F(ServiceActions, TheDialogKeepsTicksAddsActionsAndDropsEditedOnes) {
  const std::string kept = menu("Kept", program("kept.sh", folder_ / "kept.log").string() + " %F");
  const std::string edited = menu("Edited", program("edited.sh", folder_ / "edited.log").string() + " %F");
  std::ofstream(menus_ / "Edited.desktop", std::ios::app) << "# edited\n";
  const fs::path tool = program("tool.sh", folder_ / "tool.log");
  TwBrowserWindow* window = open_window([&](Preferences& p) {
    p.linux_file_manager_commands = true;
    p.enabled_service_actions = {edited};
  });
  BrowserWindow& w = BrowserWindow::of(window);
  activate(window, "manage-service-actions");
  ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }));
  TwDialog* dialog = shown_dialog();
  auto ticks = ticks_of(dialog);
  ASSERT_EQ(ticks.size(), 2u);
  for (GtkCheckButton* tick : ticks) EXPECT_FALSE(gtk_check_button_get_active(tick));  // the edited one too
  EXPECT_EQ(window_service_actions(w).size(), 2u) << "the dialog's scan is the window's list";
  gtk_check_button_set_active(ticks[1], TRUE);  // "Kept", sorted after "Edited"
  answer(dialog, "Add action…");

  // Titles tell the two apart: a new dialog may take the memory of the one just closed.
  const auto titled = [](const char* title) {
    TwDialog* shown = shown_dialog();
    return shown != nullptr && std::string_view(gtk_window_get_title(GTK_WINDOW(shown))) == title;
  };
  ASSERT_TRUE(wait_until([&] { return titled("Add action"); }));
  TwDialog* add = shown_dialog();
  std::vector<GtkEntry*> entries;
  collect(GTK_WIDGET(add), GTK_TYPE_ENTRY, entries);
  ASSERT_EQ(entries.size(), 2u);
  gtk_editable_set_text(GTK_EDITABLE(entries[0]), "Mine");
  gtk_editable_set_text(GTK_EDITABLE(entries[1]), "sh -c 'rm %f'");
  answer(add, "Add");
  ASSERT_TRUE(wait_until([&] {
    return testing::texts_of(add).find("Use an executable script instead of an interpreter command.") != std::string::npos;
  }));
  EXPECT_TRUE(titled("Add action"));
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entries[0])), "Mine");
  gtk_editable_set_text(GTK_EDITABLE(entries[1]), (tool.string() + " %F").c_str());
  // Adding is turned off meanwhile: the list that comes back no longer offers it.
  PreferencesPatch off;
  off.linux_file_manager_commands = false;
  save_preferences_patch(w, off);
  ASSERT_TRUE(wait_until([&] { return !w.preferences_snapshot().linux_file_manager_commands; }));
  answer(add, "Add");

  ASSERT_TRUE(wait_until([&] {
    return titled("Service actions") && ticks_of(shown_dialog()).size() == 3;
  }));
  dialog = shown_dialog();
  ticks = ticks_of(dialog);
  std::vector<std::string> labels;
  for (GtkCheckButton* tick : ticks)
    labels.push_back(std::string(gtk_check_button_get_label(tick)) + (gtk_check_button_get_active(tick) ? "+" : "-"));
  EXPECT_EQ(labels, (std::vector<std::string>{"Edited-", "Kept+", "Mine+"}));
  EXPECT_EQ(button_labels(dialog), (std::vector<std::string>{"Cancel", "Save"}));
  EXPECT_EQ(w.preferences_snapshot().enabled_service_actions, std::vector<std::string>{edited})
      << "nothing is stored before Save";
  answer(dialog, "Save");
  ASSERT_TRUE(wait_until([&] { return w.preferences_snapshot().enabled_service_actions.size() == 2; }));
  const auto enabled = w.preferences_snapshot().enabled_service_actions;
  EXPECT_EQ(enabled[0], kept);
  EXPECT_TRUE(enabled[1].ends_with(":run")) << enabled[1];
  EXPECT_TRUE(fs::exists(menus_ / "tidewell-mine.desktop"));
}

}  // namespace
}  // namespace tw
