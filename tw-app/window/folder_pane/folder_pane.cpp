/*
 * Shows one folder in a window: a GObject shell owns a C++ state object, an outer stack switches
 * between listing, empty and landing pages, and an inner stack switches between details, grid and
 * gallery views over one shared model. attach() must come before any load; it supplies the host,
 * creates the loading and, the first time, the views. Loads and arriving items produce a
 * TabStatus, which show_tab_status() turns into a page, a note or both. Selection changes go on to
 * the window only while this pane is the active one. detach() ends the state for good, while the
 * object itself lives on until finalize.
 */
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/active_tab/tab_status.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/keep_top.hpp"
#include "tw-app/window/home_page/home_page.hpp"
#include "tw-app/folder_view/grid/grouped.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/gallery/gallery_view.hpp"
#include "tw-app/window/actions/selection_ops.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/pointer_triggers.hpp"
#include "tw-app/window/folder_pane/selection_tracking.hpp"
#include "tw-app/window/selection_hold.hpp"
#include "tw-core/base/main_thread.hpp"
#include "tw-app/window/this_pc/this_pc_page.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/pages/pane_pages.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/pane_content/pane_content.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/width_classes/text_scale_layout.hpp"
#include "tw-app/part_widget/part_widget.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/settings/model/settings.hpp"

namespace {

// The collapsed groups the views share, kept on the pane widget.
struct PaneGroups {
  tw::CollapsedGroups collapsed;
};

// Creates the record on first use and stores it under a key whose destroy function deletes it. The
// returned reference is therefore valid only as long as the pane object is.
PaneGroups& pane_groups(GObject* pane) {
  auto* groups = static_cast<PaneGroups*>(g_object_get_data(pane, "tw-pane-groups"));
  if (groups == nullptr) {
    groups = new PaneGroups();
    g_object_set_data_full(pane, "tw-pane-groups", groups, +[](gpointer data) { delete static_cast<PaneGroups*>(data); });
  }
  return *groups;
}

}  // namespace

// GObject allocates the instance as raw memory and runs no C++ constructors, so the state object
// is built by hand inside storage. The state pointer points into this same instance: it must never
// be deleted, only destroyed in place.
struct _TwFolderPane {
  GtkWidget parent_instance;
  tw::FolderPane* state;
  alignas(tw::FolderPane) unsigned char storage[sizeof(tw::FolderPane)];
};

G_DEFINE_FINAL_TYPE(TwFolderPane, tw_folder_pane, GTK_TYPE_WIDGET)

static void tw_folder_pane_init(TwFolderPane* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_VERTICAL);
  gtk_widget_set_hexpand(widget, TRUE);
  gtk_widget_set_vexpand(widget, TRUE);
  // The FolderPane constructor parents its overlay to this widget, so it needs the GtkWidget part
  // ready; parent types are initialised before this function runs.
  self->state = new (self->storage) tw::FolderPane(self);
}

// The order matters: signals and loading stop first, then the raw view pointers are forgotten, and
// only then are the child widgets dropped. GObject may dispose an object more than once, so
// detach() and forget_views() both accept being repeated. The state object stays usable for late
// calls until finalize.
static void tw_folder_pane_dispose(GObject* object) {
  tw::expect_main_thread("A folder pane's teardown");
  // Nothing of a listing may reach the window once the pane is going.
  TW_FOLDER_PANE(object)->state->detach();
  tw::FolderPaneWidget::forget_views(TW_FOLDER_PANE(object));
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_folder_pane_parent_class)->dispose(object);
}

static void tw_folder_pane_finalize(GObject* object) {
  tw::expect_main_thread("A folder pane's teardown");
  // Matches the placement new in init. It has to run before the parent's finalize, after which the
  // memory holding the state is released.
  TW_FOLDER_PANE(object)->state->~FolderPane();
  G_OBJECT_CLASS(tw_folder_pane_parent_class)->finalize(object);
}

static void tw_folder_pane_class_init(TwFolderPaneClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_folder_pane_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_folder_pane_finalize;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "folderpane");
}

namespace tw {

namespace {

// Translates the activated row into an item position by finding which view contains the widget.
// The gallery canvas has neither ancestor, so its position is already an item position. An empty
// result, as for a heading, opens nothing.
void on_view_activate(GtkWidget* view, guint position, gpointer data) {
  // Grouped views activate rows of slots: headings open nothing, items open their own position.
  GtkWidget* details = gtk_widget_get_ancestor(view, TW_TYPE_DETAILS_VIEW);
  GtkWidget* icons = gtk_widget_get_ancestor(view, TW_TYPE_ICON_VIEW);
  std::optional<std::uint32_t> item = details ? DetailsView::item_at_row(TW_DETAILS_VIEW(details), position)
                                      : icons ? IconView::item_at_slot(TW_ICON_VIEW(icons), position)
                                              : std::optional<std::uint32_t>(position);
  if (item) static_cast<FolderPane*>(data)->activate_at(*item);
}

// Used both as the catalogue key for the note and as the text note_says_empty() looks for, so both
// places must use this same constant.
constexpr const char* kEmptyNoteId = "This folder is empty.";

// These names must match the ones build_pages() gives the outer stack's children, because state()
// reads the state back from them. None has no page, and the null result makes set_state() ignore
// it.
const char* page_name(PaneState state) {
  switch (state) {
    case PaneState::Listing: return "listing";
    case PaneState::Empty: return "empty";
    case PaneState::Landing: return "landing";
    case PaneState::None: break;
  }
  return nullptr;
}

// The widget or one of its descendants has the window's focus.
bool holds_focus(GtkWidget* widget) {
  if (widget == nullptr) return false;
  GtkRoot* root = gtk_widget_get_root(widget);
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  return focus != nullptr && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

// A GtkColumnView keeps its rows in an inner GtkListView, and that list is what takes the keyboard
// focus. Widgets without such a child, such as a grid, are returned unchanged.
GtkWidget* list_view_child(GtkWidget* widget) {
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_LIST_VIEW(c)) return c;
  return widget;
}

// A weak hold on the pane for deferred steps.
struct PaneRef {
  GWeakRef ref;
  explicit PaneRef(TwFolderPane* pane) { g_weak_ref_init(&ref, pane); }
  ~PaneRef() { g_weak_ref_clear(&ref); }
  // A GWeakRef is registered with its object by address, so the record must stay where it was
  // created; copying it would leave the registration pointing at the wrong place.
  PaneRef(const PaneRef&) = delete;
  PaneRef& operator=(const PaneRef&) = delete;
  // g_weak_ref_get returns a new strong reference or null. Holding the result keeps the pane alive
  // through the whole callback, even if something in it drops the last other reference.
  [[nodiscard]] Ref<TwFolderPane> get() { return adopt(static_cast<TwFolderPane*>(g_weak_ref_get(&ref))); }
};

// Only the note and the view's drop mark are placed here; the overlay places its other
// children by their alignment.
gboolean place_empty_note(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer data) {
  Ref<TwFolderPane> pane = static_cast<PaneRef*>(data)->get();
  if (!pane) return FALSE;
  const FolderPane& p = FolderPane::of(pane.get());
  if (child == GTK_WIDGET(p.empty_note())) *allocation = p.note_allocation();
  else if (child == p.view_drop_mark()) *allocation = p.view_drop_mark_allocation();
  else return FALSE;
  return TRUE;
}

}  // namespace

// The state exists from instance init until finalize, so this also works on a disposed pane, whose
// state is then detached and has no details or icon view.
FolderPane& FolderPane::of(TwFolderPane* pane) { return *pane->state; }

// The model exists from the start, so selection and item queries work before attach(). The three
// item views do not: they are created when a model is first shown.
FolderPane::FolderPane(TwFolderPane* pane) : pane_(pane), model_(std::make_shared<FolderModel>()) {
  views_ = GTK_STACK(gtk_stack_new());
  gtk_widget_set_hexpand(GTK_WIDGET(views_), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(views_), TRUE);
  // A blank placeholder of the inner stack, on show until a view mode is applied. It is not the
  // outer stack's page of the same name, which build_pages() adds and PaneState::Empty refers to.
  gtk_stack_add_named(views_, gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), "empty");
  build_pages();
}

