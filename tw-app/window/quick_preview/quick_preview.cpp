/*
 * Builds the preview card that lies over a browser window's content and drives it through opening,
 * stepping and closing. for_window creates and wires the card at its first need; open_at_focus and
 * step then pass an item from the active pane to show_item, and close empties the card and returns
 * focus to the folder. Media handlers carry the generation they were connected with, and
 * current_window turns them away once cancel_pending has raised the counter. The shown item's
 * position is looked up again by address when needed, so close and open_shown_item must read it
 * before the item is cleared.
 */
#include "tw-app/window/quick_preview/quick_preview.hpp"

#include <algorithm>
#include <cmath>

#include "tw-app/folder_view/item.hpp"
#include "tw-app/player/player_stream.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/input/window_bindings.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/type_to_select.hpp"
#include "tw-app/window/input_hooks/input_hooks.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

GtkLabel* header_label(const char* css, PangoEllipsizeMode ellipsize) {
  GtkLabel* label = GTK_LABEL(gtk_label_new(""));
  gtk_label_set_xalign(label, 0);
  gtk_label_set_ellipsize(label, ellipsize);
  gtk_widget_add_css_class(GTK_WIDGET(label), css);
  return label;
}

GdkRGBA title_colour(GtkLabel* title) {
  GdkRGBA colour{0, 0, 0, 1};
  gtk_widget_get_color(GTK_WIDGET(title), &colour);
  return colour;
}

// Clamps before scaling, so colours outside 0 to 1 end at the limits: -0.1 gives 0, 0.5 gives
// 127.5 and rounds to 128, 1.2 gives 255.
std::uint8_t channel(float value) {
  const double clamped = std::clamp(static_cast<double>(value), 0.0, 1.0);
  return static_cast<std::uint8_t>(std::clamp(std::lround(clamped * 255), 0L, 255L));
}

// Null until for_window has stored a card, so entry points that can run earlier test the result.
QuickPreview* preview_of(BrowserWindow& window) { return window.built().quick_preview; }

bool is_key(guint keyval, std::initializer_list<guint> keys) { return std::ranges::find(keys, keyval) != keys.end(); }

// The focus widget of the card's window when it lies inside the card (not the card itself).
GtkWidget* focus_inside(GtkWidget* card) {
  GtkRoot* root = gtk_widget_get_root(card);
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  return focus != nullptr && focus != card && gtk_widget_is_ancestor(focus, card) ? focus : nullptr;
}

// Looks at the ancestors as well as the widget itself, because focus can rest on an inner part of
// a compound control. A null widget matches nothing.
bool inside_type(GtkWidget* widget, GType type) {
  return widget != nullptr && (G_TYPE_CHECK_INSTANCE_TYPE(widget, type) || gtk_widget_get_ancestor(widget, type) != nullptr);
}

}  // namespace

