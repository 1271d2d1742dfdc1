/*
 * Implements a GTK widget that draws a folder's treemap as one texture with name labels above it.
 * The GObject callbacks at the end forward to a C++ state object living inside the widget
 * instance. Allocation computes cells and labels, then rendering paints them; hover, selection and
 * palette changes only render again. A key of size, colours and highlighted paths lets rendering
 * skip a picture that is already up, so whatever changes the cells has to reset that key. Colours
 * come from hidden child widgets styled by CSS and are compared at each snapshot, with any repaint
 * put off to an idle callback.
 */
#include "tw-app/disk_usage/treemap_view.hpp"

#include <cmath>
#include <limits>
#include <new>

#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/type_names.hpp"

// GObject allocates the instance as raw memory and runs no C++ constructors, so the state is built
// in `storage` by tw_treemap_view_init and destroyed by hand in finalize.
struct _TwTreemapView {
  GtkWidget parent_instance;
  tw::TreemapView* state;
  alignas(tw::TreemapView) unsigned char storage[sizeof(tw::TreemapView)];
};

G_DEFINE_FINAL_TYPE(TwTreemapView, tw_treemap_view, GTK_TYPE_WIDGET)

namespace tw {

namespace {

// The order is the palette's index order: eight slots, then edge, hover and selected as numbered
// by kTreemapEdge, kTreemapHover and kTreemapSelected. Moving a name changes which colour a cell
// gets.
constexpr const char* kSwatchClasses[] = {"folder", "image",    "video", "audio", "document", "archive",
                                          "code",   "other",    "edge",  "hover", "selected"};

// Rounds up so that the texture has a pixel for a partly covered last column or row: 101 at scale
// 1.25 is 126.25 and gives 127. NaN and negative sizes give 0, which render takes as nothing to
// paint.
int device_size(double logical, double scale) {
  const double pixels = std::ceil(logical * scale);
  if (!(pixels > 0)) return 0;
  return pixels >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(pixels);
}

// Returns null for a controller that is no longer attached to a treemap widget, so callers have to
// test the result.
TreemapView* view_of(GtkEventController* controller) {
  GtkWidget* widget = gtk_event_controller_get_widget(controller);
  if (widget == nullptr || !TW_IS_TREEMAP_VIEW(widget)) {
    g_debug("Failed to upgrade `view`");
    return nullptr;
  }
  return TW_TREEMAP_VIEW(widget)->state;
}

}  // namespace

// A friend of TreemapView, through which the plain C callbacks reach its private parts.
struct TreemapViewAccess {
  static void constructed(TwTreemapView* self) {
    TreemapView& view = *self->state;
    GtkWidget* widget = GTK_WIDGET(self);
    gtk_widget_set_hexpand(widget, TRUE);
    gtk_widget_set_vexpand(widget, TRUE);
    gtk_widget_set_overflow(widget, GTK_OVERFLOW_HIDDEN);
    GtkWidget* picture = gtk_picture_new();
    gtk_picture_set_content_fit(GTK_PICTURE(picture), GTK_CONTENT_FIT_FILL);
    // The texture is sized in device pixels; without shrinking, its size would become the
    // picture's minimum on a scaled display.
    gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
    g_object_set(picture, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    gtk_widget_set_parent(picture, widget);
    view.picture_ = GTK_PICTURE(picture);
    view.label_layer_ = gtk_fixed_new();
    // The layer lies over the picture, as the later child is drawn on top. It must let the pointer
    // through to what is below.
    gtk_widget_set_can_target(view.label_layer_, FALSE);
    gtk_widget_set_parent(view.label_layer_, widget);
    for (const char* name : kSwatchClasses) {
      GtkWidget* swatch = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
      gtk_widget_add_css_class(swatch, "treemap-swatch");
      gtk_widget_add_css_class(swatch, name);
      // Never seen: a swatch exists only so that the stylesheet can give it a colour for
      // read_palette.
      gtk_widget_set_visible(swatch, FALSE);
      gtk_widget_set_parent(swatch, widget);
      view.swatches_.push_back(swatch);
    }

    gtk_widget_set_has_tooltip(widget, TRUE);
    g_signal_connect(widget, "query-tooltip",
                     G_CALLBACK(+[](GtkWidget* w, int x, int y, gboolean, GtkTooltip* tooltip, gpointer) -> gboolean {
                       auto text = TW_TREEMAP_VIEW(w)->state->tooltip_at(x, y);
                       if (!text) return FALSE;
                       gtk_tooltip_set_text(tooltip, text->c_str());
                       return TRUE;
                     }),
                     nullptr);
    GtkEventController* motion = gtk_event_controller_motion_new();
    g_signal_connect(motion, "motion", G_CALLBACK(+[](GtkEventControllerMotion* c, double x, double y, gpointer) {
                       if (TreemapView* v = view_of(GTK_EVENT_CONTROLLER(c))) v->pointer_moved(x, y);
                     }),
                     nullptr);
    g_signal_connect(motion, "leave", G_CALLBACK(+[](GtkEventControllerMotion* c, gpointer) {
                       if (TreemapView* v = view_of(GTK_EVENT_CONTROLLER(c))) v->pointer_moved(std::nullopt, 0);
                     }),
                     nullptr);
    gtk_widget_add_controller(widget, motion);
    GtkGesture* click = gtk_gesture_click_new();
    // Button 0 listens to every button; by default the gesture reports only the primary one, and
    // the menu press would not arrive.
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
    g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick* g, int presses, double x, double y, gpointer) {
                       if (TreemapView* v = view_of(GTK_EVENT_CONTROLLER(g)))
                         v->pressed(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(g)), presses, x, y);
                     }),
                     nullptr);
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(click));
  }
  // Dispose can run more than once, and a second pass finds no children and changes nothing. The
  // cleared pointers are what render, clear and set_labels test before touching a child.
  static void dispose(TwTreemapView* self) {
    TreemapView& view = *self->state;
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(self))) gtk_widget_unparent(child);
    view.picture_ = nullptr;
    view.label_layer_ = nullptr;
    view.swatches_.clear();
    // Comes after the children are gone, so a buffer that their removal sends back to the spare
    // slot is freed as well.
    drop_spare_treemap_pixels();
  }
  static void allocate(TwTreemapView* self, int width, int height) { self->state->allocate(width, height); }
  static void check_palette(TwTreemapView* self) { self->state->check_palette(); }
};

