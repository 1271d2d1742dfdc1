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

namespace tw {

// True for a path on a network file system (by its statfs type, a FUSE mount by its type in the
// mount table), and for anything that cannot be examined.
[[nodiscard]] bool is_network_location(std::string_view path);
// One mount table line against a canonical path: the mount point's length in bytes and the file
// system type when the mount covers the path, component by component.
[[nodiscard]] std::optional<std::pair<std::size_t, std::string>> mountinfo_match(std::string_view line,
                                                                                 std::string_view path);
// statfs of a path that may hold any byte: EINVAL for one with a NUL.
[[nodiscard]] std::expected<struct statfs, int> statfs_path(std::string_view path);
// The network answer for a canonical FUSE path from a whole mount table text; a path no mount
// covers, or a table that cannot be read, counts as network.
[[nodiscard]] bool fuse_path_is_network(std::string_view mountinfo, std::string_view path);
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