// The struct keeps plain widget pointers and takes no references of its own, so they are good only
// as long as the widget tree lives.
QuickPreview QuickPreview::create(GtkOverlay* overlay) {
  QuickPreview p;
  // A group, so that the card's name (the item's) reaches assistive technologies.
  p.card = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_VERTICAL, "accessible-role",
                                   GTK_ACCESSIBLE_ROLE_GROUP, nullptr));
  gtk_widget_add_css_class(p.card, "quick-preview-card");
  // The card itself can hold focus, which gives the keyboard a place to rest when the body has no
  // control to focus.
  gtk_widget_set_focusable(p.card, TRUE);
  gtk_widget_set_overflow(p.card, GTK_OVERFLOW_HIDDEN);

  GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_widget_add_css_class(header, "quick-preview-header");
  p.icon = ArtImage::create();
  ArtImage::set_art(p.icon, art_code(ArtKind::PlainFolder), 32);
  gtk_box_append(GTK_BOX(header), GTK_WIDGET(p.icon));
  GtkWidget* names = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_valign(names, GTK_ALIGN_CENTER);
  // Takes the spare width, which pushes both buttons to the end of the header.
  gtk_widget_set_hexpand(names, TRUE);
  // Cutting in the middle keeps the end of a long name, and so its extension, in view.
  p.title = header_label("quick-preview-title", PANGO_ELLIPSIZE_MIDDLE);
  p.subtitle = header_label("quick-preview-subtitle", PANGO_ELLIPSIZE_END);
  gtk_box_append(GTK_BOX(names), GTK_WIDGET(p.title));
  gtk_box_append(GTK_BOX(names), GTK_WIDGET(p.subtitle));
  gtk_box_append(GTK_BOX(header), names);
  p.open_button = GTK_BUTTON(gtk_button_new_with_label(translate("Open").c_str()));
  gtk_widget_set_valign(GTK_WIDGET(p.open_button), GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(GTK_WIDGET(p.open_button), "bordered");
  gtk_box_append(GTK_BOX(header), GTK_WIDGET(p.open_button));
  p.close_button = GTK_BUTTON(gtk_button_new());
  gtk_button_set_child(p.close_button, new_glyph_image("Cancel", 16));
  gtk_widget_set_valign(GTK_WIDGET(p.close_button), GTK_ALIGN_CENTER);
  tw::set_tooltip_text(GTK_WIDGET(p.close_button), translate("Close (Esc)").c_str());
  gtk_widget_add_css_class(GTK_WIDGET(p.close_button), "flat");
  gtk_widget_add_css_class(GTK_WIDGET(p.close_button), "quick-preview-close");
  // The button's only child is a picture, so its spoken name is set here, without the key that the
  // tooltip mentions.
  gtk_accessible_update_property(GTK_ACCESSIBLE(p.close_button), GTK_ACCESSIBLE_PROPERTY_LABEL, translate("Close").c_str(), -1);
  gtk_box_append(GTK_BOX(header), GTK_WIDGET(p.close_button));
  gtk_box_append(GTK_BOX(p.card), header);

  p.body = GTK_STACK(gtk_stack_new());
  gtk_widget_set_hexpand(GTK_WIDGET(p.body), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(p.body), TRUE);
  // Lets the stack ask for the size of its visible page alone; otherwise a large hidden page would
  // hold the card to its own minimum size.
  gtk_stack_set_hhomogeneous(p.body, FALSE);
  gtk_stack_set_vhomogeneous(p.body, FALSE);
  gtk_stack_set_transition_type(p.body, GTK_STACK_TRANSITION_TYPE_NONE);
  gtk_widget_add_css_class(GTK_WIDGET(p.body), "quick-preview-body");
  p.room = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_widget_set_hexpand(GTK_WIDGET(p.room), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(p.room), TRUE);
  // The four setters share one signature, so a loop can call them. A widget's width and height
  // leave its margins out, so body_size reports the area inside these 12 pixels.
  for (auto side : {gtk_widget_set_margin_start, gtk_widget_set_margin_end, gtk_widget_set_margin_top,
                    gtk_widget_set_margin_bottom})
    side(GTK_WIDGET(p.room), 12);
  gtk_stack_add_named(p.body, GTK_WIDGET(p.room), "room");
  gtk_stack_set_visible_child_name(p.body, "room");
  gtk_box_append(GTK_BOX(p.card), GTK_WIDGET(p.body));

  p.layer = QuickPreviewLayer::install(overlay, p.card);
  return p;
}

TwDetailsPane* QuickPreview::details_pane() {
  // Built when a document is first shown: most windows never show one.
  if (pane != nullptr) return pane;
  pane = TW_DETAILS_PANE(g_object_new(TW_TYPE_DETAILS_PANE, nullptr));
  DetailsPane::set_preview_mode(pane, true);
  DetailsPane::set_options_menu_enabled(pane, false);
  gtk_widget_set_hexpand(GTK_WIDGET(pane), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(pane), TRUE);
  // Starts hidden. GtkStack switches only to a visible child, so a caller has to show the pane
  // before it selects "pane".
  gtk_widget_set_visible(GTK_WIDGET(pane), FALSE);
  gtk_stack_add_named(body, GTK_WIDGET(pane), "pane");
  return pane;
}

