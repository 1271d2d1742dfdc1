/*
 * Finds out an archive's format and gives listing and member reading one shape for all five
 * readers. sniff_archive_kind opens the location through an ArchiveSource, tests the leading bytes
 * and lets the matching reader build the listing held in OpenedArchive; open_archive_reader then
 * opens one member of it by index. Content is tested before the name: a suffix only picks the
 * error once the signature of its format is missing. What no test claims goes to the zip reader.
 */
#include "tw-core/archive/opened_archive.hpp"

#include <array>
#include <cstring>

#include "tw-core/archive/member_names.hpp"
#include "tw-core/archive/source_io.hpp"

namespace tw {

namespace {

using Failure = std::unexpected<ArchiveError>;
Failure fail(ArchiveError::Kind kind) { return Failure(ArchiveError::of(kind)); }

bool has_tar_suffix(std::string_view name) {
  for (std::string_view s : {".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst", ".tgz", ".tbz2", ".tbz", ".txz", ".tzst", ".tar"})
    if (archive_suffix_is(name, s)) return true;
  return false;
}

// The ISO reader reads a GIO stream of its own.
std::expected<Ref<GInputStream>, ArchiveError> open_stream(std::string_view location, GCancellable* cancellable) {
  // The copy gives GIO a null-terminated string. "file:/x" has no "://", so that scheme is tested
  // by itself; everything else without "://" is taken as a path.
  const std::string text(location);
  Ref<GFile> file = adopt(text.find("://") != std::string::npos || text.starts_with("file:")
                              ? g_file_new_for_uri(text.c_str())
                              : g_file_new_for_path(text.c_str()));
  GError* error = nullptr;
  GFileInputStream* stream = g_file_read(file.get(), cancellable, &error);
  if (stream == nullptr) return Failure(archive_error_from_gio(error));
  // The stream is not yet held by a Ref here, so the refusal must release it by hand.
  if (!g_seekable_can_seek(G_SEEKABLE(stream))) {
    g_object_unref(stream);
    return fail(ArchiveError::Kind::ZipNotSeekable);
  }
  return adopt(G_INPUT_STREAM(stream));
}

// A reader stopped halfway may report some other error, so a failure counts as Cancelled once the
// cancellable is set. A result that succeeded is kept even then.
template <typename Result>
Result or_cancelled(Result result, GCancellable* cancellable) {
  if (!result && g_cancellable_is_cancelled(cancellable)) return fail(ArchiveError::Kind::Cancelled);
  return result;
}

}  // namespace

// The returned function captures nothing, so it can be copied and called again; the 7z and RAR
// openers are handed it as well, beside the location. On failure, a refusal keeps its sentence and
// a NodeError passes through, while whatever remains after the cancelled case becomes
// ZipNotSeekable.
ArchiveSource location_archive_source() {
  return [](std::string_view location, GCancellable* cancellable) -> std::expected<ReadSource, ArchiveError> {
    auto opened = open_location_reader(cancellable, location);
    if (opened) return std::move(*opened);
    return Failure(std::visit(
        [](const auto& failure) -> ArchiveError {
          using T = std::decay_t<decltype(failure)>;
          if constexpr (std::is_same_v<T, ReaderCancelled>) return ArchiveError::of(ArchiveError::Kind::Cancelled);
          else if constexpr (std::is_same_v<T, ReaderRefused>)
            return ArchiveError::from_operation(NodeError::failed(failure.sentence));
          else if constexpr (std::is_same_v<T, NodeError>) return ArchiveError::from_operation(failure);
          else return ArchiveError::of(ArchiveError::Kind::ZipNotSeekable);
        },
        opened.error()));
  };
}

// The cases follow the order of the variant, where Iso stands before Rar. The Kind enum has these
// two the other way round, so the index cannot simply be cast.
OpenedArchive::Kind OpenedArchive::kind() const {
  switch (reader.index()) {
    case 0: return Kind::Zip;
    case 1: return Kind::Tar;
    case 2: return Kind::SevenZip;
    case 3: return Kind::Iso;
    default: return Kind::Rar;
  }
}

// The list belongs to the reader inside this object, so the reference ends with it. The return
// type spelled out on the lambda matters: a plain deduced one would copy the list and leave a
// reference to a temporary.
const std::vector<ArchiveMember>& OpenedArchive::members() const {
  return std::visit(
      [](const auto& r) -> const std::vector<ArchiveMember>& {
        if constexpr (std::is_same_v<std::decay_t<decltype(r)>, RarArchive>) return r.members();
        else return r.members;
      },
      reader);
}

// Null means that no targets are recorded, as for zip, 7z and a RAR listing with `lsar` set;
// callers must test for it before looking up an index. The map belongs to this object.
const std::map<std::size_t, std::string>* OpenedArchive::link_targets() const {
  if (const auto* tar = std::get_if<TarListing>(&reader)) return &tar->link_targets;
  if (const auto* iso = std::get_if<IsoListing>(&reader)) return &iso->link_targets;
  if (const auto* rar = std::get_if<RarArchive>(&reader)) return rar->lsar ? nullptr : &rar->listing.link_targets;
  return nullptr;
}

std::expected<OpenedArchive, ArchiveError> sniff_archive_kind(const ArchiveSource& source, std::string_view location,
                                                              Ref<GCancellable> cancellable, std::string_view wanted) {
  auto opened = source(location, cancellable.get());
  if (!opened) return Failure(opened.error());
  ReadSource bytes = std::move(*opened);
  // 262 bytes reach just past the tar mark, five bytes at offset 257. A shorter file is no error:
  // `got` holds the real length, and the tests below compare no further than that.
  std::array<std::uint8_t, 262> head{};
  auto got = read_up_to(bytes, head);
  if (!got) return Failure(archive_error_from_io_failure(got.error()));
  // The readers that take over `bytes` receive it at the start, not behind the sniffed head.
  if (auto back = bytes.seek(SeekFrom::Start, 0); !back) return Failure(archive_error_from_io_failure(back.error()));
  const std::span<const std::uint8_t> first(head.data(), *got);
  auto starts = [&](std::initializer_list<std::uint8_t> magic) {
    return first.size() >= magic.size() && std::equal(magic.begin(), magic.end(), first.begin());
  };
  // The name of the archive alone, for the suffix checks.
  const std::string_view name = location.substr(location.rfind('/') == std::string_view::npos ? 0 : location.rfind('/') + 1);

  if (starts({'7', 'z', 0xBC, 0xAF, 0x27, 0x1C})) {
    auto archive = seven_zip::SevenZipCache::open(std::move(bytes), source, std::string(location), cancellable);
    if (!archive) return or_cancelled(std::expected<OpenedArchive, ArchiveError>(Failure(archive.error())), cancellable.get());
    return OpenedArchive{std::move(*archive)};
  }
  // A .7z name without the 7z signature ends here as damaged, so that no later test or the zip
  // fallback gives a misleading error. The .rar, .iso and tar suffixes are treated alike after
  // their own tests.
  if (archive_suffix_is(name, ".7z")) return fail(ArchiveError::Kind::Damaged7z);
  if (starts({'R', 'a', 'r', '!', 0x1A, 0x07})) {
    // Only the length is taken from `bytes`; the RAR reader gets the source and the location
    // instead of this stream. It is also the only reader told which member is wanted.
    auto length = bytes.seek(SeekFrom::End, 0);
    if (!length) return Failure(archive_error_from_io_failure(length.error()));
    auto rar = RarReader::open(source, std::string(location), *length, kArchiveMemberLimit, cancellable, wanted);
    if (!rar) return or_cancelled(std::expected<OpenedArchive, ArchiveError>(Failure(rar.error())), cancellable.get());
    return OpenedArchive{std::move(*rar)};
  }
  if (archive_suffix_is(name, ".rar")) return fail(ArchiveError::Kind::RarUnreadable);

  // The first volume descriptor's identifier, when the image is long enough to hold one.
  auto size = bytes.seek(SeekFrom::End, 0);
  if (!size) return Failure(archive_error_from_io_failure(size.error()));
  bool iso = false;
  // The identifier fills bytes 32,769 to 32,773, so an image needs at least 32,774 bytes to hold
  // it. Anything shorter skips the test and stays a candidate for tar or zip.
  if (*size >= 32'774) {
    std::array<std::uint8_t, 5> volume{};
    if (auto at = bytes.seek(SeekFrom::Start, 32'769); !at) return Failure(archive_error_from_io_failure(at.error()));
    auto read = read_up_to(bytes, volume);
    if (!read) return Failure(archive_error_from_io_failure(read.error()));
    iso = *read == volume.size() && std::memcmp(volume.data(), "CD001", 5) == 0;
  }
  // Both the size query and the identifier test moved the position, and the tar reader below takes
  // the stream over as it stands.
  if (auto back = bytes.seek(SeekFrom::Start, 0); !back) return Failure(archive_error_from_io_failure(back.error()));
  if (iso) {
    auto stream = open_stream(location, cancellable.get());
    if (!stream) return Failure(stream.error());
    auto listing = IsoReader::open(std::move(*stream), kArchiveMemberLimit, cancellable);
    if (!listing) return or_cancelled(std::expected<OpenedArchive, ArchiveError>(Failure(listing.error())), cancellable.get());
    return OpenedArchive{std::move(*listing)};
  }
  if (archive_suffix_is(name, ".iso")) return fail(ArchiveError::Kind::IsoDamaged);

  // An empty value means that no tar form was recognised, while TarCompression::None means a tar
  // without compression. Any stream with one of these compression signatures goes to the tar
  // reader, whatever its name.
  std::optional<TarCompression> compression;
  if (starts({0x1F, 0x8B})) compression = TarCompression::Gzip;
  else if (starts({0x42, 0x5A, 0x68})) compression = TarCompression::Bzip2;
  // XZ is told by a sixth byte after its signature.
  else if (first.size() >= 6 && starts({0xFD, 0x37, 0x7A, 0x58, 0x5A})) compression = TarCompression::Xz;
  else if (starts({0x28, 0xB5, 0x2F, 0xFD})) compression = TarCompression::Zstd;
  else if (first.size() >= 262 && std::memcmp(first.data() + 257, "ustar", 5) == 0) compression = TarCompression::None;
  if (compression) {
    auto listing = TarReader::list(std::move(bytes), *compression, kArchiveMemberLimit, cancellable);
    if (!listing) return or_cancelled(std::expected<OpenedArchive, ArchiveError>(Failure(listing.error())), cancellable.get());
    return OpenedArchive{std::move(*listing)};
  }
  if (has_tar_suffix(name)) return fail(ArchiveError::Kind::TarDamaged);

  // The last resort needs no signature at the start, so the zip reader itself decides whether this
  // is an archive.
  auto zip = read_zip_central_directory(std::move(bytes), cancellable, kArchiveMemberLimit);
  if (!zip) return Failure(zip.error());
  return OpenedArchive{std::move(*zip)};
}

std::expected<std::size_t, ArchiveError> ArchiveMemberReader::read(std::span<std::uint8_t> buffer) {
  return std::visit([&](auto& r) { return r.read(buffer); }, inner_);
}

// `index` is the member's position in members(). Only the zip branch uses the password.
std::expected<ArchiveMemberReader, ArchiveError> open_archive_reader(OpenedArchive& archive, std::size_t index,
                                                                     const std::optional<std::string>& password) {
  if (auto* zip = std::get_if<ZipReader>(&archive.reader)) {
    auto member = zip->open_member(index, password);
    if (!member) return Failure(member.error());
    return ArchiveMemberReader(std::move(*member));
  }
  if (auto* tar = std::get_if<TarListing>(&archive.reader)) {
    auto member = TarReader::open_member(*tar, index);
    if (!member) return Failure(member.error());
    return ArchiveMemberReader(std::move(*member));
  }
  if (auto* iso = std::get_if<IsoListing>(&archive.reader)) {
    auto member = IsoReader::open_member(*iso, index);
    if (!member) return Failure(member.error());
    return ArchiveMemberReader(std::move(*member));
  }
  if (auto* rar = std::get_if<RarArchive>(&archive.reader)) {
    auto member = RarReader::open_member(*rar, index);
    if (!member) return Failure(member.error());
    return ArchiveMemberReader(std::move(*member));
  }
  // With the four other readers handled above, only 7z is left. std::get throws for any other
  // type, so a new format needs its own branch before this line.
  auto member = seven_zip::open_7z_member(std::get<seven_zip::Archive>(archive.reader), index);
  if (!member) return Failure(member.error());
  return ArchiveMemberReader(std::move(*member));
}

}  // namespace tw
