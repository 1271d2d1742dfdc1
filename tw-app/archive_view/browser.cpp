/*
 * Shows the folders of an archive in a list widget and opens single members as temporary copies.
 * The widget is a GTK box whose C++ state lives inside the GObject itself; build_view fills that
 * state, places the widget in a dialog frame and starts the first listing. From then on
 * show_folder asks for a listing in the background and show_listing puts the answer into rows,
 * while activate_row either goes down a folder or has a copy prepared. Listings and copies share
 * one cancellable, so starting either ends the one before. A generation number also discards
 * listings that arrive too late.
 */
#include "tw-app/archive_view/browser.hpp"

#include <new>
#include <utility>

#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/archive/preview.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/progress/rate_meter.hpp"

// GObject allocates this struct as plain memory and runs no C++ constructors. The state is
// therefore built by hand in storage, which is sized and aligned for it, and state points there
// from instance init until finalize.
struct _TwArchiveBrowserView {
  GtkBox parent_instance;
  tw::ArchiveBrowserView* state;
  alignas(tw::ArchiveBrowserView) unsigned char storage[sizeof(tw::ArchiveBrowserView)];
};

// Expects the init and class_init functions at the end of the file, outside the namespace, and
// supplies the parent class pointer that finalize passes the call on with.
G_DEFINE_FINAL_TYPE(TwArchiveBrowserView, tw_archive_browser_view, GTK_TYPE_BOX)

namespace tw {
namespace {

GtkWidget* quiet_label(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_wrap(GTK_LABEL(label), true);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  gtk_widget_add_css_class(label, "quiet");
  return label;
}

// The property list is variadic and must end with -1.
void set_accessible_label(GtkWidget* widget, const std::string& label) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

GtkWidget* entry_row(const ArchiveEntry& entry) {
  GtkWidget* row = gtk_list_box_row_new();
  set_accessible_label(row, entry.name);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_add_css_class(box, "archive-row");
  TwArtImage* art = ArtImage::create();
  // The picture for a file is chosen from its name alone; nothing is unpacked for it.
  ArtImage::set_art(art, entry.folder ? art_code(ArtKind::PlainFolder) : art_for_name(entry.name), 25);
  gtk_box_append(GTK_BOX(box), GTK_WIDGET(art));
  GtkWidget* name = gtk_label_new(entry.name.c_str());
  gtk_label_set_xalign(GTK_LABEL(name), 0);
  gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
  // The name takes all the spare width, which pushes the size to the end of the row; a name that
  // is still too long is cut with an ellipsis.
  gtk_widget_set_hexpand(name, true);
  gtk_box_append(GTK_BOX(box), name);
  const std::string size = entry.folder ? translate("Folder") : format_size(entry.size);
  GtkWidget* size_label = gtk_label_new(size.c_str());
  gtk_widget_add_css_class(size_label, "archive-size");
  gtk_box_append(GTK_BOX(box), size_label);
  gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), box);
  return row;
}

}  // namespace

// One skipped entry in a truncated listing gives "1 unsafe name or link is hidden. Showing the
// first 5,000 entries." With neither, the result is empty and clears the status line. The 5,000 is
// part of the translated text, so it has to be changed along with the limit that sets truncated.
std::string archive_listing_status(const ArchiveFolderListing& listing) {
  std::string status;
  if (listing.skipped > 0)
    status = fill_placeholders(translate_plural("{hidden_unsafe_count} unsafe name or link is hidden.",
                                                "{hidden_unsafe_count} unsafe names or links are hidden.",
                                                listing.skipped),
                               {{"hidden_unsafe_count", group_digits(listing.skipped)}});
  if (listing.truncated) {
    if (!status.empty()) status += " ";
    status += translate("Showing the first 5,000 entries.");
  }
  return status;
}

ArchiveBrowserView& ArchiveBrowserView::of(TwArchiveBrowserView* view) { return *view->state; }

