/*
 * Checks the selection helpers against real GTK models, and the location helpers on plain strings.
 * Pane builds a string list wrapped in a multi-selection, so a test changes the selection through
 * the helper and reads it back row by row from GTK. Expected positions are zero-based and
 * ascending, because the read-back walks the list from its start. Steps within a test share one
 * Pane, so each starts from the selection the previous step left.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tw-app/window/actions/selection_ops.hpp"

namespace tw {
namespace {

struct Pane {
  explicit Pane(const std::vector<const char*>& names) {
    std::vector<const char*> raw(names);
    // gtk_string_list_new finds the end of the array by its null entry; without it the call would
    // read past the vector.
    raw.push_back(nullptr);
    list = gtk_string_list_new(raw.data());
    // The new selection takes over the reference it is given. The extra ref leaves Pane one of its
    // own, which is why the destructor releases both objects.
    selection = gtk_multi_selection_new(G_LIST_MODEL(g_object_ref(list)));
  }
  ~Pane() {
    g_object_unref(selection);
    g_object_unref(list);
  }
  GtkSelectionModel* model() const { return GTK_SELECTION_MODEL(selection); }
  std::vector<guint> selected() const {
    std::vector<guint> out;
    const guint n = g_list_model_get_n_items(G_LIST_MODEL(list));
    for (guint i = 0; i < n; ++i)
      if (gtk_selection_model_is_selected(model(), i)) out.push_back(i);
    return out;
  }
  void select_matching(std::string_view pattern) {
    const guint n = g_list_model_get_n_items(G_LIST_MODEL(list));
    // Returning nullopt means the row has no name to match, which keeps headings out of the result
    // whatever the pattern is.
    GtkBitset* hits = matching_positions(pattern, n, [this](guint i) -> std::optional<std::string_view> {
      const char* name = gtk_string_list_get_string(list, i);
      if (std::string_view(name) == "#heading") return std::nullopt;
      return std::string_view(name);
    });
    select_exactly(model(), hits);
    // The bitset belongs to the caller and is still released here after select_exactly has used
    // it.
    gtk_bitset_unref(hits);
  }
  GtkStringList* list;
  GtkMultiSelection* selection;
};

TEST(SelectionOps, AllNoneAndInvertTwiceGivesTheStartBack) {
  Pane pane({"a", "b", "c", "d", "e"});
  gtk_selection_model_select_item(pane.model(), 1, FALSE);
  gtk_selection_model_select_item(pane.model(), 3, FALSE);
  // With five rows, {1, 3} inverts to {0, 2, 4}, and inverting again restores {1, 3}.
  apply_select_mode(pane.model(), SelectMode::Invert);
  EXPECT_EQ(pane.selected(), (std::vector<guint>{0, 2, 4}));
  apply_select_mode(pane.model(), SelectMode::Invert);
  EXPECT_EQ(pane.selected(), (std::vector<guint>{1, 3}));
  apply_select_mode(pane.model(), SelectMode::All);
  EXPECT_EQ(pane.selected().size(), 5u);
  apply_select_mode(pane.model(), SelectMode::None);
  EXPECT_TRUE(pane.selected().empty());
  Pane empty({});
  apply_select_mode(empty.model(), SelectMode::Invert);
  EXPECT_TRUE(empty.selected().empty());
}

TEST(SelectionOps, MatchingReplacesTheSelection) {
  Pane pane({"Report.pdf", "a.pdf", "pdf", "x", "#heading", "notes.PDF", "ab"});
  gtk_selection_model_select_item(pane.model(), 3, FALSE);
  // Blanks around the pattern are dropped and case is ignored, so rows 0, 1 and 5 match. Row 2,
  // "pdf", has no dot, and the earlier selection of row 3 is replaced.
  pane.select_matching("  *.PDF \t");
  EXPECT_EQ(pane.selected(), (std::vector<guint>{0, 1, 5}));
  // The question mark stands for exactly one character: "x" matches, "ab" does not.
  pane.select_matching("?");
  EXPECT_EQ(pane.selected(), (std::vector<guint>{3}));
  // A blank pattern matches nothing, yet still clears the selection of row 3.
  pane.select_matching("   ");
  EXPECT_TRUE(pane.selected().empty());
  pane.select_matching("zzz*");
  EXPECT_TRUE(pane.selected().empty());
}

TEST(SelectionOps, TrimsUnicodeWhiteSpace) {
  // These spaces take several bytes each in UTF-8, so trimming has to recognise whole characters
  // at both ends.
  EXPECT_EQ(trim_pattern("\u00a0\u2003*.txt\u3000 "), "*.txt");
  EXPECT_EQ(trim_pattern(""), "");
  EXPECT_EQ(trim_pattern(" \t "), "");
}

TEST(SelectionOps, ExactSelectionAndMenuAnchor) {
  Pane pane({"a", "b", "c", "d"});
  select_exactly(pane.model(), std::vector<guint>{0, 2});
  EXPECT_EQ(selected_positions(pane.model()), (std::vector<guint>{0, 2}));
  select_exactly(pane.model(), std::vector<guint>{});
  EXPECT_TRUE(pane.selected().empty());
  struct Case {
    std::vector<guint> selected;
    guint position;
    bool counts;
    guint want;
    bool want_selected;
  } cases[] = {
      {{}, 3, true, 3, false},         // nothing selected: the position, not selected
      {{1, 2}, 2, true, 2, true},      // a selected position that counts
      {{1, 2}, 2, false, 1, true},     // one that does not count: the first selected
      {{1, 2}, 3, true, 1, true},      // an unselected position: the first selected
  };
  for (const Case& c : cases) {
    const MenuAnchor anchor = menu_anchor_position(c.selected, c.position, c.counts);
    EXPECT_EQ(anchor.position, c.want) << c.position;
    EXPECT_EQ(anchor.selected, c.want_selected) << c.position;
  }
}

TEST(SelectionOps, AddressHelpers) {
  EXPECT_EQ(local_path_of("file:///tmp/a%20b"), "/tmp/a b");
  EXPECT_EQ(local_path_of("FILE:///tmp/a"), std::nullopt);  // the scheme is compared exactly
  EXPECT_EQ(local_path_of("sftp://host/tmp"), std::nullopt);
  EXPECT_EQ(without_device_locations({"file:///a", "mtp://phone/x", "afc://pad/", "gphoto2://cam/", "smb://s/x"}),
            (std::vector<std::string>{"file:///a", "smb://s/x"}));
  auto none = all_zip_locations({});
  ASSERT_TRUE(none.has_value());  // an empty list is a list, not a refusal
  EXPECT_TRUE(none->empty());
  EXPECT_FALSE(all_zip_locations({"file:///tmp/a.zip"}).has_value());
  EXPECT_EQ(parent_of_first({"file:///srv/x/y.txt"}), "file:///srv/x");
}

}  // namespace
}  // namespace tw
