// The Indexed folders page: one row per enabled root with its counts, status and actions, rows
// rebuilt only when something shown changed, suggestions that keep the user's ticks, and typed
// folders read relative to where the user came from.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tw-app/settings_page/indexed_folder_row.hpp"
#include "tw-app/settings_page/instant_search_group.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/settings_page/settings_search.hpp"

namespace tw {
namespace {

// Sets just the address, label and status. Every other field keeps its IndexRoot default, so a
// test assigns only the field it is about, such as error or updated.
IndexRoot root(std::string uri, std::string label, RootStatus status = RootStatus::Ready) {
  IndexRoot r;
  r.uri = std::move(uri);
  r.label = std::move(label);
  r.status = status;
  return r;
}

// The label is copied here and not moved, because the path is built from it on the next line:
// "Docs" gives the path "/Docs".
IndexCandidate candidate(std::string uri, std::string label) {
  IndexCandidate c;
  c.uri = std::move(uri);
  c.label = label;
  c.path = "/" + label;
  c.location = "Local disk";
  return c;
}

// Looks at direct children only and keeps their order, so the result also checks the order of the
// buttons. Each button must have a tooltip, since a std::string cannot be made from a null
// pointer.
std::vector<std::string> tooltips_of_buttons(GtkWidget* row) {
  std::vector<std::string> found;
  for (GtkWidget* child = gtk_widget_get_first_child(row); child != nullptr; child = gtk_widget_get_next_sibling(child))
    if (GTK_IS_BUTTON(child)) found.emplace_back(gtk_widget_get_tooltip_text(child));
  return found;
}

TEST(IndexedFolderRowTest, TheTooltipAndChipSayWhatTheRootLastDid) {
  const struct {
    const char* name;
    IndexRoot root;
    const char* tooltip;
    const char* chip;
  } cases[] = {
      {"never scanned", root("file:///a", "a"), "Not yet scanned", "Ready"},
      {"watch failure first",
       [] {
         // Both messages are set so that precedence decides: the watch error takes the tooltip,
         // while the chip still follows the status.
         IndexRoot r = root("file:///a", "a", RootStatus::Interrupted);
         r.error = "The scan failed.";
         r.watch_error = "Too many folders to watch.";
         return r;
       }(),
       "Too many folders to watch.", "Interrupted"},
      {"a local folder read in part",
       [] {
         IndexRoot r = root("file:///a", "a", RootStatus::Incomplete);
         r.error = "Some folders could not be read. /a/b";
         return r;
       }(),
       "Some folders could not be read. /a/b", "Indexed, some folders could not be read"},
      {"a share read in part",
       [] {
         // The status is Incomplete as in the local case above. Only the smb address differs, and
         // that alone changes the chip from "Indexed, some folders could not be read" to
         // "Incomplete / offline".
         IndexRoot r = root("smb://nas/share", "share", RootStatus::Incomplete);
         r.error = "Some folders could not be read. x";
         return r;
       }(),
       "Some folders could not be read. x", "Incomplete / offline"},
      {"a refresh time out of range",
       [] {
         IndexRoot r = root("file:///a", "a");
         // 2^63 is one more than a signed 64-bit number can hold, so it cannot become a signed
         // time. The tooltip must still be a whole sentence, with "Not provided" in place of the
         // date.
         r.updated = std::uint64_t{1} << 63;
         return r;
       }(),
       "Last full refresh: Not provided", "Ready"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(indexed_folder_tooltip(c.root), c.tooltip);
    EXPECT_EQ(indexed_folder_chip_text(c.root), c.chip);
  }
  // The class is chosen from the status alone, unlike the chip text, which needs the whole root.
  EXPECT_STREQ(indexed_folder_chip_class(RootStatus::Incomplete), "warning");
  EXPECT_STREQ(indexed_folder_chip_class(RootStatus::Indexing), "running");
}

TEST(IndexedFolderRowTest, TypedTextIsReadFromTheFolderTheUserCameFromOrHome) {
  const std::string home = std::string("file://") + g_get_home_dir();
  EXPECT_EQ(resolve_typed_folder("Projects", std::string("file:///srv/work")), "file:///srv/work/Projects");
  // The parent step is taken out of the result: /srv/work/../Other becomes /srv/Other.
  EXPECT_EQ(resolve_typed_folder("../Other", std::string("file:///srv/work")), "file:///srv/Other");
  EXPECT_EQ(resolve_typed_folder("Projects", std::nullopt), home + "/Projects");
  // An absolute path ignores the folder the user came from.
  EXPECT_EQ(resolve_typed_folder("/tmp/x", std::string("file:///srv/work")), "file:///tmp/x");
  // Empty text is an error and does not stand for the base folder. The last test in this group
  // compares the message shown to the user with this error.
  EXPECT_FALSE(resolve_typed_folder("", std::nullopt).has_value());
}

// Holds a settings page without any window and collects every "message" signal in messages_. The
// section is borrowed from the page, so it may be used only until TearDown.
class IndexedFoldersPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A new widget starts with a floating reference. Sinking it makes the fixture the owner, and
    // the unref in TearDown is its counterpart.
    page_ = TW_SETTINGS_PAGE(g_object_ref_sink(g_object_new(TW_TYPE_SETTINGS_PAGE, nullptr)));
    SettingsContext context;
    context.preferences = [] { return Preferences{}; };
    SettingsPage::bind(page_, std::move(context));
    // The handler gets the address of messages_ as its data pointer, so the vector must outlive
    // the page. Connecting before build_pages also catches messages sent while the pages are
    // built.
    g_signal_connect(page_, "message", G_CALLBACK(+[](TwSettingsPage*, const char* text, gpointer data) {
      static_cast<std::vector<std::string>*>(data)->push_back(text);
    }), &messages_);
    SettingsPage::build_pages(page_);
    section_ = SettingsNavigation::subpage_section(page_, SettingsSubpage::IndexedFolders);
  }
  void TearDown() override {
    g_object_unref(page_);
    // Runs whatever is still queued on the main loop, without blocking, so that it cannot fire
    // during the next test.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  void update(const std::vector<IndexCandidate>& candidates, const std::vector<IndexRoot>& roots) {
    IndexedFoldersPage::update(section_, candidates, roots, page_);
  }
  GtkWidget* body() const { return GTK_WIDGET(SettingsSection::body(section_)); }
  // The rows box of the first group: the shown folders, or the empty-state label.
  std::vector<GtkWidget*> list_items() const {
    std::vector<GtkWidget*> items;
    // The search starts at the body's first child only, so widgets in later groups, the
    // suggestions among them, are never counted.
    std::vector<GtkWidget*> stack{gtk_widget_get_first_child(body())};
    while (!stack.empty()) {
      GtkWidget* w = stack.back();
      stack.pop_back();
      if (gtk_widget_has_css_class(w, "indexed-folder") || gtk_widget_has_css_class(w, "empty-group")) {
        items.push_back(w);
        // A match is not searched further, so a row counts once whatever it contains.
        continue;
      }
      // Children are pushed last to first, so the first child is popped first. The items therefore
      // come out in the order shown, which the tests rely on when they index rows[0] and rows[1].
      for (GtkWidget* c = gtk_widget_get_last_child(w); c != nullptr; c = gtk_widget_get_prev_sibling(c))
        stack.push_back(c);
    }
    return items;
  }
  // Returns null if the body has no suggestions table as a direct child. check_of and footer use
  // the result unchecked, so they need a built page.
  TwIndexSuggestions* suggestions() const {
    for (GtkWidget* c = gtk_widget_get_first_child(body()); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (TW_IS_INDEX_SUGGESTIONS(c)) return TW_INDEX_SUGGESTIONS(c);
    return nullptr;
  }
  // Reads column 0 of the grid. The tests count suggestions from grid row 1, so check_of(1) is the
  // first folder offered.
  GtkCheckButton* check_of(int row) const {
    return GTK_CHECK_BUTTON(gtk_grid_get_child_at(IndexSuggestions::grid(suggestions()), 0, row));
  }
  // The footer is found by position, as the widget right after the grid. Its count and button
  // labels come back as one string, such as "2 selected Clear Index selected".
  std::string footer() const {
    GtkWidget* grid = GTK_WIDGET(IndexSuggestions::grid(suggestions()));
    return label_texts(gtk_widget_get_next_sibling(grid));
  }

  TwSettingsPage* page_ = nullptr;
  TwSettingsSection* section_ = nullptr;
  std::vector<std::string> messages_;
};

TEST_F(IndexedFoldersPageTest, EnabledRootsAreListedAndRebuiltOnlyWhenSomethingShownChanged) {
  ASSERT_EQ(list_items().size(), 1U);
  GtkWidget* empty = list_items()[0];
  update({}, {});
  // Widgets are compared by pointer: the same label object proves that nothing was rebuilt, which
  // equal text would not.
  EXPECT_EQ(list_items(), std::vector<GtkWidget*>{empty});

  IndexRoot off = root("file:///off", "Off");
  off.caching = RootCaching::Disabled;
  IndexRoot busy = root("file:///busy", "Busy", RootStatus::Indexing);
  busy.entry_count = 1234567;
  busy.origin = RootOrigin::Pin;
  const std::vector<IndexRoot> roots{busy, off, root("file:///docs", "Docs")};
  update({candidate("file:///docs/", "Docs"), candidate("file:///off", "Off")}, roots);
  std::vector<GtkWidget*> rows = list_items();
  // Three roots go in and two rows come out, because the disabled one is not listed.
  ASSERT_EQ(rows.size(), 2U);
  // The first button depends on the status: a root being indexed can be stopped, a ready one
  // refreshed.
  EXPECT_EQ(tooltips_of_buttons(rows[0]),
            (std::vector<std::string>{"Stop indexing", "Clear cached names only", "Remove from index"}));
  EXPECT_EQ(tooltips_of_buttons(rows[1]),
            (std::vector<std::string>{"Refresh cache", "Clear cached names only", "Remove from index"}));
  EXPECT_NE(label_texts(rows[0]).find("Pinned"), std::string::npos);
  EXPECT_NE(label_texts(rows[0]).find("1,234,567 names"), std::string::npos);
  // The disabled root comes back as a suggestion; the enabled one ending in "/" does not.
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(check_of(1))), GTK_WIDGET(IndexSuggestions::grid(suggestions())));
  // Row 2 is empty, so only one of the two candidates became a suggestion.
  EXPECT_EQ(gtk_grid_get_child_at(IndexSuggestions::grid(suggestions()), 0, 2), nullptr);

