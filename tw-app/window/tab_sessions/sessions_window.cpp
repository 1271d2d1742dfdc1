/*
 * Builds the window that lists saved tab sessions and runs the action chosen for the selected one.
 * DialogParts carries the widgets strongly while the dialog is built and filled; signal handlers
 * and callbacks keep its weak form and upgrade it for each event. A press goes through run_action,
 * which looks up the session and hands it to one action function. Update, rename and delete first
 * ask in a second dialog, then send a request to the application context, whose callback rebuilds
 * the list. The row order and the shared id vector must stay in step, since a selection is
 * resolved by row index.
 */
#include "tw-app/window/tab_sessions/sessions_window.hpp"

#include <algorithm>
#include <limits>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/folder_view/columns.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/session/restore_tabs.hpp"
#include "tw-app/window/session/session_file.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

constexpr const char* kAskIcon = "tw-warning-32-color";

struct ButtonText {
  const char* label;
  const char* tooltip;
};
// Indexed by the numeric value of SessionButton, so the order here must follow the enum: entry 2
// is Replace in both. The strings are catalogue keys, translated when the buttons are made.
constexpr std::array<ButtonText, kSessionButtons> kButtons{{
    {"Open", "Open the session in a new window"},
    {"Add tabs", "Add the session's tabs to this window"},
    {"Replace", "Close this window's tabs and open the session's"},
    {"Update with current tabs", "Save this window's tabs in the session"},
    {"Rename…", "Rename the session"},
    {"Delete", "Delete the session"},
}};

// Sets `missing` on failure but does not clear it on success, so one flag can gather the result of
// several calls.
template <typename T>
Ref<T> locked(const WeakObject<T>& weak, bool& missing) {
  Ref<T> object = weak.lock();
  if (!object) missing = true;
  return object;
}

GtkWidget* label_with(const std::string& text, const char* css_class) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  // An ellipsizing label can shrink below its text's width. The list has no horizontal scrolling,
  // so a long session name would otherwise widen the window.
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_widget_add_css_class(label, css_class);
  return label;
}

// Rebuilding the list destroys the row that had the focus, so the focus has to be given to the new
// selected row. Does nothing when the list is empty.
void focus_selected_row(const DialogParts& parts) {
  if (GtkListBoxRow* row = gtk_list_box_get_selected_row(parts.list.get())) gtk_widget_grab_focus(GTK_WIDGET(row));
}

// Packs what the update, rename and delete calls have in common: the asking dialog, a callback
// that shows the changed list, and the id to select. The callback holds the parts weakly, so it
// does nothing if the sessions dialog has gone by the time it runs.
TabSessionRequest request_for(TwDialog* asking, const DialogParts& parts, std::optional<std::string> select) {
  return TabSessionRequest{WeakObject<TwDialog>(asking),
                           [weak = parts.downgrade()](const std::optional<std::string>& id) {
                             auto alive = weak.upgrade();
                             if (!alive) return;
                             // The rebuild comes first because it chooses the row that then takes
                             // the focus.
                             refresh_tab_sessions_list(*alive, id);
                             focus_selected_row(*alive);
                           },
                           std::move(select)};
}

// Answers of an asking dialog until it closes: each press of its first button starts `change`
// with the dialog held busy; the service's completion closes it or shows the error.
void ask_until_closed(TwDialog* asking, unsigned accept, std::function<void(TwDialog*)> change) {
  Dialog::of(asking).run([weak = WeakObject<TwDialog>(asking), accept, change](Answer answer) {
    // Another answer, such as Cancel, returns before the call at the end, so the dialog is not
    // armed again.
    if (answer != accept) return;
    Ref<TwDialog> alive = weak.lock();
    if (!alive) return;
    // The response number doubles as the index into the dialog's buttons. GTK returns null for a
    // button without a label, hence the fallback to empty text below.
    const char* label = gtk_button_get_label(Dialog::of(alive.get()).buttons()[accept]);
    // The task takes its own copy of `change`, as the same function is needed again for the next
    // press. It locks the dialog anew, because the dialog may close before the task runs.
    Dialog::of(alive.get()).run_busy(label != nullptr ? label : "", BusyTask{[weak, change] {
      if (Ref<TwDialog> still = weak.lock()) change(still.get());
    }, nullptr});
    // Armed again for a further press, which happens when the change failed and its error is shown
    // in the dialog that stayed open.
    ask_until_closed(alive.get(), accept, change);
  });
}

