// Rows and the context strip of a menu popover: built afresh on every showing and whenever a
// list is replaced, so enabled states, marks and accelerator labels are those of the moment.
#include <pango/pango.h>

#include "tw-app/icons/command_icon.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/icons/themed_icons.hpp"
#include "tw-app/theme/command_icons.hpp"
#include "tw-app/window/menu_popover/menu_popover_private.hpp"
#include "tw-app/shortcuts/shortcut_registry.hpp"
#include "tw-app/window/shortcuts_window/key_labels.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/unavailable/unavailable_reason.hpp"
#include "tw-core/integration/terminal_icon.hpp"

namespace tw {
namespace {

// Turns a menu's entries into widgets and works out whether each can be used, how it is marked and
// which accelerator it shows. build_layout is the entry point: it empties the strip and the list,
// turns the entries into a queue of row records, builds the first batch at once and leaves the
// rest to an idle source that calls build_some_rows again. Action state and enabled state are read
// from the window or application as each widget is made, so a later change shows only after a
// rebuild. Separators never become rows, so a row's index counts only the other entries.
constexpr const char* kTagClasses[] = {"tag-red",  "tag-orange", "tag-yellow", "tag-green",
                                       "tag-blue", "tag-purple", "tag-gray"};

// Serves as a spacer and as a small holder: the size is a minimum, so the box keeps its place in a
// row even with no child.
GtkWidget* empty_box(int size, const char* css_class = nullptr) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_size_request(box, size, size);
  if (css_class != nullptr) gtk_widget_add_css_class(box, css_class);
  return box;
}

// Returns null when the text does not parse as an icon, and build_row then goes on as if the entry
// had no icon. The image comes back with a floating reference, so a caller that does not put it in
// a container has to sink and drop it.
GtkWidget* app_icon_image(const std::string& text, int size) {
  GError* error = nullptr;
  GIcon* icon = g_icon_new_for_string(text.c_str(), &error);
  if (icon == nullptr) {
    g_clear_error(&error);
    return nullptr;
  }
  GtkWidget* image = gtk_image_new();
  show_themed_gicon(GTK_IMAGE(image), icon, size);
  g_object_unref(icon);
  gtk_widget_add_css_class(image, "app-icon");
  return image;
}

GtkWidget* tag_dot(TagColour colour) {
  GtkWidget* dot = GTK_WIDGET(
      g_object_new(GTK_TYPE_BOX, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
  gtk_widget_set_halign(dot, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(dot, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(dot, "tag-dot");
  // The enum value is used directly as the index, so the order of kTagClasses has to follow the
  // order of TagColour, and a new colour needs a class at the same position.
  gtk_widget_add_css_class(dot, kTagClasses[static_cast<int>(colour)]);
  return dot;
}

// The empty 16 px child alone gives the overlay its size, since overlay widgets are not measured
// by default. A 10 px check mark and a 16 px bullet therefore take the same room and are both
// centred in it.
GtkWidget* legacy_glyph_overlay(std::string_view glyph, int size, const char* css_class) {
  GtkWidget* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), empty_box(16));
  GtkWidget* image = menu_glyph(glyph, size);
  gtk_widget_set_halign(image, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(image, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(image, css_class);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), image);
  return overlay;
}

GtkWidget* plain_glyph(const MenuItem& item, int size) {
  GtkWidget* image = menu_glyph(item.glyph, size);
  if (item.mirrored) gtk_widget_add_css_class(image, "mirrored");
  if (item.accent_glyph) gtk_widget_add_css_class(image, "accent-glyph");
  return image;
}

// The command's own picture when the user gave it one, else the glyph. Only a window action
// that stands for its command asks for the picture: an entry that opens an item or a place
// (`action_icon` off) keeps the glyph.
GtkWidget* command_glyph(const MenuItem& item, int size) {
  if (item.mirrored || item.accent_glyph) return plain_glyph(item, size);
  const bool own_picture = !item.action.empty() && !item.app_action() && item.action_icon;
  return new_command_icon(item.glyph, size, own_picture ? item.action_id() : std::string_view());
}

// The preferred terminal's icon (the themed terminal icon when it names none) stands for both
// terminal entries, once its lookup has answered.
std::optional<std::string> terminal_icon_of(const MenuItem& item) {
  // Only an entry that shows an icon and runs one of the two window actions qualifies; build_row
  // asks here only when the entry has no app_icon of its own.
  if (!item.show_icon || item.app_action() ||
      !(item.is_window_action("open-in-terminal") || item.is_window_action("open-in-terminal-of")))
    return std::nullopt;
  // Until the lookup answers, the themed terminal icon stands in.
  std::optional<std::string> icon = kept_terminal_icon();
  if (!icon || icon->empty()) return std::string(kTerminalIconFallback);
  return icon;
}

// Decides the mark of an entry that follows its action. With a target the entry is one choice of
// several and is on when the state equals that target in both type and value. Without one it is a
// plain toggle and needs a boolean state. A missing group or an action without state counts as
// off.
bool state_matches(GActionGroup* group, const MenuItem& item) {
  if (group == nullptr) return false;
  const std::string id(item.action_id());
  GVariant* state = g_action_group_get_action_state(group, id.c_str());
  if (state == nullptr) return false;
  bool on = false;
  // The type test has to come before g_variant_get_boolean, which may only be called on a boolean
  // variant.
  if (item.target)
    on = g_variant_equal(state, item.target.get());
  else
    on = g_variant_is_of_type(state, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(state);
  g_variant_unref(state);
  return on;
}

// Offsets are in bytes, as Pango expects. The underline position must lie inside the label at the
// start of a UTF-8 character, because the end is found by stepping over that one character: for
// "Été" with position 0 the range is 0 to 2, as "É" takes two bytes. The bold attribute keeps its
// default range, the whole text. The list belongs to the caller, who unrefs it after setting it on
// a label.
PangoAttrList* label_attributes(bool bold, std::optional<std::size_t> underline,
                                std::string_view label) {
  PangoAttrList* attrs = pango_attr_list_new();
  if (bold) pango_attr_list_insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  if (underline) {
    PangoAttribute* u = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    u->start_index = static_cast<guint>(*underline);
    const char* at = label.data() + *underline;
    u->end_index = static_cast<guint>(g_utf8_next_char(at) - label.data());
    pango_attr_list_insert(attrs, u);
  }
  return attrs;
}

// The underline is drawn with an attribute and not with GTK's mnemonic, so an underscore in a file
// name stays visible. The label expands and so pushes the accelerator and arrow to the end of the
// row; a text that is too long loses its tail.
GtkWidget* row_label(const MenuItem& item, std::optional<std::size_t> underline) {
  // Plain text: names of files, drives and programs never become markup or mnemonics.
  GtkWidget* label = gtk_label_new(item.label.c_str());
  gtk_label_set_use_markup(GTK_LABEL(label), FALSE);
  gtk_label_set_use_underline(GTK_LABEL(label), FALSE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_widget_set_hexpand(label, TRUE);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  PangoAttrList* attrs = label_attributes(item.bold, underline, item.label);
  gtk_label_set_attributes(GTK_LABEL(label), attrs);
  pango_attr_list_unref(attrs);
  return label;
}

}  // namespace

// Looks the shortcut up by detailed action name: action "win.a" with the string target "b" gives
// "win.a::b". Only string-like targets are added, as g_variant_get_string accepts no other types;
// with any other target the bare action name is used. An entry that has no accelerator label of
// its own shows none, whatever the shortcuts say.
std::optional<std::string> shown_accel_label(const MenuItem& item) {
  if (!item.accel_label) return std::nullopt;
  std::string name = item.action;
  if (item.target && (g_variant_is_of_type(item.target.get(), G_VARIANT_TYPE_STRING) ||
                      g_variant_is_of_type(item.target.get(), G_VARIANT_TYPE_OBJECT_PATH) ||
                      g_variant_is_of_type(item.target.get(), G_VARIANT_TYPE_SIGNATURE))) {
    name += "::";
    name += g_variant_get_string(item.target.get(), nullptr);
  }
  return menu_accel_label(name, *item.accel_label);
}

// Picks the group by the action's prefix: the application for app actions, the window for "win."
// ones. Anything else is disabled, and so is every entry while the popover is not inside an
// application window, so a menu has to be parented before its rows are built.
bool MenuPopover::action_enabled(const MenuItem& item) const {
  GtkApplicationWindow* window = application_window_of(GTK_WIDGET(owner_));
  if (window == nullptr) return false;
  const std::string id(item.action_id());
  if (item.app_action()) {
    GtkApplication* app = gtk_window_get_application(GTK_WINDOW(window));
    return app != nullptr && g_action_group_get_action_enabled(G_ACTION_GROUP(app), id.c_str());
  }
  if (!item.action.starts_with("win.")) return false;
  return g_action_group_get_action_enabled(G_ACTION_GROUP(window), id.c_str());
}

// A refusal set on the entry wins even when its action is enabled.
bool MenuPopover::item_usable(const MenuItem& item) const {
  return item.availability != MenuAvailability::Refused && action_enabled(item);
}

// Meant for entries that cannot be used: it does not check that itself. The entry's own text comes
// first; a refused entry without a text falls through to the window's reason. The result is empty
// for app actions, for windows that are not browser windows and for action names that do not map
// to a WindowAction.
std::optional<std::string> MenuPopover::refusal_text(const MenuItem& item) const {
  if (item.availability == MenuAvailability::Refused && item.refusal) return item.refusal;
  // A greyed window command: its window says why.
  if (!item.action.starts_with("win.")) return std::nullopt;
  GtkApplicationWindow* window = application_window_of(GTK_WIDGET(owner_));
  TwBrowserWindow* browser = window != nullptr ? BrowserWindow::from(GTK_WINDOW(window)) : nullptr;
  const std::optional<WindowAction> action = window_action_from_name(item.action_id());
  if (browser == nullptr || !action) return std::nullopt;
  return unavailable_reason(BrowserWindow::of(browser), *action);
}

GtkWidget* strip_button(TwMenuPopover* popover, const MenuItem& item, bool usable,
                        const std::optional<std::string>& refusal) {
  GtkWidget* button = gtk_button_new();
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_widget_set_halign(column, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
  gtk_box_append(GTK_BOX(column), command_glyph(item, 18));
  GtkWidget* label = gtk_label_new(item.label.c_str());
  // The strip's buttons stay one size; the tooltip and the accessible name keep the whole label.
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 9);
  gtk_widget_add_css_class(label, "strip-label");
  gtk_box_append(GTK_BOX(column), label);
  gtk_button_set_child(GTK_BUTTON(button), column);
  tw::set_tooltip_text(button, item.label.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 item.label.c_str(), -1);
  gtk_widget_set_sensitive(button, usable);
  // The tooltip set above is replaced by one that keeps the label on its first line and puts the
  // reason below it, since the visible label may be cut short.
  if (!usable && refusal) {
    const std::string tip = item.label + "\n" + *refusal;
    tw::set_tooltip_text(button, tip.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   refusal->c_str(), -1);
  }
  // The button lives inside the popover, so a strong reference held by its handler would form a
  // cycle and keep the popover alive. The entry is copied so that a click does not depend on the
  // list the item came from.
  const WeakMenu weak(popover);
  connect(button, "clicked", [weak, entry = item](GtkButton*) {
    if (auto menu = upgrade(weak)) MenuPopover::of(menu.get()).run_item(entry);
  }).release();
  return button;
}

// Empties the strip in every case, then fills it only for a compact menu that is not a submenu.
// The box is hidden when no button was added, for example when every entry was left out.
void MenuPopover::build_strip() {
  GtkBox* box = strip();
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(box)))
    gtk_box_remove(box, child);
  bool any = false;
  if (compact_ && !is_submenu_) {
    for (const MenuItem& item : strip_items_) {
      if (item.separator) continue;
      // Kept apart from item_usable because the bare enabled state is needed twice. A
      // StripOnlyWhenEnabled entry with a disabled action disappears, while other disabled or
      // refused entries stay as greyed buttons with their reason.
      const bool enabled = action_enabled(item);
      if (item.availability == MenuAvailability::StripOnlyWhenEnabled && !enabled) continue;
      const bool usable = item.availability != MenuAvailability::Refused && enabled;
      gtk_box_append(box, strip_button(owner_, item, usable, usable ? std::nullopt : refusal_text(item)));
      any = true;
    }
  }
  gtk_widget_set_visible(GTK_WIDGET(box), any);
}

// Rebuilds strip and rows from items_ and strip_items_. The open submenu is closed first because
// it is tied to a row index that is about to lose its row. The pending idle source is removed
// before the queue is refilled, so that start_row_batches can start a new one. When it returns,
// only the first kMenuRowBatch rows are sure to exist; row_build_pending tells whether more are to
// come.
void MenuPopover::build_layout() {
  rows_stale_ = false;
  close_submenu();
  if (row_build_source_ != 0) g_source_remove(std::exchange(row_build_source_, 0));
  build_strip();

  GtkListBox* l = list();
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(l))) gtk_list_box_remove(l, child);
  // Works on a copy: accelerator labels are changed below and the entries are then moved into the
  // records, while items_ has to stay whole for the next rebuild.
  std::vector<MenuItem> entries = items_;
  // Both flags are taken over the whole menu before any row is built, because they decide which
  // columns each row reserves. Rows of a later batch thus line up with those of the first.
  has_checks_ = std::ranges::any_of(entries, [](const MenuItem& i) {
    return !i.separator && i.check != MenuCheck::None;
  });
  has_icons_ = std::ranges::any_of(entries, [](const MenuItem& i) {
    return !i.separator && (i.show_icon || i.app_icon);
  });
  // Read at most once, and only if the menu holds one of the entries below. The separate flag is
  // needed because an empty result is also a valid answer, for a menu outside a browser window;
  // those entries then show no accelerator.
  std::optional<Preferences> prefs;
  bool prefs_read = false;
  for (MenuItem& item : entries) {
    if (item.separator) continue;
    if (item.is_window_action("show-more-options") || item.is_window_action("sidebar-more-options") ||
        item.is_window_action("place-more-options")) {
      if (!prefs_read) {
        prefs = browser_preferences(GTK_WIDGET(owner_));
        prefs_read = true;
      }
      if (prefs && prefs->shift_f10_classic)
        item.accel_label = "Shift+F10";
      else
        item.accel_label.reset();
    }
  }
  // Access keys are assigned over all rows together and before any is built, so keys and
  // underlines are settled even for rows still waiting in the queue.
  std::vector<MenuItem> rows = menu_rows_of(entries);
  if (legacy_) {
    std::vector<AccessKeyLabel> labels;
    labels.reserve(rows.size());
    for (const MenuItem& r : rows) labels.push_back({r.label, r.access_key});
    access_keys_ = assign_access_keys(labels);
  } else {
    access_keys_.clear();
  }
  pending_rows_.clear();
  // A divider is remembered until the next real entry and becomes a flag on that row. For entries
  // A, separator, separator, B the rows are A with index 0 and B with index 1, and B carries a
  // single divider. A separator at the very end leaves no trace.
  bool divider = false;
  std::size_t index = 0;
  for (MenuItem& item : entries) {
    if (item.separator) {
      divider = true;
      continue;
    }
    RowRecord record;
    record.after_divider = std::exchange(divider, false);
    // The index counts entries without separators, which is how access_keys_ is matched to them. A
    // row may have no key, and a key may exist without being underlined when
    // underline_access_keys_ is off; it is still in access_keys_.
    if (legacy_ && index < access_keys_.size() && access_keys_[index] && underline_access_keys_) {
      record.underline = true;
      record.underline_position = access_keys_[index]->byte_offset;
    }
    record.entry = std::move(item);
    pending_rows_.push_back(std::move(record));
    ++index;
  }
  // Built from the back of a reversed queue, so each batch pops cheaply.
  std::ranges::reverse(pending_rows_);
  build_some_rows();
  // While the menu is opening, the remaining rows are held back and start_row_batches has to be
  // called later, or they stay in the queue.
  if (!rows_wait_for_paint_) start_row_batches();
  if (first_row_highlight_) {
    GtkListBoxRow* first = row_at(0);
    if (first != nullptr && !gtk_widget_is_sensitive(GTK_WIDGET(first)))
      gtk_widget_add_css_class(GTK_WIDGET(first), "first-row-highlight");
    else
      first_row_highlight_ = false;
  }
  // Only a menu already on screen is refitted here, since its height may have changed with the new
  // rows.
  if (gtk_widget_get_visible(GTK_WIDGET(owner_))) fit_to_monitor();
}

