// The Sharing tab over a stand-in `net` that keeps its shares in a file and logs its runs.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tw-app/properties/properties_window.hpp"
#include "tw-app/properties/sharing_panel.hpp"
#include "tw-app/tests/properties/widget_queries.hpp"
#include "tw-app/tests/support/press.hpp"

namespace fs = std::filesystem;

namespace tw {
namespace {

// Walks the tree depth first, parent before children, so indexes into out follow the order of the
// widgets. Subtypes match as well. T must be the C type belonging to type, since the cast relies
// on that check alone; out is appended to, not cleared.
template <typename T>
void collect(GtkWidget* root, GType type, std::vector<T*>& out) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) out.push_back(reinterpret_cast<T*>(root));
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    collect(c, type, out);
}

// Runs the tab against a shell script in a temporary directory. The script keeps its state in the
// shares file beside it, so a test can see a change both in the log of runs and in what the tab
// reads back.
class SharingPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-sharing-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "Docs");
    program_ = (dir_ / "net").string();
    // "info" prints the shares file; "delete" empties it; every run is logged.
    std::ofstream(program_) << "#!/bin/sh\n"
                               "d=$(dirname \"$0\")\n"
                               "echo \"$*\" >> \"$d/runs\"\n"
                               "case \"$2\" in\n"
                               "  info) cat \"$d/shares\" 2>/dev/null; exit 0;;\n"
                               "  delete) : > \"$d/shares\"; exit 0;;\n"
                               "  add) printf '[%s]\\npath=%s\\n' \"$3\" \"$4\" > \"$d/shares\"; exit 0;;\n"
                               "esac\n";
    // Comes after the statement that wrote the script, whose temporary stream is closed by then; a
    // file still open for writing could not be executed.
    fs::permissions(program_, fs::perms(0755));
    // The listed path ends in a slash while show passes the folder without one, so the two must
    // still be matched as the same folder. Everyone:R grants reading only, which the dialog shows
    // as its third check.
    std::ofstream(dir_ / "shares") << "[docs]\npath=" << (dir_ / "Docs").string() << "/\nusershare_acl=Everyone:R\n";
  }
  void TearDown() override {
    for (GtkWindow* w : windows_) gtk_window_destroy(w);
    fs::remove_all(dir_);
  }
  // Takes the program as a parameter so that a test can also name one that does not exist.
  GtkWindow* show(const std::string& program) {
    auto* window = GTK_WINDOW(PropertiesWindow::create("Docs Properties", std::nullopt, nullptr));
    SharingPage page = build_sharing_tab(program, (dir_ / "Docs").string());
    PropertiesWindow::append_tab(window, "sharing", "Sharing", page.page);
    windows_.push_back(window);
    gtk_window_present(window);
    return window;
  }
  // One line per run with its arguments joined by spaces; empty as long as nothing has run.
  std::string runs() {
    std::ifstream in(dir_ / "runs");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
  std::string program_;
  std::vector<GtkWindow*> windows_;
};

TEST_F(SharingPanel, ASharedFolderShowsItsPathAndStopsBeingShared) {
  GtkWindow* window = show(program_);
  GtkWidget* page = PropertiesWindow::page_named(window, "sharing");
  // The newlines around the word matter: "Not Shared" contains "Shared" but not as a whole line.
  ASSERT_TRUE(wait_until([&] { return texts_of(page).find("\nShared\n") != std::string::npos; })) << texts_of(page);
  // The network path uses the share's name, "docs", and not the folder's name, "Docs".
  EXPECT_NE(texts_of(page).find("\\\\" + std::string(g_get_host_name()) + "\\docs"), std::string::npos);
  std::vector<GtkButton*> buttons;
  collect(page, GTK_TYPE_BUTTON, buttons);
  ASSERT_FALSE(buttons.empty());
  ASSERT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(buttons[0])));
  tw::testing::press(GTK_WIDGET(buttons[0]));

  GtkWindow* dialog = nullptr;
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    Ref<GObject> item = adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
    // A window without a title gives null, which a string_view must not be built from, hence the
    // empty string.
    if (std::string_view(gtk_window_get_title(GTK_WINDOW(item.get())) ?: "") == "Advanced Sharing")
      dialog = GTK_WINDOW(item.get());
  }
  ASSERT_NE(dialog, nullptr);
  std::vector<GtkCheckButton*> checks;
  collect(GTK_WIDGET(dialog), GTK_TYPE_CHECK_BUTTON, checks);
  ASSERT_EQ(checks.size(), 3u);
  // Check 0 turns sharing on and off, and the others depend on it.
  EXPECT_TRUE(gtk_check_button_get_active(checks[0]));
  EXPECT_TRUE(gtk_check_button_get_active(checks[2])) << "others can only read";
  GtkButton* apply = PropertiesWindow::buttons(dialog).apply;
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(apply)));
  // Spaces of any kind around the name are no change, and never reach `net`.
  std::vector<GtkEntry*> entries;
  collect(GTK_WIDGET(dialog), GTK_TYPE_ENTRY, entries);
  ASSERT_FALSE(entries.empty());
  ASSERT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entries[0])), "docs");
  // A no-break space in front and an ideographic space behind, neither of which is ASCII, so
  // trimming only ASCII blanks would turn Apply on here.
  gtk_editable_set_text(GTK_EDITABLE(entries[0]), "\u00a0docs\u3000");
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(apply)));
  gtk_check_button_set_active(checks[0], FALSE);
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(apply)));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(checks[1]))) << "settings are off while not shared";
  std::optional<ApplyOutcome> outcome;
  PropertiesWindow::apply_changes(dialog, [&](ApplyOutcome o) { outcome = std::move(o); });
  ASSERT_TRUE(wait_until([&] { return outcome.has_value(); }));
  EXPECT_TRUE(outcome->has_value());
  // The name must match the listed one exactly, although the entry still holds the padded text.
  EXPECT_NE(runs().find("usershare delete docs"), std::string::npos) << runs();
  // The delete run empties the shares file, so the tab has to show the new state in both places,
  // the status and the network path.
  EXPECT_TRUE(wait_until([&] { return texts_of(page).find("\nNot Shared\nNetwork Path:\nNot Shared\n") != std::string::npos; }))
      << texts_of(page);
}

TEST_F(SharingPanel, WithoutNetTheTabSaysSoAndItsButtonsStayOff) {
  GtkWindow* window = show((dir_ / "missing-net").string());
  GtkWidget* page = PropertiesWindow::page_named(window, "sharing");
  // The message is waited for because the tab may learn only after it is shown that the program
  // cannot be run.
  ASSERT_TRUE(wait_until([&] {
    return texts_of(page).find("Folder sharing needs Samba, and its net command is not installed.") != std::string::npos;
  }));
  std::vector<GtkButton*> buttons;
  collect(page, GTK_TYPE_BUTTON, buttons);
  for (GtkButton* b : buttons) EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(b)));
  // The root has no last component, so the name is empty; in the next case the trailing slash is
  // ignored and "Docs" remains.
  EXPECT_EQ(shared_folder_name("/"), "");
  EXPECT_EQ(shared_folder_name("/home/u/Docs/"), "Docs");
}

}  // namespace
}  // namespace tw
