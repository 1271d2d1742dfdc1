/*
 * Builds a box that shows a location either as crumb buttons or as an editable entry, the two
 * pages of one GtkStack. The name of the visible page is the only record of the mode: is_editing
 * reads it, and on_page_changed swaps the icon and the clear button when it changes. show_location
 * rebuilds the crumbs for each new place, while opening a place is left to "win." actions that
 * carry the address as their parameter. The template has to be set up before its children are
 * used. The popovers are let go in dispose, the plain C++ data in finalize.
 */
#include "tw-app/window/address_bar/address_bar.hpp"

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/icons/glyph_widget.hpp"
#include "tw-app/window/address_bar/crumb_strip.hpp"
#include "tw-app/window/address_bar/protocol_popover.hpp"
#include "tw-app/window/address_bar/suggestions.hpp"
#include "tw-app/window/folder_pane/pointer_triggers.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"

struct _TwAddressBar {
  GtkBox parent_instance;
  GtkWidget* icon;
  GtkStack* stack;
  TwCrumbStrip* crumbs;
  GtkEntry* entry;
  GtkWidget* clear_button;
  GtkWidget* edit_button;
  // Makes the entry the resting page: show_text goes back to it, and losing the focus no longer
  // leaves it.
  bool keep_editable;
  // Raised by write_text around its own change. build_suggestions is given the address of this
  // field, so it has to stay a member of the instance.
  bool quiet;
  // Owned by the bar; finalize frees it.
  tw::SuggestionState* suggestions;
  GtkPopover* protocol_popover;
  // The crumbs before the built ones: only the « menu shows them, built when it opens.
  std::vector<tw::Crumb>* earlier;
};

G_DEFINE_FINAL_TYPE(TwAddressBar, tw_address_bar, GTK_TYPE_BOX)

namespace {

// More crumbs than any strip can show would cost a widget, a tooltip and a measure each.
constexpr std::size_t kBuiltCrumbLimit = 64;

// The names have to match the stack's pages in the template, and is_editing compares against
// "entry".
const char* mode_name(tw::AddressMode mode) { return mode == tw::AddressMode::Entry ? "entry" : "crumbs"; }

void set_mode(TwAddressBar* bar, tw::AddressMode mode) { gtk_stack_set_visible_child_name(bar->stack, mode_name(mode)); }

// The entry emits its change signals inside the set call, so a handler that tests quiet sees it
// raised; lowering it any later would also hide what the user types.
void write_text(TwAddressBar* bar, const char* text) {
  bar->quiet = true;
  gtk_editable_set_text(GTK_EDITABLE(bar->entry), text);
  bar->quiet = false;
}

// The switch has no default, so a compiler can warn about an icon without a glyph; a value that
// matches no case ends up with the monitor.
const char* icon_glyph(tw::LocationIcon icon) {
  switch (icon) {
    case tw::LocationIcon::Settings: return "Settings";
    case tw::LocationIcon::Network: return "GlobeDesktop";
    case tw::LocationIcon::Home: return "Home";
    case tw::LocationIcon::Picture: return "Picture";
    case tw::LocationIcon::TVMonitor: break;
  }
  return "TVMonitor";
}

// The result is dropped: when no ancestor offers the action, nothing happens.
void activate_action(GtkWidget* widget, const char* name, GVariant* parameter) {
  gtk_widget_activate_action_variant(widget, name, parameter);
}

// A divider opens the subfolders of the crumb before it, with the one after it marked.
GtkWidget* divider_label(bool end, const std::string& folder, const std::string& next) {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_widget_add_css_class(label, "crumb-divider");
  if (end) gtk_widget_add_css_class(label, "crumb-divider-end");
  g_object_set(label, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
  // Without a folder, as after a search crumb, the divider stays a bare label with no tooltip,
  // hand cursor or click.
  if (folder.empty()) return label;
  tw::set_tooltip_text(label, tw::translate("Show subfolders").c_str());
  gtk_widget_set_cursor_from_name(label, "pointer");
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_PRIMARY);
  // The handler's data is one variant of folder and next folder. g_variant_ref_sink makes the
  // closure its owner and the destroy notify drops it with the gesture, so every click can pass
  // the same variant again.
  g_signal_connect_data(click, "released", G_CALLBACK(+[](GtkGestureClick* gesture, int, double, double, gpointer data) {
    // Claiming the press cancels the bar's own click gesture further up, which would otherwise
    // start editing.
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    activate_action(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)), "win.crumb-subfolders",
                    static_cast<GVariant*>(data));
  }), g_variant_ref_sink(g_variant_new("(ss)", folder.c_str(), next.c_str())),
                        GClosureNotify(+[](gpointer data, GClosure*) { g_variant_unref(static_cast<GVariant*>(data)); }),
                        GConnectFlags(0));
  gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(click));
  return label;
}

