/*
 * Keeps an icon's name at two lines and, on request, lets it run on over its neighbours. The state
 * flags of the enclosing grid child drive set_whole_name, which changes the label's line limit,
 * starts or stops listening to the grid and queues an allocation. Work that reorders grid children
 * or looks for the last row waits for an idle turn, because it touches the grid around the name.
 * What that turn finds is kept in the shared OverflowState, from which measure picks the height to
 * ask for and size_allocate places the label and the backdrop.
 */
#include "tw-app/folder_view/cells/overflow_name.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/saturate.hpp"

namespace {

// Held by pointer because GObject hands out zeroed memory and runs no C++ constructors: init
// creates it and finalize deletes it, so it outlives dispose.
struct OverflowState {
  GtkWidget* label = nullptr;
  GtkWidget* backdrop = nullptr;
  tw::Connection cell_state_handler;
  tw::WeakObject<GtkWidget> watched_child;  // the grid child whose state the handler follows
  std::vector<tw::Connection> grid_handlers;
  bool whole_name = false;
  // Set once the grid child has been moved behind its siblings; it tells follow_whole_name that
  // the order has to be put back.
  bool raised = false;
  // While this and whole_name are both set, measure asks for the full height and the row grows.
  bool last_row = false;
  // Carries the wish to scroll from check_last_row to the next size_allocate, so the scroll
  // follows the layout of the taller name.
  bool reveal_pending = false;
  // Set while a refresh waits in the idle queue, so that a burst of grid signals leads to one job.
  bool refresh_pending = false;
  int line_height = 0;  // of one line of the label's font, measured once per font
  int ellipsis_width = 0;  // of the ellipsis in the label's font, measured with the line
  PangoFontDescription* line_font = nullptr;
  // Zero until the first allocation and after a change of label; label_height then asks the label
  // itself.
  int label_box_width = 0;  // the width last given to the label
  std::optional<int> label_extra;  // the label's own padding around its text
};

}  // namespace

struct _TwOverflowName {
  GtkWidget parent_instance;
  OverflowState* state;
};

G_DEFINE_FINAL_TYPE(TwOverflowName, tw_overflow_name, GTK_TYPE_WIDGET)

namespace tw {
namespace {

OverflowState& st(TwOverflowName* name) { return *name->state; }

// Climbs from the widget to the ancestor directly under the grid view, the one whose flags, place
// among siblings and position count here. Null outside a grid.
GtkWidget* grid_child_of(GtkWidget* widget) {
  for (GtkWidget* w = widget; w != nullptr; w = gtk_widget_get_parent(w)) {
    GtkWidget* parent = gtk_widget_get_parent(w);
    if (parent != nullptr && GTK_IS_GRID_VIEW(parent)) return w;
  }
  return nullptr;
}

// Relies on the file cell being the first child of the grid child. Any other child, or a cell
// without a list item or a valid position, has no position, and callers skip it.
std::optional<guint> grid_child_position(GtkWidget* child) {
  GtkWidget* first = gtk_widget_get_first_child(child);
  if (first == nullptr || !TW_IS_FILE_CELL(first)) return std::nullopt;
  GtkListItem* item = file_cell::list_item(TW_FILE_CELL(first));
  if (item == nullptr) return std::nullopt;
  guint p = gtk_list_item_get_position(item);
  if (p == GTK_INVALID_LIST_POSITION) return std::nullopt;
  return p;
}

// Selection alone is not enough: with ten items selected, the one that has the focus, on itself or
// inside it, qualifies.
bool whole_name_rule(GtkStateFlags flags) {
  return (flags & GTK_STATE_FLAG_SELECTED) && (flags & (GTK_STATE_FLAG_FOCUSED | GTK_STATE_FLAG_FOCUS_WITHIN));
}

// Runs the job once from the main loop. The weak reference lets the name die while the job waits,
// and the job is then skipped; the destroy notify frees the Job in either case. During the call a
// strong reference keeps the name alive.
void idle_on(TwOverflowName* name, void (*job)(TwOverflowName*)) {
  struct Job {
    WeakObject<TwOverflowName> name;
    void (*run)(TwOverflowName*);
  };
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) -> gboolean {
    auto* j = static_cast<Job*>(data);
    if (Ref<TwOverflowName> n = j->name.lock()) j->run(n.get());
    return G_SOURCE_REMOVE;
  }, new Job{WeakObject<TwOverflowName>(name), job}, [](gpointer data) { delete static_cast<Job*>(data); });
}