// Null when the browser window is gone, so callers must test the result before they reach for the
// application context.
TwAppContext* context_of(const WeakObject<TwBrowserWindow>& window) {
  Ref<TwBrowserWindow> alive = window.lock();
  return alive ? BrowserWindow::of(alive.get()).context() : nullptr;
}

// Closes the dialog before the new window opens. The session stays valid after that, because it is
// run_action's own copy and not part of the dialog.
void open_action(const DialogParts& parts, BrowserWindow& window, const NamedSession& session) {
  Dialog::of(parts.dialog.get()).close();
  open_session_window(window, session.session);
}

// Closes the dialog only when the call reports that tabs were added. Otherwise the dialog stays
// open with the error, and another session can be picked.
void add_action(const DialogParts& parts, BrowserWindow& window, const NamedSession& session, bool replace) {
  const bool added = replace ? replace_tabs_with_session(window, session.session) : add_session_tabs(window, session.session);
  if (added) return Dialog::of(parts.dialog.get()).close();
  Dialog::of(parts.dialog.get()).end_busy_with_error(translate("None of the session's folders could be opened."));
}

void update_action(const DialogParts& parts, BrowserWindow& window, const NamedSession& session) {
  // The tabs as they are now, not when the question is answered.
  auto record = collect_window_session(window);
  // No record means that the window has no folder tab to save, so the question is not asked at
  // all.
  if (!record) return Dialog::of(parts.dialog.get()).end_busy_with_error(translate("There are no folder tabs to save."));
  // Taken from the record that will be saved, so the number in the question matches the result. A
  // count of 1 selects the first text, which has no number; 3 gives “the 3 tabs”.
  const std::uint64_t count = record->tabs.size();
  const std::string text = fill_placeholders(
      translate_plural("Replace the tabs saved in “{name}” with the tab open in this window?",
                       "Replace the tabs saved in “{name}” with the {count} tabs open in this window?", count),
      {{"name", session.name}, {"count", std::to_string(count)}});
  TwDialog* box = Dialog::new_message_box(GTK_WINDOW(parts.dialog.get()), translate("Update session"), text, kAskIcon);
  const unsigned update = Dialog::of(box).add_response(translate("Update"), DialogButtonStyle::Accent);
  Dialog::of(box).add_cancel_button();
  // Captures the id and the collected record, not the parts or the session, so nothing here keeps
  // the sessions dialog alive while the question is open.
  ask_until_closed(box, update,
                   [weak = parts.downgrade(), id = session.id, record = std::move(*record)](TwDialog* asking) {
                     auto alive = weak.upgrade();
                     TwAppContext* context = alive ? context_of(alive->window) : nullptr;
                     if (context == nullptr) return;
                     // The id goes in twice: as the session to change and as the row to select
                     // afterwards.
                     AppContext::of(context).update_tab_session(id, record, request_for(asking, *alive, id));
                   });
  Dialog::of(box).present_focusing_default();
}

