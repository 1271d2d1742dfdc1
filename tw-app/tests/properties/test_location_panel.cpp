// The Location tab of a standard folder: where its destination can come from (the previous and
// default folders, a mounted network drive, the mount assistant), the check, and applying it
// from the properties window's own buttons.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tw-app/dialog/window.hpp"
#include "tw-app/properties/location_panel.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/tests/properties/widget_queries.hpp"
#include "tw-app/tests/support/press.hpp"

namespace fs = std::filesystem;

namespace tw {
namespace {

// Reads the field through a fresh LocationPanel::parts() call, so it can be polled inside
// wait_until while the panel is still loading.
std::string field_text(TwLocationPanel* panel) {
  return gtk_editable_get_text(GTK_EDITABLE(LocationPanel::parts(panel).field));
}
std::string status_text(TwLocationPanel* panel) { return gtk_label_get_text(LocationPanel::parts(panel).status); }

// The shown message window over the properties, if any.
TwDialog* shown_dialog() {
  GListModel* tops = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(tops); ++i) {
    // g_list_model_get_item hands out a new reference, which the Ref drops at the end of each
    // pass. The dialog returned below is therefore borrowed, and callers must not release it or
    // use it once the window has closed.
    Ref<GObject> top = adopt(G_OBJECT(g_list_model_get_item(tops, i)));
    if (TW_IS_DIALOG(top.get()) && gtk_widget_get_visible(GTK_WIDGET(top.get()))) return TW_DIALOG(top.get());
  }
  return nullptr;
}

// Depth-first search that tests the root itself before its children and returns the first match,
// or null when the subtree holds no text view.
GtkTextView* find_text_view(GtkWidget* root) {
  if (GTK_IS_TEXT_VIEW(root)) return GTK_TEXT_VIEW(root);
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkTextView* found = find_text_view(c)) return found;
  return nullptr;
}

// Gives each test its own directory tree and one FolderRelocation shared by the panels it shows. A
// test sets mounts_ before calling show(), since the panel gets its mount table through
// mount_reader.
class LocationTab : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tw-location-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    home_ = root_ / "home";
    fs::create_directories(home_ / "Videos");
    relocation_ = std::make_shared<FolderRelocation>();
    // The home folder, the user-dirs file and the state directory all lie under root_, so the
    // panels work on the temporary tree instead of the home of whoever runs the tests.
    relocation_->locations = FolderLocations{home_, root_ / "user-dirs.dirs"};
    relocation_->state_directory = root_ / "state";
    relocation_->transient_roots = {};
    // The lambda copies mounts_ on every call, so it sees the table as it stands then. It captures
    // the fixture, which must outlive any use of relocation_.
    relocation_->mount_reader = [this] { return std::expected<std::vector<MountRecord>, std::string>(mounts_); };
  }
  void TearDown() override {
    // Closes every window show() opened, also when an ASSERT ended the test early, and does so
    // before the directories their panels refer to are removed.
    for (GtkWindow* w : windows_) gtk_window_destroy(w);
    fs::remove_all(root_);
  }
  // Builds a properties window around a new panel and presents it. The window joins windows_ for
  // TearDown, while window_ keeps just the latest one, so a second call redirects window_.
  TwLocationPanel* show(StandardFolderKind folder, LocationApplyTask apply = {}) {
    auto* window = GTK_WINDOW(PropertiesWindow::create("Videos Properties", std::nullopt, nullptr));
    windows_.push_back(window);
    TwLocationPanel* panel = LocationPanel::create(folder, relocation_, std::move(apply));
    LocationPanel::append_to(window, panel);
    gtk_window_present(window);
    window_ = window;
    return panel;
  }
  // Takes a sensitive Check button as the sign that a check has ended. True does not mean the
  // destination passed; callers look at destination_is_checked or the status text for that.
  bool wait_checked(TwLocationPanel* panel) {
    return wait_until([&] { return gtk_widget_get_sensitive(GTK_WIDGET(LocationPanel::parts(panel).check)); });
  }
  fs::path root_, home_;
  std::vector<MountRecord> mounts_;
  std::shared_ptr<FolderRelocation> relocation_;
  std::vector<GtkWindow*> windows_;
  GtkWindow* window_ = nullptr;
};