// Runs during instance init, before build_view has set the archive, the title and the actions. It
// may therefore only build and connect widgets; reading the archive has to wait for show_folder.
ArchiveBrowserView::ArchiveBrowserView(TwArchiveBrowserView* owner) : owner_(owner) {
  GtkBox* box = GTK_BOX(owner);
  gtk_orientable_set_orientation(GTK_ORIENTABLE(owner), GTK_ORIENTATION_VERTICAL);
  gtk_box_set_spacing(box, 8);

  GtkWidget* toolbar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_add_css_class(toolbar, "archive-toolbar");
  up_ = GTK_BUTTON(gtk_button_new());
  gtk_widget_add_css_class(GTK_WIDGET(up_), "bordered");
  set_accessible_label(GTK_WIDGET(up_), translate("Up"));
  GtkWidget* up_content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_append(GTK_BOX(up_content), new_glyph_image(std::string_view("Up"), 16));
  gtk_box_append(GTK_BOX(up_content), gtk_label_new(translate("Up").c_str()));
  gtk_button_set_child(up_, up_content);
  g_signal_connect_swapped(up_, "clicked", G_CALLBACK(+[](TwArchiveBrowserView* view) { of(view).go_up(); }), owner);
  gtk_box_append(GTK_BOX(toolbar), GTK_WIDGET(up_));
  path_ = GTK_LABEL(gtk_label_new(""));
  gtk_widget_add_css_class(GTK_WIDGET(path_), "archive-path");
  gtk_label_set_xalign(path_, 0);
  gtk_label_set_ellipsize(path_, PANGO_ELLIPSIZE_MIDDLE);
  gtk_widget_set_hexpand(GTK_WIDGET(path_), true);
  gtk_box_append(GTK_BOX(toolbar), GTK_WIDGET(path_));
  gtk_box_append(box, toolbar);

  gtk_box_append(box, quiet_label(translate("Read-only archive. Double-click a folder to browse it. Opening a supported "
                                            "file creates only that file’s temporary copy; it does not update the "
                                            "archive.")));

  list_ = GTK_LIST_BOX(gtk_list_box_new());
  gtk_widget_add_css_class(GTK_WIDGET(list_), "archive-list");
  gtk_list_box_set_selection_mode(list_, GTK_SELECTION_NONE);
  set_accessible_label(GTK_WIDGET(list_), translate("Archive contents"));
  // The row's position is all that is passed on. It works as an index because show_listing appends
  // one row for each entry, in the order of rows_.
  g_signal_connect(list_, "row-activated", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* row, TwArchiveBrowserView* view) {
                     of(view).activate_row(gtk_list_box_row_get_index(row));
                   }),
                   owner);
  gtk_box_append(box, GTK_WIDGET(list_));

  // A widget's accessible role cannot be changed once set, so it is given at creation. The status
  // role lets screen readers announce new text here.
  status_ = GTK_LABEL(g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_STATUS, nullptr));
  gtk_label_set_xalign(status_, 0);
  gtk_label_set_wrap(status_, true);
  gtk_widget_add_css_class(GTK_WIDGET(status_), "archive-status");
  gtk_box_append(box, GTK_WIDGET(status_));
}

// Work still running is only told to stop. Its callback holds the view weakly, so it finds the
// view gone and returns.
ArchiveBrowserView::~ArchiveBrowserView() {
  if (operation_) g_cancellable_cancel(operation_.get());
}

// Puts a new cancellable in place and cancels the one it replaces; after the swap fresh holds the
// old one, or null the first time. Cancelling runs connected handlers at once, so the new one is
// stored first. The caller gets a further reference to it.
Ref<GCancellable> ArchiveBrowserView::begin_operation() {
  Ref<GCancellable> fresh = adopt(g_cancellable_new());
  std::swap(operation_, fresh);
  if (fresh) g_cancellable_cancel(fresh.get());
  return operation_;
}

// Removes message rows as well as entries. The list and rows_ must be emptied together, or a row's
// index would point to an entry of the earlier folder.
void ArchiveBrowserView::clear_rows() {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(list_))) gtk_list_box_remove(list_, child);
  rows_.clear();
}

