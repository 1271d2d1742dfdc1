/*
 * Turns a failure met by a running file job into a question for the user and hands the answer back
 * to the job's worker thread. The worker's callback gathers the slow facts first
 * (`prepare_failure`), posts the finished description to the main context and blocks until an
 * answer is set. On the main context one of three screens is shown: the free-space question, the
 * unavailable-location box or the general failure page, which can lead on to a permanent-delete
 * question and an administrator sign-in. All of these steps pass along one shared `drop` object,
 * and releasing its last copy unanswered still frees the worker, with Skip.
 */
#include "tw-app/window/file_ops/failure_dialog.hpp"
#include "tw-app/window/file_ops/question_channel.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>

#include "tw-app/dialog/window.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/folder_view/columns.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/file_ops/read_only_check.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/transfer_panel/progress_window.hpp"
#include "tw-app/window/mounting.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/ops/delete_plan.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/ops/admin_checks.hpp"
#include "tw-core/progress/running_job.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {
namespace {

// Keeps what follows the last ": ", so "Error opening file: Permission denied" gives "Permission
// denied". A text without that separator is returned whole. The result is a view into `text` and
// must not outlive it.
std::string_view tail_of(std::string_view text) {
  const auto at = text.rfind(": ");
  return at == std::string_view::npos ? text : text.substr(at + 2);
}

// Finds the table entry whose message ends the error text, comparing both the untranslated and the
// translated wording, because the text may have been produced in either. Returns null when no
// entry matches; the callers then fall back to the raw text or to "no".
const SystemStatus* known_status(std::string_view error_text) {
  const std::string_view tail = tail_of(error_text);
  for (const SystemStatus& status : system_status_table())
    if (tail == status.message || tail == translate(status.message)) return &status;
  return nullptr;
}

// Picks between two untranslated literals; the callers pass the result to `translate`, so both
// must be whole sentences found in the catalogue.
const char* by_folder(bool is_folder, const char* file, const char* folder) { return is_folder ? folder : file; }

// Action 0 is worded as a copy and 1 as a move; every other value gets the delete wording, which
// matches how `prepare_failure` sets `delete_action`.
std::string unexpected_message(std::uint8_t action, bool is_folder) {
  if (action == 0)
    return translate(by_folder(is_folder,
                               "An unexpected error is keeping you from copying the file. If you continue to receive "
                               "this error, you can use the error code to search for help with this problem.",
                               "An unexpected error is keeping you from copying the folder. If you continue to receive "
                               "this error, you can use the error code to search for help with this problem."));
  if (action == 1)
    return translate(by_folder(is_folder,
                               "An unexpected error is keeping you from moving the file. If you continue to receive "
                               "this error, you can use the error code to search for help with this problem.",
                               "An unexpected error is keeping you from moving the folder. If you continue to receive "
                               "this error, you can use the error code to search for help with this problem."));
  return translate(by_folder(is_folder,
                             "An unexpected error is keeping you from deleting the file. If you continue to receive "
                             "this error, you can use the error code to search for help with this problem.",
                             "An unexpected error is keeping you from deleting the folder. If you continue to receive "
                             "this error, you can use the error code to search for help with this problem."));
}

// Accepts both forms of address: text with a URI scheme becomes a URI file, and anything else is
// taken as a local path. "/tmp/a:b" is a path, since a scheme can't begin with a slash.
Ref<GFile> file_of(const std::string& address) {
  if (g_uri_peek_scheme(address.c_str()) != nullptr) return adopt(g_file_new_for_uri(address.c_str()));
  return adopt(g_file_new_for_path(address.c_str()));
}

// A failed query, or one without the attribute, counts as writable.
bool can_write(const std::string& address) {
  // Links are followed here, unlike in `query_entry`, because what counts is the right to write to
  // the folder a link leads to.
  Ref<GFileInfo> info = adopt(g_file_query_info(file_of(address).get(), G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE,
                                                G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  if (!info || !g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE)) return true;
  return g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE) != FALSE;
}

std::string uri_of(const std::string& address) {
  GLibPtr<char> uri{g_file_get_uri(file_of(address).get())};
  return uri.get();
}

}  // namespace