// GTK draws siblings in order, so the last child lies on top of the others. Inserting before null
// moves the child to the end. A child already there is left alone, and raised keeps its value, as
// nothing was moved.
void raise_item(TwOverflowName* name) {
  GtkWidget* child = grid_child_of(GTK_WIDGET(name));
  if (child == nullptr || gtk_widget_get_next_sibling(child) == nullptr) return;
  st(name).raised = true;
  gtk_widget_insert_before(child, gtk_widget_get_parent(child), nullptr);
}

// Puts the grid's children back in the order of their item positions: 4, 6, 7, 5 after a raise
// becomes 4, 5, 6, 7. Positions are read afresh rather than remembered, since cells may have been
// bound to other items in the meantime.
void restore_order(GtkWidget* grid) {
  std::vector<std::pair<guint, GtkWidget*>> children;
  for (GtkWidget* c = gtk_widget_get_first_child(grid); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (auto p = grid_child_position(c)) children.emplace_back(*p, c);
  if (children.size() < 2) return;
  bool ascending = true;
  for (std::size_t i = 1; i < children.size() && ascending; ++i) ascending = children[i - 1].first < children[i].first;
  // Children already in order are not touched, which spares the grid needless reinsertion.
  if (ascending) return;
  std::ranges::stable_sort(children, {}, [](const auto& c) { return c.first; });
  // A null previous sibling puts the first child at the very front; each later one goes right
  // behind the one before it. Children without a position end up after them all.
  GtkWidget* previous = nullptr;
  for (auto& [position, child] : children) {
    gtk_widget_insert_after(child, grid, previous);
    previous = child;
  }
}

// Finds out whether the item is in the grid's last row. The column count is taken from the
// children level with the topmost one. With 10 items in 4 columns the last row is 9 / 4 = 2, so
// position 8 is in it and position 7 (7 / 4 = 1) is not.
void check_last_row(TwOverflowName* name, bool reveal) {
  OverflowState& s = st(name);
  GtkWidget* child = grid_child_of(GTK_WIDGET(name));
  GtkWidget* grid = child != nullptr ? gtk_widget_get_parent(child) : nullptr;
  GListModel* model = grid != nullptr ? G_LIST_MODEL(gtk_grid_view_get_model(GTK_GRID_VIEW(grid))) : nullptr;
  if (model == nullptr) return;
  auto position = grid_child_position(child);
  guint n = g_list_model_get_n_items(model);
  if (!position || n == 0 || !s.whole_name) return;
  std::vector<float> tops;
  for (GtkWidget* c = gtk_widget_get_first_child(grid); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (!grid_child_position(c)) continue;
    graphene_point_t at = GRAPHENE_POINT_INIT(0, 0), out;
    if (gtk_widget_compute_point(c, grid, &at, &out)) tops.push_back(out.y);
  }
  guint columns = 1;
  if (!tops.empty()) {
    float top = *std::ranges::min_element(tops);
    // Tops are floats, so children less than a pixel below the highest count as the same row.
    columns = std::max<guint>(1, guint(std::ranges::count_if(tops, [top](float t) { return t - top < 1.0f; })));
  }
  bool last = *position / columns == (n - 1) / columns;
  if (last) {
    // The scroll is asked for when the focus is visibly shown. The allocation is queued here
    // because size_allocate is what picks up reveal_pending, even when last_row does not change
    // and no resize follows.
    if (reveal && (gtk_widget_get_state_flags(child) & GTK_STATE_FLAG_FOCUS_VISIBLE)) {
      s.reveal_pending = true;
      gtk_widget_queue_allocate(GTK_WIDGET(name));
    }
    // A resize is queued when the answer changes, not at every check: a resize can alter the
    // grid's adjustments, whose signal leads back here.
    if (!std::exchange(s.last_row, true)) gtk_widget_queue_resize(GTK_WIDGET(name));
  } else if (std::exchange(s.last_row, false)) {
    gtk_widget_queue_resize(GTK_WIDGET(name));
  }
}

// last_row is tested again because the name may have been turned off between the allocation and
// this idle turn. The scroll changes neither selection nor focus.
void reveal_whole_name(TwOverflowName* name) {
  GtkWidget* child = grid_child_of(GTK_WIDGET(name));
  if (!st(name).last_row || child == nullptr) return;
  if (auto p = grid_child_position(child))
    gtk_grid_view_scroll_to(GTK_GRID_VIEW(gtk_widget_get_parent(child)), *p, GTK_LIST_SCROLL_NONE, nullptr);
}

// Acts on the state found when the idle turn comes, so a name switched on and off again before
// then is not raised. When it is off or unmapped, the order is restored if this name had disturbed
// it.
void follow_whole_name(TwOverflowName* name) {
  OverflowState& s = st(name);
  GtkWidget* child = grid_child_of(GTK_WIDGET(name));
  if (child == nullptr) return;
  if (s.whole_name && gtk_widget_get_mapped(GTK_WIDGET(name)) && gtk_widget_get_mapped(child)) {
    raise_item(name);
    check_last_row(name, true);
  } else if (std::exchange(s.raised, false)) {
    restore_order(gtk_widget_get_parent(child));
  }
}

// Repeats the raise and the row check after a change in the grid. It passes false for reveal, so a
// change that comes from the user's scrolling does not pull the view back to the name.
void refresh_whole_name(TwOverflowName* name) {
  OverflowState& s = st(name);
  // Cleared before the early return; left set, it would make on_grid_changed ignore every later
  // signal.
  s.refresh_pending = false;
  GtkWidget* child = grid_child_of(GTK_WIDGET(name));
  if (child == nullptr || !gtk_widget_get_mapped(child) || !s.whole_name || !gtk_widget_get_mapped(GTK_WIDGET(name)))
    return;
  raise_item(name);
  check_last_row(name, false);
}

void disconnect_all(TwOverflowName* name) {
  OverflowState& s = st(name);
  s.cell_state_handler.disconnect();
  s.grid_handlers.clear();
}

// The style class on the box goes with the backdrop, not with whole_name: a short name that fits
// its box gets neither.
void set_backdrop_shown(TwOverflowName* name, GtkWidget* box, bool shown) {
  gtk_widget_set_child_visible(st(name).backdrop, shown);
  if (box != nullptr) widget_set_css_class(box, "whole-name", shown);
}

void on_grid_changed(const std::shared_ptr<WeakObject<TwOverflowName>>& weak) {
  Ref<TwOverflowName> n = weak->lock();
  if (!n) return;
  OverflowState& s = st(n.get());
  if (!s.whole_name || s.refresh_pending) return;
  s.refresh_pending = true;
  idle_on(n.get(), refresh_whole_name);
}

// The grid's scrolling, items and the cell's position matter only while the whole name shows:
// cells are mapped and unmapped by the hundred in a fling, so they listen only then.
void watch_grid(TwOverflowName* name, bool on) {
  OverflowState& s = st(name);
  if (!on || !gtk_widget_get_mapped(GTK_WIDGET(name))) {
    s.grid_handlers.clear();
    return;
  }
  // Handlers already in place stay; map clears them first, so that a cell put under another grid
  // child listens to the right objects.
  if (!s.grid_handlers.empty()) return;
  GtkWidget* child = grid_child_of(GTK_WIDGET(name));
  GtkWidget* grid = child != nullptr ? gtk_widget_get_parent(child) : nullptr;
  if (grid == nullptr || !GTK_IS_GRID_VIEW(grid)) return;
  // The handlers share a weak reference, so the grid's adjustments, model and list item do not
  // keep the name alive.
  auto weak = std::make_shared<WeakObject<TwOverflowName>>(name);
  std::vector<Connection> handlers;
  for (GtkAdjustment* a : {gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(grid)),
                           gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(grid))})
    if (a != nullptr) handlers.push_back(connect(a, "changed", [weak](GtkAdjustment*) { on_grid_changed(weak); }));
  if (GtkSelectionModel* model = gtk_grid_view_get_model(GTK_GRID_VIEW(grid)))
    handlers.push_back(connect(model, "items-changed", [weak](GListModel*, guint, guint, guint) { on_grid_changed(weak); }));
  // An item's position can shift while the cell stays bound to it, for example when a file is
  // added ahead of it, and that may move it into or out of the last row.
  GtkWidget* first = gtk_widget_get_first_child(child);
  if (first != nullptr && TW_IS_FILE_CELL(first))
    if (GtkListItem* li = file_cell::list_item(TW_FILE_CELL(first)))
      handlers.push_back(connect(li, "notify::position", [weak](GtkListItem*, GParamSpec*) { on_grid_changed(weak); }));
  s.grid_handlers = std::move(handlers);
}

}  // namespace
}  // namespace tw

