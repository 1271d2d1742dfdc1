// The Open with dialog over applications found by GIO in the test's private data folder: its
// heading, its sections, and what Just once, Always and a typed command hand on.
#include <dlfcn.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/dialog/window.hpp"
#include "tw-app/integration/type_applications.hpp"
#include "tw-app/open_with/open_with_dialog.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/ui_wait.hpp"

namespace {

// While closed, every look at the installed applications waits on its worker until the test
// lets it pass, so that a person's click can come before the listing of every application.
struct ListingGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool closed = false;
  int waiting = 0;
  int passes = 0;
};

ListingGate& listing_gate() {
  static ListingGate gate;
  return gate;
}

}  // namespace

extern "C" GList* g_app_info_get_all() {
  using List = GList* (*)();
  static const List real = reinterpret_cast<List>(dlsym(RTLD_NEXT, "g_app_info_get_all"));
  ListingGate& gate = listing_gate();
  {
    std::unique_lock lock(gate.mutex);
    ++gate.waiting;
    gate.changed.wait(lock, [&] { return !gate.closed || gate.passes > 0; });
    if (gate.closed) --gate.passes;
    --gate.waiting;
  }
  return real();
}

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
    for (const char* id : {"tw-viewer", "tw-editor", "io.orvalend.Development"})
      std::ofstream(apps / (std::string(id) + ".desktop"))
          << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=/bin/true %f\nMimeType=text/plain;\n";
    // Registered for no type: listed only among every application.
    std::ofstream(apps / "tw-other.desktop") << "[Desktop Entry]\nType=Application\nName=tw-other\nExec=/bin/true %f\n";
    std::ofstream(apps / "mimeinfo.cache")
        << "[MIME Cache]\ntext/plain=tw-viewer.desktop;tw-editor.desktop;io.orvalend.Development.desktop;\n";
    // Two names that differ in their letters only once lower-cased as a reader would.
    for (const auto& [id, name] : {std::pair<const char*, const char*>{"tw-apfel.desktop", "Äpfel"}, {"tw-ab.desktop", "äb"},
                                   {"tw-strasse.desktop", "Straße"}})
      std::ofstream(apps / id) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=/bin/true %f\n";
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
  // The current default is proposed and has the focus.
  GtkListBoxRow* proposed = gtk_list_box_get_selected_row(p.default_list);
  ASSERT_NE(proposed, nullptr);
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(dialog)), GTK_WIDGET(proposed));
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(p.just_once_button)));
  gtk_list_box_select_row(p.default_list, gtk_list_box_get_row_at_index(p.default_list, 0));
  ASSERT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(p.just_once_button)));
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(p.always_button)));
  // A double click: the second answer, while busy, does nothing.
  ASSERT_TRUE(testing::press(GTK_WIDGET(p.just_once_button), std::nullopt, 2));
  ASSERT_TRUE(wait_until([&] { return dialog_ == nullptr; }));
  EXPECT_EQ(launched, std::vector<std::string>{"tw-viewer.desktop once " + (dir_ / "notes.txt").string()});
  EXPECT_EQ(reports, std::vector<std::string>{"opened"});
}

// "Choose an app on your PC", "Find an app in Software" and "Use a custom command…" stand side by
// side under the lists, in that order.
TEST_F(OpenWith, TheLinksUnderTheListsStandInOneRow) {
  TwOpenWithDialog* dialog = present("notes.txt");
  const auto& p = open_with_dialog::parts(dialog);
  ASSERT_TRUE(wait_until([&] { return !open_with_dialog::row_ids(dialog, p.suggested_list).empty(); }));
  ASSERT_TRUE(wait_until([&] {
    return gtk_widget_get_mapped(GTK_WIDGET(p.custom_command_button)) &&
           gtk_widget_get_width(GTK_WIDGET(p.custom_command_button)) > 0;
  }));
  std::vector<GtkWidget*> links{GTK_WIDGET(p.choose_program_button)};
  if (GtkWidget* software = GTK_WIDGET(open_with_dialog::find_software_button(dialog)); gtk_widget_get_visible(software))
    links.push_back(software);
  links.push_back(GTK_WIDGET(p.custom_command_button));
  std::vector<graphene_point_t> at;
  const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
  for (GtkWidget* link : links) {
    graphene_point_t point;
    ASSERT_TRUE(gtk_widget_compute_point(link, GTK_WIDGET(dialog), &origin, &point));
    at.push_back(point);
  }
  for (std::size_t i = 1; i < at.size(); ++i) {
    EXPECT_FLOAT_EQ(at[i].y, at[0].y) << "link " << i << " stands on the first one's line";
    EXPECT_GT(at[i].x, at[i - 1].x) << "link " << i << " follows the one before it";
  }
}

