/*
 * Builds the cell that shows one file or folder and drives it through the factory's signals:
 * on_setup arranges it for its CellKind, on_bind fills it with an item or a group slot, and
 * on_unbind stops its icon work. GTK recycles cells, so a bind has to replace what the last one
 * left. The state sits in one CellState, and rarer parts are made by the ensure_ functions on
 * first use, which must fit them into the overlay order and heading mode. That mode hides the item
 * parts until an item returns.
 */
#include "tw-app/folder_view/cells/file_cell.hpp"

#include <algorithm>
#include <new>

#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/cells/cell_tooltips.hpp"
#include "tw-app/folder_view/cells/folder_contents.hpp"
#include "tw-app/folder_view/cells/folder_picture.hpp"
#include "tw-app/folder_view/cells/folder_summary.hpp"
#include "tw-app/folder_view/cells/heading_span.hpp"
#include "tw-app/folder_view/cells/item_lines.hpp"
#include "tw-app/folder_view/cells/overflow_name.hpp"
#include "tw-app/folder_view/grid/grouped.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace {

// Child widgets are plain pointers because the widget tree holds them, and a null one has not been
// made yet. The rename editor, group slot and label binding are strong references, since the cell
// must still reach them after others let go. Objects that live on their own terms, such as the
// list item, are weak.
struct CellState {
  tw::CellKind kind = tw::CellKind::DetailsRow;
  std::uint32_t icon_size = 16;
  GtkWidget* icon_overlay = nullptr;
  GtkWidget* icon_image = nullptr;
  GtkWidget* picture = nullptr;
  GtkWidget* name_label = nullptr;
  // The widget that takes the name's place in the layout: the label itself, or in Icon cells the
  // TwOverflowName around it. Hide or replace this one, not name_label.
  GtkWidget* name_host = nullptr;
  GtkWidget* check_box = nullptr;
  GtkWidget* folder_expander = nullptr;
  TwFolderPicture* folder_picture = nullptr;  // icon cells: the folder's picture over its art
  TwFolderContents* folder_contents = nullptr;  // large icons and tiles: what a folder holds
  GtkWidget* tag_dots = nullptr;
  tw::ItemLines lines;
  tw::Ref<GtkWidget> rename_editor;
  tw::WeakObject<GtkWidget> renaming_row;
  tw::WeakObject<GtkListItem> list_item;
  // Lets on_bind tell a rebind of the same item from the arrival of another, which decides whether
  // an open rename editor survives.
  tw::WeakObject<TwFileItem> bound_item;
  bool badge_capable = false;
  bool checks_take_clicks = true;
  std::shared_ptr<tw::CellOwners> owners;  // for the parts made on first use
  tw::file_cell::IconState icon;
  tw::Ref<TwGroupSlot> group_slot;
  tw::Ref<GBinding> label_binding;
  // Belongs to group_slot and must be disconnected from that same slot before the slot is
  // replaced.
  gulong slot_handler = 0;
  GtkWidget* heading_row = nullptr;  // the header box, built on first use
  TwHeadingSpan* heading_span = nullptr;
  // The parts hidden by heading mode, each with the visibility it gets back when an item returns.
  std::vector<std::pair<tw::WeakObject<GtkWidget>, bool>> hidden_children;
  // The expanded state last told to accessibility tools; empty while the cell reports none.
  std::optional<bool> expanded_state;
};

}  // namespace

struct _TwFileCell {
  GtkBox parent_instance;
  // GObject hands out zeroed memory and runs no C++ constructors, so the members that need them
  // live in a separate object, made in init and deleted in finalize.
  CellState* state;
};

G_DEFINE_FINAL_TYPE(TwFileCell, tw_file_cell, GTK_TYPE_BOX)

static void tw_file_cell_init(TwFileCell* self) {
  self->state = new CellState();
}

// Makes just the parts that every kind shares: the overlay with the art in it, and the name after
// it. The kind is not known yet, so on_setup does the arranging.
static void tw_file_cell_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_file_cell_parent_class)->constructed(object);
  auto* self = TW_FILE_CELL(object);
  CellState& s = *self->state;
  s.icon_overlay = gtk_overlay_new();
  s.icon_image = GTK_WIDGET(tw::ArtImage::create());
  gtk_widget_add_css_class(s.icon_image, "item-art");
  gtk_overlay_set_child(GTK_OVERLAY(s.icon_overlay), s.icon_image);
  gtk_box_append(GTK_BOX(self), s.icon_overlay);
  s.name_label = gtk_label_new(nullptr);
  gtk_widget_add_css_class(s.name_label, "item-name");
  s.name_host = s.name_label;
  gtk_box_append(GTK_BOX(self), s.name_label);
}

static void tw_file_cell_finalize(GObject* object) {
  auto* self = TW_FILE_CELL(object);
  // A load may still be running when the cell goes away, so it is cancelled before the state that
  // holds its cancellable is deleted.
  if (self->state->icon.running) g_cancellable_cancel(self->state->icon.running.get());
  delete self->state;
  G_OBJECT_CLASS(tw_file_cell_parent_class)->finalize(object);
}

static void tw_file_cell_class_init(TwFileCellClass* klass) {
  G_OBJECT_CLASS(klass)->constructed = tw_file_cell_constructed;
  G_OBJECT_CLASS(klass)->finalize = tw_file_cell_finalize;
  gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "filecell");
}

