/*
 * Keeps forbidden characters out of a name field and shows a balloon listing them when one is
 * refused. Typing over a selection first deletes it and then inserts, so the text is saved at the
 * deletion, taken by a refused insertion and put back from an idle callback; a finished change
 * discards it. The balloon goes away after a timeout, on most other keys, or when the field is
 * unmapped. Copies of the balloon in the signal handlers share one timer id, so hiding through one
 * copy cancels a timer started through another.
 */
#include "tw-app/window/file_ops/name_balloon.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/tooltip_guard/tooltip_guard.hpp"
#include "tw-app/window/announce.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// Five seconds, counted again from the latest refusal.
constexpr guint kHideMs = 5000;
// Key values that leave the balloon up whatever modifiers are held; name_balloon_keeps looks them
// up.
constexpr guint kKeptKeys[] = {0xFFE1, 0xFFE2, 0xFFE3, 0xFFE4, 0xFFE5, 0xFFE7, 0xFFE8,
                               0xFFE9, 0xFFEA, 0xFFEB, 0xFFEC, 0xFE03, 0xFE11, 0xFF7F};

// The field's text and selection before a deletion; equal start and end stand for a bare cursor.
struct SavedEdit {
  std::string text;
  int start = 0, end = 0;
};
using RestoreCell = std::shared_ptr<std::optional<SavedEdit>>;
// True while a saved edit is put back: the old name goes in whole, even a character the field
// refuses now (a colon in a name made elsewhere).
using RestoringFlag = std::shared_ptr<bool>;

std::string character_line(bool linux_names) {
  std::string out;
  for (gunichar c : forbidden_name_characters(linux_names)) {
    if (!out.empty()) out += ' ';
    // The conversion writes at most six bytes and no terminator, so the zeroed buffer is what ends
    // the string.
    char buffer[8] = {};
    g_unichar_to_utf8(c, buffer);
    out += buffer;
  }
  return out;
}

// The length is in bytes, and a negative one means that the text ends at its null byte. With "a:b"
// and length 3 the colon is found under the longer list, while under linux_names the text passes.
bool name_has_refused_character(const char* text, int length, bool linux_names) {
  const auto forbidden = forbidden_name_characters(linux_names);
  const char* end = length < 0 ? text + std::strlen(text) : text + length;
  for (const char* p = text; p < end; p = g_utf8_next_char(p))
    if (std::ranges::find(forbidden, g_utf8_get_char(p)) != forbidden.end()) return true;
  return false;
}

// Each signal connection frees its own data, so each needs its own heap copy; copied shared
// pointers still lead to the same cell.
template <class T>
T* heap_copy(const T& value) {
  return new T(value);
}

struct Insert {
  NameBalloon balloon;
  RestoreCell restore;
  RestoringFlag restoring;
};

struct Back {
  WeakObject<GtkEditable> editable;
  SavedEdit point;
  RestoringFlag restoring;
};

// Setting the text emits insert-text again, hence the flag around it. The selection is set
// afterwards, because new text does not keep the old one.
gboolean restore_text(gpointer data) {
  auto* back = static_cast<Back*>(data);
  if (Ref<GtkEditable> e = back->editable.lock()) {
    *back->restoring = true;
    gtk_editable_set_text(e.get(), back->point.text.c_str());
    gtk_editable_select_region(e.get(), back->point.start, back->point.end);
    *back->restoring = false;
  } else {
    g_debug("Failed to upgrade `text`");
  }
  return G_SOURCE_REMOVE;
}

void on_insert_text(GtkEditable* e, const char* text, int length, int*, gpointer data) {
  auto* insert = static_cast<Insert*>(data);
  if (*insert->restoring || !name_has_refused_character(text, length, linux_name_characters_flag())) return;
  // Stops the field's default handler, which would do the insertion.
  g_signal_stop_emission_by_name(e, "insert-text");
  show_name_balloon(insert->balloon);
  // A replaced selection comes back once the refused insertion has unwound.
  if (std::optional<SavedEdit> point = std::exchange(*insert->restore, std::nullopt))
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, restore_text, new Back{WeakObject<GtkEditable>(e), std::move(*point), insert->restoring},
                    +[](gpointer d) { delete static_cast<Back*>(d); });
}

}  // namespace