void QuickPreview::close_layer() const { QuickPreviewLayer::set_open(layer, false); }

// The layer's visibility is the only record of whether the card is open; there is no flag to keep
// in step with it.
bool QuickPreview::shown() const { return gtk_widget_get_visible(GTK_WIDGET(layer)); }

// Appends to the text kept in subtitle_text and sets the whole label again. The separator goes in
// without a look at what is there, so the first fact has to be in place already: "PNG" followed by
// "2 MB" becomes "PNG · 2 MB". An empty fact is dropped, which avoids a dangling separator.
void QuickPreview::add_fact(std::string_view text) {
  if (text.empty()) return;
  subtitle_text += " \u00B7 ";
  subtitle_text += text;
  gtk_label_set_text(subtitle, subtitle_text.c_str());
}

// Empties room first, so it holds one widget at a time. Appending hands a new widget's floating
// reference to the box; removing it later frees the widget unless something else still holds it.
void QuickPreview::show_body(GtkWidget* widget, BodyKind kind) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(room))) gtk_box_remove(room, child);
  gtk_box_append(room, widget);
  // The pane is only hidden, not removed, so the next document can use it again.
  if (pane != nullptr) gtk_widget_set_visible(GTK_WIDGET(pane), FALSE);
  gtk_stack_set_visible_child_name(body, "room");
  body_kind = kind;
}

// The message is passed untranslated and translated here. Without one, the art stands alone.
void QuickPreview::show_note(std::uint32_t art, std::optional<std::string_view> message) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_hexpand(box, TRUE);
  gtk_widget_set_vexpand(box, TRUE);
  TwArtImage* image = ArtImage::create();
  ArtImage::set_art(image, art, 96);
  gtk_box_append(GTK_BOX(box), GTK_WIDGET(image));
  if (message) {
    GtkWidget* label = gtk_label_new(translate(*message).c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_widget_add_css_class(label, "quick-preview-note");
    gtk_box_append(GTK_BOX(box), label);
  }
  show_body(box, BodyKind::Note);
}

std::pair<int, int> QuickPreview::body_size() const {
  const int width = gtk_widget_get_width(GTK_WIDGET(room));
  const int height = gtk_widget_get_height(GTK_WIDGET(room));
  // Before its first layout room measures 0 by 0, as when the layer has only just been opened, so
  // the size is worked out from the layer instead. Both sides must reach 2 pixels: 1 by 300 also
  // takes the fallback.
  if (width >= 2 && height >= 2) return {width, height};
  return body_size_for_layer(gtk_widget_get_width(GTK_WIDGET(layer)), gtk_widget_get_height(GTK_WIDGET(layer)));
}

std::uint32_t QuickPreview::text_rgb() const {
  const GdkRGBA colour = title_colour(title);
  // Red lands in the lowest byte: red 1, green 0.5 and blue 0 give 0x0080FF. Code that expects red
  // in the highest byte would swap red and blue.
  return channel(colour.red) | (std::uint32_t(channel(colour.green)) << 8) | (std::uint32_t(channel(colour.blue)) << 16);
}

bool QuickPreview::text_is_light() const {
  const GdkRGBA colour = title_colour(title);
  // The three channels add up to at most 3, so 1.5 is the middle. A grey of 0.8 sums to 2.4 and is
  // light; black sums to 0 and is not. The channels are not weighted for brightness.
  return colour.red + colour.green + colour.blue > 1.5F;
}

void QuickPreview::cancel_pending() {
  // Raised before anything is cancelled, because cancelling runs connected handlers at once, and
  // those must already see that their generation is over.
  ++generation;
  // GLib complains about removing a source that no longer exists, so the id has to be 0 whenever
  // no timer is waiting.
  if (pending_timeout != 0) {
    g_source_remove(pending_timeout);
    pending_timeout = 0;
  }
  if (load_cancellable) g_cancellable_cancel(load_cancellable.get());
  // A cancelled GCancellable stays cancelled, so it is dropped and the next load needs a fresh
  // one.
  load_cancellable = {};
  if (listing) g_cancellable_cancel(listing.get());
  listing = {};
  // The field is emptied before the stream is handed on, so the preview no longer counts it as its
  // player while it waits to be stopped.
  shut_down_player(std::exchange(player, {}));
}