// The dialog is its template: the whole window drags it and draws no title bar of its own, and
// its status line is announced as a status.
TEST_F(OpenWith, TheDialogIsBuiltFromItsTemplate) {
  TwOpenWithDialog* dialog = present("notes.txt");
  GtkWindow* window = GTK_WINDOW(dialog);
  EXPECT_STREQ(gtk_window_get_title(window), "Open with");
  EXPECT_TRUE(gtk_window_get_modal(window));
  EXPECT_FALSE(gtk_window_get_resizable(window));
  for (const char* style : {"tw", "tw-dialog"}) EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(window), style)) << style;
  GtkWidget* bar = gtk_window_get_titlebar(window);
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(bar));
  EXPECT_TRUE(GTK_IS_WINDOW_HANDLE(gtk_window_get_child(window)));
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(open_with_dialog::error_label(dialog))),
            GTK_ACCESSIBLE_ROLE_STATUS);
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(window)), GTK_ACCESSIBLE_ROLE_DIALOG);
}

TEST_F(OpenWith, AFileWithoutAnExtensionOffersNoAlways) {
  std::ofstream(dir_ / "README") << "text\n";
  TwOpenWithDialog* dialog = present("README");
  const auto& p = open_with_dialog::parts(dialog);
  ASSERT_TRUE(wait_until([&] { return !open_with_dialog::row_ids(dialog, p.suggested_list).empty(); }));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(p.always_button)));
  // Ticking Run in terminal, under a custom command, lets the terminal be kept open.
  ASSERT_TRUE(testing::press(GTK_WIDGET(p.custom_command_button)));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(p.keep_open_check)));
  ASSERT_TRUE(testing::set_ticked(GTK_WIDGET(p.terminal_check), true));
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(p.keep_open_check)));
  ASSERT_TRUE(testing::press(GTK_WIDGET(p.cancel_button)));
  ASSERT_TRUE(wait_until([&] { return dialog_ == nullptr; }));
  EXPECT_TRUE(launched.empty());
  EXPECT_TRUE(reports.empty());
}

TEST_F(OpenWith, ATypedCommandRunsInPlaceOfAnApplication) {
  const fs::path log = dir_ / "ran.log";
  TwOpenWithDialog* dialog = present("notes.txt");
  const auto& p = open_with_dialog::parts(dialog);
  ASSERT_TRUE(testing::press(GTK_WIDGET(p.custom_command_button)));
  ASSERT_TRUE(gtk_widget_get_visible(GTK_WIDGET(p.command_box)));
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(p.command_entry), "/bin/sh -c 'echo \"$1\" > " + log.string() + "' sh %f"));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(p.always_button)));
  ASSERT_TRUE(testing::press_keys("Return"));
  ASSERT_TRUE(wait_until([&] { return dialog_ == nullptr; }));
  EXPECT_EQ(reports, std::vector<std::string>{"Ran the command."});
  ASSERT_TRUE(wait_until([&] { return fs::exists(log) && fs::file_size(log) > 0; }));
  EXPECT_TRUE(launched.empty());
}

