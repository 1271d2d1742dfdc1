/*
 * Builds the dialogs that format and rename a drive and passes the user's choices to callbacks. In
 * the format dialog one shared state ties the widgets together: choosing a file system changes the
 * label rules and rebuilds the allocation sizes, and Start reads all fields into a request. A
 * filter on the label entry trims text as it is inserted. Each wait for an answer delivers one, so
 * the answer functions call themselves again to keep the dialog responding after a start.
 */
#include "tw-app/format_drive/format_dialog.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

constexpr std::uint64_t kFatUpTo = 34359738368ull;  // 32 GiB

// The kind is shared with the dialog's state, so a new file system takes effect without
// reconnecting. The handler id lets the filter block itself.
struct LabelFilter {
  std::shared_ptr<FileSystemKind> kind;
  gulong handler = 0;
};

// Runs before the entry inserts the text. If "ab" is inserted and only "a" fits, the filter
// inserts "a" itself and stops the signal so that "ab" never arrives; if nothing fits, it only
// stops the signal. A negative length means null-terminated text.
void filter_label_insertion(GtkEditable* editable, const char* text, int length, int* position, gpointer data) {
  auto* filter = static_cast<LabelFilter*>(data);
  const std::string inserted(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
  const std::string fitted = fit_label_insertion(*filter->kind, gtk_editable_get_text(editable), inserted);
  if (fitted == inserted) return;
  // The replacement insert emits the same signal, so the handler is blocked around it. Passing
  // position on lets that insert move the cursor for the caller.
  g_signal_handler_block(editable, filter->handler);
  if (!fitted.empty()) gtk_editable_insert_text(editable, fitted.c_str(), static_cast<int>(fitted.size()), position);
  g_signal_handler_unblock(editable, filter->handler);
  g_signal_stop_emission_by_name(editable, "insert-text");
}

struct FormatState {
  DriveRecord record;
  std::vector<FileSystemKind> offered;
  FileSystemKind initial = FileSystemKind::Exfat;
  guint initial_position = 0;
  std::shared_ptr<FileSystemKind> kind;
  // Runs parallel to the rows of the unit drop-down; none stands for the default size.
  std::vector<std::optional<std::uint32_t>> allocation;
  GtkDropDown* file_system = nullptr;
  GtkDropDown* unit = nullptr;
  GtkEntry* label = nullptr;
  GtkCheckButton* quick = nullptr;
  FormatStart start;
  unsigned start_answer = 0;
};

// A drop-down without a selection reports GTK_INVALID_LIST_POSITION, which lies beyond the list
// and so gives the initial kind.
FileSystemKind kind_at(const FormatState& state, guint position) {
  return position < state.offered.size() ? state.offered[position] : state.initial;
}

// The shared kind is set first, because apply_label_rules may rewrite the label, and that
// insertion passes through the filter, which must already use the new rules. The unit list is then
// rebuilt and set to its first row, as an old position could mean another size.
void on_file_system_selected(FormatState& state) {
  const FileSystemKind kind = kind_at(state, gtk_drop_down_get_selected(state.file_system));
  *state.kind = kind;
  apply_label_rules(state.label, kind);
  AllocationModel model = allocation_unit_model(kind, state.record.size);
  state.allocation = std::move(model.entries);
  gtk_drop_down_set_model(state.unit, G_LIST_MODEL(model.rows.get()));
  gtk_drop_down_set_selected(state.unit, 0);
}

void format_dialog_answers(TwDialog* dialog, std::shared_ptr<FormatState> state) {
  Dialog::of(dialog).run([dialog, state](Answer answer) {
    // Another answer that is set destroys the window; an unset one leaves it alone. Neither waits
    // for a further answer.
    if (answer != state->start_answer) {
      if (answer) gtk_window_destroy(GTK_WINDOW(dialog));
      return;
    }
    FormatRequest request;
    request.kind = kind_at(*state, gtk_drop_down_get_selected(state->file_system));
    const guint unit = gtk_drop_down_get_selected(state->unit);
    // Without a valid selection the request keeps its own initial allocation unit.
    if (unit < state->allocation.size()) request.allocation_unit = state->allocation[unit];
    // Fitted once more against the kind that is actually sent.
    request.label = fit_drive_label(request.kind, gtk_editable_get_text(GTK_EDITABLE(state->label)));
    request.quick = gtk_check_button_get_active(state->quick);
    // The dialog stays open: a failed format can be started again from it.
    if (state->start) state->start(dialog, std::move(request));
    format_dialog_answers(dialog, state);
  });
}

}  // namespace

