/*
 * Shows the conflicts of a plan as rows with a check for each side, and turns the ticks into one
 * decision per conflict in the plan's order. Building makes the widgets, stores pointers to them
 * in a state object owned by the window, and then connects the signals. A toggle leads to a
 * recount that sets the column checks and decides whether Continue can be pressed. Continue,
 * Cancel, Escape, closing and disposal all pass through one function that takes the callback out
 * of the state, so the first of them gives the answer and later ones find nothing to send.
 */
#include "tw-app/window/transfer_panel/conflict_window.hpp"

#include <gio/gio.h>

#include <memory>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/folder_view/columns.hpp"
#include "tw-app/resize_edges/resize_edges.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-app/window/transfer_panel/panel_links.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/progress/rate_meter.hpp"
#include "tw-core/progress/running_job.hpp"

namespace tw {
namespace {

// The pointers are borrowed: the widget tree owns the widgets, so a row is cheap to copy and must
// not be used to reach them once the window has been disposed. `same` is worked out once while
// building and does not change with the ticks.
struct ConflictRow {
  GtkCheckButton* source_check = nullptr;
  GtkCheckButton* destination_check = nullptr;
  GtkImage* source_picture = nullptr;
  GtkImage* destination_picture = nullptr;
  bool same = false;
};

struct WindowState {
  std::vector<ConflictRow> rows;
  GtkCheckButton* source_column = nullptr;
  GtkCheckButton* destination_column = nullptr;
  // Stays null when no row has matching date and size, so test it before use.
  GtkCheckButton* skip_same = nullptr;
  GtkWidget* continue_button = nullptr;
  // Doubles as the "not answered yet" mark: it is emptied when the answer goes out.
  std::function<void(ConflictDecisions)> answer;
  // Set while code, not the user, changes checks. Setting a check emits "toggled" straight away,
  // and without this flag the row and column handlers would call each other.
  bool updating = false;
};

}  // namespace
}  // namespace tw

// The parent instance must come first, as GObject requires. The state is held by pointer because
// GObject allocates the instance without running C++ constructors; init creates it and finalize
// deletes it.
struct _TwFileConflictWindow {
  GtkWindow parent_instance;
  tw::WindowState* state;
};

G_DEFINE_FINAL_TYPE(TwFileConflictWindow, tw_file_conflict_window, GTK_TYPE_WINDOW)