// Builds what is left in the queue, one batch per idle run, so a long menu does not block the main
// loop. With 250 rows, build_layout makes 100; the first idle run makes 100 more and continues,
// the second makes the last 50 and removes the source. Calling it again while a source is running
// does nothing.
void MenuPopover::start_row_batches() {
  rows_wait_for_paint_ = false;
  if (pending_rows_.empty() || row_build_source_ != 0) return;
  // The default idle priority comes after GTK's input handling and redrawing, so the menu stays
  // responsive between batches. The source owns the weak reference and deletes it through the
  // destroy notify, whether it ends by itself or is removed by build_layout.
  row_build_source_ = g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        auto menu = upgrade(*static_cast<WeakMenu*>(data));
        if (!menu) return G_SOURCE_REMOVE;
        MenuPopover& m = of(menu.get());
        m.build_some_rows();
        if (gtk_widget_get_visible(GTK_WIDGET(menu.get()))) m.fit_to_monitor();
        if (!m.pending_rows_.empty()) return G_SOURCE_CONTINUE;
        // GLib destroys the source after this return, so its id has to be forgotten here. A kept
        // id would make start_row_batches refuse to run and build_layout remove a source that no
        // longer exists.
        m.row_build_source_ = 0;
        return G_SOURCE_REMOVE;
      },
      new WeakMenu(owner_), +[](gpointer data) { delete static_cast<WeakMenu*>(data); });
}

