// The permissions editor of several items: what its controls ask for, applied to real files, and
// the Security page of a selection that holds it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tw-app/properties/permissions_editor.hpp"
#include "tw-app/properties/selection_view.hpp"
#include "tw-app/tests/properties/widget_queries.hpp"

namespace fs = std::filesystem;

namespace tw {
namespace {

// The mask keeps the nine access bits and the set-ID and sticky bits, and drops the file type that
// st_mode also carries. A path that cannot be read gives 0, which equals none of the modes
// expected here, so a missing file fails its check.
std::uint32_t mode_of(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Nothing is percent-escaped, so names given to it must hold no character that a URI would need
// escaped.
std::string uri_of(const fs::path& path) { return "file://" + path.string(); }

// Walks the tree depth first, parents before children and siblings in order, so positions in out
// follow the layout of the page. The rename test relies on this when it takes the first drop-down
// as the owner's. Results are appended, so pass an empty vector.
void collect_dropdowns(GtkWidget* root, std::vector<GtkDropDown*>& out) {
  if (GTK_IS_DROP_DOWN(root)) out.push_back(GTK_DROP_DOWN(root));
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    collect_dropdowns(c, out);
}

// The selected item is borrowed from the drop-down, so it is not released here. No selection, or a
// model of something other than strings, gives an empty text.
std::string selected_text(GtkDropDown* dropdown) {
  GObject* item = G_OBJECT(gtk_drop_down_get_selected_item(dropdown));
  return item != nullptr && GTK_IS_STRING_OBJECT(item) ? gtk_string_object_get_string(GTK_STRING_OBJECT(item)) : "";
}

void toggle(GtkCheckButton* check) { gtk_check_button_set_active(check, !gtk_check_button_get_active(check)); }

class PermissionsEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/tw-perm-editor-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (GtkWindow* w : windows_) gtk_window_destroy(w);
    // Deleting entries needs write and search permission on the directory itself, so the owner's
    // bits are put back before the tree is removed.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  // Files end in a name without "/"; a name ending in "/" is a folder.
  std::vector<EditorItem> make(const std::vector<std::pair<std::string, std::uint32_t>>& items) {
    std::vector<EditorItem> out;
    for (const auto& [name, mode] : items) {
      const bool folder = name.ends_with('/');
      const fs::path path = dir_ / (folder ? name.substr(0, name.size() - 1) : name);
      if (folder)
        fs::create_directory(path);
      else
        std::ofstream(path) << "x";
      // The mode is set explicitly because the umask cuts down what file creation asks for, and
      // creation would not set bits such as 04000 either.
      EXPECT_EQ(::chmod(path.c_str(), mode), 0);
      // The editor is told the mode from the table, not one read back from disk; the chmod above
      // is what makes the two agree.
      out.push_back({uri_of(path), mode, folder});
    }
    return out;
  }
  // The editor inside a window, as a page stands in one, so the window's Apply follows it.
  PermissionsEditorView show(std::vector<EditorItem> items, ItemWriteHold begin_write = {},
                             std::vector<std::string> roots = {}) {
    // Both optional values stay empty, so the editor has no common group to show; the test of
    // mixed items checks the text that results.
    PermissionsEditorView view = build_permissions_editor(std::move(items), std::nullopt, std::nullopt,
                                                          std::move(roots), std::move(begin_write));
    auto* window = GTK_WINDOW(PropertiesWindow::create("Editor", std::nullopt, nullptr));
    PropertiesWindow::append_tab(window, "security", "Security", view.root);
    // Registered for TearDown, so a test may open several editors and leave them open.
    windows_.push_back(window);
    return view;
  }
  // Applies this one editor without the window's own run of pages, and keeps the main loop going
  // until the callback has delivered a result.
  ApplyOutcome apply(const PermissionsEditorView& view) {
    std::optional<ApplyOutcome> outcome;
    apply_permissions_for_window(view.editor, [&](ApplyOutcome o) { outcome = std::move(o); });
    EXPECT_TRUE(wait_until([&] { return outcome.has_value(); }));
    // A wait that ends without a result becomes an error outcome, so a caller that expects success
    // stops there and does not go on to check modes.
    return outcome.value_or(std::unexpected(std::string("no outcome")));
  }
  fs::path dir_;
  // Destroyed from front to back, so a window that belongs to another has to stand before it.
  std::vector<GtkWindow*> windows_;
};

// Each case starts from new files, moves the listed controls, applies, and compares the whole
// mode. Comparing the whole mode also shows that bits outside the touched controls survived.
TEST_F(PermissionsEditorTest, EachControlChangesOnlyWhatItStandsFor) {
  // Lies outside the drop-down positions used here (0 no access, 1 view, 2 view and modify), so it
  // cannot be mistaken for a choice.
  constexpr guint kNone = 99;
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::uint32_t>> items;
    guint owner, group, others;  // drop-down index, kNone: untouched
    bool executable, sticky, recursive;
    // One mode for each entry of items, in the same order, since the check below pairs them by
    // index.
    std::vector<std::uint32_t> expected;
  };
  // Levels set read and write and leave a file's execute bits alone: 04755 with levels 1, 1, 0
  // turns 7 into 5, keeps 5, and clears the last digit, giving 04550. On a folder, viewing
  // includes the execute bit, so 0700 with group and others at 1 becomes 0755. The executable
  // check adds execute where read is present, so 0644 becomes 0755.
  const Case cases[] = {
      {"group may modify", {{"a", 0644}}, kNone, 2, kNone, false, false, false, {0664}},
      {"others lose access", {{"a", 0755}}, kNone, kNone, 0, false, false, false, {0750}},
      {"executable for all who read", {{"a", 0644}}, kNone, kNone, kNone, true, false, false, {0755}},
      {"a folder's view includes listing", {{"d/", 0700}}, kNone, 1, 1, false, false, false, {0755}},
      {"and its sticky bit", {{"d/", 0700}}, kNone, 1, 1, false, true, false, {01755}},
      {"set-user-ID stays", {{"a", 04755}}, 1, 1, 0, false, false, false, {04550}},
      {"mixed classes keep their bits", {{"a", 0644}, {"b", 0600}}, 1, kNone, kNone, false, false, false, {0444, 0400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases reuse the names a, b and d. remove_all accepts a path that does not exist, so the
    // first round needs no special case.
    fs::remove_all(dir_ / "a");
    fs::remove_all(dir_ / "b");
    fs::remove_all(dir_ / "d");
    std::vector<EditorItem> items = make(c.items);
    // items is passed as a copy because the loop at the end still needs the addresses.
    PermissionsEditorView view = show(items);
    EditorControls& controls = view.editor->controls;
    // Filling the controls from the modes must not count as an edit, or a window would offer Apply
    // as soon as it opened.
    EXPECT_FALSE(view.editor->has_changes());
    for (auto [level, index] : {std::pair{&controls.owner_level, c.owner}, std::pair{&controls.group_level, c.group},
                                std::pair{&controls.others_level, c.others}})
      if (index != kNone) gtk_drop_down_set_selected(level->dropdown, index);
    // The executable and sticky controls are optional and depend on the selection, so a case may
    // set these flags only for items that bring the control along.
    if (c.executable) toggle(controls.executable->check);
    if (c.sticky) toggle(controls.sticky->check);
    if (c.recursive) toggle(controls.recursive);
    ASSERT_TRUE(view.editor->has_changes());
    const ApplyOutcome outcome = apply(view);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    for (std::size_t i = 0; i < items.size(); ++i) {
      Ref<GFile> file = adopt(g_file_new_for_uri(items[i].location.c_str()));
      // g_file_get_path returns an allocated string, hence the owning pointer.
      GLibPtr<char> path{g_file_get_path(file.get())};
      EXPECT_EQ(mode_of(path.get()), c.expected[i]) << items[i].location;
    }
    EXPECT_FALSE(view.editor->has_changes()) << "the controls keep what was applied";
  }
}

// The owner digit is 6 in both modes, so that class shows a real level. The group and others
// digits are 4 and 0, so those two classes show Varying.
TEST_F(PermissionsEditorTest, MixedItemsShowVaryingAndTheBitsOnlyForOneMode) {
  PermissionsEditorView mixed = show(make({{"a", 0644}, {"b", 0600}}));
  EditorControls& m = mixed.editor->controls;
  EXPECT_EQ(selected_text(m.owner_level.dropdown), "Can View & Modify");
  EXPECT_EQ(selected_text(m.group_level.dropdown), "Varying (No Change)");
  EXPECT_EQ(selected_text(m.others_level.dropdown), "Varying (No Change)");
  EXPECT_EQ(g_list_model_get_n_items(gtk_drop_down_get_model(m.owner_level.dropdown)), 3u)
      << "only a mixed class offers Varying";
  // The single bits describe one exact mode, and these two items have different ones.
  EXPECT_FALSE(m.advanced.has_value());
  EXPECT_EQ(selected_text(m.group.dropdown), "Varying (No Change)") << "no common group was given";
  // Both items are plain files, so the folder controls are absent: sticky as an empty optional,
  // recursive as a null pointer.
  EXPECT_FALSE(m.sticky.has_value());
  EXPECT_EQ(m.recursive, nullptr);

  PermissionsEditorView one = show(make({{"c", 0644}}));
  EditorControls& o = one.editor->controls;
  ASSERT_TRUE(o.advanced.has_value());
  // Three bits for each of the three classes and three special ones. The checks below use 2 for
  // owner execute, 3 for group read and 6 for others read.
  ASSERT_EQ(o.advanced->bit_checks.size(), 12u);
  // The level is changed before the expander opens, to prove that the bits start from the pending
  // choice and not from the mode on disk.
  gtk_drop_down_set_selected(o.others_level.dropdown, 0);
  gtk_expander_set_expanded(o.advanced->expander, TRUE);
  EXPECT_FALSE(gtk_check_button_get_active(o.advanced->bit_checks[6].first)) << "Others Read follows No Access";
  EXPECT_TRUE(gtk_check_button_get_active(o.advanced->bit_checks[3].first)) << "Group Read stays";
  // While the bits are open they alone decide the mode, so the coarser controls are switched off
  // until the expander closes again.
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(o.others_level.dropdown)));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(o.executable->check)));
  toggle(o.advanced->bit_checks[2].first);  // owner execute
  ASSERT_TRUE(apply(one).has_value());
  // 0644 without access for others is 0640, and owner execute adds 0100, which makes 0740.
  EXPECT_EQ(mode_of(dir_ / "c"), 0740u) << "the open bits are the exact mode";
  gtk_expander_set_expanded(o.advanced->expander, FALSE);
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(o.others_level.dropdown)));
}