// Builds the fixed tree: the pane holds the overlay, the overlay's main child is the outer stack,
// and the note, drop mark, hint and rubber band float above it. Floating them keeps the note
// visible even while the views beneath are hidden.
void FolderPane::build_pages() {
  stack_ = GTK_STACK(gtk_stack_new());
  gtk_widget_add_css_class(GTK_WIDGET(stack_), "folder-pane");
  gtk_widget_set_hexpand(GTK_WIDGET(stack_), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(stack_), TRUE);
  // The first visible child added to a GtkStack becomes its shown page, so a new pane starts in
  // the Listing state.
  gtk_stack_add_named(stack_, GTK_WIDGET(views_), "listing");

  empty_area_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // With no items there is no row to focus, so the area itself must accept the focus;
  // focus_items() relies on this for the Empty state.
  gtk_widget_set_focusable(empty_area_, TRUE);
  gtk_widget_add_css_class(empty_area_, "empty-folder-area");
  GtkWidget* empty_scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(empty_scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(empty_scroller), empty_area_);
  gtk_stack_add_named(stack_, empty_scroller, "empty");
  // Hidden until first shown, like the views: a hidden page is neither styled nor measured.
  gtk_widget_set_visible(empty_scroller, FALSE);

  landing_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_widget_add_css_class(GTK_WIDGET(landing_), "page");
  GtkWidget* landing_scroller = gtk_scrolled_window_new();
  gtk_widget_add_css_class(landing_scroller, "landing");
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(landing_scroller), GTK_WIDGET(landing_));
  gtk_stack_add_named(stack_, landing_scroller, "landing");
  gtk_widget_set_visible(landing_scroller, FALSE);

  empty_note_ = GTK_LABEL(gtk_label_new(translate(kEmptyNoteId).c_str()));
  gtk_label_set_wrap(empty_note_, TRUE);
  gtk_label_set_justify(empty_note_, GTK_JUSTIFY_CENTER);
  // Clicks and drops pass through the note to the view beneath, so an empty folder still reacts to
  // the pointer where the text lies.
  gtk_widget_set_can_target(GTK_WIDGET(empty_note_), FALSE);
  gtk_widget_set_visible(GTK_WIDGET(empty_note_), FALSE);
  gtk_widget_add_css_class(GTK_WIDGET(empty_note_), "empty-folder-note");
  drag_hint_ = GTK_LABEL(gtk_label_new(nullptr));
  rubber_band_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  // place_empty_note() declines these two, so the overlay places them by alignment: at the top
  // left corner and at their natural size instead of stretched over the pane.
  for (GtkWidget* w : {GTK_WIDGET(drag_hint_), rubber_band_}) {
    gtk_widget_set_halign(w, GTK_ALIGN_START);
    gtk_widget_set_valign(w, GTK_ALIGN_START);
    gtk_widget_set_can_target(w, FALSE);
    gtk_widget_set_visible(w, FALSE);
  }
  gtk_widget_add_css_class(GTK_WIDGET(drag_hint_), "drag-hint");
  gtk_widget_add_css_class(rubber_band_, "rubber-band");
  view_drop_mark_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_add_css_class(view_drop_mark_, "view-drop-mark");
  gtk_widget_set_can_target(view_drop_mark_, FALSE);
  gtk_widget_set_visible(view_drop_mark_, FALSE);

  overlay_ = GTK_OVERLAY(gtk_overlay_new());
  gtk_widget_add_css_class(GTK_WIDGET(overlay_), "folder-pane-overlay");
  gtk_overlay_set_child(overlay_, GTK_WIDGET(stack_));
  // The order sets the stacking: later overlay children are drawn above earlier ones, which puts
  // the rubber band on top and the note at the bottom.
  for (GtkWidget* w : {GTK_WIDGET(empty_note_), view_drop_mark_, GTK_WIDGET(drag_hint_), rubber_band_})
    gtk_overlay_add_overlay(overlay_, w);
  // The overlay is the pane's own child, so a strong reference in its handler would keep the pane
  // alive in a cycle. The weak record is freed together with the closure.
  g_signal_connect_data(overlay_, "get-child-position", G_CALLBACK(place_empty_note), new PaneRef(pane_),
                        +[](gpointer data, GClosure*) { delete static_cast<PaneRef*>(data); }, GConnectFlags(0));
  gtk_widget_set_parent(GTK_WIDGET(overlay_), GTK_WIDGET(pane_));
}

FolderPane::~FolderPane() { detach(); }

// Runs from dispose and again from the destructor; exchanging each handler id for zero makes the
// second run harmless. The handlers are removed by hand because the views share ownership of the
// model, which may therefore outlive the pane. Once gone_ is set, attach() does nothing.
void FolderPane::detach() {
  if (selection_handler_ != 0) g_signal_handler_disconnect(model_->selection(), std::exchange(selection_handler_, 0));
  if (list_handler_ != 0) g_signal_handler_disconnect(model_->selection(), std::exchange(list_handler_, 0));
  stop_watching_items();
  // Loading refers to the host and the model: it goes first.
  loading_.reset();
  host_.reset();
  activate_ = {};
  gone_ = true;
}

// May be called again to give the pane another host. Each call replaces the host and the loading,
// while the signal handlers and the views are set up only the first time.
void FolderPane::attach(std::unique_ptr<LoadHost> host) {
  if (gone_) return;
  // The old loading holds a reference to the old host, which the next assignment destroys, so the
  // loading has to go first.
  loading_.reset();
  host_ = std::move(host);
  loading_ = std::make_unique<PaneLoading>(*host_, *model_);
  // The handlers below are connected once and not moved, so they depend on model_->selection()
  // remaining the same object when the store is replaced.
  model_->set_store(loading_->store());
  if (selection_handler_ == 0)
    selection_handler_ = g_signal_connect_data(
        model_->selection(), "selection-changed", G_CALLBACK(+[](GtkSelectionModel*, guint position, guint count, gpointer data) {
          Ref<TwFolderPane> pane = adopt(static_cast<TwFolderPane*>(g_weak_ref_get(&static_cast<PaneRef*>(data)->ref)));
          if (pane) FolderPane::of(pane.get()).selection_changed(position, count);
        }),
        new PaneRef(pane_), +[](gpointer data, GClosure*) { delete static_cast<PaneRef*>(data); }, GConnectFlags(0));
  // With nothing selected the details pane describes the folder: its count follows the list.
  if (list_handler_ == 0)
    list_handler_ = g_signal_connect_data(
        model_->selection(), "items-changed", G_CALLBACK(+[](GListModel* list, guint, guint removed, guint, gpointer data) {
          Ref<TwFolderPane> pane = adopt(static_cast<TwFolderPane*>(g_weak_ref_get(&static_cast<PaneRef*>(data)->ref)));
          // gtk_selection_model_get_selection hands over a reference, so the bitset is read and
          // released before any early return can skip the release.
          GtkBitset* selected = gtk_selection_model_get_selection(GTK_SELECTION_MODEL(list));
          const bool none = gtk_bitset_is_empty(selected);
          gtk_bitset_unref(selected);
          if (!pane) return;
          FolderPane& p = FolderPane::of(pane.get());
          // The last item went while its row held the keys: GTK would pass them on to whatever
          // comes next in the window, the other side of a split among others, once the row goes.
          // The last item went while its row held the keys: GTK would pass them on to whatever
          // comes next in the window (the other side of a split, say) once the row goes.
          if (removed > 0 && g_list_model_get_n_items(list) == 0 && p.focus_within()) p.keep_focus_past_last_row();
          // Without a selection the full reaction runs, and selection_changed() itself checks that
          // the pane is active. With one, the selected items are still what is described, so only
          // the counts are refreshed.
          if (none) p.selection_changed();
          else if (BrowserWindow* shown_in = p.window(); shown_in != nullptr && p.host_ && p.host_->is_active_pane())
            shown_in->update_status_counts();
        }),
        new PaneRef(pane_), +[](gpointer data, GClosure*) { delete static_cast<PaneRef*>(data); }, GConnectFlags(0));
  if (details_ == nullptr) {
    FolderPaneWidget::show_model(pane_, *model_, std::nullopt);
    // A double click or Enter on a row of either view.
    g_signal_connect(DetailsView::column_view(details_), "activate", G_CALLBACK(on_view_activate), this);
    g_signal_connect(IconView::grid(icons_), "activate", G_CALLBACK(on_view_activate), this);
    g_signal_connect(gallery_->canvas(), "activate", G_CALLBACK(on_view_activate), this);
    // New views start at the window's text size and saved column widths.
    if (BrowserWindow* shown_in = window()) apply_start_column_widths(*shown_in, pane_);
  }
}

