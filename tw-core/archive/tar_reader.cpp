/*
 * Lists a tar archive in one pass over its decoded bytes, then hands out member data from the same
 * stream. A chain of ByteReaders (source, decoder if packed, sometimes a decoding thread) feeds a
 * TarStream, whose ring of recent bytes allows short steps back. The walk folds extension entries
 * into the member after them and notes where its data starts. listing.position tracks the stream's
 * offset, so code that takes bytes must advance it too; open_member uses it to choose between
 * stepping back, skipping ahead and starting again. Member readers share that one stream, so
 * opening another member moves it under an earlier reader.
 */
#include "tw-core/archive/tar_reader.hpp"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "tw-core/archive/tar.hpp"
#include "tw-core/location/text_util.hpp"

namespace tw {

namespace {

using Failure = std::unexpected<ArchiveError>;
Failure fail(ArchiveError::Kind kind) { return Failure(ArchiveError::of(kind)); }

// The bottom of each chain opened from a file. It borrows the ReadSource, which therefore has to
// outlive the stream built on it; TarReader::list keeps it on the heap so that its address
// survives a move of the listing.
class PlainReader final : public ByteReader {
 public:
  explicit PlainReader(ReadSource& file) : file_(file) {}
  std::expected<std::size_t, IoError> read(std::span<std::uint8_t> buffer) override {
    return file_.read(std::as_writable_bytes(buffer));
  }

 private:
  ReadSource& file_;
};

// Gives back what was read ahead, then the rest of the source.
class ReplayReader final : public ByteReader {
 public:
  explicit ReplayReader(std::unique_ptr<ByteReader> source) : source_(std::move(source)) {}
  std::expected<std::size_t, IoError> read(std::span<std::uint8_t> buffer) override {
    // Kept bytes go out alone, even when the buffer has room for more; a short read is enough here
    // because callers loop until they have what they need.
    if (at_ < kept_.size()) {
      const std::size_t n = std::min(buffer.size(), kept_.size() - at_);
      std::copy_n(kept_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer.begin());
      at_ += n;
      return n;
    }
    return source_->read(buffer);
  }
  // Exactly `count` more bytes, kept for the replay, as a little-endian number.
  std::expected<std::uint64_t, IoError> take(std::size_t count) {
    std::uint64_t value = 0;
    // Bytes are fetched one at a time so that nothing beyond the requested count leaves the
    // source. The first byte is the lowest: 28 B5 2F FD in the stream gives 0xFD2FB528. `count`
    // may be at most 8, or the shift would exceed the 64-bit value; 0 reads nothing and gives 0.
    for (std::size_t i = 0; i < count; ++i) {
      std::uint8_t byte = 0;
      for (;;) {
        auto n = source_->read(std::span(&byte, 1));
        if (!n && n.error().kind == IoErrorKind::Interrupted) continue;
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return std::unexpected(IoError::of_kind(IoErrorKind::UnexpectedEof));
        break;
      }
      kept_.push_back(byte);
      value |= static_cast<std::uint64_t>(byte) << (8 * i);
    }
    return value;
  }

 private:
  std::unique_ptr<ByteReader> source_;
  std::vector<std::uint8_t> kept_;
  std::size_t at_ = 0;
};

// A Zstandard stream whose first frame header is checked before the decoder sees it; later
// frames meet the decoder's own window limit.
class ZstdStart final : public ByteReader {
 public:
  explicit ZstdStart(std::unique_ptr<ByteReader> packed) : packed_(std::move(packed)) {}
  std::expected<std::size_t, IoError> read(std::span<std::uint8_t> buffer) override {
    // The check waits for the first read, so opening the stream does not run it and a refusal
    // arrives as an ordinary read error. Under DecodeAhead it runs on the decoding thread. Moving
    // packed_ away leaves it null, which is how a later read knows that the stream was refused.
    if (!decoder_) {
      if (!packed_) return std::unexpected(IoError::of_kind(IoErrorKind::InvalidData));  // refused before
      auto checked = check_zstd_window(std::move(packed_));
      if (!checked) return std::unexpected(checked.error());
      decoder_ = make_zstd_reader(std::move(*checked), kZstdWindowLimit);
    }
    return decoder_->read(buffer);
  }

