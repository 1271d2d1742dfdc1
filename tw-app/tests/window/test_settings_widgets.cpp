// The widget kit of the settings rows: the control slot's wrapping layout and the ⓘ button
// with its bubble of explanation.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tw-app/settings_page/choice_list.hpp"
#include "tw-app/settings_page/info_bubble.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/wrap_layout.hpp"
#include "tw-app/snapshot/render_png.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/ui_wait.hpp"

namespace tw {
namespace {

std::vector<WrapItem> items_of(const std::vector<std::pair<int, int>>& widths, const std::vector<bool>& expand = {}) {
  std::vector<WrapItem> items;
  for (std::size_t i = 0; i < widths.size(); ++i)
    items.push_back({nullptr, widths[i].first, widths[i].second, i < expand.size() && expand[i]});
  return items;
}

// Lines break by natural widths with 8 px gaps; an item too wide alone keeps a line of its own.
TEST(WrapLayout, LinesBreakByNaturalWidths) {
  const struct {
    std::vector<int> naturals;
    int width;
    std::vector<std::size_t> line_sizes;
  } cases[] = {
      {{100, 60}, 168, {2}},
      {{100, 60}, 167, {1, 1}},
      {{50, 50, 50}, 158, {2, 1}},
      {{300}, 100, {1}},
      {{20, 300, 20}, 100, {1, 1, 1}},
      {{}, 100, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<int, int>> widths;
    for (int natural : c.naturals) widths.emplace_back(natural, natural);
    const std::vector<WrapItem> items = items_of(widths);
    std::vector<std::size_t> sizes;
    for (const WrapLine& line : wrap_break_lines(items, c.width)) sizes.push_back(line.count);
    EXPECT_EQ(sizes, c.line_sizes) << c.width;
  }
}

// A line shares its surplus among the expanding items, the last taking what division leaves, or
// shrinks an item alone toward its minimum, never below it.
TEST(WrapLayout, LineWidthsShareTheSurplusOrShrinkTowardTheMinimums) {
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> widths;  // minimum, natural
    std::vector<bool> expand;
    int width;
    std::vector<int> expected;
  } cases[] = {
      {"shrinks to the room", {{120, 300}}, {}, 200, {200}},
      {"never below its minimum", {{120, 300}}, {}, 100, {120}},
      {"fixed width overflows", {{150, 150}}, {}, 100, {150}},
      {"surplus split evenly", {{20, 20}, {20, 20}, {20, 20}}, {true, false, true}, 86, {25, 20, 25}},
      {"last expanding takes the rest", {{20, 20}, {20, 20}, {20, 20}}, {true, false, true}, 87, {25, 20, 26}},
      {"no expanding item leaves the surplus", {{20, 20}, {30, 30}}, {}, 100, {20, 30}},
      {"shrinks in proportion", {{0, 100}, {50, 150}}, {}, 108, {25, 75}},
  };
  for (const auto& c : cases) {
    const std::vector<WrapItem> items = items_of(c.widths, c.expand);
    EXPECT_EQ(wrap_line_widths(items, c.width), c.expected) << c.name;
  }
}

GtkWidget* sized(int width, int height) {
  GtkWidget* child = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_size_request(child, width, height);
  return child;
}

graphene_rect_t bounds_in(GtkWidget* child, GtkWidget* parent) {
  graphene_rect_t rect;
  EXPECT_TRUE(gtk_widget_compute_bounds(child, parent, &rect));
  return rect;
}

// The slot asks for its widest control and all controls on one line; narrower, it grows a line
// 8 px below; hidden controls take nothing; right to left, lines start at the right edge.
TEST(WrapLayout, TheSlotMeasuresAndPlacesItsControlsInLines) {
  GtkWidget* slot = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 30);
  g_object_ref_sink(slot);
  gtk_widget_set_layout_manager(slot, settings_wrap_layout_new());
  GtkWidget* first = sized(100, 30);
  GtkWidget* second = sized(60, 20);
  GtkWidget* hidden = sized(500, 90);
  gtk_widget_set_visible(hidden, FALSE);
  for (GtkWidget* child : {first, hidden, second}) gtk_box_append(GTK_BOX(slot), child);
  int minimum = 0, natural = 0;
  gtk_widget_measure(slot, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
  EXPECT_EQ(minimum, 100);
  EXPECT_EQ(natural, 168);
  gtk_widget_measure(slot, GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural, nullptr, nullptr);
  EXPECT_EQ(natural, 30);
  gtk_widget_measure(slot, GTK_ORIENTATION_VERTICAL, 167, &minimum, &natural, nullptr, nullptr);
  EXPECT_EQ(minimum, 58);
  EXPECT_EQ(natural, 58);

  const GtkAllocation narrow{0, 0, 167, 58};
  gtk_widget_size_allocate(slot, &narrow, -1);
  graphene_rect_t a = bounds_in(first, slot), b = bounds_in(second, slot);
  EXPECT_EQ(std::vector<float>({a.origin.x, a.origin.y, a.size.width, a.size.height}), std::vector<float>({0, 0, 100, 30}));
  EXPECT_EQ(std::vector<float>({b.origin.x, b.origin.y, b.size.width, b.size.height}), std::vector<float>({0, 38, 60, 20}));

  gtk_widget_set_direction(slot, GTK_TEXT_DIR_RTL);
  const GtkAllocation one_line{0, 0, 168, 30};
  gtk_widget_size_allocate(slot, &one_line, -1);
  a = bounds_in(first, slot);
  b = bounds_in(second, slot);
  EXPECT_EQ(a.origin.x, 68);
  EXPECT_EQ(b.origin.x, 0);
  EXPECT_EQ(b.size.height, 30);  // each control gets the line's height
  g_object_unref(slot);
}

// A row built plainly keeps its description in the ⓘ bubble; a described row shows it as its
// status line instead; an empty description gives neither.
TEST(SettingRowTest, TheDescriptionGoesToTheBubbleOrTheStatusLine) {
  const struct {
    bool described;
    const char* description;
    bool bubble;
    const char* status;
  } cases[] = {
      {false, "Watch enabled local folders.", true, ""},
      {false, "", false, ""},
      {true, "/home/ada/Music", false, "/home/ada/Music"},
      {true, "", false, ""},
  };
  for (const auto& c : cases) {
    const RowText text{"Music", c.description, ""};
    TwSettingRow* row = c.described ? SettingRow::create_described(text) : SettingRow::create(text);
    g_object_ref_sink(row);
    EXPECT_EQ(SettingRow::info(row).has_value(), c.bubble) << c.described << c.description;
    EXPECT_EQ(SettingRow::optional_label(row), c.status);
    GtkWidget* status = gtk_widget_get_last_child(gtk_widget_get_first_child(GTK_WIDGET(row)));
    EXPECT_EQ(bool(gtk_widget_get_visible(status)), c.status[0] != '\0') << c.described << c.description;
    SettingRow::set_optional_label(row, "Only a folder on a drive or share can be cached for search.");
    EXPECT_TRUE(gtk_widget_get_visible(status));
    SettingRow::set_optional_label(row, "");
    EXPECT_FALSE(gtk_widget_get_visible(status));
    g_object_unref(row);
  }
}

// The search finds a row by its title, keywords, controls' texts and group, and by its
// description and later explanations unless it looks at names only; a suppressed row stays
// hidden whatever the query.
TEST(SettingRowTest, TheSearchReadsEveryTextOfTheRow) {
  TwSettingRow* row = SettingRow::create({"Watch folders for changes", "Changes are picked up at once.", "inotify live"});
  g_object_ref_sink(row);
  SettingRow::set_info(row, "SMB folders are polled instead.");
  SettingRow::set_control(row, gtk_button_new_with_label("Refresh now"), true);
  const struct {
    const char* query;
    bool names_only;
    bool found;
  } cases[] = {
      {"watch", false, true},   {"picked", false, true},      {"inotify", false, true},
      {"polled", false, true},  {"polled", true, false},      {"watch live", false, true},
      {"watch zip", false, false}, {"", false, true},          {"refresh", false, true},
      {"instant", false, true}, {"monitor", false, true},     {"FOLDER", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    SearchQuery query = parse_search_query(c.query);
    query.names_only = c.names_only;
    EXPECT_EQ(SettingRow::apply_search(row, query, "Instant search"), c.found);
    EXPECT_EQ(bool(gtk_widget_get_visible(GTK_WIDGET(row))), c.found);
    EXPECT_EQ(gtk_widget_has_css_class(GTK_WIDGET(row), "search-match"), c.found && c.query[0] != '\0');
  }
  SettingRow::set_suppressed(row, true);
  EXPECT_FALSE(SettingRow::apply_search(row, parse_search_query("watch"), ""));
  EXPECT_FALSE(SettingRow::apply_search(row, parse_search_query(""), ""));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(row)));
  g_object_unref(row);
}

// A narrow window stacks every row but those holding only switches; back in a wide window each
// row returns to its own choice.
TEST(SettingRowTest, NarrowWindowsStackRowsButThoseOfSwitches) {
  const struct {
    const char* name;
    bool drop_down;
    bool always_stacked;
    GtkOrientation narrow, wide;
  } cases[] = {
      {"switch", false, false, GTK_ORIENTATION_HORIZONTAL, GTK_ORIENTATION_HORIZONTAL},
      {"drop-down", true, false, GTK_ORIENTATION_VERTICAL, GTK_ORIENTATION_HORIZONTAL},
      {"always stacked switch", false, true, GTK_ORIENTATION_VERTICAL, GTK_ORIENTATION_VERTICAL},
  };
  for (const auto& c : cases) {
    TwSettingRow* row = SettingRow::create({"Row", "", ""});
    g_object_ref_sink(row);
    const char* choices[] = {"One", "Two", nullptr};
    SettingRow::set_control(row, c.drop_down ? GTK_WIDGET(gtk_drop_down_new_from_strings(choices)) : gtk_switch_new());
    if (c.always_stacked) SettingRow::keep_stacked(row);
    SettingRow::set_narrow(row, true);
    EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(row)), c.narrow) << c.name;
    SettingRow::set_narrow(row, false);
    EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(row)), c.wide) << c.name;
    g_object_unref(row);
  }
}

