#include "tw-app/window/file_ops/paste.hpp"

#include <algorithm>
#include <memory>

#include "tw-app/app_context/clipboard_keeper.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/archive_edit.hpp"
#include "tw-app/window/file_ops/clipboard_items.hpp"
#include "tw-app/window/file_ops/clipboard_read.hpp"
#include "tw-app/window/file_drop/place_split.hpp"
#include "tw-app/window/file_ops/links.hpp"
#include "tw-app/window/file_ops/new_items.hpp"
#include "tw-app/window/file_ops/read_only_check.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/version_tabs/item_write.hpp"
#include "tw-core/base/handoff.hpp"
#include "tw-core/clipboard/pasted_file.hpp"
#include "tw-core/progress/running_job.hpp"
#include "tw-core/new_items/pasted_picture.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

GdkClipboard* clipboard_of(BrowserWindow& window) { return gtk_widget_get_clipboard(GTK_WIDGET(window.widget())); }

// After a cut, the moved items leave the clipboard; the keeper remembers them (and their local
// forms, which other formats carry) so the spent cut is not pasted again.
void update_clipboard_after_cut(BrowserWindow& window, std::string token, std::vector<std::string> moved) {
  read_clipboard_for_paste(window, [token = std::move(token), moved = std::move(moved)](
                                       BrowserWindow& w, ClipboardContent content) mutable {
    auto* files = std::get_if<ClipboardPayload>(&content);
    if (files == nullptr || !files->remove_moved(token, moved)) return;
    LocalUriCache cache;
    const std::size_t count = moved.size();
    for (std::size_t i = 0; i < count; ++i)
      if (std::string local = local_uri_for_clipboard(moved[i], cache); local != moved[i]) moved.push_back(std::move(local));
    window_clipboard_keeper(w).remember_moved(token, moved);
    // A failed offer leaves the clipboard as it was; the keeper already knows what moved.
    if (!files->uris.empty()) {
      (void)reoffer_clipboard(w, std::move(*files));
      return;
    }
    gdk_clipboard_set_content(clipboard_of(w), nullptr);
    apply_clipboard_content(w, ClipboardNothing{});
  });
}

void paste_files(BrowserWindow& window, const std::string& destination, ClipboardPayload files) {
  if (!ensure_folder_accepts_items(window, destination)) return;
  const bool cut = files.mode == ClipboardMode::Move;
  // Whole drives become shortcuts; the rest is copied or moved once those are made.
  PlaceSplit split = destination_place_name(window, files.uris);
  create_links_task(window, std::move(split.places), destination,
                    [cut, destination, token = std::move(files.token), others = std::move(split.others)](
                        BrowserWindow& w, bool agreed) mutable {
                      if (!agreed || others.empty()) return;
                      run_transfer_task(w, std::move(others), destination, cut ? TransferMode::Move : TransferMode::Copy,
                                          [cut, token](BrowserWindow& done, const TransferOutcome& outcome) {
                                            if (!cut) return;
                                            std::vector<std::string> moved;
                                            for (const auto& [source, target] : outcome.report.report.pairs)
                                              moved.push_back(source);
                                            if (!moved.empty()) update_clipboard_after_cut(done, token, std::move(moved));
                                          });
                    });
}

void paste_picture(BrowserWindow& window, const std::string& destination, ClipboardPicture picture) {
  if (!ensure_folder_accepts_items(window, destination)) return;
  // A drive being formatted or an update being installed holds every write back.
  auto write = begin_item_write(window);
  if (!write) return window.show_toast(write.error());
  const std::string folder = item_uri(destination);
  std::vector<std::uint8_t> content(picture.bytes.begin(), picture.bytes.end());
  picture.bytes = {};
  run_quiet_job<std::string>(
      window, translate("Pasting a picture…"),
      [folder, name = pasted_picture_name(picture.extension), content = std::move(content)](OperationContext& op) {
        return write_pasted_picture(op, folder, name, content);
      },
      [folder, destination, held = std::move(*write)](BrowserWindow& w, std::expected<std::string, FileOpError> made) {
        if (!made) {
          if (made.error().kind != FileOpError::Kind::Cancelled) w.show_toast(made.error().message());
          return;
        }
        window_journal(w).record(with_local_made_items(UndoStep{undo::New{*made, 0}}));
        note_search_changes(w, changed_locations(folder, *made));
        // Shown elsewhere, the destination's panes list the new file without selecting it.
        if (active_address(w) == destination) return reveal_operation_results(w, {*made});
        reload_panes_showing(w, folder);
      });
}

void paste_clipboard_content_task(BrowserWindow& window, const std::string& destination, ClipboardContent content) {
  switch (content.index()) {
    case 1: return window.show_toast(translate("The picture on the clipboard is too large to paste."));
    case 2: return paste_files(window, destination, std::move(std::get<ClipboardPayload>(content)));
    case 3: return paste_picture(window, destination, std::move(std::get<ClipboardPicture>(content)));
    default: return;
  }
}

// Into a shown archive files are added (a cut leaves its items where they are, and the
// clipboard as it is); a picture is no file to add.
void paste_into_archive(BrowserWindow& window, const std::string& destination, ClipboardContent content) {
  if (auto* files = std::get_if<ClipboardPayload>(&content)) return add_to_archive(window, std::move(files->uris), destination);
  if (std::holds_alternative<ClipboardPicture>(content) || std::holds_alternative<ClipboardPictureTooLarge>(content))
    window.show_toast(translate("Only files and folders can be pasted into an archive."));
}

// Into a folder of an archive that can be changed the files are added; anywhere else they are
// pasted as files.
void paste_content(BrowserWindow& window, const std::string& destination, ClipboardContent content) {
  if (archive_folder_accepts_changes(destination)) return paste_into_archive(window, destination, std::move(content));
  paste_clipboard_content_task(window, destination, std::move(content));
}

void paste_from_clipboard(BrowserWindow& window, std::string destination) {
  read_clipboard_for_paste(window, [destination = std::move(destination)](BrowserWindow& w, ClipboardContent content) {
    paste_content(w, destination, std::move(content));
  });
}

}  // namespace

void paste_task(BrowserWindow& window, std::optional<std::string> destination) {
  // The shown place is taken once the clipboard has been read: the window may have moved on.
  read_clipboard_for_paste(window, [destination = std::move(destination)](BrowserWindow& w,
                                                                          ClipboardContent content) mutable {
    if (!destination) {
      if (SearchBox::has_search_text(w.parts().search_box))
        return w.show_toast(translate("Open the destination folder before pasting."));
      if (shows_unwritable_listing(w)) return w.show_toast(translate("This location is unavailable"));
      // A place that takes no items (a page of the program's own, a read-only archive) says so
      // when the paste checks its destination.
      destination = active_address(w);
      if (!destination || destination->empty()) return;
    }
    paste_content(w, *destination, std::move(content));
  });
}

void paste_into_folder_task(BrowserWindow& window, std::string folder) {
  // A folder that takes no items (a page of the program's own, an archive that cannot change)
  // says so when the paste checks it.
  if (folder.empty()) return;
  paste_from_clipboard(window, std::move(folder));
}

ClipboardContentKind clipboard_kind(BrowserWindow& window) { return window_paste_kind(window); }

}  // namespace tw
