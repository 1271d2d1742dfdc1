// Small decisions the thumbnail pipeline, previews and picture helpers share: which local
// paths lie on network file systems, which variables a helper keeps, which files describe
// desktop thumbnailers. They may block on the file system: call them off the main context.
#pragma once

#include <sys/vfs.h>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/drives/mount_table.hpp"

namespace tw {

// True for a path on a network file system (by its statfs type, a FUSE mount by its type in the
// mount table), and for anything that cannot be examined.
[[nodiscard]] bool is_network_location(std::string_view path);
// True for a path on a network file system or on any FUSE mount (whatever serves it may reach
// another machine or hang), and for anything that cannot be examined.
[[nodiscard]] bool is_network_or_fuse_location(std::string_view path);
// statfs of a path that may hold any byte: EINVAL for one with a NUL.
[[nodiscard]] std::expected<struct statfs, int> statfs_path(std::string_view path);
// The network answer for a canonical FUSE path from the mount table's text: the mount in force
// there decides; a path no mount covers counts as network.
[[nodiscard]] bool fuse_path_is_network(std::string_view mount_table, std::string_view path);
[[nodiscard]] bool keeps_helper_variable(std::string_view name);
// Whether a file URI names the folder "thumbnails" under `cache_home` or anything below it,
// compared on resolved paths a whole component at a time: a cache reached through a link is
// still the cache, a sibling such as "thumbnails-old" is not. A link inside the cache counts as
// inside, and so does a link elsewhere that leads into it. False for anything but a local file
// URI and for a cache home that is not an absolute path.
[[nodiscard]] bool is_inside_thumbnail_cache(std::string_view cache_home, std::string_view uri);
// The entries of a folder whose extension is "thumbnailer", in listing order.
[[nodiscard]] std::vector<std::string> thumbnailer_files(const std::string& folder);

}  // namespace tw
