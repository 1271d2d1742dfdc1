// The undo journal of the application's file operations: what each finished operation changed,
// newest last, and the steps undone since, which redo does again. A new operation drops the
// undone steps.
// The steps live in memory, one journal per context, at most 100 on each side; every change
// emits the context's "journal-changed".
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/ops/undo_step.hpp"

namespace tw {

enum class JournalDirection : std::uint8_t { Undo = 0, Redo = 1 };

// One recorded step. The kind names it in captions: a reversing step keeps the kind of the
// entry it reverses ("Redo New" for the Recycle Bin step that redoes a new folder).
struct JournalEntry {
  UndoStep step;
  UndoKind kind = UndoKind::Copy;
  std::int64_t recorded_at = 0;  // seconds since 1970; 0 before it
};

// The (before, now) locations of what the step renamed or moved, sub-steps in order.
void append_moved_pairs(const UndoStep& step, std::vector<undo::Pair>& out);

class FileOperations {
 public:
  // The journal of the context (of the window when it has none), made on first use.
  static FileOperations& of(GObject* owner);

  // A finished operation's step: the redo side is dropped.
  void record(UndoStep step);
  // The newest entry of that side, taken off it.
  std::optional<JournalEntry> take(JournalDirection direction);
  // An entry that was taken and not carried out goes back unchanged.
  void put_back(JournalDirection direction, JournalEntry entry);
  // After an undo (or redo) of an entry of `kind`: its reverse goes to the other side.
  void record_inverse(JournalDirection direction, UndoKind kind, std::optional<UndoStep> step);
  // "Undo Copy", "Redo Rename" ...: the newest entry's caption, none when there is none.
  [[nodiscard]] std::optional<std::string> next_step_caption(JournalDirection direction) const;

 private:
  // Tells the owner's windows that undo and redo may have changed ("journal-changed").
  void changed();
  std::deque<JournalEntry>& side(JournalDirection direction) {
    return direction == JournalDirection::Undo ? undo_ : redo_;
  }
  GObject* owner_ = nullptr;  // the journal lives as the owner's data
  std::deque<JournalEntry> undo_;
  std::deque<JournalEntry> redo_;
};

}  // namespace tw