TEST_F(PermissionsEditorTest, RecursionAppliesTheShownLevelsBelowAndIsExecutableStaysOnTop) {
  std::vector<EditorItem> items = make({{"d/", 0755}, {"top", 0644}});
  // Written after make, so the inner file is not one of the selected items and can be reached
  // through the folder alone.
  std::ofstream(dir_ / "d" / "inner") << "i";
  // Starts at 0600 so that the expected 0644 can only come from the recursion.
  fs::permissions(dir_ / "d" / "inner", fs::perms(0600));
  PermissionsEditorView view = show(items);
  EditorControls& controls = view.editor->controls;
  toggle(controls.recursive);
  EXPECT_TRUE(view.editor->has_changes()) << "untouched levels still go to everything below";
  toggle(controls.executable->check);
  ASSERT_TRUE(apply(view).has_value());
  // Owner 2, group 1, others 1 were shown (the top file and folder agree on them).
  EXPECT_EQ(mode_of(dir_ / "d" / "inner"), 0644u) << "inner files keep their own execute bits";
  // The executable check reaches the selected file, 0644 to 0755, while inner went from 0600 to
  // 0644 without gaining execute.
  EXPECT_EQ(mode_of(dir_ / "top"), 0755u);
  EXPECT_EQ(mode_of(dir_ / "d"), 0755u);
}