TwTreemapView* TreemapView::create() { return TW_TREEMAP_VIEW(g_object_new(TW_TYPE_TREEMAP_VIEW, nullptr)); }

TreemapView& TreemapView::of(TwTreemapView* view) { return *view->state; }

// Null when there is no tree, when the host has taken it out of the slot, or when the path no
// longer fits. The node is looked up at each use because the host can empty the slot between
// calls.
const SizeNode* TreemapView::shown_node() const {
  if (!tree_ || !*tree_) return nullptr;
  return resolve_size_path((*tree_)->root, shown_path_);
}

// Only marks the layout as outdated. The next allocate computes cells and labels, and until then
// render returns at once.
void TreemapView::show(SizeTreeSlot tree, TreemapPath shown_path) {
  tree_ = std::move(tree);
  shown_path_ = std::move(shown_path);
  hover_path_.reset();
  selected_path_.reset();
  laid_out_ = false;
}

void TreemapView::clear() {
  tree_.reset();
  cells_.clear();
  laid_out_ = false;
  // Without this, a later picture with an equal key would be skipped and the view would stay
  // blank.
  render_key_.reset();
  if (picture_ != nullptr) gtk_picture_set_paintable(picture_, nullptr);
  set_labels({});
}

// Does not call on_cell_selected, so a host can set the selection without being called back.
void TreemapView::set_selected_path(std::optional<TreemapPath> path) {
  selected_path_ = std::move(path);
  render();
}