namespace tw {
namespace {

// Usable from init until finalize, which includes dispose.
WindowState& state_of(TwFileConflictWindow* window) { return *window->state; }

bool skipping_same(const WindowState& s) {
  return s.skip_same != nullptr && gtk_check_button_get_active(s.skip_same);
}

// Recounts the ticks and derives everything that depends on them. Rows left out by the skip check
// are greyed and not counted, but their ticks are kept, so they count again as before when
// skipping is turned off.
void refresh(TwFileConflictWindow* window) {
  WindowState& s = state_of(window);
  if (s.updating) return;
  s.updating = true;
  const bool skip = skipping_same(s);
  std::size_t counted = 0, sources = 0, destinations = 0;
  // Starts true, so Continue stays available when skipping leaves no row to decide; the answers
  // are then all Skip.
  bool all_chosen = true;
  for (const ConflictRow& row : s.rows) {
    const bool counts = !(skip && row.same);
    gtk_widget_set_sensitive(GTK_WIDGET(row.source_check), counts);
    gtk_widget_set_sensitive(GTK_WIDGET(row.destination_check), counts);
    if (!counts) continue;
    ++counted;
    const bool source = gtk_check_button_get_active(row.source_check);
    const bool destination = gtk_check_button_get_active(row.destination_check);
    sources += source;
    destinations += destination;
    all_chosen = all_chosen && (source || destination);
  }
  // A column is ticked when all its counted rows are, mixed when some are, and clear otherwise.
  // With three rows of which one is skipped, two are counted: 2 source ticks give a ticked column,
  // 1 a mixed one, 0 a clear one. The test for a count above zero keeps an empty column from
  // showing as ticked, since 0 equals 0.
  for (auto [check, m] : {std::pair{s.source_column, sources}, std::pair{s.destination_column, destinations}}) {
    gtk_check_button_set_active(check, counted > 0 && m == counted);
    gtk_check_button_set_inconsistent(check, m > 0 && m < counted);
    gtk_widget_set_sensitive(GTK_WIDGET(check), counted > 0);
  }
  gtk_widget_set_sensitive(s.continue_button, all_chosen);
  s.updating = false;
}

// Copies a column check's new state to its rows, passing over skipped ones. The flag holds back
// the recount that each row's "toggled" would start, so one recount at the end covers them all; it
// must be lowered before that call, or the recount would return at once.
void set_column(TwFileConflictWindow* window, bool destination) {
  WindowState& s = state_of(window);
  if (s.updating) return;
  s.updating = true;
  const bool active = gtk_check_button_get_active(destination ? s.destination_column : s.source_column);
  const bool skip = skipping_same(s);
  for (const ConflictRow& row : s.rows)
    if (!(skip && row.same)) gtk_check_button_set_active(destination ? row.destination_check : row.source_check, active);
  s.updating = false;
  refresh(window);
}

// Answers first and destroys second. The other way round, disposal would send "no decisions" and
// the user's choices would be lost. When an answer has already gone out, this does nothing.
void finish_and_close(TwFileConflictWindow* window, ConflictDecisions decisions) {
  if (FileConflictWindow::finish(window, std::move(decisions))) gtk_window_destroy(GTK_WINDOW(window));
}

// Connects a handler that does not keep the window alive. The widgets belong to the window, so a
// strong reference held in their handlers would form a cycle and the window would never be freed.
template <typename F>
void connect_weak(gpointer instance, const char* signal, TwFileConflictWindow* window, F body) {
  struct Data {
    WeakObject<TwFileConflictWindow> window;
    F body;
  };
  g_signal_connect_data(
      instance, signal, G_CALLBACK(+[](GtkWidget*, gpointer user) {
        auto* d = static_cast<Data*>(user);
        // This strong reference lasts until the body returns, so a handler that destroys the
        // window, as Continue and Cancel do, still has a valid object to work on.
        Ref<TwFileConflictWindow> alive = d->window.lock();
        if (!alive) {
          g_message("Failed to upgrade `window`");
          return;
        }
        d->body(alive.get());
      }),
      new Data{WeakObject<TwFileConflictWindow>(window), std::move(body)},
      +[](gpointer user, GClosure*) { delete static_cast<Data*>(user); }, GConnectFlags(0));
}

// Needed wherever plain text goes into Pango markup: a folder named "A & B" becomes "A &amp; B"
// and would otherwise make the markup invalid.
std::string escaped(const std::string& text) {
  GLibPtr<char> out{g_markup_escape_text(text.c_str(), -1)};
  return out.get();
}

GtkWidget* label(const std::string& text, const char* css_class = nullptr,
                 GtkAccessibleRole role = GTK_ACCESSIBLE_ROLE_LABEL) {
  GtkWidget* l = GTK_WIDGET(g_object_new(GTK_TYPE_LABEL, "label", text.c_str(), "accessible-role", role, nullptr));
  gtk_label_set_xalign(GTK_LABEL(l), 0);
  if (css_class != nullptr) gtk_widget_add_css_class(l, css_class);
  return l;
}

// Builds a header from a check and a separate label, because the label contains a folder link that
// must be clickable without toggling the check. `text` is an untranslated message with a {folder}
// placeholder.
GtkCheckButton* column_header(GtkGrid* grid, int column, const char* text, const std::string& folder,
                              TwTransferPanel* panel) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GtkWidget* check = gtk_check_button_new();
  const std::string folder_label = report_location_label(folder);
  const std::string link = "<a href=\"" + escaped(folder) + "\">" + escaped(folder_label) + "</a>";
  GtkWidget* header = gtk_label_new(nullptr);
  // The translated text is escaped before the link is filled in. Escaping leaves the braces alone,
  // so the placeholder is still found, while the link's own tags stay intact.
  gtk_label_set_markup(GTK_LABEL(header), fill_placeholders(escaped(translate(text)), {{"folder", link}}).c_str());
  gtk_label_set_xalign(GTK_LABEL(header), 0);
  gtk_label_set_ellipsize(GTK_LABEL(header), PANGO_ELLIPSIZE_END);
  gtk_label_set_mnemonic_widget(GTK_LABEL(header), check);
  g_signal_connect_data(header, "activate-link", G_CALLBACK(open_panel_link), new WeakObject<TwTransferPanel>(panel),
                        +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwTransferPanel>*>(data); },
                        GConnectFlags(0));
  // The check has no label of its own, so it gets the same sentence without markup as its
  // accessible name.
  const std::string plain = translate_format(text, {{"folder", folder_label}});
  gtk_accessible_update_property(GTK_ACCESSIBLE(check), GTK_ACCESSIBLE_PROPERTY_LABEL, plain.c_str(), -1);
  gtk_box_append(GTK_BOX(box), check);
  gtk_box_append(GTK_BOX(box), header);
  gtk_grid_attach(grid, box, column, 0, 1, 1);
  return GTK_CHECK_BUTTON(check);
}

