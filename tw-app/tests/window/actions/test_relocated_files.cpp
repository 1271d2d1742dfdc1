// A standard folder given a new location on its Location tab: the desktop's setting changes
// through its own tool, then the old folder's items may follow as a move job of the window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/app_context/known_folders.hpp"
#include "tw-app/integration/brave_dialog.hpp"
#include "tw-app/properties/location_panel.hpp"
#include "tw-app/tests/window/actions/file_actions_fixture.hpp"
#include "tw-app/window/actions/properties.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/navigation/dialogs.hpp"
#include "tw-app/icons/themed_icons.hpp"

namespace tw {
namespace {

class RelocatedFiles : public FileActions {
 protected:
  void SetUp() override {
    FileActions::SetUp();
    user_dirs_ = fs::path(g_get_user_config_dir()) / "user-dirs.dirs";
    had_user_dirs_ = fs::exists(user_dirs_);
    if (had_user_dirs_) saved_ = read(user_dirs_);
  }
  void TearDown() override {
    // The program's other tests share the configuration: put it back as it was.
    if (had_user_dirs_) std::ofstream(user_dirs_, std::ios::binary) << saved_;
    else fs::remove(user_dirs_);
    set_known_folder_lookup(standard_quick_access_folders());
    FileActions::TearDown();
  }
  // Makes `folder` the configured Videos folder, and waits until the window's context knows it:
  // a refresh that read the file before this write (after the last case's change) could otherwise
  // land later and put the old folders back, and the properties window would get no Location tab.
  void configure_videos(BrowserWindow& w, const fs::path& folder) {
    configure(w, folder, "XDG_VIDEOS_DIR", StandardFolderKind::Videos);
  }
  void configure(BrowserWindow& w, const fs::path& folder, const char* key, StandardFolderKind kind) {
    fs::create_directories(folder);
    fs::create_directories(user_dirs_.parent_path());
    std::ofstream(user_dirs_) << key << "=\"" << folder.string() << "\"\n";
    set_known_folder_lookup(standard_quick_access_folders());
    ASSERT_NE(w.context(), nullptr);
    AppContext& context = AppContext::of(w.context());
    // Started after the write, it outranks every refresh that may have read the file before.
    context.refresh_known_folders();
    ASSERT_TRUE(wait_until([&] {
      const bool known = std::ranges::any_of(context.known_folders, [&](const KnownFolder& k) {
        return k.kind == static_cast<int>(kind) && k.path == folder.string();
      });
      return known && known_folder_kind(folder.string()) == kind;
    }));
  }
  std::string configured_videos() {
    const std::string text = read(user_dirs_);
    const auto at = text.find("XDG_VIDEOS_DIR=\"");
    if (at == std::string::npos) return {};
    const auto start = at + 16;
    return text.substr(start, text.find('"', start) - start);
  }
  // The test's folders live in the temporary folder, which the check refuses for the user.
  static void allow_test_folders(BrowserWindow& w) {
    ASSERT_NE(w.context(), nullptr);
    AppContext::of(w.context()).folder_relocation->transient_roots = {"/run", "/var/tmp"};
  }
  // The Brave dialog the window offers once it shows, or null when none comes.
  static GtkWindow* brave_dialog_of(TwBrowserWindow* window) {
    GtkWindow* offered = nullptr;
    wait_until([&] {
      GListModel* toplevels = gtk_window_get_toplevels();
      for (guint i = 0; i < g_list_model_get_n_items(toplevels) && offered == nullptr; ++i) {
        auto* shown = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
        if (TW_IS_BRAVE_DIALOG(shown) && gtk_window_get_transient_for(shown) == GTK_WINDOW(window)) offered = shown;
        g_object_unref(shown);
      }
      return offered != nullptr;
    });
    return offered;
  }
  // Opens the folder's properties from the window and gives its Location tab.
  TwLocationPanel* location_tab(BrowserWindow& w, const fs::path& folder) {
    open_properties_for_address(w, folder.string(), PropertiesTab::Location);
    TwLocationPanel* panel = nullptr;
    EXPECT_TRUE(wait_until([&] {
      for (GtkWindow* shown : w.child_windows())
        if (panel == nullptr) panel = LocationPanel::of_window(shown);
      return panel != nullptr;
    }));
    return panel;
  }
  static std::string status_of(TwLocationPanel* panel) {
    return gtk_label_get_text(LocationPanel::parts(panel).status);
  }
  // Types the location, checks it and gives consent; false when the check did not pass.
  static bool check_and_consent(TwLocationPanel* panel, const fs::path& to) {
    const auto parts = LocationPanel::parts(panel);
    // The loaded present location must not overwrite what is typed.
    if (!wait_until([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(parts.field))) != ""; })) return false;
    if (!testing::type_into(GTK_WIDGET(parts.field), to.string()) || !testing::press(GTK_WIDGET(parts.check)))
      return false;
    if (!wait_until([&] { return gtk_widget_get_sensitive(GTK_WIDGET(parts.check)); })) return false;
    if (gtk_widget_get_sensitive(GTK_WIDGET(parts.consent)) && !testing::set_ticked(GTK_WIDGET(parts.consent), true))
      return false;
    if (!wait_until([&] { return gtk_widget_get_sensitive(GTK_WIDGET(parts.apply)); }, 2000)) return false;
    return gtk_widget_get_sensitive(GTK_WIDGET(parts.apply));
  }
  static bool has_classes(TwLocationPanel* panel, std::vector<std::string> wanted) {
    gchar** classes = gtk_widget_get_css_classes(GTK_WIDGET(LocationPanel::parts(panel).status));
    std::vector<std::string> got;
    for (gchar** at = classes; *at != nullptr; ++at) got.emplace_back(*at);
    g_strfreev(classes);
    std::ranges::sort(got);
    std::ranges::sort(wanted);
    return got == wanted;
  }

