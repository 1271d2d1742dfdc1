#include "tw-app/app_context/file_operations.hpp"

#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {
// Older steps beyond this many are forgotten.
constexpr std::size_t kJournalLimit = 100;
void bounded_push(std::vector<UndoRecord>& stack, UndoRecord record) {
  stack.push_back(std::move(record));
  if (stack.size() > kJournalLimit) stack.erase(stack.begin());
}

}  // namespace

std::string undo_caption(UndoKind kind, bool redo) {
  struct Pair {
    const char* undo;
    const char* redo;
  };
  static constexpr Pair kCaptions[] = {
      {"Undo Rename", "Redo Rename"}, {"Undo Link", "Redo Link"},           {"Undo New", "Redo New"},
      {"Undo Copy", "Redo Copy"},     {"Undo Duplicate", "Redo Duplicate"}, {"Undo Move", "Redo Move"},
      {"Undo Delete", "Redo Delete"}, {"Undo Restore", "Redo Restore"},
  };
  const auto index = static_cast<std::size_t>(kind);
  if (index >= std::size(kCaptions)) return translate(redo ? "Redo" : "Undo");
  return translate(redo ? kCaptions[index].redo : kCaptions[index].undo);
}

std::optional<std::string> FileOperations::next_step_caption(bool redo) const {
  const std::vector<UndoRecord>& stack = redo ? undone_ : done_;
  if (stack.empty()) return std::nullopt;
  return undo_caption(stack.back().kind, redo);
}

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
  bounded_push(done_, std::move(record));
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
  if (record.redoable) bounded_push(undone_, std::move(record));
  changed();
}

void FileOperations::push_redone(UndoRecord record) {
  bounded_push(done_, std::move(record));
  changed();
}

}  // namespace tw
