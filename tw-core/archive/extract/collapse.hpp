// After an extraction: one folder inside the new folder takes its place, so an archive of
// "pack/" gives "pack", not "pack/pack". Links keep the folder as it is (their targets were
// checked against the folder they landed in).
#pragma once

#include "tw-core/archive/extract/job.hpp"

namespace tw {

// Blocking. Whatever goes wrong, the outcome given back names where the content is.
[[nodiscard]] ExtractOutcome collapse_single_folder(const ExtractOutcome& outcome);
// Only when the single inner folder has the new folder's own name.
[[nodiscard]] ExtractOutcome collapse_same_named_folder(const ExtractOutcome& outcome);

}  // namespace tw
