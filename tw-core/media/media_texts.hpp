// The texts that turn media numbers into what the user reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tw-core/media/media_details.hpp"

namespace tw {

// Adds the row with its label translated, only when the value is not blank.
void push_metadata_row(MetadataGroup& group, std::string_view label, std::string_view value);
// Whole kilobits per second, rounded to the nearest: "128kbps".
[[nodiscard]] std::string format_bitrate(std::uint32_t bits_per_second);
// Replaces each "." with the language's decimal separator.
[[nodiscard]] std::string format_decimal(std::string_view number);

}  // namespace tw
