// The details pane's construction and its one width request.
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include <string>
#include <vector>

#include "tw-app/folder_view/item.hpp"

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/details_pane/details_request.hpp"
#include "tw-app/window/this_pc/capacity_queries.hpp"

namespace tw {
namespace {

// Reads the GTK property, which is the least width the pane asks for and not the width it is
// given. The closing nullptr ends the property list.
int width_request(TwDetailsPane* pane) {
  int w = 0;
  g_object_get(pane, "width-request", &w, nullptr);
  return w;
}

TEST(DetailsPane, ANewPaneIsBuiltInDetailsModeAndAsksForItsWidthOnce) {
  // A new widget has only a floating reference and no parent takes this one, so the test makes the
  // reference its own and drops it at the end.
  auto* pane = TW_DETAILS_PANE(g_object_ref_sink(g_object_new(TW_TYPE_DETAILS_PANE, nullptr)));
  EXPECT_EQ(width_request(pane), 262);
  EXPECT_FALSE(DetailsPane::preview_mode(pane));
  EXPECT_FALSE(DetailsPane::wanted_width(pane));
  DetailsPane::Parts p = DetailsPane::parts(pane);
  EXPECT_EQ(ArtImage::art(p.preview), art_code(ArtKind::PlainFolder));
  EXPECT_EQ(ArtImage::pixel_size(p.preview), 96);
  EXPECT_EQ(gtk_image_get_pixel_size(ArtImage::image(p.small_art)), 32);
  EXPECT_EQ(glyph_image_id(p.hint_glyph), "Info");
  EXPECT_EQ(glyph_image_id(p.share_glyph), "Share");
  EXPECT_EQ(glyph_image_id(p.properties_glyph), "Repair");
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(p.share_button)));
  EXPECT_STREQ(gtk_actionable_get_action_name(GTK_ACTIONABLE(p.share_button)), "win.share");
  EXPECT_STREQ(gtk_actionable_get_action_name(GTK_ACTIONABLE(p.properties_button)), "win.properties");

  // Following the window: the same width twice applies once.
  unsigned applied = DetailsPane::width_applications(pane);
  // 262 is already in force from construction, so even the first call with it must not count as an
  // application.
  DetailsPane::set_requested_width(pane, 262);
  EXPECT_EQ(DetailsPane::width_applications(pane), applied);

  // The user's width in force: the pane may shrink to 180 and wants the asked width.
  DetailsPane::set_user_width(pane, 300);  // outside a window: up to 1,600
  // The request stays at 180 while the wanted width follows the ask. The first 300 applies because
  // the pane still had its 262 request; the second changes nothing; 320 applies although the
  // request stays 180, because the wanted width changed.
  struct Step {
    int ask, request;
    std::optional<int> wanted;
    bool applies;
  } steps[] = {{300, 180, 300, true}, {300, 180, 300, false}, {320, 180, 320, true}};
  for (const Step& s : steps) {
    applied = DetailsPane::width_applications(pane);
    DetailsPane::set_requested_width(pane, s.ask);
    EXPECT_EQ(width_request(pane), s.request) << s.ask;
    EXPECT_EQ(DetailsPane::wanted_width(pane), s.wanted) << s.ask;
    EXPECT_EQ(DetailsPane::width_applications(pane) != applied, s.applies) << s.ask;
  }
  // A new pane starts hidden, and GTK measures a hidden widget as zero.
  gtk_widget_set_visible(GTK_WIDGET(pane), TRUE);
  int minimum = 0, natural = 0;
  gtk_widget_measure(GTK_WIDGET(pane), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
  // With 320 wanted the natural width comes out as 319. A natural width is never below the
  // minimum, so the larger of the two is expected, whatever minimum the pane's contents need.
  EXPECT_EQ(natural, std::max(minimum, 319));

  // Without a user width the ask becomes the request itself again, and no wanted width is left.
  DetailsPane::reset_width(pane);
  DetailsPane::set_requested_width(pane, 300);
  EXPECT_EQ(width_request(pane), 300);
  EXPECT_FALSE(DetailsPane::wanted_width(pane));
  g_object_unref(pane);
}

// What a pane shows of its mode, widths and preview height, read from its parts.
std::vector<std::string> shown_state(TwDetailsPane* pane) {
  // Asking for the parts makes them if the pane has none yet, so for a late pane this call is the
  // moment at which earlier settings must take effect.
  const DetailsPane::Parts p = DetailsPane::parts(pane);
  std::vector<std::string> out{gtk_stack_get_visible_child_name(p.pages), std::to_string(width_request(pane))};
  // The order of this list fixes the order of the words in the result; two states compare equal
  // only if each part matches at its own place.
  for (GtkWidget* w : {p.title_row, GTK_WIDGET(p.preview_handle), GTK_WIDGET(p.small_art), p.hint, GTK_WIDGET(p.rows),
                       GTK_WIDGET(p.share_button), GTK_WIDGET(p.properties_button), GTK_WIDGET(p.details_heading),
                       GTK_WIDGET(DetailsPane::resizer(pane))})
    out.push_back(gtk_widget_get_visible(w) ? "shown" : "hidden");
  int width = 0, height = 0;
  // GTK gives -1 for a side that has no request, so a preview with only its height set reads like
  // -1x210.
  gtk_widget_get_size_request(GTK_WIDGET(p.preview_area), &width, &height);
  out.push_back(std::to_string(width) + "x" + std::to_string(height));
  return out;
}

TEST(DetailsPane, APaneWhosePartsComeLateShowsWhatItWasToldBefore) {
  struct Case {
    bool preview;
    std::optional<int> user_width;
    std::optional<double> height;
  } cases[] = {{false, std::nullopt, std::nullopt}, {false, 340, 210.0}, {true, std::nullopt, 180.0}, {true, 300, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.preview) + " " + std::to_string(c.user_width.value_or(0)));
    // Both panes get the same calls in the same order, with the user width before the asked width;
    // the only difference left is whether the parts existed at that time.
    auto tell = [&](TwDetailsPane* pane) {
      DetailsPane::set_preview_mode(pane, c.preview);
      if (c.user_width) DetailsPane::set_user_width(pane, *c.user_width);
      DetailsPane::set_requested_width(pane, 280);
      DetailsPane::apply_height_preference(pane, c.height);
      DetailsPane::set_share_enabled(pane, true);
    };
    auto* early = TW_DETAILS_PANE(g_object_ref_sink(g_object_new(TW_TYPE_DETAILS_PANE, nullptr)));
    (void)DetailsPane::parts(early);
    tell(early);
    // No parts are asked for here before the calls, so the pane has to remember each setting until
    // the comparison below makes them.
    auto* late = TW_DETAILS_PANE(g_object_ref_sink(g_object_new(TW_TYPE_DETAILS_PANE, nullptr)));
    tell(late);
    // Turning one side into a string compares the text and not the two pointers.
    EXPECT_EQ(DetailsPane::pane_label(late), std::string(DetailsPane::pane_label(early)));
    EXPECT_EQ(shown_state(late), shown_state(early));
    g_object_unref(early);
    g_object_unref(late);
  }
}