static void tw_overflow_name_init(TwOverflowName* self) { self->state = new OverflowState(); }

// The backdrop is parented before any label exists and starts hidden through child visibility;
// size_allocate shows it when the text runs past the box.
static void tw_overflow_name_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_overflow_name_parent_class)->constructed(object);
  auto* self = TW_OVERFLOW_NAME(object);
  gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_VISIBLE);
  GtkWidget* backdrop = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(backdrop, "name-backdrop");
  gtk_widget_set_parent(backdrop, GTK_WIDGET(self));
  gtk_widget_set_child_visible(backdrop, FALSE);
  self->state->backdrop = backdrop;
}

// Dispose can run more than once, so both pointers are nulled as their widgets are unparented. A
// GTK widget must let go of its children before it is finalized.
static void tw_overflow_name_dispose(GObject* object) {
  auto* self = TW_OVERFLOW_NAME(object);
  OverflowState& s = *self->state;
  s.cell_state_handler.disconnect();
  s.grid_handlers.clear();
  if (s.backdrop != nullptr) gtk_widget_unparent(std::exchange(s.backdrop, nullptr));
  if (s.label != nullptr) gtk_widget_unparent(std::exchange(s.label, nullptr));
  G_OBJECT_CLASS(tw_overflow_name_parent_class)->dispose(object);
}