namespace tw {

namespace {

constexpr const char* kTagClasses[7] = {"tag-red", "tag-orange", "tag-yellow", "tag-green",
                                        "tag-blue", "tag-purple", "tag-gray"};

CellState& st(TwFileCell* cell) { return *cell->state; }

[[noreturn]] void list_item_fault() { g_error("list factories receive list items"); }

GtkListItem* as_list_item(GObject* object) {
  if (!GTK_IS_LIST_ITEM(object)) list_item_fault();
  return GTK_LIST_ITEM(object);
}

TwFileCell* cell_of(GtkListItem* list_item) {
  GtkWidget* child = gtk_list_item_get_child(list_item);
  return child != nullptr && TW_IS_FILE_CELL(child) ? TW_FILE_CELL(child) : nullptr;
}

// An unchecked box takes clicks only while checks_take_clicks is set, but a checked one takes them
// in both cases, so it can be cleared by a click. Call this after a change to either the flag or
// the check mark.
void sync_check_target(CellState& s) {
  if (s.check_box == nullptr) return;
  gtk_widget_set_can_target(s.check_box,
                            s.checks_take_clicks || gtk_check_button_get_active(GTK_CHECK_BUTTON(s.check_box)));
}

// Copies the list's selection into the box with the box's toggled handler blocked; otherwise the
// copy would look like a click by the user. `handler` must be the id that wire_check_box got for
// this same box.
void set_check_quietly(CellState& s, gulong handler, bool active) {
  g_signal_handler_block(s.check_box, handler);
  gtk_check_button_set_active(GTK_CHECK_BUTTON(s.check_box), active);
  g_signal_handler_unblock(s.check_box, handler);
  sync_check_target(s);
}

void arrange_row(TwFileCell* cell, int width_chars) {
  CellState& s = st(cell);
  gtk_orientable_set_orientation(GTK_ORIENTABLE(cell), GTK_ORIENTATION_HORIZONTAL);
  gtk_box_set_spacing(GTK_BOX(cell), 6);
  GtkLabel* label = GTK_LABEL(s.name_label);
  gtk_label_set_xalign(label, 0);
  gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_END);
  gtk_label_set_single_line_mode(label, TRUE);
  // Equal width and maximum width ask for the same room whatever the name's length, so long names
  // end in an ellipsis instead of widening the cell.
  gtk_label_set_width_chars(label, width_chars);
  gtk_label_set_max_width_chars(label, width_chars);
}

// A part made after the cell went into heading-row mode stays hidden until the item comes back.
void show_late_part(TwFileCell* cell, GtkWidget* part, bool visible) {
  CellState& s = st(cell);
  if (gtk_widget_has_css_class(GTK_WIDGET(cell), "group-slot")) {
    // The wanted visibility is kept in hidden_children, from where set_group_slot applies it once
    // the cell leaves heading mode.
    s.hidden_children.emplace_back(WeakObject<GtkWidget>(part), visible);
    visible = false;
  }
  gtk_widget_set_visible(part, visible);
}

// Most cells never show tag dots: their box is made for the first item that has tags.
GtkWidget* ensure_tag_dots(TwFileCell* cell) {
  CellState& s = st(cell);
  if (s.tag_dots != nullptr) return s.tag_dots;
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(box, "tag-dots");
  // The box starts hidden, and update_tag_dots shows it when there is a dot to show.
  show_late_part(cell, box, false);
  if (s.badge_capable) {  // the kinds that draw over their icon
    gtk_widget_set_halign(box, GTK_ALIGN_END);
    gtk_widget_set_valign(box, GTK_ALIGN_END);
    gtk_overlay_add_overlay(GTK_OVERLAY(s.icon_overlay), box);
  } else {
    // After the name, ahead of a heading that may follow.
    gtk_widget_insert_before(box, GTK_WIDGET(cell), s.heading_span != nullptr ? GTK_WIDGET(s.heading_span) : nullptr);
  }
  s.tag_dots = box;
  return box;
}

// Thumbnails show in few cells: the picture is made for the first one.
GtkWidget* ensure_picture(TwFileCell* cell) {
  CellState& s = st(cell);
  if (s.picture != nullptr) return s.picture;
  s.picture = gtk_picture_new();
  gtk_widget_add_css_class(s.picture, "item-art");
  gtk_picture_set_content_fit(GTK_PICTURE(s.picture), GTK_CONTENT_FIT_CONTAIN);
  gtk_widget_set_visible(s.picture, FALSE);
  // A picture made late takes the size the cell was set up with, so a thumbnail fills the same
  // square as the art.
  gtk_widget_set_size_request(s.picture, int(s.icon_size), int(s.icon_size));
  if (s.kind == CellKind::Icon) gtk_widget_set_halign(s.picture, GTK_ALIGN_CENTER);
  // gtk_overlay_add_overlay puts a new child last, and later children draw over earlier ones. From
  // the bottom up an Icon cell keeps art, thumbnail, folder picture, check box, folder contents
  // and tag dots, in whatever order they are made, so each late part is moved to its place.
  gtk_overlay_add_overlay(GTK_OVERLAY(s.icon_overlay), s.picture);
  // Right over the art, under every other overlay.
  gtk_widget_insert_after(s.picture, s.icon_overlay, s.icon_image);
  return s.picture;
}

bool folder_picture_kind(const CellState& s) { return s.kind == CellKind::Icon; }
// An Icon cell of size 32 can have a folder picture but no contents; at 48 it can have both, and a
// Tile has contents at any size.
bool folder_contents_kind(const CellState& s) {
  return (s.kind == CellKind::Icon && s.icon_size >= 48) || s.kind == CellKind::Tile;
}

// Only folders show a folder's picture or what it holds: both are made for the first that does.
TwFolderPicture* ensure_folder_picture(TwFileCell* cell) {
  CellState& s = st(cell);
  // Returns null for kinds that hold no folder picture, so callers have to check the result or ask
  // holds_folder_picture first.
  if (s.folder_picture != nullptr || !folder_picture_kind(s)) return s.folder_picture;
  s.folder_picture = FolderPicture::create();
  FolderPicture::set_icon_size(s.folder_picture, int(s.icon_size));
  gtk_overlay_add_overlay(GTK_OVERLAY(s.icon_overlay), GTK_WIDGET(s.folder_picture));
  // Over the art and the thumbnail, under the check box and everything after it.
  gtk_widget_insert_after(GTK_WIDGET(s.folder_picture), s.icon_overlay, s.picture != nullptr ? s.picture : s.icon_image);
  return s.folder_picture;
}

TwFolderContents* ensure_folder_contents(TwFileCell* cell) {
  CellState& s = st(cell);
  // As with the folder picture, a kind that cannot show contents gets null and nothing is made.
  if (s.folder_contents != nullptr || !folder_contents_kind(s)) return s.folder_contents;
  s.folder_contents = FolderContents::create();
  FolderContents::set_icon_size(s.folder_contents, int(s.icon_size));
  gtk_widget_set_halign(GTK_WIDGET(s.folder_contents), GTK_ALIGN_CENTER);
  gtk_widget_set_valign(GTK_WIDGET(s.folder_contents), GTK_ALIGN_CENTER);
  gtk_overlay_add_overlay(GTK_OVERLAY(s.icon_overlay), GTK_WIDGET(s.folder_contents));
  // Under the tag dots, the last overlay.
  if (s.tag_dots != nullptr && gtk_widget_get_parent(s.tag_dots) == s.icon_overlay)
    gtk_widget_insert_before(GTK_WIDGET(s.folder_contents), s.icon_overlay, s.tag_dots);
  return s.folder_contents;
}

void wire_check_box(TwFileCell* cell, GtkListItem* list_item);

// The item check box is made when the view first shows check boxes.
GtkWidget* ensure_check_box(TwFileCell* cell) {
  CellState& s = st(cell);
  if (s.check_box != nullptr) return s.check_box;
  s.check_box = gtk_check_button_new();
  // A cell without owners shows its box; otherwise the view's setting decides.
  const bool shown = s.owners == nullptr || !s.owners->hides_item_checks();
  switch (s.kind) {
    case CellKind::Icon: {
      gtk_widget_set_halign(s.check_box, GTK_ALIGN_START);
      gtk_widget_set_valign(s.check_box, GTK_ALIGN_START);
      gtk_widget_add_css_class(s.check_box, "on-icon");
      gtk_overlay_add_overlay(GTK_OVERLAY(s.icon_overlay), s.check_box);
      // Over the folder's picture, under what a folder holds and the tag dots.
      GtkWidget* under = s.folder_picture != nullptr ? GTK_WIDGET(s.folder_picture)
                         : s.picture != nullptr      ? s.picture
                                                     : s.icon_image;
      gtk_widget_insert_after(s.check_box, s.icon_overlay, under);
      break;
    }
    default:
      gtk_widget_set_valign(s.check_box, GTK_ALIGN_CENTER);
      gtk_box_prepend(GTK_BOX(cell), s.check_box);
      break;
  }
  show_late_part(cell, s.check_box, shown);
  // The box is wired last because wire_check_box reads s.check_box. If the list item is gone, li
  // is null and the box gets its looks but no link to the selection.
  Ref<GtkListItem> li = s.list_item.lock();
  wire_check_box(cell, li.get());
  return s.check_box;
}

GtkWidget* tag_dot_new(int colour) {
  GtkWidget* dot = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_halign(dot, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(dot, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(dot, "tag-dot");
  gtk_widget_add_css_class(dot, kTagClasses[colour]);
  gtk_accessible_update_property(GTK_ACCESSIBLE(dot), GTK_ACCESSIBLE_PROPERTY_LABEL, "", -1);
  return dot;
}

// Heading-row mode: the cell hides its item parts and shows its part of a group's heading row
// (the chevron, title and line at the heading; the line alone beside it; nothing after it).
void set_hovered_rule(TwFileCell* cell, bool on) {
  // Motion events arrive in quick succession, so the slot is written only when its hover state
  // changes.
  TwGroupSlot* slot = st(cell).group_slot.get();
  if (slot != nullptr && group_slot::hovered(slot) != on) group_slot::set_hovered(slot, on);
}

// Builds the heading once: the header holds `hit` and the line, and `hit` holds the chevron and
// the title. set_group_slot and heading_title find the parts by walking this order, so a change
// here has to be made there too.
GtkWidget* heading_row(TwFileCell* cell) {
  CellState& s = st(cell);
  if (s.heading_row != nullptr) return s.heading_row;
  GtkWidget* chevron = new_glyph_image("ChevronDown", 16);
  gtk_widget_add_css_class(chevron, "group-chevron");
  GtkWidget* title = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(title), 0);
  gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_END);
  gtk_label_set_single_line_mode(GTK_LABEL(title), TRUE);
  gtk_widget_add_css_class(title, "group-title");
  GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_hexpand(line, TRUE);
  // A hairline through the heading's middle, not a band as tall as the heading.
  gtk_widget_set_valign(line, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(line, "group-rest");
  GtkWidget* hit = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_add_css_class(hit, "group-heading-hit");
  gtk_box_append(GTK_BOX(hit), chevron);
  gtk_box_append(GTK_BOX(hit), title);
  GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  gtk_widget_set_hexpand(header, TRUE);
  gtk_widget_add_css_class(header, "group-header");
  gtk_box_append(GTK_BOX(header), hit);
  gtk_box_append(GTK_BOX(header), line);
  GtkEventController* motion = gtk_event_controller_motion_new();
  // The controller belongs to the cell, so a strong reference in its handlers would keep the cell
  // alive for good.
  auto weak = std::make_shared<WeakObject<TwFileCell>>(cell);
  auto hover = [weak](bool on) {
    if (Ref<TwFileCell> c = weak->lock()) set_hovered_rule(c.get(), on);
  };
  connect(motion, "enter", [hover](GtkEventControllerMotion*, double, double) { hover(true); }).release();
  // Motion counts as hovering too: when a cell gets another slot under a resting pointer no enter
  // event need follow, and the next movement marks the new slot.
  connect(motion, "motion", [hover](GtkEventControllerMotion*, double, double) { hover(true); }).release();
  connect(motion, "leave", [hover](GtkEventControllerMotion*) { hover(false); }).release();
  gtk_widget_add_controller(GTK_WIDGET(cell), motion);
  // The span is made for DetailsRow with its second argument true, and Icon cells switch on the
  // grid span instead. The other kinds use neither.
  s.heading_span = HeadingSpan::create(header, s.kind == CellKind::DetailsRow);
  if (s.kind == CellKind::Icon) HeadingSpan::set_grid_span(s.heading_span, true);
  gtk_box_append(GTK_BOX(cell), GTK_WIDGET(s.heading_span));
  s.heading_row = header;
  return header;
}

// Puts the row or grid child's classes in line, once the cell has settled in it.
void mark_row(TwFileCell* cell, bool filled, bool heading) {
  struct Job {
    // The reference is weak because the cell may be gone when the idle call runs. The two flags
    // are copied, so the job applies the values from the time of the call; jobs queued later run
    // later and win.
    WeakObject<TwFileCell> cell;
    bool filled, heading;
  };
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) -> gboolean {
    auto* j = static_cast<Job*>(data);
    Ref<TwFileCell> c = j->cell.lock();
    if (!c) {
      g_debug("Failed to upgrade `cell`");
      return G_SOURCE_REMOVE;
    }
    GtkWidget* row = gtk_widget_get_parent(GTK_WIDGET(c.get()));
    // List rows have the CSS name "row" and grid items \"child\"; the nearest ancestor with either
    // name is the one to mark. A cell that is in neither is left alone.
    while (row != nullptr && std::string_view(gtk_widget_get_css_name(row)) != "row" &&
           std::string_view(gtk_widget_get_css_name(row)) != "child")
      row = gtk_widget_get_parent(row);
    if (row == nullptr) return G_SOURCE_REMOVE;
    if (bool(gtk_widget_has_css_class(row, "row-filled")) != j->filled) widget_set_css_class(row, "row-filled", j->filled);
    if (bool(gtk_widget_has_css_class(row, "heading-row")) != j->heading) {
      widget_set_css_class(row, "heading-row", j->heading);
      // The heading of the first cell draws over its neighbours in the row.
      for (GtkWidget* w = gtk_widget_get_first_child(row); w != nullptr; w = gtk_widget_get_next_sibling(w))
        gtk_widget_set_overflow(w, j->heading ? GTK_OVERFLOW_VISIBLE : GTK_OVERFLOW_HIDDEN);
    }
    return G_SOURCE_REMOVE;
  }, new Job{WeakObject<TwFileCell>(cell), filled, heading}, [](gpointer data) { delete static_cast<Job*>(data); });
}

