// The Open with dialog over applications found by GIO in the test's private data folder: its
// heading, its sections, and what Just once, Always and a typed command hand on.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-app/open_with/open_with_dialog.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init();
  return RUN_ALL_TESTS();
}

namespace tw {
namespace {

namespace fs = std::filesystem;

bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000) {
  const gint64 end = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

TEST(OpenWithHeadings, ByNameAndKind) {
  const struct {
    OpenWithSubject subject;
    const char* heading;
  } cases[] = {
      {{"", "report.final.PDF", false}, "Select an app to open this .PDF file"},
      {{"", ".bashrc", false}, "Select an app to open '.bashrc'"},
      {{"", "notes.", false}, "Select an app to open 'notes.'"},
      {{"", "README", false}, "Select an app to open 'README'"},
      {{"", "photos.d", true}, "Select an app to open this folder"},
  };
  for (const auto& c : cases) EXPECT_EQ(open_with_heading(c.subject), c.heading) << c.subject.name;
  EXPECT_EQ(open_with_heading({"", "notes.txt", false}, true), "Select a default app for .txt files");
  EXPECT_EQ(open_with_heading({"", "README", false}, true), "Select a default app for 'README'");
}

class OpenWith : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path apps = fs::path(g_get_user_data_dir()) / "applications";
    fs::create_directories(apps);
    for (const char* id : {"tw-viewer", "tw-editor", "io.orvalend.Tidewell"})
      std::ofstream(apps / (std::string(id) + ".desktop"))
          << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=/bin/true %f\nMimeType=text/plain;\n";
    std::ofstream(apps / "mimeinfo.cache")
        << "[MIME Cache]\ntext/plain=tw-viewer.desktop;tw-editor.desktop;io.orvalend.Tidewell.desktop;\n";
  }
  void SetUp() override {
    char* dir = g_dir_make_tmp("tw-open-with-XXXXXX", nullptr);
    dir_ = dir;
    g_free(dir);
    std::ofstream(dir_ / "notes.txt") << "text\n";
  }
  void TearDown() override {
    if (dialog_ != nullptr) gtk_window_destroy(GTK_WINDOW(dialog_));
    fs::remove_all(dir_);
  }
  TwOpenWithDialog* present(const std::string& name) {
    dialog_ = open_with_dialog::present_for(
        nullptr, {"file://" + (dir_ / name).string(), name, false},
        [this](const ResolvedChoice& choice, bool always, auto done) {
          launched.push_back(choice.app.id + (always ? " always " : " once ") + choice.file);
          done(std::optional<std::string>("opened"));
        },
        [this](const std::string& message) { reports.push_back(message); });
    g_object_add_weak_pointer(G_OBJECT(dialog_), reinterpret_cast<gpointer*>(&dialog_));
    return dialog_;
  }

  fs::path dir_;
  TwOpenWithDialog* dialog_ = nullptr;
  std::vector<std::string> launched;
  std::vector<std::string> reports;
};

TEST_F(OpenWith, ListsTheTypesApplicationsAndOpensTheChosenOneOnce) {
  TwOpenWithDialog* dialog = present("notes.txt");
  const auto& p = open_with_dialog::parts(dialog);
  EXPECT_STREQ(gtk_label_get_text(p.heading), "Select an app to open this .txt file");
  ASSERT_TRUE(wait_until([&] { return !open_with_dialog::row_ids(dialog, p.suggested_list).empty(); }));
  // The type's first application is its default; never this program.
  EXPECT_EQ(open_with_dialog::row_ids(dialog, p.default_list), std::vector<std::string>{"tw-viewer.desktop"});
  EXPECT_EQ(open_with_dialog::row_ids(dialog, p.suggested_list), std::vector<std::string>{"tw-editor.desktop"});
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(p.default_heading)));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(p.just_once_button)));
  gtk_list_box_select_row(p.default_list, gtk_list_box_get_row_at_index(p.default_list, 0));
  ASSERT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(p.just_once_button)));
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(p.always_button)));
  g_signal_emit_by_name(p.just_once_button, "clicked");
  g_signal_emit_by_name(p.just_once_button, "clicked");  // a second answer while busy does nothing
  ASSERT_TRUE(wait_until([&] { return dialog_ == nullptr; }));
  EXPECT_EQ(launched, std::vector<std::string>{"tw-viewer.desktop once " + (dir_ / "notes.txt").string()});
  EXPECT_EQ(reports, std::vector<std::string>{"opened"});
}

