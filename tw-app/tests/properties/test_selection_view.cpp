// Several selected items in one properties window: what General says of them, and Read-only and
// Hidden applied to all of them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tw-app/dialog/window.hpp"
#include "tw-app/properties/selection_attributes.hpp"
#include "tw-app/properties/selection_view.hpp"
#include "tw-app/tests/properties/widget_queries.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/ui_wait.hpp"

namespace fs = std::filesystem;

namespace tw {
namespace {

// Returns the first visible dialog in GTK's list of toplevels, or null when there is none. The
// pointer is borrowed: the reference taken by g_list_model_get_item is dropped on return, so the
// dialog lives only as long as GTK keeps it among the toplevels.
TwDialog* open_dialog() {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    Ref<GObject> item = adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
    if (TW_IS_DIALOG(item.get()) && gtk_widget_get_visible(GTK_WIDGET(item.get()))) return TW_DIALOG(item.get());
  }
  return nullptr;
}

// Sets the state through the API, so the check's own signal handlers still run. That is how a
// third click can end in the mixed state although this function only flips active.
void click(GtkCheckButton* check) { gtk_check_button_set_active(check, !gtk_check_button_get_active(check)); }

// Masks off the file type but keeps the setuid, setgid and sticky bits next to the permissions. A
// failed stat gives 0, which no test here expects as a mode.
std::uint32_t mode_of(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A missing file reads as an empty string, so existence has to be checked separately with
// fs::exists.
std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Nothing is percent-escaped. This works because the tests use plain names below /tmp; a name with
// a space or a percent sign would need real escaping.
std::string uri_of(const fs::path& path) { return "file://" + path.string(); }

TEST(SelectionTexts, TitleTypeAndLocation) {
  EXPECT_EQ(selection_window_title({"a.txt", "b.txt"}), "a.txt, b.txt Properties");
  EXPECT_EQ(selection_window_title({"a.txt", "b.txt", "c"}), "a.txt, b.txt, ... Properties");
  // The first two name slots are kept even when empty: nothing, a comma and space, nothing, then "
  // Properties", hence the two spaces.
  EXPECT_EQ(selection_window_title({}), ",  Properties");
  Entry a, b, c;
  a.uri = "file:///w/one/a.txt";
  a.type_label = "Text";
  b.uri = "file:///w/one/b.txt";
  b.type_label = "Text";
  c.uri = "file:///w/two/c.png";
  c.type_label = "PNG image";
  Environment titles;
  EXPECT_EQ(selection_type_text({a, b}), "All of type Text");
  EXPECT_EQ(selection_type_text({a, c}), "Multiple Types");
  // rfind with position 0 can match only at the very start, so this is a starts-with test. The
  // wording after the prefix is left open.
  EXPECT_EQ(selection_location_text({a, b}, titles).rfind("All in ", 0), 0u);
  EXPECT_EQ(selection_location_text({a, c}, titles), "Multiple locations");
}

// Gives each test its own directory with real files and real windows over them. A test creates its
// files, calls show, waits in ready_checks, clicks, then calls apply and looks at the disk.
class SelectionWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tw-selection-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // A question still open after a test that stopped early would otherwise be found by
    // open_dialog in the next test.
    if (TwDialog* left = open_dialog()) gtk_window_destroy(GTK_WINDOW(left));
    for (GtkWindow* w : windows_) gtk_window_destroy(w);
    fs::remove_all(dir_);
  }
  GtkWindow* show(const std::vector<fs::path>& paths, PropertiesContext context = {}) {
    std::vector<Entry> entries;
    for (const fs::path& p : paths) {
      auto facts = read_item_facts(uri_of(p));
      EXPECT_TRUE(facts.has_value()) << p;
      // An item whose facts cannot be read is reported as a failure and left out, so the window is
      // still built from the others.
      if (facts) entries.push_back(facts->entry);
    }
    // The window that opened the properties stays open.
    if (browser_ == nullptr) windows_.push_back(browser_ = GTK_WINDOW(gtk_window_new()));
    auto* window = GTK_WINDOW(build_selection_properties(browser_, std::move(entries), std::move(context), PropertiesTab::General));
    // Inserting at the front makes TearDown destroy the newest properties window first and the
    // browser window, which they were opened from, last.
    windows_.insert(windows_.begin(), window);
    gtk_window_present(window);
    return window;
  }
  // Read-only and Hidden, once the items' facts are in.
  std::vector<GtkCheckButton*> ready_checks(GtkWindow* window) {
    GtkWidget* general = PropertiesWindow::page_named(window, "general");
    std::vector<GtkCheckButton*> checks = checks_of(general);
    EXPECT_EQ(checks.size(), 2u);
    // Waits for Read-only (index 0); Hidden is index 1. A selection holding a link keeps Read-only
    // off, so this helper would time out there.
    EXPECT_TRUE(wait_until([&] { return gtk_widget_get_sensitive(GTK_WIDGET(checks.at(0))); }));
    return checks;
  }
  // Turns the callback of apply_changes into a return value. while_waiting runs after
  // apply_changes has returned and before the wait, which is the place to look for a question and
  // answer it.
  ApplyOutcome apply(GtkWindow* window, std::function<void()> while_waiting = {}) {
    // Two levels: the optional tells whether the callback came at all, the ApplyOutcome inside
    // whether applying succeeded.
    std::optional<ApplyOutcome> outcome;
    PropertiesWindow::apply_changes(window, [&](ApplyOutcome o) { outcome = std::move(o); });
    if (while_waiting) while_waiting();
    EXPECT_TRUE(wait_until([&] { return outcome.has_value(); }));
    return outcome.value_or(std::unexpected(std::string("no outcome")));
  }
  fs::path dir_;
  std::vector<GtkWindow*> windows_;
  // Created by the first show of a test and shared by later ones, so several properties windows
  // can have the same opener.
  GtkWindow* browser_ = nullptr;
};