// Does nothing unless a state was reported, so binding ordinary items costs no accessibility call
// here.
void reset_expanded_state(TwFileCell* cell) {
  CellState& s = st(cell);
  if (!s.expanded_state) return;
  gtk_accessible_reset_state(GTK_ACCESSIBLE(cell), GTK_ACCESSIBLE_STATE_EXPANDED);
  s.expanded_state.reset();
}

constexpr const char* kRowClasses[] = {"heading-row", "row-hover", "row-focus", "row-start", "row-end"};

// Brings the cell in line with a slot's properties. set_group_slot calls it once directly, and
// after that the slot's notify signal calls it for any property change, so it must cope with being
// run again with nothing new.
void show_group_slot(const std::shared_ptr<WeakObject<TwFileCell>>& weak_cell,
                     const std::shared_ptr<WeakObject<GtkWidget>>& weak_chevron, TwGroupSlot* slot) {
  Ref<TwFileCell> cell = weak_cell->lock();
  if (!cell) {
    g_debug("Failed to upgrade `cell`");
    return;
  }
  Ref<GtkWidget> chevron = weak_chevron->lock();
  if (!chevron) {
    g_debug("Failed to upgrade `chevron`");
    return;
  }
  CellState& s = st(cell.get());
  GtkWidget* w = GTK_WIDGET(cell.get());
  group_slot::Kind kind = group_slot::kind(slot);
  // g_object_get writes a gboolean, which is int-sized, through each pointer; a C++ bool would be
  // too small to receive it.
  gboolean collapsed = FALSE, hovered = FALSE, focused = FALSE, ends_row = FALSE, filled = FALSE;
  g_object_get(slot, "collapsed", &collapsed, "hovered", &hovered, "focused", &focused, "ends-row", &ends_row,
               "filled", &filled, nullptr);
  if (kind == group_slot::Kind::Heading) {
    const char* glyph = collapsed ? "ChevronRight" : "ChevronDown";
    // The glyph is loaded anew only when it differs, since this runs on changes of hover and focus
    // as well.
    if (glyph_image_id(chevron.get()) != glyph) set_icon_image(GTK_IMAGE(chevron.get()), glyph, 16);
    bool expanded = !collapsed;
    // An empty optional differs from both true and false, so the first state after a reset is sent
    // in either case.
    if (s.expanded_state != expanded) {
      s.expanded_state = expanded;
      gtk_accessible_update_state(GTK_ACCESSIBLE(w), GTK_ACCESSIBLE_STATE_EXPANDED, expanded, -1);
    }
  } else {
    reset_expanded_state(cell.get());
  }
  bool row_filled = false;
  // The trailing filler takes up room after a heading row but is no part of it, so it carries none
  // of the row's classes.
  if (kind == group_slot::Kind::TrailingFiller) {
    for (const char* c : kRowClasses) widget_set_css_class(w, c, false);
    widget_set_css_class(w, "row-filled", false);
  } else {
    widget_set_css_class(w, "heading-row", true);
    widget_set_css_class(w, "row-hover", hovered);
    widget_set_css_class(w, "row-focus", focused);
    widget_set_css_class(w, "row-start", kind == group_slot::Kind::Heading);
    widget_set_css_class(w, "row-end", ends_row);
    widget_set_css_class(w, "row-filled", filled);
    row_filled = filled;
  }
  mark_row(cell.get(), row_filled, kind != group_slot::Kind::TrailingFiller);
}