// A hidden pane told requests shows the last of them as soon as it shows, or as soon as its parts
// are asked for, as a pane shown all along does.
TEST(DetailsPane, AHiddenPaneShowsTheLastRequestItWasToldWhenItShows) {
  // Three panes get the same requests: one is visible throughout, one is shown only afterwards,
  // and one stays hidden and is merely asked for its parts.
  auto* seen = TW_DETAILS_PANE(g_object_ref_sink(g_object_new(TW_TYPE_DETAILS_PANE, nullptr)));
  gtk_widget_set_visible(GTK_WIDGET(seen), TRUE);
  auto* hidden = TW_DETAILS_PANE(g_object_ref_sink(g_object_new(TW_TYPE_DETAILS_PANE, nullptr)));
  auto* asked = TW_DETAILS_PANE(g_object_ref_sink(g_object_new(TW_TYPE_DETAILS_PANE, nullptr)));
  // Two requests are needed to tell the last from the first: a pane that kept only the first would
  // show the Music title.
  for (const char* folder : {"Music (3 items)", "Pictures (12 items)"}) {
    DetailsRequest request = DetailsRequest::create({}, {}, "file:///tmp", folder, 3);
    request.rows = {{"Size", "4 KB", "Size"}};
    for (TwDetailsPane* pane : {seen, hidden, asked}) DetailsPane::show(pane, request);
  }
  // This pane is still hidden, so the title must be brought up to date by the call for its parts.
  EXPECT_STREQ(gtk_label_get_text(DetailsPane::parts(asked).title), gtk_label_get_text(DetailsPane::parts(seen).title));
  g_object_unref(asked);
  gtk_widget_set_visible(GTK_WIDGET(hidden), TRUE);
  EXPECT_STREQ(gtk_label_get_text(DetailsPane::parts(hidden).title), gtk_label_get_text(DetailsPane::parts(seen).title));
  EXPECT_EQ(shown_state(hidden), shown_state(seen));
  // Equal counts show that the late pane has no rows of the first request left over. The count is
  // of the grid's widgets, and a row has two of them, key and value.
  int shown_rows = 0, seen_rows = 0;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(DetailsPane::parts(hidden).rows)); c; c = gtk_widget_get_next_sibling(c)) ++shown_rows;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(DetailsPane::parts(seen).rows)); c; c = gtk_widget_get_next_sibling(c)) ++seen_rows;
  EXPECT_EQ(shown_rows, seen_rows);
  g_object_unref(seen);
  g_object_unref(hidden);
}

// Gives an empty string for an item without a target. The text belongs to the variant, so it is
// copied into the result.
std::string target_of(const MenuItem& item) {
  return item.target ? g_variant_get_string(item.target.get(), nullptr) : "";
}