// The two refusals leave the file as it was, so one set of items serves both cases. The last part
// lets the write itself fail by removing the file.
TEST_F(PermissionsEditorTest, RefusalsChangeNothingAndAFailureKeepsApplyAvailable) {
  std::vector<EditorItem> items = make({{"a", 0644}});
  struct Case {
    const char* what;
    // Asked for permission before writing; an error from it ends the apply with that text. The
    // second case leaves it empty.
    ItemWriteHold hold;
    // Folders whose contents must not be changed. Here it is the test folder itself, so the file
    // inside it is refused.
    std::vector<std::string> roots;
    std::string expected;
  };
  const Case cases[] = {
      {"writes blocked",
       [] { return std::expected<std::shared_ptr<void>, std::string>(std::unexpected(std::string("Wait."))); },
       {},
       "Wait."},
      {"a previous version", {}, {uri_of(dir_)}, "Restore a copy"},
  };
  for (const Case& c : cases) {
    PermissionsEditorView view = show(items, c.hold, c.roots);
    // A real change is needed first, so that the refusal is not confused with having nothing to
    // apply.
    gtk_drop_down_set_selected(view.editor->controls.others_level.dropdown, 0);
    const ApplyOutcome outcome = apply(view);
    ASSERT_FALSE(outcome.has_value()) << c.what;
    EXPECT_NE(outcome.error().find(c.expected), std::string::npos) << c.what << ": " << outcome.error();
    EXPECT_EQ(mode_of(dir_ / "a"), 0644u) << c.what;
  }
  // The editor is built while the file still exists, so the failure appears when applying and not
  // when opening.
  PermissionsEditorView gone = show(items);
  fs::remove(dir_ / "a");
  gtk_drop_down_set_selected(gone.editor->controls.others_level.dropdown, 0);
  EXPECT_FALSE(apply(gone).has_value());
  EXPECT_TRUE(gone.editor->has_changes()) << "nothing was applied, so Apply stays";
  // The editor holds its window's button weakly, so it is locked for the check.
  Ref<GtkButton> button = gone.editor->apply_button.lock();
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(button.get())));
}