// Builds the picture-and-text card shown on the failure page and in the permanent-delete question.
// The widget comes back with GTK's floating reference, so the container it is added to takes
// ownership.
GtkWidget* failed_item_card(std::string_view name, int icon_code, const std::vector<std::string>& facts) {
  GtkWidget* card = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_widget_add_css_class(card, "failed-item");
  // The picture only repeats the name beside it.
  GtkWidget* icon = GTK_WIDGET(g_object_new(GTK_TYPE_IMAGE, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
  set_icon_image(GTK_IMAGE(icon), icon_code, 48);
  gtk_widget_set_valign(icon, GTK_ALIGN_START);
  gtk_box_append(GTK_BOX(card), icon);
  GtkWidget* text = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_widget_set_hexpand(text, TRUE);
  // The name goes in front of the facts so that one loop builds all the labels; only the first one
  // gets the name's style class.
  std::vector<std::string> lines{std::string(name)};
  lines.insert(lines.end(), facts.begin(), facts.end());
  bool first = true;
  for (const std::string& line : lines) {
    GtkWidget* label = gtk_label_new(line.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    // Breaking between characters is allowed as well as between words, so a long file name without
    // spaces still wraps instead of widening the window.
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    if (first) gtk_widget_add_css_class(label, "failed-item-name");
    first = false;
    gtk_box_append(GTK_BOX(text), label);
  }
  gtk_box_append(GTK_BOX(card), text);
  return card;
}

// Leaves out the row of a side that is missing, so a deletion without a destination shows only its
// source. The titles depend on `titles`: the worker passes an empty environment, and the rows are
// built again with the window's own one before the page is shown.
std::vector<std::pair<std::string, std::string>> failure_location_rows(const Environment& titles,
                                                                       const ItemFailure& failure) {
  std::vector<std::pair<std::string, std::string>> rows;
  if (!failure.uri.empty()) rows.push_back({translate("Source"), location_title(titles, failure.uri)});
  if (failure.destination) rows.push_back({translate("Destination"), location_title(titles, *failure.destination)});
  return rows;
}

// Gives a recognized error its code and translated message, and returns an unrecognized text
// unchanged. The code is padded to eight hex digits, so 0x5 would print as "0x00000005"; those ten
// characters and the terminator fit the buffer.
std::string error_code_hint(std::string_view error_text) {
  const SystemStatus* status = known_status(error_text);
  if (status == nullptr) return std::string(error_text);
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", status->code);
  return translate_format("Error {code}: {message}", {{"code", code}, {"message", translate(status->message)}});
}

// Decides by the status code, not by the words, so a translated message is recognized as well as
// an untranslated one. Unknown text counts as not write-protected.
bool is_write_protected_text(std::string_view error_text) {
  const SystemStatus* status = known_status(error_text);
  return status != nullptr && status->code == 0x80070013;
}

// Words the free-space question from whatever could be found out. Without `needed` only the advice
// is shown, and without `space` there are no facts. `space` holds the free bytes first and the
// total bytes second; swapping them would mislabel both lines.
SpaceTexts free_space_texts(std::uint8_t action, std::string_view drive, std::optional<std::uint64_t> needed,
                            std::optional<std::pair<std::uint64_t, std::uint64_t>> space) {
  SpaceTexts t;
  t.title = translate_format("There is not enough space on {drive}.", {{"drive", drive}});
  const std::string advice = translate("Delete or move files so you have enough space.");
  if (needed) {
    t.message = translate_format(action == 1 ? "{size} is needed to move this item." : "{size} is needed to copy this item.",
                                 {{"size", format_size(*needed)}}) +
                " " + advice;
  } else {
    t.message = advice;
  }
  if (space) {
    t.facts.push_back(translate_format("Space free: {size}", {{"size", format_size(space->first)}}));
    t.facts.push_back(translate_format("Total size: {size}", {{"size", format_size(space->second)}}));
  }
  return t;
}

// A folder gets at most its creation date, while anything else gets type, size and modification
// date. Unknown values leave their line out instead of showing a zero or an empty field.
std::vector<std::string> entry_facts(const FailedItemFacts& item) {
  std::vector<std::string> facts;
  if (item.is_folder) {
    if (item.created) facts.push_back(translate_format("Date created: {date}", {{"date", format_timestamp(*item.created)}}));
    return facts;
  }
  if (!item.type_label.empty()) facts.push_back(translate_format("Type: {type}", {{"type", item.type_label}}));
  if (item.size) facts.push_back(translate_format("Size: {size}", {{"size", format_size(*item.size)}}));
  if (item.modified)
    facts.push_back(translate_format("Date modified: {date}", {{"date", format_timestamp(*item.modified)}}));
  return facts;
}

// Pictures with known dimensions get their own set of lines: type, dimensions such as "1920 x
// 1080", and size, but no modification date. Folders and items without dimensions fall back to
// `entry_facts`.
std::vector<std::string> failure_item_facts(const FailedItemFacts& item, std::optional<std::pair<int, int>> dimensions) {
  if (!dimensions || item.is_folder) return entry_facts(item);
  std::vector<std::string> facts;
  if (!item.type_label.empty()) facts.push_back(translate_format("Item type: {type}", {{"type", item.type_label}}));
  facts.push_back(translate_format(
      "Dimensions: {dimensions}",
      {{"dimensions", std::to_string(dimensions->first) + " x " + std::to_string(dimensions->second)}}));
  if (item.size) facts.push_back(translate_format("Size: {size}", {{"size", format_size(*item.size)}}));
  return facts;
}

// Uses the item's kind as an index into the table, so the table's order must follow the order of
// the kinds that `file_art_kind` returns. A kind past the end of the table gets the general
// document picture.
int failed_item_icon(std::string_view name, const std::optional<std::string>& content_type) {
  // By kind: document, text, spreadsheet, picture, video, audio, code, PDF, archive,
  // program, script, shortcut.
  static constexpr int kCodes[] = {69, 74, 140, 92, 150, 85, 52, 69, 69, 69, 52, 69};
  const auto kind = static_cast<std::size_t>(file_art_kind(name, content_type));
  return kind < std::size(kCodes) ? kCodes[kind] : kIconDocumentPicture;
}

// Ends the location with a separator before putting it in the sentence: "/media/disk" becomes
// "/media/disk/", and "\\server\share" gets a backslash because it starts with two of them. A
// location that already ends in either separator is left as it is.
std::string unavailable_location_message(std::string_view title) {
  std::string location(title);
  if (!location.ends_with('/') && !location.ends_with('\\'))
    location += location.size() > 1 && location.starts_with("\\\\") ? "\\" : "/";
  return translate_format(
      "{location} is unavailable. If the location is on this PC, make sure the device or drive is connected or the "
      "disc is inserted, and then try again. If the location is on a network, make sure you're connected to the "
      "network or Internet, and then try again. If the location still can't be found, it might have been moved or "
      "deleted.",
      {{"location", location}});
}

// Chooses title, message and, for some kinds, a hint; kinds that set no hint leave it empty, and
// the page then omits that paragraph. `folder` is used only by the not-found hint, and
// `failure.action` only where moving, copying and deleting are worded differently.
FailureTexts failure_dialog_texts(FailureKind kind, const ItemFailure& failure, bool is_folder,
                                  std::string_view folder) {
  FailureTexts t;
  switch (kind) {
    case FailureKind::AccessDenied:
      t.title = translate(by_folder(is_folder, "File Access Denied", "Folder Access Denied"));
      t.message = translate("You need permission to perform this action");
      break;
    case FailureKind::DeleteAccessDenied:
      t.title = translate(by_folder(is_folder, "File Access Denied", "Folder Access Denied"));
      t.message = translate(by_folder(is_folder, "You'll need to provide administrator permission to delete this file",
                                      "You'll need to provide administrator permission to delete this folder"));
      break;
    case FailureKind::DestinationAccessDenied:
      t.title = translate("Destination Folder Access Denied");
      t.message = translate(failure.action == 1 ? "You'll need to provide administrator permission to move to this folder"
                                                : "You'll need to provide administrator permission to copy to this folder");
      break;
    case FailureKind::InUse:
      t.title = translate(by_folder(is_folder, "File In Use", "Folder In Use"));
      t.message = translate(by_folder(is_folder, "The action can't be completed because the file is open in another program",
                                      "The action can't be completed because the folder or a file in it is open in "
                                      "another program"));
      t.hint = translate(by_folder(is_folder, "Close the file and try again.", "Close the folder or file and try again."));
      break;
    case FailureKind::NotFound:
      t.title = translate("Item Not Found");
      t.message = translate("Could not find this item");
      t.hint = translate_format("This is no longer located in {folder}. Verify the item's location and try again.",
                                {{"folder", folder}});
      break;
    case FailureKind::InsideSource:
      t.title = translate("Interrupted Action");
      t.message = translate("The destination folder is a subfolder of the source folder.");
      break;
    case FailureKind::Unexpected:
      t.title = translate("Interrupted Action");
      t.message = unexpected_message(failure.action, is_folder);
      t.hint = error_code_hint(failure.message);
      break;
    case FailureKind::WriteProtected:
      t.title = translate("Interrupted Action");
      t.message = translate("The disk is write-protected.");
      t.hint = translate("Remove the write-protection or use another disk.");
      break;
  }
  return t;
}

namespace {

// Takes over the reference it is given and releases it, so callers pass the date straight from a
// getter that returns a new one. Null gives no time.
std::optional<std::int64_t> unix_time(GDateTime* time) {
  if (time == nullptr) return std::nullopt;
  const std::int64_t seconds = g_date_time_to_unix(time);
  g_date_time_unref(time);
  return seconds;
}

// Expects an info from `query_entry`, which asks for the attributes read here. Each optional value
// is tested for presence first, so a missing size or date stays empty instead of being shown as
// zero.
FailedItemFacts facts_of(GFileInfo* info) {
  FailedItemFacts item;
  item.is_folder = g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY;
  // A directory's own size says nothing about its contents, so it is not recorded.
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_SIZE) && !item.is_folder)
    item.size = static_cast<std::uint64_t>(g_file_info_get_size(info));
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_TIME_MODIFIED))
    item.modified = unix_time(g_file_info_get_modification_date_time(info));
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_TIME_CREATED))
    item.created = unix_time(g_file_info_get_creation_date_time(info));
  if (!item.is_folder) {
    const char* type = g_file_info_get_content_type(info);
    item.type_label = friendly_type_name_for_mime(FolderClass::NotFolder,
                                                  type != nullptr ? std::optional<std::string>(type) : std::nullopt,
                                                  g_file_info_get_display_name(info));
  }
  return item;
}