TEST(DetailsPane, OptionsMenuListsTheOptionsAndEachEntryFlipsOne) {
  DetailsPaneOptions options;
  options.hidden_fields = {"Size", "Length"};
  options.auto_play = true;
  const std::vector<MenuItem> items = details_pane_options_menu(options);
  // An empty label stands for a separator. A field's tick means that its key is not hidden, so
  // Size and Length are unticked; a switch's tick means that it is on. The target can differ from
  // the label: File location is stored as Location.
  struct Row {
    const char* label;
    const char* target;
    bool ticked;
  } rows[] = {{"Show the item under the pointer", "follow-hover", false}, {"", "", false},
              {"Type", "Type", true}, {"Size", "Size", false}, {"File location", "Location", true},
              {"Date modified", "Modified", true}, {"Dimensions", "Dimensions", true}, {"Length", "Length", false},
              {"", "", false}, {"Condensed dates", "condensed-dates", false},
              {"Play audio and video automatically", "auto-play", true}};
  // The loop indexes the table by the menu's length, so a menu of another length has to end the
  // test here.
  ASSERT_EQ(items.size(), std::size(rows));
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].separator, std::string(rows[i].label).empty()) << i;
    // A separator has no label, action or target worth comparing.
    if (items[i].separator) continue;
    EXPECT_EQ(items[i].label, rows[i].label);
    EXPECT_EQ(items[i].action, "win.details-pane-option");
    EXPECT_EQ(target_of(items[i]), rows[i].target);
    EXPECT_EQ(items[i].checked, rows[i].ticked) << rows[i].label;
  }

  // Switches flip; a row key is hidden at the end, or shown again wherever it stood (all copies).
  DetailsPaneOptions twice = options;
  twice.hidden_fields = {"Size", "Type", "Size"};
  struct Flip {
    const char* key;
    DetailsPaneOptions from;
    std::vector<std::string> hidden;
  } flips[] = {{"Type", options, {"Size", "Length", "Type"}}, {"Size", twice, {"Type"}},
               {"follow-hover", options, {"Size", "Length"}}};
  // Type is not hidden yet and goes to the end, giving Size, Length, Type. Size stands twice in
  // the second list, and both copies go. A switch key must leave the hidden fields alone and not
  // be added to them as if it were a field.
  for (const Flip& f : flips)
    EXPECT_EQ(toggle_details_pane_option(f.from, f.key).hidden_fields, f.hidden) << f.key;
  EXPECT_TRUE(toggle_details_pane_option(options, "follow-hover").follow_hover);
  EXPECT_FALSE(toggle_details_pane_option(options, "auto-play").auto_play);
  EXPECT_TRUE(toggle_details_pane_option(options, "condensed-dates").condensed_dates);
}

// The pane's options menu, once a press has made it.
TwMenuPopover* options_menu_of(TwDetailsPane* pane) {
  // Looks among the pane's direct children for both the type and the name, so another popover of
  // the pane is not taken for this one. The result is null until the menu has been made.
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(pane)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (TW_IS_MENU_POPOVER(c) && g_strcmp0(gtk_widget_get_name(c), "details-options-menu") == 0) return TW_MENU_POPOVER(c);
  return nullptr;
}

TEST(DetailsPane, ASecondaryPressOpensTheOptionsMenuUnlessItIsOff) {
  // The test moves the real pointer through xdotool; without it there is nothing to press with, so
  // it is skipped and not failed.
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  // No reference is taken here: the window takes over the floating one when the pane becomes its
  // child, and destroying the window lets go of it.
  auto* pane = TW_DETAILS_PANE(g_object_new(TW_TYPE_DETAILS_PANE, nullptr));
  gtk_widget_set_visible(GTK_WIDGET(pane), TRUE);
  gtk_window_set_child(window, GTK_WIDGET(pane));
  gtk_window_set_default_size(window, 300, 400);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  // The presses go to x 20 and x 40, so the pane has to be wider than 40 before the pointer is
  // placed.
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_width(GTK_WIDGET(pane)) > 40; }, 3000));
  DetailsPaneOptions options;
  options.follow_hover = true;
  DetailsPane::set_options(pane, options);
  // A real right-click on the pane.
  ASSERT_TRUE(testing::pointer_to(GTK_WIDGET(pane), 20, 30));
  ASSERT_TRUE(testing::xdotool("click 3"));
  TwMenuPopover* menu = nullptr;
  // The menu comes into being with the press, so it is looked up anew on each poll, and the
  // pointer found is kept for the checks below. Waiting until it is mapped matters because it
  // exists before it is on screen.
  ASSERT_TRUE(testing::wait_for([&] { return (menu = options_menu_of(pane)) != nullptr && gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 3000))
      << "a right-click on the pane opened no options menu";
  GdkRectangle rect{};
  // The call returns false if the popover was given no rectangle, and then the values below would
  // mean nothing.
  ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(menu), &rect));
  // The pointer may land one pixel off after rounding, hence the tolerance. The menu has to point
  // at the press and not at the pane as a whole.
  EXPECT_NEAR(rect.x, 20, 1);
  EXPECT_NEAR(rect.y, 30, 1);
  EXPECT_EQ(rect.width, 1);
  // Switching the menu off closes it, and a right-click then opens none.
  DetailsPane::set_options_menu_enabled(pane, false);
  EXPECT_TRUE(DetailsPane::options_menu_off(pane));
  EXPECT_TRUE(testing::wait_for([&] { return !gtk_widget_get_visible(GTK_WIDGET(menu)); }, 2000));
  ASSERT_TRUE(testing::pointer_to(GTK_WIDGET(pane), 40, 60));
  ASSERT_TRUE(testing::xdotool("click 3"));
  // The condition is never true, so this simply runs for the full 300 ms. The second click needs
  // that time to arrive; checking at once would pass even if it opened the menu.
  testing::wait_for([] { return false; }, 300);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(menu)));
  gtk_window_destroy(window);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Gives each test a pane of its own inside a window. The window owns the pane, so neither pointer
