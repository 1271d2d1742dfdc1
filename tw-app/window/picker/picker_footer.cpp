/*
 * Builds the controls under a picker window's folder view and keeps them in step with the
 * selection, the current location and the chosen file type. build_picker_footer stores the widgets
 * in PickerState, where the later functions find them; a null name_field or type_list means the
 * request has no such control. Clicks and Enter go to finish_picker_request or
 * close_picker_window, while typing, selecting and finished path probes end in
 * update_picker_accept, which sets whether the accept button can be pressed. When saving, the
 * field may show a name without its extension: set_picker_name keeps the cut part in
 * hidden_suffix, and the full name has to be rebuilt with full_name_from_entry.
 */
#include "tw-app/window/picker/picker_footer.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <limits>

#include "tw-app/folder_view/model.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/picker/picker.hpp"
#include "tw-app/window/picker/picker_pieces.hpp"
#include "tw-app/window/picker/picker_request.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/plural.hpp"

namespace tw {

namespace {

// Kept untranslated, as the key that update_picker_accept hands to translate.
constexpr const char* kNoLocalPath = "Choose a folder on this computer or a connected drive.";

// Runs `then` with the window and its picker state while both exist.
template <typename F>
void with_picker(const WeakBrowser& weak, F&& then) {
  // The strong reference is held until the function returns, so the window object outlives
  // whatever `then` does, closing it included.
  Ref<TwBrowserWindow> alive = weak.lock();
  if (!alive) {
    g_debug("Failed to upgrade `window`");
    return;
  }
  BrowserWindow& window = BrowserWindow::of(alive.get());
  // The state is held in a local for the length of the call. A window without picker state runs
  // nothing.
  if (SharedPicker state = picker_state(window)) then(window, *state);
}

// A handler that captures nothing: the window comes through its weak reference. Notify
// signals carry one more argument before the data.
template <typename Handler, bool Notify = false>
void connect_weak(gpointer instance, const char* signal, BrowserWindow& window, Handler) {
  // The handler argument serves for its type alone: a new one is made at each signal, so captured
  // values would be lost.
  static_assert(std::is_empty_v<Handler>);
  auto run = [](gpointer data) {
    with_picker(*static_cast<WeakBrowser*>(data), [](BrowserWindow& w, PickerState& s) { Handler{}(w, s); });
  };
  // A plain signal passes (object, data), a notify signal (object, pspec, data). With the wrong
  // form the callback would read the wrong argument as the WeakBrowser. The unary plus turns each
  // lambda into the plain function pointer that G_CALLBACK needs.
  GCallback callback = Notify ? G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) { decltype(run){}(data); })
                              : G_CALLBACK(+[](GObject*, gpointer data) { decltype(run){}(data); });
  // The connection owns this WeakBrowser: GLib runs the destroy notify when the handler is
  // disconnected or the instance goes away.
  g_signal_connect_data(instance, signal, callback, new WeakBrowser(window.widget()),
                        +[](gpointer data, GClosure*) { delete static_cast<WeakBrowser*>(data); }, GConnectFlags(0));
}

// Unicode white space: a name made only of it names nothing.
bool blank(std::string_view text) { return trim_white_space(text).empty(); }

// `text` is read as mnemonic markup, so an underscore meant to be seen has to be doubled by the
// caller.
GtkWidget* row_label(const std::string& text, GtkWidget* field) {
  GtkWidget* label = gtk_label_new_with_mnemonic(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 1.0);
  gtk_widget_add_css_class(label, "picker-label");
  // A drop-down's mnemonic opens its list: its button takes it.
  GtkWidget* target = GTK_IS_DROP_DOWN(field) && gtk_widget_get_first_child(field) != nullptr
                          ? gtk_widget_get_first_child(field)
                          : field;
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), target);
  // The relation goes on the field itself, even when the mnemonic goes to its inner button. The
  // nullptr ends the list of labels and the -1 ends the list of relations.
  gtk_accessible_update_relation(GTK_ACCESSIBLE(field), GTK_ACCESSIBLE_RELATION_LABELLED_BY, label, nullptr, -1);
  return label;
}

