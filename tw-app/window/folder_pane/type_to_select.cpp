/*
 * Turns typed characters into a prefix, searches the active pane for it, and selects and reports
 * the match. Text enters through type_to_select_text, which hands it to the search box or feeds it
 * character by character to TypeToSelect::push. TypeToSelect holds only the prefix and the time of
 * the last key, so the clock and the search data come in as arguments. The window's PaneInputState
 * keeps that object, the cached name keys and the timer that clears the note. Every shown result
 * restarts the timer, and cancel_type_to_select undoes all of it but the selection.
 */
#include "tw-app/window/folder_pane/type_to_select.hpp"

#include "tw-app/folder_view/grid/grouped.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/announce.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_input.hpp"
#include "tw-app/window/group_headings/group_headings.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/status_bar/status_bar.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// Makes equal-looking text compare equal: "e" followed by a combining accent and the single code
// point "é" give the same result. g_utf8_normalize returns null for invalid UTF-8, and the text is
// then used as it is.
std::string nfc(std::string_view text) {
  char* composed = g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC);
  if (composed == nullptr) return std::string(text);
  std::string out(composed);
  g_free(composed);
  return out;
}

// Refuses the control characters below 32 and from 127 to 159; a space (32) is accepted.
bool printable(gunichar c) {
  return c >= 32 && !(c >= 127 && c <= 159);
}

std::optional<std::uint32_t> search(const TypeToSelectStart& start, std::string_view prefix,
                                    bool from_current) {
  // Keys made beforehand win over the model. With neither, as when no pane is active, nothing is
  // found.
  if (start.keys != nullptr)
    return find_item_by_prefix(start.groups ? &*start.groups : nullptr, *start.keys, prefix,
                               start.current, from_current);
  if (start.model == nullptr) return std::nullopt;
  return find_item_by_prefix(start.groups ? &*start.groups : nullptr, *start.model, prefix,
                             start.current, from_current);
}

// The position is 0 when nothing was found, which is also a real position, so callers must test
// `found` first.
TypeToSelectResult result_of(const std::string& prefix, std::optional<std::uint32_t> found,
                             bool repeated) {
  return TypeToSelectResult{prefix, found.has_value(), found.value_or(0), repeated};
}

GtkLabel* note_label(BrowserWindow& window) {
  TwStatusBar* bar = window.parts().status_bar;
  GtkLabel* label = bar != nullptr ? StatusBar::typeahead_hint(bar) : nullptr;
  // g_error ends the program, so callers use the label without a null check.
  if (label == nullptr) g_error("BrowserWindow::new builds the status bar with its note label");
  return label;
}

void set_status_note(GtkLabel* label, const std::string& text, bool missed) {
  gtk_label_set_text(label, text.c_str());
  if (!text.empty())
    announce_to_screen_reader(GTK_WIDGET(label), text, GTK_ACCESSIBLE_ANNOUNCEMENT_PRIORITY_MEDIUM);
  // The same label serves every result, so a hit has to take away the class that an earlier miss
  // left.
  if (missed)
    gtk_widget_add_css_class(GTK_WIDGET(label), "miss");
  else
    gtk_widget_remove_css_class(GTK_WIDGET(label), "miss");
}

void search_box_insert(TwSearchBox* box, std::string_view text) {
  GtkSearchEntry* entry = SearchBox::entry(box);
  if (entry == nullptr) return;
  GtkEditable* editable = GTK_EDITABLE(entry);
  gtk_widget_grab_focus(GTK_WIDGET(entry));
  int position = -1;
  // Taking the focus may select the text already there. Moving the cursor to the end drops that
  // selection, so the typed text is appended and replaces nothing: with "ab" in the box, "c" goes
  // in at 2 and the cursor ends at 3.
  gtk_editable_set_position(editable, -1);
  position = gtk_editable_get_position(editable);
  gtk_editable_insert_text(editable, text.data(), static_cast<int>(text.size()), &position);
  gtk_editable_set_position(editable, position);
}

}  // namespace