// Down on a crumb opens its subfolders, the next crumb's folder marked.
void add_crumb_down_key(GtkWidget* button, const std::string& folder, const std::string& next) {
  // Gives the keyboard what a click on the divider gives the pointer, with the same action and
  // parameter pair, since the divider itself takes no focus.
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect_data(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey* controller, guint keyval, guint,
                                                            GdkModifierType state, gpointer data) -> gboolean {
    if (keyval != GDK_KEY_Down && keyval != GDK_KEY_KP_Down) return FALSE;
    if (state & GDK_MODIFIER_MASK) return FALSE;
    activate_action(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)), "win.crumb-subfolders",
                    static_cast<GVariant*>(data));
    // Taken, so that GTK does not also move the focus down.
    return TRUE;
  }), g_variant_ref_sink(g_variant_new("(ss)", folder.c_str(), next.c_str())),
                        GClosureNotify(+[](gpointer data, GClosure*) { g_variant_unref(static_cast<GVariant*>(data)); }),
                        GConnectFlags(0));
  gtk_widget_add_controller(button, keys);
}

// Ctrl, Shift or both on a crumb open it in a new tab or window instead of here.
void add_modifier_click_open(GtkWidget* widget, const std::string& address) {
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_PRIMARY);
  // The capture phase puts this ahead of handlers in the bubble phase. The claim below then
  // cancels the button's own click, so a click with Ctrl or Shift does not also go to the address
  // here.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
  // The closure owns a copy of the address, because the caller's string may be gone by the time of
  // a click.
  g_signal_connect_data(
      click, "released",
      G_CALLBACK(+[](GtkGestureClick* gesture, int, double x, double y, gpointer data) {
        GtkWidget* target = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
        GdkModifierType state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture));
        const bool ctrl = state & GDK_CONTROL_MASK;
        const bool shift = state & GDK_SHIFT_MASK;
        // Ctrl with Shift gives win.open-tab, Ctrl alone win.open-tab-background and Shift alone
        // win.open-window. A plain click gives null and is left unclaimed for the button.
        const char* action = ctrl && shift ? "win.open-tab" : ctrl ? "win.open-tab-background" : shift ? "win.open-window" : nullptr;
        // The pointer can leave the button before the release; such a press opens nothing.
        if (action == nullptr || !gtk_widget_contains(target, x, y)) return;
        gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
        activate_action(target, action, g_variant_new_string(static_cast<const char*>(data)));
      }),
      g_strdup(address.c_str()), GClosureNotify(+[](gpointer data, GClosure*) { g_free(data); }), GConnectFlags(0));
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(click));
}

// Moves the focus one step through the buttons that the strip shows, root or overflow button
// included. Keys other than Left and Right, and those with a modifier held, are passed on.
gboolean move_crumb_focus(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state, gpointer) {
  int step = 0;
  if (keyval == GDK_KEY_Left || keyval == GDK_KEY_KP_Left) step = -1;
  else if (keyval == GDK_KEY_Right || keyval == GDK_KEY_KP_Right) step = 1;
  if (step == 0) return FALSE;
  if (state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK)) return FALSE;
  auto* strip = TW_CRUMB_STRIP(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
  std::vector<GtkWidget*> buttons = tw::CrumbStrip::visible_buttons(strip);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (!gtk_widget_has_focus(buttons[i])) continue;
    // Clamped at both ends: with four buttons, Right on index 3 stays at 3 and Left on index 0
    // stays at 0. The key still counts as taken there, so the focus does not leave the strip. The
    // size is at least 1 inside the loop, so the subtraction cannot wrap.
    std::size_t next = step < 0 ? (i == 0 ? 0 : i - 1) : std::min(i + 1, buttons.size() - 1);
    gtk_widget_grab_focus(buttons[next]);
    return TRUE;
  }
  return FALSE;
}