// may be used after TearDown.
struct PaneFixture : ::testing::Test {
  void SetUp() override {
    window = GTK_WINDOW(gtk_window_new());
    pane = TW_DETAILS_PANE(g_object_new(TW_TYPE_DETAILS_PANE, nullptr));
    gtk_window_set_child(window, GTK_WIDGET(pane));
    // A pane starts hidden, and a hidden one holds back what it is told and reads no metadata, so
    // most tests need it visible.
    gtk_widget_set_visible(GTK_WIDGET(pane), TRUE);
  }
  void TearDown() override {
    // The reader is shared by all panes, and the one a test sets captures that test's local
    // variables. It has to be cleared, or a later pane would call it after those variables are
    // gone.
    DetailsPane::set_metadata_reader({});
    gtk_window_destroy(window);
  }
  // Runs the main loop for about ms milliseconds. The flag lives on this stack frame, which is
  // fine because the loop cannot end before the timeout has written to it; the blocking iteration
  // is woken by that same timeout.
  void spin(int ms) {
    bool done = false;
    g_timeout_add_once(ms, +[](gpointer flag) { *static_cast<bool*>(flag) = true; }, &done);
    while (!done) g_main_context_iteration(nullptr, TRUE);
  }
  // (key, value) of each row of the grid, in order.
  std::vector<std::pair<std::string, std::string>> grid_rows() {
    std::vector<std::pair<std::string, std::string>> out;
    GtkGrid* grid = DetailsPane::parts(pane).rows;
    // Column 1 holds the values, and each value widget carries its row's key as its widget name.
    // The walk ends at the first line without a value, so the rows have to be numbered from 0
    // without gaps.
    for (int line = 0; GtkWidget* value = gtk_grid_get_child_at(grid, 1, line); ++line)
      out.emplace_back(gtk_widget_get_name(value), gtk_label_get_text(GTK_LABEL(value)));
    return out;
  }
  GtkWindow* window = nullptr;
  TwDetailsPane* pane = nullptr;
};

using Pane = PaneFixture;

// Several arts lie as a stack, each further one 10 px right and up, the first on top.
TEST_F(Pane, SeveralArtsAreStackedWithTheFirstOnTop) {
  const std::vector<std::uint32_t> three = {art_code(ArtKind::FileArt, 1), art_code(ArtKind::FileArt, 2),
                                            art_code(ArtKind::FileArt, 3)};
  // The box grows by 10 for each art after the first: three arts give 80 + 2 * 10 = 100. An empty
  // list still gives a stack, of 80 and with nothing drawn in it, and the small art falls back to
  // the plain folder.
  struct Case {
    std::vector<std::uint32_t> arts;
    int side;
    std::uint32_t small;
  } cases[] = {{three, 100, three[0]}, {{}, 80, art_code(ArtKind::PlainFolder)}};
  for (const Case& c : cases) {
    DetailsSummary details;
    details.art = c.arts;
    details.show_hint = true;
    DetailsPane::show_details(pane, details);
    const DetailsPane::Parts p = DetailsPane::parts(pane);
    EXPECT_EQ(ArtImage::art(p.small_art), c.small);
    GtkWidget* stack = gtk_center_box_get_center_widget(p.preview_area);
    ASSERT_TRUE(GTK_IS_OVERLAY(stack));
    EXPECT_TRUE(gtk_widget_has_css_class(stack, "detail-stack"));
    GtkWidget* box = gtk_overlay_get_child(GTK_OVERLAY(stack));
    int w = 0, h = 0;
    gtk_widget_get_size_request(box, &w, &h);
    EXPECT_EQ(w, c.side);
    EXPECT_EQ(h, c.side);
    // Overlays are drawn in order: the last child is on top.
    std::vector<std::tuple<std::uint32_t, int, int>> drawn;
    // The box is the overlay's main child, so the arts are the siblings after it.
    for (GtkWidget* a = gtk_widget_get_next_sibling(box); a != nullptr; a = gtk_widget_get_next_sibling(a))
      drawn.emplace_back(ArtImage::art(TW_ART_IMAGE(a)), gtk_widget_get_margin_start(a), gtk_widget_get_margin_top(a));
    std::vector<std::tuple<std::uint32_t, int, int>> wanted;
    // Built from the last art to the first, as they are drawn. For three arts the start and top
    // margins are 20 and 0 for the third, 10 and 10 for the second, 0 and 20 for the first.
    for (int i = int(c.arts.size()) - 1; i >= 0; --i) wanted.emplace_back(c.arts[std::size_t(i)], 10 * i, 10 * (int(c.arts.size()) - 1 - i));
    EXPECT_EQ(drawn, wanted);
    // With no arts the list is empty and has no last element to look at.
    if (!c.arts.empty()) {
      EXPECT_EQ(std::get<1>(drawn.back()), 0) << "the first art at the bottom left, on top";
    }
  }
  // One art puts the large art back in place of the stack.
  DetailsSummary one;
  // A single code in place of a list selects the large art; the stack from the cases above must be
  // gone from the centre.
  one.art = art_code(ArtKind::FileArt, 9);
  DetailsPane::show_details(pane, one);
  const DetailsPane::Parts p = DetailsPane::parts(pane);
  EXPECT_EQ(gtk_center_box_get_center_widget(p.preview_area), GTK_WIDGET(p.preview));
  EXPECT_EQ(ArtImage::art(p.preview), art_code(ArtKind::FileArt, 9));
  EXPECT_EQ(ArtImage::pixel_size(p.preview), 96);
}