// The large type icon of a file by the kind of its name.
std::string_view type_picture(std::string_view name) {
  switch (file_art_kind(name, std::nullopt)) {
    case FileArtKind::Text: return "tw-document-text-48-color";
    case FileArtKind::Spreadsheet: return "tw-table-48-color";
    case FileArtKind::Image: return "tw-image-48-color";
    case FileArtKind::Video: return "tw-video-48-color";
    case FileArtKind::Audio: return "tw-headphones-48-color";
    case FileArtKind::Code:
    case FileArtKind::Script: return "tw-code-24-color";
    default: return "tw-document-48-color";
  }
}

// What has to outlive the call that starts the query. The picture is weak because the window may
// close before the result arrives.
struct ThumbnailWait {
  WeakObject<GtkImage> picture;
  std::string uri;
  std::optional<std::int64_t> modified;
};

// A local side's thumbnail replaces its type icon once it comes; a failure keeps the icon.
void request_side_thumbnail(GtkImage* picture, const std::string& uri, std::optional<std::int64_t> modified) {
  Ref<GFile> file = adopt(g_file_new_for_uri(uri.c_str()));
  g_file_query_info_async(
      file.get(), "standard::content-type,standard::size", G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, G_PRIORITY_LOW, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership before anything can return, so each early exit below frees the data.
        std::unique_ptr<ThumbnailWait> wait(static_cast<ThumbnailWait*>(data));
        Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, nullptr));
        if (!info) return;
        const char* type = g_file_info_get_content_type(info.get());
        Ref<GtkImage> picture = wait->picture.lock();
        if (type == nullptr || !picture) return;
        ThumbnailRequest request;
        request.uri = wait->uri;
        request.modified = wait->modified;
        request.content_type = type;
        // The size is passed on only when the file system reported one that is not negative; the
        // check must come before the cast, which would turn -1 into a huge unsigned number.
        if (g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE) && g_file_info_get_size(info.get()) >= 0)
          request.size = static_cast<std::uint64_t>(g_file_info_get_size(info.get()));
        // Asks for device pixels, not layout pixels: at scale factor 2 the 64-pixel picture needs
        // a 128-pixel thumbnail to look sharp.
        request.pixel_size = 64 * std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(picture.get())));
        // Captures the weak reference again, since the window can also close between this request
        // and its reply. A null texture leaves the type icon in place.
        Thumbnails::request(std::move(request), nullptr, [weak = wait->picture](Ref<GdkTexture> texture) {
          Ref<GtkImage> shown = weak.lock();
          if (texture && shown) gtk_image_set_from_paintable(shown.get(), GDK_PAINTABLE(texture.get()));
        });
      },
      new ThumbnailWait{WeakObject<GtkImage>(picture), uri, modified});
}

void show_side_picture(GtkImage* picture, const SideFacts& facts, std::string_view name, const std::string& uri) {
  if (facts.is_folder) return set_icon_image(picture, "tw-file-folder-flat", 64);
  set_icon_image(picture, type_picture(name), 64);
  if (uri.starts_with("file://")) request_side_thumbnail(picture, uri, facts.modified);
}