// A jump marks the row and focuses its first control that takes the focus; with only an
// insensitive control the focus stays where it was.
TEST(SettingRowTest, AJumpFocusesTheFirstControlThatTakesIt) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* elsewhere = gtk_button_new_with_label("Elsewhere");
  TwSettingRow* dead = SettingRow::create({"Dead", "", ""});
  GtkWidget* off = setting_button("Export…", ButtonStyle::Bordered);
  gtk_widget_set_sensitive(off, FALSE);
  SettingRow::set_control(dead, off, true);
  TwSettingRow* live = SettingRow::create({"Live", "", ""});
  GtkWidget* first = setting_button("Import…", ButtonStyle::Accent);
  SettingRow::set_control(live, first, true);
  SettingRow::set_control(live, setting_button("Reset", ButtonStyle::Danger), true);
  for (GtkWidget* w : {elsewhere, GTK_WIDGET(dead), GTK_WIDGET(live)}) gtk_box_append(GTK_BOX(column), w);
  gtk_window_set_child(window, column);
  gtk_window_present(window);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(first); }, 5000));
  gtk_widget_grab_focus(elsewhere);
  EXPECT_FALSE(jump_to_target(dead));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(dead), "jump-target"));
  EXPECT_TRUE(gtk_widget_is_focus(elsewhere));
  EXPECT_TRUE(jump_to_target(live));
  EXPECT_TRUE(gtk_widget_is_focus(first));
  gtk_window_destroy(window);
}