static void tw_overflow_name_finalize(GObject* object) {
  OverflowState* s = TW_OVERFLOW_NAME(object)->state;
  if (s->line_font != nullptr) pango_font_description_free(s->line_font);
  delete s;
  G_OBJECT_CLASS(tw_overflow_name_parent_class)->finalize(object);
}

static void tw_overflow_name_unmap(GtkWidget* widget) {
  auto* self = TW_OVERFLOW_NAME(widget);
  // The grid child's state handler stays: a recycled cell is unmapped and mapped again under
  // the same child for every item it shows in a fling.
  self->state->grid_handlers.clear();
  // Turning the name off also queues follow_whole_name, which puts a raised grid child back in its
  // place.
  tw::OverflowName::set_whole_name(self, false);
  GTK_WIDGET_CLASS(tw_overflow_name_parent_class)->unmap(widget);
}

static void tw_overflow_name_map(GtkWidget* widget) {
  using namespace tw;
  // Chained up first, because watch_grid connects nothing while the name is unmapped.
  GTK_WIDGET_CLASS(tw_overflow_name_parent_class)->map(widget);
  auto* self = TW_OVERFLOW_NAME(widget);
  OverflowState& s = st(self);
  s.grid_handlers.clear();
  // Starting from off makes the call at the end count as a change, which connects the grid
  // handlers and raises the item for the present grid child.
  OverflowName::set_whole_name(self, false);
  GtkWidget* child = grid_child_of(widget);
  if (child == nullptr) {
    disconnect_all(self);
    s.watched_child.reset();
    return;
  }
  // Connected anew when the cell sits under a different grid child; under the same one the
  // existing handler serves on.
  if (!s.cell_state_handler.connected() || s.watched_child.lock().get() != child) {
    auto weak = std::make_shared<WeakObject<TwOverflowName>>(self);
    s.cell_state_handler = connect(child, "state-flags-changed", [weak](GtkWidget* c, GtkStateFlags) {
      Ref<TwOverflowName> n = weak->lock();
      if (!n) {
        g_debug("Failed to upgrade `frame`");
        return;
      }
      // Unmapped, the name shows two lines; mapping reads the state again.
      if (!gtk_widget_get_mapped(GTK_WIDGET(n.get()))) return;
      OverflowName::set_whole_name(n.get(), whole_name_rule(gtk_widget_get_state_flags(c)));
    });
    s.watched_child = WeakObject<GtkWidget>(child);
  }
  // The signal reports changes alone, so flags the child already has must be read here.
  OverflowName::set_whole_name(self, whole_name_rule(gtk_widget_get_state_flags(child)));
}

