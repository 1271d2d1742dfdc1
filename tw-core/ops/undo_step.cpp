/*
 * Answers questions about a recorded step and derives the step that reverses it. The UndoStep
 * methods visit the variant in value, and a Replace is mostly answered by asking its nested steps
 * in turn. inverse builds a redo for a simple step from the locations the undo settled;
 * build_redo_step combines such inverses into one Replace. The order of the lists is part of their
 * meaning, because the code that carries out an undo depends on it.
 */
#include "tw-core/ops/undo_step.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <ctime>
#include <ranges>

#include "tw-core/base/overloaded.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& text) {
  return std::ranges::find(list, text) != list.end();
}

void append(std::vector<std::string>& to, const std::vector<std::string>& list) {
  to.insert(to.end(), list.begin(), list.end());
}

// Keeps each pair together: (a, b) and (c, d) become a, b, c, d.
void append_pairs(std::vector<std::string>& to, const std::vector<undo::Pair>& pairs) {
  for (const auto& [from, target] : pairs) {
    to.push_back(from);
    to.push_back(target);
  }
}

// Gives nothing for a location that has no local path. The path is a separate allocation, so it
// stays valid after the file is released and has to be freed here.
std::optional<std::string> local_path_of(const std::string& location) {
  GFile* file = g_file_new_for_uri(location.c_str());
  char* path = g_file_get_path(file);
  g_object_unref(file);
  if (path == nullptr) return std::nullopt;
  std::string result(path);
  g_free(path);
  return result;
}

// Locations the undo found, in reverse order: what is redone last-first.
std::vector<std::string> reversed(const std::vector<std::string>& list) {
  return {list.rbegin(), list.rend()};
}

}  // namespace

// There is no catch-all arm, so a new kind of step does not compile until it is given a caption
// kind. Folder steps count as moves, and a Replace carries its own kind.
UndoKind UndoStep::kind() const {
  return std::visit(
      Overloaded{
          [](const undo::Rename&) { return UndoKind::Rename; },
          [](const undo::Renames&) { return UndoKind::Rename; },
          [](const undo::New&) { return UndoKind::New; },
          [](const undo::Links&) { return UndoKind::Link; },
          [](const undo::Copies&) { return UndoKind::Copy; },
          [](const undo::Duplicates&) { return UndoKind::Duplicate; },
          [](const undo::Moves&) { return UndoKind::Move; },
          [](const undo::Trashed&) { return UndoKind::Delete; },
          [](const undo::Restored&) { return UndoKind::Restore; },
          [](const undo::FoldersRemoved&) { return UndoKind::Move; },
          [](const undo::FoldersCreated&) { return UndoKind::Move; },
          [](const undo::Replace& r) { return r.kind; },
      },
      value);
}

// The last arm expects a uris member, so a step that stores its locations otherwise needs an arm
// of its own. A Replace lists its nested steps first, then kept and lost.
std::vector<std::string> UndoStep::paths() const {
  std::vector<std::string> out;
  std::visit(Overloaded{
                 [&](const undo::Rename& r) { out = {r.from, r.to}; },
                 [&](const undo::New& n) { out = {n.uri}; },
                 [&](const undo::Renames& r) { append_pairs(out, r.pairs); },
                 [&](const undo::Moves& m) { append_pairs(out, m.pairs); },
                 [&](const undo::Trashed& t) { out = t.paths; },
                 [&](const undo::Replace& r) {
                   for (const UndoStep& step : r.steps) append(out, step.paths());
                   append(out, r.kept);
                   append(out, r.lost);
                 },
                 [&](const auto& list) { out = list.uris; },
             },
             value);
  return out;
}

// Lists what an undo would recycle or delete. Restored counts, since its undo puts the items back
// in the bin. FoldersCreated falls to the empty arm: such folders are removed only while empty,
// not recycled with their contents.
std::vector<std::string> UndoStep::created_paths() const {
  std::vector<std::string> out;
  std::visit(Overloaded{
                 [&](const undo::New& n) { out = {n.uri}; },
                 [&](const undo::Links& l) { out = l.uris; },
                 [&](const undo::Copies& c) { out = c.uris; },
                 [&](const undo::Duplicates& d) { out = d.uris; },
                 [&](const undo::Restored& r) { out = r.uris; },
                 [&](const undo::Replace& r) {
                   for (const UndoStep& step : r.steps) append(out, step.created_paths());
                 },
                 [](const auto&) {},
             },
             value);
  return out;
}

std::vector<MadeItem> UndoStep::made_items() const {
  std::vector<MadeItem> out = made;
  if (const auto* replace = std::get_if<undo::Replace>(&value))
    for (const UndoStep& step : replace->steps) {
      std::vector<MadeItem> nested = step.made_items();
      out.insert(out.end(), nested.begin(), nested.end());
    }
  return out;
}