void FolderPane::activate_at(guint position) {
  // A position may be out of date by the time it arrives, for instance when the list has shrunk.
  // Such a position has no item and is ignored, as is any activation before a callback is set.
  if (activate_ && model_->item(position) != nullptr) activate_(position);
}

// The outer stack's visible child is the only record of the state, so there is no separate field
// to keep in step with it.
PaneState FolderPane::state() const {
  const char* name = gtk_stack_get_visible_child_name(stack_);
  for (PaneState s : {PaneState::Listing, PaneState::Empty, PaneState::Landing})
    if (g_strcmp0(name, page_name(s)) == 0) return s;
  return PaneState::None;
}

void FolderPane::set_state(PaneState state) {
  if (state == this->state() || page_name(state) == nullptr) return;
  // Asked before the switch, because hiding the old page takes the focus away from whatever was
  // focused in it. Focus is then moved only if the pane had it, so a background pane does not
  // steal the keys.
  const bool had_focus = focus_within();
  show_page(page_name(state));
  if (had_focus) focus_items();
}

void FolderPane::show_page(const char* name) {
  // A stack shows only a visible page.
  gtk_widget_set_visible(gtk_stack_get_child_by_name(stack_, name), TRUE);
  gtk_stack_set_visible_child_name(stack_, name);
}

// Narrower than focus_within(): focus on something in the landing page does not count here,
// because outside the Empty state only the active item view is asked.
bool FolderPane::view_has_focus() const {
  if (state() == PaneState::Empty) return holds_focus(empty_area_);
  return holds_focus(active_view_widget());
}

// The note sits 12 pixels below the column header (or the view's top), centred over the span.
GdkRectangle FolderPane::note_allocation() const {
  GtkWidget* pane_widget = GTK_WIDGET(pane_);
  GtkWidget* note = GTK_WIDGET(empty_note_);
  const int pane_width = gtk_widget_get_width(pane_widget);
  int natural = 0;
  gtk_widget_measure(note, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
  // Keeps a margin of 12 pixels on each side. With a natural width of 150, a pane 400 wide gives
  // 150, while a pane 100 wide gives 76 and the text wraps. The lower bound of 1 keeps the width
  // positive in a pane not yet laid out.
  const int width = std::min(std::max(pane_width - 24, 1), natural);
  int height = 0;
  // The label wraps, so its height depends on the width chosen above and has to be measured for
  // exactly that width.
  gtk_widget_measure(note, GTK_ORIENTATION_VERTICAL, width, nullptr, &height, nullptr, nullptr);
  double top = 0, span_x = 0, span_width = pane_width;
  GtkWidget* view = items_view();
  if (GTK_IS_COLUMN_VIEW(view)) {
    for (GtkWidget* c = gtk_widget_get_first_child(view); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
      if (g_strcmp0(gtk_widget_get_css_name(c), "header") != 0) continue;
      graphene_rect_t bounds;
      if (gtk_widget_compute_bounds(c, pane_widget, &bounds)) {
        top = bounds.origin.y + bounds.size.height;
        // A header without width still gives the top edge, but the note is then centred over the
        // whole pane.
        if (bounds.size.width > 0) {
          span_x = bounds.origin.x;
          span_width = bounds.size.width;
        }
      }
      break;
    }
  } else if (view != nullptr) {
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), out;
    // A view whose top lies above the pane's top counts as starting at 0, so the note is not
    // pushed out of sight.
    if (gtk_widget_compute_point(view, pane_widget, &origin, &out)) top = std::max<double>(out.y, 0);
  }
  // With a header at x 0, 600 wide and ending at y 30, a note 200 wide goes to x (600 - 200) / 2 =
  // 200 and y 30 + 12 = 42. A note wider than its span could start left of the pane, so x is held
  // at 0 or more.
  return GdkRectangle{std::max(0, static_cast<int>(span_x + (span_width - width) / 2)),
                      static_cast<int>(std::lround(top + 12)), width, height};
}

bool FolderPane::focus_within() const { return view_has_focus() || holds_focus(GTK_WIDGET(pane_)); }

void FolderPane::set_view_drop_mark(bool marked) {
  if (marked) gtk_widget_add_css_class(view_drop_mark_, "file-drop-active");
  else gtk_widget_remove_css_class(view_drop_mark_, "file-drop-active");
  gtk_widget_set_visible(view_drop_mark_, marked);
}

GdkRectangle FolderPane::view_drop_mark_allocation() const {
  graphene_rect_t bounds;
  GtkWidget* view = active_view_widget();
  // Bounds are taken relative to the overlay because get-child-position expects the overlay's own
  // coordinates. When there is no view, or its bounds cannot be computed, the mark gets an empty
  // rectangle.
  if (view == nullptr || !gtk_widget_compute_bounds(view, GTK_WIDGET(overlay_), &bounds)) return {0, 0, 0, 0};
  return {int(bounds.origin.x), int(bounds.origin.y), int(bounds.size.width), int(bounds.size.height)};
}

// Falls back to the details column view whenever neither the gallery nor the grid is on show, even
// if the inner stack still shows its placeholder. Use items_view() where only a view really on
// show will do.
GtkWidget* FolderPane::active_view_widget() const {
  GtkWidget* shown = gtk_stack_get_visible_child(views_);
  if (gallery_ && shown == gallery_->root()) return gallery_->canvas();
  if (icons_ != nullptr && shown == GTK_WIDGET(icons_)) return GTK_WIDGET(IconView::grid(icons_));
  if (details_ != nullptr) return GTK_WIDGET(DetailsView::column_view(details_));
  return nullptr;
}

// Unlike active_view_widget(), returns null while the placeholder is up, so scrolling and
// measuring are not done on a view nobody sees.
GtkWidget* FolderPane::items_view() const {
  GtkWidget* shown = gtk_stack_get_visible_child(views_);
  if (gallery_ && shown == gallery_->root()) return gallery_->canvas();
  if (details_ != nullptr && shown == GTK_WIDGET(details_)) return GTK_WIDGET(DetailsView::column_view(details_));
  if (icons_ != nullptr && shown == GTK_WIDGET(icons_)) return GTK_WIDGET(IconView::grid(icons_));
  return nullptr;
}