static GtkSizeRequestMode tw_overflow_name_get_request_mode(GtkWidget*) { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

namespace tw {
namespace {

// One line's height and the ellipsis's width in the label's font, laid out again only when the
// font (its size follows the text scale) changes.
void ensure_font_metrics(OverflowState& s) {
  const PangoFontDescription* font = pango_context_get_font_description(gtk_widget_get_pango_context(s.label));
  if (s.line_height > 0 && s.line_font != nullptr && font != nullptr && pango_font_description_equal(font, s.line_font))
    return;
  PangoLayout* one = gtk_widget_create_pango_layout(s.label, "X");
  pango_layout_get_pixel_size(one, nullptr, &s.line_height);
  pango_layout_set_text(one, "\u2026", -1);
  pango_layout_get_pixel_size(one, &s.ellipsis_width, nullptr);
  g_object_unref(one);
  if (s.line_font != nullptr) pango_font_description_free(s.line_font);
  s.line_font = font != nullptr ? pango_font_description_copy(font) : nullptr;
  // The label's padding was learnt with the old font and is measured again when next needed.
  s.label_extra.reset();
}

// The label's height for a width, read from the layout the label draws at its own width
// wherever that layout answers it: at that width itself; at a narrower one for a two-line name
// that wraps there already (it wraps the more and still stops at two lines); at any width that
// holds a one-line name. Asking the label instead lays the name out again for each width the
// grid measures a rebound cell at, its narrowest column among them.
int label_height(OverflowState& s, int for_size) {
  GtkLabel* label = GTK_LABEL(s.label);
  const int box = s.label_box_width;
  const int content = gtk_widget_get_width(s.label);
  auto ask_label = [&] {
    int natural = 0;
    gtk_widget_measure(s.label, GTK_ORIENTATION_VERTICAL, for_size, nullptr, &natural, nullptr, nullptr);
    return natural;
  };
  // The shortcut needs a label that has been allocated and wraps, and a definite width; a for_size
  // of -1 means no width was given.
  if (box <= 1 || content <= 1 || for_size < 0 || !gtk_label_get_wrap(label)) return ask_label();
  PangoLayout* layout = gtk_label_get_layout(label);
  // A layout set to another width than the label's content has its lines broken elsewhere, so its
  // height says nothing here.
  if (layout == nullptr || pango_layout_get_width(layout) != content * PANGO_SCALE) return ask_label();
  bool same = for_size == box;
  // With the whole name showing the limit is 255 lines, and a narrower width may well need more of
  // them; then just the allocated width is answered from the layout.
  if (!same && gtk_label_get_lines(label) == 2) {
    if (pango_layout_get_line_count(layout) >= 2 || pango_layout_is_ellipsized(layout)) {
      same = for_size < box;
    } else {
      PangoRectangle logical;
      pango_layout_line_get_extents(pango_layout_get_line_readonly(layout, 0), nullptr, &logical);
      // Compares in Pango units the room left for text with the length of the one line. With box
      // 100, content 96 and for_size 80, the text has 76 pixels, so a 70-pixel name still fits.
      // The 64-bit product keeps a very large for_size from overflowing.
      same = std::int64_t(for_size - (box - content)) * PANGO_SCALE >= logical.width;
    }
  }
  if (!same) return ask_label();
  int height = 0;
  pango_layout_get_pixel_size(layout, nullptr, &height);
  // What the label adds around its text (none in our style sheets), learnt once per font.
  if (!s.label_extra) {
    int natural = 0;
    gtk_widget_measure(s.label, GTK_ORIENTATION_VERTICAL, box, nullptr, &natural, nullptr, nullptr);
    // If the label asks for 40 pixels and its layout is 36 high, the extra is 4, added to every
    // height read from the layout.
    s.label_extra = natural - height;
  }
  return height + *s.label_extra;
}

}  // namespace
}  // namespace tw

static void tw_overflow_name_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                                     int* natural, int* minimum_baseline, int* natural_baseline) {
  OverflowState& s = *TW_OVERFLOW_NAME(widget)->state;
  *minimum_baseline = *natural_baseline = -1;
  if (s.label == nullptr) {
    *minimum = *natural = 0;
    return;
  }
  tw::ensure_font_metrics(s);
  // The grid fits its columns to the pane, never to a name: the name asks only for an
  // ellipsis's width, where the label's own answer lays the name out twice more.
  if (orientation == GTK_ORIENTATION_HORIZONTAL) {
    *minimum = *natural = s.ellipsis_width;
    return;
  }
  int lnat = tw::label_height(s, for_size);
  *minimum = *natural = lnat;
  // In the last row the full height stands, and the row grows to hold the name.
  if (s.whole_name && s.last_row) return;
  // The cell holds two lines less 2 pixels; the rest runs on over the items below. Lines are
  // counted from one line's height: laying the text out again for every measure of every cell
  // would cost a fling most of its frame.
  int h = lnat;
  if (for_size >= 1) {
    // Half a line is added so the division rounds to the nearest count. With 19-pixel lines, a
    // height of 57 gives 3 lines and 57 * 2 / 3 - 2 = 36, the same as two lines (38 - 2), so the
    // row keeps its height when the whole name shows. One line stays at 19.
    int lines = s.line_height > 0 ? (lnat + s.line_height / 2) / s.line_height : 1;
    if (lines >= 2) h = (lnat * 2) / lines - 2;
  }
  *minimum = std::min(*minimum, h);
  *natural = std::min(*natural, h);
}