// Prefers the drive's present file system, then one by size, then the first offered. A drive of
// exactly 34359738368 bytes still counts as FAT, one byte more as exFAT. The list must not be
// empty, since the last step reads its front.
FileSystemKind initial_format_kind(const DriveRecord& record, std::span<const FileSystemKind> offered) {
  const auto is_offered = [&](FileSystemKind k) { return std::ranges::contains(offered, k); };
  if (record.kind && is_offered(*record.kind)) return *record.kind;
  const FileSystemKind by_size = record.size <= kFatUpTo ? FileSystemKind::Fat : FileSystemKind::Exfat;
  if (is_offered(by_size)) return by_size;
  return offered.front();
}

// Rows and entries are appended in pairs, so a selected position indexes both. Position 0 is the
// default size, with no number.
AllocationModel allocation_unit_model(FileSystemKind kind, std::uint64_t capacity) {
  AllocationModel model;
  model.rows = Ref<GtkStringList>::adopt(gtk_string_list_new(nullptr));
  gtk_string_list_append(model.rows.get(), translate("Default allocation size").c_str());
  model.entries.push_back(std::nullopt);
  for (std::uint32_t size : allocation_unit_sizes(kind, capacity)) {
    // Sizes turn to kilobytes at 16384: 8192 is shown as "8192 bytes", 16384 as "16 kilobytes".
    const std::string row = size >= 16384
                                ? fill_placeholders(translate("{size} kilobytes"), {{"size", std::to_string(size / 1024)}})
                                : fill_placeholders(translate("{size} bytes"), {{"size", std::to_string(size)}});
    gtk_string_list_append(model.rows.get(), row.c_str());
    model.entries.push_back(size);
  }
  return model;
}

// Setting the maximum already cuts a longer text; the fit then applies the kind's other rules.
// Text that fits is not set again, which would disturb the cursor and emit change signals.
void apply_label_rules(GtkEntry* entry, FileSystemKind kind) {
  gtk_entry_set_max_length(entry, static_cast<int>(label_limit(kind)));
  const std::string text = gtk_editable_get_text(GTK_EDITABLE(entry));
  const std::string fitted = fit_drive_label(kind, text);
  if (fitted != text) gtk_editable_set_text(GTK_EDITABLE(entry), fitted.c_str());
}

void attach_label_filter(GtkEntry* entry, std::shared_ptr<FileSystemKind> kind) {
  // GtkEntry leaves editing to an inner text widget, and "insert-text" must be handled there to
  // change what goes in.
  GtkEditable* delegate = gtk_editable_get_delegate(GTK_EDITABLE(entry));
  if (delegate == nullptr) return;
  auto* filter = new LabelFilter{std::move(kind), 0};
  filter->handler = g_signal_connect_data(delegate, "insert-text", G_CALLBACK(filter_label_insertion), filter,
                                          +[](gpointer data, GClosure*) { delete static_cast<LabelFilter*>(data); },
                                          GConnectFlags(0));
}