// The Properties button names its target; a record with the same target leaves the action alone.
TEST_F(Pane, ThePropertiesButtonFollowsTheTarget) {
  GtkButton* button = DetailsPane::parts(pane).properties_button;
  // The steps build on one another. The third keeps the action name and changes just the target,
  // and must still count as a change; the last goes back to the plain action with no target.
  struct Step {
    std::optional<std::string> target;
    const char* action;
    bool same_as_before;
  } steps[] = {{"file:///a", "win.properties-of", false}, {"file:///a", "win.properties-of", true},
               {"file:///b", "win.properties-of", false}, {std::nullopt, "win.properties", false}};
  int changes = 0;
  // Counts the notifications, because the name and the target alone cannot tell an action left
  // alone from one set again to the same values.
  g_signal_connect(button, "notify::action-name", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer n) {
                     ++*static_cast<int*>(n);
                   }), &changes);
  for (const Step& s : steps) {
    const int before = changes;
    DetailsSummary details;
    details.properties_target = s.target;
    DetailsPane::show_details(pane, details);
    EXPECT_STREQ(gtk_actionable_get_action_name(GTK_ACTIONABLE(button)), s.action);
    // The button keeps ownership of this value, so it is not released here.
    GVariant* target = gtk_actionable_get_action_target_value(GTK_ACTIONABLE(button));
    if (s.target) {
      ASSERT_NE(target, nullptr);
      EXPECT_EQ(std::string(g_variant_get_string(target, nullptr)), *s.target);
    } else {
      EXPECT_EQ(target, nullptr);
    }
    EXPECT_EQ(changes == before, s.same_as_before) << s.target.value_or("none");
  }
}

// Which parts show, by mode and the record's flags.
TEST_F(Pane, PartsShowByModeAndFlags) {
  // The first line of fields is what the pane is told, the second what it must show. Share needs
  // both the switch and the record's offer, and the third case has only the offer. The heading
  // needs a row: the second case has none, though its empty grid still shows. Preview mode hides
  // them all.
  struct Case {
    bool preview, hint, share_enabled, offer_share, properties, row;
    bool title_row, hint_row, grid, share, properties_button, heading;
    const char* label;
  } cases[] = {
      {false, false, true, true, true, true, true, false, true, true, true, true, "Details pane"},
      {false, false, true, false, true, false, true, false, true, false, true, false, "Details pane"},
      {false, true, false, true, false, true, true, true, false, false, false, false, "Details pane"},
      {true, false, true, true, true, true, false, false, false, false, false, false, "Preview pane"},
  };
  for (const Case& c : cases) {
    // One pane goes through all cases, so each must also undo what the case before it showed.
    DetailsPane::set_preview_mode(pane, c.preview);
    DetailsPane::set_share_enabled(pane, c.share_enabled);
    DetailsSummary details;
    details.show_hint = c.hint;
    details.offer_share = c.offer_share;
    details.show_properties_button = c.properties;
    if (c.row) details.rows = {{"Type", "Text", "Type"}};
    DetailsPane::show_details(pane, details);
    const DetailsPane::Parts p = DetailsPane::parts(pane);
    const std::string what = std::string(c.label) + (c.hint ? " hint" : "") + (c.offer_share ? " share" : "");
    EXPECT_EQ(gtk_widget_get_visible(p.title_row), c.title_row) << what;
    // The preview handle has no field of its own in the table; it shows exactly when the title row
    // does.
    EXPECT_EQ(gtk_widget_get_visible(GTK_WIDGET(p.preview_handle)), c.title_row) << what;
    EXPECT_EQ(gtk_widget_get_visible(p.hint), c.hint_row) << what;
    EXPECT_EQ(gtk_widget_get_visible(GTK_WIDGET(p.rows)), c.grid) << what;
    EXPECT_EQ(gtk_widget_get_visible(GTK_WIDGET(p.share_button)), c.share) << what;
    EXPECT_EQ(gtk_widget_get_visible(GTK_WIDGET(p.properties_button)), c.properties_button) << what;
    EXPECT_EQ(gtk_widget_get_visible(GTK_WIDGET(p.details_heading)), c.heading) << what;
    EXPECT_STREQ(DetailsPane::pane_label(pane), c.label);
  }
}

