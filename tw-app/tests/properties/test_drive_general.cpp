// A drive's General tab: its label, space rows and ring, and its Hardware rows.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/properties/general_tab.hpp"
#include "tw-app/properties/item_window.hpp"
#include "tw-app/properties/space_ring.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/properties/mount_checks.hpp"
#include "tw-app/tests/properties/widget_queries.hpp"
#include "tw-app/tests/support/press.hpp"

namespace tw {
namespace {

bool holds_ring(GtkWidget* root) {
  if (TW_IS_SPACE_RING(root)) return true;
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (holds_ring(c)) return true;
  return false;
}

// The file system is ext4 whatever the kind, so cases differ by kind, source, mount point and
// label alone. Space is not filled in here; a test that needs it assigns d.space itself.
DriveFacts drive(DriveKind kind, const char* source, const char* mount_point, const char* label) {
  DriveFacts d;
  d.kind = kind;
  d.source = source;
  d.mount_point = mount_point;
  d.label = label;
  d.file_system = "ext4";
  return d;
}

TEST(DriveGeneral, WhichLabelsChangeAndWhatTheNameRowSays) {
  struct Case {
    DriveFacts d;
    bool editable;
    // An empty name means the row is expected to show the title of the mount point's location
    // instead of the label.
    const char* name;
  };
  // Kind alone does not decide whether a label can change: tmpfs and /dev/sda2 are both LocalDisk,
  // yet the first is expected fixed and the second editable. The root shows that the two answers
  // are separate: its label can change although its name row does not show "System".
  const Case cases[] = {
      {drive(DriveKind::LocalDisk, "/dev/sda2", "/data", "Data"), true, "Data"},
      {drive(DriveKind::RemovableDisk, "/dev/sdb1", "/media/u/STICK", "STICK"), true, "STICK"},
      {drive(DriveKind::NetworkDrive, "host:/export", "/srv/nfs", "share"), false, "share"},
      {drive(DriveKind::CdDrive, "/dev/sr0", "/media/cd", "DISC"), false, "DISC"},
      {drive(DriveKind::LocalDisk, "tmpfs", "/run/x", "x"), false, "x"},
      {drive(DriveKind::LocalDisk, "/dev/sda1", "/", "System"), true, ""},
      {drive(DriveKind::LocalDisk, "/dev/sda3", "/empty", ""), true, ""},
  };
  Environment titles;
  for (const Case& c : cases) {
    EXPECT_EQ(drive_label_editable(c.d), c.editable) << c.d.mount_point;
    const std::string name = drive_name_text(c.d, titles, "file://" + c.d.mount_point);
    if (*c.name != '\0')
      EXPECT_EQ(name, c.name) << c.d.mount_point;
    else
      EXPECT_EQ(name, location_plain_title(titles, "file://" + c.d.mount_point)) << "the root and an empty label use the title";
  }
}

// Builds the page twice from the same drive, first with space and then without. The last two
// arguments are told apart by the results: the first makes the label entry editable, the second
// brings the details button.
TEST(DriveGeneral, SpaceRowsAndRingFollowTheSpace) {
  ItemFacts facts;
  facts.entry.uri = "file:///data";
  facts.entry.is_dir = true;
  DriveFacts d = drive(DriveKind::LocalDisk, "/dev/sda2", "/data", "Data");
  // The pair is free space first, then the total. Used space is the total less the free part, and
  // 4000 - 5000 in unsigned arithmetic would wrap to 18446744073709550616, so the row has to stop
  // at 0.
  d.space = std::pair<std::uint64_t, std::uint64_t>{5000, 4000};  // more free than the total
  DriveGeneralPage page = build_drive_general(facts, d, Environment{}, true, false);
  // The page is in no window, so the test takes over its floating reference and frees the page
  // with the unref below.
  g_object_ref_sink(page.page);
  const std::string texts = texts_of(page.page);
  // The row's title and value are matched together with both line ends, so the right number under
  // another row's title would not pass.
  EXPECT_NE(texts.find("Used space:\n" + format_byte_count(0) + "\n"), std::string::npos) << texts;
  EXPECT_NE(texts.find("Capacity:\n" + format_byte_count(4000) + "\n"), std::string::npos) << texts;
  EXPECT_NE(texts.find("Local Disk"), std::string::npos);
  EXPECT_TRUE(holds_ring(page.page));
  EXPECT_TRUE(gtk_editable_get_editable(GTK_EDITABLE(page.label_entry)));
  EXPECT_EQ(page.details, nullptr) << "no analyser, no button";
  // Released before page is assigned again; afterwards the first page's pointer is gone.
  g_object_unref(page.page);

  // With no space known, the ring and the Capacity row are both left out rather than shown as
  // zero.
  d.space.reset();
  page = build_drive_general(facts, d, Environment{}, false, true);
  g_object_ref_sink(page.page);
  EXPECT_FALSE(holds_ring(page.page));
  EXPECT_EQ(texts_of(page.page).find("Capacity"), std::string::npos);
  EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(page.label_entry)));
  EXPECT_NE(page.details, nullptr);
  g_object_unref(page.page);
}