// A group's heading shows while it has a title or an action; one that hides when empty counts
// only setting rows; clearing empties its rows, paragraphs too.
TEST(SettingsGroupTest, TheHeadingAndTheGroupShowAsTheirContentAsks) {
  TwSettingsGroup* group = SettingsGroup::create("");
  g_object_ref_sink(group);
  GtkWidget* heading = gtk_widget_get_first_child(GTK_WIDGET(group));
  EXPECT_FALSE(gtk_widget_get_visible(heading));
  SettingsGroup::add_action(group, setting_button("Refresh status", ButtonStyle::Bordered));
  EXPECT_TRUE(gtk_widget_get_visible(heading));

  SettingsGroup::append(group, setting_description_label("No folders yet.", "setting-description"));
  SettingsGroup::update_visibility(group);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(group)));
  SettingsGroup::hide_when_empty(group);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(group)));
  TwSettingRow* row = SettingRow::create({"Music", "", ""});
  gtk_widget_set_visible(GTK_WIDGET(row), FALSE);
  SettingsGroup::append(group, row);
  SettingsGroup::update_visibility(group);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(group)));
  EXPECT_EQ(SettingsGroup::rows(group), std::vector<TwSettingRow*>{row});
  SettingsGroup::clear_rows(group);
  EXPECT_EQ(gtk_widget_get_first_child(gtk_widget_get_last_child(GTK_WIDGET(group))), nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(group)));
  g_object_unref(group);
}