// Labels take column 0 and fields column 1; column 2 is used for a type list beside the name
// field.
void picker_row(GtkGrid* grid, std::uint32_t row, const std::string& text, GtkWidget* field) {
  gtk_grid_attach(grid, row_label(text, field), 0, int(row), 1, 1);
  gtk_grid_attach(grid, field, 1, int(row), 1, 1);
}

GtkDropDown* string_drop_down(const std::vector<std::string>& labels) {
  GtkStringList* list = gtk_string_list_new(nullptr);
  for (const std::string& label : labels) gtk_string_list_append(list, label.c_str());
  // gtk_drop_down_new takes over the reference to the list, so it is not released here.
  return GTK_DROP_DOWN(gtk_drop_down_new(G_LIST_MODEL(list), nullptr));
}

// For text shown in a mnemonic label: "a_b" becomes "a__b", which GTK shows as "a_b" instead of
// underlining the b.
std::string doubled_underscores(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

// A choice with options gets a labelled drop-down on its own row; one without becomes a check box.
// The check boxes share one flow box, placed in the row where the first of them occurs. Controls
// keep the order of `choices`, which read_choice_answers passes on, and `row` is left at the next
// unused row.
std::vector<PickerChoiceControl> build_choice_controls(const std::vector<ChooserChoice>& choices, GtkGrid* grid,
                                                       std::uint32_t& row) {
  std::vector<PickerChoiceControl> controls;
  GtkFlowBox* boxes = nullptr;
  for (const ChooserChoice& choice : choices) {
    if (!choice.options.empty()) {
      std::vector<std::string> labels, ids;
      for (const auto& [id, label] : choice.options) {
        ids.push_back(id);
        labels.push_back(label);
      }
      GtkDropDown* drop_down = string_drop_down(labels);
      const auto found = std::ranges::find(ids, choice.initial);
      // An initial id that is not among the options selects the first one. With ids "a", "b", "c",
      // an initial "b" gives 1 and "x" gives 0.
      gtk_drop_down_set_selected(drop_down, found == ids.end() ? 0 : guint(found - ids.begin()));
      picker_row(grid, row++, doubled_underscores(choice.label) + ":", GTK_WIDGET(drop_down));
      controls.emplace_back(PickerOptionsControl{choice.id, std::move(ids), drop_down});
      continue;
    }
    if (boxes == nullptr) {
      boxes = GTK_FLOW_BOX(gtk_flow_box_new());
      gtk_flow_box_set_selection_mode(boxes, GTK_SELECTION_NONE);
      gtk_orientable_set_orientation(GTK_ORIENTABLE(boxes), GTK_ORIENTATION_HORIZONTAL);
      gtk_flow_box_set_column_spacing(boxes, 16);
      gtk_flow_box_set_row_spacing(boxes, 4);
      gtk_flow_box_set_homogeneous(boxes, FALSE);
      // Lets the boxes all stand on one line if the width allows; the flow box wraps them
      // otherwise.
      gtk_flow_box_set_max_children_per_line(
          boxes, choices.size() <= std::numeric_limits<std::uint32_t>::max() ? guint(choices.size()) : 1);
      gtk_widget_set_hexpand(GTK_WIDGET(boxes), TRUE);
      gtk_widget_add_css_class(GTK_WIDGET(boxes), "picker-check-boxes");
      gtk_grid_attach(grid, GTK_WIDGET(boxes), 1, int(row++), 1, 1);
    }
    GtkWidget* check = gtk_check_button_new_with_label(choice.label.c_str());
    gtk_check_button_set_active(GTK_CHECK_BUTTON(check), choice.initial == "true");
    gtk_flow_box_append(boxes, check);
    // The flow box wraps each check box in a child widget that takes focus itself. Without this,
    // the Tab key would stop twice for each box.
    if (GtkWidget* child = gtk_widget_get_parent(check)) gtk_widget_set_focusable(child, FALSE);
    controls.emplace_back(PickerToggleControl{choice.id, GTK_CHECK_BUTTON(check)});
  }
  return controls;
}

// The caller's label may carry a mnemonic mark, but the button is made without mnemonics, so
// "_Open" has to become "Open" or the underscore would show.
std::string accept_label(const ChooserOptions& options) {
  if (options.accept_label) {
    std::string label = *options.accept_label;
    std::erase(label, '_');
    return label;
  }
  if (!std::holds_alternative<OpenFileMode>(options.mode)) return translate("Save");
  return translate(std::get<OpenFileMode>(options.mode).directory ? "Select folder" : "Open");
}

// An entry that points elsewhere is judged by its target, since that is the place that would have
// to be local.
std::string entry_location(const Entry& entry) {
  return entry.target_uri ? std::string(*entry.target_uri) : entry.uri;
}

// Known now, or none while a probe finds out (it updates the button when it ends).
std::optional<std::string> known_local_path(BrowserWindow& window, PickerState& state, const std::string& location) {
  // Three steps, cheapest first: the cache, an answer told from the location itself, then a probe.
  // None stands both for "not local" and for "not known yet"; a caller that needs the difference
  // has to read the cache.
  LocalPath cached = cached_local_path(state.local_paths, location);
  if (cached.kind == LocalPath::Kind::Known) return cached.path;
  if (cached.kind == LocalPath::Kind::NotLocal) return std::nullopt;
  LocalPath quick = quick_local_path(location);
  if (quick.kind != LocalPath::Kind::Unknown) {
    record_local_path(state.local_paths, location, quick, state.local_paths.generation);
    return quick.kind == LocalPath::Kind::Known ? std::optional(quick.path) : std::nullopt;
  }
  // A failed insert means a probe for this key is already pending. The function runs again at
  // every keystroke and selection change, and would otherwise start a new probe each time.
  if (!state.local_paths.pending.insert(local_path_key(location)).second) return std::nullopt;
  // Taken before the probe starts and handed back with its answer, so the record carries the
  // generation the question was asked in, not the one current when it ends.
  const std::uint64_t generation = state.local_paths.generation;
  // The probe may end after the window has gone, so it holds a weak reference and copies of its
  // values. The answer is recorded before the button is updated, because that update looks it up
  // in the cache.
  probe_local_path(location, [weak = WeakBrowser(window.widget()), location, generation](LocalPath answer) {
    with_picker(weak, [&](BrowserWindow& window, PickerState& state) {
      record_local_path(state.local_paths, location, std::move(answer), generation);
      update_picker_accept(window);
    });
  });
  return std::nullopt;
}

// Changes the text alone and leaves hidden_suffix as it is. Once the footer is connected, a
// changed text also runs update_picker_accept through the "changed" signal.
void write_name(PickerState& state, const std::string& text) {
  gtk_editable_set_text(GTK_EDITABLE(state.name_field), text.c_str());
}

}  // namespace

