#include "tw-app/app_context/file_operations.hpp"

namespace tw {
namespace {
// Older steps beyond this many are forgotten.
constexpr std::size_t kJournalLimit = 100;
}  // namespace

FileOperations& FileOperations::of(GObject* owner) {
  constexpr const char* kKey = "tw-file-operations";
  auto* journal = static_cast<FileOperations*>(g_object_get_data(owner, kKey));
  if (journal == nullptr) {
    journal = new FileOperations();
    journal->owner_ = owner;
    g_object_set_data_full(owner, kKey, journal, [](gpointer data) { delete static_cast<FileOperations*>(data); });
  }
  return *journal;
}

void FileOperations::changed() {
  if (owner_ != nullptr && g_signal_lookup("journal-changed", G_OBJECT_TYPE(owner_)) != 0)
    g_signal_emit_by_name(owner_, "journal-changed");
}

void FileOperations::record(UndoRecord record) {
  done_.push_back(std::move(record));
  if (done_.size() > kJournalLimit) done_.erase(done_.begin());
  undone_.clear();
  changed();
}

std::optional<UndoRecord> FileOperations::take_undo() {
  if (done_.empty()) return std::nullopt;
  UndoRecord record = std::move(done_.back());
  done_.pop_back();
  changed();
  return record;
}

std::optional<UndoRecord> FileOperations::take_redo() {
  if (undone_.empty()) return std::nullopt;
  UndoRecord record = std::move(undone_.back());
  undone_.pop_back();
  changed();
  return record;
}

void FileOperations::push_undone(UndoRecord record) {
  if (record.redoable) undone_.push_back(std::move(record));
  changed();
}

void FileOperations::push_redone(UndoRecord record) {
  done_.push_back(std::move(record));
  changed();
}

}  // namespace tw