// The grid takes the item's rows and the drive rows as they are, then metadata and extra rows
// whose keys are not there yet; hidden keys are left out while the options are on.
TEST_F(Pane, TheGridLeavesOutRepeatedAndHiddenKeys) {
  DetailsSummary details;
  // Size has an empty value on purpose: an item's row is kept even then.
  details.rows = {{"Type", "Picture", "Type"}, {"Size", "", "Size"}};
  details.drive_key.reset();
  DetailsPane::show_details(pane, details);
  // The result is accepted because it carries the current generation. Type is dropped, as the item
  // already has that key.
  ASSERT_TRUE(DetailsPane::accept_metadata_rows(pane, DetailsPane::metadata_generation(pane),
                                                {{"Type", "dropped", "Type"}, {"Title", "Sunset", "Title"}}));
  // Title is taken by the metadata by now, so this row does not show. Length is new, and setting
  // it a second time replaces its value instead of adding a row.
  DetailsPane::set_extra_row(pane, "Title", "also dropped");
  DetailsPane::set_extra_row(pane, "Length", "0:03");
  DetailsPane::set_extra_row(pane, "Length", "0:04");
  using Rows = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(grid_rows(), (Rows{{"Type", "Picture"}, {"Size", ""}, {"Title", "Sunset"}, {"Length", "0:04"}}));
  // A late drive result of an older generation changes nothing.
  EXPECT_FALSE(DetailsPane::accept_drive_rows(pane, DetailsPane::drive_generation(pane) + 1, {{"Type", "x", "Type"}}));
  ASSERT_TRUE(DetailsPane::accept_drive_rows(pane, DetailsPane::drive_generation(pane), {{"Type", "Local Disk", "Type"}}));
  // The drive rows go between the item's rows and the metadata although they came last, and their
  // Type is kept beside the item's own.
  EXPECT_EQ(grid_rows(), (Rows{{"Type", "Picture"}, {"Size", ""}, {"Type", "Local Disk"}, {"Title", "Sunset"}, {"Length", "0:04"}}));

  DetailsPaneOptions options;
  options.hidden_fields = {"Type", "Length"};
  DetailsPane::set_options(pane, options);
  DetailsPane::rebuild_rows(pane);
  // Hiding a key takes out every row that has it, so both Type rows go, the item's and the
  // drive's.
  EXPECT_EQ(grid_rows(), (Rows{{"Size", ""}, {"Title", "Sunset"}}));
  DetailsPane::set_options_enabled(pane, false);
  DetailsPane::rebuild_rows(pane);
  // All five rows are back, so hiding only filters the display and the rows themselves are kept.
  EXPECT_EQ(grid_rows().size(), 5u) << "with the options off no row is hidden";

  // Each value is spoken with its name.
  GtkWidget* value = gtk_grid_get_child_at(DetailsPane::parts(pane).rows, 1, 3);
  EXPECT_STREQ(gtk_widget_get_tooltip_text(value), "Sunset");
  EXPECT_TRUE(gtk_widget_has_css_class(value, "detail-value"));
  EXPECT_TRUE(gtk_widget_has_css_class(gtk_grid_get_child_at(DetailsPane::parts(pane).rows, 0, 3), "detail-key"));
}