// Takes over the caller's reference and returns at once; the stream is still running until the
// main loop is next idle. A null stream is ignored.
void QuickPreview::shut_down_player(Ref<GtkMediaStream> stream) {
  if (!stream) return;
  // Shut down from the main loop, so that a stream's own handlers never run inside a reset; the
  // helper ends even when a widget still holds the stream.
  g_idle_add_once(+[](gpointer data) {
    // Takes back the reference that release() gave to the idle callback, and drops it when the
    // callback returns.
    Ref<GtkMediaStream> held = adopt(GTK_MEDIA_STREAM(data));
    // Only the program's own player streams have a helper to stop and reap; another kind of media
    // stream is just paused.
    if (TW_IS_PLAYER_STREAM(held.get())) reap_player_helper(PlayerStream::stop(TW_PLAYER_STREAM(held.get())));
    else gtk_media_stream_pause(held.get());
  }, stream.release());
}

void QuickPreview::on_stream_error(GtkMediaStream* stream, const WeakObject<TwBrowserWindow>& window,
                                   std::uint64_t generation, std::uint32_t art) {
  BrowserWindow* w = current_window(window, generation);
  // Covers both a late call for an item that has been left and a notification that comes without
  // an error.
  if (w == nullptr || gtk_media_stream_get_error(stream) == nullptr) return;
  QuickPreview& preview = *preview_of(*w);
  // Gives up the player only if it is the stream that failed, so that another stream held there
  // keeps running.
  if (preview.player.get() == stream) shut_down_player(std::exchange(preview.player, {}));
  preview.show_note(art, "No preview available.");
}

void QuickPreview::on_stream_prepared(GtkMediaStream* stream, const WeakObject<TwBrowserWindow>& window,
                                      std::uint64_t generation) {
  BrowserWindow* w = current_window(window, generation);
  const gint64 duration = gtk_media_stream_get_duration(stream);
  // GTK reports a duration of 0 when the length is unknown, and then the subtitle stays as it is.
  if (w != nullptr && gtk_media_stream_is_prepared(stream) && duration > 0)
    preview_of(*w)->add_fact(media_length_text(duration));
}

// The strong reference taken here ends on return, so the result is for immediate use on the main
// thread and must not be stored. For example, a callback started at generation 4 gets null as soon
// as cancel_pending has made it 5, even though the window lives on.
BrowserWindow* QuickPreview::current_window(const WeakObject<TwBrowserWindow>& window, std::uint64_t generation) {
  Ref<TwBrowserWindow> alive = window.lock();
  if (!alive) return nullptr;
  BrowserWindow& w = BrowserWindow::of(alive.get());
  QuickPreview* preview = preview_of(w);
  return preview != nullptr && preview->generation == generation ? &w : nullptr;
}

// Looks only below the widget, not at the widget itself. scroll_content needs the opposite order,
// inner ones first, and therefore walks the tree on its own.
std::vector<GtkScrolledWindow*> collect_scrolled_windows(GtkWidget* widget) {
  std::vector<GtkScrolledWindow*> out;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr; child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_SCROLLED_WINDOW(child)) out.push_back(GTK_SCROLLED_WINDOW(child));
    std::vector<GtkScrolledWindow*> inner = collect_scrolled_windows(child);
    out.insert(out.end(), inner.begin(), inner.end());
  }
  return out;
}

