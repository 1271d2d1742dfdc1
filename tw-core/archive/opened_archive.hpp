// An archive opened and listed, whatever its format: the sniffer that tells the format from the
// first bytes and hands the archive to one reader, and the reader of one member of any format.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/archive/iso.hpp"
#include "tw-core/archive/rar.hpp"
#include "tw-core/archive/seven_zip/cache.hpp"
#include "tw-core/archive/seven_zip/decode.hpp"
#include "tw-core/archive/tar_reader.hpp"
#include "tw-core/archive/zip/directory.hpp"
#include "tw-core/archive/zip/reader.hpp"

namespace tw {

// Members one archive may have; names and link targets together at most.
inline constexpr std::size_t kArchiveMemberLimit = 100'000;

// The location readers of the file system and of GIO; an unseekable stream is refused.
[[nodiscard]] ArchiveSource location_archive_source();

struct ArchiveAccess {
  std::string previews_dir;
  std::optional<std::string> password;
  ArchiveSource source;
};

struct OpenedArchive {
  enum class Kind : std::uint8_t { Zip, Tar, SevenZip, Rar, Iso };
  std::variant<ZipReader, TarListing, seven_zip::Archive, IsoListing, RarArchive> reader;

  [[nodiscard]] Kind kind() const;
  [[nodiscard]] const std::vector<ArchiveMember>& members() const;
  // The targets of symbolic links by member index, for the kinds that record links.
  [[nodiscard]] const std::map<std::size_t, std::string>* link_targets() const;
};

// `wanted` names the member the caller reads next, for the formats whose listing can keep it
// aside on the way (RAR through bsdtar).
[[nodiscard]] std::expected<OpenedArchive, ArchiveError> sniff_archive_kind(const ArchiveSource& source,
                                                                            std::string_view location,
                                                                            Ref<GCancellable> cancellable,
                                                                            std::string_view wanted = {});

// One open member of any format; it borrows the opened archive, which must outlive it.
class ArchiveMemberReader {
 public:
  using Inner = std::variant<ZipMemberReader, TarMemberReader, IsoMemberReader, RarMemberReader,
                               seven_zip::MemberReader>;
  explicit ArchiveMemberReader(Inner inner) : inner_(std::move(inner)) {}
  // 0 at the end of the member.
  [[nodiscard]] std::expected<std::size_t, ArchiveError> read(std::span<std::uint8_t> buffer);

 private:
  Inner inner_;
};

[[nodiscard]] std::expected<ArchiveMemberReader, ArchiveError> open_archive_reader(
    OpenedArchive& archive, std::size_t index, const std::optional<std::string>& password);

}  // namespace tw