void FolderPane::set_empty_note(bool show, std::string_view message_id) {
  const std::string text = message_id.empty() ? std::string() : translate(message_id);
  gtk_label_set_text(empty_note_, text.c_str());
  GtkWidget* note = GTK_WIDGET(empty_note_);
  // When the note first appears over a focused view, the focus moves to the list itself, away from
  // a header button or a row in it. The visibility test limits this to the change from hidden to
  // shown, so a repeated call leaves the focus where the user has put it.
  if (show && !gtk_widget_get_visible(note) && view_has_focus())
    if (GtkWidget* view = active_view_widget()) gtk_widget_grab_focus(list_view_child(view));
  gtk_widget_set_visible(note, show);
  // Must follow the focus move and the visibility change, since the class is computed from both.
  update_empty_list_class();
  // Screen readers hear the note with the views it covers.
  for (GtkWidget* described : {details_ != nullptr ? GTK_WIDGET(DetailsView::column_view(details_)) : nullptr,
                               icons_ != nullptr ? GTK_WIDGET(IconView::grid(icons_)) : nullptr,
                               gallery_ ? gallery_->canvas() : nullptr}) {
    if (described == nullptr) continue;
    // The relation takes a null-terminated list of widgets, and the final -1 ends the list of
    // relations; both are needed.
    if (show)
      gtk_accessible_update_relation(GTK_ACCESSIBLE(described), GTK_ACCESSIBLE_RELATION_DESCRIBED_BY, note, nullptr, -1);
    else
      gtk_accessible_reset_relation(GTK_ACCESSIBLE(described), GTK_ACCESSIBLE_RELATION_DESCRIBED_BY);
  }
  // In the details view the focus is on the inner list and not on the column view described above,
  // so the text is set there as well, as a plain description.
  if (details_ != nullptr) {
    GtkWidget* list = list_view_child(GTK_WIDGET(DetailsView::column_view(details_)));
    if (show)
      gtk_accessible_update_property(GTK_ACCESSIBLE(list), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text.c_str(), -1);
    else
      gtk_accessible_reset_property(GTK_ACCESSIBLE(list), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
  }
}

// Works the class out afresh from the note's visibility, the focus and the window's focus-visible
// setting. It keeps no memory of earlier calls, so it can be run after a change to any of the
// three.
void FolderPane::update_empty_list_class() {
  GtkWidget* view = active_view_widget();
  GtkRoot* root = view != nullptr ? gtk_widget_get_root(view) : nullptr;
  // Only the view itself, not a column title or a row inside it: the details view's focus is on
  // its inner list.
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  const bool on_view =
      focus != nullptr && (focus == view || (GTK_IS_COLUMN_VIEW(view) && focus == list_view_child(view)));
  const bool keyboard_on_list = gtk_widget_get_visible(GTK_WIDGET(empty_note_)) && on_view &&
                                root != nullptr && GTK_IS_WINDOW(root) && gtk_window_get_focus_visible(GTK_WINDOW(root));
  if (keyboard_on_list)
    gtk_widget_add_css_class(GTK_WIDGET(overlay_), "keyboard-on-empty-list");
  else
    gtk_widget_remove_css_class(GTK_WIDGET(overlay_), "keyboard-on-empty-list");
}

// Compares the displayed text, because the same label also carries "Working on it...", which must
// not be taken for an empty folder.
bool FolderPane::note_says_empty() const {
  return gtk_widget_get_visible(GTK_WIDGET(empty_note_)) &&
         translate(kEmptyNoteId) == gtk_label_get_text(empty_note_);
}

// The page is built on first use and kept, with a null root meaning not built yet. Callers refill
// the same widgets, so the reference stays good for the life of the state object.
EmptyPage& FolderPane::empty_page() {
  if (empty_.root == nullptr) {
    empty_ = EmptyPage::create();
    gtk_box_append(GTK_BOX(empty_area_), GTK_WIDGET(empty_.root));
    // The area takes the focus, so the title and message are attached to it; otherwise a screen
    // reader would have nothing to say about it.
    gtk_accessible_update_relation(GTK_ACCESSIBLE(empty_area_), GTK_ACCESSIBLE_RELATION_LABELLED_BY, empty_.title,
                                   nullptr, GTK_ACCESSIBLE_RELATION_DESCRIBED_BY, empty_.message, nullptr, -1);
  }
  return empty_;
}

void FolderPane::show_empty_page(const EmptyKind& kind) {
  // Read before the refill, which may hide or replace the very widget that has the focus.
  const bool had_focus = focus_within();
  fill_empty_page(empty_page(), kind);
  if (state() != PaneState::Empty) {
    show_page("empty");
    if (had_focus) focus_items();
  }
  if (had_focus) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(pane_));
    GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
    // Focus still on a visible, mapped widget of the page is left alone. It is moved only when the
    // refill left nothing focused or left it on something no longer shown.
    if (focus == nullptr || !gtk_widget_is_drawable(focus)) focus_items();
  }
}

// Decides in one step what the pane shows for a loading status and applies it. The result is a
// message for the caller to present, or nothing; callers that ignore it do so with an explicit
// cast.
std::optional<std::string> FolderPane::show_tab_status(const TabStatus& status) {
  // An earlier Working status may have hidden the views through child visibility. Every status
  // starts by undoing this, so only the Working case below can leave them hidden.
  if (!gtk_widget_get_child_visible(GTK_WIDGET(views_))) {
    gtk_widget_set_child_visible(GTK_WIDGET(views_), TRUE);
    gtk_widget_queue_draw(GTK_WIDGET(views_));
  }
  PaneFacts facts;
  facts.items = item_count();
  facts.shows_empty = state() == PaneState::Empty || note_says_empty();
  // The search text is asked of the window only for its active pane; any other pane falls back to
  // the ordinary empty texts.
  if (BrowserWindow* shown = window(); shown != nullptr && active_pane(*shown) == pane_)
    if (auto text = search_empty_page_text(*shown)) {
      facts.search_empty = EmptyKind::of(EmptyKind::Variant::NoMatches);
      facts.search_empty->message = std::move(*text);
    }
  PaneContent content = decide_pane_content(status, facts);
  using Show = PaneContent::Show;
  switch (content.show) {
    case Show::Working:
      set_state(PaneState::Listing);
      // Hides the item views without leaving the Listing page. The note is a separate overlay
      // child, so its text stays visible over the blank space.
      gtk_widget_set_child_visible(GTK_WIDGET(views_), !content.items_hidden);
      set_empty_note(true, "Working on it...");
      // The note has to end when items turn up, and no other status need arrive at that moment, so
      // the model itself is watched.
      watch_first_items();
      break;
    case Show::Unchanged: break;
    case Show::Landing:
      set_empty_note(false, "");
      fill_landing(status.place_class);
      set_state(PaneState::Landing);
      break;
    case Show::Listing:
      set_empty_note(false, "");
      set_state(PaneState::Listing);
      break;
    case Show::EmptyNote:
      set_state(PaneState::Listing);
      set_empty_note(true, kEmptyNoteId);
      break;
    case Show::EmptyPage:
      set_empty_note(false, "");
      // Requires decide_pane_content() to have filled in page whenever it answers EmptyPage; the
      // value is dereferenced unchecked.
      show_empty_page(*content.page);
      break;
  }
  // The pane looks again once the listing has become slow.
  if (status.listing_phase != 0 && status.place_class == PlaceClass::Other && host_) host_->arm_slow_check();
  return content.toast;
}

// Null before attach(), after detach(), and when the host's window is not found to be a browser
// window. Callers have to check each time.
BrowserWindow* FolderPane::window() const {
  if (!host_) return nullptr;
  TwBrowserWindow* window = BrowserWindow::from(host_->window());
  return window != nullptr ? &BrowserWindow::of(window) : nullptr;
}

void FolderPane::show_landing(std::string_view address) {
  // The folder shown before is not listed again behind the page.
  if (loading_) loading_->drop_watch();
  set_empty_note(false, "");
  const PageKind kind = classify_location_text(address);
  BrowserWindow* shown_in = window();
  // The home page empties its box itself, once it knows where the focus was.
  if (kind != PageKind::Home || shown_in == nullptr) clear_home_page(landing_);
  // For any kind but This PC this clears that page out of the shared box, so it has to come before
  // the home page is filled in.
  fill_landing(kind == PageKind::ThisPc ? PlaceClass::ThisPc : PlaceClass::Other);
  if (kind == PageKind::Home && shown_in != nullptr) show_home_page(*shown_in, landing_);
  set_state(PaneState::Landing);
}

void FolderPane::fill_landing(PlaceClass place) {
  if (place != PlaceClass::ThisPc) return clear_this_pc_page(landing_);
  BrowserWindow* shown_in = window();
  // The CSS class on the box marks that the page is already there, so repeated statuses do not
  // build it again.
  if (shown_in != nullptr && !gtk_widget_has_css_class(GTK_WIDGET(landing_), "this-pc"))
    show_this_pc_page(*shown_in, landing_);
}

void FolderPane::selection_changed(guint position, guint count) {
  if (!host_ || !host_->is_active_pane()) return;
  if (BrowserWindow* shown_in = window()) {
    // Reactions that arrive during a hold are dropped here, not queued, so nothing in this
    // function makes up for them afterwards.
    if (selection_reactions_held(*shown_in)) return;
    shown_in->update_status_counts();
    queue_details_update(*shown_in);
    react_to_chooser_selection(*shown_in, *this, position, count);
  }
}

// Empty before attach() and after detach(). Whether the loading counts as slow is taken from the
// host when it has an answer, and otherwise from the loading's own status.
std::optional<TabStatus> FolderPane::own_tab_status() const {
  if (!loading_) return std::nullopt;
  TabStatus status = tab_status_of(*loading_);
  // Slow by the busy period of the pane's record, which an opening may have begun.
  if (host_) status.slow = host_->pane_slow().value_or(status.slow);
  return status;
}

void FolderPane::watch_first_items() {
  // At most one watch exists at a time, so repeated Working statuses do not pile up handlers.
  if (items_handler_ != 0) return;
  // The first items of a slow listing end "Working on it...".
  items_handler_ = g_signal_connect_data(
      model_->selection(), "items-changed", G_CALLBACK(+[](GListModel*, guint, guint, guint added, gpointer data) {
        // Removals also emit this signal, but only added items can end the wait.
        if (added == 0) return;
        Ref<TwFolderPane> pane = static_cast<PaneRef*>(data)->get();
        if (!pane) return;
        FolderPane& p = FolderPane::of(pane.get());
        // The watch is removed before the new status is shown, because that status may again be
        // Working and start a fresh watch. Removing it afterwards would take away the new one.
        p.stop_watching_items();
        if (auto status = p.own_tab_status()) (void)p.show_tab_status(*status);
      }),
      new PaneRef(pane_), +[](gpointer data, GClosure*) { delete static_cast<PaneRef*>(data); }, GConnectFlags(0));
}