std::vector<gunichar> forbidden_name_characters(bool linux_names) {
  if (linux_names) return {U'\\', U'/'};
  return {U'\\', U'/', U':', U'*', U'?', U'"', U'<', U'>', U'|'};
}

// Tells whether a key press leaves the balloon up. A plain colon does while colons are forbidden,
// since its insertion would only show the balloon again; a plain letter does not. With Ctrl or Alt
// held the character is not looked at, and only the key table counts.
bool name_balloon_keeps(guint keyval, GdkModifierType state, bool linux_names) {
  if ((state & (GDK_CONTROL_MASK | GDK_ALT_MASK)) == 0) {
    const gunichar c = gdk_keyval_to_unicode(keyval);
    // Zero means that the key has no character; surrogates and values past the Unicode range are
    // no characters either.
    const bool valid = c != 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    const std::vector<gunichar> forbidden = forbidden_name_characters(linux_names);
    if (valid && std::ranges::find(forbidden, c) != forbidden.end()) return true;
  }
  return std::ranges::find(kKeptKeys, keyval) != std::end(kKeptKeys);
}

// The popover, label and timer id are shared with the original, while the field stays weakly held
// so that handlers do not keep it alive.
NameBalloon NameBalloon::clone() const {
  Ref<GtkWidget> alive = field.lock();
  return NameBalloon{WeakObject<GtkWidget>(alive.get()), popover, characters, hide_timer};
}

void hide_name_balloon(const NameBalloon& balloon) {
  // The id is cleared as it is taken, so a second hide does not remove the same source again.
  const guint id = std::exchange(*balloon.hide_timer, 0u);
  if (id != 0) g_source_remove(id);
  // Its own flag, not the field's: a field that is being hidden makes the balloon read as
  // hidden already, and it would come back with the field.
  if (balloon.popover && gtk_widget_get_visible(GTK_WIDGET(balloon.popover.get())))
    gtk_popover_popdown(balloon.popover.get());
}

// The label is filled first, since the announcement at the end reads its text back. The character
// list is chosen at each showing, so a changed setting takes effect.
void show_name_balloon(const NameBalloon& balloon) {
  gtk_label_set_text(GTK_LABEL(balloon.characters.get()), character_line(linux_name_characters_flag()).c_str());
  if (*balloon.hide_timer != 0) g_source_remove(std::exchange(*balloon.hide_timer, 0u));
  // The timeout owns this copy and frees it through its destroy callback, whether it fires or is
  // removed early.
  auto* copy = new NameBalloon(balloon.clone());
  *balloon.hide_timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kHideMs, +[](gpointer data) -> gboolean {
    auto* balloon = static_cast<NameBalloon*>(data);
    *balloon->hide_timer = 0;  // fired: nothing left to remove
    if (gtk_widget_is_visible(GTK_WIDGET(balloon->popover.get()))) gtk_popover_popdown(balloon->popover.get());
    return G_SOURCE_REMOVE;
  }, copy, +[](gpointer data) { delete static_cast<NameBalloon*>(data); });
  // A balloon already up is not popped up again; only its text, timer and announcement are
  // renewed.
  if (!gtk_widget_get_visible(GTK_WIDGET(balloon.popover.get()))) gtk_popover_popup(balloon.popover.get());
  if (Ref<GtkWidget> alive = balloon.field.lock())
    announce_to_screen_reader(alive.get(),
                              translate("A file name can't contain any of the following characters:") + " " +
                                  gtk_label_get_text(GTK_LABEL(balloon.characters.get())),
                              GTK_ACCESSIBLE_ANNOUNCEMENT_PRIORITY_HIGH);
}

