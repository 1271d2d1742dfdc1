/*
 * Loops over short reads, appending each behind the bytes already got, until the buffer is full or
 * a read gives zero bytes.
 */
#include "tw-core/archive/source_io.hpp"

namespace tw {

std::expected<std::size_t, IoError> read_up_to(ReadSource& source, std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    auto n = source.read(std::as_writable_bytes(buffer.subspan(got)));
    if (!n) {
      if (n.error().kind == IoErrorKind::Interrupted) continue;
      return std::unexpected(n.error());
    }
    if (*n == 0) break;
    got += *n;
  }
  return got;
}

}  // namespace tw
