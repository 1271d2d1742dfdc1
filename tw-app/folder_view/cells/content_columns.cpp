/*
 * Lays out three children side by side at positions computed from the width of the whole grid row,
 * not from the widget's own. Allocation finds that row among the ancestors, turns the widget's
 * position in it into an offset, and hands the numbers to ContentColumns::place, which does plain
 * arithmetic and touches no widget. The children come in through create and are let go in dispose;
 * without a main and a trailing child nothing is allocated.
 */
#include "tw-app/folder_view/cells/content_columns.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

struct _TwContentColumns {
  GtkWidget parent_instance;
  GtkWidget* main;
  GtkWidget* middle;
  GtkWidget* trailing;
};

G_DEFINE_FINAL_TYPE(TwContentColumns, tw_content_columns, GTK_TYPE_WIDGET)

static void tw_content_columns_init(TwContentColumns* self) { self->main = self->middle = self->trailing = nullptr; }

static void tw_content_columns_dispose(GObject* object) {
  auto* self = TW_CONTENT_COLUMNS(object);
  // std::exchange clears the field before the unparent, so a second dispose, which GObject allows,
  // finds nothing left to do.
  for (GtkWidget** child : {&self->main, &self->middle, &self->trailing})
    if (*child != nullptr) gtk_widget_unparent(std::exchange(*child, nullptr));
  G_OBJECT_CLASS(tw_content_columns_parent_class)->dispose(object);
}

static void tw_content_columns_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural,
                                       int* minimum_baseline, int* natural_baseline) {
  auto* self = TW_CONTENT_COLUMNS(widget);
  *minimum = *natural = 0;
  *minimum_baseline = *natural_baseline = -1;
  // Widths add up while heights take the tallest child; a hidden child counts for neither.
  for (GtkWidget* child : {self->main, self->middle, self->trailing}) {
    if (child == nullptr || !gtk_widget_get_visible(child)) continue;
    int cmin = 0, cnat = 0;
    gtk_widget_measure(child, orientation, -1, &cmin, &cnat, nullptr, nullptr);
    cmin = std::max(cmin, 0);
    cnat = std::max(cnat, 0);
    if (orientation == GTK_ORIENTATION_HORIZONTAL) {
      *minimum += cmin;
      *natural += cnat;
    } else {
      *minimum = std::max(*minimum, cmin);
      *natural = std::max(*natural, cnat);
    }
  }
}

namespace {

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int round_away(double v) { return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

int natural_width(GtkWidget* child) {
  int nat = 0;
  gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &nat, nullptr, nullptr);
  return nat;
}

}  // namespace

static void tw_content_columns_allocate(GtkWidget* widget, int width, int height, int) {
  auto* self = TW_CONTENT_COLUMNS(widget);
  if (self->main == nullptr || self->trailing == nullptr) return;
  // The row is the grid's child that holds this widget.
  int row = width, offset = -1;
  for (GtkWidget* a = gtk_widget_get_parent(widget); a != nullptr; a = gtk_widget_get_parent(a)) {
    GtkWidget* parent = gtk_widget_get_parent(a);
    // Without a gridview above, `row` stays the widget's own width and `offset` stays -1.
    if (parent == nullptr || std::string_view(gtk_widget_get_css_name(parent)) != "gridview") continue;
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), at;
    if (gtk_widget_compute_point(widget, a, &origin, &at)) {
      row = gtk_widget_get_width(a);
      // A widget that starts 8 pixels into the row gets offset -9, which turns columns given in
      // row coordinates into its own.
      offset = -1 - round_away(at.x);
    }
    break;
  }
  const bool middle_shown = self->middle != nullptr && gtk_widget_get_visible(self->middle);
  int main_min = 0;
  gtk_widget_measure(self->main, GTK_ORIENTATION_HORIZONTAL, -1, &main_min, nullptr, nullptr, nullptr);
  const auto p = tw::ContentColumns::place(width, row, offset, main_min, middle_shown,
                                           middle_shown ? natural_width(self->middle) : 0, natural_width(self->trailing));
  auto put = [height](GtkWidget* child, int x, int w) {
    graphene_point_t at = GRAPHENE_POINT_INIT(float(x), 0);
    gtk_widget_allocate(child, w, height, -1, gsk_transform_translate(nullptr, &at));
  };
  put(self->trailing, p.trailing_x, p.trailing_width);
  if (middle_shown) put(self->middle, p.middle_x, p.middle_width);
  put(self->main, 0, p.main_width);
}

static void tw_content_columns_class_init(TwContentColumnsClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_content_columns_dispose;
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->measure = tw_content_columns_measure;
  widget->size_allocate = tw_content_columns_allocate;
  gtk_widget_class_set_css_name(widget, "contentcolumns");
}

namespace tw {

TwContentColumns* ContentColumns::create(GtkWidget* main, GtkWidget* middle, GtkWidget* trailing) {
  auto* self = TW_CONTENT_COLUMNS(g_object_new(TW_TYPE_CONTENT_COLUMNS, nullptr));
  // Setting the parent takes over a new child's floating reference, and the unparent in dispose
  // gives it up.
  for (auto [field, child] : {std::pair{&self->main, main}, std::pair{&self->middle, middle}, std::pair{&self->trailing, trailing}}) {
    *field = child;
    gtk_widget_set_parent(child, GTK_WIDGET(self));
  }
  return self;
}

// With width 700, row 775, offset -9 and a trailing width of 120, the trailing block goes to
// min(580, 489) = 489. The middle column comes to 359, so its block may be up to 130 wide, and the
// main block gets 359 - 8 = 351. At row 1745 the two columns stand 176 and 6 pixels further right,
// before the limits apply.
ContentColumns::Placement ContentColumns::place(int width, int row, int offset, int main_minimum, bool middle_shown,
                                                int middle_natural, int trailing_natural) {
  Placement p{};
  p.trailing_width = std::max(trailing_natural, 0);
  p.trailing_x = std::max(0, std::min(width - trailing_natural, round_away(498 + (row - 775) * 176.0 / 970) + offset));
  int v = p.trailing_x;
  if (middle_shown) {
    v = std::min(p.trailing_x, round_away(368 + (row - 775) * 6.0 / 970) + offset);
    p.middle_width = std::max(0, std::min(p.trailing_x - v, middle_natural));
  }
  p.middle_x = v;
  // With the middle hidden, v is the trailing block's x. The minimum wins over v - 8, since GTK
  // warns about a child given less than its minimum.
  p.main_width = std::max(0, std::max(v - 8, main_minimum));
  return p;
}

}  // namespace tw