bool TypeToSelect::typing(gint64 now) const {
  // The limit is exclusive: a key exactly 1,000,000 microseconds after the last one starts a new
  // prefix. A time before the last key counts as not typing, too.
  return !prefix.empty() && last_key && now >= *last_key && now - *last_key < kTypeToSelectTimeout;
}

void TypeToSelect::forget() {
  prefix.clear();
  last_key.reset();
}

std::optional<TypeToSelectResult> TypeToSelect::push(std::string_view character,
                                                     const TypeToSelectStart& start, gint64 now) {
  if (character.empty() ||
      !g_utf8_validate(character.data(), static_cast<gssize>(character.size()), nullptr))
    return std::nullopt;
  const char* next = g_utf8_next_char(character.data());
  // Exactly one code point is accepted: for "ab" the next character starts at byte 1 of 2, so it
  // is refused. A refused character leaves the prefix and the time of the last key untouched.
  if (static_cast<std::size_t>(next - character.data()) != character.size()) return std::nullopt;
  if (!printable(g_utf8_get_char(character.data()))) return std::nullopt;
  bool from_current = false, repeated = false;
  if (typing(now)) {
    // The prefix is not lengthened here, so "a", "a", "a" stays "a" and each further key steps on
    // from the current item. Typing "b", "a" gives "ba" instead, and the current item may itself
    // be the match.
    if (nfc(prefix) == nfc(character)) {
      repeated = true;
    } else {
      // At the limit the character is dropped, but the key still counts: the search runs again
      // with the full prefix and the time is renewed.
      if (g_utf8_strlen(prefix.data(), static_cast<gssize>(prefix.size())) <
          glong(kTypeToSelectMaxPrefix))
        prefix += character;
      from_current = true;
    }
  } else {
    prefix.assign(character);
  }
  last_key = now;
  return result_of(prefix, search(start, prefix, from_current), repeated);
}

std::optional<TypeToSelectResult> TypeToSelect::backspace(const TypeToSelectStart& start,
                                                          gint64 now) {
  if (!typing(now)) {
    forget();
    return std::nullopt;
  }
  const char* end = prefix.data() + prefix.size();
  const char* last = g_utf8_find_prev_char(prefix.data(), end);
  // Cuts a whole UTF-8 character, not a byte: "né" becomes "n" though two bytes go. With no
  // earlier character the prefix becomes empty, and typing() is then false.
  prefix.resize(last != nullptr ? static_cast<std::size_t>(last - prefix.data()) : 0);
  last_key = now;
  return result_of(prefix, search(start, prefix, true), false);
}

std::string type_to_select_note(const TypeToSelectResult& result,
                                const std::optional<std::string>& name) {
  if (result.prefix.empty()) return {};
  if (result.found && name)
    return translate_format("Jump to: {prefix} — {name}",
                            {{"prefix", result.prefix}, {"name", shown_with_visible_controls(*name)}});
  return translate_format("No name starts with “{prefix}”", {{"prefix", result.prefix}});
}