TwDialog* build_format_dialog(GtkWindow* parent, std::string_view drive, const DriveRecord& record,
                              std::vector<FileSystemKind> offered, FormatStart start) {
  auto state = std::make_shared<FormatState>();
  state->record = record;
  state->offered = std::move(offered);
  state->start = std::move(start);
  state->initial = initial_format_kind(record, state->offered);
  // The search always succeeds, because the initial kind is itself picked from the offered list.
  state->initial_position =
      static_cast<guint>(std::ranges::find(state->offered, state->initial) - state->offered.begin());
  state->kind = std::make_shared<FileSystemKind>(state->initial);

  TwDialog* dialog = Dialog::with_title_bar(
      parent, fill_placeholders(translate("Format {drive}"), {{"drive", std::string(drive)}}), "");
  Dialog& d = Dialog::of(dialog);
  GtkWidget* capacity = gtk_label_new(format_size(record.size).c_str());
  gtk_label_set_xalign(GTK_LABEL(capacity), 0);
  gtk_label_set_selectable(GTK_LABEL(capacity), TRUE);
  d.append_body(GTK_WIDGET(field_label(translate("Capacity"), capacity)));
  d.append_body(capacity);

  std::vector<const char*> names;
  for (FileSystemKind kind : state->offered) names.push_back(file_system_display_name(kind).data());
  // GTK reads the array up to a null entry.
  names.push_back(nullptr);
  state->file_system = GTK_DROP_DOWN(gtk_drop_down_new_from_strings(names.data()));
  // Selected before the notify handler is connected, so building the dialog does not trigger it;
  // the allocation list for this kind is filled by hand below.
  gtk_drop_down_set_selected(state->file_system, state->initial_position);
  d.add_labelled_field(translate("File system"), GTK_WIDGET(state->file_system));

  AllocationModel model = allocation_unit_model(state->initial, record.size);
  state->allocation = std::move(model.entries);
  // gtk_drop_down_new takes over the model's reference, hence release. gtk_drop_down_set_model,
  // used on later changes, takes its own.
  state->unit = GTK_DROP_DOWN(gtk_drop_down_new(G_LIST_MODEL(model.rows.release()), nullptr));
  gtk_drop_down_set_selected(state->unit, 0);
  d.add_labelled_field(translate("Allocation unit size"), GTK_WIDGET(state->unit));

  GtkWidget* defaults = gtk_button_new_with_label(translate("Restore device defaults").c_str());
  gtk_widget_set_halign(defaults, GTK_ALIGN_START);
  d.append_body(defaults);

  state->label = dialog_text_entry(dialog, translate("Volume label"), fit_drive_label(state->initial, record.label));
  apply_label_rules(state->label, state->initial);
  // Attached after the first text is in place, so only later insertions are filtered.
  attach_label_filter(state->label, state->kind);
  state->quick = d.add_check_row(translate("Quick format"), true);

  // The widgets live as long as the dialog, which holds the state through these handlers.
  g_signal_connect_data(state->file_system, "notify::selected",
                        G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                          on_file_system_selected(**static_cast<std::shared_ptr<FormatState>*>(data));
                        }),
                        new std::shared_ptr<FormatState>(state),
                        +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<FormatState>*>(data); },
                        GConnectFlags(0));
  // The label stays as typed.
  g_signal_connect_data(defaults, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                          FormatState& s = **static_cast<std::shared_ptr<FormatState>*>(data);
                          // A real change runs the selection handler, which rebuilds the units. If
                          // the position is already the initial one there is no notification, so
                          // the unit is reset separately on the next line.
                          gtk_drop_down_set_selected(s.file_system, s.initial_position);
                          gtk_drop_down_set_selected(s.unit, 0);
                          gtk_check_button_set_active(s.quick, TRUE);
                        }),
                        new std::shared_ptr<FormatState>(state),
                        +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<FormatState>*>(data); },
                        GConnectFlags(0));
  d.add_cancel_button();
  state->start_answer = d.add_response(translate("Start"), DialogButtonStyle::Accent);
  format_dialog_answers(dialog, state);
  return dialog;
}

namespace {

// The callback sits in a shared pointer so that each new wait reuses the same one instead of
// copying it.
void rename_dialog_answers(TwDialog* dialog, GtkEntry* entry, unsigned rename_answer, std::shared_ptr<RenameStart> rename) {
  Dialog::of(dialog).run([dialog, entry, rename_answer, rename](Answer answer) {
    if (answer != rename_answer) {
      if (answer) gtk_window_destroy(GTK_WINDOW(dialog));
      return;
    }
    // The handler closes the dialog or shows its error, which makes the button usable again.
    Dialog::of(dialog).run_busy(translate("Renaming…"), BusyTask{[] {}, {}});
    if (*rename) (*rename)(dialog, gtk_editable_get_text(GTK_EDITABLE(entry)));
    rename_dialog_answers(dialog, entry, rename_answer, rename);
  });
}

}  // namespace

TwDialog* build_rename_dialog(GtkWindow* parent, std::string_view drive, const DriveRecord& record,
                              RenameStart rename) {
  TwDialog* dialog = Dialog::with_title_bar(
      parent, fill_placeholders(translate("Rename {drive}"), {{"drive", std::string(drive)}}), "");
  Dialog& d = Dialog::of(dialog);
  // The label can be fitted only to a known file system; otherwise it is shown as recorded.
  const std::string initial = record.kind ? fit_drive_label(*record.kind, record.label) : record.label;
  GtkEntry* entry = dialog_text_entry(dialog, translate("Volume label"), initial);
  // Without a known file system any text goes; the service says what it refuses.
  if (record.kind) {
    apply_label_rules(entry, *record.kind);
    // This dialog has no file-system choice, so the filter gets a kind of its own that stays
    // fixed.
    attach_label_filter(entry, std::make_shared<FileSystemKind>(*record.kind));
  }
  d.add_cancel_button();
  const unsigned answer = d.add_response(translate("Rename"), DialogButtonStyle::Accent);
  rename_dialog_answers(dialog, entry, answer, std::make_shared<RenameStart>(std::move(rename)));
  return dialog;
}

}  // namespace tw
