// What the archive writers write into and read member data from.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace tw {

// Takes the next bytes; false stops the archive with a write failure (errno says why).
using ArchiveSink = std::function<bool(std::span<const std::uint8_t>)>;
// Fills the buffer; the count read (0 at the end), or -1 on a failure (errno says why).
using MemberFeed = std::function<long long(std::span<std::uint8_t>)>;
// Told after each chunk of a member's data is written: the bytes read from its source so far.
using ChunkWritten = std::function<void(std::uint64_t consumed)>;

}  // namespace tw