  update({candidate("file:///docs/", "Docs"), candidate("file:///off", "Off")}, roots);
  EXPECT_EQ(list_items(), rows);
  IndexRoot changed = busy;
  // One changed status is enough to replace the row widget.
  changed.status = RootStatus::Ready;
  update({candidate("file:///docs/", "Docs"), candidate("file:///off", "Off")}, {changed, off, roots[2]});
  EXPECT_NE(list_items()[0], rows[0]);
  // With a disabled root alone, the list falls back to the empty-state label.
  update({}, {off});
  ASSERT_EQ(list_items().size(), 1U);
  EXPECT_TRUE(gtk_widget_has_css_class(list_items()[0], "empty-group"));
}

TEST_F(IndexedFoldersPageTest, TheSuggestionsKeepTheTicksOfFoldersStillOffered) {
  // The table is fetched once and used across all updates below, so an update must refill this
  // widget and not replace it.
  TwIndexSuggestions* table = suggestions();
  const std::vector<IndexCandidate> offered{candidate("file:///a", "A"), candidate("file:///b", "B")};
  update(offered, {});
  gtk_check_button_set_active(check_of(1), TRUE);
  gtk_check_button_set_active(check_of(2), TRUE);
  EXPECT_EQ(footer(), "2 selected Clear Index selected");
  GtkCheckButton* first = check_of(1);
  update(offered, {});
  // An unchanged offer keeps the very same check button, not merely its state.
  EXPECT_EQ(check_of(1), first);
  // B goes: its tick goes with it, and it comes back unticked.
  update({offered[0]}, {});
  EXPECT_EQ(IndexSuggestions::selection(table), std::vector<std::string>{"file:///a"});
  update(offered, {});
  EXPECT_TRUE(gtk_check_button_get_active(check_of(1)));
  EXPECT_FALSE(gtk_check_button_get_active(check_of(2)));
  // Indexing the selection empties the count at once; no search cache runs here, so each
  // command says so.
  IndexSuggestions::index_selected(table);
  EXPECT_EQ(footer(), "0 selected Clear Index selected");
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(messages_, std::vector<std::string>{"The search cache is not running."});
  gtk_check_button_set_active(check_of(2), TRUE);
  IndexSuggestions::clear(table);
  EXPECT_FALSE(gtk_check_button_get_active(check_of(2)));
  EXPECT_TRUE(IndexSuggestions::selection(table).empty());
}

TEST_F(IndexedFoldersPageTest, AnEmptyTypedFolderIsRefusedWithTheNormalisersSentence) {
  // The entry is found by its type, as the test has no other handle to it. The search stops at the
  // first GtkEntry popped from the stack.
  GtkWidget* entry = nullptr;
  std::vector<GtkWidget*> stack{body()};
  while (!stack.empty() && entry == nullptr) {
    GtkWidget* w = stack.back();
    stack.pop_back();
    if (GTK_IS_ENTRY(w)) entry = w;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c))
      stack.push_back(c);
  }
  ASSERT_NE(entry, nullptr);
  gtk_editable_set_text(GTK_EDITABLE(entry), "Projects");
  g_signal_emit_by_name(entry, "activate");
  // An accepted text is cleared at once. The second activate therefore submits an empty entry,
  // without the test setting one.
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "");
  g_signal_emit_by_name(entry, "activate");
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  ASSERT_EQ(messages_.size(), 2U);
  EXPECT_EQ(messages_[0], "The search cache is not running.");
  // The expected sentence is read from the resolver itself, so rewording it there does not break
  // this test.
  EXPECT_EQ(messages_[1], resolve_typed_folder("", std::nullopt).error());
}

}  // namespace
}  // namespace tw