 private:
  std::unique_ptr<ByteReader> packed_;
  std::unique_ptr<ByteReader> decoder_;
};

// Decodes on a thread of its own, a few pieces ahead of the reader: on the pass after the
// listing, an extraction writes each file while the next ones are decoded. Every piece comes in
// order; a failure or the end comes after the bytes before it, and every read after it gives it
// again, as the decoder itself does.
class DecodeAhead final : public ByteReader {
 public:
  explicit DecodeAhead(std::unique_ptr<ByteReader> decoded) : decoded_(std::move(decoded)) {}
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;
  ~DecodeAhead() override {
    {
      // The flag is set under the mutex so that the thread cannot test it, miss the notification
      // and then sleep for good. It is looked at between pieces, so the join can last as long as
      // one decoder read.
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    // The thread reads the archive's file, which goes after this stream.
    if (worker_.joinable()) worker_.join();
  }
  // False when no thread could be made; the caller decodes in place instead.
  bool start() {
    try {
      worker_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }
  // Waits until a piece is ready and copies from the front one, at most to its end. A failure or
  // end piece is never popped, which is why later reads meet it again instead of waiting for a
  // thread that has already returned.
  std::expected<std::size_t, IoError> read(std::span<std::uint8_t> buffer) override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty(); });
    Piece& piece = ready_.front();
    if (piece.failure) return std::unexpected(*piece.failure);
    if (piece.size == 0 || buffer.empty()) return 0;
    const std::size_t n = std::min(buffer.size(), piece.size - piece.at);
    std::memcpy(buffer.data(), piece.bytes.data() + piece.at, n);
    piece.at += n;
    if (piece.at == piece.size) {
      // The used buffer goes back for the thread to fill again, saving an allocation per piece.
      // `piece` refers into the queue and must not be touched after the pop.
      spare_.push_back(std::move(piece.bytes));
      ready_.pop_front();
      lock.unlock();
      changed_.notify_all();
    }
    return n;
  }

 private:
  // Up to 8 pieces of 262,144 bytes wait in the queue, 2 MiB in all, besides the one being
  // decoded. The thread alone adds pieces and checks for room first, so the queue cannot pass that
  // bound.
  static constexpr std::size_t kPiece = 262'144;
  static constexpr std::size_t kPiecesAhead = 8;
  struct Piece {
    std::vector<std::uint8_t> bytes;
    std::size_t size = 0;  // 0 at the end
    std::size_t at = 0;
    std::optional<IoError> failure;
  };

  void run() {
    // Linux allows 15 characters in a thread name and refuses a longer one; this has 13.
    pthread_setname_np(pthread_self(), "tw-tar-decode");
    for (;;) {
      std::vector<std::uint8_t> bytes;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || ready_.size() < kPiecesAhead; });
        if (stop_) return;
        if (!spare_.empty()) {
          bytes = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      bytes.resize(kPiece);
      // Decoding happens without the lock, so the reader can copy out earlier pieces meanwhile.
      // The lock is taken just to fetch a buffer and to queue the result.
      auto n = decoded_->read(bytes);
      if (!n && n.error().kind == IoErrorKind::Interrupted) continue;
      Piece piece;
      if (!n) piece.failure = n.error();
      else piece.size = *n;
      piece.bytes = std::move(bytes);
      // A failure or a zero-byte read is queued like any other piece before the thread ends, so
      // the reader gets it after the data that preceded it.
      const bool last = !n || *n == 0;
      {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(piece));
      }
      changed_.notify_all();
      if (last) return;
    }
  }

  // Neither reader nor destructor touches the decoder while the thread runs, so it needs no lock;
  // the queue, the spare buffers and stop_ are shared and do.
  std::unique_ptr<ByteReader> decoded_;  // the thread's alone once started
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> ready_;
  std::vector<std::vector<std::uint8_t>> spare_;
  bool stop_ = false;
  std::thread worker_;
};