void FolderPane::stop_watching_items() {
  if (items_handler_ != 0) g_signal_handler_disconnect(model_->selection(), std::exchange(items_handler_, 0));
}

void FolderPane::load_location(const std::string& address, bool reload, bool no_auto_mount, LoadOrigin origin) {
  if (!loading_) return;
  // The location's view and the mount rule are both set before the load starts, since a load may
  // finish within the call and show its items at once.
  set_gallery_location(classify_location_text(address) == PageKind::Gallery);
  loading_->set_no_auto_mount(no_auto_mount);
  loading_->load_location(address, reload, origin);
  // A load that finished at once has shown its outcome already.
  if (auto status = own_tab_status(); status && status->listing_phase != 0) (void)show_tab_status(*status);
}

bool FolderPane::is_gallery_shown() const {
  return gallery_ && gtk_stack_get_visible_child(views_) == gallery_->root();
}

// A chosen view counts only for the same tab and the same folder together; another tab showing
// that folder does not share the choice.
bool FolderPane::view_chosen_for(std::uint64_t tab, std::string_view address) const {
  return view_chosen_for_ && view_chosen_for_->first == tab && same_folder_address(view_chosen_for_->second, address);
}

void FolderPane::set_gallery_location(bool on) {
  // Loading the gallery again is no change, so the tile size in use is kept.
  if (gallery_location_ == on) return;
  // Recorded even while there are no views: show_model() later goes through apply_view_mode(),
  // which reads this flag.
  gallery_location_ = on;
  // The gallery opens at medium tiles; leaving it shows the pane's own mode again.
  if (details_ != nullptr)
    FolderPaneWidget::apply_view_mode(pane_, on ? std::optional<GridMode>(GridMode{GridMode::Kind::Icons, 5}) : mode_);
}

// The item watch goes first, so items still on their way cannot bring back a status for a listing
// the caller has stopped. Without a loading there is nothing to stop and the answer is false.
bool FolderPane::stop_listing() {
  stop_watching_items();
  return loading_ && loading_->stop_listing();
}

void FolderPane::take_listing(TabStore kept) {
  if (!loading_) return;
  set_gallery_location(false);
  loading_->take_listing(std::move(kept));
  // Unlike load_location(), this shows the status whatever its phase, because the kept listing may
  // be complete already and its outcome has to appear.
  if (auto status = own_tab_status()) (void)show_tab_status(*status);
}

void FolderPane::cancel_loading() {
  if (loading_) loading_->cancel_loading();
}

std::string FolderPane::listed_address() const { return loading_ ? loading_->address() : std::string(); }

std::vector<std::string> FolderPane::selected_uris() const { return model_->selected_uris(); }
void FolderPane::select_uris(const std::vector<std::string>& uris) { model_->select_uris(uris); }

std::vector<guint> FolderPane::selected_positions() const { return tw::selected_positions(model_->selection()); }

guint FolderPane::item_count() const { return g_list_model_get_n_items(G_LIST_MODEL(model_->selection())); }

// Returns a clone, so the caller's copy does not depend on the model, which may drop the item at
// any time. A position without an item gives nothing.
std::optional<Entry> FolderPane::entry_at(guint position) const {
  TwFileItem* item = model_->item(position);
  if (item == nullptr) return std::nullopt;
  return file_item::entry(item).entry.clone();
}

// Keeping the view at the top while items arrive.

namespace {

constexpr const char* kTopKeeperKey = "tw-top-keeper";

void install_top_keeper(TwFolderPane* pane, FolderModel& model, TwDetailsView* details, TwIconView* icons,
                        const GalleryView& gallery) {
  GtkScrolledWindow* grid = IconView::scroller(icons);
  // The grid contributes both directions because its Compact mode scrolls sideways, while the
  // details view and the gallery are followed only vertically.
  GtkAdjustment* adjustments[] = {gtk_scrolled_window_get_vadjustment(grid), gtk_scrolled_window_get_hadjustment(grid),
                                  gtk_scrolled_window_get_vadjustment(DetailsView::scroller(details)),
                                  gtk_scrolled_window_get_vadjustment(gallery.scroller())};
  // The model and the adjustments may outlive the pane: the keeper asks through a weak reference.
  // The user's input is watched on the views, which every pane gets when it first shows items
  // (the pane's own controllers are the window's).
  auto* control = new KeepTopControl(install_keep_top(
      GTK_WIDGET(pane), G_LIST_MODEL(model.selection()), adjustments,
      [weak = WeakObject<TwFolderPane>(pane)]() -> GtkAdjustment* {
        Ref<TwFolderPane> alive = weak.lock();
        return alive ? FolderPane::of(alive.get()).scroll_adjustment() : nullptr;
      },
      GTK_WIDGET(FolderPaneWidget::views(pane))));
  // The pane's data owns the control: clearing the key deletes it, which is how forget_views()
  // disposes of it.
  g_object_set_data_full(G_OBJECT(pane), kTopKeeperKey, control,
                         +[](gpointer data) { delete static_cast<KeepTopControl*>(data); });
}

// Null until the views are built and again once they are forgotten, so each caller checks the
// result.
const KeepTopControl* top_keeper(TwFolderPane* pane) {
  return static_cast<const KeepTopControl*>(g_object_get_data(G_OBJECT(pane), kTopKeeperKey));
}

void stop_top_keeper(TwFolderPane* pane) {
  if (const KeepTopControl* control = top_keeper(pane)) control->stop();
}

}  // namespace

// Focus and scrolling.

void FolderPane::keep_focus_past_last_row() {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(pane_));
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(pane_));
  // Without a frame clock no later frame would give the keys back, so the focus is not taken away
  // at all.
  if (root == nullptr || clock == nullptr) return;
  // The list would hand the keys straight back to the row, so they wait with nobody until the
  // row is gone, and come back to the pane after the next frame.
  gtk_root_set_focus(root, nullptr);
  // Runs once: the handler disconnects itself by its data pointer, which belongs to this call
  // alone. It takes its strong reference to the pane first, because the record must not be read
  // after the disconnect.
  g_signal_connect_data(
      clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* clock, gpointer data) {
        Ref<TwFolderPane> pane = static_cast<PaneRef*>(data)->get();
        g_signal_handlers_disconnect_by_data(clock, data);
        if (!pane) return;
        GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(pane.get()));
        // If something else took the focus during the frame, it keeps it; only keys that still
        // belong to nobody come back to the pane.
        if (root != nullptr && gtk_root_get_focus(root) == nullptr) FolderPane::of(pane.get()).focus_items();
      }),
      new PaneRef(pane_), +[](gpointer data, GClosure*) { delete static_cast<PaneRef*>(data); }, G_CONNECT_DEFAULT);
  // Asks for a frame, since an idle window might otherwise not paint and the handler would wait.
  gtk_widget_queue_draw(GTK_WIDGET(pane_));
}

void FolderPane::focus_items() {
  switch (state()) {
    case PaneState::Empty: gtk_widget_grab_focus(empty_area_); return;
    case PaneState::Landing: {
      GtkWidget* landing = GTK_WIDGET(landing_);
      GtkWidget* first = gtk_widget_get_first_child(landing);
      // The home page's rule is the only one tried there.
      if (first != nullptr && focus_first_quick_access_button(first)) return;
      if (landing_focus(landing)) return;
      // Nothing on a filled landing page takes the focus, so the window's focus is cleared and
      // does not stay on a widget of the page just hidden. A box with no content yet leaves the
      // focus as it is.
      if (first != nullptr)
        if (GtkRoot* root = gtk_widget_get_root(landing)) gtk_root_set_focus(root, nullptr);
      return;
    }
    case PaneState::Listing:
    case PaneState::None: break;
  }
  GtkWidget* view = active_view_widget();
  if (view == nullptr) return;
  // Without items there is no row to land on, so the list itself is focused: the inner one for
  // details, the grid or canvas otherwise.
  if (item_count() == 0) {
    gtk_widget_grab_focus(list_view_child(view));
    return;
  }
  // GTK chooses the row here, and in a grouped view that may be a heading; the next call then
  // moves the focus to an item.
  gtk_widget_grab_focus(view);
  refocus_in_groups();
  // Once more when the view has laid out its groups.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        if (Ref<TwFolderPane> pane = static_cast<PaneRef*>(data)->get()) FolderPane::of(pane.get()).refocus_in_groups();
        return G_SOURCE_REMOVE;
      },
      new PaneRef(pane_), +[](gpointer data) { delete static_cast<PaneRef*>(data); });
}