TEST_F(OpenWith, AFileWithoutAnExtensionOffersNoAlways) {
  std::ofstream(dir_ / "README") << "text\n";
  TwOpenWithDialog* dialog = present("README");
  const auto& p = open_with_dialog::parts(dialog);
  ASSERT_TRUE(wait_until([&] { return !open_with_dialog::row_ids(dialog, p.suggested_list).empty(); }));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(p.always_button)));
  // Ticking Run in terminal lets the terminal be kept open.
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(p.keep_open_check)));
  gtk_check_button_set_active(p.terminal_check, TRUE);
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(p.keep_open_check)));
  g_signal_emit_by_name(p.cancel_button, "clicked");
  ASSERT_TRUE(wait_until([&] { return dialog_ == nullptr; }));
  EXPECT_TRUE(launched.empty());
  EXPECT_TRUE(reports.empty());
}

TEST_F(OpenWith, ATypedCommandRunsInPlaceOfAnApplication) {
  const fs::path log = dir_ / "ran.log";
  TwOpenWithDialog* dialog = present("notes.txt");
  const auto& p = open_with_dialog::parts(dialog);
  g_signal_emit_by_name(p.custom_command_button, "clicked");
  ASSERT_TRUE(gtk_widget_get_visible(GTK_WIDGET(p.command_box)));
  gtk_editable_set_text(GTK_EDITABLE(p.command_entry),
                        ("/bin/sh -c 'echo \"$1\" > " + log.string() + "' sh %f").c_str());
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(p.always_button)));
  g_signal_emit_by_name(p.command_entry, "activate");
  ASSERT_TRUE(wait_until([&] { return dialog_ == nullptr; }));
  EXPECT_EQ(reports, std::vector<std::string>{"Ran the command."});
  ASSERT_TRUE(wait_until([&] { return fs::exists(log) && fs::file_size(log) > 0; }));
  EXPECT_TRUE(launched.empty());
}

TEST_F(OpenWith, SetDefaultNamesTheChosenApplicationInItsTarget) {
  GtkLabel* target = GTK_LABEL(g_object_ref_sink(gtk_label_new("old")));
  dialog_ = open_with_dialog::present_with_target(nullptr, {"file://" + (dir_ / "notes.txt").string(), "notes.txt", false},
                                                  [this](const std::string& m) { reports.push_back(m); }, target);
  g_object_add_weak_pointer(G_OBJECT(dialog_), reinterpret_cast<gpointer*>(&dialog_));
  TwOpenWithDialog* dialog = dialog_;
  const auto& p = open_with_dialog::parts(dialog);
  EXPECT_STREQ(gtk_label_get_text(p.heading), "Select a default app for .txt files");
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(p.just_once_button)));
  EXPECT_STREQ(gtk_button_get_label(p.always_button), "Set default");
  ASSERT_TRUE(wait_until([&] { return !open_with_dialog::row_ids(dialog, p.suggested_list).empty(); }));
  gtk_list_box_select_row(p.suggested_list, gtk_list_box_get_row_at_index(p.suggested_list, 0));
  ASSERT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(p.always_button)));
  g_signal_emit_by_name(p.always_button, "clicked");
  ASSERT_TRUE(wait_until([&] { return dialog_ == nullptr; }));
  EXPECT_STREQ(gtk_label_get_text(target), "tw-editor");
  GAppInfo* chosen = g_app_info_get_default_for_type("text/plain", FALSE);
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(g_app_info_get_id(chosen), "tw-editor.desktop");
  g_object_unref(chosen);
  g_object_unref(target);
}

}  // namespace
}  // namespace tw