// Scans from the start, so the cost grows with the folder. When nothing matches, the number is the
// item count, one past the last position, and only the flag tells the two cases apart.
std::pair<bool, guint> position_of_uri(GListModel* model, std::string_view uri) {
  const guint count = g_list_model_get_n_items(model);
  for (guint i = 0; i < count; ++i) {
    // g_list_model_get_item returns a new reference; adopting it releases each item at the end of
    // its turn.
    Ref<GObject> object = adopt(static_cast<GObject*>(g_list_model_get_item(model, i)));
    // A tree model hands out rows that wrap the file items. The inner item is fetched before the
    // assignment lets go of the row, and it can be null, hence the test that follows.
    if (GTK_IS_TREE_LIST_ROW(object.get()))
      object = adopt(static_cast<GObject*>(gtk_tree_list_row_get_item(GTK_TREE_LIST_ROW(object.get()))));
    if (object && TW_IS_FILE_ITEM(object.get()) && file_item::entry(TW_FILE_ITEM(object.get())).entry.uri == uri)
      return {true, i};
  }
  return {false, count};
}

QuickPreview& QuickPreview::for_window(BrowserWindow& window) {
  BuiltParts& built = BrowserWindowAccess::built(window);
  if (built.quick_preview != nullptr) return *built.quick_preview;
  // The dialog layer moved the content into an overlay that is now the window's child.
  GtkWindow* gtk_window = GTK_WINDOW(window.widget());
  GtkWidget* child = gtk_window_get_child(gtk_window);
  // g_error aborts the program: without the overlay there is nowhere to put the card.
  if (!GTK_IS_OVERLAY(child)) g_error("BrowserWindow::new installs the dialog layer");
  // Stored before wire runs, because wire finds the card through preview_of. The early return
  // above then keeps the signals from being connected twice.
  built.quick_preview = new QuickPreview(create(GTK_OVERLAY(child)));
  // Right above the dialog layer, where a card built with the window lay, whatever overlays
  // came since.
  gtk_widget_insert_after(GTK_WIDGET(built.quick_preview->layer), child, GTK_WIDGET(DialogLayer::of_window(gtk_window)));
  // The focus-region keys leave a shown preview alone.
  set_quick_preview_layer(window.widget(), GTK_WIDGET(built.quick_preview->layer));
  wire(window);
  return *built.quick_preview;
}

void QuickPreview::wire(BrowserWindow& window) {
  QuickPreview* preview = preview_of(window);
  // The handlers belong to widgets inside the window, so a strong reference in them would keep the
  // window alive through its own children.
  WeakObject<TwBrowserWindow> weak(window.widget());
  auto with_window = [weak](auto&& body) {
    if (Ref<TwBrowserWindow> alive = weak.lock()) body(BrowserWindow::of(alive.get()));
  };
  connect(preview->open_button, "clicked", [with_window](GtkButton*) {
    with_window([](BrowserWindow& w) { open_shown_item(w); });
  }).release();
  connect(preview->close_button, "clicked", [with_window](GtkButton*) {
    with_window([](BrowserWindow& w) { close(w); });
  }).release();
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_PRIMARY);
  connect(click, "pressed", [with_window](GtkGestureClick* gesture, int, double x, double y) {
    GtkWidget* layer = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
    graphene_rect_t bounds;
    const graphene_point_t point = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    // The gesture sits on the layer, so presses on the card arrive here too. They are left
    // unclaimed and do not close the preview.
    if (QuickPreviewLayer::card_bounds(TW_QUICK_PREVIEW_LAYER(layer), &bounds) &&
        graphene_rect_contains_point(&bounds, &point))
      return;
    // Claiming the press stops gestures further up the widget tree from acting on the click that
    // closes the card.
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    with_window([](BrowserWindow& w) { close(w); });
  }).release();
  gtk_widget_add_controller(GTK_WIDGET(preview->layer), GTK_EVENT_CONTROLLER(click));
  GtkEventController* keys = gtk_event_controller_key_new();
  // In the capture phase key_pressed runs before the focused button, slider or text gets the key,
  // and decides which keys they may have.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  connect(keys, "key-pressed", [weak](GtkEventControllerKey*, guint keyval, guint, GdkModifierType modifiers) -> gboolean {
    Ref<TwBrowserWindow> alive = weak.lock();
    return alive && key_pressed(BrowserWindow::of(alive.get()), keyval, modifiers);
  }).release();
  gtk_widget_add_controller(GTK_WIDGET(preview->layer), keys);
  // The hooks are read, changed in one place and written back whole, so those already set for the
  // window remain.
  WindowInputHooks hooks = window_input_hooks(GTK_WINDOW(window.widget()));
  hooks.preview_move_focus = [weak](GtkDirectionType direction) {
    Ref<TwBrowserWindow> alive = weak.lock();
    return alive && trap_focus(BrowserWindow::of(alive.get()), direction);
  };
  set_window_input_hooks(GTK_WINDOW(window.widget()), std::move(hooks));
}

