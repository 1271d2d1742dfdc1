// The Security tab: principals, the rights shown for the selected one, and its buttons.
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "tw-app/properties/properties_window.hpp"
#include "tw-app/properties/security_edit.hpp"
#include "tw-app/properties/security_tab.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/tests/properties/widget_queries.hpp"
#include "tw-app/tests/support/press.hpp"

namespace tw {
namespace {

// Drives the Security tab and its two dialogs, for editing permissions and for advanced settings,
// through their real widgets. The tests find these by walking the widget tree with collect, which
// lists a parent before its children and siblings in order, so the fixed indexes used below depend
// on the layout. The tab tests work on made-up facts from facts_of. The dialog tests read a
// temporary item from disk, apply a change and compare the resulting mode bits through mode_of.
// Applying finishes later, so they wait for an outcome or for the dialog to close before looking
// at the disk.
template <typename T>
void collect(GtkWidget* root, GType type, std::vector<T*>& out) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) out.push_back(reinterpret_cast<T*>(root));
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    collect(c, type, out);
}

// The group is left unset on purpose: the first test expects it to show as "Unknown (Group)". The
// path is only text here, and no such file is created.
SecurityFacts facts_of(std::uint32_t mode, bool folder) {
  SecurityFacts f;
  f.uri = "file:///w/notes.txt";
  f.name = "notes.txt";
  f.object_name = "/w/notes.txt";
  f.owner = AccountEntry{"user1", 1000};
  f.mode = mode;
  f.is_folder = folder;
  f.can_change = true;
  return f;
}

TEST(SecurityTab, TheSelectedPrincipalsRightsShow) {
  // The page is never put in a window in this test, so the test holds its own reference and drops
  // it at the end.
  GtkBox* page = GTK_BOX(g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6)));
  build_security_tab(page, facts_of(0644, false), {});
  std::vector<GtkListBox*> lists;
  collect(GTK_WIDGET(page), GTK_TYPE_LIST_BOX, lists);
  ASSERT_EQ(lists.size(), 1u);
  std::vector<GtkLabel*> labels;
  collect(GTK_WIDGET(page), GTK_TYPE_LABEL, labels);
  auto find_label = [&](std::string_view prefix) -> GtkLabel* {
    for (GtkLabel* l : labels)
      if (std::string_view(gtk_label_get_text(l)).starts_with(prefix)) return l;
    return nullptr;
  };
  GtkLabel* heading = find_label("Permissions for ");
  ASSERT_NE(heading, nullptr);
  EXPECT_STREQ(gtk_label_get_text(heading), "Permissions for user1 (Owner)");
  EXPECT_NE(find_label("Unknown (Group)"), nullptr) << "a group that is not known";
  std::vector<GtkImage*> marks;
  collect(GTK_WIDGET(page), GTK_TYPE_IMAGE, marks);
  // Each right keeps its image whether or not it is granted; opacity 1 shows the mark and 0 hides
  // it. That is why six are counted even though only three are visible for the owner.
  std::vector<GtkWidget*> allowed;
  for (GtkImage* m : marks)
    if (gtk_widget_has_css_class(GTK_WIDGET(m), "properties-allowed")) allowed.push_back(GTK_WIDGET(m));
  ASSERT_EQ(allowed.size(), 6u) << "a file has six rights";
  // Full control, Modify, Read & execute, Read, Write, Special permissions.
  const std::vector<double> owner{0, 1, 0, 1, 1, 0};
  for (std::size_t i = 0; i < allowed.size(); ++i) EXPECT_EQ(gtk_widget_get_opacity(allowed[i]), owner[i]) << i;

  // The rows are owner, group, others, so index 2 is everyone else. The heading and marks
  // collected earlier are checked again, so the tab must update them in place and not rebuild
  // them. The last digit of 0644 is 4, which lights Read alone.
  gtk_list_box_select_row(lists[0], gtk_list_box_get_row_at_index(lists[0], 2));
  EXPECT_STREQ(gtk_label_get_text(heading), "Permissions for Everyone else (Others)");
  EXPECT_STREQ(gtk_widget_get_tooltip_text(GTK_WIDGET(heading)), "Permissions for Everyone else (Others)");
  const std::vector<double> others{0, 0, 0, 1, 0, 0};
  for (std::size_t i = 0; i < allowed.size(); ++i) EXPECT_EQ(gtk_widget_get_opacity(allowed[i]), others[i]) << i;
  g_object_unref(page);
}

