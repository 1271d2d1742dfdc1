// The error value of archive reading: one user text per kind.
// Hook: the extraction side will own the full list of kinds (ZIP failures, extraction, creation
// and editing); this is the least form the format readers need, in its names and texts.
#pragma once

#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>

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
  };

  Kind kind = Kind::Cancelled;
  std::optional<NodeError> operation;

  [[nodiscard]] static ArchiveError of(Kind kind) { return {kind, std::nullopt}; }
  [[nodiscard]] static ArchiveError from_operation(NodeError error) {
    return {Kind::Operation, std::move(error)};
  }

  // The translated user text of the kind; for Operation the operation error's own text.
  [[nodiscard]] std::string message() const;
  friend bool operator==(const ArchiveError&, const ArchiveError&) = default;
};

// A failed GIO call while reading an archive; takes the error and frees it.
[[nodiscard]] ArchiveError archive_error_from_gio(GError* error);

}  // namespace tw