// Builds one version's cell and returns its check; the picture comes back through `shown_picture`
// so that it can be filled in later. Unknown sizes show as an empty line, and a folder shows the
// word for folder instead of a size.
GtkCheckButton* conflict_side(GtkGrid* grid, int column, const SideFacts& facts, const std::string& side_text,
                              GtkImage** shown_picture) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  gtk_widget_add_css_class(box, "file-conflict-side");
  GtkWidget* check = gtk_check_button_new();
  gtk_widget_set_valign(check, GTK_ALIGN_START);
  GtkWidget* picture = GTK_WIDGET(g_object_new(GTK_TYPE_IMAGE, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
  *shown_picture = GTK_IMAGE(picture);
  gtk_widget_set_valign(picture, GTK_ALIGN_START);
  gtk_widget_add_css_class(picture, "file-conflict-picture");
  const std::string time = format_local_timestamp(facts.modified);
  const std::string size = facts.is_folder ? translate("Folder") : facts.size ? format_size(*facts.size) : "";
  GtkWidget* text = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_widget_set_valign(text, GTK_ALIGN_START);
  gtk_box_append(GTK_BOX(text), label(time));
  gtk_box_append(GTK_BOX(text), label(size));
  const std::string accessible = side_text + ", " + time + ", " + size;
  gtk_accessible_update_property(GTK_ACCESSIBLE(check), GTK_ACCESSIBLE_PROPERTY_LABEL, accessible.c_str(), -1);
  gtk_box_append(GTK_BOX(box), check);
  gtk_box_append(GTK_BOX(box), picture);
  gtk_box_append(GTK_BOX(box), text);
  // A click anywhere on the side toggles it; the check handles its own clicks.
  GtkGesture* click = gtk_gesture_click_new();
  g_signal_connect(click, "released", G_CALLBACK(+[](GtkGestureClick* gesture, int, double x, double y, gpointer data) {
                     GtkWidget* side = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
                     // Finds the widget under the pointer. If it is the check or something inside
                     // it, the check toggles itself, and toggling here as well would undo the
                     // click.
                     GtkWidget* hit = gtk_widget_pick(side, x, y, GTK_PICK_DEFAULT);
                     auto* check = GTK_WIDGET(data);
                     if (hit != nullptr && (hit == check || gtk_widget_is_ancestor(hit, check))) return;
                     gtk_check_button_set_active(GTK_CHECK_BUTTON(check), !gtk_check_button_get_active(GTK_CHECK_BUTTON(check)));
                   }),
                   check);
  gtk_widget_add_controller(box, GTK_EVENT_CONTROLLER(click));
  gtk_grid_attach(grid, box, column, 0, 1, 1);
  return GTK_CHECK_BUTTON(check);
}

// The parent class lays out the window first; the resize edges are then given the same size.
void on_size_allocate(GtkWidget* widget, int width, int height, int baseline) {
  GTK_WIDGET_CLASS(tw_file_conflict_window_parent_class)->size_allocate(widget, width, height, baseline);
  ResizeEdges::size_allocate(GTK_WINDOW(widget), width, height);
}

}  // namespace
}  // namespace tw

static void tw_file_conflict_window_init(TwFileConflictWindow* self) {
  self->state = new tw::WindowState();
  tw::ResizeEdges::install(GTK_WINDOW(self));
}

// GObject may run dispose more than once, which is harmless here because a second answer is not
// sent. The state must still exist at this point, so it is deleted in finalize and not here.
static void tw_file_conflict_window_dispose(GObject* object) {
  auto* self = TW_FILE_CONFLICT_WINDOW(object);
  // Going with its parent is no answer.
  tw::FileConflictWindow::finish(self, std::nullopt);
  G_OBJECT_CLASS(tw_file_conflict_window_parent_class)->dispose(object);
}

static void tw_file_conflict_window_finalize(GObject* object) {
  delete TW_FILE_CONFLICT_WINDOW(object)->state;
  G_OBJECT_CLASS(tw_file_conflict_window_parent_class)->finalize(object);
}