// The button needs all three conditions at once: the right to change, a known mode and a handler.
// Each of the last three cases takes away one of them.
TEST(SecurityTab, EditOpensWithTheSelectedPrincipalOnlyWhenItCanChange) {
  struct Case {
    const char* what;
    bool can_change;
    bool has_mode;
    bool handler;
    bool sensitive;
  };
  const Case cases[] = {
      {"may change", true, true, true, true},
      {"not the owner", false, true, true, false},
      {"no mode", true, false, true, false},
      {"no dialog to open", true, true, false, false},
  };
  for (const Case& c : cases) {
    TwPropertiesWindow* window = PropertiesWindow::create("t", std::nullopt, nullptr);
    GtkBox* page = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6));
    PropertiesWindow::append_tab(GTK_WINDOW(window), "security", "Security", GTK_WIDGET(page));
    SecurityFacts f = facts_of(0755, true);
    f.can_change = c.can_change;
    if (!c.has_mode) f.mode.reset();
    std::vector<Principal> opened;
    SecurityActions actions;
    // Without this assignment the handler stays empty, which is the "no dialog to open" case.
    if (c.handler)
      actions.edit = [&](GtkWindow* w, const SecurityFacts&, Principal p) {
        EXPECT_EQ(w, GTK_WINDOW(window));
        opened.push_back(p);
      };
    build_security_tab(page, f, actions);
    std::vector<GtkButton*> buttons;
    collect(GTK_WIDGET(page), GTK_TYPE_BUTTON, buttons);
    GtkButton* edit = nullptr;
    // The label is compared with its access-key underscore still in it. The null check must come
    // first, since a string_view cannot be built from a null pointer.
    for (GtkButton* b : buttons)
      if (gtk_button_get_label(b) != nullptr && std::string_view(gtk_button_get_label(b)) == "_Edit...") edit = b;
    ASSERT_NE(edit, nullptr) << c.what;
    EXPECT_EQ(gtk_widget_get_sensitive(GTK_WIDGET(edit)), c.sensitive) << c.what;
    if (c.sensitive) {
      std::vector<GtkListBox*> lists;
      collect(GTK_WIDGET(page), GTK_TYPE_LIST_BOX, lists);
      gtk_window_present(GTK_WINDOW(window));
      // Row 1 is the group. Choosing a row other than the owner's, which is selected at the start,
      // shows that Edit passes on the current selection.
      GtkListBoxRow* group = gtk_list_box_get_row_at_index(lists.at(0), 1);
      ASSERT_TRUE(testing::press(GTK_WIDGET(group))) << c.what;
      // The selection must have arrived before Edit is pressed, or the handler could still be
      // given the owner.
      ASSERT_TRUE(wait_until([&] { return gtk_list_box_get_selected_row(lists[0]) == group; })) << c.what;
      ASSERT_TRUE(testing::press(GTK_WIDGET(edit))) << c.what;
      EXPECT_EQ(opened, std::vector<Principal>{Principal::Group}) << c.what;
    }
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Keeps the nine permission bits and the three special ones and drops the file type, so a plain
// file's 0100640 becomes 0640. A failed stat gives 0, which matches none of the modes expected
// here.
std::uint32_t mode_of(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(EditPermissions, TicksChangeThePendingModeAndApplySendsOnlyTheDifference) {
  char pattern[] = "/tmp/tw-edit-permissions-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern, path = dir + "/notes.txt";
  ASSERT_TRUE(g_file_set_contents(path.c_str(), "n", -1, nullptr));
  // The mode is set explicitly because the one a new file gets depends on the umask.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  auto read = read_item_facts("file://" + path);
  ASSERT_TRUE(read.has_value());
  const SecurityFacts facts = security_facts_from(*read, "notes.txt", path, true);

  TwPropertiesWindow* parent = PropertiesWindow::create("p", std::nullopt, nullptr);
  int reloads = 0;
  bool blocked = true;
  SecurityApplyContext context;
  context.reload = [&] { ++reloads; };
  // Returns either the reason why writing must wait or a token. The empty token still counts as
  // permission, because the expected holds a value. The flag is captured by reference, so the test
  // can lift the block later without a new dialog.
  context.begin_write = [&]() -> std::expected<std::shared_ptr<void>, std::string> {
    if (blocked) return std::unexpected(std::string("Wait until the drive is formatted, then try again."));
    return std::shared_ptr<void>();
  };
  GtkWindow* dialog = show_edit_permissions(GTK_WINDOW(parent), facts, context, Principal::Group);
  EXPECT_STREQ(gtk_window_get_title(dialog), "Permissions for notes.txt");
  std::vector<GtkCheckButton*> checks;
  collect(GTK_WIDGET(dialog), GTK_TYPE_CHECK_BUTTON, checks);
  // Allow and Deny of six rights, row by row.
  ASSERT_EQ(checks.size(), 12u);
  // Allow and Deny alternate, so a right's Allow is at twice its row and its Deny one further. Odd
  // indexes are therefore the Deny column, and index 10 is the sixth right's Allow.
  for (std::size_t i = 1; i < checks.size(); i += 2) EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(checks[i])));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(checks[10]))) << "Special permissions cannot be ticked";
  GtkButton* apply = PropertiesWindow::buttons(dialog).apply;
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(apply)));
  EXPECT_FALSE(gtk_check_button_get_active(checks[0]));
  gtk_check_button_set_active(checks[0], TRUE);  // the group's Full control
  // The group starts with 4, read only. Full control adds write and execute, making 7, so the
  // Allow checks of the first five rights are all ticked.
  for (std::size_t i = 0; i < 10; i += 2) EXPECT_TRUE(gtk_check_button_get_active(checks[i])) << i;
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(apply)));

  std::optional<ApplyOutcome> outcome;
  PropertiesWindow::apply_changes(dialog, [&](ApplyOutcome o) { outcome = std::move(o); });
  ASSERT_TRUE(wait_until([&] { return outcome.has_value(); }));
  // A refused write comes back as an error in the outcome and leaves the file at 0640. The ticks
  // stay pending, so the second apply needs no new input.
  ASSERT_FALSE(outcome->has_value());
  EXPECT_EQ(outcome->error(), "Wait until the drive is formatted, then try again.");
  EXPECT_EQ(mode_of(path), 0640u);

  blocked = false;
  ASSERT_EQ(chmod(path.c_str(), 0641), 0);  // somebody else's change in the meantime stays
  // Cleared so that the next wait cannot end at once on the refused attempt's outcome.
  outcome.reset();
  PropertiesWindow::apply_changes(dialog, [&](ApplyOutcome o) { outcome = std::move(o); });
  ASSERT_TRUE(wait_until([&] { return outcome.has_value(); }));
  EXPECT_TRUE(outcome->has_value()) << outcome->error();
  // The pending change from 0640 to 0670 adds 0030. Put on top of the 0641 now on disk, that gives
  // 0671; writing the whole pending mode would have lost the others' execute bit.
  EXPECT_EQ(mode_of(path), 0671u);
  // Only the successful apply reloads; the refused one before it did not.
  EXPECT_EQ(reloads, 1);
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(apply)));
  gtk_window_destroy(GTK_WINDOW(parent));
  g_remove(path.c_str());
  g_rmdir(dir.c_str());
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST(AdvancedSecurity, AccessSummariesAndAccountChoices) {
  struct Case {
    std::uint32_t mode;
    bool folder;
    const char* access;
  };
  // The same digit can read differently by kind: 6 is Modify on a file but only Read on a folder,
  // where execute is missing. Execute alone gives no named access, hence "None" for 0100.
  const Case cases[] = {{0700, false, "Full control"}, {0600, false, "Modify"}, {0600, true, "Read"},
                        {0500, false, "Read & execute"}, {0400, false, "Read"}, {0200, false, "Write"},
                        {0100, false, "None"}};
  for (const Case& c : cases) EXPECT_EQ(access_summary(c.mode, Principal::Owner, c.folder), c.access) << std::oct << c.mode;
  // The group's and others' bits; the special bits and the file type play no part.
  const struct {
    std::uint32_t mode;
    Principal principal;
    bool folder;
    const char* access;
  } classes[] = {{0750, Principal::Group, true, "Read & execute"}, {0750, Principal::Others, true, "None"},
                 {0640, Principal::Group, false, "Read"},          {0660, Principal::Group, true, "Read"},
                 {04755, Principal::Owner, false, "Full control"}, {02755, Principal::Group, false, "Read & execute"},
                 {040003, Principal::Others, true, "Write"},       {01001, Principal::Others, false, "None"}};
  for (const auto& c : classes)
    EXPECT_EQ(access_summary(c.mode, c.principal, c.folder), c.access)
        << std::oct << c.mode << " class " << int(c.principal);

  const std::vector<AccountEntry> offered{{"staff", 50}, {"users", 100}};
  // Account 100 is already among those offered, so the list stays at two entries and that one is
  // selected.
  PrincipalChoice known = principal_dropdown("Group", AccountEntry{"users", 100}, offered);
  EXPECT_EQ(known.accounts.size(), 2u);
  EXPECT_EQ(known.selected(), std::optional<std::uint32_t>(100));
  PrincipalChoice other = principal_dropdown("Group", AccountEntry{"4242", 4242}, offered);
  ASSERT_EQ(other.accounts.size(), 3u);
  EXPECT_EQ(other.accounts[0].id, 4242u) << "an account not offered comes first";
  EXPECT_EQ(other.selected(), std::optional<std::uint32_t>(4242));
  // With no account known, the selection has no id, so callers must treat an empty result as
  // leaving the account alone.
  PrincipalChoice none = principal_dropdown("Group", std::nullopt, offered);
  EXPECT_EQ(none.selected(), std::nullopt) << "Varying (No Change)";
  // These drop-downs never get a parent. Sinking the floating reference and then dropping it frees
  // them.
  for (GtkDropDown* d : {known.dropdown, other.dropdown, none.dropdown}) g_object_unref(g_object_ref_sink(d));
}

