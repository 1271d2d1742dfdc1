#include "tw-core/archive/seven_zip/decode.hpp"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <array>

#include "tw-core/system_error/system_error.hpp"

namespace tw::seven_zip {

namespace {

using Kind = ArchiveError::Kind;

std::unexpected<ArchiveError> fail(Kind kind) {
  return std::unexpected(ArchiveError::of(kind));
}

std::unexpected<ArchiveError> gio_failure(GError* error) {
  return std::unexpected(archive_error_from_gio(error));
}

class LzmaStream {
 public:
  LzmaStream() = default;
  LzmaStream(const LzmaStream&) = delete;
  LzmaStream& operator=(const LzmaStream&) = delete;
  ~LzmaStream() { lzma_end(&stream); }
  lzma_stream stream = LZMA_STREAM_INIT;
};

}  // namespace

ArchiveError archive_error_from_io(const IoError& error) {
  if (error.kind == IoErrorKind::InvalidData || error.kind == IoErrorKind::UnexpectedEof)
    return ArchiveError::of(Kind::Damaged7z);
  return ArchiveError::from_operation(io_error_user_text(error));
}

bool crc32_differs(std::span<const std::uint8_t> bytes, std::uint32_t expected) {
  uLong crc = crc32(0, nullptr, 0);
  // zlib takes at most 4 GiB at once; a header is far smaller, but stay exact.
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t part = std::min<std::size_t>(bytes.size() - at, 1u << 30);
    crc = crc32(crc, bytes.data() + at, static_cast<uInt>(part));
    at += part;
  }
  return static_cast<std::uint32_t>(crc) != expected;
}

std::expected<std::vector<std::uint8_t>, ArchiveError> decode_7z_folder(GInputStream* source,
                                                                        const Folder& folder,
                                                                        GCancellable* cancellable) {
  if (folder.coders.size() != 1) return fail(Kind::MethodUnsupported7z);
  const Coder& coder = folder.coders.front();
  const auto& props = coder.properties;
  lzma_options_lzma options{};
  lzma_filter filters[2] = {{LZMA_VLI_UNKNOWN, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (coder.method_id == std::vector<std::uint8_t>{0x21}) {
    if (props.empty() || props[0] > 40) return fail(Kind::Damaged7z);
    options.dict_size = static_cast<std::uint32_t>(lzma2_dictionary_size(props[0]));
    filters[0] = {LZMA_FILTER_LZMA2, &options};
  } else if (coder.method_id == std::vector<std::uint8_t>{0x03, 0x01, 0x01}) {
    if (props.size() < 5 || props[0] > 224) return fail(Kind::Damaged7z);
    if (lzma_lzma_preset(&options, 0)) return fail(Kind::Damaged7z);
    options.lc = props[0] % 9;
    options.lp = (props[0] / 9) % 5;
    options.pb = props[0] / 45;
    options.dict_size = props[1] | (props[2] << 8) | (props[3] << 16) |
                        (static_cast<std::uint32_t>(props[4]) << 24);
    filters[0] = {LZMA_FILTER_LZMA1, &options};
  } else {
    return fail(Kind::MethodUnsupported7z);
  }
  if (options.dict_size > kDictionaryLimit) return fail(Kind::DecoderMemory);
  // A dictionary larger than the output is never used: allocate only what the output needs.
  options.dict_size = static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(folder.unpack_size, LZMA_DICT_SIZE_MIN,
                                std::max<std::uint64_t>(options.dict_size, LZMA_DICT_SIZE_MIN)));

  GError* error = nullptr;
  if (!g_seekable_seek(G_SEEKABLE(source), static_cast<goffset>(folder.pack_start), G_SEEK_SET,
                       cancellable, &error))
    return gio_failure(error);
  LzmaStream lzma;
  const lzma_ret started = lzma_raw_decoder(&lzma.stream, filters);
  if (started == LZMA_MEM_ERROR) return fail(Kind::DecoderMemory);
  if (started != LZMA_OK) return fail(Kind::Damaged7z);

  std::vector<std::uint8_t> out(static_cast<std::size_t>(folder.unpack_size));
  std::array<std::uint8_t, 65536> input{};
  std::uint64_t packed_left = folder.packed_size;
  lzma.stream.next_out = out.data();
  lzma.stream.avail_out = out.size();
  while (lzma.stream.avail_out > 0) {
    if (lzma.stream.avail_in == 0) {
      if (packed_left == 0) return fail(Kind::Damaged7z);  // the packed data ended early
      const auto want = static_cast<gsize>(std::min<std::uint64_t>(packed_left, input.size()));
      const gssize got = g_input_stream_read(source, input.data(), want, cancellable, &error);
      if (got < 0) return gio_failure(error);
      if (got == 0) return fail(Kind::Damaged7z);
      packed_left -= static_cast<std::uint64_t>(got);
      lzma.stream.next_in = input.data();
      lzma.stream.avail_in = static_cast<std::size_t>(got);
    }
    const lzma_ret step = lzma_code(&lzma.stream, LZMA_RUN);
    if (step == LZMA_STREAM_END) break;
    if (step == LZMA_MEM_ERROR || step == LZMA_MEMLIMIT_ERROR) return fail(Kind::DecoderMemory);
    if (step != LZMA_OK) return fail(Kind::Damaged7z);
  }
  if (lzma.stream.avail_out > 0) return fail(Kind::Damaged7z);
  if (folder.crc && crc32_differs(out, *folder.crc)) return fail(Kind::Damaged7z);
  return out;
}

}  // namespace tw::seven_zip
