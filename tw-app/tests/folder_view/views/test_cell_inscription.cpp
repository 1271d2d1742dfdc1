// The details view's text cell measures, aligns and draws exactly as a plain GtkInscription with
// the same settings, text and style, though it shares what it measured with other cells.
#include "tw-app/folder_view/cells/cell_inscription.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <string_view>
#include <vector>

#include "tw-app/tests/support/widget_pixels.hpp"

namespace tw {
namespace {

using test::spin_for;
using test::widget_pixels;

// Holds the four results of one gtk_widget_measure call, so that two widgets' answers compare as a
// whole through the defaulted equality. A baseline of -1 is GTK's way of saying there is none.
struct Sizes {
  int minimum = 0, natural = 0, minimum_baseline = 0, natural_baseline = 0;
  friend bool operator==(const Sizes&, const Sizes&) = default;
};

// Gives a failed comparison readable numbers: a minimum of 10, a natural size of 40 and no
// baselines come out as "10/40 baselines -1/-1".
std::string shown(const Sizes& s) {
  return std::to_string(s.minimum) + "/" + std::to_string(s.natural) + " baselines " +
         std::to_string(s.minimum_baseline) + "/" + std::to_string(s.natural_baseline);
}

// A for_size of -1 asks without a constraint; otherwise it is the extent in the opposite
// orientation, so a height when the width is asked for.
Sizes measured(GtkWidget* widget, GtkOrientation orientation, int for_size) {
  Sizes s;
  gtk_widget_measure(widget, orientation, for_size, &s.minimum, &s.natural, &s.minimum_baseline, &s.natural_baseline);
  return s;
}

// One set of settings, given alike to both widgets of a pair. The table in the test fills it by
// position, so the order of the fields matters.
struct Config {
  const char* what;
  int min_chars, nat_chars, min_lines, nat_lines;  // -1: the inscription's own default
  GtkInscriptionOverflow overflow;
  PangoWrapMode wrap;
  float xalign;
  const char* style;  // a class of the stylesheet below, or nullptr
};

// Both widgets go through the same setters in the same order, which leaves the widget's type as
// the only difference between them. The text may be null.
void apply(GtkWidget* widget, const Config& c, const char* text) {
  GtkInscription* self = GTK_INSCRIPTION(widget);
  // Zero is a real setting here, so the test is for negative values and not for zero; a negative
  // one leaves the setter uncalled.
  if (c.min_chars >= 0) gtk_inscription_set_min_chars(self, guint(c.min_chars));
  if (c.nat_chars >= 0) gtk_inscription_set_nat_chars(self, guint(c.nat_chars));
  if (c.min_lines >= 0) gtk_inscription_set_min_lines(self, guint(c.min_lines));
  if (c.nat_lines >= 0) gtk_inscription_set_nat_lines(self, guint(c.nat_lines));
  gtk_inscription_set_text_overflow(self, c.overflow);
  gtk_inscription_set_wrap_mode(self, c.wrap);
  gtk_inscription_set_xalign(self, c.xalign);
  gtk_inscription_set_text(self, text);
  // Centred, a widget gets its own height within the grid row. Filling the row would give both
  // widgets the row's height and hide a difference between them.
  gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
  if (c.style != nullptr) gtk_widget_add_css_class(widget, c.style);
}

// Every pair's sizes in both orientations, at each given size, and their allocation and pixels.
void expect_same(const std::vector<std::pair<GtkWidget*, GtkWidget*>>& pairs, const char* when) {
  SCOPED_TRACE(when);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // The plain inscription comes first in each pair and supplies the expected values, so swapping
    // the two would mislabel every failure.
    auto [plain, cell] = pairs[i];
    SCOPED_TRACE(std::string("text ") + std::to_string(i));
    for (GtkOrientation o : {GTK_ORIENTATION_HORIZONTAL, GTK_ORIENTATION_VERTICAL}) {
      // For sizes from the least the other way up, which is all a parent may offer.
      int least = 0;
      gtk_widget_measure(plain, o == GTK_ORIENTATION_HORIZONTAL ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL,
                         -1, &least, nullptr, nullptr, nullptr);
      // If the least height is 17, widths are asked for heights of -1, 17, 18, 26, 57 and 317:
      // unconstrained, at the limit, just above it, and with room to spare.
      for (int for_size : {-1, least, least + 1, least + 9, least + 40, least + 300}) {
        const Sizes want = measured(plain, o, for_size), got = measured(cell, o, for_size);
        EXPECT_EQ(shown(got), shown(want)) << (o == GTK_ORIENTATION_HORIZONTAL ? "width" : "height") << " for "
                                           << for_size;
      }
    }
    // A grid column is as wide as its widest cell needs, so a width that differs here may come
    // from another row's text.
    EXPECT_EQ(gtk_widget_get_width(cell), gtk_widget_get_width(plain));
    EXPECT_EQ(gtk_widget_get_height(cell), gtk_widget_get_height(plain));
    EXPECT_EQ(gtk_widget_get_baseline(cell), gtk_widget_get_baseline(plain));
    EXPECT_TRUE(widget_pixels(cell) == widget_pixels(plain));
  }
}

TEST(CellInscription, MeasuresAndDrawsAsAPlainInscriptionWhateverTheTextAndStyle) {
  GtkWidget* probe = cell_inscription_new();
  // A new widget has a floating reference. Sinking it makes the test the owner, since no container
  // takes this one, and the unref below releases it.
  g_object_ref_sink(probe);
  EXPECT_TRUE(GTK_IS_INSCRIPTION(probe));
  {
    GtkWidget* plain = g_object_ref_sink(gtk_inscription_new(nullptr));
    // The style rules below select by the element name "label", so they reach both widgets alike
    // only if their CSS names agree.
    EXPECT_STREQ(gtk_widget_get_css_name(probe), gtk_widget_get_css_name(plain));
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(probe)),
              gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(plain)));
    g_object_unref(plain);
  }
  g_object_unref(probe);

  Ref<GtkCssProvider> css = adopt(gtk_css_provider_new());
  // The window rules have one class and two element names against one class and one name in the
  // label rules, so they win: under "larger" even the 8px and 15px labels become 19px.
  gtk_css_provider_load_from_string(css.get(),
                                    "label.serif { font-family: 'DejaVu Serif'; font-size: 11pt; }"
                                    "label.small { font-size: 8px; }"
                                    "label.spaced { letter-spacing: 3px; line-height: 1.8; font-size: 13px; }"
                                    "label.bold { font-weight: bold; font-size: 15px; }"
                                    "label.dim { opacity: 0.55; color: #204080; }"
                                    "window.larger label { font-size: 19px; }"
                                    "window.condensed label { font-family: 'DejaVu Sans Mono'; }");
  // The provider applies to the whole display, so it is taken off again at the end of the test to
  // keep these rules from other windows.
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css.get()),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  const Config configs[] = {
      {"a details cell", -1, 4, -1, -1, GTK_INSCRIPTION_OVERFLOW_ELLIPSIZE_END, PANGO_WRAP_WORD_CHAR, 0, "dim"},
      {"a size cell, right aligned", -1, 4, -1, -1, GTK_INSCRIPTION_OVERFLOW_ELLIPSIZE_END, PANGO_WRAP_WORD_CHAR, 1,
       "dim"},
      {"defaults", -1, -1, -1, -1, GTK_INSCRIPTION_OVERFLOW_CLIP, PANGO_WRAP_WORD_CHAR, 0, nullptr},
      {"no chars", 0, 0, 0, 0, GTK_INSCRIPTION_OVERFLOW_ELLIPSIZE_START, PANGO_WRAP_WORD, 0.5f, nullptr},
      {"wide, two lines", 6, 30, 2, 2, GTK_INSCRIPTION_OVERFLOW_ELLIPSIZE_MIDDLE, PANGO_WRAP_CHAR, 0, "serif"},
      {"more natural lines", 2, 12, 1, 4, GTK_INSCRIPTION_OVERFLOW_CLIP, PANGO_WRAP_WORD, 0.3f, "small"},
      {"spaced", 3, 8, 1, 2, GTK_INSCRIPTION_OVERFLOW_ELLIPSIZE_END, PANGO_WRAP_WORD_CHAR, 0, "spaced"},
      {"bold", 1, 5, 1, 1, GTK_INSCRIPTION_OVERFLOW_ELLIPSIZE_END, PANGO_WRAP_WORD_CHAR, 1, "bold"},
  };
  // Null and empty text are separate cases, and the long text overruns the narrow configurations.
  // The first entry belongs to the pair whose sizes are checked for change later on.
  const char* texts[] = {"12.4 kB", nullptr, "", "Tuesday 29 December 2026 at 21:14, and a good deal longer still",
                         "Ünïcødé — 日本語のテキスト", "x"};
  for (const Config& c : configs) {
    SCOPED_TRACE(c.what);
    GtkWidget* window = gtk_window_new();
    GtkWidget* grid = gtk_grid_new();
    gtk_widget_set_valign(grid, GTK_ALIGN_START);
    gtk_widget_set_halign(grid, GTK_ALIGN_START);
    gtk_window_set_child(GTK_WINDOW(window), grid);
    std::vector<std::pair<GtkWidget*, GtkWidget*>> pairs;
    int row = 0;
    for (const char* text : texts) {
      GtkWidget* plain = gtk_inscription_new(nullptr);
      GtkWidget* cell = cell_inscription_new();
      apply(plain, c, text);
      apply(cell, c, text);
      gtk_grid_attach(GTK_GRID(grid), plain, 0, row, 1, 1);
      gtk_grid_attach(GTK_GRID(grid), cell, 1, row, 1, 1);
      pairs.emplace_back(plain, cell);
      ++row;
    }
    gtk_window_present(GTK_WINDOW(window));
    // GTK lays out and draws from the main loop, so allocations, baselines and pixels can be
    // compared only after this wait. The same holds after each change below.
    spin_for(150);
    expect_same(pairs, "as made");

    // A change of font through the stylesheet gives the cells other sizes.
    const Sizes small_width = measured(pairs[0].second, GTK_ORIENTATION_HORIZONTAL, -1);
    gtk_widget_add_css_class(window, "larger");
    spin_for(150);
    // With zero chars the natural width is 0 in any font, so a change can be demanded only of the
    // other configurations.
    if (small_width.natural > 0) {
      EXPECT_NE(measured(pairs[0].second, GTK_ORIENTATION_HORIZONTAL, -1), small_width);
    }
    expect_same(pairs, "in a larger font");
    // "larger" is still set, so the family changes while the size stays at 19px.
    gtk_widget_add_css_class(window, "condensed");
    spin_for(150);
    expect_same(pairs, "in another family");
    gtk_widget_remove_css_class(window, "larger");
    gtk_widget_remove_css_class(window, "condensed");
    spin_for(150);
    expect_same(pairs, "back to the first font");

    // Texts changed after the first measure.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      // Each pair takes the next text and the last wraps round: pair 0 goes from "12.4 kB" to
      // null, and pair 5 from "x" to "12.4 kB".
      const char* text = texts[(i + 1) % pairs.size()];
      gtk_inscription_set_text(GTK_INSCRIPTION(pairs[i].first), text);
      gtk_inscription_set_text(GTK_INSCRIPTION(pairs[i].second), text);
    }
    spin_for(150);
    expect_same(pairs, "with other texts");

    // Another resolution, as a text scale through the settings gives.
    GtkSettings* settings = gtk_settings_get_default();
    int dpi = 0;
    g_object_get(settings, "gtk-xft-dpi", &dpi, nullptr);
    const Sizes at_first = measured(pairs[0].second, GTK_ORIENTATION_VERTICAL, -1);
    // The setting counts in 1024ths of a dot per inch, so this is 144 dpi, one and a half times
    // the usual 96. It is shared by the whole process, which is why the old value is read first
    // and put back below.
    g_object_set(settings, "gtk-xft-dpi", 144 * 1024, nullptr);
    spin_for(150);
    // Fonts sized in pixels keep their size; the others grow.
    const bool in_pixels = c.style != nullptr && std::string_view(c.style) != "dim" && std::string_view(c.style) != "serif";
    if (at_first.natural > 0 && !in_pixels) {
      EXPECT_NE(measured(pairs[0].second, GTK_ORIENTATION_VERTICAL, -1), at_first);
    }
    expect_same(pairs, "at another resolution");
    g_object_set(settings, "gtk-xft-dpi", dpi, nullptr);
    spin_for(150);
    gtk_window_destroy(GTK_WINDOW(window));
  }
  // A cell measured after another cell of the same settings takes its sizes, whatever its text.
  {
    GtkWidget* window = gtk_window_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_window_set_child(GTK_WINDOW(window), box);
    GtkWidget* first = cell_inscription_new();
    GtkWidget* second = cell_inscription_new();
    // Same settings and style but different texts, so equal sizes below can't come from equal
    // text.
    apply(first, configs[0], "first");
    apply(second, configs[0], "the second cell's longer text");
    gtk_box_append(GTK_BOX(box), first);
    gtk_window_present(GTK_WINDOW(window));
    spin_for(150);
    // The second cell is measured before any layout has measured it.
    gtk_box_append(GTK_BOX(box), second);
    for (GtkOrientation o : {GTK_ORIENTATION_HORIZONTAL, GTK_ORIENTATION_VERTICAL}) {
      const Sizes want = measured(first, o, -1);
      // Taken after the first cell's measure, so just the second cell's request falls between the
      // two snapshots. That request must leave the measured count alone and raise the shared count
      // by exactly one, in each orientation.
      const CellInscriptionCounts before = cell_inscription_counts();
      EXPECT_EQ(measured(second, o, -1), want);
      const CellInscriptionCounts after = cell_inscription_counts();
      EXPECT_EQ(after.measured, before.measured);
      EXPECT_EQ(after.shared, before.shared + 1);
    }
    gtk_window_destroy(GTK_WINDOW(window));
  }
  gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css.get()));
}

}  // namespace
}  // namespace tw