// The sticky bit adds 01000 to the folder's 0750, giving 01750. The file inside had 0666, no
// execute at all, so it takes 0750 without the execute bits, 0640, and does not get the sticky
// bit.
TEST(AdvancedSecurity, SpecialBitsAndReplacingWhatAFolderHolds) {
  char pattern[] = "/tmp/tw-advanced-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern, file = dir + "/inner.txt";
  ASSERT_TRUE(g_file_set_contents(file.c_str(), "i", -1, nullptr));
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0750), 0);
  auto read = read_item_facts("file://" + dir);
  ASSERT_TRUE(read.has_value());
  const SecurityFacts facts = security_facts_from(*read, "folder", dir, true);
  TwPropertiesWindow* parent = PropertiesWindow::create("p", std::nullopt, nullptr);
  int reloads = 0;
  SecurityApplyContext context;
  context.reload = [&] { ++reloads; };
  // Held weakly so that the test can see the dialog go away. The strong reference from lock is
  // kept only while the widgets are being used.
  WeakObject<GtkWindow> dialog(show_advanced_security(GTK_WINDOW(parent), facts, context));
  Ref<GtkWindow> shown = dialog.lock();
  ASSERT_TRUE(shown);
  std::vector<GtkCheckButton*> checks;
  collect(GTK_WIDGET(shown.get()), GTK_TYPE_CHECK_BUTTON, checks);
  // The three special bits come first and the replace check last, so index 3 is the replace check
  // here and in the next test.
  ASSERT_EQ(checks.size(), 4u) << "three special bits and the replace check";
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(PropertiesWindow::buttons(shown.get()).apply)));
  gtk_check_button_set_active(checks[2], TRUE);  // sticky
  gtk_check_button_set_active(checks[3], TRUE);  // replace what the folder holds
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(PropertiesWindow::buttons(shown.get()).apply)));
  std::optional<ApplyOutcome> outcome;
  PropertiesWindow::apply_changes(shown.get(), [&](ApplyOutcome o) { outcome = std::move(o); });
  // Must come before the waits: while this strong reference lives, the weak one can still be
  // locked and the dialog would never seem gone.
  shown.reset();
  ASSERT_TRUE(wait_until([&] { return outcome.has_value(); }));
  EXPECT_TRUE(outcome->has_value()) << outcome->error();
  EXPECT_EQ(mode_of(dir), 01750u);
  EXPECT_EQ(mode_of(file), 0640u) << "the items inside take the folder's bits, a file without execute none";
  EXPECT_EQ(reloads, 1);
  EXPECT_TRUE(wait_until([&] { return !dialog.lock(); })) << "a successful apply closes the dialog";
  gtk_window_destroy(GTK_WINDOW(parent));
  // The folder has to be emptied first, since g_rmdir removes only an empty one.
  g_remove(file.c_str());
  g_rmdir(dir.c_str());
}