static void tw_file_conflict_window_class_init(TwFileConflictWindowClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_file_conflict_window_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_file_conflict_window_finalize;
  GTK_WIDGET_CLASS(klass)->size_allocate = tw::on_size_allocate;
}

namespace tw {

// Each optional is tested before it is read, and an unknown size or time on either side counts as
// different. Times must match exactly: 1000 against 1001 is not the same.
bool same_date_and_size(const SideFacts& source, const SideFacts& destination) {
  return !source.is_folder && !destination.is_folder && source.size && destination.size &&
         *source.size == *destination.size && source.modified && destination.modified &&
         *source.modified == *destination.modified;
}

TwFileConflictWindow* FileConflictWindow::build(GtkWindow* parent, TwTransferPanel* panel, const TransferPlan& plan,
                                                const std::string& source_folder,
                                                std::function<void(ConflictDecisions)> answered) {
  const std::size_t n = plan.conflicts.size();
  const std::string title = fill_count(translate_plural("{count} File Conflict", "{count} File Conflicts", n), n);
  auto* window = TW_FILE_CONFLICT_WINDOW(g_object_new(TW_TYPE_FILE_CONFLICT_WINDOW, "title", title.c_str(), "modal", TRUE,
                                                      "destroy-with-parent", TRUE, "default-width", 560,
                                                      "default-height", 520, nullptr));
  WindowState& s = state_of(window);
  // Stored before the window can be shown or closed, so that each way of closing it finds a
  // callback to answer.
  s.answer = std::move(answered);
  gtk_widget_add_css_class(GTK_WIDGET(window), "tw");
  gtk_widget_add_css_class(GTK_WIDGET(window), "file-conflicts");
  if (parent != nullptr) {
    gtk_window_set_transient_for(GTK_WINDOW(window), parent);
    // A modal window blocks the windows of its own group, so it has to join the parent's group to
    // block the parent.
    if (GtkWindowGroup* group = gtk_window_get_group(parent)) gtk_window_group_add_window(group, GTK_WINDOW(window));
  }
  GtkWidget* top = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_widget_add_css_class(top, "file-conflicts-top");
  GtkWidget* heading =
      label(translate("Which files do you want to keep?"), "file-conflicts-heading", GTK_ACCESSIBLE_ROLE_HEADING);
  gtk_label_set_wrap(GTK_LABEL(heading), TRUE);
  gtk_box_append(GTK_BOX(top), heading);
  GtkWidget* note = label(translate("If you select both versions, the copied file will have a number added to its name."));
  gtk_label_set_wrap(GTK_LABEL(note), TRUE);
  gtk_box_append(GTK_BOX(top), note);

  GtkWidget* sides = gtk_grid_new();
  gtk_grid_set_column_homogeneous(GTK_GRID(sides), TRUE);
  gtk_widget_add_css_class(sides, "file-conflicts-sides");
  s.source_column = column_header(GTK_GRID(sides), 0, "Files from {folder}", source_folder, panel);
  s.destination_column = column_header(GTK_GRID(sides), 1, "Files already in {folder}", plan.destination, panel);

  const std::string from = report_location_label(source_folder);
  const std::string into = report_location_label(plan.destination);
  GtkWidget* list = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_VERTICAL, "accessible-role",
                                            GTK_ACCESSIBLE_ROLE_LIST, nullptr));
  const std::string list_label = translate("Files with the same names");
  gtk_accessible_update_property(GTK_ACCESSIBLE(list), GTK_ACCESSIBLE_PROPERTY_LABEL, list_label.c_str(), -1);
  std::size_t same = 0;
  for (const NameConflict& conflict : plan.conflicts) {
    const std::string name = conflict_shown_name(conflict);
    GtkWidget* item = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_VERTICAL, "spacing", 6,
                                              "accessible-role", GTK_ACCESSIBLE_ROLE_LIST_ITEM, nullptr));
    gtk_widget_add_css_class(item, "file-conflict");
    GtkWidget* name_label = label(name, "file-conflict-name");
    gtk_label_set_ellipsize(GTK_LABEL(name_label), PANGO_ELLIPSIZE_MIDDLE);
    gtk_box_append(GTK_BOX(item), name_label);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_column_homogeneous(GTK_GRID(grid), TRUE);
    ConflictRow row;
    row.source_check = conflict_side(GTK_GRID(grid), 0, conflict.incoming,
                                     translate_format("{name} from {folder}", {{"name", name}, {"folder", from}}),
                                     &row.source_picture);
    row.destination_check = conflict_side(GTK_GRID(grid), 1, conflict.existing,
                                          translate_format("{name} already in {folder}", {{"name", name}, {"folder", into}}),
                                          &row.destination_picture);
    row.same = same_date_and_size(conflict.incoming, conflict.existing);
    same += row.same;
    gtk_box_append(GTK_BOX(item), grid);
    gtk_box_append(GTK_BOX(list), item);
    // One row is added per conflict, in order. Both the answers and the picture loop below rely on
    // row i belonging to conflict i.
    s.rows.push_back(row);
  }
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_widget_set_vexpand(scroller, TRUE);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), list);
  gtk_widget_add_css_class(scroller, "file-conflicts-list");

  GtkWidget* footer = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_add_css_class(footer, "file-conflicts-footer");
  GtkWidget* first;
  // Without matching rows an empty box takes the check's place; it expands in the same way and
  // keeps the buttons at the far end.
  if (same > 0) {
    const std::string text = fill_count(
        translate_plural("Skip {count} file with the same date and size", "Skip {count} files with the same date and size", same),
        same);
    first = gtk_check_button_new_with_label(text.c_str());
    s.skip_same = GTK_CHECK_BUTTON(first);
  } else {
    first = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  }
  gtk_widget_set_hexpand(first, TRUE);
  gtk_box_append(GTK_BOX(footer), first);
  s.continue_button = gtk_button_new_with_label(translate("Continue").c_str());
  GtkWidget* cancel = gtk_button_new_with_label(translate("Cancel").c_str());
  for (GtkWidget* button : {s.continue_button, cancel}) {
    gtk_widget_add_css_class(button, "bordered");
    gtk_widget_add_css_class(button, "file-conflicts-button");
    gtk_box_append(GTK_BOX(footer), button);
  }
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  for (GtkWidget* part : {top, sides, scroller, footer}) gtk_box_append(GTK_BOX(content), part);
  gtk_window_set_child(GTK_WINDOW(window), content);
  gtk_window_set_default_widget(GTK_WINDOW(window), s.continue_button);

  // Connected after all rows and controls are stored, because the handlers read the whole state,
  // including the column checks and Continue.
  for (const ConflictRow& row : s.rows)
    for (GtkCheckButton* check : {row.source_check, row.destination_check})
      connect_weak(check, "toggled", window, [](TwFileConflictWindow* w) { refresh(w); });
  if (s.skip_same != nullptr) connect_weak(s.skip_same, "toggled", window, [](TwFileConflictWindow* w) { refresh(w); });
  connect_weak(s.source_column, "toggled", window, [](TwFileConflictWindow* w) { set_column(w, false); });
  connect_weak(s.destination_column, "toggled", window, [](TwFileConflictWindow* w) { set_column(w, true); });
  connect_weak(s.continue_button, "clicked", window,
               [](TwFileConflictWindow* w) { finish_and_close(w, FileConflictWindow::collect_answers(w)); });
  connect_weak(cancel, "clicked", window, [](TwFileConflictWindow* w) { finish_and_close(w, std::nullopt); });
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(keys),
      gtk_shortcut_new(gtk_shortcut_trigger_parse_string("Escape"),
                       gtk_callback_action_new(
                           +[](GtkWidget* widget, GVariant*, gpointer) -> gboolean {
                             finish_and_close(TW_FILE_CONFLICT_WINDOW(widget), std::nullopt);
                             return TRUE;
                           },
                           nullptr, nullptr)));
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
  // Returning FALSE lets GTK go on to destroy the window, so this handler sends the answer but
  // does not close anything itself.
  g_signal_connect(window, "close-request", G_CALLBACK(+[](GtkWindow* w, gpointer) -> gboolean {
                     FileConflictWindow::finish(TW_FILE_CONFLICT_WINDOW(w), std::nullopt);
                     return FALSE;
                   }),
                   nullptr);
  // Sets the starting state. With nothing ticked, Continue is disabled as long as there is a
  // conflict to decide.
  refresh(window);
  for (std::size_t i = 0; i < s.rows.size() && i < plan.conflicts.size(); ++i) {
    const NameConflict& conflict = plan.conflicts[i];
    const std::string name = conflict_shown_name(conflict);
    show_side_picture(s.rows[i].source_picture, conflict.incoming, name, conflict.incoming_uri);
    show_side_picture(s.rows[i].destination_picture, conflict.existing, name, conflict.existing_uri);
  }
  // No check shows a focus ring at first.
  g_signal_connect(window, "map", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                     gtk_window_set_focus(GTK_WINDOW(widget), nullptr);
                     gtk_window_set_focus_visible(GTK_WINDOW(widget), FALSE);
                   }),
                   nullptr);
  gtk_window_present(GTK_WINDOW(window));
  gtk_window_set_focus(GTK_WINDOW(window), nullptr);
  gtk_window_set_focus_visible(GTK_WINDOW(window), FALSE);
  return window;
}