// GLib answers false for a null cancellable, so a listing without one simply runs to its end.
bool cancelled(const TarListing& listing) { return g_cancellable_is_cancelled(listing.cancellable.get()); }

// Reads `buffer.size()` bytes; false when the stream ends first.
std::expected<bool, ArchiveError> read_block(TarListing& listing, std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    auto n = listing.stream->read(buffer.subspan(got));
    if (!n) return Failure(tar_io_error(n.error()));
    if (*n == 0) return false;
    got += *n;
  }
  // The position moves once the whole block is in. A stream that ends early gives false, and the
  // callers here turn that into TarDamaged and abandon the work.
  listing.position += buffer.size();
  return true;
}

std::expected<void, ArchiveError> skip_tar_bytes(TarListing& listing, std::uint64_t count) {
  while (count > 0) {
    if (cancelled(listing)) return fail(ArchiveError::Kind::Cancelled);
    // Going in steps of at most kTarStreamHistory lets a cancellation take effect inside a very
    // large member. The position follows each step, because the stream may give less than was
    // asked.
    auto n = listing.stream->skip(std::min<std::uint64_t>(count, kTarStreamHistory));
    if (!n) return Failure(tar_io_error(n.error()));
    if (*n == 0) return fail(ArchiveError::Kind::TarDamaged);
    count -= *n;
    listing.position += *n;
  }
  return {};
}

// Passes over `count` bytes as skip_tar_bytes does, with the same failures, giving the first
// `kept` of them to `sink` until it refuses.
std::expected<void, ArchiveError> pass_tar_bytes_to(TarListing& listing, std::uint64_t count, std::uint64_t kept,
                                                    const TarDataSink& sink) {
  bool giving = true;
  // `count` is the padded length and `kept` the real one: for a 1000-byte file they are 1024 and
  // 1000, so the sink never sees the 24 bytes of padding. `kept` must not exceed `count`, or the
  // subtraction would wrap. When the sink refuses, the rest is still passed over, leaving the
  // stream at the next header.
  while (kept > 0 && giving) {
    if (cancelled(listing)) return fail(ArchiveError::Kind::Cancelled);
    auto piece = listing.stream->next(kept);
    if (!piece) return Failure(tar_io_error(piece.error()));
    if (piece->empty()) return fail(ArchiveError::Kind::TarDamaged);
    // The piece is a view into the stream's ring, good until the stream is filled again; a sink
    // that needs the bytes longer has to copy them.
    giving = sink(*piece);
    kept -= piece->size();
    count -= piece->size();
    listing.position += piece->size();
  }
  return skip_tar_bytes(listing, count);
}

// After the end block the stream is read on to its end: only there does a compressed stream
// make its last checks, which cover the members too. What follows is only looked at.
std::expected<void, ArchiveError> read_past_end(TarListing& listing) {
  std::array<std::uint8_t, 65'536> buffer{};
  for (;;) {
    if (cancelled(listing)) return fail(ArchiveError::Kind::Cancelled);
    auto n = listing.stream->read(buffer);
    if (!n) return Failure(tar_io_error(n.error()));
    if (*n == 0) return {};
    // Trailing bytes count as well, so the position ends as the full decoded length.
    // TarReader::list divides by it, and open_member measures the way back from it.
    listing.position += *n;
    if (!listing.data_after_end)
      listing.data_after_end = std::ranges::any_of(std::span(buffer).first(*n), [](std::uint8_t b) { return b != 0; });
  }
}

// Sticks at the maximum instead of wrapping, since a wrapped total of name lengths would look
// small and slip under kTarNamesLimit.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