// Runs on each page change and once by hand from init. The icon belongs to the crumbs and the
// clear button to the entry, so exactly one of them is visible.
void on_page_changed(GtkStack*, GParamSpec*, gpointer data) {
  auto* bar = TW_ADDRESS_BAR(data);
  const bool editing = tw::AddressBar::is_editing(bar);
  gtk_widget_set_visible(bar->icon, !editing);
  gtk_widget_set_visible(bar->clear_button, editing);
}

}  // namespace

static void tw_address_bar_init(TwAddressBar* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  // Creates and binds the children named in class_init; the pointers used below are null before
  // it.
  gtk_widget_init_template(widget);
  tw::translate_template_tree(widget, "address-bar.ui");
  // The place icon asks the user's Explorer pictures for their address-bar pictures.
  tw::show_glyph_icon(GTK_IMAGE(self->icon), 58, 16, {tw::ExplorerIconRole::Location, {}});
  gtk_button_set_child(GTK_BUTTON(self->clear_button), tw::new_glyph_image("Cancel", 12));
  // Writes without raising quiet, unlike write_text, so listeners take the clearing for an edit by
  // the user. The focus then returns to the entry, ready for typing.
  g_signal_connect_swapped(self->clear_button, "clicked", G_CALLBACK(+[](TwAddressBar* bar) {
    gtk_editable_set_text(GTK_EDITABLE(bar->entry), "");
    gtk_entry_grab_focus_without_selecting(bar->entry);
  }), self);
  gtk_button_set_child(GTK_BUTTON(self->edit_button), tw::new_glyph_image("ChevronDown", 12));
  gtk_actionable_set_action_name(GTK_ACTIONABLE(self->edit_button), "win.address-history");

  // The strip makes this button and the overflow button in its own init, so both exist as soon as
  // the template does. They hold only a picture, hence the accessible labels for screen readers.
  GtkWidget* root = tw::CrumbStrip::root_button(self->crumbs);
  gtk_button_set_child(GTK_BUTTON(root), tw::new_glyph_image("ChevronRight16", 12));
  gtk_accessible_update_property(GTK_ACCESSIBLE(root), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 tw::translate("Show locations").c_str(), -1);
  GtkWidget* overflow = tw::CrumbStrip::overflow_button(self->crumbs);
  gtk_button_set_child(GTK_BUTTON(overflow), tw::new_glyph_image("ChevronDoubleLeft16", 12));
  gtk_accessible_update_property(GTK_ACCESSIBLE(overflow), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 tw::translate("Show earlier folders").c_str(), -1);

  g_signal_connect(self->stack, "notify::visible-child-name", G_CALLBACK(on_page_changed), self);

  // A click on the icon or the empty space after the crumbs starts editing.
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_PRIMARY);
  g_signal_connect(click, "released", G_CALLBACK(+[](GtkGestureClick* gesture, int, double, double, gpointer data) {
    auto* bar = TW_ADDRESS_BAR(data);
    // While the entry is shown, clicks belong to it and the gesture stays unclaimed.
    if (tw::AddressBar::is_editing(bar)) return;
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    activate_action(GTK_WIDGET(bar), "win.location", nullptr);
  }), self);
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(click));

  GtkEventController* focus = gtk_event_controller_focus_new();
  g_signal_connect(focus, "leave", G_CALLBACK(+[](GtkEventControllerFocus*, gpointer data) {
    auto* bar = TW_ADDRESS_BAR(data);
    // Only the page is switched back; the entry keeps whatever text it held.
    if (tw::AddressBar::is_editing(bar) && !bar->keep_editable) set_mode(bar, tw::AddressMode::Crumbs);
  }), self);
  gtk_widget_add_controller(GTK_WIDGET(self->entry), focus);

  GtkEventController* keys = gtk_event_controller_key_new();
  // The handler sits on the strip rather than on each crumb, so it outlives the buttons that
  // show_location replaces.
  g_signal_connect(keys, "key-pressed", G_CALLBACK(move_crumb_focus), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(self->crumbs), keys);

  GMenu* extra = g_menu_new();
  g_menu_append(extra, tw::translate("Keep address editable").c_str(), "win.editable-location");
  g_menu_append(extra, tw::translate("Show full path").c_str(), "win.show-full-path");
  gtk_entry_set_extra_menu(self->entry, G_MENU_MODEL(extra));
  // The entry holds its own reference to the menu.
  g_object_unref(extra);

  self->suggestions = tw::build_suggestions(widget, GTK_WIDGET(self->stack), self->entry, &self->quiet);
  self->protocol_popover = tw::build_protocol_popover(widget, self->entry);

  // GObject hands out zeroed memory and runs no C++ constructors, so the vector lives behind a
  // pointer that is created here and deleted in finalize.
  self->earlier = new std::vector<tw::Crumb>();
  set_mode(self, tw::AddressMode::Crumbs);
  // The stack sends no notification when the crumbs are already its visible page, so the matching
  // button state is applied by hand.
  on_page_changed(self->stack, nullptr, self);
}

