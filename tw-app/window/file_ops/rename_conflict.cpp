/*
 * Decides what happens when a rename finds its new name taken. A worker first reads facts about
 * both items. Two real folders lead to an offer to merge, two non-folders to an offer of a free
 * numbered name, and other pairs give the original failure back to the caller. After a Yes the
 * numbered name goes to the caller's rename_again, while a merge is carried out here: the children
 * are moved, or an empty source folder is deleted. These reads run on the worker because they can
 * block; dialogs and cards are built in the callbacks on the main thread.
 */
#include "tw-app/window/file_ops/rename_conflict.hpp"

#include <memory>
#include <vector>

#include "tw-app/dialog/window.hpp"
#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/columns.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-core/entry/entry.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/system_error/system_error.hpp"
#include "tw-core/transfer/replace.hpp"

namespace tw {
namespace {

struct ItemKind {
  bool folder = false;
  bool link = false;
  std::string id;  // the file system's identity of the item, empty when unknown
};

// Links are not followed: a link to a folder is not a folder to merge into.
std::optional<ItemKind> item_kind(GFile* file) {
  GFileInfo* info = g_file_query_info(
      file, G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_IS_SYMLINK "," G_FILE_ATTRIBUTE_ID_FILE,
      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
  // A missing item and an unreadable one look alike here, and for either side of the conflict an
  // empty kind means that no question is asked.
  if (info == nullptr) return std::nullopt;
  // The string belongs to `info`, so it is copied into the kind before the reference is dropped.
  const char* id = g_file_info_get_attribute_string(info, G_FILE_ATTRIBUTE_ID_FILE);
  ItemKind kind{g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY, g_file_info_get_is_symlink(info) != FALSE,
                id != nullptr ? id : ""};
  g_object_unref(info);
  return kind;
}

// What a card shows of an item; read on the worker, made an entry on the main thread.
Ref<GFileInfo> entry_info(GFile* file) {
  // Null when the query fails; card_of then puts an empty box in the card's place.
  return adopt(g_file_query_info(file, entry_attributes(file).c_str(), G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                 nullptr, nullptr));
}

struct Facts {
  std::optional<ItemKind> source, existing;
  Ref<GFileInfo> source_info, existing_info;  // folders only
  std::string existing_uri;
  std::string current_name;
  std::optional<std::string> candidate;  // the free numbered name, files only
};

// The source folder's children, listed once the merge is agreed to: what arrived while the
// question was open moves as well. A failed listing gives its text.
struct Children {
  std::vector<std::string> uris;
  std::optional<std::string> error;
};

Children list_children(const std::string& uri) {
  Children out;
  const GioNode source = GioNode::from_uri(uri);
  GError* error = nullptr;
  GFileEnumerator* children = g_file_enumerate_children(source.file(), G_FILE_ATTRIBUTE_STANDARD_NAME,
                                                        G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &error);
  GFileInfo* info = nullptr;
  // The enumerator returns null both at the end and on a failure; `error` tells the two apart
  // afterwards.
  while (children != nullptr && (info = g_file_enumerator_next_file(children, nullptr, &error)) != nullptr) {
    out.uris.push_back(source.child(g_file_info_get_name(info)).uri());
    g_object_unref(info);
  }
  if (error != nullptr) {
    // Names found before the failure stay in `uris`, but merge_listed looks at the error first, so
    // a partial list is not moved.
    out.error = error->message;
    g_error_free(error);
  }
  if (children != nullptr) g_object_unref(children);
  return out;
}

// Runs on the worker. It returns early with whatever is known so far; a missing source or existing
// kind tells ask_about_taken_name that there is nothing to ask.
Facts read_facts(const std::string& uri, const std::string& new_name) {
  Facts facts;
  const GioNode source = GioNode::from_uri(uri);
  const auto parent = source.parent();
  if (!parent) return facts;
  const GioNode existing = parent->child(new_name);
  facts.existing_uri = existing.uri();
  facts.current_name = source.file_name();
  facts.source = item_kind(source.file());
  facts.existing = item_kind(existing.file());
  if (!facts.source || !facts.existing) return facts;
  // A folder that ignores letter case finds the item itself under a name of other case.
  if (!facts.source->id.empty() && facts.source->id == facts.existing->id) {
    facts.existing.reset();
    return facts;
  }
  if (!facts.source->folder && !facts.existing->folder) {
    // A shortcut-like link's name is one piece, as its editor treats it.
    const std::string_view name = facts.current_name;
    const std::size_t dot = name.rfind('.');
    // The dot must come after the first character that is not a dot. In "a.txt" it is at 1 and
    // that character at 0, so there is an extension; in ".profile" they are at 0 and 1, so there
    // is none. The current name decides this, not the new one.
    const bool has_extension = dot != std::string_view::npos && dot > name.find_first_not_of('.') &&
                               !is_shortcut_link(uri, name, facts.source->link, false);
    // Takes the first free number from 2 up. Each try can cost an access to the file system, so
    // the search is bounded; if it finds nothing, `candidate` stays empty and no question is
    // asked.
    for (int n = 2; n <= kRenameNumberLimit; ++n) {
      std::optional<std::string> candidate = numbered_rename_candidate(new_name, n, has_extension);
      if (!candidate) break;
      // The item's own current name counts as free, because nothing but the item itself holds it.
      if (*candidate == facts.current_name || !parent->child(*candidate).exists(nullptr)) {
        facts.candidate = std::move(candidate);
        break;
      }
    }
  } else if (facts.source->folder && facts.existing->folder && !facts.source->link && !facts.existing->link) {
    // Read in advance for the two cards of the merge question, so that building the dialog needs
    // no file access.
    facts.source_info = entry_info(source.file());
    facts.existing_info = entry_info(existing.file());
  }
  return facts;
}

void merge_listed(BrowserWindow& window, const std::string& source, const std::string& into, Children children) {
  if (children.error) return window.show_toast(*children.error);
  // Children go through the ordinary move task. An empty folder has nothing to move, so the code
  // below deletes it directly.
  if (!children.uris.empty()) {
    run_transfer_task(window, std::move(children.uris), into, TransferMode::Move, {}, {}, {}, std::vector{into},
                      source);
    return;
  }
  WeakObject<TwBrowserWindow> weak(window.widget());
  // The location is captured at the start, because the user may have navigated elsewhere by the
  // time the deletion ends.
  delete_location_async(source, [weak, source, into, started_at = window.current_location()](const GError* error) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return;
    // Success names the target folder as the result and carries an undo step for the removed one.
    // The callback only borrows `error`, so a copy is converted.
    OperationOutcome outcome =
        error != nullptr
            ? OperationOutcome(std::unexpected(FileOpError::from_node_error(io_error_from_glib(g_error_copy(error)))))
            : OperationOutcome(OperationSuccess{{into}, UndoStep{undo::FoldersRemoved{{source}}}, {}});
    report_operation_outcome(BrowserWindow::of(alive.get()), std::move(outcome), started_at);
  });
}

void merge_folders(BrowserWindow& window, const std::string& source, const std::string& into) {
  WeakObject<TwBrowserWindow> weak(window.widget());
  run_worker<Children>(
      OperationContext{},
      [source](OperationContext&) -> std::expected<Children, FileOpError> { return list_children(source); },
      [weak, source, into](std::expected<Children, FileOpError> listed) {
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive) return g_message("Failed to upgrade `window`");
        // list_children puts its own failure inside Children, so an error at this point comes from
        // the worker run itself.
        if (!listed) return;
        merge_listed(BrowserWindow::of(alive.get()), source, into, std::move(*listed));
      });
}

GtkWidget* card_of(const std::string& uri, GFileInfo* info) {
  if (info == nullptr) return gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  Ref<GFile> file = adopt(g_file_new_for_uri(uri.c_str()));
  const Entry entry = Entry::from_file_info(file.get(), info);
  return rename_question_card(entry, entry.meta.created);
}

}  // namespace