// The folder's own 0750 does not change, yet the replace check alone must still cause a write. The
// text file goes from 0606 to 0640, as it had no execute bit; the tool, which had one, and the
// subfolder both go from 0700 to 0750.
TEST(AdvancedSecurity, TickingOnlyReplaceGivesTheFoldersModeToWhatItHolds) {
  char pattern[] = "/tmp/tw-replace-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern, text = dir + "/notes.txt", tool = dir + "/tool", sub = dir + "/sub";
  ASSERT_TRUE(g_file_set_contents(text.c_str(), "n", -1, nullptr));
  ASSERT_TRUE(g_file_set_contents(tool.c_str(), "t", -1, nullptr));
  ASSERT_EQ(g_mkdir(sub.c_str(), 0700), 0);
  ASSERT_EQ(chmod(text.c_str(), 0606), 0);
  ASSERT_EQ(chmod(tool.c_str(), 0700), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0750), 0);
  auto read = read_item_facts("file://" + dir);
  ASSERT_TRUE(read.has_value());
  const SecurityFacts facts = security_facts_from(*read, "folder", dir, true);
  TwPropertiesWindow* parent = PropertiesWindow::create("p", std::nullopt, nullptr);
  SecurityApplyContext context;
  context.reload = [] {};
  WeakObject<GtkWindow> dialog(show_advanced_security(GTK_WINDOW(parent), facts, context));
  Ref<GtkWindow> shown = dialog.lock();
  ASSERT_TRUE(shown);
  std::vector<GtkCheckButton*> checks;
  collect(GTK_WIDGET(shown.get()), GTK_TYPE_CHECK_BUTTON, checks);
  ASSERT_EQ(checks.size(), 4u);
  ASSERT_TRUE(testing::set_ticked(GTK_WIDGET(checks[3]), true));
  // Pressing OK gives the test no outcome callback, so the closing of the dialog is the sign that
  // the work is done. The modes are read only after that wait.
  ASSERT_TRUE(testing::press(GTK_WIDGET(PropertiesWindow::buttons(shown.get()).ok)));
  shown.reset();
  EXPECT_TRUE(wait_until([&] { return !dialog.lock(); })) << "the change went through and closed the dialog";
  EXPECT_EQ(mode_of(dir), 0750u);
  EXPECT_EQ(mode_of(text), 0640u);
  EXPECT_EQ(mode_of(tool), 0750u);
  EXPECT_EQ(mode_of(sub), 0750u);
  gtk_window_destroy(GTK_WINDOW(parent));
  for (const std::string& f : {text, tool}) g_remove(f.c_str());
  g_rmdir(sub.c_str());
  g_rmdir(dir.c_str());
}

}  // namespace
}  // namespace tw