// Such a row has no entry in rows_, so it is made impossible to activate.
void ArchiveBrowserView::append_message_row(const std::string& text) {
  GtkWidget* row = gtk_list_box_row_new();
  gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), false);
  gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), quiet_label(text));
  gtk_list_box_append(list_, row);
}

// An empty path is the top of the archive and shows the title alone; "docs/" in "a.zip" shows
// "a.zip › docs/". The old rows go at once, so nothing of the previous folder can be activated
// while the new one is read.
void ArchiveBrowserView::show_folder(std::string path) {
  const std::uint64_t generation = ++generation_;
  folder_ = std::move(path);
  gtk_label_set_text(path_, folder_.empty() ? title_.c_str() : (title_ + " › " + folder_).c_str());
  clear_rows();
  append_message_row(translate("Reading the archive…"));
  gtk_label_set_text(status_, "");
  Ref<GCancellable> cancellable = begin_operation();
  // A weak reference, so that a long read does not keep the view of a closed dialog alive.
  WeakObject<TwArchiveBrowserView> weak(owner_);
  list_archive_async(browser_.access, archive_.uri, folder_, std::move(cancellable),
                     [weak, generation](ArchiveBrowseResult result) {
                       Ref<TwArchiveBrowserView> view = weak.lock();
                       if (!view) {
                         g_debug("Failed to upgrade `view`");
                         return;
                       }
                       of(view.get()).show_listing(generation, std::move(result));
                     });
}

void ArchiveBrowserView::show_listing(std::uint64_t generation, ArchiveBrowseResult result) {
  // Cancelling cannot call back a result that is already on its way. If folder 4 is asked for
  // while 3 is being read, the answer for 3 arrives with 3 against 4 and is dropped.
  if (generation != generation_) return;  // a folder asked for since
  clear_rows();
  if (!result) {
    // A cancelled read says nothing; any other error is shown under a list that stays empty.
    if (!result.error().is_cancellation()) gtk_label_set_text(status_, result.error().message().c_str());
    return;
  }
  for (const ArchiveEntry& entry : result->entries) gtk_list_box_append(list_, entry_row(entry));
  if (result->entries.empty()) append_message_row(translate("This archive folder is empty."));
  gtk_label_set_text(status_, archive_listing_status(*result).c_str());
  // Comes last, because the move empties result->entries, which the rows, the empty check and the
  // status text are made from.
  rows_ = std::move(result->entries);
}

