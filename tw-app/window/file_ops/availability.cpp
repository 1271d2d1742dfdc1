/*
 * Decides whether a file command may run in a given window state and picks the sentence that
 * explains a refusal. It keeps no state of its own: the answers follow from the flags in the
 * FileCommandState passed in. refusal_message first asks allows, then goes through the possible
 * reasons in a fixed order, so a new condition in allows needs a matching reason there. with_jobs
 * belongs before either call, because it turns the number of jobs into the running flag that both
 * of them read.
 */
#include "tw-app/window/file_ops/availability.hpp"

#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

using State = FileCommandState;

// An empty selection fails too, so the rules built on this one need no count of their own.
bool clean(const State& s) { return s.selected > 0 && !s.non_file_selected; }
bool movable(const State& s) { return clean(s) && !s.in_recycle_bin; }
// Each of these three tests adds to the one before: in the Recycle Bin an ordinary file passes the
// first but neither of the others.
bool changeable(const State& s) { return movable(s) && !s.read_only_selected && !s.recent_selected; }
bool editable_archive(const State& s) { return s.in_archive && s.archive_editable; }
// Outside an archive both archive tests are false, so this is not the negation of the one above.
bool read_only_archive(const State& s) { return s.in_archive && !s.archive_editable; }
bool pasteable(const State& s) {
  return s.clipboard == ClipboardContentKind::Files || s.clipboard == ClipboardContentKind::Picture;
}

std::string text(const char* message) { return translate(message); }

std::string wait_text() { return text("Wait for the running file operation to finish."); }

// The tail of the read-only refusals.
std::string read_only_tail(const State& s) {
  // An editable archive also sets in_archive, so it must be tested before the general archive
  // sentence.
  if (editable_archive(s)) return text("Items in an archive can be copied, renamed or deleted. Extract them to do more.");
  if (s.in_archive) return text("Items in an archive are read-only. Copy them out or use Extract all.");
  if (s.cloud) return text("Google Drive and OneDrive are read-only for now. Copy items to this PC to change them.");
  return text("A previous version is read-only.");
}

// Expects that New was already refused. The last sentence takes what remains: a place that cannot
// take items, or a read-only folder.
std::optional<std::string> new_refusal(const State& s) {
  if (s.running) return wait_text();
  if (s.searching) return text("Clear the search to add items to this folder.");
  if (read_only_archive(s)) return text("An archive is read-only. Extract it to add items.");
  if (s.cloud) return read_only_tail(s);
  return text("This folder is read-only.");
}

std::optional<std::string> clipboard_refusal(const State& s) {
  if (s.clipboard == ClipboardContentKind::Nothing) return text("Nothing to paste here.");
  if (s.clipboard == ClipboardContentKind::PictureTooLarge) return text("The picture on the clipboard is too large to paste.");
  return std::nullopt;
}

}  // namespace

bool FileCommandState::allows(const State& s, FileCommand command) {
  // Cancelling needs a running operation, while the next line turns every other command down
  // during one, so it has to be answered first.
  if (command == FileCommand::CancelOperation) return s.running;
  if (s.running) return false;
  // An editable archive has its own shorter list and never reaches the general rules, so flags
  // such as can_add have no say here.
  if (editable_archive(s)) {
    switch (command) {
      case FileCommand::New: return !s.searching;
      case FileCommand::Copy:
      case FileCommand::Recycle:
      case FileCommand::DeletePermanently: return clean(s);
      case FileCommand::Paste: return s.clipboard == ClipboardContentKind::Files && !s.searching;
      // Exactly one item: in an editable archive renaming several at once is refused, whereas the
      // general rule below sets no upper count.
      case FileCommand::Rename: return s.selected == 1 && !s.non_file_selected;
      case FileCommand::Undo: return s.undo_available;
      case FileCommand::Redo: return s.redo_available;
      default: return false;
    }
  }
  switch (command) {
    case FileCommand::New: return s.can_add && !s.searching && !s.folder_read_only;
    case FileCommand::NewFolderWithSelection:
      return s.can_add && !s.searching && !s.folder_read_only && s.other_file_manager_commands && changeable(s);
    case FileCommand::Cut:
    case FileCommand::Rename: return changeable(s) || s.home_favourite;
    case FileCommand::Copy: return movable(s) || s.drive_selected || s.current_folder;
    case FileCommand::Paste: return s.accepts_items && pasteable(s) && !s.non_file_selected && !s.searching;
    case FileCommand::PasteInto:
      // The target is the selected item, so it does not matter whether the shown place takes items
      // or is being searched.
      return s.selected == 1 && !s.non_file_selected && !s.read_only_selected && !s.in_recycle_bin && pasteable(s);
    case FileCommand::Recycle:
    case FileCommand::DeletePermanently:
      // Uses the weaker selection test, without the Recycle Bin exclusion, so items in the bin can
      // still be deleted.
      return (clean(s) && !s.read_only_selected && !s.recent_selected) || s.home_favourite;
    case FileCommand::Duplicate: return changeable(s);
    case FileCommand::Undo: return s.undo_available;
    case FileCommand::Redo: return s.redo_available;
    case FileCommand::Restore: return s.in_recycle_bin && clean(s) && !s.read_only_selected;
    case FileCommand::RestoreAll:
    case FileCommand::EmptyRecycleBin: return s.in_recycle_bin && s.has_items;
    case FileCommand::CancelOperation: break;
  }
  return false;
}