// Searches the pane's model for the item's address instead of relying on the stored position,
// which goes stale when items are sorted, added or removed. Empty when the card is closed, the
// window has no active pane or the item has left the list.
std::optional<guint> QuickPreview::current_position(BrowserWindow& window) {
  QuickPreview* preview = preview_of(window);
  TwFolderPane* pane = active_pane(window);
  if (preview == nullptr || !preview->shown() || !preview->item || pane == nullptr) return std::nullopt;
  auto [found, position] =
      position_of_uri(FolderPane::of(pane).model().shown(), file_item::entry(preview->item.get()).entry.uri);
  return found ? std::optional<guint>(position) : std::nullopt;
}

void QuickPreview::open_at_focus(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  FolderPane& folder = FolderPane::of(pane);
  const std::optional<guint> focused = folder.focused_position();
  TwFileItem* item = focused ? folder.model().item(*focused) : nullptr;
  if (item == nullptr) return;
  QuickPreview* preview = &for_window(window);
  // on_location_changed compares against this pair to tell when the card no longer belongs to what
  // the window shows.
  preview->origin.emplace(window.tabs().active(), window.current_location());
  cancel_type_to_select(window);
  // Opened before show_item, so the card already counts as shown, and the layer is visible, while
  // its content is being set up.
  QuickPreviewLayer::set_open(preview->layer, true);
  show_item(window, *focused, item);
  // Keys reach the layer's controller only while the focus lies within the layer.
  gtk_widget_grab_focus(preview->card);
}

void QuickPreview::close(BrowserWindow& window) {
  QuickPreview* preview = preview_of(window);
  if (preview == nullptr || !preview->shown()) return;
  // Comes first, so that no late result can fill the card while it is being emptied.
  preview->cancel_pending();
  if (preview->pane != nullptr) gtk_widget_set_visible(GTK_WIDGET(preview->pane), FALSE);
  // Has to be read before the layer closes and the item is cleared, since current_position needs
  // both. After a move to another folder the address is usually not found, and then only the items
  // view as a whole gets the focus.
  const std::optional<guint> shown = current_position(window);
  QuickPreviewLayer::set_open(preview->layer, false);
  preview->item = {};
  preview->kind.reset();
  preview->origin.reset();
  preview->position.reset();
  preview->body_kind = BodyKind::Empty;
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(preview->room))) gtk_box_remove(preview->room, child);
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  FolderPane& folder = FolderPane::of(pane);
  folder.focus_items();
  if (shown && *shown < folder.item_count()) folder.focus_item_quietly(*shown);
}

void QuickPreview::open_shown_item(BrowserWindow& window) {
  // Read ahead of close, which forgets the item. If the item has left the list, the card closes
  // and nothing is opened.
  const std::optional<guint> position = current_position(window);
  close(window);
  TwFolderPane* pane = active_pane(window);
  if (position && pane != nullptr) FolderPane::of(pane).activate_at(*position);
}

