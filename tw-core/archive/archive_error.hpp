// The error value of archive reading: one user text per kind.
// Hook: the extraction side will add its kinds (extraction, creation and editing); these are
// the kinds the format readers, browsing and staging produce.
#pragma once

#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>

#include "tw-core/archive/zip/error.hpp"
#include "tw-core/system_error/io_error.hpp"
#include "tw-core/system_error/operation_error.hpp"

namespace tw {

struct ArchiveError {
  enum class Kind : std::uint8_t {
    Cancelled,
    Operation,  // a file-system step failed: carries `operation`
    TarDamaged,
    Damaged7z,
    Encrypted7z,
    MethodUnsupported7z,
    Changed7z,
    DecoderMemory,
    IsoDamaged,
    TooManyMembers,
    NamesTooLong,
    ZipMethodUnsupported,
    TruncatedMember,
    Zip,  // carries `zip`
    ZipDirectoryTooLarge,
    UnseekableShare,
    InvalidFolder,
    NotRegularMember,
    UnsafePreviewType,
    MemberMissing,
    MemberNotStageable,
    SafetyLimit,
    PasswordRequired,
    WrongPassword,
    UnsupportedZipEncryption,
    PerFileLimit,
    DamagedRar,
    EncryptedRar,
    RarToolsMissing,
    RarOnNetwork,
    LinkOutside,  // carries the link's `name`
    InvalidMemberName,
    UnsafeMemberPath,
    NestingTooDeep,
    PathUnsafeForDestination,
    ReservedDeviceName,
    LinkOrSpecialFile,
    InconsistentSizes,
    TooManyEntries,
    DuplicateNames,
    ConflictingPaths,
    TooManyPaths,
    TotalSizeLimit,
    SizeLimitExceeded,
    ShortWrite,
  };

  Kind kind = Kind::Cancelled;
  std::optional<NodeError> operation;
  std::optional<ZipError> zip;
  std::string name{};

  [[nodiscard]] static ArchiveError of(Kind kind) { return {kind, std::nullopt, std::nullopt}; }
  [[nodiscard]] static ArchiveError from_operation(NodeError error) {
    return {Kind::Operation, std::move(error), std::nullopt};
  }
  [[nodiscard]] static ArchiveError link_outside(std::string name) {
    return {Kind::LinkOutside, std::nullopt, std::nullopt, std::move(name)};
  }
  [[nodiscard]] static ArchiveError from_zip(ZipError error) {
    return {Kind::Zip, std::nullopt, std::move(error)};
  }

  // The translated user text of the kind; for Operation the operation error's own text.
  [[nodiscard]] std::string message() const;
  friend bool operator==(const ArchiveError&, const ArchiveError&) = default;
};

// An I/O failure of an archive read, with its user text.
[[nodiscard]] ArchiveError archive_error_from_io_failure(IoError error);
// A failed GIO call while reading an archive; takes the error and frees it.
[[nodiscard]] ArchiveError archive_error_from_gio(GError* error);

}  // namespace tw