GtkWidget* rename_question_card(const Entry& entry, std::optional<std::int64_t> created) {
  GtkWidget* card = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  // The same indent as the "with this one?" label in the merge question, so that cards and label
  // line up.
  gtk_widget_set_margin_start(card, 44);
  TwArtImage* art = ArtImage::create();
  ArtImage::set_art(art, apply_file_icon_override(entry.name, item_art_code(art_for_entry(entry))), 48);
  gtk_box_append(GTK_BOX(card), GTK_WIDGET(art));
  GtkWidget* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_widget_set_valign(lines, GTK_ALIGN_CENTER);
  GtkWidget* name = gtk_label_new(entry.name.c_str());
  gtk_label_set_xalign(GTK_LABEL(name), 0);
  gtk_box_append(GTK_BOX(lines), name);
  GtkWidget* date =
      gtk_label_new(translate_format("Date created: {date}", {{"date", format_local_timestamp(created)}}).c_str());
  gtk_label_set_xalign(GTK_LABEL(date), 0);
  gtk_box_append(GTK_BOX(lines), date);
  gtk_box_append(GTK_BOX(card), lines);
  return card;
}

std::optional<std::string> numbered_rename_candidate(std::string_view new_name, int number, bool has_extension) {
  // The last argument is the reverse of `has_extension`: it is true for a name that must be
  // treated as one piece. Number 2 gives the suffix " (2)". A failure becomes an empty result,
  // which ends the search in read_facts.
  auto named = numbered_copy_name(new_name, " (" + std::to_string(number) + ")", !has_extension);
  if (!named) return std::nullopt;
  return std::move(*named);
}

std::string merge_question_text(std::string_view name) {
  return translate_format(
      "This destination already contains a folder named '{name}'.\n\nIf any files have the same names, you will be "
      "asked if you want to replace those files.\n\nDo you still want to merge this folder",
      {{"name", std::string(name)}});
}