// A foldable group starts closed; its button opens and closes it; a search with a match opens it
// while the query has words and then returns it to what the user chose; no match hides it.
TEST(SettingsGroupTest, AFoldableGroupOpensForTheUserAndForAMatchingSearch) {
  TwSettingsGroup* group = SettingsGroup::create_foldable("Advanced");
  g_object_ref_sink(group);
  // Its heading is clicked with the pointer in a window of its own.
  GtkWidget* window = gtk_window_new();
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(group));
  gtk_window_set_default_size(GTK_WINDOW(window), 600, 300);
  ASSERT_TRUE(testing::present_and_wait(window));
  SettingsGroup::append(group, SettingRow::create({"Watch folders for changes", "", "inotify"}));
  SettingsGroup::append(group, SettingRow::create({"Index pinned folders automatically", "", "pin"}));
  GtkWidget* fold = gtk_widget_get_first_child(GTK_WIDGET(group));
  GtkWidget* rows = gtk_widget_get_last_child(GTK_WIDGET(group));
  ASSERT_TRUE(GTK_IS_BUTTON(fold));
  auto open = [&] { return bool(gtk_widget_get_visible(rows)) && gtk_widget_has_css_class(GTK_WIDGET(group), "open"); };
  EXPECT_FALSE(open());
  EXPECT_FALSE(gtk_widget_get_visible(rows));
  const struct {
    const char* step;  // "click" or a query
    bool open;
    bool shown;
    std::size_t matches;
  } steps[] = {
      {"inotify", true, true, 1}, {"", false, true, 2}, {"click", true, true, 2},
      {"zip", true, false, 0},    {"", true, true, 2},  {"click", false, true, 2},
  };
  for (const auto& s : steps) {
    if (std::string_view(s.step) == "click")
      ASSERT_TRUE(testing::press(fold)) << s.step;
    else
      EXPECT_EQ(SettingsGroup::apply_search(group, parse_search_query(s.step)), s.matches) << s.step;
    EXPECT_EQ(open(), s.open) << s.step;
    EXPECT_EQ(bool(gtk_widget_get_visible(GTK_WIDGET(group))), s.shown) << s.step;
  }
  gtk_window_destroy(GTK_WINDOW(window));
  g_object_unref(group);
}