static void tw_overflow_name_size_allocate(GtkWidget* widget, int width, int height, int) {
  using namespace tw;
  auto* self = TW_OVERFLOW_NAME(widget);
  OverflowState& s = st(self);
  if (s.label == nullptr) return;
  int nat = label_height(s, width);
  // The label gets its full height even where the widget was given less; the surplus is what runs
  // over the items below.
  GtkAllocation label_box{0, 0, width, std::max(nat, height)};
  gtk_widget_size_allocate(s.label, &label_box, -1);
  s.label_box_width = width;
  if (s.backdrop != nullptr) {
    GtkWidget* box = OverflowName::item_box(self);
    graphene_rect_t bounds;
    if (s.whole_name && box != nullptr && gtk_widget_compute_bounds(box, widget, &bounds)) {
      int x = saturated_round(bounds.origin.x), w = saturated_round(bounds.size.width);
      int bottom = saturated_round(bounds.origin.y + bounds.size.height);
      // Bounds are in the name's own coordinates. With the box ending at 40 and a name 57 high,
      // the backdrop starts at 36 and is 23 high: it overlaps the box by 4 pixels and ends at 59,
      // 2 below the text. The test keeps its height above 4.
      if (bottom < nat + 2) {
        set_backdrop_shown(self, box, true);
        GtkAllocation backdrop_box{x, bottom - 4, w, nat - bottom + 6};
        gtk_widget_size_allocate(s.backdrop, &backdrop_box, -1);
      } else {
        set_backdrop_shown(self, box, false);
      }
    } else {
      set_backdrop_shown(self, box, false);
    }
  }
  // Scrolling from inside an allocation would disturb the layout in progress, so it waits for an
  // idle turn.
  if (std::exchange(s.reveal_pending, false)) idle_on(self, reveal_whole_name);
}