// Nothing is registered for the item's type: More apps opens by itself with every application.
TEST_F(OpenWith, ATypeWithoutApplicationsListsEveryAppUnderMoreApps) {
  std::ofstream(dir_ / "blob.twunknown", std::ios::binary) << std::string("\x00\x01\x02\xff", 4);
  TwOpenWithDialog* dialog = present("blob.twunknown");
  const auto& p = open_with_dialog::parts(dialog);
  ASSERT_TRUE(wait_until([&] { return !open_with_dialog::row_ids(dialog, p.more_list).empty(); }));
  EXPECT_TRUE(gtk_expander_get_expanded(p.more_expander));
  const auto more = open_with_dialog::row_ids(dialog, p.more_list);
  EXPECT_NE(std::ranges::find(more, "tw-other.desktop"), more.end());
  EXPECT_EQ(std::ranges::find(more, "io.orvalend.Development.desktop"), more.end()) << "this program";
  // By the names lower-cased letter by letter: "äb" before "Äpfel".
  const auto ab = std::ranges::find(more, "tw-ab.desktop"), apfel = std::ranges::find(more, "tw-apfel.desktop");
  ASSERT_NE(ab, more.end());
  ASSERT_NE(apfel, more.end());
  EXPECT_LT(ab, apfel);
  EXPECT_EQ(gtk_list_box_get_selected_row(p.more_list), nullptr) << "no default to propose";
}

// The filter ignores case and keeps blanks; a filter that keeps nothing says so in a row that
// cannot be chosen.
TEST_F(OpenWith, TheFilterKeepsMatchingNamesAndSaysWhenNoneMatch) {
  TwOpenWithDialog* dialog = present("notes.txt");
  const auto& p = open_with_dialog::parts(dialog);
  open_with_dialog::apply_window_preferences(dialog, true, true);  // the window shows the search field
  ASSERT_TRUE(wait_until([&] { return !open_with_dialog::row_ids(dialog, p.suggested_list).empty(); }));
  const struct {
    const char* filter;
    std::vector<std::string> defaults, suggested;
    const char* empty_text;
  } cases[] = {
      {"TW-ED", {}, {"tw-editor.desktop"}, nullptr},
      {"viewer", {"tw-viewer.desktop"}, {}, nullptr},
      {"  tw", {}, {}, "No matching installed applications."},
      {"", {"tw-viewer.desktop"}, {"tw-editor.desktop"}, nullptr},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(testing::type_into(GTK_WIDGET(p.filter_entry), c.filter));
    EXPECT_EQ(open_with_dialog::row_ids(dialog, p.default_list), c.defaults) << c.filter;
    EXPECT_EQ(open_with_dialog::row_ids(dialog, p.suggested_list), c.suggested) << c.filter;
    GtkListBoxRow* first = gtk_list_box_get_row_at_index(p.suggested_list, 0);
    if (c.empty_text == nullptr) continue;
    ASSERT_NE(first, nullptr) << c.filter;
    EXPECT_FALSE(gtk_list_box_row_get_selectable(first));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_list_box_row_get_child(first))), c.empty_text);
  }
}

// The filter and the names are lower-cased, not case-folded: "ss" does not find "Straße". A row
// lays its icon and names out 12 px apart, and an application without an icon shows the
// program's apps glyph.
TEST_F(OpenWith, NamesAreLowerCasedAndAnAppWithoutAnIconShowsTheAppsGlyph) {
  std::ofstream(dir_ / "blob.twunknown", std::ios::binary) << std::string("\x00\x01\x02\xff", 4);
  TwOpenWithDialog* dialog = present("blob.twunknown");
  const auto& p = open_with_dialog::parts(dialog);
  ASSERT_TRUE(wait_until([&] { return !open_with_dialog::row_ids(dialog, p.more_list).empty(); }));
  const std::vector<std::string> strasse{"tw-strasse.desktop"};
  const struct {
    const char* filter;
    std::vector<std::string> more;
  } cases[] = {{"ss", {}}, {"SS", {}}, {"ß", strasse}, {"STRAßE", strasse}, {"straße", strasse}};
  for (const auto& c : cases) {
    gtk_editable_set_text(GTK_EDITABLE(p.filter_entry), c.filter);
    EXPECT_EQ(open_with_dialog::row_ids(dialog, p.more_list), c.more) << c.filter;
  }
  gtk_editable_set_text(GTK_EDITABLE(p.filter_entry), "straße");
  GtkListBoxRow* row = gtk_list_box_get_row_at_index(p.more_list, 0);
  ASSERT_NE(row, nullptr);
  GtkWidget* box = gtk_list_box_row_get_child(row);
  ASSERT_TRUE(GTK_IS_BOX(box));
  EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(box)), 12);
  GtkWidget* icon = gtk_widget_get_first_child(box);
  ASSERT_TRUE(GTK_IS_IMAGE(icon));
  EXPECT_TRUE(gtk_widget_has_css_class(icon, "glyph"));
  EXPECT_EQ(gtk_image_get_pixel_size(GTK_IMAGE(icon)), 24);
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(icon)), GTK_ACCESSIBLE_ROLE_PRESENTATION);
  EXPECT_EQ(gtk_widget_get_halign(icon), GTK_ALIGN_CENTER);
  EXPECT_EQ(gtk_widget_get_valign(icon), GTK_ALIGN_CENTER);
}

