// The About page on a page of its own: the update row's status line following the updates, and
// the passwordless row, present only for a build that installs its own updates, held while its
// change runs.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/settings_page/about.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/tests/window/settings_pointer.hpp"
#include "tw-app/update/dialog.hpp"
#include "tw-app/update/updates.hpp"
#include "tw-core/update/version.hpp"

namespace tw {
namespace {

const char* const kPasswordless = "Install updates without asking for a password";

TEST(UpdateDetailText, SaysWhatRunsAndWhatTheUpdatesFound) {
  const Version running{2, 1, 3};
  UpdateStatus idle;
  UpdateStatus available;
  available.kind = UpdateStatusKind::Available;
  available.current = {2, 1, 3};
  available.latest = {2, 2, 0};
  UpdateStatus current;
  current.kind = UpdateStatusKind::UpToDate;
  current.current = {2, 1, 3};
  UpdateStatus failed;
  failed.kind = UpdateStatusKind::CheckFailed;
  failed.message = "GitHub did not answer.";
  const struct {
    UpdateStatus status;
    std::string text;
  } cases[] = {
      {idle, "Installed: 2.1.3. Look for a newer Tidewell release."},
      {available, "Tidewell 2.2.0 is available. Installed: 2.1.3."},
      {current, "Installed: 2.1.3\nTidewell is up to date."},
      {failed, "Installed: 2.1.3\nGitHub did not answer."},
  };
  for (const auto& c : cases) EXPECT_EQ(update_row_status_text(c.status, running), c.text);
}

class AboutPage : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("tw-about-XXXXXX", nullptr);
    folder_ = dir;
    g_free(dir);
    support_.rule_template = folder_ / "install-update.rules";
    support_.rule = folder_ / "rules.d" / "60-install-update.rules";
    support_.marker = folder_ / "install-updates-without-password";
    support_.helper = folder_ / "helper";
  }
  void TearDown() override {
    if (window_ != nullptr) gtk_window_destroy(window_);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  void open(bool passwordless) {
    window_ = GTK_WINDOW(gtk_window_new());
    page_ = TW_SETTINGS_PAGE(g_object_new(TW_TYPE_SETTINGS_PAGE, nullptr));
    SettingsContext context;
    context.preferences = [] { return Preferences{}; };
    context.change_preferences = [](PreferencesPatch, std::function<void(const SettingsSaveResult&)> done) { done({}); };
    context.updates = Ref<GObject>::share(G_OBJECT(updates_.get()));
    if (passwordless) context.passwordless = support_;
    context.set_passwordless = [this](const PasswordlessSupport&, bool enable,
                                      std::function<void(bool, bool)> done) {
      requests_.push_back(enable);
      pending_ = std::move(done);
    };
    SettingsPage::bind(page_, std::move(context));
    g_signal_connect(page_, "message", G_CALLBACK(+[](TwSettingsPage*, const char* text, gpointer data) {
                       static_cast<std::vector<std::string>*>(data)->push_back(text);
                     }),
                     &messages_);
    SettingsPage::build_pages(page_);
    gtk_window_set_child(window_, GTK_WIDGET(page_));
  }
  // The rows of the Updates group, by title, and the row with the title.
  TwSettingRow* row(const std::string& title) const {
    std::vector<GtkWidget*> stack{GTK_WIDGET(SettingsNavigation::section_of(page_, SettingsCategory::About))};
    while (!stack.empty()) {
      GtkWidget* widget = stack.back();
      stack.pop_back();
      if (GTK_IS_LABEL(widget) && title == gtk_label_get_text(GTK_LABEL(widget)))
        if (GtkWidget* found = gtk_widget_get_ancestor(widget, TW_TYPE_SETTING_ROW)) return TW_SETTING_ROW(found);
      for (GtkWidget* c = gtk_widget_get_last_child(widget); c != nullptr; c = gtk_widget_get_prev_sibling(c))
        stack.push_back(c);
    }
    return nullptr;
  }
  GtkSwitch* passwordless_switch() const {
    TwSettingRow* found = row(kPasswordless);
    if (found == nullptr) return nullptr;
    return GTK_SWITCH(gtk_widget_get_first_child(GTK_WIDGET(SettingRow::control_slot(found))));
  }
  void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  std::filesystem::path folder_;
  PasswordlessSupport support_;
  Ref<TwUpdates> updates_ = Updates::create();
  GtkWindow* window_ = nullptr;
  TwSettingsPage* page_ = nullptr;
  std::vector<bool> requests_;
  std::function<void(bool, bool)> pending_;
  std::vector<std::string> messages_;
};

TEST_F(AboutPage, TheUpdateRowFollowsTheUpdatesAndABuildThatCannotInstallHasNoPasswordlessRow) {
  open(false);
  TwSettingRow* check = row("Check for updates");
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(SettingRow::optional_label(check), update_row_status_text(UpdateStatus{}, builtin_version()));
  UpdateStatus available;
  available.kind = UpdateStatusKind::Available;
  available.current = builtin_version();
  available.latest = {99, 0, 0};
  Updates::of(updates_.get()).set_status(available);
  EXPECT_EQ(SettingRow::optional_label(check), "Tidewell 99.0.0 is available. Installed: " + builtin_version().text() + ".");
  EXPECT_EQ(row(kPasswordless), nullptr);
  EXPECT_NE(row("Check for updates automatically"), nullptr);
}

// The page's handler on the application's updates goes with the page.
TEST_F(AboutPage, AClosedPageNoLongerHearsTheUpdates) {
  open(false);
  const guint signal = g_signal_lookup("state-changed", TW_TYPE_UPDATES);
  EXPECT_TRUE(g_signal_has_handler_pending(updates_.get(), signal, 0, FALSE));
  gtk_window_destroy(window_);
  window_ = nullptr;
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_FALSE(g_signal_has_handler_pending(updates_.get(), signal, 0, FALSE));
  UpdateStatus checking;
  checking.kind = UpdateStatusKind::Checking;
  Updates::of(updates_.get()).set_status(checking);
}

TEST_F(AboutPage, ThePasswordlessSwitchShowsTheSystemsStateAndIsHeldWhileItsChangeRuns) {
  write(support_.rule, "rule");
  open(true);
  GtkSwitch* control = passwordless_switch();
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(gtk_switch_get_active(control));

  ASSERT_TRUE(testing::show_with_keyboard(window_));
  ASSERT_TRUE(testing::pick_category(page_, SettingsCategory::About));
  ASSERT_TRUE(testing::flip_in_sight(GTK_WIDGET(control)));
  EXPECT_EQ(requests_, std::vector<bool>{false});
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(control)));
  // A refresh meanwhile leaves the switch as the change left it.
  SettingsPage::reload_values(page_);
  EXPECT_FALSE(gtk_switch_get_active(control));
  // The administrator refused: the system still has it on, and the page says so.
  std::function<void(bool, bool)> done = std::move(pending_);
  done(true, true);
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(control)));
  EXPECT_TRUE(gtk_switch_get_active(control));
  EXPECT_EQ(messages_, std::vector<std::string>{"Install updates without asking for a password could not be changed."});
  EXPECT_EQ(requests_.size(), 1U);  // setting the switch back asked for nothing

  std::filesystem::remove(support_.rule);
  SettingsPage::reload_values(page_);
  EXPECT_FALSE(gtk_switch_get_active(control));
  EXPECT_EQ(requests_.size(), 1U);
}

}  // namespace
}  // namespace tw