// Call it once per window: it appends to the bar, and a second call would add a second set of
// controls. `row` counts the grid rows used and later decides the layout of the bar.
void build_picker_footer(BrowserWindow& window, PickerState& state) {
  GtkBox* bar = window.parts().picker_bar;
  GtkGrid* grid = GTK_GRID(gtk_grid_new());
  gtk_grid_set_column_spacing(grid, 12);
  gtk_grid_set_row_spacing(grid, 8);
  gtk_widget_set_hexpand(GTK_WIDGET(grid), TRUE);
  gtk_widget_add_css_class(GTK_WIDGET(grid), "picker-fields");
  std::uint32_t row = 0;
  const ChooserOptions& options = state.options;
  const OpenFileMode* open = state.open_mode();
  // Picking a folder or saving several files needs no typed name, so name_field stays null there.
  if (state.save_file() || (open != nullptr && !open->directory)) {
    state.name_field = GTK_ENTRY(gtk_entry_new());
    gtk_widget_set_hexpand(GTK_WIDGET(state.name_field), TRUE);
    if (const auto* save = std::get_if<SaveFileMode>(&options.mode)) write_name(state, save->current_name);
    picker_row(grid, row++, translate("File _name:"), GTK_WIDGET(state.name_field));
  }
  if (!options.filters.empty()) {
    std::vector<std::string> names;
    for (const ChooserFilter& filter : options.filters) names.push_back(filter.name);
    state.type_list = string_drop_down(names);
    // A missing or out-of-range current filter falls back to the first one.
    const std::size_t current = options.current_filter.value_or(0);
    const guint selected =
        current < options.filters.size() && current <= std::numeric_limits<std::uint32_t>::max() ? guint(current) : 0;
    gtk_drop_down_set_selected(state.type_list, selected);
    // picker_type_changed needs the index before the change, and the signal carries none, so the
    // starting one is noted here.
    state.last_type_index = selected;
    // When opening files the list sits beside the name field, which has just taken row 0. It has
    // no visible label there, so it gets an accessible one, and `row` does not advance.
    if (open != nullptr && state.name_field != nullptr) {
      gtk_drop_down_set_factory(state.type_list, file_type_row_factory(true));
      gtk_drop_down_set_list_factory(state.type_list, file_type_row_factory(false));
      gtk_widget_set_hexpand(GTK_WIDGET(state.type_list), FALSE);
      gtk_widget_add_css_class(GTK_WIDGET(state.type_list), "picker-type-list");
      gtk_accessible_update_property(GTK_ACCESSIBLE(state.type_list), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                     translate("File type").c_str(), -1);
      gtk_grid_attach(grid, GTK_WIDGET(state.type_list), 2, 0, 1, 1);
    } else {
      picker_row(grid, row++, translate(state.save_file() ? "Save as _type:" : "File _type:"),
                 GTK_WIDGET(state.type_list));
    }
  }
  state.choice_controls = build_choice_controls(options.choices, grid, row);

  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_valign(buttons, GTK_ALIGN_END);
  gtk_widget_add_css_class(buttons, "picker-buttons");
  state.accept_button = GTK_BUTTON(gtk_button_new_with_label(accept_label(options).c_str()));
  gtk_widget_add_css_class(GTK_WIDGET(state.accept_button), "picker-button");
  gtk_widget_add_css_class(GTK_WIDGET(state.accept_button), "accent");
  GtkWidget* cancel = gtk_button_new_with_label(translate("Cancel").c_str());
  gtk_widget_add_css_class(cancel, "picker-button");
  gtk_widget_add_css_class(cancel, "bordered");
  gtk_box_append(GTK_BOX(buttons), GTK_WIDGET(state.accept_button));
  gtk_box_append(GTK_BOX(buttons), cancel);

  // With at least one row the fields stand above the buttons; with none, an expanding spacer
  // pushes the buttons to the end of the bar.
  if (row > 0) {
    gtk_orientable_set_orientation(GTK_ORIENTABLE(bar), GTK_ORIENTATION_VERTICAL);
    gtk_box_set_spacing(bar, 12);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    gtk_box_append(bar, GTK_WIDGET(grid));
  } else {
    // The unused grid never got a parent, so its reference is still floating: sinking makes it
    // ours, and the unref then frees it.
    g_object_ref_sink(grid);
    g_object_unref(grid);
    GtkWidget* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_hexpand(space, TRUE);
    gtk_box_append(bar, space);
  }
  gtk_box_append(bar, buttons);
  gtk_widget_set_visible(GTK_WIDGET(bar), TRUE);

  // These handlers are empty types because connect_weak creates them anew from the type alone.
  struct Accept {
    void operator()(BrowserWindow& w, PickerState&) const { finish_picker_request(w, std::nullopt); }
  };
  struct Cancel {
    void operator()(BrowserWindow& w, PickerState&) const { close_picker_window(w); }
  };
  struct Changed {
    void operator()(BrowserWindow& w, PickerState&) const { update_picker_accept(w); }
  };
  struct TypeChanged {
    void operator()(BrowserWindow& w, PickerState&) const { picker_type_changed(w); }
  };
  // Signals are connected last, so the starting text and the starting type set above do not run
  // the handlers on a half-built footer.
  connect_weak(state.accept_button, "clicked", window, Accept{});
  connect_weak(cancel, "clicked", window, Cancel{});
  if (state.name_field != nullptr) {
    connect_weak(state.name_field, "activate", window, Accept{});
    connect_weak(state.name_field, "changed", window, Changed{});
  }
  if (state.type_list != nullptr) connect_weak<TypeChanged, true>(state.type_list, "notify::selected", window, TypeChanged{});
}