// A file chosen from disk: a program becomes the typed command, an installed application's
// launcher is selected (after the full listing it waits for), anything else is refused.
TEST_F(OpenWith, AFileChosenFromDiskIsAProgramALauncherOrRefused) {
  const fs::path tool = dir_ / "tool.sh";
  std::ofstream(tool) << "#!/bin/sh\n";
  fs::permissions(tool, fs::perms::owner_all);
  const fs::path stray = dir_ / "stray.desktop";
  std::ofstream(stray) << "[Desktop Entry]\nType=Application\nName=stray\nExec=/bin/true\n";
  TwOpenWithDialog* dialog = present("notes.txt");
  const auto& p = open_with_dialog::parts(dialog);
  const auto status = [&] {
    return gtk_widget_get_visible(GTK_WIDGET(open_with_dialog::error_label(dialog)))
               ? std::string(gtk_label_get_text(open_with_dialog::error_label(dialog)))
               : std::string();
  };
  // Chosen while the first listing still runs: it waits for the listing of every application.
  open_with_dialog::choose_program_file(dialog, (fs::path(g_get_user_data_dir()) / "applications" / "tw-other.desktop").string());
  ASSERT_TRUE(wait_until([&] { return gtk_list_box_get_selected_row(p.more_list) != nullptr; }));
  EXPECT_TRUE(gtk_expander_get_expanded(p.more_expander));
  const auto more = open_with_dialog::row_ids(dialog, p.more_list);
  const int at = gtk_list_box_row_get_index(gtk_list_box_get_selected_row(p.more_list));
  ASSERT_GE(at, 0);
  EXPECT_EQ(more.at(static_cast<std::size_t>(at)), "tw-other.desktop");
  EXPECT_EQ(gtk_list_box_get_selected_row(p.default_list), nullptr);

  const struct {
    std::optional<std::string> path;
    const char* refusal;
  } refused[] = {
      {std::nullopt, "Choose a program file or an app launcher (.desktop)."},
      {(dir_ / "notes.txt").string(), "Choose a program file or an app launcher (.desktop)."},
      {stray.string(), "That app launcher is not installed."},
  };
  for (const auto& c : refused) {
    open_with_dialog::choose_program_file(dialog, c.path);
    EXPECT_TRUE(wait_until([&] { return status() == c.refusal; })) << c.path.value_or("none") << ": " << status();
  }

  open_with_dialog::choose_program_file(dialog, tool.string());
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(GTK_WIDGET(p.command_box)); }));
  EXPECT_EQ(gtk_editable_get_text(GTK_EDITABLE(p.command_entry)), "'" + tool.string() + "'");
  EXPECT_EQ(status(), "");
  for (GtkListBox* list : {p.default_list, p.suggested_list, p.more_list})
    EXPECT_EQ(gtk_list_box_get_selected_row(list), nullptr);
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(p.just_once_button)));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(p.always_button)));
  // Choosing an application again puts the command away.
  gtk_list_box_select_row(p.default_list, gtk_list_box_get_row_at_index(p.default_list, 0));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(p.command_box)));
}