void QuickPreview::step(BrowserWindow& window, int delta) {
  QuickPreview* preview = preview_of(window);
  TwFolderPane* pane = active_pane(window);
  if (preview == nullptr || !preview->shown() || pane == nullptr) return;
  std::optional<guint> base = current_position(window);
  // An item that was deleted or renamed while shown is no longer found, so stepping goes on from
  // the position last stored.
  if (!base) base = preview->position;
  if (!base) return;
  FolderPane& folder = FolderPane::of(pane);
  // Signed 64-bit arithmetic lets a step back from 0 become -1 and be refused; in guint it would
  // wrap to 4294967295. With 10 items, a step on from 9 gives 10 and is refused too, so the ends
  // do not wrap round.
  const std::int64_t target = std::int64_t(*base) + delta;
  if (target < 0 || target >= std::int64_t(folder.item_count())) return;
  TwFileItem* item = folder.model().item(guint(target));
  if (item == nullptr) return;
  // Selection and focus in the folder follow the preview. As this may move the keyboard focus, the
  // card takes it back at the end, or the next arrow key would miss key_pressed.
  folder.scroll_to_position(guint(target), kScrollFocus | kScrollSelect);
  show_item(window, guint(target), item);
  gtk_widget_grab_focus(preview->card);
}

void QuickPreview::scroll_content(BrowserWindow& window, guint keyval) {
  QuickPreview* preview = preview_of(window);
  if (preview == nullptr) return;
  GtkWidget* page = gtk_stack_get_visible_child(preview->body);
  if (page == nullptr) return;
  // Inner scrolled windows are asked before the ones around them.
  std::vector<GtkScrolledWindow*> scrollers;
  // Adds a scrolled window after everything below it: if A contains B, the list is B, A, and B
  // gets the key. The lambda receives itself as an argument so that it can recurse.
  auto inner_first = [&scrollers](auto& self, GtkWidget* widget) -> void {
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
      self(self, c);
      if (GTK_IS_SCROLLED_WINDOW(c)) scrollers.push_back(GTK_SCROLLED_WINDOW(c));
    }
  };
  inner_first(inner_first, page);
  // Scrolled windows on hidden pages are not mapped and are passed over.
  auto mapped = std::ranges::find_if(scrollers, [](GtkScrolledWindow* s) { return gtk_widget_get_mapped(GTK_WIDGET(s)); });
  if (mapped == scrollers.end()) return;
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(*mapped);
  const double lower = gtk_adjustment_get_lower(adjustment);
  const double upper = gtk_adjustment_get_upper(adjustment);
  const double value = gtk_adjustment_get_value(adjustment);
  const double page_size = gtk_adjustment_get_page_size(adjustment);
  double target = value;
  if (is_key(keyval, {GDK_KEY_Home, GDK_KEY_KP_Home})) target = lower;
  else if (is_key(keyval, {GDK_KEY_Page_Up, GDK_KEY_KP_Page_Up})) target = value - page_size;
  else if (is_key(keyval, {GDK_KEY_Page_Down, GDK_KEY_KP_Page_Down})) target = value + page_size;
  else if (is_key(keyval, {GDK_KEY_End, GDK_KEY_KP_End})) target = upper - page_size;
  // The value is the top edge of the view, so it can go no further than upper minus one page. With
  // range 0 to 1000, page 300 and value 600, Page Down asks for 900 and gets 700. For content
  // shorter than a page, say 200, that limit would be -100; std::max lifts it to lower, since
  // std::clamp needs its bounds in order.
  gtk_adjustment_set_value(adjustment, std::clamp(target, lower, std::max(lower, upper - page_size)));
}