std::optional<std::string> FileCommandState::refusal_message(const State& s, FileCommand command) {
  if (allows(s, command)) return std::nullopt;
  const auto select = [] { return text("Select an item first."); };
  const auto non_file = [] { return text("Drives, shares and virtual items cannot be changed here."); };
  const auto recent = [] { return text("Items in Recent files can be opened and copied, not changed."); };
  const auto bin = [] { return text("Items in the Recycle Bin can only be restored or deleted."); };
  // The first matching reason wins. With nothing selected, no favourite tile chosen and nothing
  // running, Cut fails in allows and stops at the selected == 0 check, which gives "Select an item
  // first."
  switch (command) {
    case FileCommand::New: return new_refusal(s);
    case FileCommand::NewFolderWithSelection:
      if (!s.other_file_manager_commands)
        return text("Turn on Commands from other Linux file managers in Settings to use this.");
      if (s.running) return wait_text();
      if (s.searching) return text("Clear the search to add items to this folder.");
      if (read_only_archive(s)) return text("An archive is read-only. Extract it to add items.");
      if (s.cloud) return read_only_tail(s);
      if (s.in_recycle_bin) return bin();
      if (!s.can_add || s.folder_read_only) return text("This folder is read-only.");
      if (s.selected == 0) return select();
      if (s.non_file_selected) return non_file();
      if (s.recent_selected) return recent();
      return text("A previous version is read-only.");
    case FileCommand::Cut:
    case FileCommand::Duplicate:
      if (s.running) return wait_text();
      if (s.selected == 0) return select();
      if (s.non_file_selected) return non_file();
      if (s.recent_selected) return recent();
      if (s.in_recycle_bin) return bin();
      return read_only_tail(s);
    case FileCommand::Copy:
      if (s.running) return wait_text();
      if (s.selected == 0) return select();
      if (s.non_file_selected) return non_file();
      return bin();
    case FileCommand::Paste:
      // The clipboard comes first, so with nothing to paste that is the reason given even while an
      // operation runs.
      if (auto refusal = clipboard_refusal(s)) return refusal;
      if (s.running) return wait_text();
      if (s.searching) return text("Clear the search to add items to this folder.");
      if (read_only_archive(s)) return text("An archive is read-only. Extract it to add items.");
      // Files would have been allowed at this point and the other kinds are dealt with above, so
      // the clipboard holds a picture.
      if (editable_archive(s)) return text("Only files and folders can be pasted into an archive.");
      if (s.cloud) return read_only_tail(s);
      if (!s.non_file_selected) return text("This folder is read-only.");
      return non_file();
    case FileCommand::PasteInto:
      if (auto refusal = clipboard_refusal(s)) return refusal;
      if (s.running) return wait_text();
      if (s.selected != 1) return text("Select one folder to paste into.");
      if (s.non_file_selected) return non_file();
      if (s.in_recycle_bin && !s.read_only_selected) return bin();
      return read_only_tail(s);
    case FileCommand::Rename:
      if (s.running) return wait_text();
      if (s.selected == 0) return select();
      if (s.non_file_selected) return non_file();
      if (s.recent_selected) return recent();
      if (s.in_recycle_bin) return bin();
      if (editable_archive(s) && s.selected > 1) return text("Rename one item at a time.");
      return read_only_tail(s);
    case FileCommand::Recycle:
    case FileCommand::DeletePermanently:
      if (s.running) return wait_text();
      if (s.selected == 0) return select();
      if (s.non_file_selected) return non_file();
      if (s.recent_selected) return recent();
      return read_only_tail(s);
    case FileCommand::Undo:
      if (!s.undo_available) return text("Nothing to undo.");
      // With something to undo, only a running operation can have caused the refusal.
      return wait_text();
    case FileCommand::Redo:
      if (!s.redo_available) return text("Nothing to redo.");
      return wait_text();
    case FileCommand::Restore:
      if (!s.in_recycle_bin) return text("Only items in the Recycle Bin can be restored.");
      if (s.running) return wait_text();
      if (s.selected == 0) return select();
      if (s.non_file_selected) return non_file();
      return text("A previous version is read-only.");
    case FileCommand::RestoreAll:
      if (!s.in_recycle_bin) return text("Only items in the Recycle Bin can be restored.");
      if (!s.has_items) return text("The Recycle Bin is empty.");
      return wait_text();
    case FileCommand::EmptyRecycleBin:
      if (!s.in_recycle_bin) return text("This is not the Recycle Bin.");
      if (!s.has_items) return text("The Recycle Bin is empty.");
      return wait_text();
    case FileCommand::CancelOperation: return text("No file operation is running.");
  }
  // Reached only by a value outside the enumeration, since each named command returns in its
  // branch.
  return std::nullopt;
}

FileCommandState FileCommandState::with_jobs(State state, FileCommand command, std::size_t jobs) {
  // A running flag already set by the caller is kept; this function never clears it.
  if (jobs == 0) return state;
  switch (command) {
    case FileCommand::Cut:
    case FileCommand::Copy: return state;
    case FileCommand::Paste:
    case FileCommand::PasteInto:
      // Up to three jobs leave a paste of files open. At four jobs, or for a picture at one job or
      // more, the flag is set and allows refuses.
      if (state.clipboard == ClipboardContentKind::Files && jobs < 4) return state;
      break;
    case FileCommand::Recycle:
    case FileCommand::DeletePermanently:
      if (jobs < 4) return state;
      break;
    default: break;
  }
  state.running = true;
  return state;
}

}  // namespace tw