// A launcher chosen from disk before every application is listed is the answer once the listing
// brings it, even when "Use a custom command…" was opened meanwhile: the command is put away.
TEST_F(OpenWith, ALauncherPickedUpByTheFullListingPutsACommandAway) {
  TwOpenWithDialog* dialog = present("notes.txt");
  const auto& p = open_with_dialog::parts(dialog);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(dialog)));
  GtkWidget* custom = GTK_WIDGET(p.custom_command_button);
  ASSERT_TRUE(gtk_widget_get_mapped(custom) && gtk_widget_is_sensitive(custom));
  // Opened again whatever the test's outcome, so that no worker waits for ever.
  struct HeldListings {
    HeldListings() { set(true); }
    ~HeldListings() { set(false); }
    static int waiting() {
      std::lock_guard lock(listing_gate().mutex);
      return listing_gate().waiting;
    }
    // One pass for each look that waits, never one ahead of it.
    static void pass_waiting() {
      {
        std::lock_guard lock(listing_gate().mutex);
        listing_gate().passes = listing_gate().waiting;
      }
      listing_gate().changed.notify_all();
    }
    static void set(bool closed) {
      {
        std::lock_guard lock(listing_gate().mutex);
        listing_gate().closed = closed;
        listing_gate().passes = 0;
      }
      listing_gate().changed.notify_all();
    }
  } gate;
  open_with_dialog::choose_program_file(dialog, (fs::path(g_get_user_data_dir()) / "applications" / "tw-other.desktop").string());
  // The launcher waits for the listing of every application, which opening More apps starts;
  // the looks before it (the launcher's own check) go through.
  ASSERT_TRUE(wait_until([&] {
    if (gtk_expander_get_expanded(p.more_expander)) return true;
    HeldListings::pass_waiting();
    return false;
  }));
  ASSERT_TRUE(wait_until([&] { return HeldListings::waiting() > 0; })) << "opening More apps lists every application";
  ASSERT_EQ(gtk_list_box_get_selected_row(p.more_list), nullptr);
  // The person clicks while that listing still runs.
  ASSERT_TRUE(testing::press(custom));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(GTK_WIDGET(p.command_box)); }));
  ASSERT_EQ(gtk_list_box_get_selected_row(p.more_list), nullptr) << "the listing has not answered yet";
  HeldListings::set(false);
  ASSERT_TRUE(wait_until([&] { return gtk_list_box_get_selected_row(p.more_list) != nullptr; }));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(p.command_box)));
  ASSERT_TRUE(testing::press(GTK_WIDGET(p.just_once_button)));
  ASSERT_TRUE(wait_until([&] { return dialog_ == nullptr; }));
  EXPECT_EQ(launched, std::vector<std::string>{"tw-other.desktop once " + (dir_ / "notes.txt").string()});
}

// With finished actions not confirmed, a command that ran closes the dialog without a message;
// the search field follows its preference.
TEST_F(OpenWith, TheWindowsPreferencesHideTheSearchFieldAndTheCommandsMessage) {
  const fs::path log = dir_ / "quiet.log";
  TwOpenWithDialog* dialog = present("notes.txt");
  const auto& p = open_with_dialog::parts(dialog);
  open_with_dialog::apply_window_preferences(dialog, true, false);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(p.filter_entry)));
  open_with_dialog::apply_window_preferences(dialog, false, false);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(p.filter_entry)));
  ASSERT_TRUE(testing::press(GTK_WIDGET(p.custom_command_button)));
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(p.command_entry), "/bin/sh -c 'echo \"$1\" > " + log.string() + "' sh %f"));
  ASSERT_TRUE(testing::press_keys("Return"));
  ASSERT_TRUE(wait_until([&] { return dialog_ == nullptr; }));
  ASSERT_TRUE(wait_until([&] { return fs::exists(log) && fs::file_size(log) > 0; }));
  EXPECT_TRUE(reports.empty());
}

TEST_F(OpenWith, OnlyAnInstalledAppCanBeChosenAsTheDefault) {
  const fs::path tool = dir_ / "tool.sh";
  std::ofstream(tool) << "#!/bin/sh\n";
  fs::permissions(tool, fs::perms::owner_all);
  GtkLabel* target = GTK_LABEL(g_object_ref_sink(gtk_label_new("old")));
  dialog_ = open_with_dialog::present_with_target(nullptr, {"file://" + (dir_ / "notes.txt").string(), "notes.txt", false},
                                                  [this](const std::string& m) { reports.push_back(m); }, target);
  g_object_add_weak_pointer(G_OBJECT(dialog_), reinterpret_cast<gpointer*>(&dialog_));
  TwOpenWithDialog* dialog = dialog_;
  // A listing taken later rewrites the status line: choose once the lists are in.
  ASSERT_TRUE(wait_until([&] { return !open_with_dialog::row_ids(dialog, open_with_dialog::parts(dialog).default_list).empty(); }));
  open_with_dialog::choose_program_file(dialog, tool.string());
  EXPECT_TRUE(wait_until([&] {
    return std::string(gtk_label_get_text(open_with_dialog::error_label(dialog))) ==
           "Only an installed app (.desktop) can be the default.";
  }));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(open_with_dialog::parts(dialog).command_box)));
  g_object_unref(target);
}