TEST_F(LocationTab, TheDestinationComesFromThePreviousOrDefaultFolderOrAMountedDrive) {
  mounts_ = {{"/", "/", "rw", "ext4", "/dev/sda1", "rw"},
             {"/", (root_ / "nas").string(), "rw", "cifs", "//nas/media", "rw"}};
  TwLocationPanel* panel = show(StandardFolderKind::Videos);
  // The current folder arrives after show() has returned, so the test waits for it before judging
  // the status or the parts.
  ASSERT_TRUE(wait_until([&] { return field_text(panel) == (home_ / "Videos").string(); }));
  EXPECT_EQ(status_text(panel), "") << "loading is no edit";
  LocationPanel::Parts parts = LocationPanel::parts(panel);
  EXPECT_EQ(parts.use_previous, nullptr) << "no recorded earlier place";
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(parts.browser_integration))) << "only for Downloads";
  ASSERT_NE(parts.drives, nullptr);
  EXPECT_EQ(g_list_model_get_n_items(gtk_drop_down_get_model(parts.drives)), 2u) << "the prompt and the one CIFS share";
  // Row 0 is the prompt and row 1 the CIFS share; the ext4 root gets no row.
  gtk_drop_down_set_selected(parts.drives, 1);
  EXPECT_EQ(field_text(panel), (root_ / "nas").string());
  EXPECT_EQ(status_text(panel), "Check this destination before applying.");
  gtk_drop_down_set_selected(parts.drives, 0);
  EXPECT_EQ(field_text(panel), (root_ / "nas").string()) << "the prompt row changes nothing";

  // Supplies a state directly: Films as the current folder, Videos as the default, old as the
  // previous one. Neither Films nor old exists on disk here, which is fine because the buttons
  // below just put a path in the field and ask for a check.
  LocationPanel::fill(panel, FolderLocationState{home_ / "Films", home_ / "Videos", root_ / "old", StandardFolderKind::Videos}, {});
  // Parts is a snapshot. use_previous was null in the earlier copy and exists only now that a
  // previous folder is known, so it has to be fetched again.
  parts = LocationPanel::parts(panel);
  ASSERT_NE(parts.use_previous, nullptr);
  ASSERT_TRUE(testing::press(GTK_WIDGET(parts.use_previous)));
  EXPECT_EQ(field_text(panel), (root_ / "old").string());
  EXPECT_EQ(status_text(panel), "Check the previous folder, then Apply.");
  ASSERT_TRUE(testing::press(GTK_WIDGET(parts.restore_default)));
  EXPECT_EQ(field_text(panel), (home_ / "Videos").string());
  EXPECT_EQ(status_text(panel), "Check this folder, then Apply. Existing files stay where they are.");
  // The arguments are the new current folder and the one just left. The previous button must now
  // offer Films instead of old, through the same widget pointer as before.
  LocationPanel::record_current(panel, home_ / "Elsewhere", home_ / "Films");
  ASSERT_TRUE(testing::press(GTK_WIDGET(parts.use_previous)));
  EXPECT_EQ(field_text(panel), (home_ / "Films").string()) << "after an apply it offers the place just left";

  TwLocationPanel* downloads = show(StandardFolderKind::Download);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(LocationPanel::parts(downloads).browser_integration)));
}

TEST_F(LocationTab, OkAndApplyOfTheWindowApplyACheckedConsentedDestination) {
  fs::create_directories(home_ / "Films");
  int applied = 0;
  std::optional<std::string> answer;
  // The callback answers at once with whatever answer holds at that moment, so the test picks the
  // outcome by assigning it before pressing Apply. A string is the failure text.
  TwLocationPanel* panel = show(StandardFolderKind::Videos, [&](TwLocationPanel*, std::function<void(std::optional<std::string>)> done) {
    ++applied;
    done(answer);
  });
  // Typing before the initial load is done could let the loaded path replace the typed one.
  ASSERT_TRUE(wait_until([&] { return !field_text(panel).empty(); }));
  GtkWidget* window_apply = GTK_WIDGET(PropertiesWindow::buttons(window_).apply);
  const LocationPanel::Parts parts = LocationPanel::parts(panel);
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(parts.field), (home_ / "Films").string()));
  ASSERT_TRUE(testing::set_ticked(GTK_WIDGET(parts.consent), true));
  // Consent is ticked and the path typed, yet Apply stays off until the check has passed as well.
  EXPECT_FALSE(gtk_widget_get_sensitive(window_apply)) << "not checked yet";
  ASSERT_TRUE(testing::press(GTK_WIDGET(parts.check)));
  ASSERT_TRUE(wait_checked(panel));
  ASSERT_TRUE(LocationPanel::destination_is_checked(panel)) << status_text(panel);
  EXPECT_TRUE(gtk_widget_get_sensitive(window_apply));
  answer = "The XDG folder setting could not be changed.";
  ASSERT_TRUE(testing::press(window_apply));
  TwDialog* failure = nullptr;
  // The assignment inside the condition keeps the dialog that ended the wait, for use below.
  ASSERT_TRUE(wait_until([&] { return (failure = shown_dialog()) != nullptr; }));
  EXPECT_EQ(applied, 1);
  EXPECT_NE(texts_of(GTK_WIDGET(failure)).find(*answer), std::string::npos) << "the window shows the tab's failure";
  ASSERT_TRUE(testing::press(GTK_WIDGET(Dialog::of(failure).buttons().front())));
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));

  // An edit while the check runs makes its late answer stale.
  LocationPanel::check(panel);
  // Set directly after check() returns, with no main loop turn between, so the edit comes before
  // the answer is handled. The text keeps its ".." and so differs from the path being checked.
  gtk_editable_set_text(GTK_EDITABLE(parts.field), (home_ / "Films" / "..").c_str());
  ASSERT_TRUE(wait_checked(panel));
  EXPECT_EQ(status_text(panel), "The destination changed. Check it again.");
  EXPECT_FALSE(LocationPanel::has_pending_change(panel));

  // Typing the checked text back still forgets the check.
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(parts.field), "x"));
  // This is the same text that passed earlier in the test, so a panel that merely compared it with
  // the last checked path would wrongly report a pending change.
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(parts.field), (home_ / "Films").string()));
  EXPECT_FALSE(LocationPanel::has_pending_change(panel));
  EXPECT_EQ(status_text(panel), "Check the changed destination before applying.");
}

