/*
 * Writes members one after another into a ZIP or TAR stream that goes to a caller's sink. An add
 * call checks the name, clears the stored failure, runs the format's own writer and passes the
 * outcome through told(), which returns user text and keeps the full error in failure_. Once a
 * write fails, the guarded sink takes nothing more. finish() comes last, as it writes what closes
 * the archive.
 */
#include "tw-core/archive/archive_writer.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

// ZIP stores the name length in 16 bits. The limit is not enforced here; it only chooses the text
// told() gives.
constexpr std::size_t kMaxZipName = 0xFFFF;

std::string write_failed() { return translate("The archive could not be written."); }
std::string unsafe_name() { return translate("An item name cannot be stored in the archive."); }

// Times before 1970 become 0. A plain cast would turn -1 into a huge value far in the future.
std::uint64_t tar_time(std::int64_t seconds) { return static_cast<std::uint64_t>(std::max<std::int64_t>(seconds, 0)); }

}  // namespace

// Returns the name unchanged, with its folder slash, or nothing. "a/b/" passes; "/a", "a//b",
// "../a" and names with a backslash or NUL do not.
std::optional<std::string> safe_member_path(std::string_view name) {
  const bool folder = name.ends_with('/');
  if (folder) name.remove_suffix(1);
  if (name.empty() || name.starts_with('/') || name.find('\0') != std::string_view::npos ||
      name.find('\\') != std::string_view::npos)
    return std::nullopt;
  std::size_t start = 0;
  // The bound includes size() so that an empty last piece is seen. "a//" loses one slash, and the
  // remaining "a/" has its second piece start at 2, the size, where it is found empty and refused.
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view piece = name.substr(start, end - start);
    if (piece.empty() || piece == "." || piece == "..") return std::nullopt;
    start = end + 1;
  }
  std::string out(name);
  if (folder) out += '/';
  return out;
}

ArchiveError unsafe_member_name() { return ArchiveError::text(unsafe_name()); }

// A 7z format starts out failed, so the sink takes no bytes and finish() reports a failed write.
// The guarded sink captures this, so the object must stay at its address while the writer is in
// use.
ArchiveWriter::ArchiveWriter(ArchiveFormat format, ArchiveSink sink, int level)
    : format_(format), failed_(format == ArchiveFormat::SevenZip) {
  // After the first failed write nothing more is taken.
  ArchiveSink guarded = [this, sink = std::move(sink)](std::span<const std::uint8_t> bytes) {
    if (failed_) return false;
    // Cleared so that after a failed write errno does not still hold a value from some earlier
    // call.
    errno = 0;
    if (!sink(bytes)) failed_ = true;
    return !failed_;
  };
  if (format == ArchiveFormat::Zip) {
    writer_.emplace<ZipWriter>().sink = std::move(guarded);
    std::get<ZipWriter>(writer_).level = level;
  } else {
    writer_.emplace<TarWriter>().sink = std::move(guarded);
  }
}

// The caller gets the text alone; the error with its kind stays in failure_.
std::unexpected<std::string> ArchiveWriter::fail(ArchiveError why, std::string text) {
  failure_ = std::move(why);
  return std::unexpected(std::move(text));
}

std::expected<void, std::string> ArchiveWriter::told(std::expected<void, ArchiveError> done, bool name_too_long) {
  using Kind = ArchiveError::Kind;
  // Read and reset in one step, on success too, so one member's failed read cannot colour the text
  // of the next.
  const bool read_failed = std::exchange(read_failed_, false);
  if (done) return {};
  ArchiveError why = std::move(done.error());
  std::string text;
  switch (why.kind) {
    // The text speaks of a failed write, but failure_ keeps the Cancelled kind, so a cancellation
    // can still be told apart.
    case Kind::Cancelled: text = write_failed(); break;
    case Kind::Operation: text = read_failed ? translate("A file could not be read.") : write_failed(); break;
    // This kind arrives for names as well as for data. A 70,000-byte ZIP name gives the first
    // text, a file that grew gives the second.
    case Kind::TooManyItems:
      text = name_too_long ? translate("The archive would be too large for the ZIP format.")
                           : translate("A file grew while it was being compressed. Try again once it no longer changes.");
      break;
    case Kind::SourceChanged:
    case Kind::TruncatedMember: text = translate("A file changed while it was being archived."); break;
    default: text = why.message(); break;
  }
  return fail(std::move(why), std::move(text));
}

// Notes a failed read, so that it is told apart from a failed write.
MemberFeed ArchiveWriter::watched(const MemberFeed& source) {
  // Holds the source by reference, so the feed may be used only while the caller's source is
  // alive, which is the case within one add call.
  return [this, &source](std::span<std::uint8_t> buffer) -> long long {
    const long long n = source(buffer);
    if (n < 0) read_failed_ = true;
    return n;
  };
}