static void tw_address_bar_dispose(GObject* object) {
  auto* self = TW_ADDRESS_BAR(object);
  // The popovers hang on the bar outside the template.
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(self)); child != nullptr;) {
    // Fetched first, because unparenting the child cuts its link to the next sibling.
    GtkWidget* next = gtk_widget_get_next_sibling(child);
    if (GTK_IS_POPOVER(child)) gtk_widget_unparent(child);
    child = next;
  }
  self->protocol_popover = nullptr;
  // dispose can run more than once, hence the null check. The handler goes before the template
  // does, so that no page change reaches a bar that is half taken down.
  if (self->stack != nullptr) g_signal_handlers_disconnect_by_data(self->stack, self);
  gtk_widget_dispose_template(GTK_WIDGET(object), TW_TYPE_ADDRESS_BAR);
  G_OBJECT_CLASS(tw_address_bar_parent_class)->dispose(object);
}

static void tw_address_bar_finalize(GObject* object) {
  // Freed here rather than in dispose because finalize runs just once and after the last use of
  // the instance.
  tw::free_suggestions(TW_ADDRESS_BAR(object)->suggestions);
  delete TW_ADDRESS_BAR(object)->earlier;
  G_OBJECT_CLASS(tw_address_bar_parent_class)->finalize(object);
}

static void tw_address_bar_class_init(TwAddressBarClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_address_bar_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_address_bar_finalize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  gtk_widget_class_set_css_name(widget_class, "addressbar");
  // Registers the types so that GtkBuilder can find them by name when it builds the template.
  g_type_ensure(TW_TYPE_CRUMB_STRIP);
  g_type_ensure(TW_TYPE_GLYPH_IMAGE);
  gtk_widget_class_set_template_from_resource(widget_class, "/io/orvalend/Development/ui/address-bar.ui");
  // Each name below has to be both a field of the struct and an object id in the template.
  gtk_widget_class_bind_template_child(widget_class, TwAddressBar, icon);
  gtk_widget_class_bind_template_child(widget_class, TwAddressBar, stack);
  gtk_widget_class_bind_template_child(widget_class, TwAddressBar, crumbs);
  gtk_widget_class_bind_template_child(widget_class, TwAddressBar, entry);
  gtk_widget_class_bind_template_child(widget_class, TwAddressBar, clear_button);
  gtk_widget_class_bind_template_child(widget_class, TwAddressBar, edit_button);
}

