// One tab of the strip: icon (or a progress ring while loading), a clipped title, an optional
// previous-version badge and a close button shown on the active, hovered or focused tab.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/progress_ring/progress_ring.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/folder_pane/pointer_triggers.hpp"
#include "tw-app/window/tab_strip/tab_menu.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// The narrowest a long title may get, counted in characters rather than pixels so that the floor
// grows with the font.
constexpr int kTitleMinChars = 7;
// Set on a tab whose icon, title and close button are not built yet.
constexpr const char* kShellKey = "tw-tab-shell";

// Seven average characters of the title's font, counted in Pango units and rounded up to
// pixels once, so a fractional character width does not grow by a pixel per character.
int title_room_min_width(GtkWidget* title) {
  PangoContext* context = gtk_widget_get_pango_context(title);
  PangoFontMetrics* metrics = pango_context_get_metrics(context, nullptr, nullptr);
  // The larger of the two averages is used, so a title made of digits gets enough room too; 64
  // bits hold the product before it is clamped.
  const std::int64_t c = std::max(pango_font_metrics_get_approximate_char_width(metrics),
                                  pango_font_metrics_get_approximate_digit_width(metrics));
  pango_font_metrics_unref(metrics);
  // Pango has 1024 units to a pixel. A character of 7680 units is 7.5 pixels wide; seven make
  // 53760 units or 52.5 pixels, and the result is 53. Rounding each character first would give 8
  // times 7, or 56. The clamp keeps the value inside the int that Pango converts from.
  const std::int64_t units = std::clamp<std::int64_t>(c * kTitleMinChars, INT32_MIN, INT32_MAX);
  const double pixels = std::ceil(pango_units_to_double(int(units)));
  if (std::isnan(pixels)) return 0;
  return int(std::clamp<double>(pixels, INT32_MIN, INT32_MAX));
}

// A narrow tab cuts its title rather than forcing the row wider.
void measure_title_room(GtkWidget* room, GtkOrientation orientation, int for_size, int* minimum, int* natural,
                        int* minimum_baseline, int* natural_baseline) {
  *minimum = *natural = 0;
  *minimum_baseline = *natural_baseline = -1;
  // The room holds one child, the title label. An empty room asks for nothing, which is why the
  // outputs are set before this return.
  GtkWidget* label = gtk_widget_get_first_child(room);
  if (label == nullptr) return;
  int child_min = 0, child_nat = 0;
  gtk_widget_measure(label, orientation, orientation == GTK_ORIENTATION_HORIZONTAL ? -1 : for_size, &child_min,
                     &child_nat, nullptr, nullptr);
  // Across, the minimum is the seven-character floor or the title's natural width if that is
  // shorter. With a floor of 53, a title of 30 pixels asks for at least 30 and one of 200 for at
  // least 53, while both still report their full width as natural. The height is taken from the
  // label unchanged.
  if (orientation == GTK_ORIENTATION_HORIZONTAL) {
    *minimum = std::min(child_nat, title_room_min_width(label));
    *natural = child_nat;
  } else {
    *minimum = child_min;
    *natural = child_nat;
  }
}

