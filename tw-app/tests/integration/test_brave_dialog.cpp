// The Brave dialog as the user meets it: the profile rows and status line of a scan, the checks
// before Apply and Restore previous, and what reaches the caller, on a profile tree of our own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/tests/support/press.hpp"
#include "tw-app/integration/brave_dialog.hpp"
#include "tw-app/tests/support/window_manager.hpp"
#include "tw-app/tests/window/ui_wait.hpp"

// Runs the dialog in a real GTK session against a throwaway tree that stands for the home, config,
// backup and process folders, so a test can stage profiles and a running browser by writing files.
// The fixture presents the dialog and turns the main loop by hand until the status line moves on.
// Tests find controls by label, press them, and then read the status line, the text handed to the
// callback and the Preferences file on disk. GTK is started before the tests because the fixture
// opens windows.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init();
  return RUN_ALL_TESTS();
}

namespace tw {
namespace {

namespace fs = std::filesystem;

// Walks the tree depth first, a parent before its children and siblings in order, so callers that
// take the first match get the earliest one. The cast is unchecked: `type` must be the GType of
// `Widget`. The pointers are borrowed and last only as long as the widgets.
template <typename Widget>
void collect(GtkWidget* widget, GType type, std::vector<Widget*>& out) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) out.push_back(reinterpret_cast<Widget*>(widget));
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
    collect(c, type, out);
}

// The first case sets both flags and expects only the Flatpak text, so that flag outranks a
// running browser. The last case passes Snap before Flatpak and expects "Flatpak / Snap": the
// wording does not follow the input order.
TEST(BraveStatusText, SaysWhatTheScanFound) {
  BraveProfile one;
  const struct {
    BraveStatus status;
    std::string text;
  } cases[] = {
      {{{}, {}, true, true},
       "Tidewell runs as a Flatpak and cannot change Brave's settings. Set the download folder in "
       "brave://settings/downloads."},
      {{{one}, {}, false, true}, "Brave is running. Quit it completely, then Recheck."},
      {{{one}, {}, false, false}, "Brave is closed. Select the profiles to update."},
      {{{}, {ManualInstall::Snap}, false, false},
       "No supported native profiles found. Set brave://settings/downloads manually. Snap installations need "
       "manual browser settings."},
      {{{one}, {ManualInstall::Snap, ManualInstall::Flatpak}, false, false},
       "Brave is closed. Select the profiles to update. Flatpak / Snap installations need manual browser settings."},
  };
  for (const auto& c : cases) EXPECT_EQ(brave_status_text(c.status), c.text);

  // The row shows only the part of the key before the colon: "Brave-Browser-Beta:Default" gives
  // "Brave-Browser-Beta". An empty folder, as in the second profile, reads "Uses browser default".
  BraveProfile asks{"Brave-Browser-Beta:Default", "Me", "/p", "/home/me/Down", true, 1};
  EXPECT_EQ(brave_profile_row_label(asks), "Me \u00b7 Brave-Browser-Beta\n/home/me/Down \u00b7 Asks where to save each file");
  BraveProfile plain{"Brave-Browser:Default", "Work", "/p", "", false, 0};
  EXPECT_EQ(brave_profile_row_label(plain), "Work \u00b7 Brave-Browser\nUses browser default");
}

class BraveDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's tree; the
    // removal below clears what an earlier process with the same id may have left.
    root_ = fs::temp_directory_path() / ("tw-brave-dialog-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "home" / "Downloads");
    fs::create_directories(root_ / "proc");
    brave_.home = (root_ / "home").string();
    brave_.config_home = (root_ / "config").string();
    brave_.backups = (root_ / "settings" / "brave-backups").string();
    brave_.process_root = (root_ / "proc").string();
    brave_.uid = getuid();
    parent_ = GTK_WINDOW(gtk_window_new());
    gtk_window_present(parent_);
  }
  void TearDown() override {
    // `dialog_` is null once the dialog has closed itself, so only one that is still open is
    // destroyed here, and before its parent.
    if (dialog_) gtk_window_destroy(GTK_WINDOW(dialog_));
    gtk_window_destroy(parent_);
    fs::remove_all(root_);
  }
  // Writes one profile's Preferences and returns its path. The temporary stream closes at the end
  // of its statement, so the text is on disk before a scan can start. The folder "Default" is the
  // profile addressed as "Brave-Browser:Default".
  fs::path profile(const char* name, const std::string& prefs) {
    const fs::path at = root_ / "config" / "BraveSoftware" / "Brave-Browser" / name;
    fs::create_directories(at);
    std::ofstream(at / "Preferences", std::ios::binary) << prefs;
    return at / "Preferences";
  }
  void brave_runs(bool runs) {
    if (!runs) return (void)fs::remove_all(root_ / "proc" / "77");
    fs::create_directories(root_ / "proc" / "77");
    // The explicit length keeps the terminating NUL, as in a real cmdline file; built from the
    // literal alone, the string would stop after five bytes.
    std::ofstream(root_ / "proc" / "77" / "cmdline", std::ios::binary) << std::string("brave\0", 6);
  }
  void open() {
    dialog_ = BraveDialog::present_for(parent_, brave_, (root_ / "home" / "Downloads").string(),
                                       [this](const std::string& text) { done_ = text; });
    // Sets `dialog_` to null when the dialog goes away. The wait loops, TearDown and the tests'
    // checks for a closed dialog depend on this.
    g_object_add_weak_pointer(G_OBJECT(dialog_), reinterpret_cast<gpointer*>(&dialog_));
    wait_for_status_other_than("Checking native Brave profiles\u2026");
  }
  GtkLabel* status() { return label_with_role(); }
  // Finds the status line by its accessible role, since its text is what the tests compare and
  // changes all the time.
  GtkLabel* label_with_role() {
    std::vector<GtkLabel*> labels;
    collect(GTK_WIDGET(dialog_), GTK_TYPE_LABEL, labels);
    for (GtkLabel* l : labels)
      if (gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(l)) == GTK_ACCESSIBLE_ROLE_STATUS) return l;
    return nullptr;
  }
  std::string status_text() { return gtk_label_get_text(status()); }
  // Bounded: the jobs are a few file reads.
  void wait_for_status_other_than(const std::string& text) {
    // Up to 5000 rounds with a 1 ms sleep, so at least five seconds before giving up. `dialog_` is
    // tested before the text because an iteration may close the dialog, and reading the status
    // walks its widgets.
    for (int i = 0; i < 5000 && dialog_ && status_text() == text; ++i) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
  }
  void wait_until_closed_or_changed(const std::string& text) {
    for (int i = 0; i < 5000 && dialog_ && status_text() == text; ++i) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
  }
  std::vector<GtkCheckButton*> checks() {
    std::vector<GtkCheckButton*> out;
    collect(GTK_WIDGET(dialog_), GTK_TYPE_CHECK_BUTTON, out);
    return out;
  }
  // Matches by prefix, so "Work" is enough for a row whose label runs on with the browser name and
  // folder. A miss is recorded as a test failure and gives null.
  GtkCheckButton* check(const std::string& starts) {
    for (GtkCheckButton* c : checks())
      if (std::string(gtk_check_button_get_label(c)).starts_with(starts)) return c;
    ADD_FAILURE() << "no check " << starts;
    return nullptr;
  }
  GtkButton* button(const char* label) {
    std::vector<GtkButton*> buttons;
    collect(GTK_WIDGET(dialog_), GTK_TYPE_BUTTON, buttons);
    // Buttons without a text label, such as icon buttons, return null here, and a std::string must
    // not be built from null.
    for (GtkButton* b : buttons)
      if (gtk_button_get_label(b) != nullptr && std::string(gtk_button_get_label(b)) == label) return b;
    ADD_FAILURE() << "no button " << label;
    return nullptr;
  }
  // Presses a button and waits for the status line to change or the dialog to close.
  void press(const char* label) {
    // Read before the press, so that a change made during the press itself still ends the wait.
    const std::string before = status_text();
    ASSERT_TRUE(tw::testing::press(GTK_WIDGET(button(label))));
    wait_until_closed_or_changed(before);
  }
  fs::path root_;
  BraveIntegration brave_;
  GtkWindow* parent_ = nullptr;
  TwBraveDialog* dialog_ = nullptr;
  std::optional<std::string> done_;
};

TEST_F(BraveDialogTest, AppliesToTheCheckedProfilesAfterConsent) {
  const fs::path work = profile("Default", R"({"profile":{"name":"Work"}})");
  const fs::path home = profile("Profile 1", R"({"profile":{"name":"Home"},"download":{"prompt_for_download":true}})");
  brave_runs(true);
  open();
  EXPECT_EQ(status_text(), "Brave is running. Quit it completely, then Recheck.");
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(dialog_)));
  ASSERT_TRUE(check("Work \u00b7 Brave-Browser\nUses browser default"));
  EXPECT_TRUE(gtk_check_button_get_active(check("Home \u00b7 Brave-Browser\nUses browser default \u00b7 Asks")));

  press("Apply to Brave");
  EXPECT_EQ(status_text(), "Confirm the change using the checkbox.");
  gtk_check_button_set_active(check("Back up and update"), TRUE);
  press("Apply to Brave");
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(status_text(), (BraveError{BraveError::Kind::RunningOnApply, {}}.message()));
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(button("Apply to Brave"))));

  brave_runs(false);
  press("Recheck profiles");
  // The press returns at the first change of the status line, which may be only the "Checking"
  // text; this second wait carries on to the scan's result.
  wait_for_status_other_than("Checking native Brave profiles\u2026");
  EXPECT_EQ(status_text(), "Brave is closed. Select the profiles to update.");
  // With consent given but no row checked, the refusal must be about the selection.
  for (GtkCheckButton* c : {check("Work"), check("Home")}) gtk_check_button_set_active(c, FALSE);
  gtk_check_button_set_active(check("Back up and update"), TRUE);
  press("Apply to Brave");
  EXPECT_EQ(status_text(), "Select at least one profile.");
  for (GtkCheckButton* c : {check("Work"), check("Home")}) gtk_check_button_set_active(c, TRUE);
  press("Apply to Brave");
  EXPECT_EQ(done_, "Brave Downloads updated for 2 profiles.");
  EXPECT_EQ(dialog_, nullptr);
  std::ifstream in(work);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find((root_ / "home" / "Downloads").string()), std::string::npos) << text;
}