// done holds what the undo settled, and an empty list means there is nothing to redo. Kinds that
// hold several items keep just the part found in done.
std::optional<UndoStep> UndoStep::inverse(const std::vector<std::string>& done,
                                          std::int64_t time) const {
  if (done.empty()) return std::nullopt;
  // Whatever the undo sent to the Recycle Bin comes back from there by its former path.
  const auto trashed_again = [&]() -> std::optional<UndoStep> {
    undo::Trashed trashed{{}, time};
    // Bin entries are recorded by local path, so a location without one is dropped. If none is
    // left there is no step.
    for (const std::string& location : done)
      if (auto path = local_path_of(location)) trashed.paths.push_back(std::move(*path));
    if (trashed.paths.empty()) return std::nullopt;
    return UndoStep{std::move(trashed)};
  };
  return std::visit(
      Overloaded{
          [](const undo::Rename& r) -> std::optional<UndoStep> {
            return UndoStep{undo::Rename{r.to, r.from}};
          },
          [&](const undo::Renames& r) -> std::optional<UndoStep> {
            undo::Renames back;
            // Reversed so that a chain replays properly. The pairs (a, b), (b, c) become (c, b),
            // (b, a); rename_back takes the last one first, so the item goes from a to b and then
            // to c.
            for (const auto& [from, to] : std::views::reverse(r.pairs))
              if (contains(done, from)) back.pairs.emplace_back(to, from);
            return UndoStep{std::move(back)};
          },
          [&](const undo::Moves& m) -> std::optional<UndoStep> {
            undo::Moves back;
            // An item that went back is named by where it was or by where it is again.
            for (const auto& [from, to] : m.pairs)
              if (contains(done, to) || contains(done, from)) back.pairs.emplace_back(to, from);
            return UndoStep{std::move(back)};
          },
          [&](const undo::Trashed&) -> std::optional<UndoStep> {
            return UndoStep{undo::Restored{done}};
          },
          [&](const undo::FoldersRemoved&) -> std::optional<UndoStep> {
            // Folders made again as a, a/b become a/b, a here, so that the inner one is removed
            // first and the outer one can be empty by its turn.
            return UndoStep{undo::FoldersCreated{reversed(done)}};
          },
          [&](const undo::FoldersCreated&) -> std::optional<UndoStep> {
            return UndoStep{undo::FoldersRemoved{reversed(done)}};
          },
          [](const undo::Replace&) -> std::optional<UndoStep> { return std::nullopt; },
          [&](const auto&) { return trashed_again(); },
      },
      value);
}

std::string undo_caption(UndoKind kind, bool redo) {
  // Indexed by the numeric value of UndoKind without a range check, so both tables must follow the
  // order of the enum and grow with it.
  static constexpr const char* kUndo[] = {
      mark_translatable("Undo Rename"), mark_translatable("Undo Link"),
      mark_translatable("Undo New"),    mark_translatable("Undo Copy"),
      mark_translatable("Undo Duplicate"), mark_translatable("Undo Move"),
      mark_translatable("Undo Delete"), mark_translatable("Undo Restore")};
  static constexpr const char* kRedo[] = {
      mark_translatable("Redo Rename"), mark_translatable("Redo Link"),
      mark_translatable("Redo New"),    mark_translatable("Redo Copy"),
      mark_translatable("Redo Duplicate"), mark_translatable("Redo Move"),
      mark_translatable("Redo Delete"), mark_translatable("Redo Restore")};
  const auto index = static_cast<std::size_t>(kind);
  return translate(redo ? kRedo[index] : kUndo[index]);
}

std::optional<std::int64_t> unix_time_now() {
  const std::time_t now = std::time(nullptr);
  // std::time gives -1 when the clock cannot be read, which must not pass for a real time.
  if (now < 0) return std::nullopt;
  return static_cast<std::int64_t>(now);
}

// Say a copy replaced x, and the undo recycled the new x and restored the old one. The redo then
// has the step Restored for the old x and the path of the new x in kept. Applying it clears the
// place first and fills it afterwards.
std::optional<UndoStep> build_redo_step(UndoKind kind, const std::vector<UndoneRecord>& records,
                                        const std::vector<std::string>& restored,
                                        std::int64_t time) {
  undo::Replace redo;
  redo.kind = kind;
  redo.trashed_at = time;
  if (!restored.empty()) redo.steps.push_back(UndoStep{undo::Restored{restored}});
  // Backwards, because the step undone last has to be redone first.
  for (const UndoneRecord& record : std::views::reverse(records)) {
    auto inverse = record.step.inverse(record.done, time);
    // Steps of which nothing settled have no inverse, and neither has a nested Replace.
    if (!inverse) continue;
    // Items that went to the bin are gathered in kept, under the one trashed_at time, so they come
    // back after all the steps have run.
    if (auto* trashed = std::get_if<undo::Trashed>(&inverse->value))
      append(redo.kept, trashed->paths);
    else
      redo.steps.push_back(std::move(*inverse));
  }
  if (redo.steps.empty() && redo.kept.empty()) return std::nullopt;
  return UndoStep{std::move(redo)};
}

}  // namespace tw