// The new name is read from the entry at each press of Rename, so after a refused name the user
// can edit the text and press again.
void rename_action(const DialogParts& parts, const NamedSession& session) {
  TwDialog* box = Dialog::create(GTK_WINDOW(parts.dialog.get()), translate("Rename session"), "");
  GtkEntry* entry = dialog_text_entry(box, translate("Session name:"), session.name);
  // GTK counts this limit in characters, not bytes, and cuts off longer input as it is typed or
  // pasted.
  gtk_entry_set_max_length(entry, static_cast<int>(kSessionNameLimit));
  const unsigned rename = Dialog::of(box).add_response(translate("Rename"), DialogButtonStyle::Accent);
  Dialog::of(box).add_cancel_button();
  // The entry is captured as a plain pointer. It is read only inside `change`, which
  // ask_until_closed calls while it holds a reference to the asking dialog.
  ask_until_closed(box, rename, [weak = parts.downgrade(), id = session.id, entry](TwDialog* asking) {
    auto alive = weak.upgrade();
    TwAppContext* context = alive ? context_of(alive->window) : nullptr;
    if (context == nullptr) return;
    AppContext::of(context).rename_tab_session(id, gtk_editable_get_text(GTK_EDITABLE(entry)), request_for(asking, *alive, id));
  });
  Dialog::of(box).present();
  // An end of -1 means the end of the text: the whole old name is selected, so typing replaces it.
  gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
}

void delete_action(const DialogParts& parts, const NamedSession& session) {
  const std::string text =
      translate_format("Delete the session “{name}”? Tabs that are open stay open.", {{"name", session.name}});
  TwDialog* box = Dialog::new_message_box(GTK_WINDOW(parts.dialog.get()), translate("Delete session"), text, kAskIcon);
  const unsigned remove = Dialog::of(box).add_response(translate("Delete"), DialogButtonStyle::Accent);
  Dialog::of(box).add_cancel_button();
  // Passes no id to select, since the row in question is the one going away; a refresh without an
  // id falls back to the first row.
  ask_until_closed(box, remove, [weak = parts.downgrade(), id = session.id](TwDialog* asking) {
    auto alive = weak.upgrade();
    TwAppContext* context = alive ? context_of(alive->window) : nullptr;
    if (context == nullptr) return;
    AppContext::of(context).delete_tab_session(id, request_for(asking, *alive, std::nullopt));
  });
  Dialog::of(box).present_focusing_default();
}

// Common entry of the six buttons and of row activation. The strong references taken here last
// until the action returns, so an action may close the dialog and still use its parts. Does
// nothing when the dialog, the window or the selected session is gone.
void run_action(const WeakDialogParts& weak, SessionButton which) {
  auto parts = weak.upgrade();
  if (!parts) return;
  Ref<TwBrowserWindow> window = parts->window.lock();
  auto session = parts->selected_session();
  if (!window || !session) return;
  BrowserWindow& browser = BrowserWindow::of(window.get());
  switch (which) {
    case SessionButton::Open: return open_action(*parts, browser, *session);
    case SessionButton::AddTabs: return add_action(*parts, browser, *session, false);
    case SessionButton::Replace: return add_action(*parts, browser, *session, true);
    case SessionButton::Update: return update_action(*parts, browser, *session);
    case SessionButton::Rename: return rename_action(*parts, *session);
    case SessionButton::Delete: return delete_action(*parts, *session);
  }
}

}  // namespace

// The id vector is shared, not copied, so handlers connected earlier see the ids of every later
// refresh. The window is weak in both forms and is passed on as it is.
WeakDialogParts DialogParts::downgrade() const {
  WeakDialogParts weak{WeakObject<TwDialog>(dialog.get()), window, WeakObject<GtkListBox>(list.get()), session_ids,
                       WeakObject<GtkLabel>(placeholder.get()), {}};
  for (std::size_t i = 0; i < kSessionButtons; ++i) weak.buttons[i] = WeakObject<GtkButton>(buttons[i].get());
  return weak;
}

// All or nothing: one missing widget makes the whole result empty, so a caller needs no null
// checks on the widgets. The browser window is not part of that test and must still be locked.
// Keep the result only for the length of a handler, as it holds the dialog alive.
std::optional<DialogParts> WeakDialogParts::upgrade() const {
  bool missing = false;
  DialogParts parts{locked(dialog, missing), window, locked(list, missing), session_ids, locked(placeholder, missing), {}};
  for (std::size_t i = 0; i < kSessionButtons; ++i) parts.buttons[i] = locked(buttons[i], missing);
  if (missing) return std::nullopt;
  return parts;
}

