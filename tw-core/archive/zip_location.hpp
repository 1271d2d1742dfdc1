// Addresses of places inside archives: "tw-zip:", the encoded archive address, "/", the member.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct ZipLocation {
  std::string archive;  // the archive's own normalised address
  std::string member;   // empty for the root; a folder ends with "/"

  [[nodiscard]] bool is_folder() const noexcept { return member.empty() || member.ends_with('/'); }
  // The folder that holds the member; nothing for the archive's root.
  [[nodiscard]] std::optional<ZipLocation> parent() const;

  friend bool operator==(const ZipLocation&, const ZipLocation&) = default;
};

// The classes of content type that decide how an item opens; the comparison is exact.
enum class ContentClass : std::uint8_t { Folder, SmbShare, Zip, XZip, XZipCompressed, Other };
[[nodiscard]] ContentClass classify_content_type(std::string_view type) noexcept;
// The types that open as a folder-like ZIP.
[[nodiscard]] inline bool is_zip_content_class(ContentClass c) noexcept {
  return c == ContentClass::Zip || c == ContentClass::XZip || c == ContentClass::XZipCompressed;
}

// Nothing when the text does not begin with "tw-zip:"; else the location or a refusal sentence.
[[nodiscard]] std::optional<std::expected<ZipLocation, std::string>> parse_zip_location(
    std::string_view text);

// The "tw-zip:" address of a location, its member rebuilt from its non-empty pieces.
[[nodiscard]] std::string collapse_slashes(const ZipLocation& location);

}  // namespace tw