// Metadata is read 250 ms after the key settles, only while the pane is visible; a newer key
// stops the older read.
TEST_F(Pane, MetadataIsReadOnlyForTheKeyThatSettled) {
  std::vector<std::string> read, stopped;
  // The answers are kept and given by the test later, so it can choose when each arrives, even
  // after the read was stopped.
  std::vector<DetailsPane::MetadataDone> pending;
  DetailsPane::set_metadata_reader([&](const MetadataKey& key, DetailsPane::MetadataDone done) {
    read.push_back(key.location);
    pending.push_back(std::move(done));
    // The function returned is the one the pane calls to stop this read. It holds its own copy of
    // the location, because the key is only a reference passed to the reader.
    return std::function<void()>([&stopped, location = key.location] { stopped.push_back(location); });
  });
  auto details_for = [](const char* location) {
    DetailsSummary details;
    details.metadata_key = MetadataKey{location, 10, 20, MediaKind::Picture};
    return details;
  };
  gtk_widget_set_visible(GTK_WIDGET(pane), FALSE);
  DetailsPane::show_details(pane, details_for("file:///hidden.jpg"));
  EXPECT_FALSE(DetailsPane::metadata_key(pane)) << "a hidden pane keeps no key";
  gtk_widget_set_visible(GTK_WIDGET(pane), TRUE);
  DetailsPane::show_details(pane, details_for("file:///a.jpg"));
  // No main loop runs between these two calls, so the delay for a.jpg cannot run out and its read
  // never starts.
  DetailsPane::show_details(pane, details_for("file:///b.jpg"));
  // 400 ms leaves room beyond the 250 ms delay.
  spin(400);
  EXPECT_EQ(read, std::vector<std::string>{"file:///b.jpg"});
  DetailsPane::show_details(pane, details_for("file:///b.jpg"));
  spin(300);
  EXPECT_EQ(read.size(), 1u) << "the same key reads nothing again";
  DetailsPane::show_details(pane, details_for("file:///c.jpg"));
  // The stop is checked without running the loop: the older read ends as soon as the new key
  // comes, not when the new read starts.
  EXPECT_EQ(stopped, std::vector<std::string>{"file:///b.jpg"});
  // The stopped read's answer comes too late.
  pending.front()({{"Title", "old", "Title"}});
  // The answer for b.jpg is called although that read was stopped; it must not put its title under
  // c.jpg.
  EXPECT_TRUE(grid_rows().empty());
  spin(400);
  // Two reads in all, b.jpg and c.jpg; neither the hidden pane's file nor a.jpg was read.
  ASSERT_EQ(pending.size(), 2u);
  pending.back()({{"Title", "new", "Title"}});
  EXPECT_EQ(grid_rows(), (std::vector<std::pair<std::string, std::string>>{{"Title", "new"}}));
}