TypeToSelectStart type_to_select_start(BrowserWindow& window) {
  TypeToSelectStart start;
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return start;
  FolderPane& folder = FolderPane::of(pane);
  start.model = &folder.model();
  start.current = folder.model().first_selected_position();
  PrefixKeys& cache = pane_input_state(window).prefix_keys;
  GListModel* shown = folder.model().shown();
  // The keys are rebuilt when the list reported a change or when another list is shown; a list
  // that has been destroyed locks to null and so differs too. Each key's index is its item's
  // position, so positions without an item keep an empty key.
  if (!cache.valid || cache.list.lock().get() != shown) {
    const guint count = g_list_model_get_n_items(shown);
    cache.keys.assign(count, std::nullopt);
    for (guint i = 0; i < count; ++i)
      if (TwFileItem* item = folder.model().item(i))
        cache.keys[i] = prefix_key(file_item::entry(item).entry.name);
    if (cache.list.lock().get() != shown) {
      // Expanding or closing a folder of the tree, or a new listing, moves names to other places.
      WeakObject<TwBrowserWindow> weak(window.widget());
      // The handler only marks the keys as stale; the next key press pays for the rebuild. It is
      // connected once per list, not at each rebuild, and holds the window weakly so that the list
      // does not keep it alive.
      cache.watch = connect(shown, "items-changed", [weak](GListModel*, guint, guint, guint) {
        if (Ref<TwBrowserWindow> alive = weak.lock())
          pane_input_state(BrowserWindow::of(alive.get())).prefix_keys.valid = false;
      });
      cache.list = WeakObject<GListModel>(shown);
    }
    cache.valid = true;
  }
  // Points into the window's cache, so the result is for immediate use and must not be kept past
  // the next rebuild.
  start.keys = &cache.keys;
  // The grouped grid and the details view's group headings alike hide a collapsed group's items.
  if (TwGroupedSelection* grouped = pane_grouping_part(pane)) start.groups = GroupedSelection::groups(grouped);
  return start;
}

void type_to_select_text(BrowserWindow& window, std::string_view text) {
  const Preferences prefs = window.preferences_snapshot();
  TwSearchBox* box = window.parts().search_box;
  if (prefs.type_into_search_box && box != nullptr && gtk_widget_is_sensitive(GTK_WIDGET(box)) &&
      gtk_widget_is_visible(GTK_WIDGET(box)))
    return search_box_insert(box, text);
  PaneInputState& state = pane_input_state(window);
  for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
    TwFolderPane* pane = active_pane(window);
    if (pane == nullptr || FolderPane::of(pane).item_count() == 0) continue;
    const std::string_view character(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
    // The start is fetched anew for each character, because showing the previous result may have
    // moved the selection that the search starts from.
    if (auto result =
            state.typing.push(character, type_to_select_start(window), g_get_monotonic_time()))
      show_type_to_select_result(window, *result);
  }
}

void show_type_to_select_result(BrowserWindow& window, const TypeToSelectResult& result) {
  std::optional<std::string> name;
  if (result.found)
    if (TwFolderPane* pane = active_pane(window)) {
      select_focus_scroll(pane, result.position, true);
      name = FolderPane::of(pane).model().name_at(result.position);
    }
  GtkLabel* label = note_label(window);
  if (window.preferences_snapshot().status_bar_notes)
    set_status_note(label, type_to_select_note(result, name), !result.found);
  else
    gtk_label_set_text(label, "");
  PaneInputState& state = pane_input_state(window);
  remove_window_timeout(state.typing_timer);
  state.typing_timer =
      add_window_timeout(window, guint(kTypeToSelectTimeout / 1000), [](BrowserWindow& w) {
        // The id is cleared first because this timer is the one now running: cancel_type_to_select
        // would otherwise remove it, and returning false already ends it.
        pane_input_state(w).typing_timer = 0;
        cancel_type_to_select(w);
        return false;
      });
}

void cancel_type_to_select(BrowserWindow& window) {
  PaneInputState& state = pane_input_state(window);
  state.typing.forget();
  remove_window_timeout(state.typing_timer);
  gtk_label_set_text(note_label(window), "");
}

bool type_to_select_typing(BrowserWindow& window) {
  return pane_input_state(window).typing.typing(g_get_monotonic_time());
}

void type_to_select_backspace(BrowserWindow& window) {
  PaneInputState& state = pane_input_state(window);
  // No result means that the prefix had already expired, so the timer and the note are cleared as
  // well.
  if (auto result = state.typing.backspace(type_to_select_start(window), g_get_monotonic_time()))
    show_type_to_select_result(window, *result);
  else
    cancel_type_to_select(window);
}

}  // namespace tw