std::expected<void, ArchiveError> walk(TarListing& listing, std::size_t max_members, const TarDataKeep& keep) {
  // Extension entries come before the member they describe, so their values wait in these until a
  // member header arrives and are cleared after it. A GNU long name and a pax path share one slot,
  // and the later one wins.
  std::optional<std::string> pending_name;
  std::optional<std::string> pending_link;
  std::optional<std::uint64_t> pending_size;
  std::optional<PaxRecords> pending_records;
  std::uint64_t names = 0;
  DosClock dos_clock;
  std::array<std::uint8_t, kTarBlock> block{};
  TarDataSink sink;
  for (;;) {
    auto whole = read_block(listing, block);
    if (!whole) return std::unexpected(whole.error());
    // An archive must end with a zero block; one is enough.
    if (!*whole) return fail(ArchiveError::Kind::TarDamaged);
    if (std::ranges::all_of(block, [](std::uint8_t b) { return b == 0; })) return read_past_end(listing);
    auto header = read_tar_header(block);
    if (!header) return fail(ArchiveError::Kind::TarDamaged);
    const bool member = header->kind <= TarEntryKind::Other;
    // A pax size replaces the header's for the member alone. An extension entry standing between
    // the records and the member is still measured by its own header, or the walk would lose its
    // place.
    const std::uint64_t size = member && pending_size ? *pending_size : header->size;
    // Data fills whole blocks: 1000 bytes take 2 blocks, 1024 padded. Dividing first avoids the
    // overflow that rounding up by addition could cause.
    const std::uint64_t blocks = size / kTarBlock + (size % kTarBlock != 0 ? 1 : 0);
    // Multiplying by 512 shifts by 9 bits, so a block count must fit in 55 bits for the padded
    // length to fit in 64. A size above 2^64 - 512 would otherwise give a padded length of 0.
    if (blocks >> 55 != 0) return fail(ArchiveError::Kind::TarDamaged);
    const std::uint64_t padded = blocks * kTarBlock;
    if (header->kind == TarEntryKind::PaxGlobal) {
      // Global records are passed over unread, so they need no size limit and leave whatever is
      // pending for the next member untouched.
      if (auto ok = skip_tar_bytes(listing, padded); !ok) return ok;
    } else if (!member) {
      // The limit is tested before the data is read, because read_tar_extension_data allocates the
      // whole padded length at once.
      if (header->size > kTarExtensionLimit) return fail(ArchiveError::Kind::TarDamaged);
      auto data = read_tar_extension_data(listing, padded, header->size);
      if (!data) return std::unexpected(data.error());
      std::string& text = *data;
      if (header->kind == TarEntryKind::PaxLocal) {
        PaxRecords records = read_pax_records(text);
        // Records without a path leave an earlier long name in force. The path and link are moved
        // out here, before the records are stored; what the member later takes from the stored
        // records is the owner and the sparse mark.
        if (records.path) pending_name = std::move(records.path);
        if (records.link_path) pending_link = std::move(records.link_path);
        pending_size = records.size;
        listing.sparse = listing.sparse || records.sparse;
        pending_records = std::move(records);
      } else {
        // GNU long names end in a NUL that the declared size may include, so the text is cut at
        // the first one.
        text.resize(std::strlen(text.c_str()));
        if (header->kind == TarEntryKind::GnuLongName) pending_name = std::move(text);
        else pending_link = location_detail::make_valid_utf8(text);
      }
    } else {
      std::string name = pending_name ? std::move(*pending_name) : std::move(header->name);
      std::string link = pending_link ? std::move(*pending_link) : std::move(header->link_name);
      TarOwner owner{std::move(header->user_name), std::move(header->group_name), header->uid, header->gid};
      if (pending_records) owner = apply_pax_owner(*pending_records, std::move(owner));
      std::size_t lead = 0;
      while (name.size() - lead >= 2 && name.compare(lead, 2, "./") == 0) lead += 2;
      // Leading "./" pairs go, so "././a" is listed as "a". An entry for the archive's own root,
      // "./" or ".", comes out as empty or "." and is not listed, though its data is still passed
      // over below.
      name.erase(0, lead);
      if (!name.empty() && name != ".") {
        // Tested before adding: exactly max_members are accepted and the next one fails the
        // listing. Entries left out above do not count.
        if (listing.members.size() == max_members) return fail(ArchiveError::Kind::TooManyMembers);
        if (header->kind != TarEntryKind::Symlink) link.clear();
        // The four texts kept for each member count toward one total for the whole archive, which
        // bounds the memory that many long names could take together.
        names = saturating_add(names, name.size());
        names = saturating_add(names, link.size());
        names = saturating_add(names, owner.user_name.size());
        names = saturating_add(names, owner.group_name.size());
        if (names > kTarNamesLimit) return fail(ArchiveError::Kind::NamesTooLong);
        ArchiveMember m;
        // A sparse file's data is its written parts with a map of them, which is not read: listed
        // as a special file, it is neither shown, extracted nor edited as the packed bytes.
        const bool sparse = pending_records && pending_records->sparse;
        // Whatever is neither a directory nor a plain file keeps this type, sparse files and
        // TarEntryKind::Other included. Just the Symlink kind gets an entry in link_targets.
        std::uint32_t type = 0120000;
        if (header->kind == TarEntryKind::File && !sparse) type = 0100000;
        if (header->kind == TarEntryKind::Directory) {
          type = 040000;
          // Directories are listed with a final slash, whether the archive wrote one or not: "dir"
          // becomes "dir/". It is added before the UTF-8 comparison below, so it does not count as
          // a replaced name.
          if (!name.ends_with('/')) name += '/';
        }
        m.path = location_detail::make_valid_utf8(name);
        // Browsed and extracted under the shown name; only an edit, which would write that name
        // back, must know that the header held other bytes.
        if (m.path != name) listing.names_replaced = true;
        m.stored_path = m.path;
        m.name = m.path;  // the listing's own field; browsing names entries itself
        // A size declared by a directory, link or special entry still moves the walk over its
        // blocks, but is not reported as file data.
        const std::uint64_t member_size = header->kind == TarEntryKind::File ? size : 0;
        if (header->kind != TarEntryKind::Directory) m.size = member_size;
        m.compressed_size = member_size;
        // Type and permission bits sit in the upper 16 bits: a regular file with mode 0644 gives
        // 0100644, or 0x81A4, and so 0x81A40000.
        m.external_attributes = (type | (header->mode & 07777)) << 16;
        if (header->modified != 0) {
          const DosDateTime dos = dos_clock(
              static_cast<std::int64_t>(std::min<std::uint64_t>(header->modified, INT64_MAX)));
          m.dos_date = dos.date;
          m.dos_time = dos.time;
          m.time = static_cast<std::int64_t>(std::min<std::uint64_t>(header->modified, INT64_MAX));
        }
        // Keyed by the index that the member is about to get, so this must come before the
        // push_back. members, data_offsets, modified_times and owners grow together and are
        // matched by index.
        if (header->kind == TarEntryKind::Symlink) listing.link_targets.emplace(listing.members.size(), std::move(link));
        listing.members.push_back(std::move(m));
        // The header has just been read, so the position is that of the member's first data byte
        // in the decoded stream.
        listing.data_offsets.push_back(listing.position);
        listing.modified_times.push_back(header->modified);
        listing.owners.push_back(std::move(owner));
        // Asked after the push, so the index and the member are final. The reference it receives
        // may go stale when the next member is added. An empty sink means that the data is
        // skipped.
        if (keep && member_size > 0 && type == 0100000) sink = keep(listing.members.size() - 1, listing.members.back());
      }
      if (auto ok = sink ? pass_tar_bytes_to(listing, padded, size, sink) : skip_tar_bytes(listing, padded); !ok)
        return ok;
      sink = nullptr;
      pending_name.reset();
      pending_link.reset();
      pending_size.reset();
      pending_records.reset();
    }
    // An entry without data never enters the loops that look for cancellation, so a long run of
    // them is caught here.
    if (cancelled(listing)) return fail(ArchiveError::Kind::Cancelled);
  }
}

}  // namespace