namespace {

// The groups of the shown view (Details or a grid) when it is grouped; none for flat views.
std::optional<std::vector<SlotGroup>> shown_groups(GtkStack* views, TwDetailsView* details, TwIconView* icons) {
  GtkWidget* shown = gtk_stack_get_visible_child(views);
  TwGroupedSelection* grouped = nullptr;
  if (icons != nullptr && shown == GTK_WIDGET(icons)) grouped = IconView::grouped(icons);
  else if (details != nullptr && shown == GTK_WIDGET(details)) grouped = DetailsView::grouped_selection(details);
  // The gallery matches neither page above, so it counts as flat. Callers distinguish no value,
  // meaning a flat view, from an empty list, meaning a grouped view without groups.
  if (grouped == nullptr) return std::nullopt;
  auto slots = GroupedSelection::groups(grouped);
  if (!slots) return std::nullopt;
  return slots->groups();
}

}  // namespace

// Moves the focus from a heading to an item. It prefers the first selected item in an open group,
// then the first item of the first open group that has any; with all groups collapsed nothing
// moves.
void FolderPane::refocus_in_groups() {
  const auto groups = shown_groups(views_, details_, icons_);
  if (!groups || groups->empty()) return;
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(pane_));
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  // The focus is already inside an item's cell, so it stays. This also makes the delayed second
  // call from focus_items() harmless when the first one succeeded.
  if (focus != nullptr && owners_ && owners_->item_at_widget(focus)) return;
  std::optional<guint> target;
  // Group ranges include start and exclude end. With a collapsed group 0 to 4 and an open group 4
  // to 9, a selection of 2 and 6 gives 6, because 2 is hidden; a selection of 2 alone falls
  // through to the group's start, 4.
  for (guint position : selected_positions()) {
    for (const SlotGroup& g : *groups)
      if (!g.collapsed && g.start <= position && position < g.end) target = position;
    if (target) break;
  }
  if (!target)
    for (const SlotGroup& g : *groups)
      if (!g.collapsed && g.end > g.start) {
        target = g.start;
        break;
      }
  if (target) focus_item_quietly(*target);
}

// Gives an item position, not a row: 4 when items 0 to 3 are in a collapsed group, 0 for a flat
// view with items. Nothing is returned when the list is empty or every group is collapsed.
std::optional<guint> FolderPane::first_item_position() const {
  if (const auto groups = shown_groups(views_, details_, icons_)) {
    for (const SlotGroup& g : *groups)
      if (!g.collapsed && g.end > g.start) return g.start;
    return std::nullopt;
  }
  return item_count() > 0 ? std::optional<guint>(0) : std::nullopt;
}

// Tells whether the item has a place in the view, that is, exists and is not in a collapsed group.
// It may still be scrolled out of sight, which position_on_screen() answers.
bool FolderPane::position_shown(guint position) const {
  if (position >= item_count()) return false;
  const auto groups = shown_groups(views_, details_, icons_);
  if (!groups) return true;
  return std::ranges::any_of(*groups, [&](const SlotGroup& g) { return !g.collapsed && g.start <= position && position < g.end; });
}

// Makes sure the keys act on an item in sight. The focused item comes first, then the first
// selected one, then the lowest visible position. Nothing happens while the views are hidden by a
// Working status or the focus is elsewhere, so it cannot pull the keys into the pane.
void FolderPane::ensure_focus_item() {
  if (state() != PaneState::Listing || item_count() == 0 || !gtk_widget_get_child_visible(GTK_WIDGET(views_)) ||
      !view_has_focus())
    return;
  const std::vector<guint> visible = visible_positions();
  auto is_visible = [&](guint p) { return std::find(visible.begin(), visible.end(), p) != visible.end(); };
  // An item that already has the focus keeps it and is only scrolled to when out of sight.
  if (const auto focused = focused_position()) {
    if (!is_visible(*focused)) scroll_to_position(*focused, kScrollFocus);
    return;
  }
  if (const auto first = model_->first_selected_position()) {
    if (is_visible(*first))
      focus_item_quietly(*first);
    else
      scroll_to_position(*first, kScrollFocus);
    return;
  }
  // The visible positions come in whatever order the rows are found, so the smallest is searched
  // for and not assumed to be first.
  if (!visible.empty())
    focus_item_quietly(*std::min_element(visible.begin(), visible.end()));
  else
    scroll_to_position(0, kScrollFocus);
}

std::optional<guint> FolderPane::focused_position() const {
  if (is_gallery_shown()) return gallery_->focused_tile();
  GtkWidget* view = active_view_widget();
  if (view == nullptr || !owners_) return std::nullopt;
  GtkWidget* deepest = nullptr;
  // Follows GTK's chain of focus children down from the view. This is the view's own record of its
  // focus, which may outlast the window's focus being there.
  for (GtkWidget* w = gtk_widget_get_focus_child(view); w != nullptr; w = gtk_widget_get_focus_child(w)) deepest = w;
  if (deepest == nullptr) return std::nullopt;
  // The focus sits on a row (whose cells are below it) or inside a cell.
  if (auto at = owners_->position_near_pick(view, deepest)) return at;
  // Climbs from inside a cell towards the view until some widget is known to belong to an item.
  for (GtkWidget* w = deepest; w != nullptr && w != view; w = gtk_widget_get_parent(w))
    if (auto at = owners_->item_at_widget(w)) return *at;
  // A list that holds the focus itself has no focused item, though its rows lie below it.
  GtkRoot* root = gtk_widget_get_root(view);
  if (root != nullptr && gtk_root_get_focus(root) == deepest &&
      (GTK_IS_LIST_VIEW(deepest) || GTK_IS_GRID_VIEW(deepest) || GTK_IS_COLUMN_VIEW(deepest)))
    return std::nullopt;
  // For a focus on a row's outer widget, the first item found below it names the row, so the loop
  // returns on its first turn.
  for (const auto& [position, row] : owners_->rows_in(deepest)) {
    (void)row;
    return position;
  }
  return std::nullopt;
}

// Positions come unsorted, and are item positions even in grouped views, because they are taken
// from the cells' owners and not from row numbers.
std::vector<guint> FolderPane::visible_positions() const {
  if (is_gallery_shown()) return gallery_->visible_tiles();
  std::vector<guint> out;
  GtkWidget* view = active_view_widget();
  if (view == nullptr || !owners_) return out;
  GtkWidget* scroller = gtk_widget_get_ancestor(view, GTK_TYPE_SCROLLED_WINDOW);
  if (scroller == nullptr) return out;
  const double viewport = gtk_widget_get_height(scroller);
  for (const auto& [position, row] : owners_->rows_in(view)) {
    // List views keep spare row widgets for reuse; those are unmapped or hidden and say nothing
    // about what is on screen.
    if (!gtk_widget_get_mapped(row) || !gtk_widget_get_child_visible(row)) continue;
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(row, scroller, &bounds)) continue;
    // A row counts when its centre is in the viewport. In a viewport 600 high, a row 30 high at y
    // 580 has its centre at 595 and counts; at y 590 the centre is 605 and it does not.
    const double centre = bounds.origin.y + bounds.size.height / 2;
    if (centre >= 0 && centre < viewport) out.push_back(position);
  }
  return out;
}