// Looks at the entry itself without following links, so a link to a folder is described as a link
// and not as a folder. An empty location or a failed query gives a null result, which callers must
// check.
Ref<GFileInfo> query_entry(const std::string& location) {
  if (location.empty()) return {};
  return adopt(g_file_query_info(file_of(location).get(), "standard::name,standard::display-name,standard::type,standard::size,"
                                 "standard::content-type,standard::icon,time::modified,time::created",
                                 G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
}

// Runs a lookup that may hang on a slow disk or share in a thread of its own and waits for it at
// most 400 ms: the question is not held back by it. A late answer is dropped.
template <typename T>
std::optional<T> within_time_limit(std::function<std::optional<T>()> lookup) {
  // Owned jointly by the waiting caller and the lookup thread: whichever finishes last frees it,
  // so a thread that answers after the time limit still writes to valid memory.
  struct Shared {
    std::mutex lock;
    std::condition_variable ready;
    bool done = false;
    std::optional<T> value;
  };
  auto shared = std::make_shared<Shared>();
  struct Start {
    std::shared_ptr<Shared> shared;
    std::function<std::optional<T>()> lookup;
  };
  GError* error = nullptr;
  GThread* thread = g_thread_try_new(
      "tw-failure-look",
      +[](gpointer data) -> gpointer {
        std::unique_ptr<Start> start(static_cast<Start*>(data));
        // Runs before the lock is taken. Holding the lock during a slow lookup would keep the
        // waiting side from waking up with it when its time is over.
        std::optional<T> value = start->lookup();
        std::lock_guard held(start->shared->lock);
        start->shared->value = std::move(value);
        start->shared->done = true;
        start->shared->ready.notify_all();
        return nullptr;
      },
      new Start{shared, std::move(lookup)}, &error);
  if (thread == nullptr) {
    g_clear_error(&error);
    return std::nullopt;
  }
  // Gives up the handle without joining. The thread may run on after the caller has returned, so a
  // lookup must own copies of everything it uses and capture nothing by reference.
  g_thread_unref(thread);
  std::unique_lock held(shared->lock);
  // The `done` test covers a lookup that finishes before the wait begins, whose notification would
  // otherwise be missed, and it also filters out spurious wakeups.
  if (!shared->ready.wait_for(held, std::chrono::milliseconds(400), [&] { return shared->done; })) return std::nullopt;
  return std::move(shared->value);
}

// Pictures on this computer only: a network or FUSE location is never read for it.
std::optional<std::pair<int, int>> picture_dimensions(const std::string& location) {
  if (!location.starts_with("file://") || location.find("/gvfs/") != std::string::npos) return std::nullopt;
  GLibPtr<char> path{g_file_get_path(file_of(location).get())};
  if (!path) return std::nullopt;
  return within_time_limit<std::pair<int, int>>([path = std::string(path.get())]() -> std::optional<std::pair<int, int>> {
    int width = 0;
    int height = 0;
    // Reads the picture's size without decoding the whole image. Files that are not pictures give
    // null here, and a size of zero or less is treated the same way.
    if (gdk_pixbuf_get_file_info(path.c_str(), &width, &height) == nullptr || width <= 0 || height <= 0)
      return std::nullopt;
    return std::pair{width, height};
  });
}

// The drive named in the free-space question: its mount's name, else "Local Disk" on this
// computer.
std::string drive_name(const std::string& location) {
  if (!location.empty()) {
    // The lambda takes `location` by value because the lookup may outlive this call.
    std::optional<std::string> named = within_time_limit<std::string>([location]() -> std::optional<std::string> {
      Ref<GMount> mount = adopt(g_file_find_enclosing_mount(file_of(location).get(), nullptr, nullptr));
      if (!mount) return std::nullopt;
      GLibPtr<char> name{g_mount_get_name(mount.get())};
      if (!name || *name.get() == '\0') return std::nullopt;
      return std::string(name.get());
    });
    if (named) return *named;
  }
  if (location.starts_with("file://")) return translate("Local Disk");
  return report_location_label(location);
}

// Returns free and total bytes in that order, as `free_space_texts` expects, and only when both
// are known, so one figure is never shown without the other.
std::optional<std::pair<std::uint64_t, std::uint64_t>> drive_space(const std::string& location) {
  if (location.empty()) return std::nullopt;
  Ref<GFileInfo> info = adopt(g_file_query_filesystem_info(
      file_of(location).get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE "," G_FILE_ATTRIBUTE_FILESYSTEM_SIZE, nullptr, nullptr));
  if (!info || !g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE) ||
      !g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_SIZE))
    return std::nullopt;
  return std::pair{g_file_info_get_attribute_uint64(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE),
                   g_file_info_get_attribute_uint64(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_SIZE)};
}

