// The details pane's metadata section: the rows a file's media details give for its kind of
// media, in the pane's order, and the reader that runs the media-details helper for them.
//
// Threading: main thread only.
#pragma once

#include <vector>

#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/details_pane/details_request.hpp"
#include "tw-core/media/media_details.hpp"

namespace tw {

// Only the fields the pane shows for the kind; each row's key is its English name.
[[nodiscard]] std::vector<DetailsRow> media_detail_rows(const MediaDetails& details, MediaKind kind);
// Reads a key's file in the media-details helper (one helper per read; stopping a read ends it).
[[nodiscard]] DetailsPane::MetadataReader media_details_metadata_reader();

}  // namespace tw