// The label gets its full natural width even when the room is narrower, and the room's hidden
// overflow cuts off the rest. With 80 pixels for a title of 200, the label is laid out at 200 and
// 80 of them show. Giving it just 80 would be less than its own minimum, since it neither wraps
// nor shortens its text.
void allocate_title_room(GtkWidget* room, int width, int height, int) {
  GtkWidget* label = gtk_widget_get_first_child(room);
  if (label == nullptr) return;
  int natural = 0;
  gtk_widget_measure(label, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
  gtk_widget_allocate(label, std::max(width, natural), height, -1, nullptr);
}

// Setting the tooltip of a shown widget asks the display where the pointer is, a round trip to
// the X server for each one; a widget not yet in a window has no tooltip to show, so its text
// is set while it is hidden.
void set_tooltip_unshown(GtkWidget* widget, const char* text) {
  // The earlier visibility is put back at the end, so a widget that was already hidden stays
  // hidden, as the close button in fill_tab does.
  const bool visible = gtk_widget_get_visible(widget);
  if (visible) gtk_widget_set_visible(widget, FALSE);
  tw::set_tooltip_text(widget, text);
  if (visible) gtk_widget_set_visible(widget, TRUE);
}

// Looks at the last child only, so the close button must stay the last thing appended to a tab. A
// shell has no children yet and gives null.
GtkWidget* close_button_of(GtkWidget* tab) {
  GtkWidget* last = gtk_widget_get_last_child(tab);
  return last != nullptr && gtk_widget_has_css_class(last, "tab-close") ? last : nullptr;
}

// Serves both real tabs and drag ghosts. It has to run before the close button is appended,
// because close_button_of expects that button at the end.
void add_snapshot_badge(GtkWidget* tab, const std::string& title, const std::string& snapshot) {
  gtk_widget_add_css_class(tab, "snapshot-tab");
  GtkWidget* badge = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_widget_set_valign(badge, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_start(badge, 10);
  gtk_widget_set_margin_end(badge, 4);
  gtk_widget_add_css_class(badge, "snapshot-tab-badge");
  set_tooltip_unshown(badge, translate_format("Previous version · {snapshot}", {{"snapshot", snapshot}}).c_str());
  gtk_box_append(GTK_BOX(badge), new_glyph_image("Clock", 12));
  gtk_box_append(GTK_BOX(badge), gtk_label_new(translate("Previous version").c_str()));
  gtk_box_append(GTK_BOX(tab), badge);
  const std::string label =
      translate_format("{title} — Previous version — {snapshot}", {{"title", title}, {"snapshot", snapshot}});
  // On a real tab this replaces the plain title that new_tab_shell set as the label, so a screen
  // reader also says that it is a previous version, and which one.
  gtk_accessible_update_property(GTK_ACCESSIBLE(tab), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}


// The id is stored in the data pointer itself, so there is nothing to allocate or free. A widget
// that was never given one reads as 0.
std::uint64_t id_of(GtkWidget* tab) { return GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(tab), "tw-tab-id")); }

// GTK looks for the action from the tab upwards, so the tab must sit below the widget that
// provides it. The "t" format reads an unsigned 64-bit value from the variable arguments, and the
// cast makes sure that exactly this type is passed.
void activate_on_tab(GtkWidget* tab, const char* action, std::uint64_t id) {
  gtk_widget_activate_action(tab, action, "t", static_cast<guint64>(id));
}

// A tab is chosen as the button goes down; the press goes on (drags and the title bar see it).
void on_primary_press(GtkGestureClick* gesture, int, double, double, gpointer) {
  GtkWidget* tab = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
  activate_on_tab(tab, "win.select-tab", id_of(tab));
}

// A middle press closes the tab on its release, unless it was dragged away meanwhile.
void add_middle_click(GtkWidget* tab) {
  install_middle_click(tab, [](GtkWidget* widget, GdkModifierType, double, double) {
    activate_on_tab(widget, "win.close-tab-by-id", id_of(widget));
  });
}

// The tab next to this one in the row, or the first or last.
GtkWidget* sibling_tab(GtkWidget* tab, guint keyval) {
  GtkWidget* row = gtk_widget_get_parent(tab);
  if (row == nullptr) return nullptr;
  // Keys that name no direction reach the default and give the tab itself, which is how space and
  // Enter select the focused tab. Left on the first tab and Right on the last give null; the row
  // does not wrap round.
  switch (keyval) {
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return gtk_widget_get_first_child(row);
    case GDK_KEY_End:
    case GDK_KEY_KP_End: return gtk_widget_get_last_child(row);
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return gtk_widget_get_prev_sibling(tab);
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return gtk_widget_get_next_sibling(tab);
    default: return tab;
  }
}

// Keys outside this list are reported as unhandled, so they go on to other handlers.
gboolean on_tab_key(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType, gpointer) {
  GtkWidget* tab = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
  switch (keyval) {
    case GDK_KEY_space:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: break;
    default: return FALSE;
  }
  // The action is sent from the current tab but carries the id of the target. At either end of the
  // row there may be no target, yet the key still counts as handled, so GTK does not use the arrow
  // to move the focus elsewhere.
  if (GtkWidget* target = sibling_tab(tab, keyval)) activate_on_tab(tab, "win.select-tab", id_of(target));
  return TRUE;
}

// The hover reaches the tab while GTK is still working out which widget lies under the
// pointer; showing or hiding the close button right then leaves GTK with a stale target, and a
// press on the button that just appeared never became a click. The button follows once GTK
// has finished.
void follow_hover_later(GtkWidget* tab, GtkStateFlags, gpointer) {
  // The marker folds a burst of state changes into one idle call, which then reads the flags as
  // they stand at that time.
  if (g_object_get_data(G_OBJECT(tab), "tw-close-pending") != nullptr) return;
  g_object_set_data(G_OBJECT(tab), "tw-close-pending", GINT_TO_POINTER(1));
  // The idle source holds its own reference to the tab and drops it when it is removed, so a tab
  // closed in the meantime is still a valid object when the callback runs. The marker is cleared
  // before the button is touched, so a state change that follows from it can schedule another
  // pass.
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      +[](gpointer data) -> gboolean {
        g_object_set_data(G_OBJECT(data), "tw-close-pending", nullptr);
        TabStrip::show_close_button_when_wanted(GTK_WIDGET(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(tab), g_object_unref);
}

// Gives null while the tab has no strip above it; both ways of opening the menu then do nothing.
GtkWidget* strip_of(GtkWidget* tab) {
  GtkWidget* strip = gtk_widget_get_ancestor(tab, TW_TYPE_TAB_STRIP);
  return strip;
}

// The tab menu at the pointer.
void on_secondary_press(GtkGestureClick* gesture, int, double x, double y, gpointer) {
  // Claiming comes first, so the gestures of other widgets lose this press whether or not a menu
  // opens.
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  GtkWidget* tab = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
  GtkWidget* strip = strip_of(tab);
  if (strip == nullptr) return;
  // The press arrives in the tab's own coordinates, but the menu is given a point in those of the
  // strip. The conversion fails when the two widgets share no common ancestor.
  graphene_point_t in = GRAPHENE_POINT_INIT(float(x), float(y)), at;
  if (!gtk_widget_compute_point(tab, strip, &in, &at)) return;
  show_tab_menu(TW_TAB_STRIP(strip), id_of(tab), at);
}

// The tab takes ownership of each controller added here. The handlers get no user data and find
// their tab through the controller or the widget argument, so the same functions serve each tab.
void add_tab_input(GtkWidget* tab) {
  GtkGesture* primary = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(primary), GDK_BUTTON_PRIMARY);
  g_signal_connect(primary, "pressed", G_CALLBACK(on_primary_press), nullptr);
  gtk_widget_add_controller(tab, GTK_EVENT_CONTROLLER(primary));
  add_middle_click(tab);
  GtkGesture* secondary = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(secondary), GDK_BUTTON_SECONDARY);
  g_signal_connect(secondary, "pressed", G_CALLBACK(on_secondary_press), nullptr);
  gtk_widget_add_controller(tab, GTK_EVENT_CONTROLLER(secondary));
  // The menu below the tab from the keyboard.
  GtkEventController* menu_keys = gtk_shortcut_controller_new();
  // Opens the same menu as the secondary press but passes no point. Without a strip it returns
  // FALSE, so the key is not swallowed.
  GtkShortcutAction* open_menu = gtk_callback_action_new(
      +[](GtkWidget* widget, GVariant*, gpointer) -> gboolean {
        GtkWidget* strip = strip_of(widget);
        if (strip == nullptr) return FALSE;
        show_tab_menu(TW_TAB_STRIP(strip), id_of(widget), std::nullopt);
        return TRUE;
      },
      nullptr, nullptr);
  // Either the Menu key or Shift+F10 runs the one action. The shortcut takes over the trigger and
  // the action, and the controller takes over the shortcut.
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(menu_keys),
      gtk_shortcut_new(gtk_alternative_trigger_new(gtk_keyval_trigger_new(GDK_KEY_Menu, GdkModifierType(0)),
                                                   gtk_keyval_trigger_new(GDK_KEY_F10, GDK_SHIFT_MASK)),
                       open_menu));
  gtk_widget_add_controller(tab, menu_keys);
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_tab_key), nullptr);
  gtk_widget_add_controller(tab, keys);
}

}  // namespace