// Switches the cell to `slot`, or back to item mode when `slot` is null. The links to the old slot
// go first in both cases, so it can no longer change a cell that now shows something else. The
// cell holds a reference to the slot until the next call.
void set_group_slot(TwFileCell* cell, TwGroupSlot* slot) {
  CellState& s = st(cell);
  // Otherwise the old slot's text would go on writing to the title after the cell has moved on.
  if (s.label_binding) g_binding_unbind(s.label_binding.get());
  s.label_binding.reset();
  Ref<TwGroupSlot> old = std::exchange(s.group_slot, share(slot));
  if (old && s.slot_handler != 0) g_signal_handler_disconnect(old.get(), s.slot_handler);
  s.slot_handler = 0;
  // A heading row that loses its cell under the pointer is no longer hovered.
  if (old && old.get() != slot && group_slot::hovered(old.get()))
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) -> gboolean {
      group_slot::set_hovered(TW_GROUP_SLOT(data), false);
      return G_SOURCE_REMOVE;
    }, old.release(), g_object_unref);
  GtkWidget* w = GTK_WIDGET(cell);
  if (slot == nullptr) {
    reset_expanded_state(cell);
    for (const char* c : kRowClasses) widget_set_css_class(w, c, false);
    mark_row(cell, false, false);
    // The class tells whether item parts are hidden at all; a cell that never entered heading mode
    // has nothing to restore.
    if (gtk_widget_has_css_class(w, "group-slot")) {
      gtk_widget_remove_css_class(w, "group-slot");
      if (s.heading_span != nullptr) gtk_widget_set_visible(GTK_WIDGET(s.heading_span), FALSE);
      for (auto& [child, visible] : s.hidden_children)
        if (Ref<GtkWidget> c = child.lock()) gtk_widget_set_visible(c.get(), visible);
      s.hidden_children.clear();
    }
    return;
  }
  // Runs only on the way in from item mode. Going from one slot to another must skip it, or the
  // parts already hidden would be recorded as meant to be hidden.
  if (!gtk_widget_has_css_class(w, "group-slot")) {
    // Ending the rename shows the name again, and this has to happen before visibilities are
    // recorded. Otherwise the name would be noted as hidden and stay so for the next item.
    file_cell::end_inline_rename(cell);
    s.bound_item.reset();
    // The heading has to exist before the loop, which leaves it out by comparing with
    // heading_span.
    heading_row(cell);
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
      if (c == GTK_WIDGET(s.heading_span)) continue;
      s.hidden_children.emplace_back(WeakObject<GtkWidget>(c), gtk_widget_get_visible(c));
      gtk_widget_set_visible(c, FALSE);
    }
    gtk_widget_add_css_class(w, "group-slot");
  }
  GtkWidget* header = heading_row(cell);
  GtkWidget* hit = gtk_widget_get_first_child(header);
  // The checks in this walk end the process if the structure built by heading_row no longer
  // matches.
  if (hit == nullptr || !gtk_widget_has_css_class(hit, "group-heading-hit")) g_error("a slot row starts with its heading");
  GtkWidget* chevron = gtk_widget_get_first_child(hit);
  if (chevron == nullptr || !GTK_IS_IMAGE(chevron)) g_error("a heading starts with its chevron");
  GtkWidget* title = gtk_widget_get_next_sibling(chevron);
  if (title == nullptr || !GTK_IS_LABEL(title)) g_error("the title follows the chevron");
  GtkWidget* line = gtk_widget_get_next_sibling(hit);
  if (line == nullptr) g_error("a slot row ends with its line");
  group_slot::Kind kind = group_slot::kind(slot);
  bool heading = kind == group_slot::Kind::Heading;
  gtk_widget_set_visible(hit, heading);
  // Compact cells show their headings without a chevron.
  gtk_widget_set_visible(chevron, s.kind != CellKind::Compact);
  gtk_widget_set_visible(line, kind != group_slot::Kind::TrailingFiller);
  gtk_widget_set_visible(header, TRUE);
  gtk_widget_set_visible(GTK_WIDGET(s.heading_span), TRUE);
  widget_set_css_class(header, "group-heading", heading);
  // The title follows the slot's text from now on, and G_BINDING_SYNC_CREATE copies the present
  // text at once. Other kinds of slot hide the title and need no binding.
  if (heading) s.label_binding = share(g_object_bind_property(slot, "text", title, "label", G_BINDING_SYNC_CREATE));
  auto weak_cell = std::make_shared<WeakObject<TwFileCell>>(cell);
  auto weak_chevron = std::make_shared<WeakObject<GtkWidget>>(chevron);
  show_group_slot(weak_cell, weak_chevron, slot);
  // The cell holds the slot, so the handler holds the cell weakly to avoid a cycle. The id goes to
  // slot_handler for the next call to disconnect.
  s.slot_handler = connect(slot, "notify", [weak_cell, weak_chevron](TwGroupSlot* sl, GParamSpec*) {
    show_group_slot(weak_cell, weak_chevron, sl);
  }).release();
}

