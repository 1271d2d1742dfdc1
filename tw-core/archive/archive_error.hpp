// The one error value of archive reading, extraction, creation and editing: one user text per
// kind.
#pragma once

#include <glib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tw-core/archive/zip/error.hpp"
#include "tw-core/system_error/io_error.hpp"
#include "tw-core/system_error/operation_error.hpp"

namespace tw {

struct ArchiveError;

// Work an archive job could not remove after a failure: where it is and why it stayed.
struct ArchiveLeftovers {
  std::shared_ptr<const ArchiveError> cause;  // never null
  std::string staging_uri;
  NodeError cleanup;
  friend bool operator==(const ArchiveLeftovers& a, const ArchiveLeftovers& b);
};

struct ArchiveError {
  enum class Kind : std::uint8_t {
    Cancelled,
    Zip,  // carries `zip`
    Operation,  // a file-system step failed: carries `operation`
    Message,  // a text of its own, in `name`, shown as it stands
    TarDamaged,
    Damaged7z,
    Encrypted7z,
    MethodUnsupported7z,
    Changed7z,
    DecoderMemory,
    RarUnreadable,
    RarEncrypted,
    RarToolsMissing,
    RarRemoteNeedsBsdtar,
    IsoDamaged,
    ZipDirectoryTooLarge,
    TooManyMembers,
    NamesTooLong,
    ZipNotSeekable,
    NotWritableHere7z,
    InvalidFolder,
    NotRegularMember,
    UnsafePreviewType,
    MemberMissingOrDuplicated,
    MemberNotReadable,
    DecompressionLimit,
    InvalidMemberName,
    UnsafeMemberPath,
    NestingTooDeep,
    PathUnsafeForDestination,
    ReservedDeviceName,
    LinkOrSpecialFile,
    LinkEscapes,  // carries the link's `name`
    LinkNeedsNewFolder,  // carries the link's `name`
    PasswordRequired,
    WrongPassword,
    ZipEncryptionUnsupported,
    ZipMethodUnsupported,
    InconsistentSizes,
    PerFileLimit,
    TooManyEntries,
    DuplicateNames,
    ConflictingPaths,
    TooManyPaths,
    TotalSizeLimit,
    ShareNotOpen,
    DestinationNotReal,
    DestinationExists,
    SizeLimitExceeded,
    ShortWrite,
    TruncatedMember,
    NothingToCompress,
    TooManyItems,
    DuplicateSourceNames,
    OutputExists,
    SourceChanged,
    ExtractionLeftovers,  // carries `leftovers`
    CreationLeftovers,  // carries `leftovers`
    EditUnsupported,
    EditReadOnly,
    EditEncrypted,
    EditCannotKeep,
    EditConflict,
    EditNameTaken,  // carries the member's `name`
    EditMemberGone,
  };

  Kind kind = Kind::Cancelled;
  std::optional<NodeError> operation;
  std::optional<ZipError> zip;
  std::string name{};
  std::optional<ArchiveLeftovers> leftovers{};

  [[nodiscard]] static ArchiveError of(Kind kind) { return {kind, std::nullopt, std::nullopt}; }
  [[nodiscard]] static ArchiveError with_name(Kind kind, std::string name) {
    return {kind, std::nullopt, std::nullopt, std::move(name)};
  }
  [[nodiscard]] static ArchiveError text(std::string message) { return with_name(Kind::Message, std::move(message)); }
  // `kind` is ExtractionLeftovers or CreationLeftovers.
  [[nodiscard]] static ArchiveError left_behind(Kind kind, ArchiveError cause, std::string staging_uri,
                                                NodeError cleanup);
  [[nodiscard]] static ArchiveError from_operation(NodeError error) {
    return {Kind::Operation, std::move(error), std::nullopt};
  }
  [[nodiscard]] static ArchiveError link_outside(std::string name) {
    return {Kind::LinkEscapes, std::nullopt, std::nullopt, std::move(name)};
  }
  [[nodiscard]] static ArchiveError from_zip(ZipError error) {
    return {Kind::Zip, std::nullopt, std::move(error)};
  }

  // The translated user text of the kind; for Operation the operation error's own text.
  [[nodiscard]] std::string message() const;
  // Cancelled, or a wrapped operation that was cancelled: callers say nothing for either.
  [[nodiscard]] bool is_cancellation() const;
  friend bool operator==(const ArchiveError&, const ArchiveError&) = default;
};

// An I/O failure of an archive read, with its user text.
[[nodiscard]] ArchiveError archive_error_from_io_failure(IoError error);
// A failed GIO call while reading an archive; takes the error and frees it.
[[nodiscard]] ArchiveError archive_error_from_gio(GError* error);
// What an archive job's worker that stopped without a result (a program fault) answers.
[[nodiscard]] inline ArchiveError archive_worker_fault() { return ArchiveError::of(ArchiveError::Kind::TarDamaged); }

}  // namespace tw