namespace tw {

GtkEntry* AddressBar::entry(TwAddressBar* bar) { return bar->entry; }
TwCrumbStrip* AddressBar::crumbs(TwAddressBar* bar) { return bar->crumbs; }
GtkWidget* AddressBar::icon(TwAddressBar* bar) { return bar->icon; }
GtkWidget* AddressBar::clear_button(TwAddressBar* bar) { return bar->clear_button; }
GtkWidget* AddressBar::edit_button(TwAddressBar* bar) { return bar->edit_button; }
bool AddressBar::quiet(TwAddressBar* bar) { return bar->quiet; }
SuggestionState& AddressBar::suggestions(TwAddressBar* bar) { return *bar->suggestions; }
GtkPopover* AddressBar::protocol_popover(TwAddressBar* bar) { return bar->protocol_popover; }
bool AddressBar::keep_editable(TwAddressBar* bar) { return bar->keep_editable; }

// Unlike show_location, this replaces the text even while the user is typing, and it does not
// raise quiet.
void AddressBar::show_text(TwAddressBar* bar, const char* text) {
  gtk_editable_set_text(GTK_EDITABLE(bar->entry), text);
  set_mode(bar, bar->keep_editable ? AddressMode::Entry : AddressMode::Crumbs);
}

bool AddressBar::is_editing(TwAddressBar* bar) {
  const char* name = gtk_stack_get_visible_child_name(bar->stack);
  // A stack that shows no page has a null name, which counts as not editing.
  return name != nullptr && g_str_equal(name, "entry");
}

bool AddressBar::entry_has_focus(TwAddressBar* bar) {
  // GtkEntry passes the focus to the text widget inside it, so its focus child is asked for rather
  // than the entry itself.
  return is_editing(bar) && gtk_widget_get_focus_child(GTK_WIDGET(bar->entry)) != nullptr;
}

void AddressBar::begin_editing(TwAddressBar* bar, const char* text) {
  write_text(bar, text);
  // Comes before select_all, because a widget on a hidden stack page cannot take the focus.
  set_mode(bar, AddressMode::Entry);
  select_all(bar);
}

void AddressBar::select_all(TwAddressBar* bar) {
  gtk_widget_grab_focus(GTK_WIDGET(bar->entry));
  // An end of -1 means the end of the text.
  gtk_editable_select_region(GTK_EDITABLE(bar->entry), 0, -1);
}

void AddressBar::set_keep_editable(TwAddressBar* bar, bool keep) {
  bar->keep_editable = keep;
  // A copy is needed: show_text writes to the entry, and the pointer that the entry returns for
  // its text does not survive that. The text stays the same; the call is there to pick the page
  // for the new setting.
  const std::string current = text(bar);
  show_text(bar, current.c_str());
}

std::string AddressBar::text(TwAddressBar* bar) { return gtk_editable_get_text(GTK_EDITABLE(bar->entry)); }

void AddressBar::show_location(TwAddressBar* bar, std::span<const Crumb> crumbs, const std::string& text,
                               LocationIcon icon) {
  set_icon_image(GTK_IMAGE(bar->icon), icon_glyph(icon), 16);
  if (!entry_has_focus(bar)) write_text(bar, text.c_str());

  // Walks a list made beforehand, since unparenting changes the sibling chain. The root and
  // overflow buttons are not in it and stay.
  for (GtkWidget* child : CrumbStrip::crumb_children(bar->crumbs)) gtk_widget_unparent(child);
  GtkWidget* strip = GTK_WIDGET(bar->crumbs);
  GtkWidget* last = nullptr;
  // With 70 crumbs this is 70 - 64 = 6: crumbs 0 to 5 go into earlier and 6 to 69 get buttons.
  // With 64 or fewer it is 0 and earlier becomes empty.
  const std::size_t first_built = crumbs.size() > kBuiltCrumbLimit ? crumbs.size() - kBuiltCrumbLimit : 0;
  bar->earlier->assign(crumbs.begin(), crumbs.begin() + static_cast<std::ptrdiff_t>(first_built));
  CrumbStrip::set_has_earlier(bar->crumbs, first_built > 0);
  for (std::size_t i = first_built; i < crumbs.size(); ++i) {
    const Crumb& crumb = crumbs[i];
    // Taken from the full list, so the first built crumb still knows its parent: at index 6 it is
    // crumb 5, which has no button. A search neighbour gives an empty string, as it is no folder
    // to list or mark.
    const std::string before = i > 0 && !crumbs[i - 1].search ? crumbs[i - 1].address : std::string();
    const std::string after = i + 1 < crumbs.size() && !crumbs[i + 1].search ? crumbs[i + 1].address : std::string();
    // The divider is parented before its button, because the strip lays children out in sibling
    // order and takes a non-crumb right before a crumb for its divider.
    if (crumb.separator) gtk_widget_set_parent(divider_label(false, before, crumb.search ? std::string() : crumb.address), strip);
    // Not a crumb_button: Down on a crumb lists its subfolders instead of clicking it.
    GtkWidget* button = gtk_button_new();
    gtk_widget_add_css_class(button, "crumb");
    gtk_widget_set_focus_on_click(button, FALSE);
    // Only what the button shows: its target keeps the address as it is.
    const std::string shown_label = shown_with_visible_controls(crumb.label);
    gtk_button_set_label(GTK_BUTTON(button), shown_label.c_str());
    tw::set_tooltip_text(button, shown_with_visible_controls(crumb.title).c_str());
    // A search crumb gets the refresh action and no target, so crumb_address_at has no address to
    // give for it.
    if (crumb.search) {
      gtk_actionable_set_action_name(GTK_ACTIONABLE(button), "win.refresh");
    } else {
      gtk_actionable_set_action_name(GTK_ACTIONABLE(button), "win.go-to");
      gtk_actionable_set_action_target_value(GTK_ACTIONABLE(button), g_variant_new_string(crumb.address.c_str()));
      // Ellipsizing lowers the label's minimum width, which lets the strip squeeze the last crumb
      // when room is short.
      if (auto* label = GTK_LABEL(gtk_button_get_child(GTK_BUTTON(button)))) gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_END);
      gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                     translate_format("Go to {label}", {{"label", shown_label}}).c_str(), -1);
      // It claims the press, so the bar's own middle click (the primary selection) stays out.
      install_middle_click_open(button, crumb.address);
      add_modifier_click_open(button, crumb.address);
      add_crumb_down_key(button, crumb.address, after);
    }
    gtk_widget_set_parent(button, strip);
    last = button;
  }
  // With no crumbs last stays null, so crumbs.back() is never asked of an empty span.
  if (last != nullptr) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(last), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   translate("Current location").c_str(), -1);
    // Only a folder gets this closing divider. Being the last child and not a crumb, it has its
    // width reserved by strip_allocate.
    if (!crumbs.back().search) gtk_widget_set_parent(divider_label(true, crumbs.back().address, ""), strip);
  }
}