// Opens the whole properties window on real files, so the General page, the Security page and the
// window's apply run take part together.
class SelectionSecurity : public PermissionsEditorTest {
 protected:
  GtkWidget* security_of(const std::vector<fs::path>& paths, PropertiesContext context = {}) {
    std::vector<Entry> entries;
    for (const fs::path& p : paths) {
      // The entries come from disk, so files and their modes must be in place before this is
      // called.
      auto facts = read_item_facts(uri_of(p));
      EXPECT_TRUE(facts.has_value()) << p;
      if (facts) entries.push_back(facts->entry);
    }
    // The window that opened the properties stays open.
    if (browser_ == nullptr) windows_.push_back(browser_ = GTK_WINDOW(gtk_window_new()));
    window_ = GTK_WINDOW(build_selection_properties(browser_, std::move(entries), std::move(context), PropertiesTab::Security));
    // Put in front so that TearDown destroys it before the browser window it was opened from.
    windows_.insert(windows_.begin(), window_);
    gtk_window_present(window_);
    GtkWidget* page = PropertiesWindow::page_named(window_, "security");
    // The page fills in later from the main loop. Until the placeholder text is gone, its controls
    // cannot be looked up.
    EXPECT_TRUE(wait_until([&] { return texts_of(page).find("Reading file properties") == std::string::npos; }));
    return page;
  }
  GtkWindow* browser_ = nullptr;
  // Index 0 is the Read-only check and index 1 the Hidden check; the tests below rely on that
  // order.
  std::vector<GtkCheckButton*> general_checks() { return checks_of(PropertiesWindow::page_named(window_, "general")); }
  // Runs the steps of the whole window, so a rename from General and a mode from Security go
  // through the same path as the Apply button.
  ApplyOutcome apply_window() {
    std::optional<ApplyOutcome> outcome;
    PropertiesWindow::apply_changes(window_, [&](ApplyOutcome o) { outcome = std::move(o); });
    EXPECT_TRUE(wait_until([&] { return outcome.has_value(); }));
    return outcome.value_or(std::unexpected(std::string("no outcome")));
  }
  // The window opened last. A second call of security_of replaces it, and general_checks and
  // apply_window then refer to the new one.
  GtkWindow* window_ = nullptr;
};

