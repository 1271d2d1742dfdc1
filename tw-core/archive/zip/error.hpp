// The faults of the ZIP format itself: a kind, the values its detailed text names, and the rule
// that turns it into one of the two sentences a user sees. Detailed texts go to the debug log.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct ZipError {
  enum class Kind : std::uint8_t {
    NotZip = 0,
    BadDirectoryOffset = 1,
    TruncatedDirectory = 2,
    BadDirectoryMagic = 3,
    MultiDisk = 4,
    BadZip64Locator = 5,
    Zip64RecordMissing = 6,
    BadZip64Record = 7,
    BadExtraField = 8,
    BadZip64Field = 9,
    BadUnicodePath = 10,
    UnicodePathNotUtf8 = 11,
    NameNotUtf8 = 12,
    Version = 13,
    TruncatedLocalHeader = 14,
    BadLocalMagic = 15,
    NameMismatch = 16,
    Overlapped = 17,
    PatchedData = 18,
    StrongEncryption = 19,
    MethodUnsupported = 20,
    BadCrc = 21,
    Decompression = 22,
  };

  Kind kind = Kind::NotZip;
  std::uint16_t field_id = 0;       // BadExtraField
  std::uint16_t field_size = 0;     // BadExtraField
  std::uint8_t version = 0;         // Version
  std::string text;                 // a member path, or the zip64 value's label
  std::vector<std::uint8_t> bytes;  // NameMismatch: the local header's raw name
  std::string detail;               // Decompression: the decoder's own text

  [[nodiscard]] static ZipError of(Kind kind) {
    ZipError error;
    error.kind = kind;
    return error;
  }
  // The translated detailed text with its values filled in.
  [[nodiscard]] std::string describe() const;
  friend bool operator==(const ZipError&, const ZipError&) = default;
};

[[nodiscard]] std::string quote_text(std::string_view text);
[[nodiscard]] std::string quote_bytes(std::span<const std::uint8_t> bytes);

// The sentence the user sees; the detailed text is logged at debug level.
[[nodiscard]] std::string zip_feature_error_text(const ZipError& error);

}  // namespace tw