// No wrapping or ellipsis is set, because the room around the label does the cutting. The
// tab-title class must stay, as title_of_tab finds the label by it.
GtkWidget* TabStrip::new_title_label(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  gtk_widget_add_css_class(label, "tab-title");
  return label;
}

// Searches depth first, since the label sits inside the title room and not directly in the tab.
// The class check passes over the label in the snapshot badge. A shell that has not been filled
// gives null.
GtkLabel* TabStrip::title_of_tab(GtkWidget* tab) {
  for (GtkWidget* child = gtk_widget_get_first_child(tab); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_LABEL(child) && gtk_widget_has_css_class(child, "tab-title")) return GTK_LABEL(child);
    if (GtkLabel* below = title_of_tab(child)) return below;
  }
  return nullptr;
}

// While the tab is busy the art is ignored and a progress ring stands in its place. update_tab
// later tells the two apart by the type of the widget.
GtkWidget* TabStrip::new_tab_icon(bool busy, std::uint32_t art) {
  GtkWidget* icon = nullptr;
  if (busy) {
    icon = GTK_WIDGET(ProgressRing::create(16));
    gtk_widget_set_valign(icon, GTK_ALIGN_CENTER);
  } else {
    TwArtImage* image = ArtImage::create();
    ArtImage::set_art(image, art, 16);
    icon = GTK_WIDGET(image);
  }
  gtk_widget_add_css_class(icon, "tab-icon");
  gtk_widget_set_margin_end(icon, 10);
  return icon;
}