void TreemapView::set_labels(const std::vector<TreemapLabel>& labels) {
  if (label_layer_ == nullptr) return;
  while (GtkWidget* child = gtk_widget_get_first_child(label_layer_)) gtk_fixed_remove(GTK_FIXED(label_layer_), child);
  const bool rtl = gtk_widget_get_direction(label_layer_) == GTK_TEXT_DIR_RTL;
  for (const auto& label : labels) {
    GtkWidget* name = GTK_WIDGET(g_object_new(GTK_TYPE_LABEL, "label", shown_on_line(label.text, rtl).c_str(),
                                              "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
    gtk_label_set_xalign(GTK_LABEL(name), 0);
    gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
    gtk_label_set_single_line_mode(GTK_LABEL(name), TRUE);
    // Keeps a long name from asking for its full width; the size request below sets the width, and
    // the ellipsis takes up the rest.
    gtk_label_set_max_width_chars(GTK_LABEL(name), 1);
    gtk_widget_add_css_class(name, "treemap-name");
    // Leaves 4 units on each side: a cell at x 100 with width 56 gets a name 48 wide at 104. The
    // floor of 1 keeps a narrow cell from giving a negative request.
    gtk_widget_set_size_request(name, std::max(1, static_cast<int>(label.width - 8)), -1);
    gtk_fixed_put(GTK_FIXED(label_layer_), name, label.x + 4, label.y + 1);
  }
}

void TreemapView::allocate(int width, int height) {
  // An allocation at the same size with a current layout keeps the cells and the label widgets,
  // and only passes the size on to the children.
  if (!laid_out_ || width != width_ || height != height_) {
    laid_out_ = true;
    width_ = width;
    height_ = height;
    std::vector<TreemapLabel> labels;
    if (const SizeNode* shown = shown_node()) {
      cells_ = treemap_view_cells(*shown, width, height);
      labels = treemap_view_labels(*shown, cells_);
    } else {
      cells_.clear();
    }
    // The key does not include the cells, so another folder at the same size would otherwise look
    // already painted.
    render_key_.reset();
    set_labels(labels);
  }
  // The names go in before the layer is allocated, so they are allocated with it.
  gtk_widget_allocate(GTK_WIDGET(picture_), width, height, -1, nullptr);
  gtk_widget_allocate(label_layer_, width, height, -1, nullptr);
  render();
}

TreemapPalette TreemapView::read_palette() const {
  TreemapPalette palette{};
  // After dispose there are no swatches, and the palette keeps its default entries.
  for (std::size_t i = 0; i < palette.size() && i < swatches_.size(); ++i) palette[i] = swatch_colour(swatches_[i]);
  return palette;
}

void TreemapView::render() {
  if (!laid_out_ || picture_ == nullptr) return;
  // The widget's scale factor is a whole number and serves as the fallback; the surface knows the
  // fractional scale, such as 1.25.
  double scale = gtk_widget_get_scale_factor(GTK_WIDGET(owner_));
  if (GtkNative* native = gtk_widget_get_native(GTK_WIDGET(owner_)))
    if (GdkSurface* surface = gtk_native_get_surface(native)) scale = gdk_surface_get_scale(surface);
  const int w = device_size(width_, scale), h = device_size(height_, scale);
  if (w <= 0 || h <= 0) return;
  TreemapRenderKey key{w, h, read_palette(), hover_path_, selected_path_};
  if (render_key_ == key) return;
  auto pixels = paint_treemap(cells_, key.palette, w, h, scale, hover_path_, selected_path_);
  // Moved only after painting, which still reads key.palette.
  render_key_ = std::move(key);
  GBytes* bytes = pixels.take_bytes();
  auto texture = adopt(gdk_memory_texture_new(w, h, GDK_MEMORY_R8G8B8A8_PREMULTIPLIED, bytes,
                                              static_cast<gsize>(w) * 4));
  // The texture holds its own reference. Once the texture is released, the free function returns
  // the pixels to the spare slot for a later picture of the same size.
  g_bytes_unref(bytes);
  gtk_picture_set_paintable(picture_, GDK_PAINTABLE(texture.get()));
}

// Runs during a snapshot, where replacing the paintable would ask for a redraw in the middle of
// drawing, so the repaint waits for the idle callback. The flag keeps further snapshots from
// queueing more of them.
void TreemapView::check_palette() {
  if (!render_key_ || idle_pending_ || read_palette() == render_key_->palette) return;
  idle_pending_ = true;
  // The widget may be gone before the callback runs, and the weak reference then yields null. It
  // lives on the heap because GObject tracks it by address; the callback deletes it in either
  // case.
  auto* weak = new GWeakRef;
  g_weak_ref_init(weak, owner_);
  g_idle_add_once(+[](gpointer data) {
    auto* ref = static_cast<GWeakRef*>(data);
    if (auto* view = static_cast<TwTreemapView*>(g_weak_ref_get(ref))) {
      view->state->idle_pending_ = false;
      view->state->render();
      g_object_unref(view);
    }
    g_weak_ref_clear(ref);
    delete ref;
  }, weak);
}

// No x means that the pointer has left, which clears the hover. Movement within one cell ends at
// the comparison, so a repaint happens only when the hovered cell changes.
void TreemapView::pointer_moved(std::optional<double> x, double y) {
  std::optional<TreemapPath> hit = x ? treemap_hit(cells_, *x, y) : std::nullopt;
  if (hit == hover_path_) return;
  hover_path_ = std::move(hit);
  render();
}

// A double click arrives as two calls: press 1 selects, press 2 activates. The selection is stored
// before the host is called, and `hit` is a local copy, so a callback may change the view without
// disturbing its argument.
void TreemapView::pressed(unsigned button, int presses, double x, double y) {
  auto hit = treemap_hit(cells_, x, y);
  if (!hit) return;
  if (button == GDK_BUTTON_PRIMARY && presses < 2) {
    set_selected_path(*hit);
    if (on_cell_selected) on_cell_selected(*hit);
  } else if (button == GDK_BUTTON_PRIMARY) {
    if (on_cell_activated) on_cell_activated(*hit);
  } else if (button == GDK_BUTTON_SECONDARY) {
    set_selected_path(*hit);
    if (on_cell_menu) on_cell_menu(*hit, x, y);
  }
}

// The percentage is relative to the shown folder, not to the whole scan. There is no tooltip
// outside the cells or while the tree is away.
std::optional<std::string> TreemapView::tooltip_at(double x, double y) const {
  auto hit = treemap_hit(cells_, x, y);
  const SizeNode* shown = shown_node();
  if (!hit || shown == nullptr) return std::nullopt;
  const SizeNode* node = resolve_size_path(*shown, *hit);
  if (node == nullptr) return std::nullopt;
  const bool rtl = gtk_widget_get_direction(GTK_WIDGET(owner_)) == GTK_TEXT_DIR_RTL;
  return shown_on_line(node_display_name(*node), rtl) + "\n" + size_with_percent_text(node->size, shown->size);
}

}  // namespace tw

static void tw_treemap_view_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_treemap_view_parent_class)->constructed(object);
  tw::TreemapViewAccess::constructed(TW_TREEMAP_VIEW(object));
}

