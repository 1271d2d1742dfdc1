// The titled groups of label / value rows that a file's facts and media details give: the
// Details tab shows them all, the details pane picks single rows by label.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/entry/entry.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/media/media_details.hpp"
#include "tw-core/properties/item_facts.hpp"

namespace tw {

// Picture, video or audio by the content type's MIME type ("image/", "video/", "audio/",
// case-sensitive); none for anything else.
[[nodiscard]] std::optional<MediaKind> media_kind_of(std::string_view content_type);

// The media groups of the kind (none: no media groups), then File.
[[nodiscard]] std::vector<MetadataGroup> details_groups(const ItemFacts& facts, std::optional<MediaKind> kind,
                                                        const std::optional<MediaDetails>& media,
                                                        const Environment& titles);
void picture_metadata_rows(std::optional<PixelSize> pixels, const MediaDetails& d, std::vector<MetadataGroup>& out);
void video_metadata_rows(const MediaDetails& d, std::vector<MetadataGroup>& out);
void metadata_rows(const MediaDetails& d, std::vector<MetadataGroup>& out);

// A found row: its translated label, the label id and the value's text.
struct FoundMetadataRow {
  std::string label;
  std::string key;
  std::string value;
};
// The first row with the translated label; none when missing or an unrated rating.
[[nodiscard]] std::optional<FoundMetadataRow> find_metadata_row(std::string_view label_id,
                                                                const std::vector<MetadataGroup>& groups);

// `decimals` places, then trailing zeros and a bare point dropped: 2.8, 4, 72.
[[nodiscard]] std::string format_trimmed_number(double value, int decimals);
[[nodiscard]] std::string dpi_text(double value);
[[nodiscard]] std::string pixel_count_text(std::uint64_t count);
// "00:03:25"; the rounding add stops at the end of the range instead of wrapping.
[[nodiscard]] std::string media_length_text(std::uint64_t nanoseconds);
// "1/125 sec.", "2.5 sec.", "0 sec."; none for a zero denominator (no such time).
[[nodiscard]] std::optional<std::string> exposure_time_text(std::uint32_t numerator, std::uint32_t denominator);
[[nodiscard]] std::string flash_mode_text(std::uint16_t flash);
[[nodiscard]] std::string stars_text(unsigned stars);

}  // namespace tw
