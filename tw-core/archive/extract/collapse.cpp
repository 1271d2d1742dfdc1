/*
 * Turns the outcome of an extraction into the record that the lift functions take, runs one of
 * them, and copies the resulting folder address and name back.
 */
#include "tw-core/archive/extract/collapse.hpp"

#include "tw-core/ops/lift_folder.hpp"

namespace tw {
namespace {

ExtractionOutcome as_lift(const ExtractOutcome& outcome) {
  ExtractionOutcome lift;
  lift.folder_uri = outcome.folder_uri;
  lift.folder_name = outcome.folder_name;
  lift.parent_uri = outcome.destination_uri;
  lift.keep_as_is = outcome.links != 0;
  return lift;
}

// Counts, message and the other addresses pass through unchanged; only these two fields come from
// the lift.
ExtractOutcome with_folder(const ExtractOutcome& outcome, const ExtractionOutcome& lifted) {
  ExtractOutcome moved = outcome;
  moved.folder_uri = lifted.folder_uri;
  moved.folder_name = lifted.folder_name;
  return moved;
}

}  // namespace

ExtractOutcome collapse_single_folder(const ExtractOutcome& outcome) {
  return with_folder(outcome, lift_lone_subfolder(as_lift(outcome)));
}

ExtractOutcome collapse_same_named_folder(const ExtractOutcome& outcome) {
  return with_folder(outcome, lift_if_same_name(as_lift(outcome)));
}

}  // namespace tw