// Reads the padded length, so that the stream stands at the next header, and then cuts the text to
// the declared one. The caller must have bounded the size.
std::expected<std::string, ArchiveError> read_tar_extension_data(TarListing& listing, std::uint64_t padded,
                                                                std::uint64_t declared) {
  std::string data(static_cast<std::size_t>(padded), '\0');
  auto read = read_block(listing, std::span(reinterpret_cast<std::uint8_t*>(data.data()), data.size()));
  if (!read) return std::unexpected(read.error());
  if (!*read) return fail(ArchiveError::Kind::TarDamaged);
  data.resize(static_cast<std::size_t>(std::min(declared, padded)));
  return data;
}

// Reads just enough of the first frame header to learn its window, then returns a reader that
// gives those bytes again, so the decoder still sees the stream from its start.
std::expected<std::unique_ptr<ByteReader>, IoError> check_zstd_window(std::unique_ptr<ByteReader> source) {
  auto replay = std::make_unique<ReplayReader>(std::move(source));
  auto magic = replay->take(4);
  if (!magic) return std::unexpected(magic.error());
  // Anything but a standard frame, a skippable frame for instance, is left for the decoder to
  // judge.
  if (*magic != 0xFD2FB528) return replay;
  auto descriptor = replay->take(1);
  if (!descriptor) return std::unexpected(descriptor.error());
  std::uint64_t window = 0;
  // A single-segment frame has no window byte; its content size serves as the window. Descriptor
  // 0x60 means no dictionary bytes and a two-byte size, which is stored less 256: a stored 1000 is
  // a window of 1256.
  if ((*descriptor & 0x20) != 0) {
    constexpr std::array<std::size_t, 4> kDictionaryBytes{0, 1, 2, 4};
    constexpr std::array<std::size_t, 4> kContentBytes{1, 2, 4, 8};
    if (auto id = replay->take(kDictionaryBytes[*descriptor & 3]); !id) return std::unexpected(id.error());
    const std::size_t content_bytes = kContentBytes[*descriptor >> 6];
    auto content = replay->take(content_bytes);
    if (!content) return std::unexpected(content.error());
    window = *content + (content_bytes == 2 ? 256 : 0);
  } else {
    auto byte = replay->take(1);
    if (!byte) return std::unexpected(byte.error());
    // The upper five bits are an exponent and the lower three add eighths: byte 91 gives 11 and 3,
    // so 2 MiB plus three times 256 KiB, 2,883,584 bytes.
    const std::uint64_t base = 1ull << (10 + *byte / 8);
    window = base + base / 8 * (*byte % 8);
  }
  // Reported as lack of memory and not as invalid data, so that tar_io_error calls it the
  // decoder's limit and not damage.
  if (window > kZstdWindowLimit)
    return std::unexpected(
        IoError::with_text(IoErrorKind::OutOfMemory, "Zstandard window exceeds the archive decoder memory limit"));
  return replay;
}