bool FileConflictWindow::finish(TwFileConflictWindow* window, ConflictDecisions decisions) {
  // The callback is moved out before it is called. If it closes the window or otherwise leads back
  // here, the nested call finds it empty and returns false.
  auto answer = std::exchange(state_of(window).answer, nullptr);
  if (!answer) return false;
  answer(std::move(decisions));
  return true;
}

// Expects the state in which Continue is enabled, where each counted row has a tick.
std::vector<ConflictAnswer> FileConflictWindow::collect_answers(TwFileConflictWindow* window) {
  const WindowState& s = state_of(window);
  const bool skip = skipping_same(s);
  std::vector<ConflictAnswer> out;
  for (const ConflictRow& row : s.rows) {
    // Source unticked means the destination's file stays, so the item is skipped. Both ticked
    // gives KeepBoth, and source alone gives Replace. A matching row is skipped while the skip
    // check is on, whatever its ticks say.
    if (!gtk_check_button_get_active(row.source_check) || (row.same && skip)) out.push_back(ConflictAnswer::Skip);
    else if (gtk_check_button_get_active(row.destination_check)) out.push_back(ConflictAnswer::KeepBoth);
    else out.push_back(ConflictAnswer::Replace);
  }
  return out;
}

GtkCheckButton* FileConflictWindow::side_check(TwFileConflictWindow* window, std::size_t row, bool destination) {
  // A row index past the end throws std::out_of_range instead of reading beyond the vector.
  const ConflictRow& r = state_of(window).rows.at(row);
  return destination ? r.destination_check : r.source_check;
}