// A drive key reads the space of its file system through the query every asker of the address
// shares (a drive that hangs holds one worker); coming back to a key starts a new reading. A
// folder inside a drive shows only the space; a mount point its kind and file system too, a
// local FUSE mount (bindfs) being a local disk.
TEST_F(Pane, ADriveKeyReadsTheSpaceOfItsFileSystem) {
  char* dir = g_dir_make_tmp("tw-drive-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  char* uri = g_filename_to_uri(dir, nullptr, nullptr);
  DetailsSummary details;
  details.drive_key = std::string(uri);
  // The count goes on across tests, so only the difference from here means anything.
  const std::uint64_t queries = capacity_queries_started();
  DetailsPane::show_details(pane, details);
  const std::uint64_t first = DetailsPane::drive_generation(pane);
  auto keys = [&] {
    std::vector<std::string> out;
    for (const auto& [key, value] : grid_rows()) out.push_back(key);
    return out;
  };
  // Polls every 10 ms for up to about 2 seconds, as the space is read in the background, and stops
  // as soon as rows appear.
  for (int i = 0; i < 200 && keys().empty(); ++i) spin(10);
  EXPECT_EQ(keys(), (std::vector<std::string>{"SpaceUsed", "SpaceFree", "TotalSize"}))
      << "a folder inside a drive has no drive facts";
  EXPECT_EQ(capacity_queries_started(), queries + 1) << "the space comes from the shared query";
  details.drive_key = "file:///nowhere-at-all";
  DetailsPane::show_details(pane, details);
  EXPECT_TRUE(grid_rows().empty()) << "the rows go at once";
  details.drive_key = std::string(uri);
  DetailsPane::show_details(pane, details);
  // Each change of key raises the generation by one, to the unknown path and back again. Coming
  // back gets a new number, so a late answer to the first reading no longer matches.
  EXPECT_EQ(DetailsPane::drive_generation(pane), first + 2);

  GLibPtr<char> bindfs{g_find_program_in_path("bindfs")};
  const std::string real = std::string(dir) + "/real", mounted = std::string(dir) + "/mounted";
  g_mkdir(real.c_str(), 0700);
  g_mkdir(mounted.c_str(), 0700);
  int status = 1;
  const std::string mount = bindfs ? std::string(bindfs.get()) + " --no-allow-other '" + real + "' '" + mounted + "'" : "";
  // This part runs only where bindfs is installed and the mount succeeds; elsewhere the test ends
  // with the folder checks. The status starts at 1, so only a real success counts.
  if (bindfs && g_spawn_command_line_sync(mount.c_str(), nullptr, nullptr, &status, nullptr) && status == 0) {
    GLibPtr<char> at{g_filename_to_uri(mounted.c_str(), nullptr, nullptr)};
    details.drive_key = std::string(at.get());
    DetailsPane::show_details(pane, details);
    // Waits for all five rows and not just the first, since a mount point has the kind and the
    // file system beside the three space rows.
    for (int i = 0; i < 200 && keys().size() < 5; ++i) spin(10);
    EXPECT_EQ(keys(), (std::vector<std::string>{"Type", "SpaceUsed", "SpaceFree", "TotalSize", "FileSystem"}));
    const auto rows = grid_rows();
    EXPECT_TRUE(!rows.empty() && rows.front().second == "Local Disk") << (rows.empty() ? "" : rows.front().second);
    (void)!system(("fusermount -u '" + mounted + "'").c_str());
  }
  // A directory can be removed only when it is empty, so the two inner ones go first, and only
  // after the unmount.
  g_rmdir(mounted.c_str());
  g_rmdir(real.c_str());
  g_free(uri);
  g_rmdir(dir);
  g_free(dir);
}

// Half a percent rounds up: 199 of 200 used is 99.5 and gives 100%, 197 of 200 is 98.5 and gives
// 99%. A total of 0 must not be divided by, more free than total counts as nothing used, and with
// the largest total used * 100 would not fit in 64 bits.
TEST(DriveFactRows, SpaceIsRoundedToAWholePercent) {
  constexpr std::uint64_t kGb = 1'000'000'000;
  struct Case {
    // A missing kind leaves out the Type row, and a missing or empty file system leaves out the
    // FileSystem row; the three space rows are there in every case.
    std::optional<std::string> kind, fs;
    std::uint64_t free, total;
    std::vector<std::string> keys;
    std::string used;
  } cases[] = {
      {"Local Disk", "ext4", 25 * kGb, 100 * kGb, {"Type", "SpaceUsed", "SpaceFree", "TotalSize", "FileSystem"}, "75%"},
      {std::nullopt, "", 0, 0, {"SpaceUsed", "SpaceFree", "TotalSize"}, "0%"},
      {std::nullopt, std::nullopt, 2, 1, {"SpaceUsed", "SpaceFree", "TotalSize"}, "0%"},
      {std::nullopt, std::nullopt, 1, 200, {"SpaceUsed", "SpaceFree", "TotalSize"}, "100%"},
      {std::nullopt, std::nullopt, 3, 200, {"SpaceUsed", "SpaceFree", "TotalSize"}, "99%"},
      {std::nullopt, std::nullopt, 0, UINT64_MAX, {"SpaceUsed", "SpaceFree", "TotalSize"}, "100%"},
  };
  for (const Case& c : cases) {
    const std::vector<DetailsRow> rows = drive_fact_rows(c.kind, c.free, c.total, c.fs);
    std::vector<std::string> keys;
    // Stays empty if there is no SpaceUsed row, which then fails the comparison below.
    std::string used;
    for (const DetailsRow& row : rows) {
      keys.push_back(row.key);
      if (row.key == "SpaceUsed") used = row.value;
    }
    EXPECT_EQ(keys, c.keys) << c.total;
    EXPECT_EQ(used, c.used) << c.free << " of " << c.total;
  }
}

// Turning the options off closes their menu and drops the hovered item.
TEST_F(Pane, TurningTheOptionsOffClosesTheMenuAndDropsTheHoveredItem) {
  gtk_window_present(window);
  DetailsPaneOptions options;
  options.follow_hover = true;
  DetailsPane::set_options(pane, options);
  Entry entry;
  entry.name = "a.txt";
  entry.uri = "file:///a.txt";
  // Two items made from one entry have the same name and address, so only their identity sets them
  // apart.
  Ref<TwFileItem> a = adopt(file_item::create(entry));
  Ref<TwFileItem> b = adopt(file_item::create(entry));
  struct Step {
    TwFileItem* item;
    bool changed;
  } steps[] = {{nullptr, false}, {a.get(), true}, {a.get(), false}, {b.get(), true}, {nullptr, true}, {a.get(), true}};
  // The result says whether the hovered item changed. Going from a to b counts although their
  // contents are equal; setting null over null or a over a does not. The last step leaves a
  // hovered for the checks that follow.
  for (const Step& s : steps) EXPECT_EQ(DetailsPane::set_hovered_item(pane, s.item), s.changed);
  EXPECT_EQ(DetailsPane::hovered_item(pane), a.get());
  TwMenuPopover* menu = DetailsPane::popup_options_menu(pane, 5, 5);
  // Setting the state already in force reports no change, and the hovered item and the menu have
  // to outlast it for the next checks to mean anything.
  EXPECT_FALSE(DetailsPane::set_options_enabled(pane, true)) << "already on";
  EXPECT_TRUE(DetailsPane::set_options_enabled(pane, false));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(menu)));
  EXPECT_EQ(DetailsPane::hovered_item(pane), nullptr);
  EXPECT_TRUE(DetailsPane::set_options_enabled(pane, true));
  EXPECT_EQ(DetailsPane::hovered_item(pane), nullptr) << "the hovered item stays dropped";
  DetailsPane::toggle_option(pane, "Size");
  DetailsPane::set_options_enabled(pane, false);
  DetailsPane::toggle_option(pane, "Type");
  DetailsPane::set_options_enabled(pane, true);
  // Size was toggled while the options were on and survives the switch off and on; Type was
  // toggled in between and is not made up for later.
  EXPECT_EQ(DetailsPane::options(pane).hidden_fields, std::vector<std::string>{"Size"}) << "a toggle while the options are off does nothing";
}

}  // namespace
}  // namespace tw