TEST(DriveGeneral, TheRootDriveShowsItsMountAndSpace) {
  if (!is_mount_point("file:///")) GTEST_SKIP() << "the root folder is no mount point here";
  std::vector<std::string> renamed;
  PropertiesContext context;
  // The context is moved into the window while this lambda refers to renamed, so the window is
  // destroyed before the test's variables go.
  context.rename_volume = [&](std::string, std::string label, std::function<void(ApplyOutcome)> done) {
    renamed.push_back(label);
    // A default ApplyOutcome holds a value, which means success.
    done({});
  };
  // The label is applied only while the window that opened the properties is open.
  GtkWindow* owner = GTK_WINDOW(gtk_window_new());
  // The two flags in the request are is_folder and is_drive; both are set, so the root opens as a
  // drive with a Hardware tab.
  auto* window = GTK_WINDOW(show_location_properties(owner, {"file:///", "Local Disk", true, true, std::nullopt},
                                                     std::move(context), PropertiesTab::General));
  gtk_window_present(window);
  GtkWidget* hardware = PropertiesWindow::page_named(window, "hardware");
  ASSERT_NE(hardware, nullptr);
  ASSERT_TRUE(wait_until([&] { return texts_of(hardware).find("Mounted on:") != std::string::npos; }));
  // The line ends on both sides of "/" make this the whole value; a mount point such as /home
  // would not match.
  EXPECT_NE(texts_of(hardware).find("Mounted on:\n/\n"), std::string::npos) << texts_of(hardware);
  GtkWidget* general = PropertiesWindow::page_named(window, "general");
  EXPECT_NE(texts_of(general).find("File system:"), std::string::npos);
  EXPECT_NE(texts_of(general).find("Free space:"), std::string::npos) << "the root's space is known";
  // The entry is reached by position: three first children down, then along the siblings. A change
  // in how the General page nests its boxes has to be followed here.
  GtkWidget* entry = gtk_widget_get_first_child(gtk_widget_get_first_child(gtk_widget_get_first_child(general)));
  while (entry != nullptr && !GTK_IS_ENTRY(entry)) entry = gtk_widget_get_next_sibling(entry);
  ASSERT_NE(entry, nullptr);
  // Whether the root's label can change depends on the machine. Where it cannot, the test ends
  // with the rows checked above.
  if (gtk_editable_get_editable(GTK_EDITABLE(entry))) {
    const std::string label = gtk_editable_get_text(GTK_EDITABLE(entry));
    // White space around the label is no change, ASCII's or any other Unicode's.
    const struct {
      const char* what;
      const char* before;
      const char* after;
    } spaces[] = {
        {"ASCII spaces", "  ", " "},
        {"tab and line feed", "\t", "\n"},
        {"no-break space", "\u00a0", "\u00a0"},
        {"ideographic space", "\u3000", ""},
        {"em space and line separator", "\u2003", "\u2028"},
        {"narrow no-break space", "", "\u202f"},
    };
    for (const auto& c : spaces) {
      // Apply staying insensitive shows that the typed text is compared with the label after
      // trimming, at both ends.
      gtk_editable_set_text(GTK_EDITABLE(entry), (c.before + label + c.after).c_str());
      EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(PropertiesWindow::buttons(window).apply))) << c.what;
    }
    // The same trimming must reach the value handed on: rename_volume gets "Renamed" without
    // U+3000 in front or U+00A0 behind.
    gtk_editable_set_text(GTK_EDITABLE(entry), "\u3000Renamed\u00a0");
    std::optional<ApplyOutcome> outcome;
    PropertiesWindow::apply_changes(window, [&](ApplyOutcome o) { outcome = std::move(o); });
    ASSERT_TRUE(wait_until([&] { return outcome.has_value(); }));
    EXPECT_EQ(renamed, std::vector<std::string>{"Renamed"});
  }
  gtk_window_destroy(window);
  gtk_window_destroy(owner);
}