// Runs when a tab is filled, when its active mark changes and, through follow_hover_later, after
// its state flags change. A shell has no button yet and is left alone; fill_tab makes this call
// once the button exists.
void TabStrip::show_close_button_when_wanted(GtkWidget* tab) {
  GtkWidget* button = close_button_of(tab);
  if (button == nullptr) return;
  const GtkStateFlags flags = gtk_widget_get_state_flags(tab);
  // A press takes the hover from the tab until the release; the button must stay for it,
  // or a press on it could never become a click.
  const bool visible = gtk_widget_has_css_class(tab, "active") || gtk_widget_has_css_class(tab, "tab-drag-source") ||
                       (flags & (GTK_STATE_FLAG_PRELIGHT | GTK_STATE_FLAG_FOCUS_WITHIN | GTK_STATE_FLAG_ACTIVE)) != 0;
  if (gtk_widget_get_visible(button) != visible) gtk_widget_set_visible(button, visible);
}

// Gives the tab its id, accessible texts and input but no children, so it can already be selected
// or closed before fill_tab adds the visible parts.
GtkWidget* TabStrip::new_tab_shell(const TabView& view) {
  // The role is passed at construction because it cannot be changed once the widget's accessible
  // context exists.
  GtkWidget* tab = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_HORIZONTAL, "spacing", 0,
                                           "accessible-role", GTK_ACCESSIBLE_ROLE_TAB, nullptr));
  // Only the active tab takes the focus, so the Tab key stops once in the row and the arrow keys
  // go from tab to tab. mark_active hands this on when the selection moves.
  gtk_widget_set_focusable(tab, view.active);
  if (!view.tooltip.empty()) set_tooltip_unshown(tab, view.tooltip.c_str());
  gtk_widget_add_css_class(tab, "tab");
  if (view.active) gtk_widget_add_css_class(tab, "active");
  const std::string& description = view.tooltip.empty() ? view.title : view.tooltip;
  gtk_accessible_update_property(GTK_ACCESSIBLE(tab), GTK_ACCESSIBLE_PROPERTY_LABEL, view.title.c_str(),
                                 GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description.c_str(), -1);
  gtk_accessible_update_state(GTK_ACCESSIBLE(tab), GTK_ACCESSIBLE_STATE_SELECTED, view.active, -1);
  gtk_accessible_update_state(GTK_ACCESSIBLE(tab), GTK_ACCESSIBLE_STATE_BUSY, view.busy, -1);
  g_object_set_data(G_OBJECT(tab), "tw-tab-id", GSIZE_TO_POINTER(view.id));
  g_object_set_data(G_OBJECT(tab), kShellKey, GINT_TO_POINTER(1));
  add_tab_input(tab);
  g_signal_connect(tab, "state-flags-changed", G_CALLBACK(follow_hover_later), nullptr);
  return tab;
}