TEST_F(LocationTab, TheMountAssistantPreparesACommandAndHandsOverItsPath) {
  if (getuid() == 0) GTEST_SKIP() << "the assistant refuses every plan for root";
  TwLocationPanel* panel = show(StandardFolderKind::Videos);
  GtkWidget* root = GTK_WIDGET(panel);
  // Relies on the assistant being the panel's last child; a widget appended after it would break
  // this lookup, which the next assertion catches.
  GtkWidget* assistant = gtk_widget_get_last_child(root);
  ASSERT_TRUE(GTK_IS_EXPANDER(assistant));
  ASSERT_TRUE(testing::press(assistant));
  ASSERT_TRUE(wait_until([&] { return gtk_expander_get_expanded(GTK_EXPANDER(assistant)); }));
  GtkEntry* address = find_entry(assistant);
  ASSERT_NE(address, nullptr);
  // The search is limited to the assistant's subtree, and this confirms it did not return the
  // destination field, which is an entry too.
  ASSERT_NE(address, LocationPanel::parts(panel).field);
  GtkWidget* prepare = testing::button_labelled(root, "Prepare setup command");
  ASSERT_NE(prepare, nullptr);
  struct Case {
    const char* typed;
    const char* shows;
  };
  // The first two addresses are refused and the third yields a command, with the share quoted
  // because its name contains a space. That one must stay last, since the code after the loop
  // reads the plan it leaves behind.
  const Case cases[] = {
      {"sftp://host/share", "The persistent mount assistant supports SMB shares only."},
      {"smb://host:445/share", "without a port"},
      {"smb://nas/My Share/docs", "'//nas/My Share'"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(testing::type_into(GTK_WIDGET(address), c.typed));
    ASSERT_TRUE(testing::press(prepare));
    std::string shown = texts_of(root);
    // Text in a text view lives in its buffer, so it is gathered separately and added to the other
    // texts. A missing view is no failure here, as the message may be shown elsewhere.
    if (GtkTextView* view = find_text_view(assistant)) {
      GtkTextIter start, end;
      GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
      gtk_text_buffer_get_bounds(buffer, &start, &end);
      GLibPtr<char> text{gtk_text_buffer_get_text(buffer, &start, &end, FALSE)};
      shown += text.get();
    }
    EXPECT_NE(shown.find(c.shows), std::string::npos) << c.typed << "\n" << shown;
  }
  const std::string texts = texts_of(root);
  const auto at = texts.find("Linux folder: ");
  ASSERT_NE(at, std::string::npos);
  // 14 is the length of "Linux folder: ". With the label at 100 and the line ending at 130, this
  // takes 16 characters from 114. If no newline follows, the count becomes huge and substr stops
  // at the end of the text.
  const std::string target = texts.substr(at + 14, texts.find('\n', at) - at - 14);
  EXPECT_TRUE(target.starts_with("/mnt/")) << target;
  EXPECT_TRUE(target.ends_with("/docs")) << target;
  ASSERT_TRUE(testing::press_button(root, "Use this path"));
  // The path lands in the tab's own field, but the status still asks for mounting and a check, so
  // handing it over does not count as a checked destination.
  EXPECT_EQ(field_text(panel), target);
  EXPECT_EQ(status_text(panel), "After mounting, click Check location.");
}

}  // namespace
}  // namespace tw