// Gives a new box its looks and ties it to the selection in both directions: a click goes to the
// list as an action, and the list item's notify::selected comes back to the box. The selection is
// the truth, and the box only mirrors it.
void wire_check_box(TwFileCell* cell, GtkListItem* list_item) {
  CellState& s = st(cell);
  GtkWidget* check = s.check_box;
  gtk_widget_add_css_class(check, "item-check");
  gtk_widget_set_focusable(check, FALSE);
  gtk_widget_set_has_tooltip(check, TRUE);
  g_signal_connect(check, "query-tooltip",
                   G_CALLBACK(+[](GtkWidget*, int, int, gboolean, GtkTooltip* tooltip, gpointer) {
                     gtk_tooltip_set_text(tooltip, translate("Select").c_str());
                     return TRUE;
                   }),
                   nullptr);
  std::string select = translate("Select");
  gtk_accessible_update_property(GTK_ACCESSIBLE(check), GTK_ACCESSIBLE_PROPERTY_LABEL, select.c_str(),
                                 GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, select.c_str(), -1);
  if (s.owners != nullptr && s.owners->check_boxes_wait()) gtk_widget_add_css_class(check, "waits-for-ctrl");
  GtkGesture* claim = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(claim), GDK_BUTTON_PRIMARY);
  // Claiming the press in the capture phase keeps the gestures of the row and view around the box
  // from also taking it as a click on the item.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(claim), GTK_PHASE_CAPTURE);
  g_signal_connect(claim, "pressed", G_CALLBACK(+[](GtkGesture* g, int, double, double, gpointer) {
                     gtk_gesture_set_state(g, GTK_EVENT_SEQUENCE_CLAIMED);
                   }),
                   nullptr);
  gtk_widget_add_controller(check, GTK_EVENT_CONTROLLER(claim));
  if (list_item == nullptr) {
    sync_check_target(s);
    return;
  }

  auto weak_item = std::make_shared<WeakObject<GtkListItem>>(list_item);
  gulong toggled = connect(check, "toggled", [weak_item](GtkCheckButton* box) {
    Ref<GtkListItem> li = weak_item->lock();
    if (!li) {
      g_debug("Failed to upgrade `list_item`");
      return;
    }
    bool selected = gtk_list_item_get_selected(li.get()) != FALSE;
    bool active = gtk_check_button_get_active(box) != FALSE;
    // Equal values mean that there is nothing to ask for. This also ends the second call caused by
    // the reset below.
    if (active == selected) return;
    guint position = gtk_list_item_get_position(li.get());
    // The arguments after the position are GTK's modify and extend: TRUE and FALSE change this
    // item alone and leave the rest of the selection as it is.
    bool handled = position != GTK_INVALID_LIST_POSITION &&
                   gtk_widget_activate_action(GTK_WIDGET(box), "list.select-item", "(ubb)", position, TRUE, FALSE);
    // When no list takes the action, the box goes back to the real selection. For example, a box
    // just checked on an unselected item is unchecked again.
    if (!handled) gtk_check_button_set_active(box, selected);
  }).release();
  // The box may be made for an item that is already selected, so it starts from the present state,
  // without setting off the handler.
  set_check_quietly(s, toggled, gtk_list_item_get_selected(list_item));

  auto weak_cell = std::make_shared<WeakObject<TwFileCell>>(cell);
  // Keeps the box right when the selection changes by keyboard, rubber band or a recycled list
  // item. The toggled id is passed along so that this update can block that handler.
  connect(list_item, "notify::selected", [weak_cell, toggled](GtkListItem* li, GParamSpec*) {
    Ref<TwFileCell> c = weak_cell->lock();
    if (!c) {
      g_debug("Failed to upgrade `cell`");
      return;
    }
    set_check_quietly(st(c.get()), toggled, gtk_list_item_get_selected(li));
  }).release();
}

// Runs once per list item, before any item is known. The kind, size and owners are stored first
// because the parts made further down read them.
void on_setup(GObject* object, CellKind kind, std::uint32_t icon_size,
              const std::shared_ptr<CellOwners>& owners, const PositionMap& map) {
  GtkListItem* list_item = as_list_item(object);
  auto* cell = TW_FILE_CELL(g_object_new(TW_TYPE_FILE_CELL, nullptr));
  CellState& s = st(cell);
  s.kind = kind;
  s.icon_size = icon_size;
  // Plain folder art fills the icon's place until a bind puts in the item's own.
  ArtImage::set_art(TW_ART_IMAGE(s.icon_image), art_code(ArtKind::PlainFolder), int(icon_size));
  // Decides among other things where ensure_tag_dots puts its box: over the icon for these kinds,
  // after the name for the rest.
  s.badge_capable = kind == CellKind::Icon || kind == CellKind::Tile || kind == CellKind::Content;
  s.owners = owners;
  GtkLabel* label = GTK_LABEL(s.name_label);
  switch (kind) {
    case CellKind::DetailsRow:
      gtk_orientable_set_orientation(GTK_ORIENTABLE(cell), GTK_ORIENTATION_HORIZONTAL);
      gtk_box_set_spacing(GTK_BOX(cell), 11);
      gtk_widget_add_css_class(s.icon_image, "row-icon");
      gtk_label_set_xalign(label, 0);
      gtk_widget_set_hexpand(s.name_label, TRUE);
      gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_END);
      gtk_label_set_single_line_mode(label, TRUE);
      break;
    case CellKind::Icon: {
      gtk_orientable_set_orientation(GTK_ORIENTABLE(cell), GTK_ORIENTATION_VERTICAL);
      gtk_box_set_spacing(GTK_BOX(cell), 0);
      gtk_widget_set_valign(GTK_WIDGET(cell), GTK_ALIGN_START);
      gtk_widget_add_css_class(GTK_WIDGET(cell), "item-cell");
      gtk_widget_set_hexpand(s.icon_overlay, TRUE);
      gtk_widget_set_halign(s.icon_image, GTK_ALIGN_CENTER);
      gtk_label_set_wrap(label, TRUE);
      gtk_label_set_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
      gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_END);
      gtk_label_set_justify(label, GTK_JUSTIFY_CENTER);
      gtk_label_set_lines(label, 2);
      // The whole name shows over the neighbours while the item is selected and focused.
      TwOverflowName* host = OverflowName::create();
      gtk_widget_add_css_class(GTK_WIDGET(host), "icon-name");
      // The box may hold the last reference to the label, so removing it would destroy the label
      // before the new host has taken it.
      g_object_ref(s.name_label);
      gtk_box_remove(GTK_BOX(cell), s.name_label);
      OverflowName::set_label(host, label);
      g_object_unref(s.name_label);
      gtk_box_append(GTK_BOX(cell), GTK_WIDGET(host));
      s.name_host = GTK_WIDGET(host);
      break;
    }
    case CellKind::Compact:
      arrange_row(cell, 28);
      gtk_widget_add_css_class(GTK_WIDGET(cell), "item-cell");
      break;
    case CellKind::SmallIcon:
      // A one-character request lets the cell shrink, and hexpand then gives the name whatever
      // width is left over.
      arrange_row(cell, 1);
      gtk_widget_set_hexpand(s.name_label, TRUE);
      gtk_widget_add_css_class(GTK_WIDGET(cell), "item-cell");
      break;
    case CellKind::Tile:
    case CellKind::Content:
      gtk_orientable_set_orientation(GTK_ORIENTABLE(cell), GTK_ORIENTATION_HORIZONTAL);
      gtk_box_set_spacing(GTK_BOX(cell), kind == CellKind::Tile ? 6 : 7);
      gtk_widget_set_hexpand(GTK_WIDGET(cell), TRUE);
      gtk_widget_set_valign(s.icon_overlay, GTK_ALIGN_CENTER);
      gtk_widget_add_css_class(GTK_WIDGET(cell), "item-cell");
      s.lines = build_item_lines(GTK_BOX(cell), s.name_label, kind == CellKind::Content);
      break;
  }
  gtk_list_item_set_child(list_item, GTK_WIDGET(cell));
  // ensure_check_box reads this below to link the box to the selection, so it must be set before
  // that call.
  s.list_item = WeakObject<GtkListItem>(list_item);
  owners->register_cell(GTK_WIDGET(cell), list_item, map);
  connect_cell_tooltip(GTK_WIDGET(cell), owners, nullptr, false);

  // Set before the box is made, because wiring the box already applies this flag.
  s.checks_take_clicks = !owners->item_checks_pass_clicks();
  if (!owners->hides_item_checks()) ensure_check_box(cell);
}