// The marker means unfinished and its absence means filled, so a widget that never was a shell
// also counts as filled.
bool TabStrip::tab_is_filled(GtkWidget* tab) { return g_object_get_data(G_OBJECT(tab), kShellKey) == nullptr; }

void TabStrip::fill_tab(GtkWidget* tab, const TabView& view) {
  if (tab_is_filled(tab)) return;
  // Clearing the marker makes any later call return at once. The order of the children matters
  // from here on: the icon goes first, where update_tab replaces it, and the close button last,
  // where close_button_of looks for it.
  g_object_set_data(G_OBJECT(tab), kShellKey, nullptr);
  gtk_box_append(GTK_BOX(tab), new_tab_icon(view.busy, view.art));

  GtkWidget* room = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_hexpand(room, TRUE);
  // The custom layout lets the label be wider than the room. Without the hidden overflow the rest
  // of the title would be drawn across the badge and the close button.
  gtk_widget_set_overflow(room, GTK_OVERFLOW_HIDDEN);
  gtk_widget_add_css_class(room, "tab-title-room");
  gtk_widget_set_layout_manager(room, gtk_custom_layout_new(nullptr, measure_title_room, allocate_title_room));
  gtk_widget_set_parent(new_title_label(view.title), room);
  gtk_box_append(GTK_BOX(tab), room);

  if (view.snapshot_label) add_snapshot_badge(tab, view.title, *view.snapshot_label);

  GtkWidget* close = gtk_button_new();
  // Hidden until show_close_button_when_wanted says otherwise.
  gtk_widget_set_visible(close, FALSE);
  gtk_button_set_child(GTK_BUTTON(close), new_glyph_image("Cancel", 13));
  set_tooltip_unshown(close, translate("Close tab").c_str());
  gtk_actionable_set_action_name(GTK_ACTIONABLE(close), "win.close-tab-by-id");
  gtk_actionable_set_action_target_value(GTK_ACTIONABLE(close), g_variant_new_uint64(view.id));
  // A click leaves the keyboard focus where it was. The button can still be reached from the
  // keyboard, and focus within the tab keeps it shown.
  gtk_widget_set_focus_on_click(close, FALSE);
  gtk_widget_set_valign(close, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(close, "tab-close");
  const std::string close_label = translate_format("Close {title}", {{"title", view.title}});
  gtk_accessible_update_property(GTK_ACCESSIBLE(close), GTK_ACCESSIBLE_PROPERTY_LABEL, close_label.c_str(), -1);
  gtk_box_append(GTK_BOX(tab), close);
  // The tab may already be active or under the pointer when it is filled, and then no further
  // state change would come to show the button.
  show_close_button_when_wanted(tab);
}

GtkWidget* TabStrip::new_tab(const TabView& view) {
  GtkWidget* tab = new_tab_shell(view);
  fill_tab(tab, view);
  return tab;
}

// Makes a look-alike without id, input or actions; neither it nor its close button reacts to the
// pointer or takes the focus. It has the active look, its close button is not hidden, and it shows
// the art even when the view is busy. A missing width becomes -1, which leaves the size to the
// content.
GtkWidget* TabStrip::build_ghost_tab(const TabView& view, std::optional<int> width, const PangoFontDescription* font,
                                     int margin) {
  GtkWidget* tab = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 7);
  gtk_widget_set_size_request(tab, width.value_or(-1), -1);
  gtk_widget_set_margin_start(tab, margin);
  gtk_widget_set_margin_end(tab, margin);
  gtk_widget_set_margin_top(tab, margin);
  gtk_widget_set_margin_bottom(tab, margin);
  for (const char* css : {"tab", "active", "tab-dragging"}) gtk_widget_add_css_class(tab, css);
  gtk_widget_set_can_target(tab, FALSE);
  gtk_widget_set_focusable(tab, FALSE);
  gtk_box_append(GTK_BOX(tab), new_tab_icon(false, view.art));
  GtkWidget* room = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_hexpand(room, TRUE);
  gtk_widget_set_overflow(room, GTK_OVERFLOW_HIDDEN);
  gtk_widget_add_css_class(room, "tab-title-room");
  gtk_widget_set_layout_manager(room, gtk_custom_layout_new(nullptr, measure_title_room, allocate_title_room));
  GtkWidget* title = new_title_label(view.title);
  // Setting the font on the label itself keeps it the same wherever the ghost is placed. The
  // attribute copies the description, so the caller still owns the font, and the label holds its
  // own reference to the list, so the one made here is dropped.
  if (font != nullptr) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_font_desc_new(font));
    gtk_label_set_attributes(GTK_LABEL(title), attributes);
    pango_attr_list_unref(attributes);
  }
  gtk_widget_set_parent(title, room);
  gtk_box_append(GTK_BOX(tab), room);
  if (view.snapshot_label) add_snapshot_badge(tab, view.title, *view.snapshot_label);
  GtkWidget* close = gtk_button_new();
  gtk_button_set_child(GTK_BUTTON(close), new_glyph_image("Cancel", 13));
  gtk_widget_set_focusable(close, FALSE);
  gtk_widget_set_can_target(close, FALSE);
  gtk_widget_set_valign(close, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(close, "tab-close");
  gtk_box_append(GTK_BOX(tab), close);
  return tab;
}