// Works out the button's state afresh from the selection, location and name, so it can be called
// after any change. Every case also requires state.free().
void update_picker_accept(BrowserWindow& window) {
  SharedPicker shared = picker_state(window);
  if (!shared || shared->accept_button == nullptr) return;
  PickerState& state = *shared;
  const std::vector<Entry> selected = selected_entries(window);
  const std::string address = window.current_location();
  // Asked in every mode, not just for folders, because the tooltip below relies on the cached
  // answer. While a probe runs the result is none, and the probe calls this function again when it
  // ends.
  const std::optional<std::string> here = address.empty() ? std::nullopt : known_local_path(window, state, address);
  const bool free = state.free();
  const std::string name = state.name_field != nullptr ? gtk_editable_get_text(GTK_EDITABLE(state.name_field)) : "";
  bool sensitive = false;
  if (state.save_file()) {
    sensitive = free && !blank(name);
  } else if (state.open_mode() != nullptr && !state.folder_picker()) {
    const bool files = std::ranges::any_of(selected, [](const Entry& e) { return !e.is_dir; });
    const bool one_folder = selected.size() == 1 && selected[0].is_dir;
    // A typed name, at least one selected file, or exactly one folder is enough. Two selected
    // folders with an empty field leave the button off.
    sensitive = free && (!blank(name) || files || one_folder);
  } else if (here) {
    // For a folder picker or a save of several files, the current folder can itself be the answer,
    // so nothing has to be selected. If it has no known local path, a single selected folder with
    // one will do.
    sensitive = free;
  } else if (selected.size() == 1 && selected[0].is_dir) {
    sensitive = free && known_local_path(window, state, entry_location(selected[0])).has_value();
  }
  gtk_widget_set_sensitive(GTK_WIDGET(state.accept_button), sensitive);
  // Reads the cache again because `here` is none for a running probe too; the tooltip should
  // appear only once the place is known not to be local.
  const bool not_local =
      !address.empty() && cached_local_path(state.local_paths, address).kind == LocalPath::Kind::NotLocal;
  set_tooltip_text(GTK_WIDGET(state.accept_button), not_local ? translate(kNoLocalPath).c_str() : nullptr);
}