void FolderPane::scroll_to_position(guint position, unsigned flags, std::optional<ScrollInfo> info) {
  // A plain call is a deliberate jump, so the view must no longer be held at the top. Calls with
  // scroll information, such as the quiet focus move, leave the hold in place.
  if (!info) stop_top_keeper(pane_);
  // The gallery is not a GTK list and takes no scroll flags, so selecting, focusing and scrolling
  // are each done by hand. The canvas gets the focus before the tile is set, so the tile asked for
  // here has the last word.
  if (is_gallery_shown()) {
    if ((flags & kScrollSelect) != 0) gallery_->select_only(position);
    if ((flags & kScrollFocus) != 0) {
      gtk_widget_grab_focus(gallery_->canvas());
      gallery_->set_focused_tile(position);
    }
    if (!info || info->vertical) gallery_->scroll_to(position);
    if ((flags & kScrollFocus) != 0) gallery_->redraw_tiles();
    return;
  }
  GtkWidget* view = items_view();
  if (view == nullptr) return;
  GtkScrollInfo* scroll = nullptr;
  // Left null, the information means GTK's default of scrolling in both directions.
  if (info) {
    scroll = gtk_scroll_info_new();
    gtk_scroll_info_set_enable_horizontal(scroll, info->horizontal);
    gtk_scroll_info_set_enable_vertical(scroll, info->vertical);
  }
  // The flags are passed on by a plain cast, so the kScroll constants must keep the same bit
  // values as GtkListScrollFlags.
  const auto list_flags = static_cast<GtkListScrollFlags>(flags);
  // The column view and the grid take ownership of the scroll information. A grouped view
  // shows heading rows too: the item's own row is asked of the groups.
  const bool details = GTK_IS_COLUMN_VIEW(view);
  TwGroupedSelection* grouped = details ? (details_ != nullptr ? DetailsView::grouped_selection(details_) : nullptr)
                                        : (icons_ != nullptr ? IconView::grouped(icons_) : nullptr);
  if (grouped != nullptr) {
    // From here on the position is a row of the grouped view. An item without a row cannot be
    // scrolled to, and the scroll information must then be released here, since no GTK call will
    // take it over.
    auto slot = GroupedSelection::slot_of_item(grouped, position);
    if (!slot) {
      if (scroll != nullptr) gtk_scroll_info_unref(scroll);
      return;
    }
    position = *slot;
  }
  if (details) return gtk_column_view_scroll_to(GTK_COLUMN_VIEW(view), position, nullptr, list_flags, scroll);
  gtk_grid_view_scroll_to(GTK_GRID_VIEW(view), position, list_flags, scroll);
}

// Both directions are off in the scroll information, so the focus moves without scrolling the view
// and without ending a hold at the top.
void FolderPane::focus_item_quietly(guint position) {
  // The list grabs the keys for a focus move whenever its own state says the focus is within it,
  // which it can still say after the keys went elsewhere (a search box typed into while the
  // window is made active): a pane that does not hold the keys moves only its own cursor.
  if (view_has_focus()) return scroll_to_position(position, kScrollFocus, ScrollInfo{false, false});
  // The gallery keeps its cursor apart from the keyboard focus, so the cursor can move while the
  // keys are elsewhere. For the other views nothing is done in that case.
  if (is_gallery_shown()) {
    gallery_->set_focused_tile(position);
    gallery_->redraw_tiles();
  }
}

void FolderPane::scroll_to_top() {
  if (GtkAdjustment* adjustment = scroll_adjustment()) gtk_adjustment_set_value(adjustment, 0);
  // An item position, which in a grouped view differs from the first row; the anchor further down
  // uses row 0 of the view's own model, headings included.
  if (const auto first = first_item_position()) {
    if (is_gallery_shown()) {
      gallery_->set_focused_tile(*first);  // the canvas is not given the keyboard focus
      gallery_->redraw_tiles();
    } else {
      focus_item_quietly(*first);
    }
  }
  // A list keeps the row at its anchor in place. A value of 0 keeps the old anchor's place in
  // the view, which may be a row further down, measured on rows not laid out yet: the next
  // layout would scroll away from the top. The first row at the top edge becomes the anchor.
  if (GtkWidget* view = items_view(); view != nullptr && !is_gallery_shown()) {
    const bool details = GTK_IS_COLUMN_VIEW(view);
    GListModel* rows = details ? G_LIST_MODEL(gtk_column_view_get_model(GTK_COLUMN_VIEW(view)))
                               : G_LIST_MODEL(gtk_grid_view_get_model(GTK_GRID_VIEW(view)));
    if (rows != nullptr && g_list_model_get_n_items(rows) > 0) {
      GtkScrollInfo* scroll = gtk_scroll_info_new();
      // Only the vertical anchor is wanted, so this call must not shift the view sideways.
      gtk_scroll_info_set_enable_horizontal(scroll, FALSE);
      if (details) gtk_column_view_scroll_to(GTK_COLUMN_VIEW(view), 0, nullptr, GTK_LIST_SCROLL_NONE, scroll);
      else gtk_grid_view_scroll_to(GTK_GRID_VIEW(view), 0, GTK_LIST_SCROLL_NONE, scroll);
    }
  }
  // Matches that arrive later (results replacing the folder, regrouped rows) keep the top.
  if (const KeepTopControl* keeper = top_keeper(pane_)) keeper->hold();
}

void FolderPane::end_top_hold() {
  if (const KeepTopControl* keeper = top_keeper(pane_)) keeper->release();
}

bool FolderPane::position_on_screen(guint position) const {
  const std::vector<guint> visible = visible_positions();
  return std::find(visible.begin(), visible.end(), position) != visible.end();
}

GtkAdjustment* FolderPane::scroll_adjustment() const {
  // A disposed pane has dropped its views.
  if (gone_ || views_ == nullptr) return nullptr;
  GtkWidget* shown = gtk_stack_get_visible_child(views_);
  if (gallery_ && shown == gallery_->root()) return gtk_scrolled_window_get_vadjustment(gallery_->scroller());
  if (icons_ != nullptr && shown == GTK_WIDGET(icons_)) {
    GtkScrolledWindow* scroller = IconView::scroller(icons_);
    // Compact mode flows its items sideways, so its position is a horizontal offset. A value from
    // scroll_position() therefore makes sense only for a view of the same kind.
    return IconView::mode(icons_).kind == GridMode::Kind::Compact ? gtk_scrolled_window_get_hadjustment(scroller)
                                                                  : gtk_scrolled_window_get_vadjustment(scroller);
  }
  if (details_ != nullptr) return gtk_scrolled_window_get_vadjustment(DetailsView::scroller(details_));
  return nullptr;
}

double FolderPane::scroll_position() const {
  GtkAdjustment* adjustment = scroll_adjustment();
  return adjustment != nullptr ? gtk_adjustment_get_value(adjustment) : 0.0;
}

namespace {

// The value set again once the adjustment's range has grown, at most once within 250 ms.
struct ScrollRestore {
  // Holds the adjustment itself, not the pane, so the handler can still be disconnected when the
  // pane has gone in the meantime.
  Ref<GtkAdjustment> adjustment;
  double value = 0;
  gulong handler = 0;
  guint timer = 0;
  int refs = 2;  // the handler and the timer

  // Each of the two owners gives up its share exactly once, the handler through its closure's
  // destroy function and the timer at the end of its callback. Whichever comes last deletes the
  // record.
  void release() {
    if (--refs == 0) delete this;
  }
  // Disconnecting also releases the handler's share, so only a caller that still has a share of
  // its own, or runs inside the closure, may touch the record afterwards.
  void disconnect() {
    if (handler != 0) g_signal_handler_disconnect(adjustment.get(), std::exchange(handler, 0));
  }
};

}  // namespace

// GtkAdjustment limits a value to its present range, so a position set before the rows are
// measured can fall short. With 900 wanted, an upper end of 500 and a page of 400, it stops at
// 100; once the upper end is 2000, 900 fits. So the value is set now, again when idle, and once
// more on the first range change.
void FolderPane::restore_scroll(double value) {
  // A hold at the top would work against the restored position, so it ends first.
  stop_top_keeper(pane_);
  GtkAdjustment* adjustment = scroll_adjustment();
  if (adjustment == nullptr) return;
  gtk_adjustment_set_value(adjustment, value);
  post_to_context(
      nullptr, [held = share(adjustment), value] { gtk_adjustment_set_value(held.get(), value); },
      G_PRIORITY_DEFAULT_IDLE);
  auto* restore = new ScrollRestore{share(adjustment), value, 0, 0, 2};
  restore->handler = g_signal_connect_data(
      adjustment, "changed", G_CALLBACK(+[](GtkAdjustment* a, gpointer data) {
        auto* r = static_cast<ScrollRestore*>(data);
        gtk_adjustment_set_value(a, r->value);
        // The closure stays alive until this callback returns, so the record outlasts the
        // disconnect. The timer's share then remains and is released when it fires.
        r->disconnect();
      }),
      restore, +[](gpointer data, GClosure*) { static_cast<ScrollRestore*>(data)->release(); }, GConnectFlags(0));
  // Ends the wait, so that a range change much later cannot undo the user's own scrolling. If the
  // handler is still connected, its share goes from 2 to 1 in disconnect() and the final release
  // deletes the record.
  restore->timer = g_timeout_add_once(250, +[](gpointer data) {
    auto* r = static_cast<ScrollRestore*>(data);
    r->timer = 0;
    r->disconnect();
    r->release();
  }, restore);
}