// Maps the selected row to its id by position. The range check turns a row without an id into no
// selection: with 3 ids, index 3 gives none, and so does the -1 that GTK reports for a row outside
// a list.
std::optional<std::string> DialogParts::selected_session_id() const {
  GtkListBoxRow* row = gtk_list_box_get_selected_row(list.get());
  if (row == nullptr) return std::nullopt;
  const int index = gtk_list_box_row_get_index(row);
  if (index < 0 || static_cast<std::size_t>(index) >= session_ids->size()) return std::nullopt;
  return (*session_ids)[static_cast<std::size_t>(index)];
}

// Asks the service by id on each call instead of keeping sessions in the rows, so an action works
// with the session as it is stored at that moment.
std::optional<NamedSession> DialogParts::selected_session() const {
  auto id = selected_session_id();
  TwAppContext* context = context_of(window);
  if (!id || context == nullptr) return std::nullopt;
  return AppContext::of(context).tab_session(*id);
}

// All buttons share one state, because each action needs a selected session.
void DialogParts::update_buttons() const {
  const bool selected = selected_session_id().has_value();
  for (const auto& button : buttons) gtk_widget_set_sensitive(GTK_WIDGET(button.get()), selected);
}

NamedSessions sessions_in_name_order(NamedSessions sessions) {
  // The lower-cased name is only the sort key and the names stay as they are. With “beta”,
  // “Alpha”, “ALPHA” the result is “Alpha”, “ALPHA”, “beta”: the two equal keys keep their order
  // because the sort is stable.
  std::ranges::stable_sort(sessions, {}, [](const NamedSession& s) { return location_detail::default_lower_case(s.name); });
  return sessions;
}

std::string session_detail_text(const NamedSession& session) {
  const std::uint64_t count = session.session.tabs.size();
  const std::string tabs = fill_placeholders(translate_plural("{count} tab", "{count} tabs", count),
                                             {{"count", std::to_string(count)}});
  // The stored time is unsigned but the formatter takes a signed value. Anything from 2^63 up
  // would turn negative in the cast, so it is passed as no time instead.
  const bool representable = session.saved_at < (std::uint64_t{1} << 63);
  const std::string date = format_timestamp(
      representable ? std::optional<std::int64_t>(static_cast<std::int64_t>(session.saved_at)) : std::nullopt);
  // The tab text was filled in beforehand and goes in as one piece: a count of 3 gives “3 tabs ·
  // Saved …”.
  return fill_placeholders(translate("{tabs} · Saved {date}"), {{"tabs", tabs}, {"date", date}});
}

