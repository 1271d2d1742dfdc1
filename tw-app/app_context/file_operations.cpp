/*
 * Keeps two bounded stacks of finished steps, newest at the back, as data of the owning GObject. A
 * new operation enters through record, which empties the redo stack. An undo or redo takes an
 * entry off its side, then either puts it back or records the reverse step on the other side.
 * Changes to the stacks end in changed(), which tells the owner's listeners.
 */
#include "tw-app/app_context/file_operations.hpp"

#include "tw-app/thumbnails/thumbnails.hpp"

namespace tw {

// Appends without clearing out, and descends into a Replace batch in step order. Steps of other
// kinds add nothing.
void append_moved_pairs(const UndoStep& step, std::vector<undo::Pair>& out) {
  if (const auto* r = std::get_if<undo::Rename>(&step.value)) out.emplace_back(r->from, r->to);
  else if (const auto* many = std::get_if<undo::Renames>(&step.value)) out.insert(out.end(), many->pairs.begin(), many->pairs.end());
  else if (const auto* moves = std::get_if<undo::Moves>(&step.value)) out.insert(out.end(), moves->pairs.begin(), moves->pairs.end());
  else if (const auto* batch = std::get_if<undo::Replace>(&step.value))
    for (const UndoStep& inner : batch->steps) append_moved_pairs(inner, out);
}

namespace {
// Older steps beyond this many are forgotten.
constexpr std::size_t kJournalLimit = 100;
void bounded_push(std::deque<JournalEntry>& stack, JournalEntry entry) {
  // Trimmed before the push: with 100 entries the oldest goes first and the size is 100 again.
  if (stack.size() >= kJournalLimit) stack.pop_front();
  stack.push_back(std::move(entry));
}

// Cached thumbnails follow renamed and moved local files; the move runs in the background.
void follow_moved_thumbnails(const UndoStep& step) {
  std::vector<undo::Pair> pairs;
  append_moved_pairs(step, pairs);
  if (!pairs.empty()) Thumbnails::carry_over_addresses(pairs);
}

JournalEntry entry_now(UndoStep step, UndoKind kind) {
  return JournalEntry{std::move(step), kind, unix_time_now().value_or(0)};
}

}  // namespace

std::optional<std::string> FileOperations::next_step_caption(JournalDirection direction) const {
  const std::deque<JournalEntry>& stack = direction == JournalDirection::Undo ? undo_ : redo_;
  if (stack.empty()) return std::nullopt;
  return undo_caption(stack.back().kind, direction == JournalDirection::Redo);
}

FileOperations& FileOperations::of(GObject* owner) {
  constexpr const char* kKey = "tw-file-operations";
  // The owner's data holds the journal and deletes it with the owner, so the returned reference
  // must not outlive the owner.
  auto* journal = static_cast<FileOperations*>(g_object_get_data(owner, kKey));
  if (journal == nullptr) {
    journal = new FileOperations();
    journal->owner_ = owner;
    g_object_set_data_full(owner, kKey, journal, [](gpointer data) { delete static_cast<FileOperations*>(data); });
  }
  return *journal;
}

void FileOperations::changed() {
  // The owner may be a window whose type lacks this signal, and emitting an unknown name makes
  // GLib warn.
  if (owner_ != nullptr && g_signal_lookup("journal-changed", G_OBJECT_TYPE(owner_)) != 0)
    g_signal_emit_by_name(owner_, "journal-changed");
}

void FileOperations::record(UndoStep step) {
  follow_moved_thumbnails(step);
  redo_.clear();
  // Read before the step is moved into its entry.
  const UndoKind kind = step.kind();
  bounded_push(undo_, entry_now(std::move(step), kind));
  changed();
}

// The entry leaves the journal here, so a caller that neither puts it back nor records its inverse
// loses it. An empty side gives none but still signals.
std::optional<JournalEntry> FileOperations::take(JournalDirection direction) {
  std::deque<JournalEntry>& stack = side(direction);
  std::optional<JournalEntry> entry;
  if (!stack.empty()) {
    entry = std::move(stack.back());
    stack.pop_back();
  }
  changed();
  return entry;
}

void FileOperations::put_back(JournalDirection direction, JournalEntry entry) {
  bounded_push(side(direction), std::move(entry));
  changed();
}

// Undoing a rename from a to b hands in the step from b to a, which lands on the redo side under
// the kind Rename. Unlike record, this leaves the rest of the redo stack alone. Without a step
// nothing is pushed, and the entry taken earlier is simply gone.
void FileOperations::record_inverse(JournalDirection direction, UndoKind kind, std::optional<UndoStep> step) {
  const JournalDirection other = direction == JournalDirection::Undo ? JournalDirection::Redo : JournalDirection::Undo;
  if (step) {
    follow_moved_thumbnails(*step);
    bounded_push(side(other), entry_now(std::move(*step), kind));
  }
  changed();
}

}  // namespace tw
