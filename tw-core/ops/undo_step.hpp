// What an operation changed, enough to undo it: the steps a transfer records.
// Hook: the undo journal will own UndoStep with all its variants, captions and paths; these
// are the variants transfers and renames make, as plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tw {

enum class UndoKind : std::uint8_t { Rename, Link, New, Copy, Duplicate, Move, Delete, Restore };

struct UndoStep;

namespace undo {
struct Copies {
  std::vector<std::string> uris;
  friend bool operator==(const Copies&, const Copies&) = default;
};
struct Duplicates {
  std::vector<std::string> uris;
  friend bool operator==(const Duplicates&, const Duplicates&) = default;
};
struct Moves {
  std::vector<std::pair<std::string, std::string>> pairs;
  friend bool operator==(const Moves&, const Moves&) = default;
};
// (from, to) in the order done; undone last first.
struct Renames {
  std::vector<std::pair<std::string, std::string>> pairs;
  friend bool operator==(const Renames&, const Renames&) = default;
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
  std::vector<std::string> lost;
  std::optional<std::int64_t> trashed_at;
  std::uint8_t kind = 0;  // an UndoKind
  friend bool operator==(const Replace&, const Replace&);
};
}  // namespace undo

struct UndoStep {
  std::variant<undo::Copies, undo::Duplicates, undo::Moves, undo::FoldersRemoved,
               undo::FoldersCreated, undo::Replace, undo::Renames>
      value;
  friend bool operator==(const UndoStep&, const UndoStep&) = default;
};

// Defined once UndoStep is complete, since Replace holds a vector of them.
namespace undo {
inline bool operator==(const Replace& a, const Replace& b) {
  return a.steps == b.steps && a.kept == b.kept && a.lost == b.lost &&
         a.trashed_at == b.trashed_at && a.kind == b.kind;
}
}  // namespace undo

}  // namespace tw