// Keeps the closing slash of folder paths: "docs/img/" loses its slash, the last one left is at 4,
// and the first 5 characters give "docs/". From "docs/" no slash is left, which gives the top. At
// the top it simply reads the top again.
void ArchiveBrowserView::go_up() {
  std::string path = folder_;
  while (!path.empty() && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  show_folder(slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
}

void ArchiveBrowserView::activate_row(int index) {
  // GTK gives -1 for a row that is no longer in a list, and message rows have no entry behind
  // them.
  if (index < 0 || static_cast<std::size_t>(index) >= rows_.size()) return;
  // A copy, since show_folder empties rows_.
  const ArchiveEntry entry = rows_[static_cast<std::size_t>(index)];
  if (entry.folder) return show_folder(entry.path);
  if (!entry.previewable) {
    gtk_label_set_text(status_, translate("Use an archive manager for encrypted, large or unsupported members.").c_str());
    return;
  }
  gtk_label_set_text(status_, translate("Opening a read-only temporary copy…").c_str());
  Ref<GCancellable> cancellable = begin_operation();
  WeakObject<TwArchiveBrowserView> weak(owner_);
  prepare_member_preview_async(
      browser_.access, archive_.uri, entry.path, std::move(cancellable), [weak, member = entry.path](StageResult staged) {
        Ref<TwArchiveBrowserView> view = weak.lock();
        if (!view) {
          g_debug("Failed to upgrade `view`");
          return;
        }
        ArchiveBrowserView& v = of(view.get());
        if (!staged) {
          const ArchiveError& error = staged.error();
          // A missing and a wrong password are treated alike: the status is cleared and the host
          // is asked to get one for this member. The host's action may be unset, and then nothing
          // more happens.
          if (error.kind == ArchiveError::Kind::PasswordRequired || error.kind == ArchiveError::Kind::WrongPassword) {
            gtk_label_set_text(v.status_, "");
            if (v.actions_.ask_password) v.actions_.ask_password(member);
          } else if (!error.is_cancellation()) {
            gtk_label_set_text(v.status_, error.message().c_str());
          }
          return;
        }
        // Going through GFile escapes the path properly, so that a space becomes %20. The string
        // it returns belongs to the caller and is freed once copied.
        Ref<GFile> copy = adopt(g_file_new_for_path(staged->file.c_str()));
        char* uri = g_file_get_uri(copy.get());
        const std::string copy_uri = uri;
        g_free(uri);
        if (v.actions_.open_copy) v.actions_.open_copy(copy_uri);
        gtk_label_set_text(v.status_,
                           translate("Opened a temporary copy. Changes are not saved back to the archive.").c_str());
      });
}

// The view keeps only the two actions it calls itself; the other two go to the frame's buttons.
// All of its fields must be set before show_folder at the end, which uses the title, the archive
// and the access at once.
TwDialogFrame* ArchiveBrowser::build_view(ArchiveBrowser browser, ArchiveTarget target, std::string title,
                                          ArchiveBrowserActions actions) {
  TwDialogFrame* frame =
      DialogFrame::create(translate_format("{name} - Compressed folder", {{"name", target.name}}), FrameWidth::Wide);
  DialogFrame& f = DialogFrame::of(frame);
  f.set_message(translate("Browse without extracting the entire archive."));
  auto* view = static_cast<TwArchiveBrowserView*>(g_object_new(TW_TYPE_ARCHIVE_BROWSER_VIEW, nullptr));
  ArchiveBrowserView& v = ArchiveBrowserView::of(view);
  v.archive_ = std::move(target);
  v.browser_ = std::move(browser);
  v.title_ = std::move(title);
  v.actions_.open_copy = std::move(actions.open_copy);
  v.actions_.ask_password = std::move(actions.ask_password);
  gtk_box_append(f.body(), GTK_WIDGET(view));
  gtk_widget_set_visible(GTK_WIDGET(f.scroller()), true);
  // Each closes the dialog first, then runs its action.
  for (auto& [label, action] : {std::pair{translate("Extract all…"), std::move(actions.extract_all)},
                                std::pair{translate("Open in archive manager"), std::move(actions.open_in_archive_manager)}}) {
    (void)f.add_action_button(label, DialogButtonStyle::Bordered, action);
  }
  f.add_close_button(translate("Close"), DialogButtonStyle::Accent);
  WeakObject<TwArchiveBrowserView> weak(view);
  // Closing stops the work right away, even if something else still holds the view and its
  // destructor has yet to run.
  connect(frame, "closed", [weak](TwDialogFrame*) {
    Ref<TwArchiveBrowserView> alive = weak.lock();
    if (!alive) {
      g_debug("Failed to upgrade `view`");
      return;
    }
    if (auto& operation = ArchiveBrowserView::of(alive.get()).operation_) g_cancellable_cancel(operation.get());
  }).release();
  v.show_folder("");
  return frame;
}

}  // namespace tw

static void tw_archive_browser_view_init(TwArchiveBrowserView* self) {
  self->state = new (self->storage) tw::ArchiveBrowserView(self);
}

// An object built with placement new has to be destroyed by an explicit call. This comes before
// the parent's finalize, after which the memory holding the state may no longer be used.
static void tw_archive_browser_view_finalize(GObject* object) {
  TW_ARCHIVE_BROWSER_VIEW(object)->state->~ArchiveBrowserView();
  G_OBJECT_CLASS(tw_archive_browser_view_parent_class)->finalize(object);
}

static void tw_archive_browser_view_class_init(TwArchiveBrowserViewClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = tw_archive_browser_view_finalize;
  gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "archive-browser");
}