// The "crumb" class tells these buttons from the dividers, which are labels. Buttons that the
// strip has collapsed are included.
std::vector<GtkWidget*> AddressBar::crumb_buttons(TwAddressBar* bar) {
  std::vector<GtkWidget*> out;
  for (GtkWidget* child : CrumbStrip::crumb_children(bar->crumbs))
    if (GTK_IS_BUTTON(child) && gtk_widget_has_css_class(child, "crumb")) out.push_back(child);
  return out;
}

// The reference points at the bar's own list, whose contents the next show_location replaces.
const std::vector<Crumb>& AddressBar::earlier_crumbs(TwAddressBar* bar) { return *bar->earlier; }

// Reads the flags that strip_allocate sets, so the answer is that of the last layout; buttons just
// built count as shown until the next one.
std::vector<GtkWidget*> AddressBar::hidden_crumbs(TwAddressBar* bar) {
  std::vector<GtkWidget*> out;
  for (GtkWidget* child : crumb_buttons(bar))
    if (!gtk_widget_get_child_visible(child)) out.push_back(child);
  return out;
}

std::optional<std::string> AddressBar::crumb_address_at(TwAddressBar* bar, double x, double y) {
  if (is_editing(bar)) return std::nullopt;
  // The pick returns the deepest widget, such as the label inside a button, so the loop climbs
  // until it meets a crumb or the bar. A point on a divider or the icon ends with none.
  GtkWidget* hit = gtk_widget_pick(GTK_WIDGET(bar), x, y, GTK_PICK_DEFAULT);
  for (; hit != nullptr && hit != GTK_WIDGET(bar); hit = gtk_widget_get_parent(hit)) {
    if (!GTK_IS_BUTTON(hit) || !gtk_widget_has_css_class(hit, "crumb")) continue;
    GVariant* target = gtk_actionable_get_action_target_value(GTK_ACTIONABLE(hit));
    if (target == nullptr || !g_variant_is_of_type(target, G_VARIANT_TYPE_STRING)) return std::nullopt;
    return std::string(g_variant_get_string(target, nullptr));
  }
  return std::nullopt;
}

}  // namespace tw

namespace tw {

std::string address_copy_text(const Environment& env, std::string_view address) {
  // Stripped first, so that the title below is made from an address without a user name or
  // password.
  const std::string plain = strip_uri_credentials(address);
  std::string text = location_title(env, plain);
  if (std::string_view(plain).starts_with("smb://") && text.size() > 1 && text.ends_with('\\'))
    text.pop_back();
  return text;
}

}  // namespace tw
