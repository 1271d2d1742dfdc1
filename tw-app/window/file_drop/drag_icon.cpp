/*
 * Builds the widget shown under the pointer during a drag and updates its hint row while the drag
 * moves. Creating an icon registers its row in a per-thread record, and later hints reach the row
 * through that record without being handed the icon. The record holds weak references, so a hint
 * that comes after the icon is gone does nothing. The texts for the hint and for the screen reader
 * are made here as well.
 */
#include "tw-app/window/file_drop/drag_icon.hpp"

#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// The hint row of the live drag icon, held weakly: the icon goes with its drag.
struct HintRow {
  WeakObject<GtkWidget> box;
  WeakObject<GtkWidget> glyph;
  WeakObject<GtkWidget> label;
  // What the row shows (none while hidden): a drag sets its hint at every motion.
  std::optional<DragHint> shown;
};

// One record per thread, so only the newest icon receives hints.
HintRow& hint_row_state() {
  thread_local HintRow row;
  return row;
}

GtkWidget* new_drag_hint_row() {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_set_halign(row, GTK_ALIGN_START);
  gtk_widget_add_css_class(row, "drag-label");
  // Hidden until the first hint arrives, so the glyph and empty label set here are never seen as
  // they are.
  gtk_widget_set_visible(row, false);
  GtkWidget* glyph = new_glyph_image("tw-arrow-right-20-symbolic", 12);
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_single_line_mode(GTK_LABEL(label), true);
  gtk_box_append(GTK_BOX(row), glyph);
  gtk_box_append(GTK_BOX(row), label);
  HintRow& state = hint_row_state();
  state.box = WeakObject<GtkWidget>(row);
  state.glyph = WeakObject<GtkWidget>(glyph);
  state.label = WeakObject<GtkWidget>(label);
  // Clears what the previous icon showed, to match the new hidden row.
  state.shown.reset();
  return row;
}

}  // namespace

std::string drag_hint_text(const DragHint& hint) {
  switch (hint.kind) {
    case DragHintKind::Move: return translate_format("Move to {place}", {{"place", hint.place}});
    case DragHintKind::Copy: return translate_format("Copy to {place}", {{"place", hint.place}});
    case DragHintKind::Link: return translate_format("Create link in {place}", {{"place", hint.place}});
  }
  return {};
}

const char* drag_hint_glyph(DragHintKind kind) {
  switch (kind) {
    case DragHintKind::Move: return "tw-arrow-right-20-symbolic";
    case DragHintKind::Copy: return "tw-add-20-symbolic";
    case DragHintKind::Link: return "tw-link-20-symbolic";
  }
  return "tw-arrow-right-20-symbolic";
}

GtkWidget* new_drag_icon(std::uint32_t art, std::size_t count) {
  GtkWidget* icon = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_widget_add_css_class(icon, "drag-icon");
  GtkWidget* top = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  TwArtImage* image = ArtImage::create();
  ArtImage::set_art(image, art, 48);
  gtk_box_append(GTK_BOX(top), GTK_WIDGET(image));
  // The badge starts at two items; a single item has just its art.
  if (count > 1) {
    GtkWidget* badge = gtk_label_new(group_digits(number_style(), count).c_str());
    gtk_widget_add_css_class(badge, "drag-count");
    gtk_widget_set_valign(badge, GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(top), badge);
  }
  gtk_box_append(GTK_BOX(icon), top);
  // This call also makes the new row the current one, so building an icon takes hints away from
  // any earlier icon.
  gtk_box_append(GTK_BOX(icon), new_drag_hint_row());
  return icon;
}

std::string drag_icon_label(std::span<const std::string> uris) {
  // An empty list takes this way too and reads "Dragging 0 items".
  if (uris.size() != 1)
    return translate_format("Dragging {len} items", {{"len", group_digits(number_style(), uris.size())}});
  GFile* file = g_file_new_for_uri(uris.front().c_str());
  gchar* base = g_file_get_basename(file);
  g_object_unref(file);
  // The whole address stands in when the file has no usable base name.
  std::string name = uris.front();
  if (base != nullptr && *base != '\0') {
    // File names are bytes and need not be UTF-8, which labels require; invalid bytes are
    // replaced. An address ending in "b%20c.txt" gives "b c.txt".
    gchar* valid = g_utf8_make_valid(base, -1);
    name = valid;
    g_free(valid);
  }
  g_free(base);
  return translate_format("Dragging {name}", {{"name", name}});
}

void set_drag_hint(const std::optional<DragHint>& hint) {
  HintRow& state = hint_row_state();
  // Strong references for the length of the call; one missing widget is enough to do nothing.
  Ref<GtkWidget> box = state.box.lock(), glyph = state.glyph.lock(), label = state.label.lock();
  if (!box || !glyph || !label) return;
  // Repeated motions over one target end here. Visibility is compared as well as the hint, so an
  // equal hint still goes through when the row is not in the state it should be in.
  if (hint == state.shown && gtk_widget_get_visible(box.get()) == hint.has_value()) return;
  state.shown = hint;
  if (!hint) {
    gtk_widget_set_visible(box.get(), false);
    return;
  }
  set_icon_image(GTK_IMAGE(glyph.get()), drag_hint_glyph(hint->kind), 12);
  gtk_label_set_text(GTK_LABEL(label.get()), drag_hint_text(*hint).c_str());
  gtk_widget_set_visible(box.get(), true);
}

// After this, hints are ignored until new_drag_icon registers another row.
void forget_drag_hint_row() {
  HintRow& state = hint_row_state();
  state.box.reset();
  state.glyph.reset();
  state.label.reset();
  state.shown.reset();
}

// The pointer is borrowed, so take a reference to keep it beyond the drag.
GtkWidget* drag_hint_row() {
  // The icon keeps its widgets alive while the drag lasts; the weak reference only says whether.
  Ref<GtkWidget> box = hint_row_state().box.lock();
  return box.get();
}

// Borrowed in the same way as the row.
GtkLabel* drag_hint_label() {
  Ref<GtkWidget> label = hint_row_state().label.lock();
  return label ? GTK_LABEL(label.get()) : nullptr;
}

}  // namespace tw