void prepare_free_space(PreparedFailure& p, const ItemFailure& failure) {
  p.screen = FailureScreen::FreeSpace;
  const std::string location = failure.destination.value_or(std::string());
  std::optional<std::uint64_t> needed = failure.needed_bytes;
  // When the worker gave no size, the size of the item itself is used, but only for a regular
  // file. For a folder the figure would not cover its contents, so the sentence about the needed
  // space is left out instead.
  if (!needed) {
    Ref<GFileInfo> item = query_entry(failure.uri);
    if (item && g_file_info_get_file_type(item.get()) == G_FILE_TYPE_REGULAR &&
        g_file_info_has_attribute(item.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE))
      needed = static_cast<std::uint64_t>(g_file_info_get_size(item.get()));
  }
  p.space = free_space_texts(failure.action, drive_name(location), needed, drive_space(location));
}

}  // namespace

namespace {

// Whether the page offers to go on as administrator (or says why it may not).
bool asks_administrator(const PreparedFailure& p) {
  return (p.kind == FailureKind::DeleteAccessDenied || p.kind == FailureKind::DestinationAccessDenied) &&
         !p.own_read_only;
}

}  // namespace

// Runs on the worker thread, inside the failure callback, because its queries may block. It
// therefore touches no widgets and words locations with an empty environment. Classes 1 and 6 have
// screens of their own and return early with just that screen's text filled in; everything after
// them describes the general page.
PreparedFailure prepare_failure(const ItemFailure& failure) {
  PreparedFailure p;
  if (failure.failure_class == 1) {
    prepare_free_space(p, failure);
    return p;
  }
  if (failure.failure_class == 6) {
    p.screen = FailureScreen::Unavailable;
    p.unavailable = unavailable_location_message(
        location_title(Environment{}, failure.destination ? *failure.destination : failure.uri));
    return p;
  }
  // Class 7 is a notice: it is told with a single "OK", so it offers no answer for all items.
  p.notice = failure.failure_class == 7;
  p.for_all = failure.more_items && !p.notice;
  p.delete_action = failure.action != 0 && failure.action != 1;
  p.recycle_action = failure.action == 2;
  std::string location = failure.uri;
  switch (failure.failure_class) {
    case 0:
      p.kind = FailureKind::AccessDenied;
      // A refused copy or move is blamed on the destination only if the destination turns out not
      // to be writable. `can_write` reports true when it can't tell, so an unclear case stays a
      // plain access error without the administrator offer.
      if (failure.transfer_flag && failure.destination && !p.delete_action && !can_write(*failure.destination)) {
        p.kind = FailureKind::DestinationAccessDenied;
        // From here on the page is about the destination folder: its facts, name and icon replace
        // those of the item that was being transferred.
        location = *failure.destination;
        p.own_read_only = own_read_only_folder(location);
      } else if (failure.transfer_flag && p.delete_action && failure.uri.starts_with("file:")) {
        // Removing an entry needs write access to the folder that holds it, not to the item
        // itself, so the parent is what is tested.
        if (auto parent = parent_location(failure.uri); parent && !can_write(*parent))
          p.kind = FailureKind::DeleteAccessDenied;
      }
      break;
    case 2: p.kind = FailureKind::InUse; break;
    case 3: p.kind = FailureKind::NotFound; break;
    case 4: p.kind = FailureKind::InsideSource; break;
    case 7: p.kind = FailureKind::Unexpected; break;
    // Any other class is sorted by its error text: a write-protected message gets its own page,
    // and the rest become unexpected errors with a code where one is known.
    default:
      p.kind = is_write_protected_text(failure.message) ? FailureKind::WriteProtected : FailureKind::Unexpected;
      break;
  }
  // May be null, for instance when the item has vanished. The page then uses the file wording,
  // shows no facts and picks its icon from the name alone.
  Ref<GFileInfo> info = query_entry(location);
  p.is_folder = info && g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY;
  const auto parent = location.empty() || p.notice ? std::nullopt : parent_location(location);
  const std::string folder = parent ? location_title(Environment{}, *parent) : std::string();
  p.texts = failure_dialog_texts(p.kind, failure, p.is_folder, folder);
  // A refusal's own sentence says what was left undone and why; no error code applies.
  if (failure.refusal && p.kind == FailureKind::Unexpected) p.texts = {p.texts.title, failure.message, {}};
  // Must come after the texts are chosen, since it replaces only the message and keeps the title.
  // The same flag makes `asks_administrator` false, so this page offers "Try Again" and not
  // "Continue".
  if (p.own_read_only) p.texts.message = own_read_only_folder_message();
  if (p.kind == FailureKind::DestinationAccessDenied) {
    p.name = info ? g_file_info_get_display_name(info.get()) : report_location_label(location);
  } else {
    // Keeps the last part of the label: "Photos/2020/a.jpg" is shown as "a.jpg".
    const auto slash = failure.label.rfind('/');
    p.name = slash == std::string::npos ? failure.label : failure.label.substr(slash + 1);
  }
  if (info) {
    const FailedItemFacts item = facts_of(info.get());
    const auto dimensions = p.notice || item.is_folder ? std::nullopt : picture_dimensions(uri_of(location));
    p.facts = failure_item_facts(item, dimensions);
  }
  if (p.is_folder) {
    p.icon = kIconFolderPicture;
  } else {
    const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
    p.icon = failed_item_icon(p.name, type != nullptr ? std::optional<std::string>(type) : std::nullopt);
  }
  // Worded again with the window's drive and server names when the page is shown.
  if (p.kind != FailureKind::WriteProtected) p.rows = failure_location_rows(Environment{}, failure);
  // A location that passes the administrator checks is signed in to on "Continue"; a refused
  // one is left to the worker, which says why when it tries.
  if (asks_administrator(p)) {
    const std::string address = uri_of(location);
    auto checked = p.kind == FailureKind::DestinationAccessDenied ? check_admin_folder(address) : check_admin_item(address);
    // After a refusal `admin_address` stays empty, which makes `sign_in_as_admin` skip the sign-in
    // and answer the worker directly.
    if (!checked) p.admin_refusal = checked.error().message();
    else p.admin_address = std::move(*checked);
  }
  return p;
}

