// The undo journal of the application's file operations: what each finished operation changed,
// newest last, and the steps undone since, which redo does again. A new operation drops the
// undone steps.
// The steps live in memory, one journal per context, at most 100 on each side; every change
// emits the context's "journal-changed".
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-core/ops/undo_step.hpp"

namespace tw {

// One finished operation, enough to undo it and to do it again.
struct UndoRecord {
  UndoKind kind = UndoKind::Copy;
  // Move and Rename: (from, to). Delete (to the Recycle Bin): (original URI, "").
  std::vector<std::pair<std::string, std::string>> pairs;
  // Copy, Duplicate, New, Link: the items the operation made.
  std::vector<std::string> created;
  // Copy and Duplicate: what was copied; Link: the link targets.
  std::vector<std::string> sources;
  std::string destination;
  // Delete: when the items went to the Recycle Bin; Copy and Duplicate: when the copies were
  // made (seconds since 1970; 0 when unknown).
  std::int64_t when = 0;
  bool folder = false;        // New: a folder was made
  std::size_t replaced = 0;   // files the operation replaced: undo cannot bring them back
  bool redoable = true;
};

// The caption of a step of this kind for Undo or Redo.
[[nodiscard]] std::string undo_caption(UndoKind kind, bool redo);

class FileOperations {
 public:
  // The journal of the context (of the window when it has none), made on first use.
  static FileOperations& of(GObject* owner);

  void record(UndoRecord record);
  [[nodiscard]] bool can_undo() const { return !done_.empty(); }
  [[nodiscard]] bool can_redo() const { return !undone_.empty(); }
  // "Undo Copy", "Redo Rename" ...: the newest step's caption, none when there is none.
  [[nodiscard]] std::optional<std::string> next_step_caption(bool redo) const;
  // Takes the step to undo (or redo) off its list; the caller hands the outcome back.
  std::optional<UndoRecord> take_undo();
  std::optional<UndoRecord> take_redo();
  // After an undo: the step, as it now stands, can be done again.
  void push_undone(UndoRecord record);
  // After a redo: the step can be undone again, the other undone steps stay.
  void push_redone(UndoRecord record);

 private:
  // Tells the owner's windows that undo and redo may have changed ("journal-changed").
  void changed();
  GObject* owner_ = nullptr;  // the journal lives as the owner's data
  std::vector<UndoRecord> done_;
  std::vector<UndoRecord> undone_;
};

}  // namespace tw