// A label typed on a drive's window goes to the rename only while the properties window and the
// window that opened it are both open.
TEST(DriveGeneral, ALabelIsAppliedOnlyWhileItsWindowsAreOpen) {
  struct Case {
    const char* what;
    bool close_owner;
    bool close_window;
    // No value means the rename is expected to go through.
    std::optional<std::string> failure;
  };
  const Case cases[] = {
      {"both open", false, false, std::nullopt},
      {"the browser window closed", true, false, "The window that opened these properties is closed."},
      {"the properties window closed", false, true, "The window that opened these properties is closed."},
  };
  for (const Case& c : cases) {
    GtkWindow* owner = GTK_WINDOW(gtk_window_new());
    GtkWindow* window = GTK_WINDOW(PropertiesWindow::create("Stick Properties", std::nullopt, owner));
    GtkWidget* entry = gtk_entry_new();
    // The entry stays outside the window and the test owns it, because the state holds it weakly.
    // The typed label can then still be read after the properties window is destroyed, which the
    // last has_changes check of that case needs.
    g_object_ref_sink(entry);
    gtk_editable_set_text(GTK_EDITABLE(entry), " Photos ");
    std::vector<std::string> renamed;
    auto state = std::make_shared<VolumeLabelState>();
    state->location = "file:///media/stick";
    state->window = WeakObject<GtkWindow>(window);
    state->entry = WeakObject<GtkEntry>(GTK_ENTRY(entry));
    // The label last applied, which the typed one is measured against: "Photos" differs from
    // "Stick", so the probe reports a change.
    state->applied = "Stick";
    state->rename = [&](std::string, std::string label, std::function<void(ApplyOutcome)> done) {
      renamed.push_back(std::move(label));
      done({});
    };
    const ChangeProbe probe = volume_label_probe(state);
    EXPECT_TRUE(probe.has_changes()) << c.what;
    // The windows close after the probe is made and before it applies, so what counts is their
    // state at the moment of applying.
    if (c.close_owner) gtk_window_destroy(owner);
    if (c.close_window) gtk_window_destroy(window);
    std::optional<ApplyOutcome> outcome;
    probe.apply([&](ApplyOutcome o) { outcome = std::move(o); });
    // Checked without waiting: success and refusal both answer within the call to apply.
    ASSERT_TRUE(outcome.has_value()) << c.what;
    if (c.failure) {
      EXPECT_EQ(*outcome, std::unexpected(*c.failure)) << c.what;
      EXPECT_TRUE(renamed.empty()) << c.what;
      EXPECT_TRUE(probe.has_changes()) << c.what << ": the typed label still counts as a change";
    } else {
      EXPECT_TRUE(outcome->has_value()) << c.what;
      EXPECT_EQ(renamed, std::vector<std::string>{"Photos"}) << c.what;
      // A successful rename makes "Photos" the applied label, so the same entry text is no longer
      // a change.
      EXPECT_FALSE(probe.has_changes()) << c.what;
    }
    // A window closed above is skipped here, as its pointer may no longer be used.
    if (!c.close_window) gtk_window_destroy(window);
    if (!c.close_owner) gtk_window_destroy(owner);
    g_object_unref(entry);
  }
}

TEST(DriveGeneral, AMountPointAskedAsAFolderLeadsToItsVolume) {
  if (!is_mount_point("file:///")) GTEST_SKIP() << "the root folder is no mount point here";
  std::vector<PropertiesRequest> asked;
  PropertiesContext context;
  context.show_properties = [&](PropertiesRequest request, PropertiesTab) { asked.push_back(std::move(request)); };
  // The root is asked for as a plain folder: is_folder is set and is_drive is not.
  auto* window = GTK_WINDOW(show_location_properties(nullptr, {"file:///", "/", true, false, std::nullopt},
                                                     std::move(context), PropertiesTab::General));
  gtk_window_present(window);
  GtkWidget* general = PropertiesWindow::page_named(window, "general");
  ASSERT_TRUE(wait_until([&] { return texts_of(general).find("Mounted Volume") != std::string::npos; }))
      << texts_of(general);
  EXPECT_EQ(texts_of(general).find("Contains:"), std::string::npos) << "the volume's own window holds its sizes";
  // A std::function, because the search calls itself by name.
  std::function<GtkButton*(GtkWidget*)> find = [&](GtkWidget* w) -> GtkButton* {
    // A button without a text label returns null, which must be ruled out before a string_view is
    // made of it. The underscore belongs to the label as set and marks the mnemonic.
    if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) != nullptr &&
        std::string_view(gtk_button_get_label(GTK_BUTTON(w))) == "_Properties")
      return GTK_BUTTON(w);
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GtkButton* b = find(c)) return b;
    return nullptr;
  };
  GtkButton* button = find(general);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(button)));
  ASSERT_TRUE(testing::press(GTK_WIDGET(button)));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].location, "file:///");
  // The request that comes back has is_drive set although the window was opened without it; that
  // is how the folder leads on to its volume.
  EXPECT_TRUE(asked[0].is_drive);
  EXPECT_TRUE(asked[0].is_folder);
  gtk_window_destroy(window);
}

}  // namespace
}  // namespace tw