// Translates the prepared facts into buttons and text for the panel. It creates the item card, so
// it must run on the main context, unlike `prepare_failure`. The meaning of the primary button
// varies with the kind, and `failure_response` has to be changed together with the labels here.
FailurePagePrompt failure_page_prompt(const PreparedFailure& p) {
  FailurePagePrompt prompt;
  const bool admin_kind = asks_administrator(p);
  prompt.admin = admin_kind;
  prompt.question = p.texts.title;
  prompt.message = p.texts.message;
  if (!p.texts.hint.empty()) prompt.message += "\n\n" + p.texts.hint;
  prompt.details = p.rows;
  if (p.notice) {
    // Told, not asked: what was left needs the user's look.
    prompt.primary_label = translate("OK");
    prompt.offer_cancel = false;
    prompt.stays_when_cancelled = true;
  } else if (p.kind == FailureKind::InsideSource) {
    // Trying again can't help when a folder would go into itself, so Skip is the primary button
    // and there is no second one.
    prompt.primary_label = translate("Skip");
  } else {
    prompt.primary_label = translate(admin_kind ? "Continue" : "Try Again");
    prompt.second_label = translate("Skip");
  }
  prompt.item_widget = failed_item_card(p.name, p.icon, p.facts);
  prompt.offer_for_all = p.for_all && p.kind != FailureKind::WriteProtected;
  return prompt;
}

