// The one check of a typed item name. It sits this low because the archive module names the
// folders it extracts into by the same rule, and the rename operations sit above that module.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// The name itself, or the message of the first rule it breaks. Names are compared and measured
// as bytes: no trimming, case folding or normalisation.
[[nodiscard]] std::expected<std::string, std::string> validate_file_name(std::string_view name);

// None for a text that can never be a name (empty, ".", "..", a control character, "/" or
// "\"); else the text without trailing dots and spaces, kept whole when that would leave nothing.
[[nodiscard]] std::optional<std::string_view> clean_typed_name(std::string_view text);

}  // namespace tw