std::expected<void, std::string> ArchiveWriter::add_folder(const ArchiveEntryFacts& facts) {
  std::string name = facts.name;
  if (!name.ends_with('/')) name += '/';
  if (!safe_member_path(name)) return std::unexpected(unsafe_name());
  failure_.reset();
  if (auto* zip_writer = zip()) {
    const bool too_long = name.size() > kMaxZipName;
    return told(add_zip_folder(*zip_writer, std::move(name), dos_date_time(true, facts.modified), facts.mode),
                too_long);
  }
  // Type '5' is a TAR directory; it has no data, hence size 0.
  return told(write_tar_entry_header(*tar(), name, '5', facts.mode, 0, tar_time(facts.modified)));
}

std::expected<void, std::string> ArchiveWriter::add_file(const ArchiveEntryFacts& facts, const MemberFeed& source,
                                                         std::uint64_t size_hint, const ChunkWritten& chunk_written) {
  if (!safe_member_path(facts.name) || facts.name.ends_with('/')) return std::unexpected(unsafe_name());
  return add_data(facts, source, size_hint, chunk_written);
}

// Does not check the name; add_file() and add_bytes() do so before they call it.
std::expected<void, std::string> ArchiveWriter::add_data(const ArchiveEntryFacts& facts, const MemberFeed& source,
                                                         std::uint64_t size, const ChunkWritten& chunk_written) {
  failure_.reset();
  const MemberFeed feed = watched(source);
  if (auto* zip_writer = zip()) {
    const bool too_long = facts.name.size() > kMaxZipName;
    return told(add_zip_file(*zip_writer, facts.name, dos_date_time(true, facts.modified), facts.mode, size, feed,
                             cancellable_,
                             chunk_written),
                too_long);
  }
  TarWriter& tar_writer = *tar();
  // TAR puts the size in the header, ahead of the data, so it must be known before the source is
  // read. If the header fails, no data follows.
  if (auto header = write_tar_entry_header(tar_writer, facts.name, '0', facts.mode, size, tar_time(facts.modified));
      !header)
    return told(std::move(header));
  return told(write_tar_member_data(tar_writer, size, feed, cancellable_, chunk_written));
}

std::expected<void, std::string> ArchiveWriter::add_bytes(const ArchiveEntryFacts& facts,
                                                          std::span<const std::uint8_t> data, bool stored) {
  std::size_t at = 0;
  const MemberFeed source = [&](std::span<std::uint8_t> buffer) -> long long {
    // At the end of the data this is 0, which ends the feed. Ten bytes through a 4-byte buffer
    // come as 4, 4, 2 and 0.
    const std::size_t n = std::min(buffer.size(), data.size() - at);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), n, buffer.begin());
    at += n;
    return static_cast<long long>(n);
  };
  if (!safe_member_path(facts.name)) return std::unexpected(unsafe_name());
  // Asking for stored data matters only for ZIP; for TAR the call goes on to the ordinary path.
  if (auto* zip_writer = zip(); zip_writer != nullptr && stored) {
    failure_.reset();
    const bool too_long = facts.name.size() > kMaxZipName;
    return told(add_zip_stored_file(*zip_writer, facts.name, dos_date_time(true, facts.modified), facts.mode,
                                    watched(source)),
                too_long);
  }
  return add_data(facts, source, data.size(), {});
}

// Takes over a member's stored bytes as they are, so the checksum, both sizes and the method come
// from the caller and have to describe exactly those bytes.
std::expected<void, std::string> ArchiveWriter::add_raw_zip(const ArchiveEntryFacts& facts, const RawZipMember& raw,
                                                            const MemberFeed& stored_bytes,
                                                            const ChunkWritten& chunk_written) {
  ZipWriter* zip_writer = zip();
  if (zip_writer == nullptr || !safe_member_path(facts.name) || facts.name.ends_with('/'))
    return std::unexpected(unsafe_name());
  failure_.reset();
  ZipEntryRecord record;
  record.name = facts.name;
  record.method = raw.method;
  // The date is in the upper half and the time in the lower: 0x5A216C2F splits into 0x5A21 and
  // 0x6C2F.
  record.dos_date = static_cast<std::uint16_t>(raw.dos_time >> 16);
  record.dos_time = static_cast<std::uint16_t>(raw.dos_time & 0xFFFF);
  // The member as it was made: its attributes, its maker and its method's option bits.
  record.external_attributes = raw.external_attributes;
  record.version_made_by = raw.version_made_by;
  record.flags = raw.flags;
  record.crc32 = raw.crc;
  record.compressed_size = raw.compressed;
  record.uncompressed_size = raw.size;
  const bool too_long = facts.name.size() > kMaxZipName;
  return told(add_zip_copied_member(*zip_writer, std::move(record), watched(stored_bytes), cancellable_, chunk_written),
              too_long);
}

std::expected<void, std::string> ArchiveWriter::finish() {
  // After a failed write the stream is incomplete, so no closing records are attempted.
  if (failed_) return std::unexpected(write_failed());
  failure_.reset();
  if (auto* zip_writer = zip()) return told(finish_zip(*zip_writer));
  return told(finish_tar(*tar()));
}

}  // namespace tw
