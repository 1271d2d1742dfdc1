// Reading archive bytes from a location's source: as many as asked for unless the data ends.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string_view>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/gio_node/location_reader.hpp"
#include "tw-core/system_error/io_error.hpp"

namespace tw {

// Opens an archive's bytes by location, readable and seekable.
using ArchiveSource = std::function<std::expected<ReadSource, ArchiveError>(std::string_view location,
                                                                             GCancellable* cancellable)>;

// Fills the buffer, fewer bytes only at the end of the data; interrupted reads are retried.
[[nodiscard]] std::expected<std::size_t, IoError> read_up_to(ReadSource& source, std::span<std::uint8_t> buffer);

}  // namespace tw