  fs::path user_dirs_;
  bool had_user_dirs_ = false;
  std::string saved_;
};

// Every image the widget holds shows an icon the display's theme has (a missing one draws GTK's
// missing-image picture).
std::vector<std::string> missing_icons(GtkWidget* root) {
  std::vector<std::string> out;
  if (GTK_IS_IMAGE(root) && themed_image_icon_name(GTK_IMAGE(root)) != nullptr) {
    const char* name = themed_image_icon_name(GTK_IMAGE(root));
    if (!gtk_icon_theme_has_icon(gtk_icon_theme_get_for_display(gtk_widget_get_display(root)), name))
      out.emplace_back(name);
  }
  for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr; child = gtk_widget_get_next_sibling(child))
    for (std::string& name : missing_icons(child)) out.push_back(std::move(name));
  return out;
}

// How the question is answered, what the tab says afterwards and where the setting points: the
// setting changes before the question, whatever the move does afterwards.
struct MoveCase {
  const char* name;
  bool taken_name;        // the new folder already holds one of the names
  bool window_busy;       // an operation runs in the window: toast, no question
  bool snapshots;         // the old folder holds snapshot folders
  bool destination_gone;  // the new folder goes while the question is open
  bool locked_folder;     // the old folder holds a folder whose items cannot leave it
  const char* answer;     // the question's button
  const char* status;
  bool changed;  // the setting names the new folder afterwards
  std::vector<std::string> left;  // what stays in the old folder
};