static void tw_treemap_view_dispose(GObject* object) {
  tw::TreemapViewAccess::dispose(TW_TREEMAP_VIEW(object));
  G_OBJECT_CLASS(tw_treemap_view_parent_class)->dispose(object);
}

// The destructor runs here rather than in dispose, since finalize happens once and the state must
// still answer calls after dispose.
static void tw_treemap_view_finalize(GObject* object) {
  TW_TREEMAP_VIEW(object)->state->~TreemapView();
  G_OBJECT_CLASS(tw_treemap_view_parent_class)->finalize(object);
}

// The same fixed sizes serve both directions, whatever the tree holds, because the cells are
// fitted to the space given.
static void tw_treemap_view_measure(GtkWidget*, GtkOrientation, int, int* minimum, int* natural,
                                    int* minimum_baseline, int* natural_baseline) {
  *minimum = 120;
  *natural = 400;
  *minimum_baseline = -1;
  *natural_baseline = -1;
}

static void tw_treemap_view_size_allocate(GtkWidget* widget, int width, int height, int) {
  tw::TreemapViewAccess::allocate(TW_TREEMAP_VIEW(widget), width, height);
}

// The check only schedules work, so this frame still shows the old texture and new colours follow
// in a later one.
static void tw_treemap_view_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  tw::TreemapViewAccess::check_palette(TW_TREEMAP_VIEW(widget));
  GTK_WIDGET_CLASS(tw_treemap_view_parent_class)->snapshot(widget, snapshot);
}

static void tw_treemap_view_class_init(TwTreemapViewClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  object_class->constructed = tw_treemap_view_constructed;
  object_class->dispose = tw_treemap_view_dispose;
  object_class->finalize = tw_treemap_view_finalize;
  widget_class->measure = tw_treemap_view_measure;
  widget_class->size_allocate = tw_treemap_view_size_allocate;
  widget_class->snapshot = tw_treemap_view_snapshot;
  gtk_widget_class_set_css_name(widget_class, "treemap");
  gtk_widget_class_set_accessible_role(widget_class, GTK_ACCESSIBLE_ROLE_IMG);
}

// Runs before the constructed callback, which already relies on `state`.
static void tw_treemap_view_init(TwTreemapView* self) { self->state = new (self->storage) tw::TreemapView(self); }