// Translates a button into the worker's answer. The order matters: a notice gives Skip whatever
// was pressed, even when it was closed, and Cancel is tested before the "for all" choice can play
// a part. Past the second button only the primary one is left.
FailureAnswer failure_response(const PreparedFailure& p, const FailurePageAnswer& answer) {
  const FailureAnswer skip = answer.for_all ? kAnswerSkipAll : kAnswerSkip;
  if (p.notice) return kAnswerSkip;
  if (answer.choice == FailureChoice::Cancel) return kAnswerCancel;
  if (answer.choice == FailureChoice::Second) return skip;
  const bool admin_kind = asks_administrator(p);
  if (p.kind == FailureKind::InsideSource) return skip;
  // Elevate; for all only where the action is not a deletion.
  if (admin_kind) return answer.for_all && !p.delete_action ? 2 : 1;
  // "Try Again" concerns the current item only, so a ticked "for all" has no effect on it.
  return 0;
}

// Going on as administrator turns a move to the Recycle Bin into a permanent deletion, so
// "Continue" needs a second question in that case. An action that was a permanent delete from the
// start doesn't get it.
bool confirms_permanent_delete(const PreparedFailure& p, const FailurePageAnswer& answer) {
  return answer.choice == FailureChoice::Primary && p.kind == FailureKind::DeleteAccessDenied && p.recycle_action &&
         !p.notice;
}

FailurePagePrompt permanent_delete_prompt(const PreparedFailure& p) {
  FailurePagePrompt prompt;
  // Only the message of the shared delete question is reused here; the sentence below adds why the
  // Recycle Bin is not an option.
  prompt.question = permanent_delete_question(p.is_folder ? 1 : 0, 1).message;
  prompt.message = translate(by_folder(p.is_folder,
                                       "This file can't be moved to the Recycle Bin. Do you want to permanently delete it?",
                                       "This folder can't be moved to the Recycle Bin. Do you want to permanently delete it?"));
  prompt.item_widget = failed_item_card(p.name, p.icon, p.facts);
  prompt.primary_label = translate("Yes");
  prompt.second_label = translate("No");
  // No Cancel button is shown, yet closing the question still arrives as Cancel and is handled by
  // `ask_permanent_delete`.
  prompt.offer_cancel = false;
  return prompt;
}