TEST_F(RelocatedFiles, TheOldFolderFollowsAsTheAnswersSay) {
  const char* moved = "Location updated. Configuration backed up. Files moved to the new location.";
  const char* unmoved = "Location updated. Configuration backed up. No files moved.";
  const std::vector<MoveCase> cases = {
      {"moved", false, false, false, false, false, "Move files", moved, true, {}},
      {"skipped", true, false, false, false, false, "Move files",
       "Location updated. Configuration backed up. Some items stayed in {old}.", true, {"b.txt"}},
      {"declined", false, false, false, false, false, "Don't move", unmoved, true, {"a.txt", "b.txt"}},
      {"busy", false, true, false, false, false, nullptr, unmoved, true, {"a.txt", "b.txt"}},
      // Snapshots stay with the old folder; the rest moves.
      {"snapshots", false, false, true, false, false, "Move files", moved, true, {".snapshot", ".zfs"}},
      {"gone", false, false, false, true, false, "Move files", unmoved, true, {"a.txt", "b.txt"}},
      {"locked", false, false, false, false, true, "Move files",
       "Location updated. Configuration backed up. Some items stayed in {old}.", true, {"locked"}},
  };
  TwBrowserWindow* window = open_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  allow_test_folders(w);
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.locked_folder && ::geteuid() == 0) continue;  // root empties a read-only folder
    const fs::path old_folder = folder_ / (std::string("old-") + c.name);
    const fs::path new_folder = folder_ / (std::string("new-") + c.name);
    configure_videos(w, old_folder);
    fs::create_directories(new_folder);
    std::ofstream(old_folder / "a.txt") << "a";
    std::ofstream(old_folder / "b.txt") << "b";
    if (c.taken_name) std::ofstream(new_folder / "b.txt") << "already there";
    if (c.locked_folder) {
      fs::create_directories(old_folder / "locked");
      std::ofstream(old_folder / "locked" / "kept.txt") << "k";
      fs::permissions(old_folder / "locked", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    }
    if (c.snapshots) {
      fs::create_directories(old_folder / ".snapshot" / "h1");
      std::ofstream(old_folder / ".snapshot" / "h1" / "a.txt") << "old a";
      fs::create_directories(old_folder / ".zfs" / "snapshot" / "daily");
    }

    TwLocationPanel* panel = location_tab(w, old_folder);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(check_and_consent(panel, new_folder)) << status_of(panel);
    std::shared_ptr<JobEntry> holding;
    if (c.window_busy) {
      ASSERT_TRUE(holding = begin_operation(w, "Copying"));
    }
    ASSERT_TRUE(testing::press(GTK_WIDGET(LocationPanel::parts(panel).apply)));

    if (c.window_busy) {
      ASSERT_TRUE(wait_until([&] {
        return w.last_toast() == "Finish the current file operation, then move the files from the old location.";
      })) << w.last_toast();
      EXPECT_EQ(shown_dialog(), nullptr);
      finish_operation(w);
    } else {
      TwDialog* dialog = nullptr;
      ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; })) << status_of(panel);
      EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(dialog)), std::string("Move files"));
      EXPECT_EQ(missing_icons(GTK_WIDGET(dialog)), std::vector<std::string>{});
      // The question starts on its default answer.
      EXPECT_TRUE(wait_until([&] {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
        return GTK_IS_BUTTON(focus) && gtk_button_get_label(GTK_BUTTON(focus)) != nullptr &&
               gtk_button_get_label(GTK_BUTTON(focus)) == std::string("Move files");
      }));
      EXPECT_EQ(configured_videos(), new_folder.string()) << "the setting changes before the question";
      EXPECT_EQ(status_of(panel), "Location updated. Configuration backed up. No files moved.");
      EXPECT_FALSE(LocationPanel::applying(panel)) << "the tab is free again while the question is open";
      if (c.destination_gone) fs::remove_all(new_folder);
      answer(dialog, c.answer);
      if (c.destination_gone) {
        TwDialog* stopped = nullptr;
        ASSERT_TRUE(wait_until([&] {
          stopped = shown_dialog();
          return stopped != nullptr && gtk_window_get_title(GTK_WINDOW(stopped)) == std::string("Could not check destination");
        }));
        answer(stopped, "OK");
      }
      if (c.locked_folder) {
        // The folder's item cannot leave it: the move asks, and the second choice leaves it.
        TwTransferPanel* transfers = w.built().transfer_panel;
        ASSERT_TRUE(wait_until([&] { return TransferPanel::failure_page(transfers) != nullptr; }));
        TransferPanel::answer_question(transfers, 1);
      }
      if (c.taken_name) {
        GtkWidget* question = TransferPanel::child(w.built().transfer_panel, "question");
        ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(question); }));
        tw::testing::press(GTK_WIDGET(TransferPanel::child(w.built().transfer_panel, "skip_button")));
      }
    }
    std::string status = c.status;
    if (const auto at = status.find("{old}"); at != std::string::npos) status.replace(at, 5, old_folder.string());
    if (const auto at = status.find("{new}"); at != std::string::npos) status.replace(at, 5, new_folder.string());
    ASSERT_TRUE(wait_until([&] { return status_of(panel) == status && idle(window); })) << status_of(panel);
    EXPECT_TRUE(has_classes(panel, {"location-status", c.changed ? "valid" : "error"}));
    EXPECT_EQ(configured_videos(), (c.changed ? new_folder : old_folder).string());
    EXPECT_EQ(names(old_folder), c.left);
    if (c.changed) {
      EXPECT_FALSE(gtk_check_button_get_active(LocationPanel::parts(panel).consent)) << "consent is asked again";
    }
    if (c.taken_name) {
      EXPECT_EQ(read(new_folder / "b.txt"), "already there") << "nothing replaced unasked";
    }
    if (c.snapshots) {
      EXPECT_EQ(read(old_folder / ".snapshot" / "h1" / "a.txt"), "old a");
    }
    if (c.locked_folder) fs::permissions(old_folder / "locked", fs::perms::owner_all, fs::perm_options::replace);
    gtk_window_destroy(GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(panel))));
  }
}

