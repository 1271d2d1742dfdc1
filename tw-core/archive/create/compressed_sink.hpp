// The byte stream a TAR archive is written into: plain, or one gzip member, one bzip2 stream or
// one XZ stream in front of the file. The TAR writer does not know which.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "tw-core/archive/archive_writer.hpp"

namespace tw {

enum class StreamCompression : std::uint8_t { Plain, Gzip, Bzip2, Xz };

// The compression a TAR archive's name asks for, by its ending in any case: ".tar.xz",
// ".tar.gz" or ".tgz", ".tar.bz2" or ".tbz2"; plain otherwise (".txz" and ".tbz" too).
[[nodiscard]] StreamCompression compression_for_name(std::string_view name);

class CompressedSink {
 public:
  // `level` 1 to 9 (6 when out of range); `inner` takes the compressed bytes.
  CompressedSink(StreamCompression compression, int level, ArchiveSink inner);
  ~CompressedSink();
  CompressedSink(const CompressedSink&) = delete;
  CompressedSink& operator=(const CompressedSink&) = delete;

  // Every byte, or false; 0 bytes changes nothing.
  [[nodiscard]] bool write_all(std::span<const std::uint8_t> bytes);
  // What the compressor still holds and its trailer; nothing is accepted after it.
  [[nodiscard]] bool finish();
  // As a sink for the archive writer.
  [[nodiscard]] ArchiveSink as_sink();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tw
