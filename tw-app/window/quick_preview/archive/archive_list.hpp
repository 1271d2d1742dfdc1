// The quick preview's body for an archive: the count of its top-level entries and a list of
// their names and sizes.
#pragma once

#include <gtk/gtk.h>

#include "tw-core/entry/item_facts.hpp"

namespace tw {

[[nodiscard]] GtkWidget* archive_list_body(const ArchiveFolderListing& listing);
// "{count} item(s)", with " · Only the first items are shown." for a cut listing.
[[nodiscard]] std::string archive_count_text(std::size_t count, bool truncated);

}  // namespace tw