namespace {

using DropAnswer = std::shared_ptr<AnswerOnDrop<FailureAnswer>>;
using WeakWindow = WeakObject<TwBrowserWindow>;

// Declared ahead because the page and its follow-ups call each other: the page opens the sign-in
// and the permanent-delete question, and both can return to the page.
void ask_on_page(TwTransferPanel* panel, WeakWindow window, std::shared_ptr<const PreparedFailure> prepared,
                 DropAnswer drop);

// One "Continue" on its way to the administrator back end.
struct AdminSignIn {
  // The widgets are held weakly, so a sign-in in progress doesn't keep a closed window alive.
  WeakObject<TwTransferPanel> panel;
  WeakWindow window;
  std::shared_ptr<const PreparedFailure> prepared;
  // Keeps the worker's question open for as long as the sign-in lasts.
  DropAnswer drop;
  // Sent once the sign-in has ended: 1 or 2, as chosen on the page.
  FailureAnswer response;
};

// The worker can act as administrator only once the admin:// back end is mounted: where it is
// not, the desktop asks for the password here, over the browser window. A cancelled sign-in
// goes back to the page; any other end lets the worker try (and say what failed).
void sign_in_as_admin(std::unique_ptr<AdminSignIn> sign_in) {
  // Without an address there is nothing to mount, so the worker gets its answer at once.
  if (sign_in->prepared->admin_address.empty()) return sign_in->drop->pending->set(sign_in->response);
  Ref<GFile> file = adopt(g_file_new_for_uri(sign_in->prepared->admin_address.c_str()));
  // The query serves only to learn whether the back end is mounted; the file type it asks for is
  // not used. It is asynchronous so that the window stays responsive.
  g_file_query_info_async(
      file.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the ownership that `release` gave up when the query was started, so every
        // path out of this callback frees the sign-in.
        std::unique_ptr<AdminSignIn> held(static_cast<AdminSignIn*>(data));
        GError* error = nullptr;
        Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, &error));
        const bool unmounted = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_MOUNTED);
        g_clear_error(&error);
        // Success and every error except "not mounted" go straight to the worker, whose own
        // attempt then decides.
        if (!unmounted) return held->drop->pending->set(held->response);
        Ref<TwBrowserWindow> window = held->window.lock();
        std::shared_ptr<WindowNetwork> network = window ? window_network(BrowserWindow::of(window.get()))
                                                        : std::make_shared<WindowNetwork>(nullptr, nullptr);
        // Copied out first, because `held` is moved into the callback within the same call and the
        // order in which arguments are evaluated is not fixed.
        const std::string address = held->prepared->admin_address;
        mount_location(std::move(network), address, false,
                       [back = std::shared_ptr<AdminSignIn>(std::move(held))](MountResult mounted) {
                         if (mounted || !mounted.error().is_cancelled()) return back->drop->pending->set(back->response);
                         Ref<TwTransferPanel> panel = back->panel.lock();
                         // Returning without an answer releases `drop` along with the callback, so
                         // the worker goes on with Skip.
                         if (!panel) return g_message("Failed to upgrade `panel`");
                         ask_on_page(panel.get(), back->window, back->prepared, back->drop);
                       });
      },
      sign_in.release());
}

// "No" goes back to the failure page; closing the question cancels.
void ask_permanent_delete(TwTransferPanel* panel, WeakWindow window, std::shared_ptr<const PreparedFailure> prepared,
                          DropAnswer drop) {
  TransferPanel::show_failure(
      panel, permanent_delete_prompt(*prepared),
      [weak_panel = WeakObject<TwTransferPanel>(panel), window, prepared, drop](FailurePageAnswer answer) {
        if (answer.choice == FailureChoice::Primary)
          return sign_in_as_admin(std::make_unique<AdminSignIn>(AdminSignIn{weak_panel, window, prepared, drop, 1}));
        Ref<TwTransferPanel> alive = weak_panel.lock();
        // If the panel is gone, there is no page to return to, so a "No" is also answered with
        // Cancel.
        if (answer.choice == FailureChoice::Cancel || !alive) return drop->pending->set(kAnswerCancel);
        ask_on_page(alive.get(), window, prepared, drop);
      });
}

void ask_on_page(TwTransferPanel* panel, WeakWindow window, std::shared_ptr<const PreparedFailure> prepared,
                 DropAnswer drop) {
  TransferPanel::show_failure(
      panel, failure_page_prompt(*prepared),
      [weak_panel = WeakObject<TwTransferPanel>(panel), window, prepared, drop](FailurePageAnswer answer) {
        Ref<TwTransferPanel> alive = weak_panel.lock();
        if (alive && confirms_permanent_delete(*prepared, answer))
          return ask_permanent_delete(alive.get(), window, prepared, drop);
        const FailureAnswer response = failure_response(*prepared, answer);
        // Only the two administrator answers make the detour through the sign-in; all others go to
        // the worker directly.
        if (response == 1 || response == 2)
          return sign_in_as_admin(std::make_unique<AdminSignIn>(AdminSignIn{weak_panel, window, prepared, drop, response}));
        drop->pending->set(response);
      });
}