// The queue is reversed, so its back is the next row from the top. The record is popped only after
// build_row is done, which works on a reference to it.
void MenuPopover::build_some_rows() {
  for (std::size_t n = 0; n < kMenuRowBatch && !pending_rows_.empty(); ++n) {
    build_row(pending_rows_.back());
    pending_rows_.pop_back();
  }
}

// Appends one row to the end of the list, so records have to arrive in menu order. The legacy look
// has a single slot that mark and icon compete for; the other look gives them separate columns.
// Marks, sensitivity and refusal texts are computed here, at the moment the row is made.
void MenuPopover::build_row(const RowRecord& record) {
  const MenuItem& item = record.entry;
  GtkApplicationWindow* window = application_window_of(GTK_WIDGET(owner_));
  GtkWidget* icon = nullptr;
  if (item.app_icon) icon = app_icon_image(*item.app_icon, 16);
  else if (const std::optional<std::string> terminal = terminal_icon_of(item)) icon = app_icon_image(*terminal, 16);

  bool mark_on = false;
  if (item.check == MenuCheck::Fixed) {
    mark_on = item.checked;
  } else if (item.check == MenuCheck::FromActionState && window != nullptr) {
    GActionGroup* group = G_ACTION_GROUP(window);
    if (item.app_action()) {
      GtkApplication* app = gtk_window_get_application(GTK_WINDOW(window));
      group = app != nullptr ? G_ACTION_GROUP(app) : nullptr;
    }
    mark_on = state_matches(group, item);
  }

  const std::optional<std::string> accel = shown_accel_label(item);
  GtkWidget* line = nullptr;
  if (legacy_) {
    line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* slot = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_size_request(slot, 16, 16);
    gtk_widget_set_valign(slot, GTK_ALIGN_CENTER);
    gtk_widget_add_css_class(slot, "legacy-glyph");
    GtkWidget* in_slot = nullptr;
    // First match wins in the one slot: a mark hides the icon, and an application or terminal icon
    // hides the glyph. An ordinary glyph appears only in submenus and on the share entry, so other
    // legacy rows keep an empty slot that still holds the 16 px column.
    if (mark_on)
      in_slot = item.radio ? legacy_glyph_overlay("RadioBullet", 16, "legacy-dot")
                           : legacy_glyph_overlay("CheckMark", 10, "legacy-check");
    else if (icon != nullptr)
      in_slot = icon;
    else if (item.show_icon && item.system_glyph && !item.glyph.empty())
      in_slot = legacy_glyph_overlay(item.glyph, 10, "system-menu-glyph");
    else if (item.show_icon && !item.glyph.empty() && (is_submenu_ || item.is_window_action("share")))
      in_slot = plain_glyph(item, 16);
    // An icon that lost the slot to a mark was never given a parent and still has its floating
    // reference. Sinking it and then dropping that reference frees it; without this it would leak.
    if (icon != nullptr && in_slot != icon) g_object_ref_sink(icon), g_object_unref(icon);
    if (in_slot != nullptr) gtk_box_append(GTK_BOX(slot), in_slot);
    gtk_box_append(GTK_BOX(line), slot);
    gtk_box_append(GTK_BOX(line),
                   row_label(item, record.underline ? std::optional(record.underline_position)
                                                    : std::nullopt));
    if (accel) {
      GtkWidget* a = gtk_label_new(accel->c_str());
      gtk_widget_add_css_class(a, "shortcut");
      if (item.bold) {
        PangoAttrList* attrs = label_attributes(true, std::nullopt, *accel);
        gtk_label_set_attributes(GTK_LABEL(a), attrs);
        pango_attr_list_unref(attrs);
      }
      gtk_box_append(GTK_BOX(line), a);
    }
    // The slot is added to every legacy row, with or without a submenu; only the arrow inside it
    // depends on the entry.
    GtkWidget* arrow_slot = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(arrow_slot, "legacy-arrow-slot");
    gtk_widget_set_halign(arrow_slot, GTK_ALIGN_END);
    if (!item.submenu.empty()) {
      GtkWidget* arrow = menu_glyph("ChevronRight", 16);
      gtk_widget_add_css_class(arrow, "submenu-arrow");
      gtk_box_append(GTK_BOX(arrow_slot), arrow);
    }
    gtk_box_append(GTK_BOX(line), arrow_slot);
  } else {
    line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 9);
    // The mark column exists only if some entry in the menu can be checked. Rows without a mark
    // then get a blank of the same 16 px, so that labels stay aligned.
    if (has_checks_) {
      if (mark_on) {
        GtkWidget* mark = menu_glyph(item.radio ? "RadioBullet" : "CheckMark", 16);
        gtk_widget_add_css_class(mark, "menu-mark");
        if (item.radio) gtk_widget_add_css_class(mark, "menu-dot");
        gtk_box_append(GTK_BOX(line), mark);
      } else {
        gtk_box_append(GTK_BOX(line), empty_box(16, "menu-mark-slot"));
      }
    }
    if (item.tag_colour) {
      GtkWidget* holder = empty_box(18);
      gtk_widget_set_halign(holder, GTK_ALIGN_CENTER);
      gtk_widget_set_valign(holder, GTK_ALIGN_CENTER);
      gtk_widget_set_hexpand(holder, FALSE);
      gtk_box_append(GTK_BOX(holder), tag_dot(*item.tag_colour));
      gtk_box_append(GTK_BOX(line), holder);
      // The tag dot takes the icon's place, so an icon already made is freed in the same way as in
      // the legacy branch.
      if (icon != nullptr) g_object_ref_sink(icon), g_object_unref(icon);
    } else if (icon != nullptr) {
      gtk_widget_set_size_request(icon, 18, 18);
      gtk_box_append(GTK_BOX(line), icon);
    } else if (item.show_icon && !item.glyph.empty()) {
      gtk_box_append(GTK_BOX(line), command_glyph(item, 18));
    } else if (has_icons_ || !has_checks_) {
      // Keeps an 18 px blank where an icon would be, so labels line up with rows that have one. It
      // is left out only in a menu with checks and no icons, where the mark column is the only
      // indent; a menu with neither still gets the blank.
      gtk_box_append(GTK_BOX(line), empty_box(18));
    }
    gtk_box_append(GTK_BOX(line), row_label(item, std::nullopt));
    if (accel) {
      GtkWidget* a = gtk_label_new(accel->c_str());
      gtk_widget_add_css_class(a, "shortcut");
      gtk_box_append(GTK_BOX(line), a);
    }
    if (!item.submenu.empty()) {
      GtkWidget* arrow = menu_glyph("ChevronRight", 16);
      gtk_widget_add_css_class(arrow, "submenu-arrow");
      gtk_box_append(GTK_BOX(line), arrow);
    }
  }

  const bool checkbox = item.check != MenuCheck::None;
  // The role is given at construction because GTK does not let an accessible role change once it
  // is set. It depends on whether the entry can be checked, not on whether it is checked now.
  GtkWidget* row = GTK_WIDGET(g_object_new(
      GTK_TYPE_LIST_BOX_ROW, "accessible-role",
      checkbox ? GTK_ACCESSIBLE_ROLE_MENU_ITEM_CHECKBOX : GTK_ACCESSIBLE_ROLE_MENU_ITEM, nullptr));
  gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), line);
  gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 item.label.c_str(), -1);
  if (checkbox) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_STATE_CHECKED,
                                mark_on ? GTK_ACCESSIBLE_TRISTATE_TRUE
                                        : GTK_ACCESSIBLE_TRISTATE_FALSE,
                                -1);
    if (mark_on) gtk_widget_add_css_class(row, "checked");
  }
  if (!item.submenu.empty()) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_HAS_POPUP, TRUE,
                                   -1);
    // A new row starts as collapsed, which is true because build_layout closed the submenu before
    // any row was made.
    gtk_accessible_update_state(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_STATE_EXPANDED, FALSE, -1);
  }
  const bool usable = item_usable(item);
  // An insensitive row stays in the list, so it still counts in the row indexes.
  gtk_widget_set_sensitive(row, usable);
  if (!usable)
    if (auto refusal = refusal_text(item)) {
      tw::set_tooltip_text(row, refusal->c_str());
      gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                     refusal->c_str(), -1);
    }
  // The divider is only a style class on the row below it, with no widget of its own, which keeps
  // list positions equal to the indexes used for entries and access keys.
  if (record.after_divider) gtk_widget_add_css_class(row, "after-divider");
  gtk_list_box_append(list(), row);
}

}  // namespace tw