TEST_F(BraveDialogTest, RestoreTakesOneCheckedProfile) {
  const fs::path work = profile("Default", R"({"download":{"default_directory":"/old"}})");
  profile("Profile 1", R"({})");
  // Applies once without the dialog, so that the Default profile has an earlier setting to go back
  // to.
  ASSERT_TRUE(apply_brave_downloads(brave_, {"Brave-Browser:Default"}, (root_ / "home" / "Downloads").string(), false,
                                    true));
  open();
  gtk_check_button_set_active(check("Back up and update"), TRUE);
  // Both rows are still checked at this point, and restoring takes exactly one; unchecking
  // "Profile 1" below leaves only Default.
  press("Restore previous");
  EXPECT_EQ(status_text(), "Select one profile and confirm to restore its previous download setting.");
  gtk_check_button_set_active(check("Profile 1"), FALSE);
  press("Restore previous");
  EXPECT_EQ(done_, "Previous Brave download setting restored.");
  EXPECT_EQ(dialog_, nullptr);
  std::ifstream in(work);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The old folder is back, while an empty "savefile" object that the starting text did not have
  // stays behind.
  EXPECT_EQ(text, R"({"download":{"default_directory":"/old"},"savefile":{}})");
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Every control of the dialog is reached by Tab, in a ring: the profile rows and both check
// boxes as well as the buttons; Space on the consent box ticks it.
TEST_F(BraveDialogTest, TabReachesEveryControlAndSpaceTicksTheConsentBox) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TW_NEED_WINDOW_MANAGER(wm);
  profile("Default", R"({"profile":{"name":"Work"}})");
  open();
  ASSERT_NE(dialog_, nullptr);
  gtk_window_set_title(GTK_WINDOW(dialog_), "tw-brave-keys");
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog_)); }, 5000));
  ASSERT_TRUE(testing::xdotool("windowactivate " + testing::window_xid(GTK_WIDGET(dialog_))));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_window_is_active(GTK_WINDOW(dialog_)); }, 5000)) << "the dialog is not active";
  // The condition is never true, so this simply runs the main loop for 200 ms to let the focus
  // settle.
  testing::wait_for([] { return false; }, 200);
  std::vector<std::string> reached;
  // Focus may sit on a widget inside a control, so this climbs through the parents to the first
  // check box or button that has a label.
  const auto name_of = [](GtkWidget* w) -> std::string {
    for (; w != nullptr; w = gtk_widget_get_parent(w)) {
      if (GTK_IS_CHECK_BUTTON(w) && gtk_check_button_get_label(GTK_CHECK_BUTTON(w)) != nullptr)
        return gtk_check_button_get_label(GTK_CHECK_BUTTON(w));
      if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) != nullptr) return gtk_button_get_label(GTK_BUTTON(w));
    }
    return "";
  };
  // Where the focus starts, then each Tab, round past the buttons and back to the start.
  const auto focused = [&] {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(dialog_));
    const std::string name = name_of(focus);
    return name.empty() ? std::string(focus != nullptr ? G_OBJECT_TYPE_NAME(focus) : "(none)") : name.substr(0, 12);
  };
  reached.push_back(focused());
  // The starting point plus nine Tabs gives ten entries, enough for the seven controls and the
  // step back to the first.
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers Tab"));
    testing::wait_for([] { return false; }, 60);
    reached.push_back(focused());
  }
  std::string seen;
  for (const std::string& r : reached) seen += r + " | ";
  const std::vector<std::string> ring = {"Work \u00b7 Bra", "Recheck prof", "Ask where to", "Back up and ",
                                         "Cancel",        "Restore prev", "Apply to Bra"};
  ASSERT_GE(reached.size(), ring.size() + 1);
  // Runs one past the end on purpose: `reached[7]` is compared with `ring[0]`, which proves that
  // the focus wraps. Only the first six bytes count, so a multi-byte character cut in half still
  // compares equal.
  for (std::size_t i = 0; i <= ring.size(); ++i)
    EXPECT_TRUE(reached[i].starts_with(ring[i % ring.size()].substr(0, 6))) << "Tab went " << seen;
  // Back on the consent box, Space ticks it.
  for (int i = 0; i < 8 && !focused().starts_with("Back up"); ++i) {
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers Tab"));
    testing::wait_for([] { return false; }, 60);
  }
  // Nine Tabs end on the third control, 9 % 7 = 2, so one more normally reaches the consent box;
  // the limit of eight covers a full round.
  ASSERT_TRUE(focused().starts_with("Back up")) << seen;
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers space"));
  // The key comes through the X server, so the tick appears only after the main loop has handled
  // it.
  EXPECT_TRUE(testing::wait_for([&] { return gtk_check_button_get_active(check("Back up and update")); }, 2000));
}

}  // namespace
}  // namespace tw