// Handles three cases: a group slot turns the cell into a piece of a heading row and returns; an
// item after a slot first undoes that; an item after an item just replaces the content. Since
// cells are reused, a part that does not apply to this item has to be hidden or cleared, not
// merely left unset.
void on_bind(GObject* object, const std::shared_ptr<CellOwners>& owners) {
  GtkListItem* list_item = as_list_item(object);
  TwFileCell* cell = cell_of(list_item);
  if (cell == nullptr) return;
  CellState& s = st(cell);
  gpointer slot_item = gtk_list_item_get_item(list_item);
  if (slot_item != nullptr && TW_IS_GROUP_SLOT(slot_item)) {
    auto* slot = TW_GROUP_SLOT(slot_item);
    bool heading = group_slot::kind(slot) == group_slot::Kind::Heading;
    // No part of a heading row can be selected or activated, and only the heading itself takes the
    // focus, not the cells beside or after it.
    gtk_list_item_set_selectable(list_item, FALSE);
    gtk_list_item_set_activatable(list_item, FALSE);
    gtk_list_item_set_focusable(list_item, heading);
    set_group_slot(cell, slot);
    gchar* text = nullptr;
    g_object_get(slot, "text", &text, nullptr);
    gtk_list_item_set_accessible_label(list_item, text != nullptr ? text : "");
    g_free(text);
    gtk_list_item_set_accessible_description(list_item, "");
    for (const char* c : {"cut", "drag-source", "hidden-item"}) gtk_widget_remove_css_class(GTK_WIDGET(cell), c);
    return;
  }
  // This comes before the item is shown because it restores the visibilities of the earlier item.
  // Done later, it would overwrite those set for the new one.
  if (gtk_widget_has_css_class(GTK_WIDGET(cell), "group-slot")) {
    gtk_list_item_set_selectable(list_item, TRUE);
    gtk_list_item_set_activatable(list_item, TRUE);
    gtk_list_item_set_focusable(list_item, TRUE);
    set_group_slot(cell, nullptr);
  }
  gpointer object_item = gtk_list_item_get_item(list_item);
  if (object_item == nullptr || !TW_IS_FILE_ITEM(object_item)) return;
  auto* item = TW_FILE_ITEM(object_item);
  const Entry& entry = file_item::entry(item).entry;
  std::string shown = file_item::shown_name(item, owners->shows_extensions());
  gtk_list_item_set_accessible_label(list_item, shown.c_str());
  gtk_list_item_set_accessible_description(list_item, item_accessible_description(item).c_str());
  Ref<TwFileItem> previous = s.bound_item.lock();
  // A rebind of the same item keeps an open editor; any other item closes it, so a name typed for
  // one file cannot end up on another.
  if (previous.get() != item) file_cell::end_inline_rename(cell);
  s.bound_item = WeakObject<TwFileItem>(item);
  show_item_art(TW_ART_IMAGE(s.icon_image), item, int(s.icon_size));
  const bool tagged = entry.meta.colour_tags.has_value();
  // A first box is made only for an item with dots to show, but an existing box is updated for
  // items without tags too, or the last item's dots would stay.
  if (s.tag_dots != nullptr || shown_colour_tags(tagged, entry.meta.colour_tags.value_or(0)) != 0)
    update_tag_dots(ensure_tag_dots(cell), tagged, entry.meta.colour_tags.value_or(0));
  if (s.kind == CellKind::Tile || s.kind == CellKind::Content) fill_item_lines(cell, s.lines, item);
  file_cell::show_name(cell, shown, owners->highlight_words());
  // While boxes are on, a missing one is made here, which covers cells set up while they were off.
  // While they are off, an existing box is just hidden.
  if (!owners->hides_item_checks()) gtk_widget_set_visible(ensure_check_box(cell), TRUE);
  else if (s.check_box != nullptr) gtk_widget_set_visible(s.check_box, FALSE);
  file_cell::show_check_waiting(cell, owners->check_boxes_wait());
  s.checks_take_clicks = !owners->item_checks_pass_clicks();
  // Applied after the view's settings have been read again, since they may have changed while the
  // cell was out of use.
  sync_check_target(s);
  bind_cell_icon(cell, item, owners->previews());
  owners->apply_marks(GTK_WIDGET(cell), item);
}

void on_unbind(GObject* object) {
  GtkListItem* list_item = as_list_item(object);
  TwFileCell* cell = cell_of(list_item);
  if (picture_trace_on()) {
    gpointer item = gtk_list_item_get_item(list_item);
    if (item != nullptr && TW_IS_FILE_ITEM(item))
      picture_trace("unbind", file_item::entry(TW_FILE_ITEM(item)).entry.uri);
  }
  if (cell != nullptr) {
    // The serial moves on with each unbind, so a number noted during the earlier binding no longer
    // matches. The name and bound_item stay until the next bind, which compares the item with the
    // new one.
    ++st(cell).icon.bind_serial;
    cancel_cell_icon(cell);
  }
}

}  // namespace

// The lambdas copy the shared pointer, so the owners live at least as long as the factory's
// handlers.
void connect_file_cell_factory(GtkSignalListItemFactory* factory, CellKind kind, std::uint32_t icon_size,
                               std::shared_ptr<CellOwners> owners, PositionMap map) {
  connect(factory, "setup", [kind, icon_size, owners, map](GtkSignalListItemFactory*, GObject* object) {
    on_setup(object, kind, icon_size, owners, map);
  }).release();
  connect(factory, "bind", [owners](GtkSignalListItemFactory*, GObject* object) { on_bind(object, owners); }).release();
  connect(factory, "unbind", [](GtkSignalListItemFactory*, GObject* object) { on_unbind(object); }).release();
}

// Finds the byte ranges of `shown` that match any of the words, sorted and without overlaps. The
// words must be in lower case already, since only the name is lowered. For \"Banana\" and the word
// \"an\" the matches are 1 to 3 and 3 to 5, which merge into 1 to 5; the end is exclusive.
std::vector<std::pair<std::uint32_t, std::uint32_t>> name_marks(std::string_view shown,
                                                               const std::vector<std::string>& words) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  GLibPtr<char> lower_c{g_utf8_strdown(shown.data(), static_cast<gssize>(shown.size()))};
  std::string_view lower(lower_c.get());
  // Offsets found in the lowered text are used on the original. Some letters change length, such
  // as Ⱥ with two bytes and its lower case with three, and then no marks are better than shifted
  // ones.
  if (lower.size() != shown.size()) return ranges;
  for (const std::string& word : words) {
    // An empty word would be found at the same place again and again, and the loop below would not
    // end.
    if (word.empty()) continue;
    std::size_t at = 0;
    while ((at = lower.find(word, at)) != std::string_view::npos) {
      ranges.emplace_back(std::uint32_t(at), std::uint32_t(at + word.size()));
      at += word.size();
    }
  }
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> merged;
  for (auto range : ranges) {
    // Ranges that merely touch are joined as well, hence <= and not <.
    if (!merged.empty() && range.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, range.second);
    else
      merged.push_back(range);
  }
  return merged;
}

// An item whose tags are unknown shows none, nor does any item while tags are switched off. The
// mask keeps seven bits, one for each entry of kTagClasses: 0x85 becomes 0x05, which is red and
// yellow.
ColourTags shown_colour_tags(bool known, ColourTags tags) {
  return known && colour_tags_enabled() ? ColourTags(tags & 0x7F) : ColourTags(0);
}