// One selected file puts its name in the field; two or more files give a quoted list that leaves
// folders out. A single folder clears the field when opening, but when saving the typed name
// stays. An empty selection, or one file together with one folder, changes nothing. The field is
// also left alone while a view state is being restored.
void picker_take_selected_name(BrowserWindow& window) {
  SharedPicker state = picker_state(window);
  if (!state) return;
  if (state->name_field != nullptr && !window.restoring_view_state) {
    const std::vector<Entry> selected = selected_entries(window);
    std::vector<std::string> names;
    for (const Entry& e : selected)
      if (!e.is_dir) names.push_back(e.name);
    if (selected.size() == 1 && names.size() == 1) set_picker_name(window, *state, names[0]);
    else if (names.size() >= 2) write_name(*state, join_quoted_names(names));
    else if (selected.size() == 1 && names.empty() && state->open_mode() != nullptr) write_name(*state, "");
  }
  update_picker_accept(window);
}

// Cuts a selection of several items down to one when the request accepts just one. `position` and
// `count` give the range of the latest selection change.
void keep_single_selection(BrowserWindow& window, FolderPane& pane, unsigned position, unsigned count) {
  SharedPicker state = picker_state(window);
  if (!state || state->allows_several()) return;
  GtkSelectionModel* model = pane.model().selection();
  const std::vector<guint> selected = pane.selected_positions();
  auto uri_at = [&](guint at) -> std::optional<std::string> {
    auto entry = pane.entry_at(at);
    return entry ? std::optional(entry->uri) : std::nullopt;
  };
  if (selected.size() == 1) {
    // Remembered by URI, since positions shift when the folder is sorted or filtered again.
    state->kept_selection = uri_at(selected[0]);
    return;
  }
  if (selected.empty()) {
    state->kept_selection.reset();
    return;
  }
  // The item just added wins over the one kept before.
  std::optional<guint> kept;
  for (guint at : selected)
    if (state->kept_selection && uri_at(at) == state->kept_selection) kept = at;
  // The last position of the changed range: position 4 and count 6 give 9. A count of 0 is handled
  // apart, as 0 + 0 - 1 would wrap around.
  const guint last = count == 0 ? position : position + count - 1;
  // The new item is taken to be at the end of the range away from the kept one. For the range 4 to
  // 9, a kept item at 9 gives 4, and a kept item at 4 gives 9.
  const guint candidate = kept && *kept >= last ? position : last;
  auto select_alone = [&](guint at) {
    // Stored before the model is changed, because select_item emits selection-changed at once and
    // its handlers should already see the new value. TRUE drops the rest of the selection.
    state->kept_selection = uri_at(at);
    gtk_selection_model_select_item(model, at, TRUE);
  };
  // The ends of a changed range need not be selected, so the candidate is checked first and the
  // kept item is the fallback.
  if (gtk_selection_model_is_selected(model, candidate)) select_alone(candidate);
  else if (kept) select_alone(*kept);
}