// Only builds widgets: the id vector is empty and no handler is attached, so
// refresh_tab_sessions_list and connect_tab_sessions_dialog must follow before the window is of
// use.
DialogParts manage_tab_sessions_dialog(BrowserWindow& window) {
  TwDialog* dialog = Dialog::with_title_bar(GTK_WINDOW(window.widget()), translate("Tab sessions"),
                                            translate("Open, update, rename or delete the tab sessions you saved."));
  gtk_window_set_default_size(GTK_WINDOW(dialog), 560, -1);
  gtk_widget_add_css_class(GTK_WIDGET(dialog), "tab-sessions");

  GtkWidget* list = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_SINGLE);
  // A single click only selects, so that a session can be chosen for any of the buttons.
  // Activation, which opens the session, then takes a double click or Enter.
  gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(list), FALSE);
  gtk_widget_set_name(list, "tab-sessions-list");

  GtkWidget* placeholder =
      gtk_label_new(translate("No sessions yet. Right-click a tab and choose Tab sessions > Save current tabs as session…").c_str());
  gtk_label_set_wrap(GTK_LABEL(placeholder), TRUE);
  gtk_label_set_xalign(GTK_LABEL(placeholder), 0);
  gtk_widget_set_valign(placeholder, GTK_ALIGN_START);
  gtk_widget_set_margin_top(placeholder, 8);
  gtk_widget_set_margin_start(placeholder, 8);
  gtk_widget_set_margin_end(placeholder, 8);
  gtk_widget_add_css_class(placeholder, "dim-label");

  // List and placeholder share the scrolled area, and each refresh shows one and hides the other.
  GtkWidget* rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(rows), list);
  gtk_box_append(GTK_BOX(rows), placeholder);
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  // Equal minimum and maximum fix the height at 260, so the dialog does not change size as
  // sessions come and go; longer lists scroll.
  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroller), 260);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), 260);
  gtk_scrolled_window_set_has_frame(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_widget_set_hexpand(scroller, TRUE);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), rows);

  GtkWidget* heading = gtk_label_new(translate("Sessions:").c_str());
  gtk_label_set_xalign(GTK_LABEL(heading), 0);
  gtk_widget_add_css_class(heading, "field-label");
  gtk_label_set_mnemonic_widget(GTK_LABEL(heading), list);
  // Names the list after its heading for assistive technology. The null ends the list of labelling
  // widgets and the -1 ends the list of relations.
  gtk_accessible_update_relation(GTK_ACCESSIBLE(list), GTK_ACCESSIBLE_RELATION_LABELLED_BY, heading, nullptr, -1);

  DialogParts parts{share(dialog), WeakObject<TwBrowserWindow>(window.widget()), share(GTK_LIST_BOX(list)),
                    std::make_shared<std::vector<std::string>>(), share(GTK_LABEL(placeholder)), {}};
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_widget_set_valign(column, GTK_ALIGN_START);
  // One index picks the text and the slot in `parts.buttons`, which keeps both in SessionButton
  // order.
  for (std::size_t i = 0; i < kSessionButtons; ++i) {
    GtkWidget* button = gtk_button_new_with_label(translate(kButtons[i].label).c_str());
    gtk_widget_add_css_class(button, "bordered");
    gtk_widget_add_css_class(button, "dialog-button");
    tw::set_tooltip_text(button, translate(kButtons[i].tooltip).c_str());
    gtk_box_append(GTK_BOX(column), button);
    parts.buttons[i] = share(GTK_BUTTON(button));
  }
  GtkWidget* side = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_box_append(GTK_BOX(side), scroller);
  gtk_box_append(GTK_BOX(side), column);
  GtkWidget* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_box_append(GTK_BOX(body), heading);
  gtk_box_append(GTK_BOX(body), side);
  Dialog::of(dialog).append_body(body);
  // The first response added to this dialog; connect_tab_sessions_dialog recognises it as answer
  // 0. Another response added ahead of it would shift that number.
  Dialog::of(dialog).add_response(translate("Close"), DialogButtonStyle::Bordered);
  return parts;
}

// Leaves the old rows in place when the browser window is gone, since the service is reached
// through it.
void refresh_tab_sessions_list(const DialogParts& parts, const std::optional<std::string>& select) {
  TwAppContext* context = context_of(parts.window);
  if (context == nullptr) return;
  const NamedSessions sessions = sessions_in_name_order(*AppContext::of(context).tab_sessions());
  GtkListBox* list = parts.list.get();
  gtk_list_box_remove_all(list);
  // Emptied in place, not replaced by a new vector, because the weak parts in the handlers point
  // to this same one.
  parts.session_ids->clear();
  GtkListBoxRow* wanted = nullptr;
  for (const NamedSession& session : sessions) {
    const std::string detail = session_detail_text(session);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_widget_set_margin_top(box, 6);
    gtk_widget_set_margin_bottom(box, 6);
    gtk_widget_set_margin_start(box, 8);
    gtk_widget_set_margin_end(box, 8);
    gtk_box_append(GTK_BOX(box), label_with(session.name, "heading"));
    gtk_box_append(GTK_BOX(box), label_with(detail, "dim-label"));
    GtkWidget* row = gtk_list_box_row_new();
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), box);
    // Read out as one phrase for the row, in place of two separate labels.
    const std::string accessible = session.name + ", " + detail;
    gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, accessible.c_str(), -1);
    gtk_list_box_append(list, row);
    // One id for each appended row, in the same order; selected_session_id depends on it.
    parts.session_ids->push_back(session.id);
    if (select && session.id == *select) wanted = GTK_LIST_BOX_ROW(row);
  }
  gtk_widget_set_visible(GTK_WIDGET(list), !sessions.empty());
  gtk_widget_set_visible(GTK_WIDGET(parts.placeholder.get()), sessions.empty());
  // Covers both no requested id and an id that is not in the list. With no rows this is still
  // null, and selecting null clears the selection.
  if (wanted == nullptr) wanted = gtk_list_box_get_row_at_index(list, 0);
  gtk_list_box_select_row(list, wanted);
  // Called directly because the first refresh runs before the selection signal is connected.
  parts.update_buttons();
}