// Decodes more once every held byte has been given out; false means the end. at_ and filled_ count
// bytes since the start of the stream, and their remainders by the ring's size are places in it.
// With a ring of 8 and 10 bytes decoded, the next go in at place 2, with room for 6.
std::expected<bool, IoError> TarStream::fill() {
  if (at_ < filled_) return true;
  if (ended_) return false;
  // The whole stretch to the ring's end: every byte held before it has been given out.
  const std::size_t start = static_cast<std::size_t>(filled_ % held_.size());
  for (;;) {
    auto n = decoded_->read(std::span(held_).subspan(start));
    if (!n && n.error().kind == IoErrorKind::Interrupted) continue;
    if (!n) return std::unexpected(n.error());
    if (*n == 0) ended_ = true;
    filled_ += *n;
    return *n > 0;
  }
}

std::expected<std::size_t, IoError> TarStream::read(std::span<std::uint8_t> buffer) {
  if (buffer.empty()) return 0;
  auto more = fill();
  if (!more) return std::unexpected(more.error());
  if (!*more) return 0;
  const std::size_t from = static_cast<std::size_t>(at_ % held_.size());
  // Stops at the ring's end as well as at the last decoded byte, so one copy suffices; the rest
  // comes with the next call.
  const std::size_t n = static_cast<std::size_t>(
      std::min<std::uint64_t>({buffer.size(), filled_ - at_, held_.size() - from}));
  std::memcpy(buffer.data(), held_.data() + from, n);
  at_ += n;
  return n;
}