// Takes the full name. When saving with extensions hidden, "photo.jpg" with ".jpg" hidden is shown
// as "photo" and the rest is kept aside.
void set_picker_name(BrowserWindow& window, PickerState& state, const std::string& name) {
  if (state.name_field == nullptr) return;
  std::optional<std::string_view> hidden;
  if (state.save_file()) hidden = shown_name(name, false, window.extensions_shown());
  // A hidden part as long as the whole name would leave the field empty, so such a name is written
  // in full.
  if (hidden && !hidden->empty() && hidden->size() < name.size()) {
    std::string shown = name.substr(0, name.size() - hidden->size());
    // Set before the text is written, so that "changed" handlers find a suffix that matches the
    // field.
    state.hidden_suffix = HiddenSuffix{shown, std::string(*hidden)};
    write_name(state, shown);
  } else {
    state.hidden_suffix.reset();
    write_name(state, name);
  }
}

// Selects the part of the name the user is likely to retype. GTK counts the bounds in characters,
// not bytes.
void select_picker_name_stem(PickerState& state) {
  if (state.name_field == nullptr) return;
  const auto [first, last] =
      picker_name_stem(gtk_editable_get_text(GTK_EDITABLE(state.name_field)), state.hidden_suffix.has_value());
  gtk_editable_select_region(GTK_EDITABLE(state.name_field), int(first), int(last));
}

// The full name is rebuilt with the old suffix first, then cut again by the new setting; writing
// the shown text straight back would lose the extension.
void picker_extensions_changed(BrowserWindow& window) {
  SharedPicker state = picker_state(window);
  if (!state || !state->save_file() || state->name_field == nullptr) return;
  GtkEditable* field = GTK_EDITABLE(state->name_field);
  const std::string full = full_name_from_entry(state->hidden_suffix, gtk_editable_get_text(field));
  if (full.empty()) {
    state->hidden_suffix.reset();
    return;
  }
  // Read before the name is written, because setting the text drops the selection.
  const bool had_selection = gtk_editable_get_selection_bounds(field, nullptr, nullptr);
  set_picker_name(window, *state, full);
  if (had_selection) select_picker_name_stem(*state);
}