GtkStack* FolderPaneWidget::views(TwFolderPane* pane) { return FolderPane::of(pane).views_; }

// The stack owns these views and the pane keeps only raw pointers, so they are cleared before the
// children are dropped. The keeper is stopped and deleted first because it watches those same
// views.
void FolderPaneWidget::forget_views(TwFolderPane* pane) {
  stop_top_keeper(pane);
  g_object_set_data(G_OBJECT(pane), kTopKeeperKey, nullptr);
  FolderPane& p = FolderPane::of(pane);
  p.details_ = nullptr;
  p.icons_ = nullptr;
}

// The views are built on the first call, for the model given then. Later calls apply only the
// mode, so they must not be used to switch to another model.
void FolderPaneWidget::show_model(TwFolderPane* pane, FolderModel& model, std::optional<GridMode> mode) {
  FolderPane& p = FolderPane::of(pane);
  if (p.details_ == nullptr) {
    p.owners_ = CellOwners::create();
    // Kept as a raw pointer. The views take a share only in the pane's own model, so the owner of
    // any other model has to keep it alive while the views use it.
    p.view_model_ = &model;
    p.details_ = DetailsView::create(model, p.owners_);
    p.icons_ = IconView::create(p.owners_);
    // The model keeps the collapsed groups across views and reloads.
    PaneGroups& groups = pane_groups(G_OBJECT(pane));
    // A shared pointer made from an empty owner points at the model's set without owning it, so it
    // does not keep the model alive.
    groups.collapsed = CollapsedGroups(std::shared_ptr<void>(), &model.collapsed());
    IconView::set_collapsed_groups(p.icons_, groups.collapsed);
    install_pointer_triggers(GTK_WIDGET(DetailsView::column_view(p.details_)), p.owners_, model);
    install_column_menu_trigger(p.details_);
    install_pointer_triggers(GTK_WIDGET(IconView::grid(p.icons_)), p.owners_, model);
    gtk_stack_add_named(p.views_, GTK_WIDGET(p.details_), "details");
    gtk_stack_add_named(p.views_, GTK_WIDGET(p.icons_), "grid");
    p.gallery_ = std::make_unique<GalleryView>(p.owners_);
    install_pointer_triggers(p.gallery_->canvas(), p.owners_, model);
    gtk_stack_add_named(p.views_, p.gallery_->root(), "gallery");
    // Each view waits hidden until it is first shown: a hidden page is neither styled nor measured.
    for (GtkWidget* page : {GTK_WIDGET(p.details_), GTK_WIDGET(p.icons_), p.gallery_->root()})
      gtk_widget_set_visible(page, FALSE);
    // Comes after all three views exist, because it collects their scrollers' adjustments.
    install_top_keeper(pane, model, p.details_, p.icons_, *p.gallery_);
    // A view may be finalized after the pane: the pane's own model stays until it is.
    if (&model == p.model_.get())
      for (GObject* view : {G_OBJECT(p.details_), G_OBJECT(p.icons_)})
        g_object_set_data_full(view, "tw-pane-model", new std::shared_ptr<FolderModel>(p.model_),
                               +[](gpointer data) { delete static_cast<std::shared_ptr<FolderModel>*>(data); });
  }
  apply_view_mode(pane, mode);
}

namespace {

// A stack shows only a visible page.
void show_view_page(GtkStack* views, GtkWidget* page) {
  gtk_widget_set_visible(page, TRUE);
  gtk_stack_set_visible_child(views, page);
}

}  // namespace

// Gives the selection model to the view being shown and takes it from the others, so hidden views
// do not follow the list. The old view lets go before the new one takes over.
void FolderPaneWidget::apply_view_mode(TwFolderPane* pane, std::optional<GridMode> mode) {
  FolderPane& p = FolderPane::of(pane);
  if (p.details_ == nullptr) return;
  GtkSelectionModel* selection = p.view_model_->selection();
  // Has to be read before any page changes, since hiding a view loses its focus.
  const bool had_focus = p.state() == PaneState::Listing && p.view_has_focus();
  // In a gallery location the gallery is shown whatever mode is asked for; the mode only
  // influences the tile size.
  if (p.gallery_location_ && p.gallery_) {
    const std::optional<GridMode> shown = p.mode_;
    // An icons mode is mapped to a size the gallery offers. Details, Compact or any other kind has
    // no size to map and gives 5.
    const std::uint8_t target =
        mode && mode->kind == GridMode::Kind::Icons ? gallery_tile_size(mode->icon_size).icon_size : std::uint8_t(5);
    IconView::set_model(p.icons_, nullptr);
    DetailsView::set_base_model(p.details_, nullptr);
    p.gallery_->set_tile_size(target);
    p.gallery_->set_model(selection);
    const bool was_shown = p.is_gallery_shown();
    show_view_page(p.views_, p.gallery_->root());
    p.mode_ = GridMode{GridMode::Kind::Icons, target};
    // Applying the same size again to a gallery already on show leaves the focus alone.
    if (had_focus && (!was_shown || shown != p.mode_)) p.focus_items();
    return;
  }
  if (p.gallery_) p.gallery_->set_model(nullptr);
  // Only the icon views differ by their size.
  const bool same_view = p.mode_.has_value() == mode.has_value() &&
                         (!mode || (p.mode_->kind == mode->kind &&
                                    (mode->kind != GridMode::Kind::Icons || p.mode_->icon_size == mode->icon_size)));
  // Compared before mode_ is overwritten and while the old page is still up. Going from Icons at 5
  // to Icons at 6 is a change; Compact with a different icon size is not.
  const bool changed = p.is_gallery_shown() || !same_view;
  p.mode_ = mode;
  if (!mode) {
    IconView::set_model(p.icons_, nullptr);
    DetailsView::set_base_model(p.details_, selection);
    show_view_page(p.views_, GTK_WIDGET(p.details_));
  } else {
    DetailsView::set_base_model(p.details_, nullptr);
    // Set before the model is handed over, so a grid coming into use does not first lay its items
    // out in its previous mode.
    if (!(IconView::mode(p.icons_) == *mode)) IconView::set_mode(p.icons_, *mode);
    IconView::set_model(p.icons_, selection);
    show_view_page(p.views_, GTK_WIDGET(p.icons_));
  }
  // The view that held the focus may now be hidden: the new one takes it.
  if (had_focus && changed) p.focus_items();
}

// Returns the shown view's own model. In a grouped view its positions are rows with headings, so
// they must not be used as item positions of the pane's model.
GtkSelectionModel* FolderPaneWidget::shown_selection(TwFolderPane* pane) {
  FolderPane& p = FolderPane::of(pane);
  if (p.details_ == nullptr) return nullptr;
  GtkWidget* shown = gtk_stack_get_visible_child(p.views_);
  if (shown == GTK_WIDGET(p.details_)) return gtk_column_view_get_model(DetailsView::column_view(p.details_));
  if (shown == GTK_WIDGET(p.icons_)) return gtk_grid_view_get_model(IconView::grid(p.icons_));
  if (p.gallery_ && shown == p.gallery_->root()) return p.gallery_->model();
  return nullptr;
}

void FolderPaneWidget::apply_grouping(TwFolderPane* pane, bool grouped) {
  FolderPane& p = FolderPane::of(pane);
  if (p.details_ == nullptr) return;
  GroupTitles titles;
  // An empty function means no grouping. The function captures the model by raw pointer, so the
  // model must live as long as the views hold the titles.
  if (grouped) {
    FolderModel* model = p.view_model_;
    titles = [model](TwFileItem* item) { return model->group_label(item); };
  }
  // Both views get the titles even though only one is shown, so switching between them keeps the
  // grouping.
  DetailsView::set_group_titles(p.details_, titles, pane_groups(G_OBJECT(pane)).collapsed);
  IconView::set_grouping(p.icons_, titles);
}

// This and the icon view below are null until a model is first shown and again after
// forget_views().
TwDetailsView* FolderPaneWidget::details_view(TwFolderPane* pane) { return FolderPane::of(pane).details_; }
TwIconView* FolderPaneWidget::icon_view(TwFolderPane* pane) { return FolderPane::of(pane).icons_; }
std::shared_ptr<CellOwners> FolderPaneWidget::cell_owners(TwFolderPane* pane) { return FolderPane::of(pane).owners_; }

}  // namespace tw