// Like read, but gives a view into the ring without copying. It stays valid until a later fill
// writes over it. An empty view means the end, or a count of 0.
std::expected<std::span<const std::uint8_t>, IoError> TarStream::next(std::uint64_t count) {
  auto more = fill();
  if (!more) return std::unexpected(more.error());
  if (!*more || count == 0) return std::span<const std::uint8_t>();
  const std::size_t from = static_cast<std::size_t>(at_ % held_.size());
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>({count, filled_ - at_, held_.size() - from}));
  at_ += n;
  return std::span<const std::uint8_t>(held_.data() + from, n);
}

std::expected<std::uint64_t, IoError> TarStream::skip(std::uint64_t count) {
  std::uint64_t done = 0;
  while (done < count) {
    auto more = fill();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    // No bytes are copied, so the wrap at the ring's end does not matter here. They still pass
    // through the ring, and rewind can return to them.
    const std::uint64_t n = std::min(count - done, filled_ - at_);
    at_ += n;
    done += n;
  }
  return done;
}

bool TarStream::rewind(std::uint64_t count) {
  // The ring holds the last bytes decoded; the oldest of them is overwritten by the next fill.
  const std::uint64_t oldest = filled_ > held_.size() ? filled_ - held_.size() : 0;
  // With a ring of 8 and 10 bytes decoded, offsets 2 to 9 are still held: from offset 10, going
  // back 8 works and 9 is refused. A refusal changes nothing, so the caller can start again
  // instead.
  if (count > at_ || at_ - count < oldest) return false;
  at_ -= count;
  return true;
}

namespace {

std::unique_ptr<TarStream> open_tar_stream(ReadSource& file, TarCompression compression, bool decode_ahead) {
  auto plain = std::make_unique<PlainReader>(file);
  std::unique_ptr<ByteReader> decoded;
  switch (compression) {
    case TarCompression::None: return std::make_unique<TarStream>(std::move(plain));
    case TarCompression::Gzip: decoded = make_inflate_reader(std::move(plain), InflateForm::Gzip); break;
    case TarCompression::Bzip2: decoded = make_bzip2_reader(std::move(plain), true); break;
    case TarCompression::Xz: decoded = make_xz_reader(std::move(plain)); break;
    case TarCompression::Zstd: decoded = std::make_unique<ZstdStart>(std::move(plain)); break;
  }
  if (!decoded) return std::make_unique<TarStream>(std::move(plain));
  // Only over a local file: a stalled remote stream would hold the thread, and this stream's
  // end waits for it.
  if (decode_ahead && file.is_local_file()) {
    auto ahead = std::make_unique<DecodeAhead>(std::move(decoded));
    if (ahead->start()) return std::make_unique<TarStream>(std::move(ahead));
    // The decoder went into `ahead`, so a new chain is built; passing false keeps this from trying
    // a thread again.
    return open_tar_stream(file, compression, false);
  }
  return std::make_unique<TarStream>(std::move(decoded));
}

}  // namespace

std::unique_ptr<TarStream> open_tar_stream(ReadSource& file, TarCompression compression) {
  return open_tar_stream(file, compression, false);
}

std::expected<TarListing, ArchiveError> TarReader::list(ReadSource file, TarCompression compression,
                                                        std::size_t max_members, Ref<GCancellable> cancellable) {
  TarListing listing;
  listing.file = std::make_unique<ReadSource>(std::move(file));
  listing.stream = open_tar_stream(*listing.file, compression);
  // The lambda holds a plain pointer to the file that the listing owns on the heap, so it stays
  // good when the listing is moved but not after the listing is gone.
  listing.restart = [file = listing.file.get(),
                     compression]() -> std::expected<std::unique_ptr<TarStream>, ArchiveError> {
    if (auto at = file->seek(SeekFrom::Start, 0); !at) return Failure(archive_error_from_io_failure(at.error()));
    // The pass after the listing reads on through the members, as an extraction does.
    return open_tar_stream(*file, compression, true);
  };
  listing.cancellable = std::move(cancellable);
  listing.compression = compression;
  if (cancelled(listing)) return fail(ArchiveError::Kind::Cancelled);
  if (auto ok = walk(listing, max_members, {}); !ok) return std::unexpected(ok.error());
  if (compression != TarCompression::None) {
    // The seek to the end learns the packed length, and the offset is then put back because the
    // stream reads through this same file. A failure of any of the three seeks ends up in `length`
    // for one check.
    auto here = listing.file->seek(SeekFrom::Current, 0);
    auto length = here ? listing.file->seek(SeekFrom::End, 0) : here;
    if (length) {
      if (auto back = listing.file->seek(SeekFrom::Start, static_cast<std::int64_t>(*here)); !back) length = back;
    }
    if (!length) return Failure(archive_error_from_io_failure(length.error()));
    // A member's share of the packed bytes, in proportion to its size.
    const unsigned __int128 consumed = std::max<std::uint64_t>(listing.position, 1);
    for (ArchiveMember& m : listing.members) {
      // Rounded up: with 10,240 bytes decoded from a 2,048-byte file, a 1001-byte member gets 201.
      // The product of two 64-bit sizes needs the 128-bit type.
      const unsigned __int128 share = (static_cast<unsigned __int128>(m.compressed_size) * *length + consumed - 1) / consumed;
      m.compressed_size = share > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(share);
    }
  }
  return listing;
}