static void tw_overflow_name_class_init(TwOverflowNameClass* klass) {
  G_OBJECT_CLASS(klass)->constructed = tw_overflow_name_constructed;
  G_OBJECT_CLASS(klass)->dispose = tw_overflow_name_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_overflow_name_finalize;
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->map = tw_overflow_name_map;
  widget->unmap = tw_overflow_name_unmap;
  widget->get_request_mode = tw_overflow_name_get_request_mode;
  widget->measure = tw_overflow_name_measure;
  widget->size_allocate = tw_overflow_name_size_allocate;
}

namespace tw {

TwOverflowName* OverflowName::create() { return TW_OVERFLOW_NAME(g_object_new(TW_TYPE_OVERFLOW_NAME, nullptr)); }

// The label goes in after the backdrop and is therefore drawn over it. The cached width and
// padding belonged to the previous label; the line metrics may stay, as they are checked against
// the font.
void OverflowName::set_label(TwOverflowName* name, GtkLabel* label) {
  OverflowState& s = st(name);
  if (s.label != nullptr) gtk_widget_unparent(s.label);
  s.label = GTK_WIDGET(label);
  s.label_box_width = 0;
  s.label_extra.reset();
  gtk_widget_insert_after(s.label, GTK_WIDGET(name), s.backdrop);
}

// The one place where whole_name changes. Calling it with the present value does nothing, so map,
// unmap and the state handler may call it freely.
void OverflowName::set_whole_name(TwOverflowName* name, bool on) {
  OverflowState& s = st(name);
  if (std::exchange(s.whole_name, on) == on) return;
  watch_grid(name, on);
  if (s.label != nullptr) gtk_label_set_lines(GTK_LABEL(s.label), on ? 255 : 2);
  if (!on) set_backdrop_shown(name, item_box(name), false);
  // A grown row gives its height back at once; when the name is turned on, follow_whole_name works
  // out the last row afresh.
  if (std::exchange(s.last_row, false)) gtk_widget_queue_resize(GTK_WIDGET(name));
  gtk_widget_queue_allocate(GTK_WIDGET(name));
  idle_on(name, follow_whole_name);
}

bool OverflowName::whole_name(TwOverflowName* name) { return st(name).whole_name; }
// This and raised are settled in an idle turn, so they can lag behind whole_name right after a
// change.
bool OverflowName::last_row(TwOverflowName* name) { return st(name).last_row; }
bool OverflowName::raised(TwOverflowName* name) { return st(name).raised; }
GtkWidget* OverflowName::backdrop(TwOverflowName* name) { return st(name).backdrop; }

GtkWidget* OverflowName::item_box(TwOverflowName* name) {
  GtkWidget* child = grid_child_of(GTK_WIDGET(name));
  if (child == nullptr) return nullptr;
  GtkWidget* grid = gtk_widget_get_parent(child);
  if (gtk_widget_has_css_class(grid, "icon-groups")) return gtk_widget_get_parent(GTK_WIDGET(name));
  return child;
}

}  // namespace tw