// A section reads at 820 px however long its texts, or at its content's minimum when that is
// wider; a sub-page has a back arrow named "Back"; in the results its lead is hidden.
TEST(SettingsSectionTest, ASectionKeepsItsReadingWidthAndItsSubPageArrow) {
  const struct {
    bool with_back;
    int content_minimum;
    int minimum, natural;
  } cases[] = {{false, 0, 0, 820}, {true, 300, 300, 820}, {false, 1000, 1000, 1000}};
  for (const auto& c : cases) {
    TwSettingsSection* section = SettingsSection::create("Search", "Keep a private list of file names so searches in these folders are instant, even on a share that is offline for the day.", c.with_back);
    g_object_ref_sink(section);
    GtkWidget* content = sized(c.content_minimum, 10);
    gtk_box_append(SettingsSection::body(section), content);
    int minimum = 0, natural = 0;
    gtk_widget_measure(GTK_WIDGET(section), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    EXPECT_GE(minimum, c.minimum) << c.content_minimum;
    EXPECT_LE(minimum, std::max(c.minimum, 300)) << c.content_minimum;  // wrapped texts ask little
    EXPECT_EQ(natural, std::max(c.natural, minimum)) << c.content_minimum;
    EXPECT_EQ(SettingsSection::back(section) != nullptr, c.with_back);
    if (c.with_back) {
      EXPECT_STREQ(gtk_widget_get_tooltip_text(GTK_WIDGET(SettingsSection::back(section))), "Back");
    }
    EXPECT_EQ(gtk_widget_get_halign(GTK_WIDGET(section)), GTK_ALIGN_START);
    g_object_unref(section);
  }
  TwSettingsSection* section = SettingsSection::create("Search", "Keep a private list.", false);
  g_object_ref_sink(section);
  GtkWidget* lead = gtk_widget_get_prev_sibling(GTK_WIDGET(SettingsSection::body(section)));
  for (const bool in_results : {true, false}) {
    SettingsSection::set_in_results(section, in_results);
    EXPECT_EQ(bool(gtk_widget_get_visible(lead)), !in_results);
    EXPECT_EQ(bool(gtk_widget_has_css_class(GTK_WIDGET(section), "in-results")), in_results);
  }
  EXPECT_EQ(section_item_kind(GTK_WIDGET(SettingsGroup::create("Instant search"))), SectionItemKind::Group);
  g_object_unref(section);
}

// Writing "selected" moves the check mark and the button's text and notifies once per change;
// an index past the options chooses nothing; a pick by text takes the first of equal texts and
// a pick of the chosen option notifies nothing.
TEST(ChoiceListTest, TheChoiceMovesItsMarkAndNotifiesOnlyOnChange) {
  const ChoiceButton made = ChoiceList::create({"30 seconds", "1 minute", "1 minute", "5 minutes"});
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_child(window, GTK_WIDGET(made.button));
  gtk_window_present(window);
  int notes = 0;
  g_signal_connect(made.choices, "notify::selected", G_CALLBACK(+[](GObject*, GParamSpec*, int* n) { ++*n; }), &notes);
  auto chosen_rows = [&] {
    std::vector<int> out;
    for (int i = 0; GtkListBoxRow* row = gtk_list_box_get_row_at_index(ChoiceList::list(made.choices), i); ++i)
      if (gtk_widget_has_css_class(GTK_WIDGET(row), "chosen")) out.push_back(i);
    return out;
  };
  GtkWidget* label = gtk_widget_get_first_child(gtk_menu_button_get_child(made.button));
  auto shown = [&] { return std::string(gtk_label_get_text(GTK_LABEL(label))); };
  EXPECT_EQ(shown(), "30 seconds");
  EXPECT_EQ(chosen_rows(), std::vector<int>{0});
  const struct {
    guint write;
    int notes;
    const char* text;
    std::vector<int> rows;
  } writes[] = {{3, 1, "5 minutes", {3}}, {3, 1, "5 minutes", {3}}, {7, 2, "", {}}, {0, 3, "30 seconds", {0}}};
  for (const auto& w : writes) {
    g_object_set(made.choices, "selected", w.write, nullptr);
    EXPECT_EQ(notes, w.notes) << w.write;
    EXPECT_EQ(shown(), w.text) << w.write;
    EXPECT_EQ(chosen_rows(), w.rows) << w.write;
  }
  EXPECT_TRUE(ChoiceList::choose_text(made.choices, "1 minute"));
  EXPECT_EQ(ChoiceList::selected(made.choices), 1u);
  EXPECT_EQ(notes, 4);
  EXPECT_TRUE(ChoiceList::choose_text(made.choices, "1 minute"));
  EXPECT_EQ(notes, 4);
  EXPECT_FALSE(ChoiceList::choose_text(made.choices, "2 minutes"));
  EXPECT_EQ(ChoiceList::selected(made.choices), 1u);
  gtk_window_destroy(window);
}

GtkEventController* controller_of(GtkWidget* widget, GType type) {
  GtkEventController* found = nullptr;
  GListModel* controllers = gtk_widget_observe_controllers(widget);
  for (guint i = 0; i < g_list_model_get_n_items(controllers) && found == nullptr; ++i) {
    auto* controller = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i));
    if (G_TYPE_CHECK_INSTANCE_TYPE(controller, type)) found = controller;
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  return found;
}

class InfoBubbleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = GTK_WINDOW(gtk_window_new());
    row_ = SettingRow::create({"Watch folders for changes", "Changes are picked up at once.", "inotify"});
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* elsewhere = gtk_button_new_with_label("Elsewhere");
    gtk_box_append(GTK_BOX(column), elsewhere);
    gtk_box_append(GTK_BOX(column), GTK_WIDGET(row_));
    gtk_window_set_child(window_, column);
    bubble_ = *SettingRow::info(row_);
    gtk_window_present(window_);
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(bubble_.button)); }, 5000));
    gtk_widget_grab_focus(elsewhere);
  }
  void TearDown() override { gtk_window_destroy(window_); }
  bool open() const { return gtk_widget_get_visible(GTK_WIDGET(bubble_.popover)); }
  GtkWidget* button() const { return GTK_WIDGET(bubble_.button); }
  GtkWindow* window_ = nullptr;
  TwSettingRow* row_ = nullptr;
  InfoBubble bubble_;
};

// A second explanation becomes a second paragraph of the same bubble; clicking the button
// leaves the keyboard focus where it was.
TEST_F(InfoBubbleTest, ASecondExplanationBecomesASecondParagraph) {
  SettingRow::set_info(row_, "SMB folders are checked instead.");
  EXPECT_EQ(std::string(gtk_label_get_text(bubble_.label)), "Changes are picked up at once.\n\nSMB folders are checked instead.");
  EXPECT_EQ(SettingRow::info(row_)->button, bubble_.button);
  EXPECT_FALSE(gtk_widget_get_focus_on_click(button()));
}

// The pointer opens and closes the bubble, except while the keyboard holds the button; the
// keyboard opens it only with focus rings shown; Escape closes it once; hiding closes it.
TEST_F(InfoBubbleTest, PointerKeyboardAndHidingOpenAndCloseTheBubble) {
  GtkEventController* motion = controller_of(button(), GTK_TYPE_EVENT_CONTROLLER_MOTION);
  GtkEventController* focus = controller_of(button(), GTK_TYPE_EVENT_CONTROLLER_FOCUS);
  GtkEventController* keys = controller_of(button(), GTK_TYPE_EVENT_CONTROLLER_KEY);
  ASSERT_TRUE(motion && focus && keys);
  auto escape = [&] {
    gboolean handled = FALSE;
    g_signal_emit_by_name(keys, "key-pressed", GDK_KEY_Escape, 0u, GdkModifierType(0), &handled);
    return bool(handled);
  };
  g_signal_emit_by_name(motion, "enter", 2.0, 2.0);
  EXPECT_TRUE(open());
  g_signal_emit_by_name(motion, "leave");
  EXPECT_FALSE(open());

  gtk_window_set_focus_visible(window_, FALSE);
  g_signal_emit_by_name(focus, "enter");
  EXPECT_FALSE(open());
  gtk_window_set_focus_visible(window_, TRUE);
  g_signal_emit_by_name(focus, "enter");
  EXPECT_TRUE(open());
  EXPECT_TRUE(escape());
  EXPECT_FALSE(open());
  EXPECT_FALSE(escape());

  gtk_widget_grab_focus(button());
  ASSERT_TRUE(gtk_widget_is_focus(button()));
  g_signal_emit_by_name(motion, "enter", 2.0, 2.0);
  g_signal_emit_by_name(motion, "leave");
  EXPECT_TRUE(open());
  g_signal_emit_by_name(focus, "leave");
  EXPECT_FALSE(open());

  g_signal_emit_by_name(motion, "enter", 2.0, 2.0);
  ASSERT_TRUE(open());
  gtk_widget_set_visible(GTK_WIDGET(row_), FALSE);
  EXPECT_FALSE(open());
}

}  // namespace
}  // namespace tw
