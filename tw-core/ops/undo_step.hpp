// What an operation changed, enough to undo it, and the step that redoes an undo.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tw-core/transfer/made_item.hpp"

namespace tw {

// The caption kind of an undo journal entry.
enum class UndoKind : std::uint8_t { Rename, Link, New, Copy, Duplicate, Move, Delete, Restore };

struct UndoStep;

namespace undo {
using Pair = std::pair<std::string, std::string>;  // (from, to): before, and now

struct Rename {
  std::string from;
  std::string to;
  friend bool operator==(const Rename&, const Rename&) = default;
};
struct New {
  std::string uri;
  std::uint8_t flag = 0;  // the recording operation's own; carried, never read
  friend bool operator==(const New&, const New&) = default;
};
// In the order done; undone last first.
struct Renames {
  std::vector<Pair> pairs;
  friend bool operator==(const Renames&, const Renames&) = default;
};
struct Links {
  std::vector<std::string> uris;
  friend bool operator==(const Links&, const Links&) = default;
};
struct Copies {
  std::vector<std::string> uris;
  friend bool operator==(const Copies&, const Copies&) = default;
};
struct Duplicates {
  std::vector<std::string> uris;
  friend bool operator==(const Duplicates&, const Duplicates&) = default;
};
struct Moves {
  std::vector<Pair> pairs;
  friend bool operator==(const Moves&, const Moves&) = default;
};
// Local paths the items had, and when they went to the Recycle Bin: together they find the
// items there again.
struct Trashed {
  std::vector<std::string> paths;
  std::int64_t trashed_at = 0;
  friend bool operator==(const Trashed&, const Trashed&) = default;
};
struct Restored {
  std::vector<std::string> uris;
  friend bool operator==(const Restored&, const Restored&) = default;
};
struct FoldersRemoved {
  std::vector<std::string> uris;
  friend bool operator==(const FoldersRemoved&, const FoldersRemoved&) = default;
};
// The inverse of FoldersRemoved.
struct FoldersCreated {
  std::vector<std::string> uris;
  friend bool operator==(const FoldersCreated&, const FoldersCreated&) = default;
};
struct Replace {
  std::vector<UndoStep> steps;
  std::vector<std::string> kept;  // local paths moved to the Recycle Bin
  std::vector<std::string> lost;  // overwritten without a copy: undo cannot bring them back
  std::optional<std::int64_t> trashed_at;
  UndoKind kind = UndoKind::Copy;
  friend bool operator==(const Replace&, const Replace&);
};
}  // namespace undo

struct UndoStep {
  std::variant<undo::Rename, undo::New, undo::Renames, undo::Links, undo::Copies,
               undo::Duplicates, undo::Moves, undo::Trashed, undo::Restored,
               undo::FoldersRemoved, undo::FoldersCreated, undo::Replace>
      value;
  // The created items as the operation wrote them, where it read them back: at Undo an item
  // that no longer matches holds the user's work.
  std::vector<MadeItem> made{};

  [[nodiscard]] UndoKind kind() const;
  // Every location the step touches, in the step's order.
  [[nodiscard]] std::vector<std::string> paths() const;
  // The items the step brought into being, which its undo removes.
  [[nodiscard]] std::vector<std::string> created_paths() const;
  // What `made` holds, with that of the nested steps of a Replace.
  [[nodiscard]] std::vector<MadeItem> made_items() const;
  // The step that redoes this one after its undo achieved `done`; none when nothing is left to
  // redo (a Replace is redone through build_redo_step).
  [[nodiscard]] std::optional<UndoStep> inverse(const std::vector<std::string>& done,
                                                std::int64_t time) const;

  friend bool operator==(const UndoStep&, const UndoStep&) = default;
};

// Defined once UndoStep is complete, since Replace holds a vector of them.
namespace undo {
inline bool operator==(const Replace& a, const Replace& b) {
  return a.steps == b.steps && a.kept == b.kept && a.lost == b.lost &&
         a.trashed_at == b.trashed_at && a.kind == b.kind;
}
}  // namespace undo

// "Undo Copy", "Redo Copy" and so on, translated.
[[nodiscard]] std::string undo_caption(UndoKind kind, bool redo);

// Whole seconds since 1970; none while the clock stands before it.
[[nodiscard]] std::optional<std::int64_t> unix_time_now();

// A nested step of an undone Replace with what its undo finished.
struct UndoneRecord {
  UndoStep step;
  std::vector<std::string> done;
};

// The Replace that redoes an undone Replace: first the replaced items the undo brought back
// go to the Recycle Bin again, then the nested steps are redone, newest undo first.
[[nodiscard]] std::optional<UndoStep> build_redo_step(UndoKind kind,
                                                      const std::vector<UndoneRecord>& records,
                                                      const std::vector<std::string>& restored,
                                                      std::int64_t time);

}  // namespace tw
