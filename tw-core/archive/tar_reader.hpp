// Listing a TAR archive, plain or compressed, by reading its stream forward header by header,
// and positioning that stream at one member to read it. Nothing is ever seeked to inside the
// stream: going back to an earlier member reads the archive again from its start.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/archive/tar.hpp"
#include "tw-core/archive/byte_reader.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/item_facts.hpp"

namespace tw {

enum class TarCompression : std::uint8_t { None = 0, Gzip = 1, Bzip2 = 2, Xz = 3, Zstd = 4 };

// Names, link targets together at most; a Zstandard frame's window at most.
inline constexpr std::uint64_t kTarNamesLimit = 33'554'432;
inline constexpr std::uint64_t kZstdWindowLimit = 134'217'728;

// The decoded bytes of a TAR stream, read through one large buffer that the decoder fills in
// place (decoders run far faster on large outputs), which keeps the last kTarStreamHistory bytes
// read: going back that far, to a member near the end after listing, needs no new decoding.
inline constexpr std::size_t kTarStreamHistory = 1 << 20;
// Nothing limits how far a stream inflates: member sizes and ratios are for the extraction and
// previews to judge.
class TarStream final : public ByteReader {
 public:
  explicit TarStream(std::unique_ptr<ByteReader> decoded)
      : decoded_(std::move(decoded)), held_(kTarStreamHistory) {}
  [[nodiscard]] std::expected<std::size_t, IoError> read(std::span<std::uint8_t> buffer) override;
  // Passes over up to `count` bytes without copying them; fewer only at the end of the data.
  [[nodiscard]] std::expected<std::uint64_t, IoError> skip(std::uint64_t count);
  // Gives out up to `count` of the next bytes where they are held, without copying them; they stay
  // valid until the next call. Empty only at the end of the data.
  [[nodiscard]] std::expected<std::span<const std::uint8_t>, IoError> next(std::uint64_t count);
  // Moves back `count` bytes when they are still held; false, and nothing moved, otherwise.
  [[nodiscard]] bool rewind(std::uint64_t count);

 private:
  std::expected<bool, IoError> fill();
  std::unique_ptr<ByteReader> decoded_;
  std::vector<std::uint8_t> held_;  // a ring: byte n of the data at n % size
  std::uint64_t filled_ = 0;        // bytes decoded so far
  std::uint64_t at_ = 0;            // bytes given out or passed over
  bool ended_ = false;
};

struct TarListing {
  std::vector<ArchiveMember> members;
  std::vector<std::uint64_t> data_offsets;    // in the decompressed stream
  std::vector<std::uint64_t> modified_times;  // Unix seconds
  std::vector<TarOwner> owners;
  std::map<std::size_t, std::string> link_targets;  // symbolic links only
  std::unique_ptr<ReadSource> file;  // none for a stream that a tool writes
  std::unique_ptr<TarStream> stream;
  // A fresh stream from the start, for going back to an earlier member.
  std::function<std::expected<std::unique_ptr<TarStream>, ArchiveError>()> restart;
  Ref<GCancellable> cancellable;
  std::uint64_t position = 0;  // bytes consumed from the current stream
  TarCompression compression = TarCompression::None;
  bool sparse = false;  // some pax entry held sparse records; such members list as special files
  bool names_replaced = false;  // some member's name was not UTF-8 and lists with U+FFFD
  // Bytes other than zeros follow the end block, such as a second archive joined to this one.
  bool data_after_end = false;
};

// Reads the listing's stream; opening another member of the listing moves the stream, so a
// reader is used only until the next open.
class TarMemberReader {
 public:
  TarMemberReader(TarListing& listing, std::uint64_t left) : listing_(&listing), left_(left) {}
  [[nodiscard]] std::expected<std::size_t, ArchiveError> read(std::span<std::uint8_t> buffer);
  [[nodiscard]] std::uint64_t left() const noexcept { return left_; }

 private:
  TarListing* listing_;
  std::uint64_t left_;
};

// Given the data of a regular member while the listing passes over it, piece by piece; false
// stops the giving (the listing goes on).
using TarDataSink = std::function<bool(std::span<const std::uint8_t>)>;
// Asked at each regular member with data, by index: a sink to receive the data, or none.
using TarDataKeep = std::function<TarDataSink(std::size_t index, const ArchiveMember& member)>;

class TarReader {
 public:
  // `file` is positioned at the start of the archive.
  [[nodiscard]] static std::expected<TarListing, ArchiveError> list(ReadSource file, TarCompression compression,
                                                                    std::size_t max_members,
                                                                    Ref<GCancellable> cancellable);
  // A stream that only reads forward; `restart` gives a new one from the start.
  [[nodiscard]] static std::expected<TarListing, ArchiveError> list_stream(
      std::unique_ptr<ByteReader> stream, std::function<std::unique_ptr<ByteReader>()> restart,
      std::size_t max_members, Ref<GCancellable> cancellable, const TarDataKeep& keep = {});
  [[nodiscard]] static std::expected<TarMemberReader, ArchiveError> open_member(TarListing& listing,
                                                                                std::size_t index);
};

// Reads exactly `padded` bytes of an extension entry's data; the result holds the first
// `declared` of them.
[[nodiscard]] std::expected<std::string, ArchiveError> read_tar_extension_data(TarListing& listing,
                                                                              std::uint64_t padded,
                                                                              std::uint64_t declared);

// Looks at the Zstandard frame header at the start of `source` and refuses a window above
// kZstdWindowLimit as out of memory before any decoder allocates it. The reader it gives replays
// the bytes looked at, then goes on with `source`; other data passes untouched.
[[nodiscard]] std::expected<std::unique_ptr<ByteReader>, IoError> check_zstd_window(std::unique_ptr<ByteReader> source);

// The decompressed TAR bytes of `file` from its current position.
[[nodiscard]] std::unique_ptr<TarStream> open_tar_stream(ReadSource& file, TarCompression compression);

}  // namespace tw