std::expected<TarListing, ArchiveError> TarReader::list_stream(std::unique_ptr<ByteReader> stream,
                                                               std::function<std::unique_ptr<ByteReader>()> restart,
                                                               std::size_t max_members, Ref<GCancellable> cancellable,
                                                               const TarDataKeep& keep) {
  TarListing listing;
  listing.stream = std::make_unique<TarStream>(std::move(stream));
  // `restart` has to give a stream from the archive's first byte, since open_member sets the
  // position to 0 after it. No packed length is known here, so compressed_size stays the unpacked
  // size.
  listing.restart = [restart = std::move(restart)]() -> std::expected<std::unique_ptr<TarStream>, ArchiveError> {
    return std::make_unique<TarStream>(restart());
  };
  listing.cancellable = std::move(cancellable);
  if (cancelled(listing)) return fail(ArchiveError::Kind::Cancelled);
  if (auto ok = walk(listing, max_members, keep); !ok) return std::unexpected(ok.error());
  return listing;
}

// Moves the shared stream to the member's data. A target ahead needs a skip alone; one behind is
// reached through the ring if still held, else by decoding again from the start. Opening members
// in archive order therefore avoids repeated passes. An index out of range throws from at().
std::expected<TarMemberReader, ArchiveError> TarReader::open_member(TarListing& listing, std::size_t index) {
  const std::uint64_t target = listing.data_offsets.at(index);
  if (target < listing.position && listing.stream->rewind(listing.position - target)) {
    listing.position = target;
  } else if (target < listing.position) {
    // The old stream goes first: a tool behind it is stopped before a new one starts.
    listing.stream.reset();
    // For a file the reset above also has to come first: restart seeks the shared file, which a
    // decoding thread may be reading until its stream is destroyed and the thread joined.
    auto fresh = listing.restart();
    if (!fresh) return std::unexpected(fresh.error());
    listing.stream = std::move(*fresh);
    listing.position = 0;
  }
  if (auto ok = skip_tar_bytes(listing, target - listing.position); !ok) return std::unexpected(ok.error());
  return TarMemberReader(listing, listing.members[index].size.value_or(0));
}

std::expected<std::size_t, ArchiveError> TarMemberReader::read(std::span<std::uint8_t> buffer) {
  if (left_ == 0 || buffer.empty()) return 0;
  if (g_cancellable_is_cancelled(listing_->cancellable.get())) return fail(ArchiveError::Kind::Cancelled);
  // Capped by what is left of the member, so a read never runs into the padding or the next
  // header; a later open_member skips those.
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, buffer.size()));
  auto n = listing_->stream->read(buffer.first(want));
  if (!n) return Failure(tar_io_error(n.error()));
  // The stream ended while the member still owed bytes, so a 0 returned from here always means the
  // member's proper end or an empty buffer.
  if (*n == 0) return fail(ArchiveError::Kind::TruncatedMember);
  left_ -= *n;
  listing_->position += *n;
  return *n;
}

}  // namespace tw