TEST_F(RelocatedFiles, AnEmptyOldFolderOrARefusedLocationAsksNothing) {
  TwBrowserWindow* window = open_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  allow_test_folders(w);
  const fs::path old_folder = folder_ / "old-empty", new_folder = folder_ / "new-empty";
  configure_videos(w, old_folder);
  fs::create_directories(new_folder);
  TwLocationPanel* panel = location_tab(w, old_folder);
  ASSERT_NE(panel, nullptr);

  // A file is no folder: the check says so and Apply stays off.
  std::ofstream(folder_ / "a-file") << "x";
  ASSERT_FALSE(check_and_consent(panel, folder_ / "a-file"));
  EXPECT_EQ(status_of(panel), "The new location must be an existing folder.");
  EXPECT_TRUE(has_classes(panel, {"location-status", "error"}));

  ASSERT_TRUE(check_and_consent(panel, new_folder)) << status_of(panel);
  ASSERT_TRUE(testing::press(GTK_WIDGET(LocationPanel::parts(panel).apply)));
  ASSERT_TRUE(wait_until([&] {
    return status_of(panel) == "Location updated. Configuration backed up. No files moved.";
  })) << status_of(panel);
  EXPECT_EQ(configured_videos(), new_folder.string());
  // Nothing to move: no question follows.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(shown_dialog(), nullptr);
}

// A moved Downloads folder with the Brave box ticked opens the Brave dialog for the new folder
// once the move question is answered.
TEST_F(RelocatedFiles, AMovedDownloadsFolderOffersBravesDownloadFolder) {
  TwBrowserWindow* window = open_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  allow_test_folders(w);
  const fs::path old_folder = folder_ / "old-downloads", new_folder = folder_ / "new-downloads";
  configure(w, old_folder, "XDG_DOWNLOAD_DIR", StandardFolderKind::Download);
  fs::create_directories(new_folder);
  std::ofstream(old_folder / "a.txt") << "a";
  TwLocationPanel* panel = location_tab(w, old_folder);
  ASSERT_NE(panel, nullptr);
  GtkCheckButton* brave = LocationPanel::parts(panel).browser_integration;
  ASSERT_TRUE(gtk_widget_get_visible(GTK_WIDGET(brave)));
  ASSERT_TRUE(testing::set_ticked(GTK_WIDGET(brave), true));
  ASSERT_TRUE(check_and_consent(panel, new_folder)) << status_of(panel);
  ASSERT_TRUE(testing::press(GTK_WIDGET(LocationPanel::parts(panel).apply)));
  TwDialog* question = nullptr;
  ASSERT_TRUE(wait_until([&] { return (question = shown_dialog()) != nullptr; })) << status_of(panel);
  answer(question, "Don't move");
  GtkWindow* offered = brave_dialog_of(window);
  ASSERT_NE(offered, nullptr);
  gtk_window_destroy(offered);
  gtk_window_destroy(GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(panel))));
}