void collect_drop_downs(GtkWidget* widget, std::vector<GtkDropDown*>& out) {
  if (GTK_IS_DROP_DOWN(widget)) out.push_back(GTK_DROP_DOWN(widget));
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr; child = gtk_widget_get_next_sibling(child))
    collect_drop_downs(child, out);
}

std::vector<std::string> choice_texts(GtkDropDown* list) {
  std::vector<std::string> out;
  GListModel* model = gtk_drop_down_get_model(list);
  for (guint i = 0; model != nullptr && i < g_list_model_get_n_items(model); ++i)
    out.push_back(gtk_string_list_get_string(GTK_STRING_LIST(model), i));
  return out;
}

// The type's window: an added application is listed as the default the type now has and can be
// removed again; one the user did not add is not removed.
TEST_F(OpenWith, TheTypesWindowAddsAndRemovesTheUsersApplications) {
  TwDialog* window = show_type_applications(nullptr, "text/x-tw-type");
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
  Dialog& d = Dialog::of(window);
  std::vector<GtkDropDown*> lists;
  collect_drop_downs(GTK_WIDGET(window), lists);
  ASSERT_EQ(lists.size(), 2u);
  GtkDropDown* associated = lists[0];
  GtkDropDown* others = lists[1];
  const auto error = [&] { return std::string(gtk_label_get_text(d.frame_state().error_label())); };
  const auto press = [&](const char* label) {
    ASSERT_TRUE(testing::press_button(GTK_WIDGET(window), label));
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  };
  EXPECT_TRUE(choice_texts(associated).empty());
  const auto names = choice_texts(others);
  const auto editor = std::ranges::find(names, "tw-editor");
  ASSERT_NE(editor, names.end());
  EXPECT_EQ(std::ranges::find(names, "io.orvalend.Development"), names.end());
  // By the names lower-cased letter by letter: "äb" before "Äpfel".
  const auto ab = std::ranges::find(names, "äb"), apfel = std::ranges::find(names, "Äpfel");
  ASSERT_NE(apfel, names.end());
  EXPECT_LT(ab, apfel);

  press("Set as default");  // nothing listed: nothing happens
  EXPECT_EQ(error(), "");
  press("Remove");
  EXPECT_EQ(error(), "Only applications you added to this type can be removed.");
  gtk_drop_down_set_selected(others, static_cast<guint>(editor - names.begin()));
  press("Add");
  EXPECT_EQ(error(), "");
  EXPECT_EQ(choice_texts(associated), std::vector<std::string>{"tw-editor (default)"});
  const auto after = choice_texts(others);
  EXPECT_EQ(std::ranges::find(after, "tw-editor"), after.end());
  gtk_drop_down_set_selected(associated, 0);
  press("Remove");
  EXPECT_TRUE(choice_texts(associated).empty());
  press("Close");
  EXPECT_EQ(window, nullptr);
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
  ASSERT_TRUE(testing::press(GTK_WIDGET(p.always_button)));
  ASSERT_TRUE(wait_until([&] { return dialog_ == nullptr; }));
  EXPECT_STREQ(gtk_label_get_text(target), "tw-editor");
  GAppInfo* chosen = g_app_info_get_default_for_type("text/plain", FALSE);
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(g_app_info_get_id(chosen), "tw-editor.desktop");
  g_object_unref(chosen);
  g_object_unref(target);
}


// Unicode blanks around a typed command are trimmed away; blanks alone are no command.
TEST_F(OpenWith, ATypedCommandIsTrimmedOfUnicodeBlanks) {
  const fs::path log = dir_ / "ran.log";
  TwOpenWithDialog* dialog = present("notes.txt");
  const auto& p = open_with_dialog::parts(dialog);
  ASSERT_TRUE(testing::press(GTK_WIDGET(p.custom_command_button)));
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(p.command_entry), "\u00a0\u3000 \u2003"));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(p.just_once_button)));
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(p.command_entry),
                                 "\u00a0\u3000/bin/sh -c 'echo \"$1\" > " + log.string() + "' sh %f\u2003\u00a0"));
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(p.just_once_button)));
  ASSERT_TRUE(testing::press_keys("Return"));
  ASSERT_TRUE(wait_until([&] { return dialog_ == nullptr; }));
  ASSERT_TRUE(wait_until([&] { return fs::exists(log) && fs::file_size(log) > 0; }));
}