NameBalloon name_error_balloon(GtkWidget* field) {
  GtkPopover* popover = GTK_POPOVER(gtk_popover_new());
  // An autohiding popover would take the input grab, and typing has to go on in the field.
  gtk_popover_set_autohide(popover, FALSE);
  gtk_widget_set_can_focus(GTK_WIDGET(popover), FALSE);
  gtk_popover_set_position(popover, GTK_POS_BOTTOM);
  gtk_widget_add_css_class(GTK_WIDGET(popover), "name-balloon");
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  GtkWidget* message = gtk_label_new(translate("A file name can't contain any of the following characters:").c_str());
  gtk_label_set_xalign(GTK_LABEL(message), 0);
  gtk_box_append(GTK_BOX(box), message);
  GtkWidget* characters = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(characters), 0);
  gtk_widget_add_css_class(characters, "name-balloon-characters");
  gtk_box_append(GTK_BOX(box), characters);
  gtk_popover_set_child(popover, box);
  gtk_widget_set_parent(GTK_WIDGET(popover), field);
  TooltipGuard::attach(popover);
  NameBalloon balloon{WeakObject<GtkWidget>(field), Ref<GtkPopover>::share(popover), Ref<GtkWidget>::share(characters),
                      std::make_shared<guint>(0u)};

  // The popover was parented by hand, so it must be unparented when the field is destroyed, unless
  // that has already happened.
  g_signal_connect(field, "destroy", G_CALLBACK(+[](GtkWidget* f, gpointer data) {
    auto* p = GTK_WIDGET(data);
    if (gtk_widget_get_parent(p) == f) gtk_widget_unparent(p);
  }), popover);
  auto free_balloon = GClosureNotify(+[](gpointer data, GClosure*) { delete static_cast<NameBalloon*>(data); });
  g_signal_connect_data(field, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer data) { hide_name_balloon(*static_cast<NameBalloon*>(data)); }),
                        new NameBalloon(balloon.clone()), free_balloon, GConnectFlags(0));
  GtkEventController* keys = gtk_event_controller_key_new();
  // The capture phase sees the key before the text widget inside the field can consume it.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect_data(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) -> gboolean {
    if (!name_balloon_keeps(keyval, state, linux_name_characters_flag())) hide_name_balloon(*static_cast<NameBalloon*>(data));
    return FALSE;  // the key always goes on to the field
  }), new NameBalloon(balloon.clone()), free_balloon, GConnectFlags(0));
  gtk_widget_add_controller(field, keys);

  // Without a GtkText delegate nothing is filtered; the caller still gets a balloon it can show
  // and hide.
  GtkEditable* delegate = GTK_IS_EDITABLE(field) ? gtk_editable_get_delegate(GTK_EDITABLE(field)) : nullptr;
  if (delegate == nullptr || !GTK_IS_TEXT(delegate)) return balloon;
  auto restore = std::make_shared<std::optional<SavedEdit>>();
  auto restoring = std::make_shared<bool>(false);
  auto free_cell = GClosureNotify(+[](gpointer data, GClosure*) { delete static_cast<RestoreCell*>(data); });
  // Runs before the text is removed. With "notes" selected from 0 to 5, typing a colon saves that
  // text and range here, then the refused insertion schedules their return.
  g_signal_connect_data(delegate, "delete-text", G_CALLBACK(+[](GtkEditable* e, int, int, gpointer data) {
    auto& cell = **static_cast<RestoreCell*>(data);
    // The first deletion of an edit holds the state to go back to; later ones must not overwrite
    // it.
    if (cell) return;
    int start = 0;
    int end = 0;
    if (!gtk_editable_get_selection_bounds(e, &start, &end)) start = end = gtk_editable_get_position(e);
    cell.emplace();
    cell->text = gtk_editable_get_text(e);
    cell->start = start;
    cell->end = end;
  }), heap_copy(restore), free_cell, GConnectFlags(0));
  g_signal_connect_data(delegate, "insert-text", G_CALLBACK(on_insert_text), new Insert{balloon.clone(), restore, restoring},
                        GClosureNotify(+[](gpointer data, GClosure*) { delete static_cast<Insert*>(data); }), GConnectFlags(0));
  // Once a change has gone through, the saved text is out of date, and a later refusal must not
  // bring it back.
  g_signal_connect_data(delegate, "changed", G_CALLBACK(+[](GtkEditable*, gpointer data) {
    static_cast<RestoreCell*>(data)->get()->reset();
  }), heap_copy(restore), free_cell, GConnectFlags(0));
  return balloon;
}

}  // namespace tw
