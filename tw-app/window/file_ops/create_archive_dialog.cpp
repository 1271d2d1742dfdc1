/*
 * Builds the dialog that turns a typed destination, a format and a compression method into an
 * ArchiveCreateRequest. The text entry is the state in the middle: a new format refills the method
 * list, a new method rewrites the entry's suffix, and the browse chooser replaces the whole text.
 * Nothing is stored as the user goes along; on Create the entry and both list positions are read
 * afresh and go through read_compress_request, which gives back a request or a sentence to show.
 * Handlers reach the widgets through weak references and give up when one is gone. The suffix and
 * request functions take plain values and touch no widget.
 */
#include "tw-app/window/file_ops/create_archive_dialog.hpp"

#include <array>
#include <memory>

#include "tw-app/archive_view/compress.hpp"
#include "tw-app/dialog/form_fields.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/archive_extract_dialog.hpp"
#include "tw-app/window/file_ops/archive_tasks.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/file_name.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {
namespace {

// kFormats keeps spans into these arrays, so they must outlive it. Two strings are also compared
// elsewhere: apply_method looks for the label "None", and read_compress_request for the extensions
// ".tar.gz" and ".tar.bz2".
constexpr CompressMethod kZipMethods[] = {{"Deflate", ".zip"}};
constexpr CompressMethod k7zMethods[] = {{"LZMA2", ".7z"}};
constexpr CompressMethod kTarMethods[] = {
    {"None", ".tar"}, {"GZip", ".tar.gz"}, {"BZip2", ".tar.bz2"}, {"XZ", ".tar.xz"}};
// The order is the order of the format list, and a position in that list is used directly as an
// index here. Format 2 with method 1 is tar with GZip, so ".tar.gz".
constexpr std::array<CompressFormat, 3> kFormats = {{{"zip", kZipMethods}, {"7z", k7zMethods}, {"tar", kTarMethods}}};

// No suffix here is the ending of another, so at most one can match and their order does not
// matter. A bare ".gz" is not listed: "notes.gz" made into a zip becomes "notes.gz.zip".
constexpr std::string_view kKnownSuffixes[] = {".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst", ".tgz",
                                               ".tbz2",   ".tar",     ".zip",    ".7z"};

// The result is a view into the argument. A text that ends in a slash gives an empty segment,
// which carries no suffix.
std::string_view last_segment(std::string_view text) {
  const std::size_t slash = text.rfind('/');
  return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

// Ends with the suffix, ASCII case-insensitively, and holds more than the suffix.
bool carries_suffix(std::string_view segment, std::string_view suffix) {
  // The size test comes first because it keeps the start of the comparison inside the segment.
  // Being strict, it takes a segment of just ".zip" for a name without a suffix, which
  // replace_archive_extension turns into ".zip.zip".
  return segment.size() > suffix.size() &&
         g_ascii_strncasecmp(segment.data() + segment.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

// Text of nothing but whitespace comes out empty, which read_compress_request answers with its
// sentence.
std::string trimmed(std::string_view text) {
  while (!text.empty() && g_ascii_isspace(text.front())) text.remove_prefix(1);
  while (!text.empty() && g_ascii_isspace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// A file with a local path is shown by that path, another by its URI; the entry accepts both,
// since its text goes through normalise_location_text. A path may hold bytes that are not UTF-8,
// which GTK text cannot take, hence the conversion.
std::string shown_location(GFile* file) {
  GLibPtr<char> path{g_file_get_path(file)};
  if (path) {
    GLibPtr<char> valid{g_utf8_make_valid(path.get(), -1)};
    return valid.get();
  }
  GLibPtr<char> uri{g_file_get_uri(file)};
  return uri.get();
}

std::string base_name_of(GFile* file) {
  GLibPtr<char> base{g_file_get_basename(file)};
  if (!base) return {};
  GLibPtr<char> valid{g_utf8_make_valid(base.get(), -1)};
  return valid.get();
}

// The text is translated before GTK looks for the mnemonic underscore, so the translation decides
// the access key. The key works only once the label is tied to a widget, which choice_list or the
// caller does.
GtkWidget* field_label(std::string_view text) {
  GtkWidget* label = gtk_label_new_with_mnemonic(translate(text).c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_widget_add_css_class(label, "field-label");
  return label;
}

// The list starts without a model: the format names are set once by show_compress_dialog, the
// methods by fill_methods at each change of format.
GtkDropDown* choice_list(GtkWidget* label) {
  GtkWidget* list = gtk_drop_down_new(nullptr, nullptr);
  gtk_widget_set_halign(list, GTK_ALIGN_START);
  gtk_widget_set_size_request(list, 220, -1);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), list);
  return GTK_DROP_DOWN(list);
}

// What the dialog's handlers share while it is open.
struct CompressDialog {
  // Copied into each request and not moved, so Create can be pressed again after a refused
  // destination.
  std::vector<std::string> items;
  WeakObject<TwBrowserWindow> window;
  WeakObject<TwDialogFrame> frame;
  // The lists' own handlers own this struct. Strong references to the widgets would let those
  // handlers keep their own widgets alive.
  WeakObject<GtkEntry> entry;
  WeakObject<GtkDropDown> format;
  WeakObject<GtkDropDown> method;
  WeakObject<GtkRange> level;
};

void apply_method(const CompressDialog& dialog) {
  Ref<GtkEntry> entry = dialog.entry.lock();
  Ref<GtkDropDown> format = dialog.format.lock();
  Ref<GtkDropDown> method = dialog.method.lock();
  if (!entry || !format || !method) return;
  // A list with nothing selected reports a position far past the table, which
  // chosen_compress_method turns into the first choice.
  const CompressMethod& chosen =
      chosen_compress_method(gtk_drop_down_get_selected(format.get()), gtk_drop_down_get_selected(method.get()));
  // The new text is built as a separate string before the entry is set, because the old text
  // belongs to the entry. With tar and XZ, "photos.zip" becomes "photos.tar.xz", and "report.v2",
  // whose ending is not known, becomes "report.v2.tar.xz".
  const std::string text = replace_archive_extension(gtk_editable_get_text(GTK_EDITABLE(entry.get())), chosen.extension);
  gtk_editable_set_text(GTK_EDITABLE(entry.get()), text.c_str());
  // A plain tar is not compressed, so the level has no effect there. The test uses the table's
  // label, not the translated one on screen.
  if (Ref<GtkRange> level = dialog.level.lock())
    gtk_widget_set_sensitive(GTK_WIDGET(level.get()), std::string_view(chosen.label) != "None");
}

void fill_methods(const CompressDialog& dialog) {
  Ref<GtkDropDown> format = dialog.format.lock();
  Ref<GtkDropDown> method = dialog.method.lock();
  if (!format || !method) return;
  guint index = gtk_drop_down_get_selected(format.get());
  // The same fallback as in chosen_compress_method, so that the methods listed belong to the
  // format that apply_method will use.
  if (index >= kFormats.size()) index = 0;
  Ref<GtkStringList> labels = adopt(gtk_string_list_new(nullptr));
  for (const CompressMethod& each : kFormats[index].methods) gtk_string_list_append(labels.get(), translate(each.label).c_str());
  gtk_drop_down_set_model(method.get(), G_LIST_MODEL(labels.get()));
  gtk_drop_down_set_selected(method.get(), 0);
  // Called directly because the selected position may not change and then sends no notification:
  // from zip to 7z it stays 0, yet the suffix must go from ".zip" to ".7z".
  apply_method(dialog);
}

std::expected<ArchiveCreateRequest, std::string> read_dialog_request(const CompressDialog& dialog) {
  Ref<GtkEntry> entry = dialog.entry.lock();
  Ref<GtkDropDown> format = dialog.format.lock();
  Ref<GtkDropDown> method = dialog.method.lock();
  if (!entry || !format || !method) return std::unexpected(std::string());
  return read_compress_request({gtk_drop_down_get_selected(format.get()), gtk_drop_down_get_selected(method.get()),
                                gtk_editable_get_text(GTK_EDITABLE(entry.get())), g_get_home_dir()},
                               dialog.items);
}

void browse_archive_destination(GtkEntry* entry) {
  Ref<GtkFileDialog> chooser = adopt(gtk_file_dialog_new());
  gtk_file_dialog_set_title(chooser.get(), translate("Select a destination").c_str());
  gtk_file_dialog_set_modal(chooser.get(), TRUE);
  const std::string home = g_get_home_dir();
  // Uses the same home folder as read_compress_request, so relative text leads to the same place
  // in the chooser as on Create. Text that cannot be normalised just leaves the chooser without a
  // suggestion.
  if (auto address = normalise_location_text(trimmed(gtk_editable_get_text(GTK_EDITABLE(entry))),
                                             GioNode::from_path(home).uri(), home)) {
    Ref<GFile> chosen = adopt(g_file_new_for_uri(address->c_str()));
    gtk_file_dialog_set_initial_name(chooser.get(), base_name_of(chosen.get()).c_str());
    Ref<GFile> parent = adopt(g_file_get_parent(chosen.get()));
    // The type query blocks, so it comes last and is made for "file" addresses alone. A folder
    // that does not exist is not suggested.
    if (parent && g_file_has_uri_scheme(parent.get(), "file") &&
        g_file_query_file_type(parent.get(), G_FILE_QUERY_INFO_NONE, nullptr) == G_FILE_TYPE_DIRECTORY)
      gtk_file_dialog_set_initial_folder(chooser.get(), parent.get());
  }
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(entry));
  gtk_file_dialog_save(
      chooser.get(), GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes over the heap-allocated reference first, so that it is freed on each return below,
        // a cancelled choice included.
        std::unique_ptr<WeakObject<GtkEntry>> weak(static_cast<WeakObject<GtkEntry>*>(data));
        // Null after a cancel or a failure alike; the entry then keeps its text.
        GFile* chosen = gtk_file_dialog_save_finish(GTK_FILE_DIALOG(source), result, nullptr);
        if (chosen == nullptr) return;
        Ref<GFile> file = adopt(chosen);
        Ref<GtkEntry> alive = weak->lock();
        if (!alive) return g_debug("Failed to upgrade `entry`");
        // The chosen path goes in as it is, even without a suffix. Create corrects it:
        // "/home/a/out" with zip selected is requested as "out.zip".
        gtk_editable_set_text(GTK_EDITABLE(alive.get()), shown_location(file.get()).c_str());
      },
      new WeakObject<GtkEntry>(entry));
}

}  // namespace

std::span<const CompressFormat> compress_formats() { return kFormats; }

// The reference points into the static tables and stays valid. Format 1 with method 3 gives LZMA2,
// as 7z has just one method.
const CompressMethod& chosen_compress_method(unsigned format, unsigned method) {
  const CompressFormat& f = kFormats[format < kFormats.size() ? format : 0];
  return f.methods[method < f.methods.size() ? method : 0];
}

std::string replace_archive_extension(std::string_view text, std::string_view extension) {
  const std::string_view segment = last_segment(text);
  for (std::string_view suffix : kKnownSuffixes)
    if (carries_suffix(segment, suffix)) {
      // The segment is the tail of the text, so cutting the text's end cuts the segment's suffix.
      // The loop stops after one: "b.tar.zip" with ".7z" becomes "b.tar.7z".
      text.remove_suffix(suffix.size());
      break;
    }
  return std::string(text) + std::string(extension);
}

std::expected<ArchiveCreateRequest, std::string> read_compress_request(const CompressDialogFields& fields,
                                                                       const std::vector<std::string>& items) {
  const CompressMethod& method = chosen_compress_method(fields.format, fields.method);
  std::string text = trimmed(fields.typed);
  if (text.empty()) return std::unexpected(translate("Enter where to create the archive."));
  const std::string_view extension = method.extension;
  // A view into text, so it must not be used once text has been replaced below.
  const std::string_view segment = last_segment(text);
  // A suffix that already fits keeps the user's spelling: "a.ZIP" stays for zip and "a.tgz" for
  // GZip, while "a.tgz" under XZ becomes "a.tar.xz".
  bool kept = carries_suffix(segment, extension);
  if (extension == ".tar.bz2") kept = kept || carries_suffix(segment, ".tbz2");
  if (extension == ".tar.gz") kept = kept || carries_suffix(segment, ".tgz");
  if (!kept) text = replace_archive_extension(text, extension);
  auto address = normalise_location_text(text, GioNode::from_path(fields.home).uri(), fields.home);
  if (!address) return std::unexpected(std::move(address.error()));
  auto destination = parent_location(*address);
  if (!destination) return std::unexpected(translate("Enter where to create the archive."));
  // The name is taken from the normalised address and not from the typed text, so it is the
  // decoded last part of what will be created.
  Ref<GFile> file = adopt(g_file_new_for_uri(address->c_str()));
  auto name = validate_file_name(base_name_of(file.get()));
  if (!name) return std::unexpected(std::move(name.error()));
  // The level stays empty here; the dialog gives its slider to connect_create_archive_button
  // instead.
  return ArchiveCreateRequest{items, std::move(*destination), std::move(*name), std::nullopt};
}

void show_compress_dialog(BrowserWindow& window, std::vector<std::string> items, std::string folder,
                          std::string base_name) {
  if (items.empty() || folder.empty()) return;
  // Named ".zip" to agree with the format and method selected at the start.
  const std::string default_name = archive_name_candidates(base_name, ".zip").front();
  Ref<GFile> folder_file = adopt(g_file_new_for_uri(folder.c_str()));
  Ref<GFile> destination = adopt(g_file_get_child(folder_file.get(), default_name.c_str()));

  TwDialogFrame* frame = DialogFrame::create(translate("Select a destination and create archive"), FrameWidth::Normal);
  DialogFrame& f = DialogFrame::of(frame);
  gtk_widget_add_css_class(GTK_WIDGET(frame), "create-archive");
  gtk_accessible_update_property(GTK_ACCESSIBLE(frame), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate("Create archive").c_str(), -1);

  GtkWidget* where = field_label("Files will be added to this archive:");
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_hexpand(entry, TRUE);
  gtk_editable_set_text(GTK_EDITABLE(entry), shown_location(destination.get()).c_str());
  gtk_label_set_mnemonic_widget(GTK_LABEL(where), entry);
  GtkWidget* browse = nullptr;
  GtkWidget* row = destination_row(entry, &browse);

  GtkWidget* format_label = field_label("Archive format:");
  GtkDropDown* format = choice_list(format_label);
  Ref<GtkStringList> names = adopt(gtk_string_list_new(nullptr));
  for (const CompressFormat& each : kFormats) gtk_string_list_append(names.get(), each.name);
  gtk_drop_down_set_model(format, G_LIST_MODEL(names.get()));
  gtk_drop_down_set_selected(format, 0);
  GtkWidget* method_label = field_label("Compression method:");
  GtkDropDown* method = choice_list(method_label);

  GtkWidget* level_label = field_label("Compression level:");
  GtkWidget* level = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 1, 9, 1);
  gtk_range_set_value(GTK_RANGE(level), 6);
  gtk_scale_set_draw_value(GTK_SCALE(level), FALSE);
  // Zero digits keep a dragged slider on whole levels from 1 to 9. No number is drawn, so the
  // Faster and Smaller labels tell the direction.
  gtk_range_set_round_digits(GTK_RANGE(level), 0);
  for (int mark = 1; mark <= 9; ++mark) gtk_scale_add_mark(GTK_SCALE(level), mark, GTK_POS_BOTTOM, nullptr);
  gtk_label_set_mnemonic_widget(GTK_LABEL(level_label), level);
  GtkWidget* ends = gtk_center_box_new();
  GtkWidget* faster = gtk_label_new(translate("Faster").c_str());
  GtkWidget* smaller = gtk_label_new(translate("Smaller").c_str());
  gtk_widget_add_css_class(faster, "quiet-level");
  gtk_widget_add_css_class(smaller, "quiet-level");
  gtk_center_box_set_start_widget(GTK_CENTER_BOX(ends), faster);
  gtk_center_box_set_end_widget(GTK_CENTER_BOX(ends), smaller);

  // Offered as the desktop's other archivers do, but not carried into the archive.
  GtkCheckButton* symbolic = new_checkbox_row(translate("Retain symbolic links"), false);
  GtkCheckButton* hard = new_checkbox_row(translate("Retain hard links"), false);
  gtk_widget_set_sensitive(GTK_WIDGET(symbolic), FALSE);
  gtk_widget_set_sensitive(GTK_WIDGET(hard), FALSE);

  for (GtkWidget* w : {where, row, format_label, GTK_WIDGET(format), method_label, GTK_WIDGET(method), level_label,
                       level, ends, GTK_WIDGET(symbolic), GTK_WIDGET(hard)})
    gtk_box_append(f.body(), w);

  GtkButton* create = f.add_button(translate("Create"), DialogButtonStyle::Accent);
  (void)f.add_close_button(translate("Cancel"), DialogButtonStyle::Bordered);

  auto dialog = std::make_shared<CompressDialog>(CompressDialog{
      std::move(items), WeakObject<TwBrowserWindow>(window.widget()), WeakObject<TwDialogFrame>(frame),
      WeakObject<GtkEntry>(GTK_ENTRY(entry)), WeakObject<GtkDropDown>(format), WeakObject<GtkDropDown>(method),
      WeakObject<GtkRange>(GTK_RANGE(level))});
  // Runs after all widgets are stored in the struct and before the handlers are connected, so the
  // first filling does not also set them off.
  fill_methods(*dialog);
  connect(format, "notify::selected", [dialog](GtkDropDown*, GParamSpec*) { fill_methods(*dialog); }).release();
  connect(method, "notify::selected", [dialog](GtkDropDown*, GParamSpec*) { apply_method(*dialog); }).release();
  // The first function reads the dialog at the time of the click, the second starts the work with
  // that request. The frame is handed on weakly, so the task does not keep a closed dialog alive.
  connect_create_archive_button<ArchiveCreateRequest>(
      create, GTK_WINDOW(window.widget()), frame, GTK_RANGE(level),
      {[dialog] { return read_dialog_request(*dialog); },
       [](GtkWindow* shown, ArchiveCreateRequest request, TwDialogFrame* in, std::uint32_t chosen) {
         start_compression_from_dialog(BrowserWindow::of(TW_BROWSER_WINDOW(shown)), std::move(request),
                                       WeakObject<TwDialogFrame>(in), chosen);
       }});
  activate_clicks(GTK_ENTRY(entry), create);
  connect(browse, "clicked", [weak_entry = WeakObject<GtkEntry>(GTK_ENTRY(entry))](GtkButton*) {
    Ref<GtkEntry> alive = weak_entry.lock();
    if (!alive) return g_debug("Failed to upgrade `entry`");
    browse_archive_destination(alive.get());
  }).release();
  DialogLayer::show_frame(GTK_WINDOW(window.widget()), frame);
  // Comes after the frame is shown, since a widget outside a window cannot take the focus.
  gtk_widget_grab_focus(entry);
}

}  // namespace tw