void connect_tab_sessions_dialog(const DialogParts& parts) {
  // Strong parts inside a handler would form a cycle, with the list owning the handler and the
  // handler owning the list, and the dialog would not be freed. Each handler gets its own heap
  // copy, deleted by GLib when the signal is disconnected.
  const WeakDialogParts weak = parts.downgrade();
  g_signal_connect_data(parts.list.get(), "selected-rows-changed",
                        G_CALLBACK(+[](GtkListBox*, gpointer data) {
                          if (auto alive = static_cast<WeakDialogParts*>(data)->upgrade()) alive->update_buttons();
                        }),
                        new WeakDialogParts(weak), +[](gpointer data, GClosure*) { delete static_cast<WeakDialogParts*>(data); },
                        GConnectFlags(0));
  g_signal_connect_data(parts.list.get(), "row-activated",
                        G_CALLBACK(+[](GtkListBox*, GtkListBoxRow*, gpointer data) {
                          run_action(*static_cast<WeakDialogParts*>(data), SessionButton::Open);
                        }),
                        new WeakDialogParts(weak), +[](gpointer data, GClosure*) { delete static_cast<WeakDialogParts*>(data); },
                        GConnectFlags(0));
  for (std::size_t i = 0; i < kSessionButtons; ++i) {
    struct Click {
      WeakDialogParts parts;
      SessionButton which;
    };
    g_signal_connect_data(parts.buttons[i].get(), "clicked",
                          G_CALLBACK(+[](GtkButton*, gpointer data) {
                            auto* click = static_cast<Click*>(data);
                            run_action(click->parts, click->which);
                          }),
                          new Click{weak, static_cast<SessionButton>(i)},
                          +[](gpointer data, GClosure*) { delete static_cast<Click*>(data); }, GConnectFlags(0));
  }
  Dialog::of(parts.dialog.get()).run([dialog = weak.dialog](Answer answer) {
    if (answer != 0u) return;  // closed otherwise: already destroyed
    if (Ref<TwDialog> alive = dialog.lock()) Dialog::of(alive.get()).close();
  });
}

void manage_tab_sessions(BrowserWindow& window) {
  if (!window.preferences_snapshot().named_tab_sessions) return;
  if (window.serves_file_chooser()) return;
  DialogParts parts = manage_tab_sessions_dialog(window);
  // Filled before the handlers are connected, so the selection made here runs none of them.
  refresh_tab_sessions_list(parts, std::nullopt);
  connect_tab_sessions_dialog(parts);
  // Focus starts on the first row so that the arrow keys and Enter work at once. With no sessions
  // there is no row, and the dialog is presented with its usual focus.
  if (GtkListBoxRow* first = gtk_list_box_get_row_at_index(parts.list.get(), 0)) {
    gtk_list_box_select_row(parts.list.get(), first);
    Dialog::of(parts.dialog.get()).present_with_focus(GTK_WIDGET(first));
  } else {
    Dialog::of(parts.dialog.get()).present();
  }
}

}  // namespace tw