// Brave's folder updated from the Location tab is a finished action: its toast follows the
// preference for confirmations.
TEST_F(RelocatedFiles, BravesUpdatedDownloadFolderIsConfirmedOnlyWhenAsked) {
  const fs::path profile = fs::path(g_get_user_config_dir()) / "BraveSoftware" / "Brave-Browser" / "Default";
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmations on" : "confirmations off");
    fs::create_directories(profile);
    std::ofstream(profile / "Preferences", std::ios::binary) << R"({"profile":{"name":"Work"}})";
    TwBrowserWindow* window = open_at(folder_, [&](Preferences& p) { p.confirm_finished_actions = confirm; });
    BrowserWindow& w = BrowserWindow::of(window);
    allow_test_folders(w);
    const fs::path old_folder = folder_ / "old-downloads", new_folder = folder_ / (confirm ? "b-downloads" : "a-downloads");
    configure(w, old_folder, "XDG_DOWNLOAD_DIR", StandardFolderKind::Download);
    fs::create_directories(new_folder);
    TwLocationPanel* panel = location_tab(w, old_folder);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(testing::set_ticked(GTK_WIDGET(LocationPanel::parts(panel).browser_integration), true));
    ASSERT_TRUE(check_and_consent(panel, new_folder)) << status_of(panel);
    ASSERT_TRUE(testing::press(GTK_WIDGET(LocationPanel::parts(panel).apply)));
    GtkWindow* offered = brave_dialog_of(window);
    ASSERT_NE(offered, nullptr);
    ASSERT_TRUE(wait_until([&] { return testing::texts_of(offered).find("Brave is closed.") != std::string::npos; }))
        << testing::texts_of(offered);
    const auto consent = [](auto& self, GtkWidget* at) -> GtkWidget* {
      if (GTK_IS_CHECK_BUTTON(at) && gtk_check_button_get_label(GTK_CHECK_BUTTON(at)) != nullptr &&
          std::string_view(gtk_check_button_get_label(GTK_CHECK_BUTTON(at))).starts_with("Back up and update"))
        return at;
      for (GtkWidget* child = gtk_widget_get_first_child(at); child != nullptr; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = self(self, child)) return found;
      return nullptr;
    };
    ASSERT_TRUE(testing::set_ticked(consent(consent, GTK_WIDGET(offered)), true));
    GWeakRef gone;
    g_weak_ref_init(&gone, offered);
    ASSERT_TRUE(testing::press_button(GTK_WIDGET(offered), "Apply to Brave"));
    ASSERT_TRUE(wait_until([&] {
      GObject* still = static_cast<GObject*>(g_weak_ref_get(&gone));
      if (still != nullptr) g_object_unref(still);
      return still == nullptr;
    }));
    g_weak_ref_clear(&gone);
    EXPECT_EQ(w.last_toast() == "Brave Downloads updated for 1 profile.", confirm) << w.last_toast();
    gtk_window_destroy(GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(panel))));
    gtk_window_destroy(GTK_WINDOW(window));
  }
  fs::remove_all(profile.parent_path().parent_path());
}

}  // namespace
}  // namespace tw