std::string rename_question_text(std::string_view name, std::string_view numbered) {
  return translate_format(
      "Do you want to rename \"{name}\" to \"{numbered}\"?\nThere is already a file with the same name in this location.",
      {{"name", std::string(name)}, {"numbered", std::string(numbered)}});
}

namespace {

// The question about an item already named `new_name`, or `no_question` when none applies.
void ask_about_taken_name(BrowserWindow& window, std::string uri, std::string new_name,
                          std::move_only_function<void(BrowserWindow&)> no_question,
                          std::move_only_function<void(BrowserWindow&, std::string)> rename_again,
                          std::move_only_function<void(BrowserWindow&, bool)> answered) {
  // The callbacks can be moved but not copied, while the worker's callback and the dialog's answer
  // both need them. One shared object serves both.
  struct Pending {
    std::string uri, new_name;
    std::move_only_function<void(BrowserWindow&)> no_question;
    std::move_only_function<void(BrowserWindow&, std::string)> rename_again;
    std::move_only_function<void(BrowserWindow&, bool)> answered;
  };
  auto pending = std::make_shared<Pending>(Pending{std::move(uri), std::move(new_name), std::move(no_question),
                                                   std::move(rename_again), std::move(answered)});
  WeakObject<TwBrowserWindow> weak(window.widget());
  run_worker<Facts>(
      OperationContext{},
      [uri = pending->uri, name = pending->new_name](OperationContext&) -> std::expected<Facts, FileOpError> {
        return read_facts(uri, name);
      },
      [weak, pending](std::expected<Facts, FileOpError> read) {
        Ref<TwBrowserWindow> alive = weak.lock();
        // With the window closed none of the caller's callbacks runs.
        if (!alive) return;
        BrowserWindow& w = BrowserWindow::of(alive.get());
        if (!read || !read->source || !read->existing) return pending->no_question(w);
        const Facts& facts = *read;
        // The same test under which read_facts loads the card infos; if one changes, the other
        // must follow, or the cards stay empty.
        const bool folders = facts.source->folder && facts.existing->folder && !facts.source->link && !facts.existing->link;
        // Without a free numbered name there is nothing to offer, so the caller gets its original
        // failure.
        const bool files = !facts.source->folder && !facts.existing->folder && facts.candidate;
        if (!folders && !files) return pending->no_question(w);
        TwDialog* dialog =
            folders ? Dialog::new_message_box(GTK_WINDOW(w.widget()), translate("Confirm Folder Replace"),
                                              merge_question_text(pending->new_name), "151")
                    : Dialog::new_message_box(GTK_WINDOW(w.widget()), translate("Rename File"),
                                              rename_question_text(facts.current_name, *facts.candidate), "151");
        Dialog& d = Dialog::of(dialog);
        if (folders) {
          // The order completes the sentence of the question: merge this folder, the existing one,
          // "with this one?", the one being renamed.
          d.append_body(card_of(facts.existing_uri, facts.existing_info.get()));
          GtkWidget* with = gtk_label_new(translate("with this one?").c_str());
          gtk_label_set_xalign(GTK_LABEL(with), 0);
          gtk_widget_set_margin_start(with, 44);
          d.append_body(with);
          d.append_body(card_of(pending->uri, facts.source_info.get()));
        }
        const unsigned yes = d.add_response(translate("Yes"), DialogButtonStyle::Accent);
        d.set_button_mnemonic(yes, 'Y');
        const unsigned no = d.add_response(translate("No"), DialogButtonStyle::Bordered);
        d.set_button_mnemonic(no, 'N');
        d.present();
        // `facts` is copied into the callback, because the object it refers to ends with the
        // worker's callback while the question stays open.
        d.run([weak, pending, dialog, yes, folders, facts](Answer answer) {
          // An empty answer means the dialog has closed already, so the raw pointer is used only
          // after a button was pressed.
          if (answer) Dialog::of(dialog).close();
          Ref<TwBrowserWindow> alive = weak.lock();
          if (!alive) return;
          BrowserWindow& w = BrowserWindow::of(alive.get());
          // Only Yes counts; closing the question is a No, and the name stays as it was.
          if (answer != yes) return pending->answered(w, false);
          if (folders) {
            // Told before the merge starts, so a true here means that the user agreed, not that
            // the merge succeeded.
            pending->answered(w, true);
            return merge_folders(w, pending->uri, facts.existing_uri);
          }
          // On this road `answered` is not called; rename_again takes over with the numbered name.
          pending->rename_again(w, *facts.candidate);
        });
      });
}

}  // namespace

void rename_conflict_task(BrowserWindow& window, std::string uri, std::string new_name, FileOpError exists,
                          std::move_only_function<void(BrowserWindow&, std::string)> rename_again,
                          std::move_only_function<void(BrowserWindow&, FileOpError)> report,
                          std::move_only_function<void(BrowserWindow&, bool)> answered) {
  ask_about_taken_name(
      window, std::move(uri), std::move(new_name),
      [report = std::move(report), exists = std::move(exists)](BrowserWindow& w) mutable { report(w, exists); },
      std::move(rename_again), std::move(answered));
}

}  // namespace tw