// The dots now in the box are read back from their CSS classes and compared with the wanted ones,
// both in colour order. On a match nothing is rebuilt and only the visibility is set, which keeps
// rebinding cheap.
void update_tag_dots(GtkWidget* dots, bool known, ColourTags tags) {
  ColourTags shown = shown_colour_tags(known, tags);
  std::vector<int> want;
  for (int i = 0; i < 7; ++i)
    if (shown & (1u << i)) want.push_back(i);
  std::vector<int> have;
  for (GtkWidget* child = gtk_widget_get_first_child(dots); child != nullptr; child = gtk_widget_get_next_sibling(child)) {
    for (int i = 0; i < 7; ++i)
      if (gtk_widget_has_css_class(child, kTagClasses[i])) {
        have.push_back(i);
        break;
      }
  }
  if (have != want) {
    while (GtkWidget* child = gtk_widget_get_first_child(dots)) gtk_box_remove(GTK_BOX(dots), child);
    std::string names;
    for (int colour : want) {
      gtk_box_append(GTK_BOX(dots), tag_dot_new(colour));
      if (!names.empty()) names += ", ";
      names += translate(colour_tag_name(static_cast<ColourTag>(colour)));
    }
    // Null takes the tooltip away when the last dot goes.
    tw::set_tooltip_text(dots, names.empty() ? nullptr : names.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(dots), GTK_ACCESSIBLE_PROPERTY_LABEL, names.c_str(), -1);
  }
  gtk_widget_set_visible(dots, !want.empty());
}

// Turns the lines of the tooltip text into one line joined by commas. item_infotip names the type
// of files but not of folders, so that part is added here for folders alone. No summary is passed,
// so a folder's contents are left out.
std::string item_accessible_description(TwFileItem* item) {
  const Entry& entry = file_item::entry(item).entry;
  std::vector<std::string> parts;
  if (entry.is_dir && !entry.type_label.empty())
    parts.push_back(translate_format("Type: {type}", {{"type", entry.type_label}}));
  if (auto tip = item_infotip(item)) {
    gchar** lines = g_strsplit(tip->c_str(), "\n", -1);
    for (gchar** line = lines; *line != nullptr; ++line) parts.emplace_back(*line);
    g_strfreev(lines);
  }
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ", ";
    out += part;
  }
  return out;
}

