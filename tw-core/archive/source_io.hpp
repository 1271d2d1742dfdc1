// Reading archive bytes from a location's source: as many as asked for unless the data ends.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "tw-core/gio_node/location_reader.hpp"
#include "tw-core/system_error/io_error.hpp"

namespace tw {

// Fills the buffer, fewer bytes only at the end of the data; interrupted reads are retried.
[[nodiscard]] std::expected<std::size_t, IoError> read_up_to(ReadSource& source, std::span<std::uint8_t> buffer);

}  // namespace tw