TEST_F(SelectionWindow, GeneralSumsUpTheItemsAndCountsTheFolders) {
  std::ofstream(dir_ / "a.txt") << "12";
  std::ofstream(dir_ / "b.txt") << "345";
  fs::create_directory(dir_ / "docs");
  std::ofstream(dir_ / "docs" / "inner") << "6789";
  fs::create_directory_symlink(dir_ / "docs", dir_ / "link");
  GtkWindow* window = show({dir_ / "a.txt", dir_ / "b.txt", dir_ / "docs", dir_ / "link"});
  EXPECT_STREQ(gtk_window_get_title(window), "a.txt, b.txt, ... Properties");
  GtkWidget* general = PropertiesWindow::page_named(window, "general");
  ASSERT_NE(PropertiesWindow::page_named(window, "security"), nullptr);
  EXPECT_NE(texts_of(general).find("3 Files, 1 Folders"), std::string::npos) << "a link to a folder counts as a file";
  EXPECT_NE(texts_of(general).find("Multiple Types"), std::string::npos);
  // Three files of the selection, the folder and the one file inside it.
  EXPECT_TRUE(wait_until([&] { return texts_of(general).find("\n4 Files, 1 Folders") != std::string::npos; }))
      << texts_of(general);
  std::vector<GtkCheckButton*> checks = checks_of(general);
  // Hidden serves as the sign that the facts are in, since Read-only stays off for this selection
  // and waiting for it would never end well.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_sensitive(GTK_WIDGET(checks.at(1))); }));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(checks[0]))) << "a link's permissions are not changed";

  // The first window stays open until TearDown; from here window and checks refer to the second
  // one.
  window = show({dir_ / "a.txt", dir_ / "docs"});
  checks = ready_checks(window);
  EXPECT_NE(std::string(gtk_check_button_get_label(checks[0])).find("Only applies to files in folder"), std::string::npos);
  EXPECT_TRUE(gtk_check_button_get_inconsistent(checks[0]));
  struct Step {
    bool inconsistent, active, changes;
  };
  // With a folder in the selection the check has three states: mixed, then set, then clear, then
  // mixed again. Set and clear both count as changes; mixed leaves the modes alone, so Apply goes
  // off again.
  const Step steps[] = {{false, true, true}, {false, false, true}, {true, false, false}};
  for (const Step& step : steps) {
    click(checks[0]);
    EXPECT_EQ(gtk_check_button_get_inconsistent(checks[0]), step.inconsistent);
    EXPECT_EQ(gtk_check_button_get_active(checks[0]), step.active);
    EXPECT_EQ(gtk_widget_get_sensitive(GTK_WIDGET(PropertiesWindow::buttons(window).apply)), step.changes);
  }
}