namespace file_cell {

CellKind kind(TwFileCell* cell) { return st(cell).kind; }
GtkLabel* name_label(TwFileCell* cell) { return GTK_LABEL(st(cell).name_label); }
GtkWidget* icon_image(TwFileCell* cell) { return st(cell).icon_image; }
GtkOverlay* icon_overlay(TwFileCell* cell) { return GTK_OVERLAY(st(cell).icon_overlay); }
// Makes the picture if there is none yet; code that only wants to look should use picture_if_made,
// which can return null.
GtkPicture* picture(TwFileCell* cell) { return GTK_PICTURE(ensure_picture(cell)); }
GtkPicture* picture_if_made(TwFileCell* cell) {
  GtkWidget* picture = st(cell).picture;
  return picture != nullptr ? GTK_PICTURE(picture) : nullptr;
}
// Also makes its part on demand, while check_box_if_made leaves the cell as it is.
GtkCheckButton* check_box(TwFileCell* cell) { return GTK_CHECK_BUTTON(ensure_check_box(cell)); }
GtkWidget* check_box_if_made(TwFileCell* cell) { return st(cell).check_box; }

void show_check_waiting(TwFileCell* cell, bool waiting) {
  GtkWidget* check = st(cell).check_box;
  if (check == nullptr) return;
  if (waiting) gtk_widget_add_css_class(check, "waits-for-ctrl");
  else gtk_widget_remove_css_class(check, "waits-for-ctrl");
}
GtkWidget* tag_dots(TwFileCell* cell) { return ensure_tag_dots(cell); }
GtkWidget* folder_expander(TwFileCell* cell) { return st(cell).folder_expander; }
TwFolderPicture* folder_picture(TwFileCell* cell) { return ensure_folder_picture(cell); }
TwFolderContents* folder_contents(TwFileCell* cell) { return ensure_folder_contents(cell); }
TwFolderPicture* folder_picture_if_made(TwFileCell* cell) { return st(cell).folder_picture; }
TwFolderContents* folder_contents_if_made(TwFileCell* cell) { return st(cell).folder_contents; }
bool holds_folder_picture(TwFileCell* cell) { return folder_picture_kind(st(cell)); }
bool holds_folder_contents(TwFileCell* cell) { return folder_contents_kind(st(cell)); }
void set_folder_expander(TwFileCell* cell, GtkWidget* expander) { st(cell).folder_expander = expander; }
std::uint32_t icon_size(TwFileCell* cell) { return st(cell).icon_size; }
Ref<TwFileItem> bound_item(TwFileCell* cell) { return st(cell).bound_item.lock(); }
const ItemLines& item_lines(TwFileCell* cell) { return st(cell).lines; }
GtkListItem* list_item(TwFileCell* cell) {
  Ref<GtkListItem> li = st(cell).list_item.lock();
  return li.get();  // the list item owns the cell, so it outlives this call
}
IconState& icon_state(TwFileCell* cell) { return st(cell).icon; }
bool badge_capable(TwFileCell* cell) { return st(cell).badge_capable; }

void set_checks_take_clicks(TwFileCell* cell, bool take) {
  CellState& s = st(cell);
  s.checks_take_clicks = take;
  sync_check_target(s);
}

namespace {

// Name marks are the only colours show_name puts in a label's list, so colour alone tells them
// from the hyphen attribute, which has to stay.
gboolean is_name_mark(PangoAttribute* attr, gpointer) {
  return attr->klass->type == PANGO_ATTR_BACKGROUND || attr->klass->type == PANGO_ATTR_FOREGROUND;
}

// The filter takes the matching attributes out of `list` and returns them as a new list, or null
// if there were none; that list is freed here.
void drop_name_marks(PangoAttrList* list) {
  if (PangoAttrList* dropped = pango_attr_list_filter(list, is_name_mark, nullptr)) pango_attr_list_unref(dropped);
}

void add_name_marks(PangoAttrList* list, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& marks) {
  for (auto [start, end] : marks) {
    // Pango colour channels have 16 bits: 55512 is 216 times 257 and 19789 is 77 times 257, so
    // this is the 8-bit colour 255, 216, 77. The black text set below stays readable on it in
    // light and dark themes.
    PangoAttribute* bg = pango_attr_background_new(65535, 55512, 19789);
    bg->start_index = start;
    bg->end_index = end;
    pango_attr_list_insert(list, bg);
    PangoAttribute* fg = pango_attr_foreground_new(0, 0, 0);
    fg->start_index = start;
    fg->end_index = end;
    pango_attr_list_insert(list, fg);
  }
}

// The ranges a list marks now, in order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> marks_in(PangoAttrList* list) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  GSList* all = pango_attr_list_get_attributes(list);
  for (GSList* l = all; l != nullptr; l = l->next) {
    auto* attr = static_cast<PangoAttribute*>(l->data);
    if (attr->klass->type == PANGO_ATTR_BACKGROUND) ranges.emplace_back(attr->start_index, attr->end_index);
  }
  // Pango returns copies of the attributes, so both the list and its contents are freed.
  g_slist_free_full(all, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
  std::sort(ranges.begin(), ranges.end());
  return ranges;
}

}  // namespace

// Sets the name and its highlighted words with as little new layout as it can. A label without
// marks shares one plain list, the first marks give it a list of its own, and later changes
// recolour that list and the layout's in place. Once a label has its own list it keeps it, even
// when its marks go away.
void show_name(TwFileCell* cell, std::string_view shown, const std::vector<std::string>& words) {
  GtkLabel* label = GTK_LABEL(st(cell).name_label);
  std::string text(shown);
  // Setting the text lays the label out again, so an unchanged name is left alone.
  if (text != gtk_label_get_text(label)) gtk_label_set_text(label, text.c_str());
  // Without marked words every name shares one list, and a label that has it is not laid out again.
  static PangoAttrList* const plain = [] {
    PangoAttrList* list = pango_attr_list_new();
    pango_attr_list_insert(list, pango_attr_insert_hyphens_new(FALSE));
    return list;
  }();
  const auto marks = words.empty() ? std::vector<std::pair<std::uint32_t, std::uint32_t>>() : name_marks(shown, words);
  PangoAttrList* own = gtk_label_get_attributes(label);
  // The plain list belongs to many labels at once, so it is replaced here and never recoloured; a
  // mark added to it would show up in all of them.
  if (own == nullptr || own == plain) {
    if (marks.empty()) {
      if (own != plain) gtk_label_set_attributes(label, plain);
      return;
    }
    // The first marks give the label a list of its own, once; later ones recolour it in place.
    PangoAttrList* attrs = pango_attr_list_new();
    add_name_marks(attrs, marks);
    pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
    gtk_label_set_attributes(label, attrs);
    // The label holds its own reference to the list by now.
    pango_attr_list_unref(attrs);
    return;
  }
  if (marks == marks_in(own)) return;
  // Marks only colour the text: setting the label's attributes would lay the whole view out
  // again on every key typed, so the label's list and its layout's copy change in place.
  drop_name_marks(own);
  add_name_marks(own, marks);
  PangoLayout* layout = gtk_label_get_layout(label);
  PangoAttrList* current = pango_layout_get_attributes(layout);
  // The layout's list may carry style attributes that the label's own list lacks, so a copy of it
  // is recoloured instead of being replaced by `own`.
  PangoAttrList* merged = current != nullptr ? pango_attr_list_copy(current) : pango_attr_list_new();
  drop_name_marks(merged);
  add_name_marks(merged, marks);
  // A label without style attributes lends the layout its own list: recoloured in place above,
  // the layout would find the new list equal to the one it holds and keep drawing its old lines.
  if (current == own) pango_layout_set_attributes(layout, nullptr);
  pango_layout_set_attributes(layout, merged);
  pango_attr_list_unref(merged);
  // The layout was changed behind the label's back, so the label has to be told to draw again.
  gtk_widget_queue_draw(GTK_WIDGET(label));
}

GtkWidget* cell_name_host(TwFileCell* cell) { return st(cell).name_host; }

GtkWidget* heading_header(TwFileCell* cell) { return st(cell).heading_row; }

// Walks from header to hit, chevron and title in the order that heading_row builds, and gives null
// if no heading was made yet.
GtkLabel* heading_title(TwFileCell* cell) {
  GtkWidget* header = st(cell).heading_row;
  GtkWidget* hit = header != nullptr ? gtk_widget_get_first_child(header) : nullptr;
  GtkWidget* chevron = hit != nullptr ? gtk_widget_get_first_child(hit) : nullptr;
  GtkWidget* title = chevron != nullptr ? gtk_widget_get_next_sibling(chevron) : nullptr;
  return title != nullptr && GTK_IS_LABEL(title) ? GTK_LABEL(title) : nullptr;
}

// Has an effect only in heading mode with a span that covers the row; the span is then placed
// again without measuring the cell anew.
void reallocate_heading_span(TwFileCell* cell) {
  CellState& s = st(cell);
  if (gtk_widget_has_css_class(GTK_WIDGET(cell), "group-slot") && s.heading_span != nullptr &&
      HeadingSpan::row_span(s.heading_span))
    gtk_widget_queue_allocate(GTK_WIDGET(s.heading_span));
}

// Finds the heading slot for a widget inside the list or for the row itself, by looking at the
// first child and then up through the parents. The search stops at the list, and a cell with an
// ordinary item or another kind of slot gives null. The pointer is borrowed from the cell, so take
// a reference to keep it past the next bind.
TwGroupSlot* heading_slot_at(GtkWidget* widget) {
  auto slot_of = [](GtkWidget* w) -> TwGroupSlot* {
    if (w == nullptr || !TW_IS_FILE_CELL(w)) return nullptr;
    TwGroupSlot* slot = st(TW_FILE_CELL(w)).group_slot.get();
    return slot != nullptr && group_slot::kind(slot) == group_slot::Kind::Heading ? slot : nullptr;
  };
  // A focused heading row holds the focus itself, with the cell as its child.
  if (TwGroupSlot* slot = widget != nullptr ? slot_of(gtk_widget_get_first_child(widget)) : nullptr) return slot;
  for (GtkWidget* w = widget; w != nullptr && !GTK_IS_LIST_BASE(w); w = gtk_widget_get_parent(w))
    if (TW_IS_FILE_CELL(w)) return slot_of(w);
  return nullptr;
}

// The box that holds the name, which is where the rename editor goes too. It is the cell itself
// unless the name sits in a box further in.
GtkWidget* cell_name_box(TwFileCell* cell) {
  GtkWidget* parent = gtk_widget_get_parent(cell_name_host(cell));
  return parent != nullptr && GTK_IS_BOX(parent) ? parent : GTK_WIDGET(cell);
}

GtkWidget* rename_editor(TwFileCell* cell) { return st(cell).rename_editor.get(); }

// Puts `editor` in the place of the name. The name is hidden but not removed, so it marks the spot
// for end_inline_rename. An editor still open in this cell is closed first, so there is one at
// most.
void begin_inline_rename(TwFileCell* cell, GtkWidget* editor) {
  end_inline_rename(cell);
  CellState& s = st(cell);
  if (Ref<GtkWidget> old = s.renaming_row.lock()) gtk_widget_remove_css_class(old.get(), "renaming");
  s.renaming_row.reset();
  for (GtkWidget* w = gtk_widget_get_parent(GTK_WIDGET(cell)); w != nullptr; w = gtk_widget_get_parent(w)) {
    std::string_view name = gtk_widget_get_css_name(w);
    if (name == "row" || name == "child") {
      gtk_widget_add_css_class(w, "renaming");
      // The row is remembered because the cell may have another parent by the time the rename
      // ends, and the class must come off the row that got it.
      s.renaming_row = WeakObject<GtkWidget>(w);
      break;
    }
  }
  GtkWidget* host = cell_name_host(cell);
  // Sinking the floating reference makes the cell an owner, so the editor stays alive when it is
  // taken out of its box.
  s.rename_editor = Ref<GtkWidget>::sink(editor);
  gtk_box_insert_child_after(GTK_BOX(cell_name_box(cell)), editor, host);
  gtk_widget_set_visible(host, FALSE);
}

void end_inline_rename(TwFileCell* cell) {
  CellState& s = st(cell);
  // The editor is moved out of the state first: removing it can make it lose the focus, and a
  // handler that then calls this function again finds nothing and returns. Calling it with no
  // rename open does nothing for the same reason.
  Ref<GtkWidget> editor = std::move(s.rename_editor);
  if (!editor) return;
  if (gtk_widget_get_parent(editor.get()) != nullptr)
    gtk_box_remove(GTK_BOX(gtk_widget_get_parent(editor.get())), editor.get());
  gtk_widget_set_visible(cell_name_host(cell), TRUE);
  if (Ref<GtkWidget> row = s.renaming_row.lock()) gtk_widget_remove_css_class(row.get(), "renaming");
  s.renaming_row.reset();
}

}  // namespace file_cell

}  // namespace tw