GtkImage* FileConflictWindow::side_picture(TwFileConflictWindow* window, std::size_t row, bool destination) {
  const ConflictRow& r = state_of(window).rows.at(row);
  return destination ? r.destination_picture : r.source_picture;
}

GtkCheckButton* FileConflictWindow::column_check(TwFileConflictWindow* window, bool destination) {
  return destination ? state_of(window).destination_column : state_of(window).source_column;
}

GtkCheckButton* FileConflictWindow::skip_same_check(TwFileConflictWindow* window) { return state_of(window).skip_same; }

GtkWidget* FileConflictWindow::continue_button(TwFileConflictWindow* window) { return state_of(window).continue_button; }

// The callback moves into the window, which from then on is responsible for answering it. The plan
// is passed by reference and read while building; what the later thumbnail replies need is copied.
DecideEach file_conflict_chooser() {
  return [](TwTransferPanel* panel, std::shared_ptr<const TransferPlan> plan,
            std::function<void(ConflictDecisions)> answered) {
    GtkWindow* host = TransferPanel::host(panel);
    const std::string source = TransferPanel::job_source_folder(panel);
    TwFileConflictWindow* window = FileConflictWindow::build(host, panel, *plan, source, std::move(answered));
    // Ending the action closes it without an answer.
    TransferPanel::set_conflict_window(panel, GTK_WINDOW(window));
  };
}

}  // namespace tw