TEST_F(SelectionWindow, FilesOnlyChangeWithoutAQuestionAndHideThroughTheList) {
  std::ofstream(dir_ / "a.txt") << "a";
  std::ofstream(dir_ / "b.txt") << "b";
  // The modes differ, but both are writable, so Read-only starts clear and not mixed. Setting it
  // removes every write bit: 0664 and 0644 both become 0444.
  fs::permissions(dir_ / "a.txt", fs::perms(0664));
  fs::permissions(dir_ / "b.txt", fs::perms(0644));
  // An entry already in the list must survive, with the new names added after it.
  std::ofstream(dir_ / ".hidden") << "x\n";
  PropertiesContext context;
  context.rename = [](GtkWindow*, std::string, std::string, std::string, bool, std::function<void(ItemRenameOutcome)> done) {
    ADD_FAILURE() << "a local item is hidden through the list, not renamed";
    // Answers even though the test has already failed, so that apply gets its outcome and need not
    // run into the timeout.
    done({true, false, "renamed"});
  };
  std::vector<std::string> refreshed;
  context.refresh_folder_later = [&](const std::string& folder) { refreshed.push_back(folder); };
  GtkWindow* window = show({dir_ / "a.txt", dir_ / "b.txt"}, std::move(context));
  std::vector<GtkCheckButton*> checks = ready_checks(window);
  EXPECT_FALSE(gtk_check_button_get_inconsistent(checks[0])) << "two writable files: a two-state check";
  EXPECT_FALSE(gtk_check_button_get_active(checks[1]));
  click(checks[0]);
  click(checks[1]);
  const ApplyOutcome outcome = apply(window, [] { EXPECT_EQ(open_dialog(), nullptr) << "no question for files"; });
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(mode_of(dir_ / "a.txt"), 0444u);
  EXPECT_EQ(mode_of(dir_ / "b.txt"), 0444u);
  EXPECT_EQ(read_text(dir_ / ".hidden"), "x\na.txt\nb.txt\n");
  // The same folder is expected twice for the two files, so merging repeated requests would fail
  // here.
  EXPECT_EQ(refreshed, std::vector<std::string>(2, "file://" + dir_.string())) << "the folder is shown again";
  // After a successful apply the new state is the one later changes are compared with, so nothing
  // is left to apply.
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(PropertiesWindow::buttons(window).apply)));
}

TEST_F(SelectionWindow, FoldersAskAndOnlyTheAnswerDecidesWhatInsideChanges) {
  std::ofstream(dir_ / "top.txt") << "t";
  fs::create_directory(dir_ / "docs");
  std::ofstream(dir_ / "docs" / "inner.txt") << "i";
  for (const char* name : {"top.txt", "docs/inner.txt"}) fs::permissions(dir_ / name, fs::perms(0644));
  fs::permissions(dir_ / "docs", fs::perms(0755));
  GtkWindow* window = show({dir_ / "top.txt", dir_ / "docs"});
  std::vector<GtkCheckButton*> checks = ready_checks(window);
  struct Answer {
    const char* what;
    // Otherwise the index of the choice among the dialog's check buttons.
    int radio;  // -1: Cancel
    std::uint32_t top, inner;
  };
  // The order matters because the files are not reset between rounds. Cancel must leave 0644
  // everywhere, the second answer changes only top.txt, and the third then shows inner.txt going
  // from 0644 to 0444.
  const Answer answers[] = {
      {"cancelled", -1, 0644, 0644},
      {"the selected items only", 0, 0444, 0644},
      {"with subfolders and files", 1, 0444, 0444},
  };
  for (const Answer& a : answers) {
    // Clicks only from the mixed state; a click on a check that is already set would clear it.
    if (gtk_check_button_get_inconsistent(checks[0])) click(checks[0]);  // set
    const ApplyOutcome outcome = apply(window, [&] {
      // A failed ASSERT leaves only this lambda; apply then goes on to wait for its outcome.
      ASSERT_TRUE(wait_until([] { return open_dialog() != nullptr; })) << a.what;
      TwDialog* dialog = open_dialog();
      EXPECT_NE(texts_of(GTK_WIDGET(dialog)).find("to the selected items only"), std::string::npos);
      if (a.radio >= 0) gtk_check_button_set_active(checks_of(GTK_WIDGET(dialog)).at(std::size_t(a.radio)), TRUE);
      // Button 0 confirms and button 1 cancels.
      tw::testing::press(GTK_WIDGET(Dialog::of(dialog).buttons()[a.radio >= 0 ? 0 : 1]));
    });
    EXPECT_EQ(outcome.has_value(), a.radio >= 0) << a.what;
    if (!outcome) {
      EXPECT_EQ(outcome.error(), "") << "a cancelled question stops silently";
    }
    EXPECT_EQ(mode_of(dir_ / "top.txt"), a.top) << a.what;
    EXPECT_EQ(mode_of(dir_ / "docs" / "inner.txt"), a.inner) << a.what;
    EXPECT_EQ(mode_of(dir_ / "docs"), 0755u) << "a folder's own mode never changes";
    // After Cancel the check is still set. The first click clears it and the second makes it
    // mixed, so the next round starts by setting it again.
    if (!outcome) {
      click(checks[0]);
      click(checks[0]);  // back to mixed
    }
  }
}