// Returning true ends the key's journey; false lets it go on to the focused widget. The order of
// the tests matters, as each exception has to come before the general meaning of the same key.
bool QuickPreview::key_pressed(BrowserWindow& window, guint keyval, GdkModifierType modifiers) {
  QuickPreview* preview = preview_of(window);
  if (preview == nullptr) return false;
  // Tab passes even with modifiers held, and trap_focus then keeps the focus within the card.
  if (is_key(keyval, {GDK_KEY_Tab, GDK_KEY_ISO_Left_Tab, GDK_KEY_KP_Tab})) return false;
  // Shortcuts with Control, Alt or Super are swallowed without effect. Shift is not in the mask,
  // so Shift+Space still counts as Space.
  if ((modifiers & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK)) != 0) return true;
  if (keyval == GDK_KEY_Escape) {
    close(window);
    return true;
  }
  GtkWidget* focus = focus_inside(preview->card);
  const bool activates = is_key(keyval, {GDK_KEY_space, GDK_KEY_KP_Space, GDK_KEY_Return, GDK_KEY_KP_Enter, GDK_KEY_ISO_Enter});
  // On a focused button, Space and Enter press that button instead of closing the card or opening
  // the item.
  if (activates && (inside_type(focus, GTK_TYPE_BUTTON) || inside_type(focus, GTK_TYPE_SCALE_BUTTON))) return false;
  // A focused slider keeps the keys that move it, so Left changes its value rather than showing
  // the previous item.
  if (inside_type(focus, GTK_TYPE_RANGE) &&
      is_key(keyval, {GDK_KEY_Home, GDK_KEY_End, GDK_KEY_Left, GDK_KEY_Right, GDK_KEY_Up, GDK_KEY_Down, GDK_KEY_Page_Up,
                      GDK_KEY_Page_Down, GDK_KEY_KP_Home, GDK_KEY_KP_End, GDK_KEY_KP_Left, GDK_KEY_KP_Right,
                      GDK_KEY_KP_Up, GDK_KEY_KP_Down, GDK_KEY_KP_Page_Up, GDK_KEY_KP_Page_Down}))
    return false;
  if (is_key(keyval, {GDK_KEY_space, GDK_KEY_KP_Space})) {
    close(window);
  } else if (is_key(keyval, {GDK_KEY_Return, GDK_KEY_KP_Enter, GDK_KEY_ISO_Enter})) {
    open_shown_item(window);
  } else if (is_key(keyval, {GDK_KEY_Home, GDK_KEY_Page_Up, GDK_KEY_Page_Down, GDK_KEY_End, GDK_KEY_KP_Home,
                             GDK_KEY_KP_Page_Up, GDK_KEY_KP_Page_Down, GDK_KEY_KP_End})) {
    scroll_content(window, keyval);
  } else if (is_key(keyval, {GDK_KEY_Left, GDK_KEY_Up, GDK_KEY_KP_Left, GDK_KEY_KP_Up})) {
    step(window, -1);
  } else if (is_key(keyval, {GDK_KEY_Right, GDK_KEY_Down, GDK_KEY_KP_Right, GDK_KEY_KP_Down})) {
    step(window, 1);
  }
  // Keys without a meaning here are swallowed as well, so typed letters do not reach the content.
  return true;
}

bool QuickPreview::trap_focus(BrowserWindow& window, GtkDirectionType direction) {
  QuickPreview* preview = preview_of(window);
  if (preview == nullptr || !preview->shown()) return false;
  GtkWidget* card = preview->card;
  // While the card can take focus, gtk_widget_child_focus may stop at the card itself instead of
  // going on to the controls inside.
  gtk_widget_set_focusable(card, FALSE);
  const bool moved = focus_inside(card) != nullptr && gtk_widget_child_focus(card, direction);
  if (!moved) {
    // Clearing the focus makes the next search start from the edge again, which gives the wrap.
    // With a plain note in the body, Tab on the Close button finds nothing after it and comes
    // round to Open.
    gtk_window_set_focus(GTK_WINDOW(window.widget()), nullptr);
    if (!gtk_widget_child_focus(card, direction)) {
      // Nothing inside takes focus, so the card does. It must be focusable again before the grab,
      // or the grab would fail.
      gtk_widget_set_focusable(card, TRUE);
      gtk_widget_grab_focus(card);
    }
  }
  gtk_widget_set_focusable(card, TRUE);
  // Reported as handled even if no control took the focus, so that the caller does not carry it
  // out of the card.
  return true;
}

void QuickPreview::on_location_changed(BrowserWindow& window) {
  QuickPreview* preview = preview_of(window);
  if (preview == nullptr || !preview->origin) return;
  // Either a different tab or a new address in the same tab closes the card; a notice that leaves
  // both unchanged does not.
  if (preview->origin->first == window.tabs().active() && preview->origin->second == window.current_location()) return;
  close(window);
}

}  // namespace tw