TEST_F(SelectionSecurity, ItemsOfOthersOrKnownFoldersKeepTheirControlsOff) {
  std::ofstream(dir_ / "mine") << "m";
  // Root owns /etc/passwd, so for root the selection would not contain an item of another user.
  if (getuid() != 0) {
    GtkWidget* page = security_of({dir_ / "mine", "/etc/passwd"});
    EXPECT_NE(texts_of(page).find("Multiple"), std::string::npos) << texts_of(page);
    EXPECT_NE(texts_of(page).find("only for items you own"), std::string::npos);
    std::vector<GtkDropDown*> dropdowns;
    collect_dropdowns(page, dropdowns);
    EXPECT_TRUE(dropdowns.empty()) << "no editor for another user's file";
    EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(general_checks().at(0))));
  }
  fs::create_directory(dir_ / "Documents");
  PropertiesContext context;
  // Receives the item's address as a URI, hence the comparison with uri_of. Only Documents
  // matches, and one such item is enough to switch Hidden off for the selection.
  context.is_known_folder = [&](const std::string& location) { return location == uri_of(dir_ / "Documents"); };
  GtkWidget* page = security_of({dir_ / "mine", dir_ / "Documents"}, std::move(context));
  std::vector<GtkDropDown*> dropdowns;
  collect_dropdowns(page, dropdowns);
  EXPECT_FALSE(dropdowns.empty()) << "the user owns both";
  std::vector<GtkCheckButton*> checks = general_checks();
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(checks.at(0))));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(checks.at(1)))) << "a known folder is never hidden";
}

TEST_F(SelectionSecurity, PermissionsFollowRenamesAndReadOnlyFollowsPermissions) {
  std::ofstream(dir_ / ".one") << "1";
  std::ofstream(dir_ / ".two") << "2";
  for (const char* name : {".one", ".two"}) fs::permissions(dir_ / name, fs::perms(0644));
  PropertiesContext context;
  // Stands in for the program's rename. It works at once and calls done before returning, so no
  // dialog or task is involved.
  context.rename = [](GtkWindow*, std::string address, std::string, std::string new_name, bool,
                      std::function<void(ItemRenameOutcome)> done) {
    Ref<GFile> file = adopt(g_file_new_for_uri(address.c_str()));
    // Returns a new file object on success and null on failure; the outcome below is built from
    // that alone.
    Ref<GFile> moved = adopt(g_file_set_display_name(file.get(), new_name.c_str(), nullptr, nullptr));
    done({!moved, bool(moved), moved ? "" : "not renamed"});
  };
  GtkWidget* page = security_of({dir_ / ".one", dir_ / ".two"}, std::move(context));
  std::vector<GtkCheckButton*> checks = general_checks();
  ASSERT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(checks.at(1))));
  // The check starts on because both names begin with a dot. Turning it off renames .one to one
  // and .two to two.
  toggle(checks[1]);  // shown: the dots go
  ASSERT_TRUE(apply_window().has_value());
  ASSERT_TRUE(fs::exists(dir_ / "one"));

  std::vector<GtkDropDown*> dropdowns;
  // Looked up after the rename but on the same page, so the change below goes through an editor
  // that was built with the old addresses.
  collect_dropdowns(page, dropdowns);
  ASSERT_GE(dropdowns.size(), 3u);
  EXPECT_FALSE(gtk_check_button_get_active(checks[0]));
  // Position 1 takes the owner's write bit away, so 0644 becomes 0444.
  gtk_drop_down_set_selected(dropdowns[0], 1);  // owner: view only
  const ApplyOutcome outcome = apply_window();
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(mode_of(dir_ / "one"), 0444u) << "the editor follows the new names";
  EXPECT_EQ(mode_of(dir_ / "two"), 0444u);
  // The General page reads the modes in its own time after the run, so this is waited for and not
  // checked at once.
  EXPECT_TRUE(wait_until([&] { return gtk_check_button_get_active(checks[0]); })) << "Read-only reads the modes again";
  // Read-only switched itself on from the new modes, and that must not count as an edit by the
  // user.
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(PropertiesWindow::buttons(window_).apply)));
}

}  // namespace
}  // namespace tw