TEST_F(SelectionWindow, ShowingRenamesDotItemsAndTheTitleFollows) {
  std::ofstream(dir_ / ".one") << "1";
  std::ofstream(dir_ / ".two") << "2";
  // .two is hidden twice over, by its dot and by the list, so showing it has to undo both.
  std::ofstream(dir_ / ".hidden") << ".two\n";
  PropertiesContext context;
  std::vector<std::pair<std::string, std::string>> renamed;
  // Stands in for the opening window: it renames the file on disk through GIO and reports the
  // result through done, which must be called on either path.
  context.rename = [&](GtkWindow*, std::string address, std::string old_name, std::string new_name, bool,
                       std::function<void(ItemRenameOutcome)> done) {
    Ref<GFile> file = adopt(g_file_new_for_uri(address.c_str()));
    GError* error = nullptr;
    Ref<GFile> moved = adopt(g_file_set_display_name(file.get(), new_name.c_str(), nullptr, &error));
    if (!moved) {
      // The text is copied first because g_error_free releases the message too.
      const std::string text = error->message;
      g_error_free(error);
      return done({true, false, text});
    }
    renamed.emplace_back(old_name, new_name);
    done({false, true, {}});
  };
  GtkWindow* window = show({dir_ / ".one", dir_ / ".two"}, std::move(context));
  std::vector<GtkCheckButton*> checks = ready_checks(window);
  // Both items are hidden, so the check starts set and one click clears it for both.
  ASSERT_TRUE(gtk_check_button_get_active(checks[1]));
  click(checks[1]);
  const ApplyOutcome outcome = apply(window);
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_TRUE(fs::exists(dir_ / "one"));
  EXPECT_TRUE(fs::exists(dir_ / "two")) << "a listed dot name leaves the list and loses its dot";
  EXPECT_FALSE(fs::exists(dir_ / ".hidden")) << "the list without names is deleted";
  EXPECT_EQ(renamed.size(), 2u);
  EXPECT_STREQ(gtk_window_get_title(window), "one, two Properties");
}

// The default context carries no rename, which showing a dot item needs. Apply has to end with an
// error text and leave the files as they were.
TEST_F(SelectionWindow, HiddenWithoutTheOpeningWindowSaysSo) {
  std::ofstream(dir_ / ".one") << "1";
  std::ofstream(dir_ / ".two") << "2";
  GtkWindow* window = show({dir_ / ".one", dir_ / ".two"});
  std::vector<GtkCheckButton*> checks = ready_checks(window);
  click(checks[1]);
  const ApplyOutcome outcome = apply(window);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "The window that opened these properties is closed.");
  EXPECT_TRUE(fs::exists(dir_ / ".one"));
}


// The Hidden part needs the window that opened the properties even where only the folder's list
// changes: with that window closed it ends at once and the list stays unwritten.
TEST_F(SelectionWindow, HiddenEndsAtOnceOnceTheOpeningWindowClosed) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::ofstream(dir_ / "a.txt") << "a";
  std::ofstream(dir_ / "b.txt") << "b";
  // Kept out of windows_ because the test destroys it itself; TearDown would otherwise destroy it
  // a second time.
  GtkWindow* browser = GTK_WINDOW(gtk_window_new());
  gtk_window_present(browser);
  PropertiesContext context;
  context.rename = [](GtkWindow*, std::string, std::string, std::string, bool, std::function<void(ItemRenameOutcome)> done) {
    done({true, false, "The window that opened these properties is closed."});
  };
  std::vector<Entry> entries;
  for (const char* name : {"a.txt", "b.txt"}) entries.push_back(read_item_facts(uri_of(dir_ / name))->entry);
  auto* window = GTK_WINDOW(build_selection_properties(browser, std::move(entries), std::move(context), PropertiesTab::General));
  windows_.push_back(window);
  // Closed before the properties window is even presented, so the opener is gone for the whole
  // apply.
  gtk_window_destroy(browser);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  std::vector<GtkCheckButton*> checks = ready_checks(window);
  ASSERT_TRUE(testing::pointer_to(GTK_WIDGET(window), 20, 20));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers alt+h"));
  // The key press travels through the display server, so the check changes only after the main
  // loop has handled the event.
  ASSERT_TRUE(wait_until([&] { return gtk_check_button_get_active(checks[1]); }));
  const ApplyOutcome outcome = apply(window);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "The window that opened these properties is closed.");
  EXPECT_FALSE(fs::exists(dir_ / ".hidden")) << read_text(dir_ / ".hidden");
}

}  // namespace
}  // namespace tw
