// The listing of a local folder without GIO's per-file work: getdents64, one statx and at most
// one extended-attribute read per entry, types from names alone (one guess per extension and
// thread), icons and type labels shared per type. The entries equal what Entry::from_file_info
// makes of GIO's information for the same files.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "tw-core/entry/listing.hpp"

namespace tw {

// One record of what getdents64 fills in (glibc declares no type for it).
struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// Lists `path` (a local folder) into the channel: 64 entries first, then 512 at a time, then End
// or one Error. False when the folder cannot be listed this way and GIO should try.
bool run_local_listing(const std::string& path, std::string_view folder_uri, ListingChannel& channel,
                       GCancellable* cancellable);
// The same listing handed to `deliver` on the calling thread; a false answer stops it. A
// reader that keeps no colour tags (the search index) skips their attribute read per entry.
// With `helpers`, that many more threads read the entries of a large folder beside the calling
// one; the batches and their order stay the same.
using ListingDelivery = std::function<bool(ListingMessage)>;
bool list_local_folder(const std::string& path, std::string_view folder_uri,
                       GCancellable* cancellable, const ListingDelivery& deliver,
                       bool read_colour_tags = true, unsigned helpers = 0);
// The helpers a shown folder's listing takes: up to three, one core left for the rest.
[[nodiscard]] unsigned listing_helper_threads();

// The names a folder's ".hidden" file lists, read with the same care as is_listed_in_dot_hidden.
[[nodiscard]] std::unordered_set<std::string> read_dot_hidden_names(int folder_fd);

// The address of a child of a local folder, escaped exactly as GIO escapes local paths.
[[nodiscard]] std::string child_uri(std::string_view folder_uri, std::string_view name);

}  // namespace tw