// The copy belongs to the caller, who must free it with pango_font_description_free; it stays
// valid after the tab is gone. A tab without a title label gives null.
PangoFontDescription* TabStrip::title_font_of_tab(GtkWidget* tab) {
  GtkLabel* label = title_of_tab(tab);
  if (label == nullptr) return nullptr;
  PangoContext* context = gtk_widget_get_pango_context(GTK_WIDGET(label));
  const PangoFontDescription* font = context != nullptr ? pango_context_get_font_description(context) : nullptr;
  return font != nullptr ? pango_font_description_copy(font) : nullptr;
}

// Must be called for the tab that loses the selection as well as for the one that gains it, or
// both would stay focusable and be announced as selected.
void TabStrip::mark_active(GtkWidget* tab, bool active) {
  if (active)
    gtk_widget_add_css_class(tab, "active");
  else
    gtk_widget_remove_css_class(tab, "active");
  gtk_widget_set_focusable(tab, active);
  gtk_accessible_update_state(GTK_ACCESSIBLE(tab), GTK_ACCESSIBLE_STATE_SELECTED, active, -1);
  show_close_button_when_wanted(tab);
}

// Also works on a shell: with no first child there is no icon to swap, so just the active and busy
// states change.
void TabStrip::update_tab(GtkWidget* tab, const TabView& view) {
  mark_active(tab, view.active);
  GtkWidget* first = gtk_widget_get_first_child(tab);
  const bool ring = first != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(first, ProgressRing::static_type());
  // The icon is swapped only when the tab starts or stops loading. If a ring is showing and the
  // view is no longer busy, the art goes in at the front and then the ring is removed; while
  // loading goes on, the same ring stays.
  if (first != nullptr && ring != view.busy) {
    GtkWidget* icon = new_tab_icon(view.busy, view.art);
    gtk_box_insert_child_after(GTK_BOX(tab), icon, nullptr);
    gtk_box_remove(GTK_BOX(tab), first);
  }
  gtk_accessible_update_state(GTK_ACCESSIBLE(tab), GTK_ACCESSIBLE_STATE_BUSY, view.busy, -1);
}

}  // namespace tw