void ask_free_space(TwTransferPanel* panel, const PreparedFailure& prepared, DropAnswer drop) {
  // Answer 1 tells the worker to try again, and anything else cancels the operation. Skip is not
  // among the choices.
  TransferPanel::show_space_question(panel, prepared.space.title, prepared.space.message, prepared.space.facts,
                                     [drop](std::uint8_t answer) { drop->pending->set(answer == 1 ? 0 : kAnswerCancel); });
}

// Told over the progress window while it shows actions, else over the browser window.
void tell_unavailable(TwBrowserWindow* window, const PreparedFailure& prepared, DropAnswer drop) {
  // Reached only with a living window: the caller holds a strong reference to it during this call.
  BrowserWindow& browser = BrowserWindow::of(window);
  GtkWindow* parent = GTK_WINDOW(window);
  TwProgressWindow* progress = browser.context() != nullptr ? ProgressWindow::existing(browser.context()) : nullptr;
  if (progress != nullptr && !ProgressWindow::panels(progress).empty()) {
    ProgressWindow::show_now(progress);
    parent = GTK_WINDOW(progress);
  }
  TwDialog* box = Dialog::new_message_box(parent, translate("Location is not available"), prepared.unavailable, "64");
  // Above the progress window the box is put into the browser window's group, because GTK limits
  // the reach of modal windows to their group.
  if (parent != GTK_WINDOW(window))
    gtk_window_group_add_window(gtk_window_get_group(GTK_WINDOW(window)), GTK_WINDOW(box));
  Dialog& dialog = Dialog::of(box);
  dialog.add_response(translate("OK"), DialogButtonStyle::Accent);
  dialog.present_focusing_default();
  // A dismissed box is already gone; only an answer leaves it to us.
  dialog.run([box, drop](Answer answer) {
    if (answer) gtk_window_destroy(GTK_WINDOW(box));
    // Both "OK" and dismissing the box end the operation, since the location it needs can't be
    // reached.
    drop->pending->set(kAnswerCancel);
  });
}

}  // namespace

// Connects a job to the questions above. `job.panel` and the job's cancellable must already be
// set, because both are captured here. The installed callback is meant for the worker thread:
// called on the main context, it would wait for an answer that only the main context can deliver.
void install_failure_questions(TwBrowserWindow* window, JobEntry& job) {
  WeakObject<TwBrowserWindow> weak_window(window);
  WeakObject<TwTransferPanel> weak_panel(job.panel);
  // Serves two purposes: it tells whether the job was cancelled, and its identity shows whether
  // the panel still displays this job.
  Ref<GCancellable> key = job.context.cancellable;
  job.context.on_failure = std::make_shared<const OperationContext::OnFailure>(
      [weak_window, weak_panel, key](const ItemFailure& failure) -> FailureAnswer {
        // A job that was already cancelled asks nothing, and the slow lookups are spared as well.
        if (g_cancellable_is_cancelled(key.get())) return kAnswerCancel;
        // The page is built from what the worker said, its destination and folder check included.
        auto prepared = std::make_shared<PreparedFailure>(prepare_failure(failure));
        // An answer never given (the window went away) is Skip. Only the main context's side
        // holds `drop`: a copy kept here would leave the worker waiting for ever.
        auto pending = std::make_shared<BlockingAnswer<FailureAnswer>>();
        auto drop = std::make_shared<AnswerOnDrop<FailureAnswer>>(pending, kAnswerSkip);
        // `drop` is moved, not copied, so the posted function becomes its only owner. Each early
        // return in there therefore lets go of the last copy and answers Skip.
        post_to_context(nullptr, [weak_window, weak_panel, key, prepared, failure, drop = std::move(drop)] {
          Ref<TwBrowserWindow> alive = weak_window.lock();
          Ref<TwTransferPanel> panel = weak_panel.lock();
          if (!alive || !panel) {
            g_message("Failed to upgrade `window`");
            return;
          }
          // The panel may show another action by now: then nobody is asked.
          if (TransferPanel::action_key(panel.get()) != key.get()) return;
          switch (prepared->screen) {
            case FailureScreen::FreeSpace: return ask_free_space(panel.get(), *prepared, drop);
            case FailureScreen::Unavailable: return tell_unavailable(alive.get(), *prepared, drop);
            case FailureScreen::Page:
              // The rows are filled in here and not earlier because the window's environment may
              // be read only on this side. This must happen before `ask_on_page`, which treats the
              // description as constant.
              if (!prepared->rows.empty())
                prepared->rows = failure_location_rows(location_environment(BrowserWindow::of(alive.get())), failure);
              return ask_on_page(panel.get(), weak_window, prepared, drop);
          }
        });
        // Blocks the worker until a button, a sign-in or the release of `drop` sets the answer.
        return pending->wait();
      });
}

}  // namespace tw