// An item without an extension has no type to take a default: choosing an app does nothing.
TEST_F(OpenWith, ChoosingADefaultForAnItemWithoutAnExtensionDoesNothing) {
  std::ofstream(dir_ / "README") << "text\n";
  GtkLabel* target = GTK_LABEL(g_object_ref_sink(gtk_label_new("old")));
  dialog_ = open_with_dialog::present_with_target(nullptr, {"file://" + (dir_ / "README").string(), "README", false},
                                                  [this](const std::string& m) { reports.push_back(m); }, target);
  g_object_add_weak_pointer(G_OBJECT(dialog_), reinterpret_cast<gpointer*>(&dialog_));
  TwOpenWithDialog* dialog = dialog_;
  const auto& p = open_with_dialog::parts(dialog);
  ASSERT_TRUE(wait_until([&] { return !open_with_dialog::row_ids(dialog, p.suggested_list).empty(); }));
  GtkListBoxRow* row = gtk_list_box_get_row_at_index(p.suggested_list, 0);
  g_signal_emit_by_name(p.suggested_list, "row-activated", row);
  (void)wait_until([] { return false; }, 500);
  ASSERT_NE(dialog_, nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(open_with_dialog::error_label(dialog))))
      << gtk_label_get_text(open_with_dialog::error_label(dialog));
  EXPECT_STREQ(gtk_label_get_text(target), "old");
  g_object_unref(target);
}


// In the sandbox a typed command, typed and answered with the real keyboard, runs on the host:
// through flatpak-spawn --host, here a stand-in that notes what it was asked.
TEST_F(OpenWith, InTheSandboxATypedCommandRunsOnTheHost) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path bin = dir_ / "bin";
  const fs::path log = dir_ / "spawned.log";
  fs::create_directories(bin);
  std::ofstream(bin / "flatpak-spawn") << "#!/bin/sh\necho \"$@\" > '" << log.string() << "'\n";
  fs::permissions(bin / "flatpak-spawn", fs::perms(0755));
  const std::string path = g_getenv("PATH") ? g_getenv("PATH") : "";
  g_setenv("PATH", (bin.string() + ":" + path).c_str(), TRUE);
  g_setenv("FLATPAK_ID", "io.orvalend.Development", TRUE);
  TwOpenWithDialog* dialog = present("notes.txt");
  const auto& p = open_with_dialog::parts(dialog);
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)); }, 5000));
  // The listing gives its first focus to a row: the command box takes it after that.
  ASSERT_TRUE(wait_until([&] { return !open_with_dialog::row_ids(dialog, p.default_list).empty(); }));
  ASSERT_TRUE(testing::press(GTK_WIDGET(p.custom_command_button)));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(p.command_entry)); }));
  ASSERT_TRUE(testing::pointer_to(GTK_WIDGET(dialog), gtk_widget_get_width(GTK_WIDGET(dialog)) / 2.0,
                                  gtk_widget_get_height(GTK_WIDGET(dialog)) / 2.0));
  ASSERT_TRUE(testing::xdotool("type --clearmodifiers 'tw-viewer --new'"));
  ASSERT_TRUE(wait_until([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(p.command_entry))) == "tw-viewer --new"; }));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
  const bool spawned = wait_until([&] { return fs::exists(log) && fs::file_size(log) > 0; });
  g_unsetenv("FLATPAK_ID");
  g_setenv("PATH", path.c_str(), TRUE);
  ASSERT_TRUE(spawned) << "the command did not go through flatpak-spawn";
  std::ifstream in(log);
  const std::string asked((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(asked, "--host --directory=" + dir_.string() + " tw-viewer --new " + (dir_ / "notes.txt").string() + "\n");
  EXPECT_TRUE(wait_until([&] { return dialog_ == nullptr; }));
}

}  // namespace
}  // namespace tw