void picker_type_changed(BrowserWindow& window) {
  SharedPicker state = picker_state(window);
  if (!state || state->type_list == nullptr) return;
  const std::uint32_t previous = state->last_type_index;
  const std::uint32_t now = gtk_drop_down_get_selected(state->type_list);
  // Updated even when no name is rewritten, so the next change is compared with the type that was
  // really shown before it.
  state->last_type_index = now;
  const auto& filters = state->options.filters;
  // The bounds checks also cover a list with nothing selected, where GTK returns its invalid
  // position, a value larger than any index.
  if (state->save_file() && state->name_field != nullptr && previous < filters.size() && now < filters.size()) {
    const std::string full =
        full_name_from_entry(state->hidden_suffix, gtk_editable_get_text(GTK_EDITABLE(state->name_field)));
    // Works on the full name because the field may be hiding the very extension to be swapped. No
    // result leaves the typed text and its selection as they are.
    if (auto renamed = swap_extension(full, &filters[previous], filters[now])) {
      set_picker_name(window, *state, *renamed);
      select_picker_name_stem(*state);
    }
  }
  apply_picker_filter(window);
  window.update_status_counts();
}

// Builds the listing rule from the current type and gives it to every pane, so they all show the
// same kinds of entries. Without a type list or a valid index, no filter is set.
void apply_picker_filter(BrowserWindow& window) {
  SharedPicker state = picker_state(window);
  if (!state) return;
  ChooserListing listing;
  if (state->type_list != nullptr) {
    const guint index = gtk_drop_down_get_selected(state->type_list);
    if (index < state->options.filters.size()) {
      const ChooserFilter& filter = state->options.filters[index];
      listing.filter = FileFilter{filter.name, filter.patterns};
    }
  }
  // Files cannot be the answer to these requests, so the panes are asked for folders alone.
  listing.folders_only = state->save_files() || state->folder_picker();
  for (TwFolderPane* pane : window.panes()) (void)FolderPane::of(pane).model().set_chooser_filter(listing);
}

// Returns true when it has moved the focus to the name field. It declines if the request was not
// accepted from the footer, no longer waits, or already has an answer.
bool focus_picker_name_after_dialog(BrowserWindow& window) {
  SharedPicker state = picker_state(window);
  // A name accepted from the footer and questioned is there to be corrected.
  if (!state || state->name_field == nullptr || !state->accepted_from_footer || !state->waits() || state->answer)
    return false;
  gtk_widget_grab_focus(GTK_WIDGET(state->name_field));
  select_picker_name_stem(*state);
  return true;
}

bool picker_name_has_focus(BrowserWindow& window) {
  SharedPicker state = picker_state(window);
  if (!state || state->name_field == nullptr) return false;
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.widget()));
  GtkWidget* field = GTK_WIDGET(state->name_field);
  // A GtkEntry passes the focus to a text widget inside it, so comparing with the entry alone
  // would miss the usual case.
  return focus != nullptr && (focus == field || gtk_widget_is_ancestor(focus, field));
}

// Gives one pair of choice id and value per control: "true" or "false" for a check box, the
// option's id for a drop-down, or an empty string if its index is out of range.
std::vector<std::pair<std::string, std::string>> read_choice_answers(const PickerState& state) {
  std::vector<std::pair<std::string, std::string>> answers;
  for (const PickerChoiceControl& control : state.choice_controls) {
    if (const auto* toggle = std::get_if<PickerToggleControl>(&control)) {
      answers.emplace_back(toggle->choice_id, gtk_check_button_get_active(toggle->check_button) ? "true" : "false");
      continue;
    }
    const auto& options = std::get<PickerOptionsControl>(control);
    const guint index = gtk_drop_down_get_selected(options.drop_down);
    answers.emplace_back(options.choice_id, index < options.option_ids.size() ? options.option_ids[index] : "");
  }
  return answers;
}

}  // namespace tw
